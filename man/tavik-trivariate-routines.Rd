\name{tavik-trivariate-routines}
\alias{tavik-trivariate-routines}
\alias{store3_}
\alias{getnp3_}
\alias{setup3_}
\alias{qshep3_}
\alias{qs3val_}
\alias{qs3grd_}
\alias{shepq3_}
\alias{shepq3g_}
\title{Trivariate Shepard routines: argument reference}
\description{
The compiled routines of the trivariate (3-D) modified quadratic Shepard family, called through \code{.C(name, ..., PACKAGE = "tavik")}. Arguments are passed by reference: integers as R integers, reals as R doubles, arrays at least as long as listed (lengths are not checked), column-major. Node indices are 1-based, 0 meaning no node.
}
\details{
\subsection{store3_: build the cell grid}{
Bins the nodes into \code{n_cell}^3 cells over their bounding box, each cell holding a list of its nodes in ascending order (\code{cell_head} the first node or 0, \code{node_next} the next node, the last node linking to itself).

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_nodes}: integer, 1, in; number of nodes
  \item \code{x}: double, n_nodes, in; x coordinates of the nodes
  \item \code{y}: double, n_nodes, in; y coordinates of the nodes
  \item \code{z}: double, n_nodes, in; z coordinates of the nodes
  \item \code{n_cell}: integer, 1, in; cells per axis
  \item \code{cell_head}: integer, n_cell^3, out; grid list heads
  \item \code{node_next}: integer, n_nodes, out; grid list links
  \item \code{grid_min}: double, 3, out; lower corner of the grid
  \item \code{cell_size}: double, 3, out; cell extents
  \item \code{status}: integer, 1, out; 0 success; 1 n_nodes < 2 or n_cell < 1 (nothing written); 2 all nodes share one value of a coordinate (corner and extents written, lists not built)
}
}

\subsection{getnp3_: next nearest node}{
Returns the nearest unmarked node to the query point and marks it (negates its \code{node_next} entry); repeated calls give the nodes in order of distance. The caller removes the marks afterwards. Here \code{n_nodes} comes first.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_nodes}: integer, 1, in; number of nodes (not used by the search)
  \item \code{query_x}: double, 1, in; x of the query point
  \item \code{query_y}: double, 1, in; y of the query point
  \item \code{query_z}: double, 1, in; z of the query point
  \item \code{x}: double, n_nodes, in; x coordinates of the nodes
  \item \code{y}: double, n_nodes, in; y coordinates of the nodes
  \item \code{z}: double, n_nodes, in; z coordinates of the nodes
  \item \code{n_cell}: integer, 1, in; cells per axis
  \item \code{cell_head}: integer, n_cell^3, in; grid list heads
  \item \code{node_next}: integer, n_nodes, in/out; grid list links; the node returned becomes marked
  \item \code{grid_min}: double, 3, in; lower corner of the grid
  \item \code{cell_size}: double, 3, in; cell extents
  \item \code{nearest_node}: integer, 1, out; the nearest unmarked node, 0 if none is left or the grid is invalid
  \item \code{nearest_dist_sq}: double, 1, out; its squared distance to the query point, 0 if none
}
}

\subsection{setup3_: one weighted least-squares row}{
The equation one neighbour contributes to the fit of the centre node: the six quadratic terms (dx^2, dx dy, dy^2, dx dz, dy dz, dz^2) divided by \code{quadratic_scale}, the three linear terms divided by \code{linear_scale} and the right-hand side other_f - center_f, all times w = 1/d - 1/fit_radius; all zero when d = 0 or d >= fit_radius. The rotations are the planar family's \code{\link{givens_}} and \code{\link{rotate_}}. No status.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{center_x}: double, 1, in; x of the centre node
  \item \code{center_y}: double, 1, in; y of the centre node
  \item \code{center_z}: double, 1, in; z of the centre node
  \item \code{center_f}: double, 1, in; data value of the centre node
  \item \code{other_x}: double, 1, in; x of the neighbour
  \item \code{other_y}: double, 1, in; y of the neighbour
  \item \code{other_z}: double, 1, in; z of the neighbour
  \item \code{other_f}: double, 1, in; data value of the neighbour
  \item \code{linear_scale}: double, 1, in; divisor of the linear entries
  \item \code{quadratic_scale}: double, 1, in; divisor of the quadratic entries
  \item \code{fit_radius}: double, 1, in; radius beyond which the neighbour gets weight 0
  \item \code{row}: double, 10, out; nine entries for the unknowns, then the right-hand side
}
}

\subsection{qshep3_: fit}{
Builds the cell grid and fits the nodal function and radius of influence of every node.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_nodes}: integer, 1, in; number of nodes
  \item \code{x}: double, n_nodes, in; x coordinates of the nodes
  \item \code{y}: double, n_nodes, in; y coordinates of the nodes
  \item \code{z}: double, n_nodes, in; z coordinates of the nodes
  \item \code{f}: double, n_nodes, in; data values
  \item \code{n_fit}: integer, 1, in; neighbours that at least enter each least-squares fit, 9 to min(40, n_nodes - 1)
  \item \code{n_weight}: integer, 1, in; neighbours that at least lie within each radius of influence, 1 to min(40, n_nodes - 1)
  \item \code{n_cell}: integer, 1, in; cells per axis of the grid, at least 1
  \item \code{cell_head}: integer, n_cell^3, out; grid list heads
  \item \code{node_next}: integer, n_nodes, out; grid list links
  \item \code{grid_min}: double, 3, out; lower corner of the grid
  \item \code{cell_size}: double, 3, out; cell extents
  \item \code{radius_max}: double, 1, out; largest radius of influence
  \item \code{radius_sq}: double, n_nodes, out; squared radius of influence of every node
  \item \code{coef}: double, 9 * n_nodes, out; coefficients of the nodal functions, one column per node: the terms in dx^2, dx dy, dy^2, dx dz, dy dz, dz^2, dx, dy, dz
  \item \code{status}: integer, 1, out; 0 success; 1 a count out of range (nothing written); 2 two nodes coincide; 3 the nodes are degenerate (coplanar, all with one value of a coordinate, or an ill-conditioned fit)
}
}

\subsection{qs3val_: value at a point}{
Returns the value as the C function result, which \code{.C} discards: from R use \code{qs3grd_} or the batch routines. 0 outside every radius of influence and for invalid input. All 16 arguments are inputs.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{x_eval}: double, 1, in; x of the point
  \item \code{y_eval}: double, 1, in; y of the point
  \item \code{z_eval}: double, 1, in; z of the point
  \item \code{n_nodes}: integer, 1, in; number of nodes
  \item \code{x}: double, n_nodes, in; x coordinates of the nodes
  \item \code{y}: double, n_nodes, in; y coordinates of the nodes
  \item \code{z}: double, n_nodes, in; z coordinates of the nodes
  \item \code{f}: double, n_nodes, in; data values
  \item \code{n_cell}: integer, 1, in; cells per axis
  \item \code{cell_head}: integer, n_cell^3, in; grid list heads
  \item \code{node_next}: integer, n_nodes, in; grid list links
  \item \code{grid_min}: double, 3, in; lower corner of the grid
  \item \code{cell_size}: double, 3, in; cell extents
  \item \code{radius_max}: double, 1, in; largest radius of influence
  \item \code{radius_sq}: double, n_nodes, in; squared radius of influence of every node
  \item \code{coef}: double, 9 * n_nodes, in; coefficients of the nodal functions, one column per node: the terms in dx^2, dx dy, dy^2, dx dz, dy dz, dz^2, dx, dy, dz
}
}

\subsection{qs3grd_: value and gradient at a point}{
The 16 inputs of \code{qs3val_}, then five outputs.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{x_eval}: double, 1, in; x of the point
  \item \code{y_eval}: double, 1, in; y of the point
  \item \code{z_eval}: double, 1, in; z of the point
  \item \code{n_nodes}: integer, 1, in; number of nodes
  \item \code{x}: double, n_nodes, in; x coordinates of the nodes
  \item \code{y}: double, n_nodes, in; y coordinates of the nodes
  \item \code{z}: double, n_nodes, in; z coordinates of the nodes
  \item \code{f}: double, n_nodes, in; data values
  \item \code{n_cell}: integer, 1, in; cells per axis
  \item \code{cell_head}: integer, n_cell^3, in; grid list heads
  \item \code{node_next}: integer, n_nodes, in; grid list links
  \item \code{grid_min}: double, 3, in; lower corner of the grid
  \item \code{cell_size}: double, 3, in; cell extents
  \item \code{radius_max}: double, 1, in; largest radius of influence
  \item \code{radius_sq}: double, n_nodes, in; squared radius of influence of every node
  \item \code{coef}: double, 9 * n_nodes, in; coefficients of the nodal functions, one column per node: the terms in dx^2, dx dy, dy^2, dx dz, dy dz, dz^2, dx, dy, dz
  \item \code{interp_value}: double, 1, out; value of the interpolant
  \item \code{grad_x}: double, 1, out; derivative in x
  \item \code{grad_y}: double, 1, out; derivative in y
  \item \code{grad_z}: double, 1, out; derivative in z
  \item \code{status}: integer, 1, out; 0 success; 1 invalid input (outputs untouched); 2 no node covers the point (outputs 0)
}
}

\subsection{shepq3_ and shepq3g_: fit, then evaluate many points}{
Fit as \code{qshep3_}, then, only if it succeeds, values (\code{shepq3_}) or values and gradients (\code{shepq3g_}) at every point; after a failed fit \code{f_eval} is unchanged.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_nodes}: integer, 1, in; number of nodes
  \item \code{x}: double, n_nodes, in; x coordinates of the nodes
  \item \code{y}: double, n_nodes, in; y coordinates of the nodes
  \item \code{z}: double, n_nodes, in; z coordinates of the nodes
  \item \code{f}: double, n_nodes, in; data values
  \item \code{n_eval}: integer, 1, in; number of points
  \item \code{x_eval}: double, n_eval, in; x of the points
  \item \code{y_eval}: double, n_eval, in; y of the points
  \item \code{z_eval}: double, n_eval, in; z of the points
  \item \code{f_eval}: double, n_eval (shepq3_), 4 * n_eval (shepq3g_), out; values; for shepq3g_ an n_eval x 4 matrix: value, d/dx, d/dy, d/dz
  \item \code{n_fit}: integer, 1, in; neighbours that at least enter each least-squares fit, 9 to min(40, n_nodes - 1)
  \item \code{n_weight}: integer, 1, in; neighbours that at least lie within each radius of influence, 1 to min(40, n_nodes - 1)
  \item \code{n_cell}: integer, 1, in; cells per axis of the grid, at least 1
  \item \code{cell_head}: integer, n_cell^3, out; grid list heads
  \item \code{node_next}: integer, n_nodes, out; grid list links
  \item \code{grid_min}: double, 3, out; lower corner of the grid
  \item \code{cell_size}: double, 3, out; cell extents
  \item \code{radius_max}: double, 1, out; largest radius of influence
  \item \code{radius_sq}: double, n_nodes, out; squared radius of influence of every node
  \item \code{coef}: double, 9 * n_nodes, out; coefficients of the nodal functions, one column per node: the terms in dx^2, dx dy, dy^2, dx dz, dy dz, dz^2, dx, dy, dz
  \item \code{status}: integer, 1, out; the fit status; for shepq3g_ after a successful fit that of the last point (2 when no node covers it)
}
}

}
\seealso{\link{tavik-planar-routines}, \link{tavik-mdim-routines}, \code{\link{shepard_fit}}.}
\examples{
set.seed(2)
n <- 300L
x <- runif(n); y <- runif(n); z <- runif(n)
f <- x^2 + y * z
nc <- 5L
fit <- .C("qshep3_", n, x, y, z, f, 17L, 32L, nc,
          cell_head = integer(nc^3), node_next = integer(n),
          grid_min = double(3), cell_size = double(3),
          radius_max = 0, radius_sq = double(n), coef = double(9 * n),
          status = 0L, PACKAGE = "tavik")
fit$status
at <- .C("qs3grd_", 0.5, 0.5, 0.5, n, x, y, z, f, nc, fit$cell_head, fit$node_next,
         fit$grid_min, fit$cell_size, fit$radius_max, fit$radius_sq, fit$coef,
         value = 0, gx = 0, gy = 0, gz = 0, status = 0L, PACKAGE = "tavik")
c(at$value, at$gx, at$gy, at$gz)      # about 0.5 and (1, 0.5, 0.5)

m <- 2L
r <- .C("shepq3_", n, x, y, z, f, m, c(0.2, 0.6), c(0.3, 0.6), c(0.4, 0.6),
        f_eval = double(m), 17L, 32L, nc, integer(nc^3), integer(n),
        double(3), double(3), 0, double(n), double(9 * n),
        status = 0L, PACKAGE = "tavik")
r$f_eval
}
\keyword{interface}

