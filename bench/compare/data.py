"""Writes the comparison data sets as raw little-endian doubles.

Scattered sets: nodes uniform in the unit cube of 2, 3 and 4 dimensions,
evaluation points uniform in [0.05, 0.95]^d (inside the nodes' hull for the
triangulating peers). Gridded sets: a 2-D and a 3-D grid of levels with
values of the same smooth function. Every file is a flat array; the list of
cases goes to cases.tsv.
"""
import sys

import numpy as np

out = sys.argv[1]
rng = np.random.default_rng(20261221)


def franke(p):
    x, y = p[:, 0], p[:, 1]
    return (0.75 * np.exp(-((9 * x - 2) ** 2 + (9 * y - 2) ** 2) / 4)
            + 0.75 * np.exp(-((9 * x + 1) ** 2) / 49 - (9 * y + 1) / 10)
            + 0.5 * np.exp(-((9 * x - 7) ** 2 + (9 * y - 3) ** 2) / 4)
            - 0.2 * np.exp(-((9 * x - 4) ** 2) - (9 * y - 7) ** 2))


def smooth(p):
    if p.shape[1] == 2:
        return franke(p)
    v = np.ones(p.shape[0])
    for j in range(p.shape[1]):
        v *= np.cos(2.0 * p[:, j] + 0.3 * j)
    return v


cases = []


def scattered_case(name, nodes, pts):
    """Writes nodes, data, points and true values of a scattered case."""
    nodes.tofile(f"{out}/{name}_nodes.bin")
    smooth(nodes).tofile(f"{out}/{name}_f.bin")
    pts.tofile(f"{out}/{name}_points.bin")
    smooth(pts).tofile(f"{out}/{name}_truth.bin")
    cases.append((name, "scattered", nodes.shape[1], len(nodes), len(pts)))


def uniform_case(d, n, n_eval):
    nodes = rng.random((n, d))
    scattered_case(f"scattered{d}d_{n}", nodes, 0.05 + 0.9 * rng.random((n_eval, d)))


for d, n, n_eval in [(2, 1000, 20000), (2, 10000, 20000), (2, 100000, 200000),
                     (3, 10000, 10000), (4, 5000, 5000)]:
    uniform_case(d, n, n_eval)

# The prepared interpolant at scale: 3-D and 4-D at 10^5 nodes, and two
# clustered planar sets with the uniform set of the same size beside them:
# "clustered" (most nodes in four Gaussian clusters of standard deviation
# 0.04, a tenth spread over the square, as the C++ benchmarks' clustered
# set) and "box" (99 % of the nodes in a box 1e-4 wide). Their points
# follow the nodes' distribution (clipped to the square).
for d, n, n_eval in [(3, 100000, 100000), (4, 100000, 20000), (2, 20000, 20000)]:
    uniform_case(d, n, n_eval)


def clustered(m):
    centres = rng.random((4, 2))
    spread = rng.random(m) < 0.1
    p = centres[rng.integers(0, 4, m)] + 0.04 * rng.standard_normal((m, 2))
    p[spread] = rng.random((int(spread.sum()), 2))
    return np.clip(p, 0.0, 1.0)


def box(m):
    p = 0.5 + 1e-4 * rng.random((m, 2))
    spread = rng.random(m) < 0.01
    p[spread] = rng.random((int(spread.sum()), 2))
    return p


for kind, make, n, n_eval in [("clustered", clustered, 100000, 200000),
                              ("box", box, 20000, 20000)]:
    nodes = make(n)
    scattered_case(f"{kind}2d_{n}", nodes, make(n_eval))
for d, side, n_eval in [(2, 200, 20000), (3, 40, 10000)]:
    name = f"grid{d}d_{side}"
    lev = np.linspace(0.0, 1.0, side)
    mesh = np.meshgrid(*([lev] * d), indexing="ij")
    vals = smooth(np.stack([m.ravel() for m in mesh], axis=1)).reshape([side] * d)
    # column-major (first index fastest), as R stores arrays
    np.asfortranarray(vals).ravel(order="F").tofile(f"{out}/{name}_values.bin")
    lev.tofile(f"{out}/{name}_levels.bin")
    pts = 0.02 + 0.96 * rng.random((n_eval, d))
    pts.tofile(f"{out}/{name}_points.bin")
    smooth(pts).tofile(f"{out}/{name}_truth.bin")
    cases.append((name, "grid", d, side, n_eval))

with open(f"{out}/cases.tsv", "w") as fh:
    for c in cases:
        fh.write("\t".join(map(str, c)) + "\n")
