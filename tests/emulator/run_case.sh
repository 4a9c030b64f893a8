#!/usr/bin/env bash
# Runs the built program in a real terminal emulator on a virtual X display
# (Xvfb) and drives it with real key and mouse events (xdotool, through the X
# test extension, as a user's keyboard and mouse would). What the program did
# is read from its files, its exit code and the bytes it sent to the terminal
# (recorded by script(1) between the emulator and the program): no screenshots.
#
# Usage: run_case.sh PROGRAM CASE EMULATOR [ARG...]
#   PROGRAM      the built merivand
#   CASE         a bash file of steps, sourced here; it uses the step functions
#                below and ends with `expect_exit`
#   EMULATOR...  the emulator's command line up to the command it runs, e.g.
#                xterm -geometry 80x25 -e
# Environment:
#   EMULATOR_BORDER  pixels between the window's edge and the first cell (0)
# Exit code 0 passed, 1 failed, 77 skipped (Xvfb, xdotool, script or the
# emulator not installed: scripts/install-test-deps.sh installs them).
set -uo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 PROGRAM CASE EMULATOR [ARG...]" >&2
  exit 2
fi
program=$(realpath "$1")
case_file=$(realpath "$2")
shift 2
emulator=("$@")
for tool in Xvfb xdotool script "${emulator[0]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/merivand-emulator-XXXXXX")
log="$work/tty.log"
xvfb_pid=""
emulator_pid=""
cleanup() {
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  if [ "${keep_work:-0}" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  echo "--- the bytes the program sent, last 2000 ---" >&2
  tail -c 2000 "$log" 2>/dev/null | od -c | tail -40 >&2
  keep_work=1
  exit 1
}

# Polls `condition` (a command) every 0.1 s for at most `seconds`.
wait_until() {
  local seconds=$1
  shift
  local tries=$((seconds * 10))
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# How often a fixed string (escapes allowed, as printf %b reads them) occurs in a file.
count_in() {
  local needle
  needle=$(printf '%b' "$2")
  [ -f "$1" ] || {
    echo 0
    return
  }
  grep -a -o -F -- "$needle" "$1" | wc -l
}
at_least() { [ "$(count_in "$1" "$2")" -ge "$3" ]; }

# ---------------------------------------------------------------------------
# The virtual display and the emulator, with the program inside it.

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
wait_until 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
# The number comes as soon as the server listens; it takes clients a little later.
wait_until 10 xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb takes no clients: $(cat "$work/xvfb.log")"

# The emulator runs this: the program under script(1), which records its
# bytes; the terminal's modes before and after it; then, with the program
# gone, whatever the terminal still reports while the mouse clicks.
cat >"$work/session.sh" <<SESSION
cd "$work"
stty -g > tty-before
script -q -f -e -c 'stty -g > inner-before; "$program"; code=\$?; stty -g > inner-after; exit \$code' "$log" \
  2>script.err
echo \$? > exit-code
stty -g > tty-after
stty raw -echo min 0 time 30
touch ready-for-clicks
dd bs=256 count=1 of=reports-after 2>/dev/null
stty "\$(cat tty-before)"
touch session-done
SESSION

MERIVAND_LPT1="$work/printout" LANG=C.UTF-8 LC_ALL=C.UTF-8 "${emulator[@]}" sh "$work/session.sh" \
  >"$work/emulator.log" 2>&1 &
emulator_pid=$!

window=""
find_window() {
  window=$(xdotool search --onlyvisible --pid "$emulator_pid" 2>/dev/null | head -n1)
  [ -n "$window" ]
}
wait_until 15 find_window || fail "no window from ${emulator[*]}: $(cat "$work/emulator.log")"
eval "$(xdotool getwindowgeometry --shell "$window")"
border=${EMULATOR_BORDER:-0}
cell_width=$(((WIDTH - 2 * border) / 80))
cell_height=$(((HEIGHT - 2 * border) / 25))
# Keys go where the pointer is when there is no window manager; focus it as well.
xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2))
xdotool windowfocus "$window" 2>/dev/null

# ---------------------------------------------------------------------------
# Steps for the case file.

# X key names, with modifiers: F1, shift+F5, Return.
press() { xdotool key --delay 60 "$@"; }
type_text() { xdotool type --delay 40 -- "$1"; }
# Moves the pointer to the middle of a cell, rows and columns from 1.
point_at() {
  xdotool mousemove --window "$window" $((border + ($2 - 1) * cell_width + cell_width / 2)) \
    $((border + ($1 - 1) * cell_height + cell_height / 2))
}
# The left button pressed and released on a cell; the same with the right one.
click() {
  point_at "$1" "$2"
  xdotool click 1
}
right_click() {
  point_at "$1" "$2"
  xdotool click 3
}
# Shift held while the left button drags from one cell to another: the
# emulator's own text selection.
shift_drag() {
  point_at "$1" "$2"
  xdotool keydown shift mousedown 1
  point_at "$3" "$4"
  xdotool mouseup 1 keyup shift
}
# The program sent this (at least `count` times) within 10 s.
wait_output() { wait_until 10 at_least "$log" "$1" "${2:-1}" || fail "no '$1' (x${2:-1}) from the program"; }
# The main screen's key bar is shown for the `n`th time: mouse reporting went on.
wait_main_screen() { wait_output '\033[?1000h' "$1"; }
# A file in the program's directory (printout: the printer) holds `text` `count` times within 10 s.
wait_file() { wait_until 10 at_least "$work/$1" "$2" "${3:-1}" || fail "$1 has no '$2' (x${3:-1})"; }
# ... and still exactly that often a moment later.
expect_count() {
  wait_file "$1" "$2" "$3"
  sleep 0.5
  [ "$(count_in "$work/$1" "$2")" -eq "$3" ] || fail "$1 has '$2' $(count_in "$work/$1" "$2") times, not $3"
}
count_file() { count_in "$work/$1" "$2"; }

# The window's pixels (xwd, 32 bits a pixel in ZPixmap): the colour at x, y
# as six hex digits.
pixel_at() {
  local file=$1 x=$2 y=$3
  local header
  read -r -a header < <(od -An -v -tu4 --endian=big -N100 "$file" | tr -s ' \n' ' ')
  # header_size, ..., bits_per_pixel (12th), bytes_per_line (13th), ncolors (20th)
  local data=$((header[0] + header[19] * 12))
  local at=$((data + y * header[12] + x * header[11] / 8))
  local bytes
  read -r -a bytes < <(od -An -v -tx1 -j "$at" -N4 "$file")
  # byte order 0 (LSB first): blue, green, red.
  if [ "${header[7]}" = 0 ]; then echo "${bytes[2]}${bytes[1]}${bytes[0]}"; else echo "${bytes[1]}${bytes[2]}${bytes[3]}"; fi
}
# Some pixel of a cell differs from the blank background of a cell far from
# it (the cell holds no text): the cursor shows there.
cursor_shown_at() {
  local row=$1 col=$2 shot="$work/window.xwd"
  xwd -silent -id "$window" -out "$shot" || return 1
  background=$(pixel_at "$shot" $((border + 60 * cell_width + 1)) $((border + 12 * cell_height + 1)))
  local x y
  for ((y = border + (row - 1) * cell_height; y < border + row * cell_height; y++)); do
    for ((x = border + (col - 1) * cell_width; x < border + col * cell_width; x++)); do
      [ "$(pixel_at "$shot" "$x" "$y")" != "$background" ] && return 0
    done
  done
  return 1
}
# The cursor shows at a cell within 10 s (the emulator draws when it gets to it).
expect_cursor_shown() {
  if ! command -v xwd >/dev/null; then
    echo "skipped: xwd is not installed"
    exit 77
  fi
  background=""
  wait_until 10 cursor_shown_at "$1" "$2" ||
    fail "no cursor at row $1 column $2: every pixel is the background's ${background:-(no picture)}"
}

# The program ends with `code`, and the terminal is as it was before it:
# the same modes, mouse reporting switched off last, and no click reported
# any more once the program is gone.
expect_exit() {
  wait_until 15 test -f "$work/exit-code" || fail "the program did not end"
  local code
  code=$(cat "$work/exit-code")
  [ "$code" = "$1" ] || fail "exit code $code, not $1 ($(cat "$work/script.err" 2>/dev/null))"
  cmp -s "$work/inner-before" "$work/inner-after" || fail "terminal modes not restored"
  local last
  last=$(grep -a -o -E $'\033\\[\\?1000[hl]' "$log" | tail -n1)
  [ "$last" = $'\033[?1000l' ] || fail "mouse reporting left on (last set: $(printf '%q' "$last"))"
  wait_until 10 test -f "$work/ready-for-clicks" || fail "the session did not go on after the program"
  click 22 55
  click 22 70
  wait_until 10 test -f "$work/session-done" || fail "the session did not end"
  [ ! -s "$work/reports-after" ] || fail "the terminal still reports clicks: $(od -c "$work/reports-after" | head -3)"
}

# shellcheck source=/dev/null
source "$case_file"
echo "passed: $(basename "$case_file") in ${emulator[0]}"
