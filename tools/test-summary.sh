#!/bin/sh
# The closing summary of `make test`: a line per stage with the counts read
# from its output, the failed stages, and last "N passed, N failed" over all.
# Exits non-zero when a stage failed.
#
#   sh tools/test-summary.sh build-logs/stages
#
# Each line of the stages file is "name<TAB>exit status<TAB>seconds<TAB>log".
# The counts come from, in a stage's log:
#   - ctest's "N tests failed out of M" (summed over the stage's ctest runs);
#   - any line with "N passed, N failed[, N skipped]" (summed), which is what
#     a new kind of stage should print;
#   - testthat's "[ FAIL n | WARN n | SKIP n | PASS n ]" (its last one);
#   - R CMD check's results, a check per OK, NOTE, WARNING or ERROR, and its
#     "Status:" line.
# A stage that fails without a failed count counts as one failure; one that
# passes without any count, as one pass.
set -eu
stages=$1

count() {
  awk '
    function number_before(text, word,   at) {
      at = match(text, "[0-9]+ " word)
      return at ? substr(text, RSTART, RLENGTH - length(word) - 1) + 0 : -1
    }
    match($0, /[0-9]+ tests? failed out of [0-9]+/) {
      split(substr($0, RSTART, RLENGTH), w, " ")
      failed += w[1]; passed += w[6] - w[1]; found = 1; next
    }
    match($0, /[0-9]+ passed, [0-9]+ failed/) {
      line = substr($0, RSTART)
      passed += number_before(line, "passed"); failed += number_before(line, "failed")
      if ((k = number_before(line, "skipped")) > 0) skipped += k
      found = 1; next
    }
    match($0, /\[ FAIL [0-9]+ \| WARN [0-9]+ \| SKIP [0-9]+ \| PASS [0-9]+ \]/) {
      split(substr($0, RSTART, RLENGTH), w, " ")
      tt_failed = w[3]; tt_skipped = w[9]; tt_passed = w[12]; tt_found = 1; next
    }
    /^\* using log directory/ { in_check = 1; next }
    in_check && /^Status: / { status = substr($0, 9); next }
    in_check && (/^\* checking .* (OK|NOTE|NOTES)$/ || /^ *(\[[^]]*\] )?(OK|NOTE|NOTES)$/) {
      passed++; found = 1; next
    }
    in_check && (/^\* checking .* (WARNING|WARNINGS|ERROR)$/ || /^ *(\[[^]]*\] )?(WARNING|WARNINGS|ERROR)$/) {
      failed++; found = 1; next
    }
    END {
      if (tt_found) { passed += tt_passed; failed += tt_failed; skipped += tt_skipped; found = 1 }
      printf "%d %d %d %d %s\n", found, passed, failed, skipped, status
    }' "$1"
}

total_passed=0
total_failed=0
failed_stages=""
echo
echo "==> summary (logs in $(dirname "$stages")/)"
tab=$(printf '\t')
while IFS=$tab read -r name status seconds log; do
  # shellcheck disable=SC2046  # the counts, one word each
  set -- $(count "$log")
  found=$1 passed=$2 failed=$3 skipped=$4
  shift 4
  check_status="$*"
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  if [ "$found" -eq 0 ] && [ "$status" -eq 0 ]; then passed=1; fi
  detail="$passed passed, $failed failed"
  [ "$skipped" -eq 0 ] || detail="$detail, $skipped skipped"
  [ -z "$check_status" ] || detail="$detail; Status: $check_status"
  [ "$found" -eq 1 ] || detail="$detail (no counts in its output)"
  if [ "$status" -eq 0 ] && [ "$failed" -eq 0 ]; then
    result=ok
  else
    result=FAILED
    failed_stages="$failed_stages, $name ($log)"
  fi
  printf '  %-28s %-6s %-48s %4s s\n' "$name" "$result" "$detail" "$seconds"
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
done < "$stages"
[ -z "$failed_stages" ] || echo "failed stages: ${failed_stages#, }"
echo "$total_passed passed, $total_failed failed"
[ -z "$failed_stages" ]
