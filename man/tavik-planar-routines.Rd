\name{tavik-planar-routines}
\alias{tavik-planar-routines}
\alias{store2_}
\alias{getnp2_}
\alias{givens_}
\alias{rotate_}
\alias{setup2_}
\alias{qshep2_}
\alias{qs2val_}
\alias{qs2grd_}
\alias{shepq2_}
\alias{shepq2g_}
\title{Planar Shepard routines: argument reference}
\description{
The compiled routines of the planar (2-D) modified quadratic Shepard family, called through \code{.C(name, ..., PACKAGE = "tavik")}. Every argument is passed by reference; integers must be R integers and reals R doubles, and every array must be at least as long as listed (lengths are not passed and not checked). Arrays of two indices are column-major. Node indices are 1-based, 0 meaning no node. \code{\link{shepard_fit}} and \code{\link{predict.tavik_shepard}} call these routines for you.
}
\details{
\subsection{store2_: build the cell grid}{
Bins the nodes into \code{n_cell} x \code{n_cell} cells over their bounding box. Each cell holds a list of its nodes in ascending order: \code{cell_head} gives the first node of the cell or 0, \code{node_next} the next node of the same cell, the last node pointing to itself.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_nodes}: integer, 1, in; number of nodes
  \item \code{x}: double, n_nodes, in; x coordinates of the nodes
  \item \code{y}: double, n_nodes, in; y coordinates of the nodes
  \item \code{n_cell}: integer, 1, in; cells per side
  \item \code{cell_head}: integer, n_cell^2, out; first node of each cell, 0 for an empty cell
  \item \code{node_next}: integer, n_nodes, out; next node of the same cell; the last one links to itself
  \item \code{x_min}: double, 1, out; left edge of the grid
  \item \code{y_min}: double, 1, out; lower edge of the grid
  \item \code{cell_dx}: double, 1, out; cell width
  \item \code{cell_dy}: double, 1, out; cell height
  \item \code{status}: integer, 1, out; 0 success; 1 n_nodes < 2 or n_cell < 1 (nothing written); 2 all nodes share one x or one y value (edges and sizes written, lists not built)
}
}

\subsection{getnp2_: next nearest node}{
Returns the nearest node to the query point that is not marked, and marks it (negates its \code{node_next} entry). Repeated calls with the same point give the nodes in order of distance; the caller removes the marks afterwards by negating the entries back. Note the order: the query point comes first, then the coordinates, then \code{n_nodes}.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{query_x}: double, 1, in; x of the query point
  \item \code{query_y}: double, 1, in; y of the query point
  \item \code{x}: double, n_nodes, in; x coordinates of the nodes
  \item \code{y}: double, n_nodes, in; y coordinates of the nodes
  \item \code{n_nodes}: integer, 1, in; number of nodes (not used by the search)
  \item \code{n_cell}: integer, 1, in; cells per side
  \item \code{cell_head}: integer, n_cell^2, in; grid list heads
  \item \code{node_next}: integer, n_nodes, in/out; grid list links; the node returned becomes marked
  \item \code{x_min}: double, 1, in; left edge of the grid
  \item \code{y_min}: double, 1, in; lower edge of the grid
  \item \code{cell_dx}: double, 1, in; cell width
  \item \code{cell_dy}: double, 1, in; cell height
  \item \code{nearest_node}: integer, 1, out; the nearest unmarked node, 0 if none is left or the grid is invalid
  \item \code{nearest_dist_sq}: double, 1, out; its squared distance to the query point, 0 if none
}
}

\subsection{givens_: build a plane rotation}{
Chooses c and s with c a + s b = r and c b - s a = 0. No status.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{first_entry}: double, 1, in/out; a, the entry that stays nonzero; receives r
  \item \code{second_entry}: double, 1, in/out; b, the entry to annihilate; receives a recovery value
  \item \code{cos_rot}: double, 1, out; c
  \item \code{sin_rot}: double, 1, out; s
}
}

\subsection{rotate_: apply a plane rotation}{
Replaces every pair (u, v) of the two vectors by (c u + s v, c v - s u); nothing for n_elem <= 0. No status.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_elem}: integer, 1, in; number of element pairs
  \item \code{cos_rot}: double, 1, in; c
  \item \code{sin_rot}: double, 1, in; s
  \item \code{first_vec}: double, n_elem, in/out; first vector
  \item \code{second_vec}: double, n_elem, in/out; second vector
}
}

\subsection{setup2_: one weighted least-squares row}{
The equation that one neighbour contributes to the fit of the centre node: the terms dx^2, dx dy, dy^2 divided by \code{quadratic_scale}, dx and dy divided by \code{linear_scale}, and the right-hand side other_f - center_f, all times the weight w = 1/d - 1/fit_radius (d the distance); all zero when d = 0 or d >= fit_radius. No status.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{center_x}: double, 1, in; x of the centre node
  \item \code{center_y}: double, 1, in; y of the centre node
  \item \code{center_f}: double, 1, in; data value of the centre node
  \item \code{other_x}: double, 1, in; x of the neighbour
  \item \code{other_y}: double, 1, in; y of the neighbour
  \item \code{other_f}: double, 1, in; data value of the neighbour
  \item \code{linear_scale}: double, 1, in; divisor of the linear entries
  \item \code{quadratic_scale}: double, 1, in; divisor of the quadratic entries
  \item \code{fit_radius}: double, 1, in; radius beyond which the neighbour gets weight 0
  \item \code{row}: double, 6, out; five entries for the unknowns, then the right-hand side
}
}

\subsection{qshep2_: fit}{
Builds the cell grid and fits the nodal function and radius of influence of every node.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_nodes}: integer, 1, in; number of nodes
  \item \code{x}: double, n_nodes, in; x coordinates of the nodes
  \item \code{y}: double, n_nodes, in; y coordinates of the nodes
  \item \code{f}: double, n_nodes, in; data values
  \item \code{n_fit}: integer, 1, in; neighbours that at least enter each least-squares fit, 5 to min(40, n_nodes - 1)
  \item \code{n_weight}: integer, 1, in; neighbours that at least lie within each radius of influence, 1 to min(40, n_nodes - 1)
  \item \code{n_cell}: integer, 1, in; cells per side of the grid, at least 1
  \item \code{cell_head}: integer, n_cell^2, out; grid list heads
  \item \code{node_next}: integer, n_nodes, out; grid list links
  \item \code{x_min}: double, 1, out; left edge of the grid
  \item \code{y_min}: double, 1, out; lower edge of the grid
  \item \code{cell_dx}: double, 1, out; cell width
  \item \code{cell_dy}: double, 1, out; cell height
  \item \code{radius_max}: double, 1, out; largest radius of influence
  \item \code{radius_sq}: double, n_nodes, out; squared radius of influence of every node
  \item \code{coef}: double, 5 * n_nodes, out; coefficients of the nodal functions, one column per node: the terms in dx^2, dx dy, dy^2, dx, dy (offsets from the node)
  \item \code{status}: integer, 1, out; 0 success; 1 a count out of range (nothing written); 2 two nodes coincide (or no further neighbour is found); 3 the nodes are degenerate (collinear, all with one x or y value, or an ill-conditioned fit)
}
}

\subsection{qs2val_: value at a point}{
Returns the value of the interpolant as the C function result, which \code{.C} discards: from R use \code{qs2grd_} or the batch routines. Returns 0 outside every radius of influence and for invalid input. All 16 arguments are inputs.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{x_eval}: double, 1, in; x of the point
  \item \code{y_eval}: double, 1, in; y of the point
  \item \code{n_nodes}: integer, 1, in; number of nodes
  \item \code{x}: double, n_nodes, in; x coordinates of the nodes
  \item \code{y}: double, n_nodes, in; y coordinates of the nodes
  \item \code{f}: double, n_nodes, in; data values
  \item \code{n_cell}: integer, 1, in; cells per side
  \item \code{cell_head}: integer, n_cell^2, in; grid list heads
  \item \code{node_next}: integer, n_nodes, in; grid list links
  \item \code{x_min}: double, 1, in; left edge of the grid
  \item \code{y_min}: double, 1, in; lower edge of the grid
  \item \code{cell_dx}: double, 1, in; cell width
  \item \code{cell_dy}: double, 1, in; cell height
  \item \code{radius_max}: double, 1, in; largest radius of influence
  \item \code{radius_sq}: double, n_nodes, in; squared radii of influence
  \item \code{coef}: double, 5 * n_nodes, in; nodal-function coefficients, one column of 5 per node
}
}

\subsection{qs2grd_: value and gradient at a point}{
The 16 inputs of \code{qs2val_}, followed by four outputs.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{x_eval}: double, 1, in; x of the point
  \item \code{y_eval}: double, 1, in; y of the point
  \item \code{n_nodes}: integer, 1, in; number of nodes
  \item \code{x}: double, n_nodes, in; x coordinates of the nodes
  \item \code{y}: double, n_nodes, in; y coordinates of the nodes
  \item \code{f}: double, n_nodes, in; data values
  \item \code{n_cell}: integer, 1, in; cells per side
  \item \code{cell_head}: integer, n_cell^2, in; grid list heads
  \item \code{node_next}: integer, n_nodes, in; grid list links
  \item \code{x_min}: double, 1, in; left edge of the grid
  \item \code{y_min}: double, 1, in; lower edge of the grid
  \item \code{cell_dx}: double, 1, in; cell width
  \item \code{cell_dy}: double, 1, in; cell height
  \item \code{radius_max}: double, 1, in; largest radius of influence
  \item \code{radius_sq}: double, n_nodes, in; squared radii of influence
  \item \code{coef}: double, 5 * n_nodes, in; nodal-function coefficients, one column of 5 per node
  \item \code{interp_value}: double, 1, out; value of the interpolant
  \item \code{grad_x}: double, 1, out; derivative in x
  \item \code{grad_y}: double, 1, out; derivative in y
  \item \code{status}: integer, 1, out; 0 success; 1 invalid input (outputs untouched); 2 no node covers the point (outputs 0)
}
}

\subsection{shepq2_ and shepq2g_: fit, then evaluate many points}{
Fit as \code{qshep2_}, then, only if the fit succeeds, the value (\code{shepq2_}) or value and gradient (\code{shepq2g_}) at every point. After a failed fit \code{f_eval} is unchanged and \code{status} is that of the fit.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{n_nodes}: integer, 1, in; number of nodes
  \item \code{x}: double, n_nodes, in; x coordinates of the nodes
  \item \code{y}: double, n_nodes, in; y coordinates of the nodes
  \item \code{f}: double, n_nodes, in; data values
  \item \code{n_eval}: integer, 1, in; number of points
  \item \code{x_eval}: double, n_eval, in; x of the points
  \item \code{y_eval}: double, n_eval, in; y of the points
  \item \code{f_eval}: double, n_eval (shepq2_), 3 * n_eval (shepq2g_), out; values; for shepq2g_ an n_eval x 3 matrix: value, d/dx, d/dy
  \item \code{n_fit}: integer, 1, in; neighbours that at least enter each least-squares fit, 5 to min(40, n_nodes - 1)
  \item \code{n_weight}: integer, 1, in; neighbours that at least lie within each radius of influence, 1 to min(40, n_nodes - 1)
  \item \code{n_cell}: integer, 1, in; cells per side of the grid, at least 1
  \item \code{cell_head}: integer, n_cell^2, out; grid list heads
  \item \code{node_next}: integer, n_nodes, out; grid list links
  \item \code{x_min}: double, 1, out; left edge of the grid
  \item \code{y_min}: double, 1, out; lower edge of the grid
  \item \code{cell_dx}: double, 1, out; cell width
  \item \code{cell_dy}: double, 1, out; cell height
  \item \code{radius_max}: double, 1, out; largest radius of influence
  \item \code{radius_sq}: double, n_nodes, out; squared radius of influence of every node
  \item \code{coef}: double, 5 * n_nodes, out; coefficients of the nodal functions, one column per node: the terms in dx^2, dx dy, dy^2, dx, dy (offsets from the node)
  \item \code{status}: integer, 1, out; the fit status; for shepq2g_ after a successful fit that of the last point (2 when no node covers it)
}
}

}
\seealso{\link{tavik-trivariate-routines}, \link{tavik-mdim-routines}, \link{tavik-grid-routines}, \code{\link{shepard_fit}}.}
\examples{
set.seed(1)
n <- 100L
x <- runif(n); y <- runif(n)
f <- exp(-((x - 0.5)^2 + (y - 0.5)^2) / 0.1)
nc <- 6L

# Fit, then value and gradient at one point
fit <- .C("qshep2_", n, x, y, f, 13L, 19L, nc,
          cell_head = integer(nc^2), node_next = integer(n),
          x_min = 0, y_min = 0, cell_dx = 0, cell_dy = 0,
          radius_max = 0, radius_sq = double(n), coef = double(5 * n),
          status = 0L, PACKAGE = "tavik")
fit$status
at <- .C("qs2grd_", 0.5, 0.5, n, x, y, f, nc, fit$cell_head, fit$node_next,
         fit$x_min, fit$y_min, fit$cell_dx, fit$cell_dy, fit$radius_max,
         fit$radius_sq, fit$coef,
         value = 0, grad_x = 0, grad_y = 0, status = 0L, PACKAGE = "tavik")
c(at$value, at$grad_x, at$grad_y, at$status)

# Fit and evaluate many points in one call
xe <- c(0.3, 0.5, 0.7); ye <- c(0.4, 0.5, 0.6)
m <- length(xe)
r <- .C("shepq2g_", n, x, y, f, m, xe, ye, f_eval = double(3 * m), 13L, 19L, nc,
        integer(nc^2), integer(n), 0, 0, 0, 0, 0, double(n), double(5 * n),
        status = 0L, PACKAGE = "tavik")
if (r$status == 0L) matrix(r$f_eval, ncol = 3, dimnames = list(NULL, c("value", "d_x", "d_y")))

# The three nearest nodes to (0.5, 0.5): a search sequence on the grid
g <- .C("store2_", n, x, y, nc, cell_head = integer(nc^2), node_next = integer(n),
        x_min = 0, y_min = 0, cell_dx = 0, cell_dy = 0, status = 0L, PACKAGE = "tavik")
links <- g$node_next
for (k in 1:3) {
  s <- .C("getnp2_", 0.5, 0.5, x, y, n, nc, g$cell_head, node_next = links,
          g$x_min, g$y_min, g$cell_dx, g$cell_dy, node = 0L, dist_sq = 0,
          PACKAGE = "tavik")
  links <- s$node_next
  cat("node", s$node, "at squared distance", s$dist_sq, "\n")
}
links <- abs(links)   # remove the marks
}
\keyword{interface}

