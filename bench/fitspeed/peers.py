"""scipy on the 2-D data sets that targets.R wrote: fit plus evaluation
seconds of RBFInterpolator(neighbors=30) and CloughTocher2DInterpolator.
Prints "case<TAB>measure<TAB>seconds<TAB>s" rows.
    python3 peers.py DATA [case ...]
"""
import sys
import time

import numpy as np
from scipy.interpolate import CloughTocher2DInterpolator, RBFInterpolator

out = sys.argv[1]
cases = sys.argv[2:] or ["2d_uniform_1e6", "2d_tight_1e5"]


def load(name, cols):
    return np.fromfile(f"{out}/{name}.bin").reshape(-1, cols)


for case in cases:
    x = load(f"{case}_x", 2)
    f = load(f"{case}_f", 1)[:, 0]
    p = load(f"{case}_p", 2)
    peers = [("CloughTocher2D", lambda: CloughTocher2DInterpolator(x, f))]
    if case.startswith("2d_uniform"):
        peers.append(("RBF(neighbors=30)", lambda: RBFInterpolator(x, f, neighbors=30)))
    for name, make in peers:
        t = time.perf_counter()
        v = make()(p)
        print(f"{case}\t{name} fit+predict\t{time.perf_counter() - t:.4g}\ts", flush=True)
