#!/bin/sh
# Checks that the README's table of Debian packages per command lists what
# the Makefile installs (make packages), package for package.
set -eu
cd "$(dirname "$0")/.."
# "| `./run demo` | the demo's and a b c |" -> "demo: a b c"
# shellcheck disable=SC2016  # the README's backquotes, not commands
listed=$(sed -n 's/^| `\.\/run \([a-z]*\)` | \(the demo.s and \)\{0,1\}\(.*\) |$/\1: \3/p' README.md)
installed=$(make -s --no-print-directory packages)
if [ "$listed" != "$installed" ]; then
  echo "README.md: the table of Debian packages does not match the Makefile" >&2
  printf 'README:\n%s\n\nMakefile (make packages):\n%s\n' "$listed" "$installed" >&2
  exit 1
fi
echo "README lists the Debian packages that each command installs"
