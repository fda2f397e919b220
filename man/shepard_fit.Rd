\name{shepard_fit}
\alias{shepard_fit}
\alias{tavik_shepard}
\alias{print.tavik_shepard}
\alias{summary.tavik_shepard}
\alias{print.summary.tavik_shepard}
\title{Fit a modified quadratic Shepard interpolant to scattered data}
\description{
Fits the modified quadratic Shepard interpolant to values given at
scattered points (\emph{nodes}) in any number of dimensions. At every node
a quadratic \emph{nodal function} is fitted by weighted least squares to
the data of its nearest neighbours, and a radius of influence is chosen;
the interpolant is the weighted mean of the nodal functions whose radius of
influence covers the point. It passes through the data exactly and comes
with its gradient.

The fit is done once and kept in the returned object, with an index of the
radii of influence for fast evaluation by \code{\link{predict.tavik_shepard}}.
The fitted arrays are bit-identical to those of the package's compiled fit
routines for the same nodes and counts. A fit of many nodes runs in
chunks of nodes (option \code{tavik.fit_chunk}, default 20000 in 2-D): it can be
interrupted between chunks, reports progress through \pkg{progressr} when
installed, and, with a \code{future::plan()} other than sequential, spreads
the chunks over the plan's workers through \pkg{future.apply}, with
identical results.
}
\usage{
shepard_fit(x, f, n_fit = NULL, n_weight = NULL, n_cell = NULL,
            engine = c("auto", "mdim"))

\method{print}{tavik_shepard}(x, digits = max(3L, getOption("digits") - 3L), ...)

\method{summary}{tavik_shepard}(object, ...)
}
\arguments{
  \item{x}{the node coordinates: a numeric matrix or a data frame of numeric
    columns with one row per node and one column per dimension, or a numeric
    vector for one dimension. For the print method, a fit.}
  \item{f}{numeric vector of the data values, one per node.}
  \item{n_fit}{number of nearest neighbours that at least enter the
    least-squares fit of each nodal function; \code{NULL} for the default.}
  \item{n_weight}{number of nearest neighbours that at least lie within each
    radius of influence; \code{NULL} for the default. Larger values give a
    smoother, less local interpolant.}
  \item{n_cell}{number of cells per axis of the grid used to find neighbours;
    \code{NULL} for the default. It affects speed only, not the result.}
  \item{engine}{\code{"auto"} uses the dedicated 2- and 3-dimensional
    routines for 2 and 3 dimensions and the m-dimensional routines otherwise;
    \code{"mdim"} uses the m-dimensional routines in every case.}
  \item{digits}{number of significant digits to print.}
  \item{object}{a fit returned by \code{shepard_fit}.}
  \item{\dots}{ignored.}
}
\details{
The nodes must be distinct and must spread out in every dimension: a fit
fails when two nodes coincide, when all nodes share the value of one
coordinate, and when they lie on (or very close to) a line or a plane (or
any lower-dimensional set) on which a quadratic is not determined.

With \eqn{n} nodes in \eqn{d} dimensions, a nodal function has
\eqn{q = d(d+3)/2} coefficients (5 in 2-D, 9 in 3-D), so \code{n_fit} must be
at least \eqn{q}, and both counts can be at most \eqn{\min(40, n-1)} (2-D and
3-D routines) or \eqn{\min(100, n-1)} (m-dimensional routines). At least
\eqn{q + 1} nodes are needed. The defaults are
\itemize{
  \item \code{n_fit = 13}, \code{n_weight = 19} in 2-D;
  \item \code{n_fit = 17}, \code{n_weight = 32} in 3-D;
  \item \code{n_fit = q + 8}, \code{n_weight = ceiling(1.5 * (q + 8))} in
    other dimensions;
}
each lowered to the largest allowed value when there are few nodes, and
\code{n_cell} close to \eqn{(n/3)^{1/d}} (about three nodes per cell, at
least one cell, and no more cells than nodes). \code{n_cell^d} may not
exceed \eqn{2^{31} - 1}.

Missing, infinite or non-numeric coordinates and data are errors; so are
duplicated nodes (the error names the rows).

The computation works with squared distances and their products, so
coordinates should be of moderate magnitude: far beyond about
\eqn{10^{\pm 75}} they overflow or underflow (reported as coinciding or
degenerate nodes, or as a warning about non-finite values). Coordinates of
very different ranges make the neighbourhoods of the nodes long and thin and
may be reported as degenerate; rescale them to similar ranges.
}
\value{
An object of class \code{"tavik_shepard"}, a list with the components
\item{x, f}{the nodes (as a double matrix) and the data.}
\item{n_nodes, n_dim}{number of nodes and dimensions.}
\item{engine}{\code{"planar"}, \code{"trivariate"} or \code{"mdim"}: the
  routines used.}
\item{n_fit, n_weight, n_cell}{the counts used.}
\item{names}{the coordinate names (the column names of \code{x}, or
  \code{x1}, \code{x2}, \dots).}
\item{radius_max, radius_sq}{the largest radius of influence and the
  squared radius of every node.}
\item{coef}{matrix of the nodal-function coefficients, one row per node: the
  quadratic terms (products of coordinate offsets from the node, in the order
  (1,1), (1,2), (2,2), (1,3), \dots) then the linear terms, which form the
  gradient of the nodal function at its node.}
\item{grid}{the cell grid: lower corner, cell sizes, list heads and links.}
\item{call}{the matched call.}
\item{prepared}{the fitted arrays again, in the internal order of the
  evaluation index, with the index itself; read by \code{predict}.}
\code{summary} returns an object of class \code{"summary.tavik_shepard"}
with the counts, the quartiles of the radii of influence and of the data,
and the bounding box of the nodes.
}
\seealso{\code{\link{predict.tavik_shepard}} to evaluate the fit,
\code{\link{shepard_interp}} to fit and evaluate in one call.}
\examples{
set.seed(1)
x <- matrix(runif(200), ncol = 2, dimnames = list(NULL, c("u", "v")))
f <- exp(-((x[, 1] - 0.5)^2 + (x[, 2] - 0.5)^2) / 0.1)
fit <- shepard_fit(x, f)
fit
summary(fit)
predict(fit, rbind(c(0.5, 0.5), c(0.2, 0.8)))

# Three dimensions, with the gradient
x3 <- matrix(runif(600), ncol = 3)
fit3 <- shepard_fit(x3, rowSums(x3^2))
predict(fit3, c(0.5, 0.5, 0.5), gradient = TRUE)
}
\keyword{smooth}
\keyword{spatial}
