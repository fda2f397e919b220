#!/bin/sh
# Writes the object list and the compile rules of src/Makevars from the .cpp
# files under src/, between the two marker lines; the rest of the file is
# kept. With --check it only compares and fails when the file is stale.
#
#   sh tools/write-makevars.sh           rewrite src/Makevars
#   sh tools/write-makevars.sh --check   fail if src/Makevars is out of date
set -eu
cd "$(dirname "$0")/../src"
begin='# --- objects and rules: written by tools/write-makevars.sh ---'
end='# --- end of the written part ---'
sources=$(find . -name '*.cpp' | sed 's|^\./||; s/\.cpp$//' | LC_ALL=C sort)
generated() {
  echo "$begin"
  printf 'TAVIK_OBJECTS ='
  for s in $sources; do printf ' \\\n  %s.o' "$s"; done
  printf '\n'
  for s in $sources; do printf '%s.o: %s.cpp\n\t$(TAVIK_COMPILE) %s.cpp -o $@\n' "$s" "$s" "$s"; done
  echo "$end"
}
grep -qxF "$begin" Makevars && grep -qxF "$end" Makevars || {
  echo "src/Makevars: marker lines missing" >&2
  exit 1
}
new=$(mktemp)
trap 'rm -f "$new"' EXIT
{
  awk -v b="$begin" '$0 == b { exit } { print }' Makevars
  generated
  awk -v e="$end" 'found { print } $0 == e { found = 1 }' Makevars
} > "$new"
if [ "${1:-}" = "--check" ]; then
  if ! cmp -s "$new" Makevars; then
    echo "src/Makevars is out of date with the sources under src/: run sh tools/write-makevars.sh" >&2
    diff Makevars "$new" >&2 || true
    exit 1
  fi
  echo "src/Makevars lists every source file with its compile rule"
else
  cp "$new" Makevars
fi
