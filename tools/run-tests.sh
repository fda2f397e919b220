#!/bin/sh
# Runs the stages of `make test` one after another, each to the end whatever
# the earlier ones gave, then prints one summary (tools/test-summary.sh) and
# fails if any stage failed.
#
#   sh tools/run-tests.sh "make arguments|name in the summary"...
#
# Each stage's output is shown and kept in build-logs/<n>-<target>.log.
set -u
cd "$(dirname "$0")/.." || exit
make=${MAKE:-make}
logs=build-logs
rm -rf "$logs"
mkdir -p "$logs"
: > "$logs/stages"
n=0
for stage in "$@"; do
  n=$((n + 1))
  args=${stage%%|*}
  name=${stage#*|}
  log=$logs/$n-${args%% *}.log
  echo "==> $name: make $args"
  start=$(date +%s)
  # The output goes to the terminal (fd 4) and the log, the exit status
  # through fd 3. $args is split into make's arguments on purpose.
  # shellcheck disable=SC2086
  { status=$( { { $make --no-print-directory $args 2>&1; echo $? >&3; } | tee "$log" >&4; } 3>&1 ); } 4>&1
  printf '%s\t%s\t%s\t%s\n' "$name" "$status" "$(($(date +%s) - start))" "$log" >> "$logs/stages"
done
exec sh tools/test-summary.sh "$logs/stages"
