#!/bin/bash
# Side-by-side timing of the package and its peers on the same data:
# installs the peers from Debian packages when missing, writes the data
# sets, runs both sides and prints one table.
#   bench/compare/run.sh [R library with the package installed]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
PY=/usr/bin/python3
missing=""
for p in python3-numpy python3-scipy r-cran-interp; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing
fi
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$PY" "$here/data.py" "$data"
{
  Rscript "$here/tavik.R" "$data"
  "$PY" "$here/peers.py" "$data"
} > "$data/rows.tsv"
{
  printf 'case\tmethod\tnodes\tfit_s\teval_ns_per_point\trms_error\tmax_error\tno_value\n'
  sort -s -t$'\t' -k1,1 "$data/rows.tsv"
} | column -t -s$'\t'
echo
echo "prepared interpolant (R functions of the package):"
{
  Rscript "$here/prepared.R" "$data"
  Rscript "$here/prepared.R" "$data" peak
} | column -t -s$'\t'
