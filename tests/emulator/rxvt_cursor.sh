# rxvt-unicode's cursor after the program: the program shows it white on its
# black screen for the run, and the way out must leave it visible on the
# terminal's own background, light or dark. Steps for run_case.sh.

wait_main_screen 1
press F9
wait_until 15 test -f "$work/exit-code" || fail "F9 did not end the program"
# The cursor stands where the shell's next line goes: row 1 of the cleared screen.
sleep 0.5
expect_cursor_shown 1 1
expect_exit 0
