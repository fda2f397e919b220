#!/bin/bash
# Side-by-side timing of the package and its peers on the same data: writes
# the data sets, runs both sides and writes the results, one row per case and
# method, to RESULTS/results.tsv (tab-separated, as measured) and
# RESULTS/results.md (the table of docs/benchmarks.md); the gridded cases go
# to RESULTS/grid.{tsv,md} and the prepared interpolant's measures to
# RESULTS/prepared.{tsv,md}. Rows are kept as they come, so a
# side that fails leaves the rows measured before it.
#   bench/compare/run.sh [RESULTS]   (default: build-compare)
# `make compare` installs the package and the peers first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
results=${1:-build-compare}
PY=/usr/bin/python3
mkdir -p "$results"
rows=$(mktemp)
data=$(mktemp -d)
trap 'rm -rf "$data" "$rows"' EXIT
"$PY" "$here/data.py" "$data"
status=0

# Markdown of a tab-separated table: header row, then text columns left and
# numbers right as the alignment row says.
markdown() {
  awk -F'\t' -v align="$2" 'NR == 1 { line = "|"; for (i = 1; i <= NF; i++) line = line " " $i " |"
                                      print line; print align; next }
             { line = "|"; for (i = 1; i <= NF; i++) line = line " " $i " |"; print line }' "$1"
}

# Runs the given commands, appending their rows (sorted by case) under the
# header to RESULTS/NAME.tsv, and writes RESULTS/NAME.md.
table() {
  local name=$1 header=$2 align=$3
  shift 3
  : > "$rows"
  printf '%s\n' "$header" > "$results/$name.tsv"
  for cmd in "$@"; do
    eval "$cmd" | tee -a "$rows" || status=1
  done
  sort -s -t$'\t' -k1,1 "$rows" >> "$results/$name.tsv"
  markdown "$results/$name.tsv" "$align" > "$results/$name.md"
  echo
  cat "$results/$name.md"
  echo
}

table results $'case\tmethod\tnodes\tfit_s\teval_ns_per_point\trms_error\tmax_error\tno_value' \
  '|---|---|---:|---:|---:|---:|---:|---:|' \
  'Rscript "$here/tavik.R" "$data"' '"$PY" "$here/peers.py" "$data"'
# Gridded data: the package beside fields, interp and scipy.
table grid $'case\tgrid\tmethod\tpoints\tns_per_point\tmax_diff_to_tavik' \
  '|---|---|---|---:|---:|---:|' \
  'Rscript "$here/grid.R" "$data"' '"$PY" "$here/grid_peers.py" "$data"'
# The prepared interpolant through the package's R functions (one row per
# measure, sorted by name), and the peak memory of a large fit.
table prepared $'measure\tvalue\tunit' '|---|---:|---|' \
  'Rscript "$here/prepared.R" "$data"' 'Rscript "$here/prepared.R" "$data" peak'
echo "results written to $results/{results,grid,prepared}.{tsv,md}"
exit $status
