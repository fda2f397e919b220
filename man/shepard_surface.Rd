\name{shepard_surface}
\alias{shepard_surface}
\alias{tavik_surface}
\alias{as.data.frame.tavik_surface}
\alias{print.tavik_surface}
\title{Evaluate a Shepard interpolant on a regular grid}
\description{
Evaluates a fit made by \code{\link{shepard_fit}} on a grid of two of its
coordinates and returns \code{list(x, y, z)}, the form that
\code{\link{image}}, \code{\link{contour}} and \code{\link{persp}} take,
optionally with the gradient.
}
\usage{
shepard_surface(object, xo = NULL, yo = NULL, nx = 40L, ny = 40L,
                gradient = FALSE, fill = NULL, vars = NULL, at = NULL, clamp = NULL,
                field = NULL)

\method{as.data.frame}{tavik_surface}(x, row.names = NULL, optional = FALSE, ...)

\method{print}{tavik_surface}(x, ...)
}
\arguments{
  \item{object}{a fit returned by \code{\link{shepard_fit}}, in at least two
    dimensions.}
  \item{xo, yo}{the grid values along the two coordinates, increasing;
    \code{NULL} for \code{nx} (\code{ny}) equally spaced values over the
    range of the nodes.}
  \item{nx, ny}{number of grid values when \code{xo} (\code{yo}) is
    \code{NULL}; at least 2.}
  \item{gradient}{if \code{TRUE}, also return the partial derivatives along
    the two coordinates (fits for which \code{predict} gives gradients).}
  \item{fill, clamp}{the guards, as for \code{\link{predict.tavik_shepard}}:
    what grid points covered by no radius of influence get (a number or
    \code{"grow"}), and whether values are held to the data of the covering
    nodes; \code{NULL} takes what was set in \code{\link{shepard_fit}}
    (by default \code{NA} and \code{FALSE}).}
  \item{vars}{the two coordinates that vary, by name or position; by
    default the first two.}
  \item{at}{for fits in more than two dimensions, a named vector with the
    values of the other coordinates; those not given are held at the middle
    of the range of the nodes.}
  \item{field}{for a fit of several fields (\code{\link{shepard_fields}}), the
    field to draw, by name or position; the first by default.}
  \item{x}{a surface returned by \code{shepard_surface}.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}};
    \code{optional} is not used.}
  \item{\dots}{not used.}
}
\details{
The values are those of \code{\link[=predict.tavik_shepard]{predict}} at
the grid points, bit for bit: \code{z[i, j]} is the value at
\code{(x[i], y[j])}. With \code{gradient = TRUE}, \code{z} and the gradient
come from the gradient routines, as \code{predict(..., gradient = TRUE)}
gives them.
}
\value{
An object of class \code{"tavik_surface"}: a list with
\item{x, y}{the grid values along the two coordinates.}
\item{z}{the matrix of values, \code{length(x)} rows and \code{length(y)}
  columns.}
\item{gradient}{with \code{gradient = TRUE}, a list of two matrices like
  \code{z}, named \code{d_<name>} after the coordinates.}
The attributes \code{vars} and \code{at} record the coordinates drawn and
the values of the others. \code{as.data.frame} gives one row per grid point
with the two coordinates by name, \code{z} and the gradient columns.
}
\seealso{\code{\link{plot.tavik_shepard}}, \code{\link{predict.tavik_shepard}}.}
\examples{
set.seed(5)
pts <- data.frame(u = runif(300), v = runif(300))
pts$h <- with(pts, sin(5 * u) * cos(3 * v))
fit <- shepard_fit(h ~ u + v, data = pts)
s <- shepard_surface(fit, nx = 50, ny = 50)
image(s)
contour(s, add = TRUE)
persp(s, theta = 30, phi = 30, col = "lightblue")
g <- shepard_surface(fit, xo = c(0.25, 0.5, 0.75), yo = c(0.2, 0.8), gradient = TRUE)
as.data.frame(g)
}
\keyword{smooth}
