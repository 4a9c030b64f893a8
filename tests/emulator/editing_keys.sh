# Steps for run_case.sh: the editing keys in the first field, in the forms the
# emulator sends for them. "abcd", Home, Right, Del, Ins, "XY", End and
# Backspace leave "aXYc"; the other fields stay empty and the form is saved.
wait_main_screen 1
press F1
wait_output "Your Name:"
type_text abcd
press Home Right Delete Insert
type_text XY
press End BackSpace Return
for _ in $(seq 11); do press Return; done
wait_output "Save"
press y
wait_file MeriVand.Txt 'Your Name: aXYc\r'
wait_main_screen 2
press F9
expect_exit 0
