#!/bin/sh
# Checks which room of src/ may include what, following project includes
# ("room/file.h") through every header they pull in:
#   - the numerics (boundary, planar, trivariate, mdim, shared, and the
#     gridded weights and tensor contraction in grid/) include no R header
#     and nothing of rapi/, the room that faces R;
#   - shared/ includes no family (planar, trivariate, mdim, grid), and no
#     family includes another.
# The grid drivers (grid/*driver*, grid/registration.h) face R by nature.
set -eu
cd "$(dirname "$0")/../src"

# Project headers that a file includes, one per line.
includes() { sed -n 's/^#include "\([^"]*\)".*/\1/p' "$1"; }

# Every project header reachable from a file, the file itself first.
closure() {
  seen="$1"
  todo="$1"
  while [ -n "$todo" ]; do
    next=""
    for f in $todo; do
      [ -f "$f" ] || continue
      for h in $(includes "$f"); do
        case " $seen " in *" $h "*) ;; *) seen="$seen $h"; next="$next $h" ;; esac
      done
    done
    todo="$next"
  done
  echo "$seen"
}

failed=0
for file in $(find boundary planar trivariate mdim shared grid -name '*.cpp' -o -name '*.h' | LC_ALL=C sort); do
  case "$file" in grid/*driver* | grid/registration.h) continue ;; esac
  for f in $(closure "$file"); do
    case "$f" in
      rapi/*) echo "$file includes $f, which faces R" >&2; failed=1 ;;
    esac
    if [ -f "$f" ] && grep -Eq '^#include <(R|Rinternals|Rmath|Rdefines)\.h>|^#include <R_ext/' "$f"; then
      echo "$file includes an R header (through $f)" >&2
      failed=1
    fi
    room=${file%%/*}
    other=${f%%/*}
    case "$other" in
      planar | trivariate | mdim | grid)
        if [ "$room" != "$other" ]; then
          echo "$file includes $f: the shared room and the families include no other family" >&2
          failed=1
        fi ;;
    esac
  done
done
[ "$failed" -eq 0 ] || exit 1
echo "the numerics include no R header and nothing of rapi/; no family includes another"
