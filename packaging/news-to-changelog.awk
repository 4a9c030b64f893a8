# Turns NEWS into a Debian changelog, one entry per release, newest first as
# in NEWS: a "** Heading" becomes an item, each paragraph under it a sub-item.
# Usage: awk -v package=NAME -v maintainer='NAME <ADDRESS>' -f news-to-changelog.awk NEWS
function weekday(y, m, d,    t) {
  split("0 3 2 5 0 3 5 1 4 6 2 4", t, " ")
  if (m < 3) y -= 1
  return (y + int(y / 4) - int(y / 100) + int(y / 400) + t[m] + d) % 7
}
function rfc2822(date,    p, days, months) {
  split(date, p, "-")
  split("Sun Mon Tue Wed Thu Fri Sat", days, " ")
  split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", months, " ")
  return sprintf("%s, %02d %s %04d 00:00:00 +0000", days[weekday(p[1] + 0, p[2] + 0, p[3] + 0) + 1], p[3],
                 months[p[2] + 0], p[1])
}
function end_entry() {
  if (date != "") printf "\n -- %s  %s\n", maintainer, rfc2822(date)
}
/^\* Noteworthy changes in release / {
  end_entry()
  if (date != "") print ""
  version = $6
  date = $7
  gsub(/[()]/, "", date)
  if (date !~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/) {
    print "news-to-changelog: no date (YYYY-MM-DD) in: " $0 > "/dev/stderr"
    exit 1
  }
  printf "%s (%s) unstable; urgency=medium\n", package, version
  next
}
date == "" { next }
/^\*\* / {
  sub(/^\*\* */, "")
  printf "\n  * %s:\n", $0
  paragraph = 0
  next
}
/^[ \t]*$/ { paragraph = 0; next }
{
  sub(/^[ \t]+/, "")
  printf "    %s %s\n", (paragraph++ ? " " : "-"), $0
}
END { end_entry() }
