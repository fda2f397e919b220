"""Times the scipy interpolators on the data sets that data.py wrote.

Each peer is used through its public API only. Prints one tab-separated
row per case and method: case, method, nodes, fit seconds, evaluation
nanoseconds per point, RMS error, maximum error, points without a value.
"""
import sys
import time

import numpy as np
from scipy.interpolate import (CloughTocher2DInterpolator, LinearNDInterpolator,
                               RBFInterpolator, RegularGridInterpolator)

out = sys.argv[1]


def load(name, suffix, cols=None):
    a = np.fromfile(f"{out}/{name}_{suffix}.bin")
    return a.reshape(-1, cols) if cols else a


def report(case, method, n, fit_s, eval_s, n_eval, got, truth):
    ok = np.isfinite(got)
    err = got[ok] - truth[ok]
    rms = float(np.sqrt(np.mean(err * err))) if ok.any() else float("nan")
    mx = float(np.max(np.abs(err))) if ok.any() else float("nan")
    print(f"{case}\t{method}\t{n}\t{fit_s:.4g}\t{1e9 * eval_s / n_eval:.4g}\t{rms:.3e}\t{mx:.3e}"
          f"\t{int((~ok).sum())}", flush=True)


def timed(fn):
    t = time.perf_counter()
    r = fn()
    return r, time.perf_counter() - t


for line in open(f"{out}/cases.tsv"):
    case, kind, d, n, n_eval = line.split()
    d, n, n_eval = int(d), int(n), int(n_eval)
    pts = load(case, "points", d)
    truth = load(case, "truth")
    if kind == "scattered":
        nodes = load(case, "nodes", d)
        f = load(case, "f")
        peers = []
        if d == 2 or n <= 10000:
            peers.append(("scipy LinearND", lambda: LinearNDInterpolator(nodes, f)))
        if d == 2:
            peers.append(("scipy CloughTocher2D", lambda: CloughTocher2DInterpolator(nodes, f)))
        nb = {2: 20, 3: 30, 4: 40}[d]
        peers.append((f"scipy RBF(neighbors={nb})",
                      lambda: RBFInterpolator(nodes, f, neighbors=nb)))
        for method, build in peers:
            interp, fit_s = timed(build)
            got, eval_s = timed(lambda: interp(pts))
            report(case, method, n, fit_s, eval_s, n_eval, got, truth)
    else:
        lev = load(case, "levels")
        vals = np.fromfile(f"{out}/{case}_values.bin").reshape([n] * d, order="F")
        for method in ("linear", "cubic"):
            interp, fit_s = timed(lambda: RegularGridInterpolator([lev] * d, vals, method=method))
            got, eval_s = timed(lambda: interp(pts))
            report(case, f"scipy RegularGrid {method}", n, fit_s, eval_s, n_eval, got, truth)
