#!/usr/bin/env bash
# The folders of src/platform/ include each other in one direction only: the
# graph of "folder A includes a header of folder B" has no cycle. An include
# is taken from the source root ("platform/...") or, failing that, from the
# including file's own folder ("cups/x.h", "../posix/x.h"), as the compiler
# finds it.
set -euo pipefail
root=${1:?usage: platform_include_graph_test.sh SOURCE_DIR}
edges=$(cd "$root/src" && for file in $(find platform -name '*.h' -o -name '*.cpp'); do
  from=$(dirname "$file")
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
    while read -r header; do
      if [ ! -e "$header" ] && [ -e "$from/$header" ]; then
        header=$(realpath -m --relative-to=. "$from/$header")
      fi
      case $header in
        platform/*) ;;
        *) continue ;;
      esac
      to=$(dirname "$header")
      [ "$from" = "$to" ] || echo "$from $to"
    done
done | sort -u)
# tsort reports a cycle on standard error and exits non-zero.
if ! cycle=$(echo "$edges" | tsort 2>&1 >/dev/null) || [ -n "$cycle" ]; then
  echo "The folders of src/platform/ include each other:"
  echo "$cycle"
  echo "$edges"
  exit 1
fi
echo "no include cycle between the folders of src/platform/"
