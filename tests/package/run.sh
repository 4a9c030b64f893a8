#!/usr/bin/env bash
# The package phase: the Debian source package built with dpkg-buildpackage
# from a clean copy of the source, lintian on its upload, both routes'
# packages checked as a distribution would take them (deb_contents_test.sh),
# both built a second time from another folder with the clock moved and
# compared byte for byte, and the autopkgtest run against the built package.
# Usage: run.sh CPACK.deb SOURCE_DIR (a git checkout; its tracked and
# untracked-but-not-ignored files are the source). JOBS: parallel jobs.
# The last line counts the checks: "package: N passed, N failed".
set -uo pipefail
cpack_deb=$(realpath "${1:?usage: run.sh CPACK.deb SOURCE_DIR}")
source_dir=$(realpath "${2:?usage: run.sh CPACK.deb SOURCE_DIR}")
here=$(dirname "$(realpath "$0")")
jobs=${JOBS:-$(nproc)}
# shellcheck source=tests/package/checks.sh
. "$(dirname "$(realpath "$0")")/checks.sh"
# A check script's own count line, added to this one's.
counted() {
  local log line
  log=$(mktemp)
  "$@" | tee "$log"
  line=$(tail -n 1 "$log" | sed -n 's/^[a-z]*: \([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p')
  rm -f "$log"
  read -r p f <<<"${line:-0 1}"
  passed=$((passed + p))
  failed=$((failed + f))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/merivand-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The builds see no SOURCE_DATE_EPOCH of the caller's: each route takes its
# own from the newest changelog or NEWS entry.
unset SOURCE_DATE_EPOCH
# The second builds run eleven days later, in another time zone.
later() { tool faketime && TZ=Pacific/Kiritimati faketime '+11 days' "$@"; }

# A clean copy of the source in DIR: no build folder, no version-control data.
clean_copy() {
  mkdir -p "$1" &&
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && tar --null -T - -cf -) | tar -xf - -C "$1"
}
# dpkg-buildpackage in a clean copy at DIR/merivand, the tests left out (the
# point here is the bytes); its log in DIR/build.log.
source_package_built() {
  local dir=$1
  shift
  clean_copy "$dir/merivand" || return 1
  (cd "$dir/merivand" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" "$@" dpkg-buildpackage -us -uc) \
    >"$dir/build.log" 2>&1 || {
    tail -n 30 "$dir/build.log" >&2
    return 1
  }
  local f
  for f in merivand_*.dsc merivand_*.tar.xz merivand_*_*.deb merivand_*_*.changes; do
    compgen -G "$dir/$f" >/dev/null || {
      echo "package: dpkg-buildpackage made no $f" >&2
      return 1
    }
  done
}
# Every file NAME in both folders is the same byte for byte.
same_files() {
  local a=$1 b=$2 name file found=0
  shift 2
  for name in "$@"; do
    for file in "$a"/$name; do
      [ -e "$file" ] || continue
      found=1
      cmp "$file" "$b/${file##*/}" >&2 || return 1
    done
  done
  [ "$found" -eq 1 ]
}

# The source package, built twice: here, and in another folder later on.
one=$work/one
two=$work/two/a/longer/path
check "dpkg-buildpackage -us -uc in a clean copy builds the .dsc, the source and the .deb" \
  source_package_built "$one"
check "dpkg-buildpackage builds again from another folder, eleven days later" source_package_built "$two" later
check "the two builds' binary packages are the same byte for byte" \
  same_files "$one" "$two" 'merivand_*_*.deb' 'merivand-dbgsym_*_*.deb'
check "the two builds' source packages are the same byte for byte" \
  same_files "$one" "$two" 'merivand_*.dsc' 'merivand_*.tar.xz'

# The upload as the archive would check it: source, binaries and changes.
lintian_clean() {
  tool lintian || return 1
  lintian --fail-on error,warning --tag-display-limit 0 "$one"/merivand_*_*.changes 2>/dev/null
}
check "lintian on the .changes reports no error and no warning" lintian_clean

deb=$(compgen -G "$one/merivand_*_*.deb" | head -n 1)
if [ -n "$deb" ]; then
  echo "package: the source package's build"
  counted "$here/deb_contents_test.sh" "$deb" "$source_dir" debian
fi
echo "package: CPack's"
counted "$here/deb_contents_test.sh" "$cpack_deb" "$source_dir" cpack

# Both routes make the same package but for the program's build flags: the
# same files with the same modes, the same contents but the program's, the
# same control fields but those CPack cannot write or computes otherwise.
routes_agree() {
  [ -n "$deb" ] || return 1
  local route
  for route in debian cpack; do
    local package=$deb
    [ "$route" = cpack ] && package=$cpack_deb
    dpkg-deb -c "$package" | awk '$NF != "./" { print $1, $NF }' >"$work/$route.list"
    dpkg-deb -f "$package" | grep -v -e '^$' -e '^Depends:' -e '^Installed-Size:' -e '^Multi-Arch:' | sort >"$work/$route.control"
    mkdir -p "$work/$route.root" && dpkg-deb -x "$package" "$work/$route.root"
    rm "$work/$route.root/usr/bin/merivand"
  done
  diff "$work/debian.list" "$work/cpack.list" >&2 &&
    diff "$work/debian.control" "$work/cpack.control" >&2 &&
    diff -r "$work/debian.root" "$work/cpack.root" >&2
}
check "the source package's build and CPack's hold the same files and fields" routes_agree

# CPack's route, as README gives it, from another folder later on.
cpack_again() {
  local copy=$work/two/cpack/merivand build=$work/two/elsewhere/build-package
  clean_copy "$copy" || return 1
  {
    later cmake -S "$copy" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMERIVAND_WERROR=ON &&
      later cmake --build "$build" -j"$jobs" &&
      (cd "$build" && later cpack -G DEB)
  } >"$work/two/cpack.log" 2>&1 || {
    tail -n 30 "$work/two/cpack.log" >&2
    return 1
  }
  cmp "$cpack_deb" "$build/${cpack_deb##*/}" >&2
}
check "CPack's package built again from another folder, eleven days later, is the same byte for byte" cpack_again

# debian/changelog is NEWS in Debian's changelog format, as CPack's
# package carries it.
changelog_from_news() {
  local maintainer
  maintainer=$(sed -n 's/^Maintainer: //p' "$source_dir/debian/control")
  awk -v package=merivand -v "maintainer=$maintainer" -f "$source_dir/packaging/news-to-changelog.awk" \
    "$source_dir/NEWS" | cmp -s - "$source_dir/debian/changelog" || {
    echo "package: debian/changelog is not NEWS's; make it again with" >&2
    echo "  awk -v package=merivand -v 'maintainer=$maintainer' -f packaging/news-to-changelog.awk NEWS >debian/changelog" >&2
    return 1
  }
}
check "debian/changelog is the one made from NEWS" changelog_from_news

# The autopkgtest against the built package, through autopkgtest's null
# runner: it installs the package and the test's dependencies on this machine
# with apt, and runs debian/tests from the source tree. A package installed
# for it is purged again.
autopkgtest_passes() {
  [ -n "$deb" ] || return 1
  tool autopkgtest || return 1
  if [ "$(id -u)" -ne 0 ]; then
    echo "package: the autopkgtest installs the package: run as root" >&2
    return 1
  fi
  local installed_before=0 status
  dpkg-query -W -f='${Status}' merivand 2>/dev/null | grep -q 'install ok installed' && installed_before=1
  autopkgtest "$deb" "$one/merivand/" -- null >"$work/autopkgtest.log" 2>&1
  status=$?
  [ "$installed_before" -eq 1 ] || dpkg --purge merivand >/dev/null 2>&1
  sed -n '/@@@@ summary/,$p' "$work/autopkgtest.log" | grep -E '^[a-z0-9-]+ +(PASS|FAIL|SKIP|FLAKY)'
  [ "$status" -eq 0 ] || {
    tail -n 40 "$work/autopkgtest.log" >&2
    return 1
  }
}
check "the autopkgtest passes against the built package" autopkgtest_passes

counts
