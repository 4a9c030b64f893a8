# The counting of the package checks, sourced by each of their scripts:
# check WHAT COMMAND... counts one check; tool NAME fails one whose checker
# is missing; counts prints the closing line, "package: N passed, N failed".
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

# The checkers come with scripts/install-test-deps.sh; one that is missing
# fails its checks rather than passing them unseen.
tool() {
  command -v "$1" >/dev/null && return 0
  echo "package: $1 is missing (scripts/install-test-deps.sh installs it)" >&2
  return 1
}

counts() {
  echo "package: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
