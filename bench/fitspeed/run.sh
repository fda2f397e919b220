#!/bin/bash
# The speed targets of the scattered-data fit and predict(), the package
# and scipy side by side in one run on the same data (one core each).
#   bench/fitspeed/run.sh [LIBRARY]   (LIBRARY: where tavik is installed)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1
Rscript "$here/targets.R" "$data" "${1:-}"
/usr/bin/python3 "$here/peers.py" "$data"
