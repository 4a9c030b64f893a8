# Fits ctest's progress lines into 80 columns, for scripts/test.sh: a result
# line keeps its count, the name (a name too long loses its middle), the
# result and the time; a start line keeps its number and the name. Every
# other line (failure output, the summary) passes unchanged.
function fit(name, room, head) {
  if (length(name) <= room) return name
  head = int((room - 3) / 2)
  return substr(name, 1, head) "..." substr(name, length(name) - (room - 3 - head) + 1)
}
function dots(name, room, padded) {
  padded = name " "
  while (length(padded) < room - 1) padded = padded "."
  return padded " "
}
{
  if (match($0, /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /)) {
    count = substr($0, 1, index($0, " Test ") - 1)
    rest = substr($0, RLENGTH + 1)
    if (match(rest, / \.\.\.+(\*\*\*| +)/)) {
      name = substr(rest, 1, RSTART - 1)
      result = substr(rest, RSTART + RLENGTH)
      bad = substr(rest, RSTART + RLENGTH - 3, 3) == "***" ? "***" : "   "
      time = result
      sub(/ +sec$/, "", time)
      sub(/^.* /, "", time)
      status = result
      sub(/ +[0-9.]+ +sec$/, "", status)
      tail = sprintf("%16s", (bad == "***" ? bad : "") status sprintf(" %.2f s", time))
      room = 80 - length(count) - 1 - length(tail)
      printf "%s %s%s\n", count, dots(fit(name, room - 3), room), tail
      fflush()
      next
    }
  }
  if (match($0, /^ *Start +[0-9]+: /)) {
    print substr($0, 1, RLENGTH) fit(substr($0, RLENGTH + 1), 80 - RLENGTH)
    fflush()
    next
  }
  print
  fflush()
}
