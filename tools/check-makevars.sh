#!/bin/sh
# Checks that src/Makevars lists exactly the .cpp files under src/ as
# objects, each with its own compile rule (which carries the required
# flags), so that the R build compiles what the CMake build compiles.
set -eu
cd "$(dirname "$0")/../src"
listed=$(sed -n '/^TAVIK_OBJECTS =/,/^[^ ]/p' Makevars | tr ' \\' '\n\n' | grep '\.o$' | sed 's/\.o$//' | sort)
present=$(find . -name '*.cpp' | sed 's|^\./||; s/\.cpp$//' | sort)
if [ "$listed" != "$present" ]; then
  echo "src/Makevars: TAVIK_OBJECTS does not match the sources under src/" >&2
  printf 'listed:\n%s\n\nsources:\n%s\n' "$listed" "$present" >&2
  exit 1
fi
for object in $listed; do
  if ! grep -q "^$object\.o: $object\.cpp\$" Makevars; then
    echo "src/Makevars: no compile rule for $object.o" >&2
    exit 1
  fi
done
echo "src/Makevars lists every source file with its compile rule"
