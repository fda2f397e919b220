\name{grid_interp}
\alias{grid_interp}
\title{Interpolate gridded data}
\description{
Interpolates values given on a tensor-product grid in any number of
dimensions at arbitrary points, by piecewise-linear interpolation, a cubic
spline or a natural cubic spline applied one dimension at a time. Also gives
partial derivatives.
}
\usage{
grid_interp(values, levels, points, method = c("linear", "cubic", "natural"),
            deriv = 0L, fill = NA_real_)
}
\arguments{
  \item{values}{the grid values: an array with \code{dim} equal to
    \code{lengths(levels)} (first dimension varying fastest, as R stores
    arrays); a vector for one dimension.}
  \item{levels}{a list with one strictly increasing numeric vector of grid
    levels per dimension; a numeric vector for one dimension. If the list is
    named, the columns of \code{points} are matched by these names.}
  \item{points}{the points: a numeric matrix or data frame with one row per
    point and one column per dimension; for one dimension a vector of points;
    for more dimensions a vector of length \code{length(levels)} is one
    point.}
  \item{method}{\code{"linear"} (piecewise linear), \code{"cubic"} (a cubic
    spline whose first and last pieces are quadratics) or \code{"natural"}
    (natural cubic spline, zero second derivative at the first and last
    level). Every dimension needs at least two levels, three for
    \code{"natural"}. A unique abbreviation such as \code{"nat"} is accepted.}
  \item{deriv}{order of the derivative, one number for all dimensions or
    one per dimension: 0 (value) or 1 for \code{"linear"} and
    \code{"cubic"}, 0, 1 or 2 for \code{"natural"}. For example
    \code{deriv = c(1, 0)} gives the partial derivative in the first of two
    dimensions.}
  \item{fill}{the value returned at points outside the range of the levels
    in some dimension (no extrapolation is done).}
}
\details{
The grid is reduced one dimension at a time, the last dimension first: for
every point, the values along each grid line of that dimension are replaced
by their combination with the one-dimensional weights of the method at the
point's coordinate (see \code{\link{interp_weights}}). The result is the
tensor-product interpolant: the sum over all grid points of the product of
one weight per dimension times the grid value.

The \code{"linear"} and \code{"cubic"} weights are computed with some
intermediate quantities (interval widths, the local coordinate and, for the
cubic spline, the pivots of the slope system) rounded to single precision,
so results agree with exact arithmetic to a relative error of about
\eqn{10^{-7}}{1e-7}; when the spacings of the levels are exactly representable in
single precision (integers, halves, quarters, \dots) linear interpolation
reproduces multilinear data up to double rounding, and reproduces the grid
values exactly at the grid points. Cubic weights of magnitude below about
\eqn{10^{-7}}{1e-7} are set to zero. \code{"natural"} is computed in double
precision throughout; its cost per point and dimension grows with the square
of the number of levels.

The derivative of the linear interpolant at an interior level is that of
the interval to its left.

Points with a missing or infinite coordinate give \code{NA}.
}
\value{
A numeric vector with one value per point.
}
\seealso{\code{\link{grid_interp_fun}} to use any R function for the
one-dimensional step, \code{\link{interp_weights}} for the weights.}
\examples{
x <- c(0, 0.5, 1, 2)
y <- c(0, 1, 3)
v <- outer(x, y, function(x, y) x + 2 * y + x * y)
p <- cbind(c(0.25, 1.5, 3), c(0.5, 2, 1))
grid_interp(v, list(x, y), p)          # the last point is outside: NA
0.25 + 2 * 0.5 + 0.25 * 0.5             # the first value, exactly
grid_interp(v, list(x, y), p, deriv = c(1, 0))   # d/dx = 1 + y
grid_interp(v, list(x, y), p, method = "natural", fill = 0)

# One dimension
grid_interp(sin(0:6), 0:6, c(0.5, 2.25), method = "cubic")
}
\keyword{smooth}
