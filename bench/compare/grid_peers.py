"""Times scipy's RegularGridInterpolator on the grids that grid.R wrote.

Linear at all points; cubic at fewer (scipy fits 1-D splines per point in
Python, about a millisecond per point on these grids). Prints the rows of
grid.R: case, grid, method, points, ns per point, largest difference to the
package's result of the same method.
"""
import sys
import time

import numpy as np
from scipy.interpolate import RegularGridInterpolator

out = sys.argv[1]
CUBIC_POINTS = 2000


def load(name):
    return np.fromfile(f"{out}/{name}.bin", dtype="<f8")


for line in open(f"{out}/grid_cases.tsv"):
    case, d, dims, n_points = line.split()
    d, n_points = int(d), int(n_points)
    dims = [int(v) for v in dims.split(",")]
    levels = [load(f"{case}_lev{j + 1}") for j in range(d)]
    values = load(f"{case}_values").reshape(dims, order="F")
    pts = load(f"{case}_points").reshape(n_points, d)
    for method in ("linear", "cubic"):
        n = n_points if method == "linear" else CUBIC_POINTS
        interp = RegularGridInterpolator(levels, values, method=method)
        best = float("inf")
        for _ in range(3 if method == "linear" else 1):
            t = time.perf_counter()
            got = interp(pts[:n])
            best = min(best, time.perf_counter() - t)
        ref = load(f"{case}_{method}")[:n]
        diff = float(np.max(np.abs(got - ref)))
        print(f"{case}\t{'x'.join(map(str, dims))}\tscipy RegularGrid {method}\t{n}"
              f"\t{1e9 * best / n:.4g}\t{diff:.3e}", flush=True)
