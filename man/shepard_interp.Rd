\name{shepard_interp}
\alias{shepard_interp}
\title{Interpolate scattered data in one call}
\description{
Fits a modified quadratic Shepard interpolant to scattered data and
evaluates it at new points or on a grid, without keeping a fit object. In
the habit of \code{interp::interp}, \code{shepard_interp(x, y, z, nx = 40,
ny = 40)} returns \code{list(x, y, z)} ready for \code{image()},
\code{contour()} and \code{persp()}.
}
\usage{
shepard_interp(x, f, newdata, n_fit = NULL, n_weight = NULL, n_cell = NULL,
               engine = c("auto", "mdim"), gradient = FALSE, fill = NA_real_,
               data = NULL, na.action = NULL,
               duplicate = c("error", "mean", "median", "first"),
               scale = c("none", "range"), clamp = FALSE, xo = NULL, yo = NULL,
               nx = 40L, ny = 40L, output = c("grid", "points"))
}
\arguments{
  \item{x, f, n_fit, n_weight, n_cell, engine, data, na.action, duplicate, scale}{the
    nodes, data and fitting controls, as for \code{\link{shepard_fit}}.
    \code{shepard_interp(x, y, z, ...)} with three numeric vectors of one
    length takes them, as \code{interp} does, as the x and y coordinates
    and the data values.}
  \item{newdata}{the points to evaluate at, as for
    \code{\link{predict.tavik_shepard}}. When missing (or when the third
    argument holds the data values), the interpolant of 2-D nodes is
    evaluated on a grid or at \code{xo}, \code{yo}. For a 1-D fit at as
    many points as there are nodes, name it (\code{newdata = }).}
  \item{gradient, fill, clamp}{what to return, as for
    \code{\link{predict.tavik_shepard}}.}
  \item{xo, yo}{with \code{output = "grid"}, the increasing grid levels in x
    and y (by default \code{nx} and \code{ny} equally spaced levels over the
    range of the nodes); with \code{output = "points"}, the coordinates of
    the points, two vectors of one length.}
  \item{nx, ny}{the number of grid levels in x and y when \code{xo},
    \code{yo} are not given.}
  \item{output}{\code{"grid"} for values on the grid \code{xo} x
    \code{yo}, \code{"points"} for values at the points (\code{xo[i]},
    \code{yo[i]}).}
}
\details{
\code{shepard_interp(x, f, newdata, ...)} gives exactly the same result as
\code{predict(shepard_fit(x, f, ...), newdata, ...)}: it fits the nodes
and evaluates the fit once, which takes the same time (it saves a line,
not a fit). Without \code{newdata} the result is that of
\code{\link{shepard_surface}} on the fit (\code{output = "grid"}), or the
values at the points \code{cbind(xo, yo)} (\code{output = "points"}).
}
\value{
With \code{newdata}, as for \code{\link{predict.tavik_shepard}}: a vector
of values, or with \code{gradient = TRUE} a matrix of values and partial
derivatives.

On a grid, a list with \code{x} and \code{y}, the levels, and \code{z}, the
matrix with \code{z[i, j]} the value at \code{(x[i], y[j])} (and with
\code{gradient = TRUE} a list \code{gradient} of two such matrices), of
class \code{"tavik_surface"} as from \code{\link{shepard_surface}}.

At points, a list with \code{x}, \code{y} and the values \code{z} (and with
\code{gradient = TRUE} a matrix \code{gradient}).
}
\seealso{\code{\link{shepard_fit}}, \code{\link{predict.tavik_shepard}},
\code{\link{shepard_surface}}.}
\examples{
set.seed(3)
x <- matrix(runif(400), ncol = 4)
f <- rowSums(x)
shepard_interp(x, f, rbind(rep(0.5, 4), rep(0.3, 4)))

# Onto a grid in one call, as interp() is used
u <- runif(200)
v <- runif(200)
s <- shepard_interp(u, v, sin(4 * u) + v^2, nx = 50, ny = 50)
image(s)
contour(s, add = TRUE)
shepard_interp(u, v, sin(4 * u) + v^2, xo = c(0.2, 0.5), yo = c(0.5, 0.1),
               output = "points")
}
\keyword{smooth}
