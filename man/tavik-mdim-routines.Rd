\name{tavik-mdim-routines}
\alias{tavik-mdim-routines}
\alias{storem_}
\alias{getnpm_}
\alias{givensm_}
\alias{rotatem_}
\alias{setupm_}
\alias{qshepm_}
\alias{qsmval_}
\alias{shepqm_}
\title{m-dimensional Shepard routines: argument reference}
\description{
The compiled routines of the m-dimensional modified quadratic Shepard family, called through \code{.C(name, ..., PACKAGE = "tavik")}. Arguments are passed by reference (integers as R integers, reals as R doubles, arrays at least as long as listed; lengths are not checked). Node coordinates are an n_dim x n_nodes matrix (one column per node), the coefficients an n_nodes x nq matrix (one row per node), nq = n_dim (n_dim + 3)/2. Most routines end with the same array block (row_len, coef, cell_size, grid_min, radius_sq, cell_head, node_next, work_rows, search_work); arrays marked "not read" may be any array.
}
\details{
\subsection{storem_: build the cell grid}{
Bins the nodes into \code{n_cell}^m cells over their bounding box (\code{cell_head} the first node of each cell or 0, \code{node_next} the next node of the same cell, the last node linking to itself). Arguments 6 to 14 are the family's trailing array block; only those marked are read or written.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_dim}: integer, 1, in; number of coordinates m
  \item \code{n_nodes}: integer, 1, in; number of nodes
  \item \code{x}: double, n_dim * n_nodes, in; node coordinates, one column per node
  \item \code{n_cell}: integer, 1, in; cells per axis
  \item \code{status}: integer, 1, out; 0 success; 1 bad count; 2 all nodes share one value of a coordinate
  \item \code{row_len}: integer, 1, not read; any
  \item \code{coef}: double, any, not read; any array
  \item \code{cell_size}: double, n_dim, out; cell extents
  \item \code{grid_min}: double, n_dim, out; lower corner of the grid
  \item \code{radius_sq}: double, any, not read; any array
  \item \code{cell_head}: integer, n_cell^n_dim, out; grid list heads
  \item \code{node_next}: integer, n_nodes, out; grid list links
  \item \code{work_rows}: double, any, not read; any array
  \item \code{search_work}: double, any, not read; any array
}
}

\subsection{getnpm_: next nearest node to a node}{
Returns the nearest unmarked node to node \code{center} and marks it. Mark \code{center} yourself first (negate \code{node_next[center]}), or the first call returns \code{center} itself at distance 0; remove all marks afterwards.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_dim}: integer, 1, in; number of coordinates
  \item \code{n_nodes}: integer, 1, not read; any
  \item \code{x}: double, n_dim * n_nodes, in; node coordinates
  \item \code{center}: integer, 1, in; the node whose neighbours are sought
  \item \code{n_cell}: integer, 1, in; cells per axis
  \item \code{nearest_node}: integer, 1, out; the nearest unmarked node, 0 if none
  \item \code{nearest_dist_sq}: double, 1, out; its squared distance to node center, 0 if none
  \item \code{row_len}: integer, 1, not read; any
  \item \code{coef}: double, any, not read; any array
  \item \code{cell_size}: double, n_dim, in; cell extents
  \item \code{grid_min}: double, n_dim, in; lower corner of the grid
  \item \code{radius_sq}: double, any, not read; any array
  \item \code{cell_head}: integer, n_cell^n_dim, in; grid list heads
  \item \code{node_next}: integer, n_nodes, in/out; grid list links; the node returned becomes marked
  \item \code{work_rows}: double, any, not read; any array
  \item \code{search_work}: double, 5 * n_dim, scratch; search state, kept between the calls of one search sequence
}
}

\subsection{givensm_: build a plane rotation}{
Four doubles, as the planar \code{\link{givens_}}: \code{first_entry} (in/out, a; receives r), \code{second_entry} (in/out, b; receives a recovery value), \code{cos_rot} (out, c), \code{sin_rot} (out, s), with c a + s b = r and c b - s a = 0.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{first_entry}: double, 1, in/out; a; receives r
  \item \code{second_entry}: double, 1, in/out; b; receives a recovery value
  \item \code{cos_rot}: double, 1, out; c
  \item \code{sin_rot}: double, 1, out; s
}
}

\subsection{rotatem_: apply a plane rotation within work_rows}{
Rotates two stretches of \code{n_elem} consecutive entries of \code{work_rows}, starting at the 1-based positions \code{first_pos} and \code{second_pos}: each pair (u, v) becomes (c u + s v, c v - s u).

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_elem}: integer, 1, in; number of entry pairs
  \item \code{cos_rot}: double, 1, in; c
  \item \code{sin_rot}: double, 1, in; s
  \item \code{first_pos}: integer, 1, in; position of the first stretch in work_rows
  \item \code{second_pos}: integer, 1, in; position of the second stretch
  \item \code{n_dim}: integer, 1, not read; any
  \item \code{row_len}: integer, 1, not read; any
  \item \code{cell_total}: integer, 1, not read; any (the fit passes n_cell^n_dim)
  \item \code{coef}: double, any, not read; any array
  \item \code{cell_size}: double, any, not read; any array
  \item \code{grid_min}: double, any, not read; any array
  \item \code{radius_sq}: double, any, not read; any array
  \item \code{cell_head}: integer, any, not read; any array
  \item \code{node_next}: integer, any, not read; any array
  \item \code{work_rows}: double, row_len^2, in/out; the two stretches
  \item \code{search_work}: double, any, not read; any array
}
}

\subsection{setupm_: one weighted least-squares row}{
Writes the equation that node \code{other} contributes to the fit of node \code{center} at positions row_pos to row_pos + nq of \code{work_rows}: the quadratic terms (products of the offsets in the order (1,1), (1,2), (2,2), (1,3), ...) times w / quadratic_scale, the linear terms times w / linear_scale, then w (f[other] - f[center]), with w = 1/d - 1/fit_radius; all zero when d = 0 or d >= fit_radius.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_dim}: integer, 1, in; number of coordinates m
  \item \code{n_nodes}: integer, 1, not read; any
  \item \code{x}: double, n_dim * n_nodes, in; node coordinates, one column per node
  \item \code{f}: double, n_nodes, in; data values
  \item \code{center}: integer, 1, in; the node whose nodal function is fitted
  \item \code{other}: integer, 1, in; the neighbour giving the equation
  \item \code{linear_scale}: double, 1, in; divisor for the linear terms
  \item \code{quadratic_scale}: double, 1, in; divisor for the quadratic terms
  \item \code{fit_radius}: double, 1, in; radius beyond which the equation gets weight 0
  \item \code{row_pos}: integer, 1, in; position in work_rows of the row's first entry
  \item \code{row_len}: integer, 1, not read; any
  \item \code{cell_total}: integer, 1, not read; any
  \item \code{coef}: double, any, not read; any array
  \item \code{cell_size}: double, any, not read; any array
  \item \code{grid_min}: double, any, not read; any array
  \item \code{radius_sq}: double, any, not read; any array
  \item \code{cell_head}: integer, any, not read; any array
  \item \code{node_next}: integer, any, not read; any array
  \item \code{work_rows}: double, row_len^2, out; receives the row
  \item \code{search_work}: double, any, not read; any array
}
}

\subsection{qshepm_: fit}{
Builds the cell grid and fits the nodal function and radius of influence of every node. n_fit must be at least nq = n_dim (n_dim + 3)/2 and both counts at most min(100, n_nodes - 1).

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_dim}: integer, 1, in; number of coordinates m
  \item \code{n_nodes}: integer, 1, in; number of nodes
  \item \code{x}: double, n_dim * n_nodes, in; node coordinates, one column per node
  \item \code{f}: double, n_nodes, in; data values
  \item \code{n_fit}: integer, 1, in; neighbours that at least enter each least-squares fit
  \item \code{n_weight}: integer, 1, in; neighbours that at least lie within each radius of influence
  \item \code{n_cell}: integer, 1, in; cells per axis, at least 1
  \item \code{radius_max}: double, 1, out; largest radius of influence
  \item \code{status}: integer, 1, out; 0 success; 1 a count out of range (nothing written); 2 two nodes coincide; 3 the nodes are degenerate (all with one value of a coordinate, or an ill-conditioned fit)
  \item \code{row_len}: integer, 1, in; (n_dim + 1)(n_dim + 2)/2
  \item \code{coef}: double, n_nodes * nq, out; nodal-function coefficients, one row per node (nq = n_dim (n_dim + 3)/2)
  \item \code{cell_size}: double, n_dim, out; cell extents
  \item \code{grid_min}: double, n_dim, out; lower corner of the grid
  \item \code{radius_sq}: double, n_nodes, out; squared radius of influence of every node
  \item \code{cell_head}: integer, n_cell^n_dim, out; grid list heads
  \item \code{node_next}: integer, n_nodes, out; grid list links
  \item \code{work_rows}: double, row_len^2, scratch; least-squares work matrix
  \item \code{search_work}: double, 5 * n_dim, scratch; search state
}
}

\subsection{qsmval_: value at a point}{
Returns the value as the C function result, which \code{.C} discards: from R use \code{shepqm_}. 0 outside every radius of influence and for invalid input.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_dim}: integer, 1, in; number of coordinates m
  \item \code{n_nodes}: integer, 1, in; number of nodes
  \item \code{point}: double, n_dim, in; the point
  \item \code{x}: double, n_dim * n_nodes, in; node coordinates, one column per node
  \item \code{f}: double, n_nodes, in; data values
  \item \code{n_cell}: integer, 1, in; cells per axis
  \item \code{radius_max}: double, 1, in; largest radius of influence
  \item \code{row_len}: integer, 1, out; set to (n_dim + 1)(n_dim + 2)/2
  \item \code{coef}: double, n_nodes * nq, in; nodal-function coefficients, one row per node (nq = n_dim (n_dim + 3)/2)
  \item \code{cell_size}: double, n_dim, in; cell extents
  \item \code{grid_min}: double, n_dim, in; lower corner of the grid
  \item \code{radius_sq}: double, n_nodes, in; squared radius of influence of every node
  \item \code{cell_head}: integer, n_cell^n_dim, in; grid list heads
  \item \code{node_next}: integer, n_nodes, in; grid list links
  \item \code{work_rows}: double, any, not read; any array
  \item \code{search_work}: double, 3 * n_dim, scratch; cell box and visiting state
}
}

\subsection{shepqm_: fit, then evaluate many points}{
Fit as \code{qshepm_}, then, only if it succeeds, the value at every point; after a failed fit \code{f_eval} is unchanged. It takes its own scratch for the evaluation from the heap.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_dim}: integer, 1, in; number of coordinates m
  \item \code{n_nodes}: integer, 1, in; number of nodes
  \item \code{x}: double, n_dim * n_nodes, in; node coordinates, one column per node
  \item \code{f}: double, n_nodes, in; data values
  \item \code{n_eval}: integer, 1, in; number of points
  \item \code{x_eval}: double, n_dim * n_eval, in; the points, one column per point
  \item \code{f_eval}: double, n_eval, out; interpolated values
  \item \code{n_fit}: integer, 1, in; as for qshepm_
  \item \code{n_weight}: integer, 1, in; as for qshepm_
  \item \code{n_cell}: integer, 1, in; as for qshepm_
  \item \code{radius_max}: double, 1, out; largest radius of influence
  \item \code{status}: integer, 1, out; the status of the fit
  \item \code{row_len}: integer, 1, in; (n_dim + 1)(n_dim + 2)/2
  \item \code{coef}: double, n_nodes * nq, out; nodal-function coefficients, one row per node (nq = n_dim (n_dim + 3)/2)
  \item \code{cell_size}: double, n_dim, out; cell extents
  \item \code{grid_min}: double, n_dim, out; lower corner of the grid
  \item \code{radius_sq}: double, n_nodes, out; squared radius of influence of every node
  \item \code{cell_head}: integer, n_cell^n_dim, out; grid list heads
  \item \code{node_next}: integer, n_nodes, out; grid list links
  \item \code{work_rows}: double, row_len^2, scratch; least-squares work matrix
  \item \code{search_work}: double, 5 * n_dim, scratch; search state
}
}

}
\seealso{\link{tavik-planar-routines}, \link{tavik-trivariate-routines}, \code{\link{shepard_fit}}.}
\examples{
set.seed(3)
d <- 4L; n <- 400L
x <- matrix(runif(d * n), d, n)          # one column per node
f <- colSums(x^2)
nc <- 3L
row_len <- as.integer((d + 1) * (d + 2) / 2)
nq <- row_len - 1L
fit <- .C("qshepm_", d, n, x, f, 22L, 33L, nc, radius_max = 0, status = 0L,
          row_len, coef = double(n * nq), cell_size = double(d), grid_min = double(d),
          radius_sq = double(n), cell_head = integer(nc^d), node_next = integer(n),
          double(row_len^2), double(5 * d), PACKAGE = "tavik")
fit$status
pts <- matrix(c(0.5, 0.5, 0.5, 0.5, 0.2, 0.4, 0.6, 0.8), d)   # two points
r <- .C("shepqm_", d, n, x, f, 2L, pts, f_eval = double(2), 22L, 33L, nc,
        0, status = 0L, row_len, double(n * nq), double(d), double(d), double(n),
        integer(nc^d), integer(n), double(row_len^2), double(5 * d), PACKAGE = "tavik")
r$f_eval                                 # about colSums(pts^2) = 1, 1.2
}
\keyword{interface}

