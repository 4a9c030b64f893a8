#!/usr/bin/env bash
# How the folders of src/ include each other. An include is taken from the
# source root ("session/x.h") or, failing that, from the including file's own
# folder ("cups/x.h", "../posix/x.h"), as the compiler finds it; a file's
# folder is its directory under src/ (main.cpp's is ".").
#   one-way:             the graph "folder A includes a header of folder B"
#                        has no cycle.
#   contracts-alone:     contracts/ includes nothing else of src/.
#   platform-contracts:  every include from platform/ into the rest of src/
#                        lands in contracts/.
set -euo pipefail
check=${1:?usage: folder_include_graph_test.sh one-way|contracts-alone|platform-contracts SOURCE_DIR}
root=${2:?usage: folder_include_graph_test.sh CHECK SOURCE_DIR}
edges=$(cd "$root/src" && for file in $(find . -name '*.h' -o -name '*.cpp'); do
  file=${file#./}
  from=$(dirname "$file")
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
    while read -r header; do
      if [ ! -e "$header" ] && [ -e "$from/$header" ]; then
        header=$(realpath -m --relative-to=. "$from/$header")
      fi
      [ -e "$header" ] || continue
      to=$(dirname "$header")
      [ "$from" = "$to" ] || echo "$from $to"
    done
done | sort -u)
case $check in
  one-way)
    # tsort reports a cycle on standard error and exits non-zero.
    if ! cycle=$(echo "$edges" | tsort 2>&1 >/dev/null) || [ -n "$cycle" ]; then
      echo "The folders of src/ include each other:"
      echo "$cycle"
      echo "$edges"
      exit 1
    fi
    echo "no include cycle between the folders of src/"
    ;;
  contracts-alone)
    found=$(echo "$edges" | awk '$1 == "contracts" { print }')
    if [ -n "$found" ]; then
      echo "contracts/ includes other folders of src/:"
      echo "$found"
      exit 1
    fi
    echo "contracts/ includes nothing else of src/"
    ;;
  platform-contracts)
    found=$(echo "$edges" | awk '$1 ~ /^platform(\/|$)/ && $2 !~ /^platform(\/|$)/ && $2 != "contracts" { print }')
    if [ -n "$found" ]; then
      echo "platform/ includes parts of src/ other than contracts/:"
      echo "$found"
      exit 1
    fi
    echo "platform/ reaches the rest of src/ only through contracts/"
    ;;
  *)
    echo "unknown check: $check" >&2
    exit 2
    ;;
esac
