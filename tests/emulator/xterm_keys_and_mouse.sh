# shellcheck shell=bash
# Steps for run_case.sh: the function keys and the key bar's mouse in a real
# terminal emulator, from the form to the quit.

# The form: F1, one value, Enter through the rest, saved with Y.
wait_main_screen 1
press F1
wait_output "Your Name:"
type_text "Pat Example"
press Return
for _ in $(seq 11); do press Return; done
wait_output "Save"
press y
wait_file MeriVand.Txt "Pat Example"
# The saved message stands five seconds, then a fresh main screen.
wait_main_screen 2

# Printing: F3, then a click on its label. The main screen comes back
# unchanged after each print, so nothing shows when it is up again.
press F3
wait_file printout "Pat Example"
sleep 1
click 22 30
expect_count printout "Pat Example" 2
sleep 1

# Eject: F5, a click on its label, and Shift+F5 each give one form feed.
feeds=$(count_file printout '\f')
press F5
expect_count printout '\f' $((feeds + 1))
click 22 55
expect_count printout '\f' $((feeds + 2))
press shift+F5
expect_count printout '\f' $((feeds + 3))
# Beside the labels, with the right button, and Shift+drag over the bar (the
# emulator's selection): nothing.
click 22 62
click 12 40
right_click 22 55
shift_drag 22 51 22 60
expect_count printout '\f' $((feeds + 3))

# A click on "F9 > Quit" ends the program with the terminal handed back.
click 22 70
expect_exit 0
