\name{grid_interp_fun}
\alias{grid_interp_fun}
\title{Interpolate gridded data with any one-dimensional interpolator}
\description{
Interpolates values on a tensor-product grid at arbitrary points, applying
an R function that interpolates in one dimension along each dimension in
turn.
}
\usage{
grid_interp_fun(values, levels, points, fun)
}
\arguments{
  \item{values, levels, points}{the grid values, the levels and the points,
    as for \code{\link{grid_interp}} (here a dimension may have a single
    level if \code{fun} accepts it).}
  \item{fun}{a function \code{fun(values, levels, x)} that returns the value
    at the number \code{x} of the one-dimensional interpolant of
    \code{values} given at \code{levels}; only the first element of its
    result is used. An example is
    \code{function(values, levels, x) approx(levels, values, xout = x)$y}.}
}
\details{
For every point the grid is reduced one dimension at a time, the last
dimension first: each grid line along the dimension is replaced by the
value of \code{fun} at the point's coordinate. \code{fun} is called once per
grid line, that is \code{n1 * n2 * ... * n(d-1)} times for the last
dimension, then \code{n1 * ... * n(d-2)} times, and so on, for each point;
this is much slower than \code{\link{grid_interp}} for large grids.

Nothing is checked about the points: what \code{fun} does outside the range
of the levels (\code{approx} returns \code{NA} by default) is what you get.
}
\value{
A numeric vector with one value per point.
}
\seealso{\code{\link{grid_interp}}.}
\examples{
x <- 1:4
y <- c(0, 2, 5)
v <- outer(x, y, function(x, y) sqrt(x) * y)
p <- cbind(c(1.5, 3.2), c(1, 4))
lin <- function(values, levels, x) approx(levels, values, xout = x)$y
grid_interp_fun(v, list(x, y), p, lin)
grid_interp(v, list(x, y), p)   # the same, with built-in weights

nat <- function(values, levels, x) splinefun(levels, values, method = "natural")(x)
grid_interp_fun(v, list(x, y), p, nat)
}
\keyword{smooth}
