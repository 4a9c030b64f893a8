#!/usr/bin/env bash
# Checks a Debian package of the program as a distribution would take it:
# the files it holds, its control fields, its copyright file and changelog,
# lintian, the packaged program's hardening and sections, its desktop entry,
# icon and software-centre metadata, its man page, and that it runs.
# Usage: deb_contents_test.sh PACKAGE.deb SOURCE_DIR ROUTE
# ROUTE: debian (dpkg-buildpackage made it) or cpack (`cpack -G DEB`).
# The last line counts the checks: "package: N passed, N failed".
set -uo pipefail
usage="usage: deb_contents_test.sh PACKAGE.deb SOURCE_DIR debian|cpack"
deb=${1:?$usage}
source_dir=${2:?$usage}
route=${3:?$usage}
version=$(sed -n 's/^project(merivand VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
# shellcheck source=tests/package/checks.sh
. "$(dirname "$(realpath "$0")")/checks.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/merivand-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb -c "$deb" | awk '{ print $1, $NF }' >"$work/contents"
dpkg-deb -x "$deb" "$work/root"
field() { dpkg-deb -f "$deb" "$1"; }


holds() { grep -qx -- "$1 ./$2" "$work/contents"; }
only_under_usr() { ! awk '{ print $2 }' "$work/contents" | grep -v -e '^\./$' -e '^\./usr/' >/dev/null; }
doc=usr/share/doc/merivand
icon=usr/share/icons/hicolor/scalable/apps/merivand.svg
metainfo=usr/share/metainfo/org.merivand.merivand.metainfo.xml
check "the program, executable, in usr/bin" holds '-rwxr-xr-x' usr/bin/merivand
check "the man page, compressed" holds '-rw-r--r--' usr/share/man/man1/merivand.1.gz
check "the desktop entry" holds '-rw-r--r--' usr/share/applications/merivand.desktop
check "the icon, scalable" holds '-rw-r--r--' "$icon"
check "the software-centre metadata" holds '-rw-r--r--' "$metainfo"
check "the copyright file" holds '-rw-r--r--' "$doc/copyright"
check "the changelog, compressed" holds '-rw-r--r--' "$doc/changelog.gz"
check "the README, compressed" holds '-rw-r--r--' "$doc/README.md.gz"
check "nothing outside usr/" only_under_usr

# The whole package as a distribution checks it: no error and no warning.
lintian_clean() {
  tool lintian || return 1
  lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>/dev/null
}
check "lintian reports no error and no warning" lintian_clean

# Every hardening the program is built with, seen in the packaged binary.
# Control-flow protection counts only when every object linked carries it;
# where the C library's start files do not (Debian 12's), no program can, and
# the program's own code is looked at instead.
program=$work/root/usr/bin/merivand
cf_everywhere() { readelf -n "$(c++ -print-file-name=Scrt1.o)" 2>/dev/null | grep 'x86 feature: IBT, SHSTK' >/dev/null; }
hardened() {
  tool hardening-check || return 1
  local skip=()
  [ "$(dpkg --print-architecture)" = amd64 ] && ! cf_everywhere && skip=(--nocfprotection)
  hardening-check "${skip[@]}" "$program" >"$work/hardening" || {
    cat "$work/hardening" >&2
    return 1
  }
}
check "hardening-check passes on the packaged program" hardened
# Stripped as Debian strips: no compiler notes either.
no_comment() { ! readelf -S -W "$program" | grep -E ' \.(comment|note) ' >/dev/null; }
check "the packaged program carries no .comment section" no_comment
own_code_cf_protected() { objdump -d "$program" | grep $'\tendbr64' >/dev/null; }
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  check "the program's code is built with control-flow protection" own_code_cf_protected
fi

# The copyright file, machine-readable, with the licence of LICENSE.
copyright=$work/root/$doc/copyright
check "the copyright file is in the machine-readable format" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright"
check "the copyright file names the authors" grep -qx 'Copyright: 2026 The MeriVand authors' "$copyright"
licence_words() { tr -s ' \n.' '\n' | grep -v '^$'; }
same_licence() {
  grep -qx 'License: Expat' "$copyright" &&
    cmp -s <(tac "$copyright" | sed '/^License: Expat$/q' | tac | tail -n +2 | licence_words) \
      <(sed '1,/^Copyright (c) 2026 The MeriVand authors$/d' "$source_dir/LICENSE" | licence_words)
}
check "the copyright file carries LICENSE's MIT (Expat) licence" same_licence

# The changelog: Debian's format, made from NEWS, this version first.
gzip -dc "$work/root/$doc/changelog.gz" >"$work/changelog"
changelog_field() { dpkg-parsechangelog -l "$work/changelog" -S "$1"; }
check "the changelog's first entry is this version" test "$(changelog_field Version)" = "$version"
check "the changelog's entry is signed by the Maintainer" test "$(changelog_field Maintainer)" = "$(field Maintainer)"
news_first() { grep -m1 '^\* Noteworthy changes in release ' "$source_dir/NEWS" | grep " release $version (" >/dev/null; }
check "NEWS begins with this version" news_first

# The desktop entry, its icon and the software-centre metadata.
desktop=$work/root/usr/share/applications/merivand.desktop
check "the desktop entry runs merivand in a terminal" grep -qx 'Terminal=true' "$desktop"
check "the desktop entry starts merivand" grep -qx 'Exec=merivand' "$desktop"
check "the desktop entry shows the icon" grep -qx 'Icon=merivand' "$desktop"
desktop_valid() { tool desktop-file-validate && desktop-file-validate "$desktop"; }
check "the desktop entry is valid" desktop_valid
icon_draws() { tool rsvg-convert && rsvg-convert -w 64 -h 64 "$work/root/$icon" -o "$work/icon.png"; }
check "the icon is an SVG that draws" icon_draws
metainfo_valid() {
  tool appstreamcli || return 1
  appstreamcli validate --no-net --pedantic "$work/root/$metainfo" >"$work/appstream" &&
    appstreamcli validate-tree --no-net "$work/root" >>"$work/appstream" || {
    cat "$work/appstream" >&2
    return 1
  }
}
check "appstreamcli validates the metadata and finds its desktop entry" metainfo_valid
check "the metadata's release is this version" grep -q "<release version=\"$version\"" "$work/root/$metainfo"
local_screenshots() { ! grep -q '<image[^>]*>[[:space:]]*[a-z]*://' "$work/root/$metainfo"; }
check "no screenshot from the network" local_screenshots

# The man page: docs/merivand.1, nothing at all from mandoc's lint, the
# licence and the pages it points at.
man_page=$work/root/usr/share/man/man1/merivand.1.gz
same_man_page() { gzip -dc "$man_page" | cmp -s - "$source_dir/docs/merivand.1"; }
check "the man page is docs/merivand.1" same_man_page
man_lint() {
  tool mandoc || return 1
  local said
  said=$(mandoc -T lint "$man_page" 2>&1) && [ -z "$said" ] || {
    echo "$said" >&2
    return 1
  }
}
check "mandoc -T lint says nothing" man_lint
see_also() {
  local page
  for page in 'lp (1)' 'lpoptions (1)' 'lpstat (1)' 'cupsd (8)'; do
    gzip -dc "$man_page" | sed -n '/^\.SH "*SEE ALSO/,/^\.SH/p' | grep "^\.BR ${page}" >/dev/null || return 1
  done
}
check "the man page's SEE ALSO names lp(1), lpoptions(1), lpstat(1), cupsd(8)" see_also
names_licence() { gzip -dc "$man_page" | grep 'MIT licence' >/dev/null; }
check "the man page names the licence" names_licence

check "Package: merivand" test "$(field Package)" = merivand
check "Version: $version" test "$(field Version)" = "$version"
check "Architecture: $(dpkg --print-architecture)" test "$(field Architecture)" = "$(dpkg --print-architecture)"
depends_on() { field Depends | tr ',' '\n' | grep "^ *$1 " >/dev/null; }
for library in libc6 libstdc++6 libtinfo6; do
  check "Depends names $library (computed from the program's libraries)" depends_on "$library"
done
# What the program loads itself, which Depends cannot name.
recommends() { field Recommends | tr ',' '\n' | grep -x " *$1" >/dev/null; }
for wanted in libcups2 libqrencode4 libcairo2 fonts-dejavu-core; do
  check "Recommends names $wanted (loaded at run time)" recommends "$wanted"
done
if [ "$route" = debian ]; then
  check "Multi-Arch: foreign" test "$(field Multi-Arch)" = foreign
fi
real_address() { ! field Maintainer | grep -E '\.(example|invalid|test|localhost)>' >/dev/null; }
check "the Maintainer's address is no reserved example name" real_address
description_fits() { [ -z "$(field Description | awk 'length > 80')" ]; }
check "the long description's lines fit 80 columns" description_fits
runs() { "$program" --version >"$work/version" && [ "$(head -n 1 "$work/version")" = "merivand $version" ]; }
check "the packaged program runs" runs
check "--version names the licence" grep -q '^License MIT: ' "$work/version"

counts
