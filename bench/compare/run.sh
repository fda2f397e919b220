#!/bin/bash
# Side-by-side timing of the package and its peers on the same data: writes
# the data sets, runs both sides and writes the results, one row per case and
# method, to RESULTS/results.tsv (tab-separated, as measured) and
# RESULTS/results.md (the table of docs/benchmarks.md). Rows are kept as they
# come, so a side that fails leaves the rows measured before it.
#   bench/compare/run.sh [RESULTS]   (default: build-compare)
# `make compare` installs the package and the peers first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
results=${1:-build-compare}
PY=/usr/bin/python3
mkdir -p "$results"
printf 'case\tmethod\tnodes\tfit_s\teval_ns_per_point\trms_error\tmax_error\tno_value\n' \
  > "$results/results.tsv"
rows=$(mktemp)
data=$(mktemp -d)
trap 'rm -rf "$data" "$rows"' EXIT
"$PY" "$here/data.py" "$data"
status=0
Rscript "$here/tavik.R" "$data" | tee -a "$rows" || status=1
"$PY" "$here/peers.py" "$data" | tee -a "$rows" || status=1
sort -s -t$'\t' -k1,1 "$rows" >> "$results/results.tsv"
# Markdown: text columns left, numbers right.
awk -F'\t' 'NR == 1 { print "| " $1 " | " $2 " | " $3 " | " $4 " | " $5 " | " $6 " | " $7 " | " $8 " |"
                      print "|---|---|---:|---:|---:|---:|---:|---:|"; next }
            { line = "|"; for (i = 1; i <= NF; i++) line = line " " $i " |"; print line }' \
  "$results/results.tsv" > "$results/results.md"
echo
cat "$results/results.md"
echo
echo "results written to $results/results.tsv and $results/results.md"
exit $status
