#!/usr/bin/env bash
# Checks the Debian package that `cpack -G DEB` made: the files it holds, its
# control fields and that the packaged program runs.
# Usage: deb_contents_test.sh PACKAGE.deb SOURCE_DIR
# The last line counts the checks: "package: N passed, N failed".
set -uo pipefail
deb=${1:?usage: deb_contents_test.sh PACKAGE.deb SOURCE_DIR}
source_dir=${2:?usage: deb_contents_test.sh PACKAGE.deb SOURCE_DIR}
version=$(sed -n 's/^project(merivand VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
passed=0
failed=0

check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "package: FAILED: $what" >&2
  fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/merivand-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb -c "$deb" | awk '{ print $1, $NF }' >"$work/contents"
dpkg-deb -x "$deb" "$work/root"
field() { dpkg-deb -f "$deb" "$1"; }

holds() { grep -qx -- "$1 ./$2" "$work/contents"; }
only_under_usr() { ! awk '{ print $2 }' "$work/contents" | grep -v -e '^\./$' -e '^\./usr/' -q; }
check "the program, executable, in usr/bin" holds '-rwxr-xr-x' usr/bin/merivand
check "the man page, compressed" holds '-rw-r--r--' usr/share/man/man1/merivand.1.gz
check "the desktop entry" holds '-rw-r--r--' usr/share/applications/merivand.desktop
check "nothing outside usr/" only_under_usr

same_man_page() { gzip -dc "$work/root/usr/share/man/man1/merivand.1.gz" | cmp -s - "$source_dir/docs/merivand.1"; }
check "the man page is docs/merivand.1" same_man_page
desktop=$work/root/usr/share/applications/merivand.desktop
check "the desktop entry runs merivand in a terminal" grep -qx 'Terminal=true' "$desktop"
check "the desktop entry starts merivand" grep -qx 'Exec=merivand' "$desktop"
if command -v desktop-file-validate >/dev/null; then
  check "the desktop entry is valid" desktop-file-validate "$desktop"
fi

check "Package: merivand" test "$(field Package)" = merivand
check "Version: $version" test "$(field Version)" = "$version"
check "Architecture: $(dpkg --print-architecture)" test "$(field Architecture)" = "$(dpkg --print-architecture)"
depends_on() { field Depends | tr ',' '\n' | grep -q "^ *$1 "; }
for library in libc6 libstdc++6 libtinfo6; do
  check "Depends names $library (computed from the program's libraries)" depends_on "$library"
done
runs() { [ "$("$work/root/usr/bin/merivand" --version)" = "merivand $version" ]; }
check "the packaged program runs" runs

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
