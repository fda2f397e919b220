"""scipy on the cases of grid_targets.R: map_coordinates (order 3 and 1,
default mode and spline prefilter, on index coordinates computed before the
timing) and, on the 1405 x 621 grids, RegularGridInterpolator cubic (at 2000
points: it fits 1-D splines per point). Prints the rows of grid_targets.R.
"""
import sys
import time

import numpy as np
from scipy import ndimage
from scipy.interpolate import RegularGridInterpolator

out = sys.argv[1]


def load(name):
    return np.fromfile(f"{out}/{name}.bin", dtype="<f8")


def fastest(f, runs=3):
    best, value = float("inf"), None
    for _ in range(runs):
        t = time.perf_counter()
        value = f()
        best = min(best, time.perf_counter() - t)
    return value, best


for line in open(f"{out}/grid_targets.tsv"):
    case, d, dims, runs = line.split()
    d = int(d)
    dims = [int(v) for v in dims.split(",")]
    runs = {m: int(n) for m, n in (r.split(":") for r in runs.split(","))}
    n_max = max(runs.values())
    levels = [load(f"{case}_lev{j + 1}") for j in range(d)]
    values = load(f"{case}_values").reshape(dims, order="F")
    pts = load(f"{case}_points").reshape(n_max, d)
    index = np.array([(pts[:, j] - levels[j][0]) / (levels[j][1] - levels[j][0])
                      for j in range(d)])
    truth = load(f"{case}_truth") if case.endswith("1405") else None
    name = "x".join(map(str, dims))
    for method, order in (("cubic", 3), ("linear", 1)):
        if method not in runs:
            continue
        n = runs[method]
        got, sec = fastest(lambda: ndimage.map_coordinates(values, index[:, :n], order=order))
        rmse = "\t" if truth is None else (f"{np.sqrt(np.mean((got - truth[:n]) ** 2)):.3e}\t"
                                          f"{np.sqrt(np.mean((got[:2000] - truth[:2000]) ** 2)):.3e}")
        print(f"{case}\t{name}\tscipy map_coordinates(order = {order})\t{n}"
              f"\t{1e9 * sec / n:.4g}\t{rmse}", flush=True)
    if truth is not None:
        n = 2000
        interp = RegularGridInterpolator(levels, values, method="cubic")
        got, sec = fastest(lambda: interp(pts[:n]), runs=1)
        rmse_first = np.sqrt(np.mean((got - truth[:n]) ** 2))
        rmse = f"{np.sqrt(np.mean((got - truth[:n]) ** 2)):.3e}\t{rmse_first:.3e}"
        print(f"{case}\t{name}\tscipy RegularGridInterpolator cubic\t{n}\t{1e9 * sec / n:.4g}"
              f"\t{rmse}", flush=True)
