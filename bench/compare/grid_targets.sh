#!/bin/bash
# The gridded speed and accuracy cases side by side in one run: the package
# from R (grid_targets.R), then scipy (grid_targets.py), on the same data.
# Prints the rows as a markdown table.
#   bench/compare/grid_targets.sh [points of the 12^5 case]   (after make install-r)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export R_LIBS_USER="$root/.rlib"
echo "| case | grid | method | points | ns per point | RMSE | RMSE, first 2000 points |"
echo "|---|---|---|---:|---:|---:|---:|"
{ Rscript "$here/grid_targets.R" "$data" "${1:-10000}"
  /usr/bin/python3 "$here/grid_targets.py" "$data"; } |
  sort -s -t$'\t' -k1,1 | awk -F'\t' '{ printf "| %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6, $7 }'
