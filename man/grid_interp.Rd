\name{grid_interp}
\alias{grid_interp}
\title{Interpolate gridded data}
\description{
Interpolates values given on a tensor-product grid in any number of
dimensions at arbitrary points, by piecewise-linear interpolation, a cubic
spline (with single-precision steps, or in double precision) or a natural
cubic spline applied one dimension at a time. Also gives
partial derivatives.
}
\usage{
grid_interp(values, levels, points,
            method = c("linear", "cubic", "natural", "cubic_double"),
            deriv = 0L, fill = NA_real_)
}
\arguments{
  \item{values}{the grid values: an array with \code{dim} equal to
    \code{lengths(levels)} (first dimension varying fastest, as R stores
    arrays); a vector for one dimension. \code{NA} marks a missing cell
    (see Details); infinite values are an error. With one trailing
    dimension more (\code{dim = c(lengths(levels), F)}; a matrix for one
    dimension), each slice along it is a field of its own.}
  \item{levels}{a list with one strictly increasing numeric vector of grid
    levels per dimension; a numeric vector for one dimension. If the list is
    named, the columns of \code{points} are matched by these names.}
  \item{points}{the points: a numeric matrix or data frame with one row per
    point and one column per dimension; for one dimension a vector of points;
    for more dimensions a vector of length \code{length(levels)} is one
    point.}
  \item{method}{\code{"linear"} (piecewise linear, double precision),
    \code{"cubic"} (a cubic spline whose first and last pieces are
    quadratics, with single-precision steps), \code{"natural"}
    (natural cubic spline, zero second derivative at the first and last
    level) or \code{"cubic_double"} (the spline of \code{"cubic"} in double
    precision, no weight cut to zero). Every dimension needs at least two
    levels, three for \code{"natural"}. A unique abbreviation such as
    \code{"nat"} is accepted (\code{"cubic"} selects \code{"cubic"}).}
  \item{deriv}{order of the derivative, one number for all dimensions or
    one per dimension: 0 (value) or 1 for \code{"linear"}, \code{"cubic"}
    and \code{"cubic_double"}, 0, 1 or 2 for \code{"natural"}. For example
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
one weight per dimension times the grid value. The computation is done in
compiled code: per point and dimension the interval is found by bisection
and only the levels with non-zero weights are visited, so a linear or cubic
interpolation costs about the same per point on any size of grid (the
cubic weights of a point are formed from a few dozen levels around it,
with exactly the bits of the solve over all levels).

Precision of the methods:
\describe{
  \item{\code{"linear"}}{is computed in double precision throughout. It
    agrees with \code{\link{approx}} to rounding, reproduces multilinear
    data to rounding, and gives the grid values exactly at the grid
    points.}
  \item{\code{"cubic"}}{carries single-precision steps: the interval
    width, the local coordinate, the reciprocal widths, the pivots of the
    slope system and its right-hand sides are rounded to single precision,
    so results agree with exact arithmetic to a relative error of about
    \eqn{10^{-7}}{1e-7}, and weights of magnitude at most about \eqn{10^{-7}}{1e-7} are
    set to zero. To keep those steps in range whatever the units, the levels
    of each dimension are first mapped to \eqn{[-1, 1]}{[-1, 1]} by
    \eqn{(x - c)/h}{(x - c)/h} with \eqn{c = l_1/2 + l_n/2}{c = l1/2 + ln/2} and \eqn{h = l_n/2 - l_1/2}{h = ln/2 - l1/2}
    (\eqn{l_1}{l1}, \eqn{l_n}{ln} the first and last level); the weights are
    computed there and derivative weights divided by \eqn{h}{h}. Results then
    do not depend on the scale of the levels; only intervals narrower than
    about \eqn{10^{-18}}{1e-18} times the range of their dimension are refused with
    an error.}
  \item{\code{"natural"}}{is computed in double precision throughout. Its
    weights are non-zero at every level, so a point costs a pass over the
    whole grid, and preparing a dimension costs time proportional to the
    square of its number of levels; memory grows with the number of levels
    times the number of distinct intervals holding points (an error says so
    when it cannot be had). Its levels are used as given, so level spacings
    far outside about \eqn{10^{-150}}{1e-150} to \eqn{10^{150}}{1e150} make its
    intermediate quantities overflow or underflow.}
  \item{\code{"cubic_double"}}{is the spline of \code{"cubic"} (C2, the
    first and last pieces quadratics, levels mapped to \eqn{[-1, 1]}{[-1, 1]}
    the same way) computed in double precision throughout, with no weight set
    to zero: use it where the \eqn{10^{-7}}{1e-7} relative error of
    \code{"cubic"} matters. It reproduces the grid values at the grid points
    exactly and quadratics (products of quadratics) to rounding; on smooth
    data its error falls as the fourth power of the spacing inside and as the
    third power in the two end intervals of each dimension, whose pieces are
    quadratics. Its weights are non-zero at every level, so the values are
    not combined with weights: the spline's slopes along every dimension
    (and all their mixed slopes) are computed once per call, in a grid of
    \eqn{2^d}{2^d} times the size of \code{values}, and each point then reads
    \eqn{4^d}{4^d} of its entries. That grid costs time and memory once per
    call (an error says so when the memory cannot be had); missing values
    are an error, since every point would depend on them. Its results agree
    with the weights of \code{\link{interp_weights}} up to rounding.}
}

The derivative of the linear interpolant at an interior level is that of
the interval to its left.

Missing grid values (\code{NA} or \code{NaN} cells) are allowed: a point
whose non-zero weights touch no missing cell gets its value, any other
point \code{NA}. With \code{"linear"} only points in the cells next to a
missing value are affected; the cubic spline's weights reach about a dozen
levels further; the natural spline's weights reach the whole grid.

Points with a missing or infinite coordinate give \code{NA}; points outside
the range of the levels give \code{fill}.
}
\value{
A numeric vector with one value per point; for values with a trailing field
dimension a matrix with one column per field (named by the dimnames of that
dimension), each column the result of a call on that field alone.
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
grid_interp(sin(0:6), 0:6, c(0.5, 2.25), method = "cubic_double")

# A missing cell affects only the points next to it
v[2, 2] <- NA
grid_interp(v, list(x, y), rbind(c(0.25, 0.5), c(1.5, 2)))

# R's volcano: elevation along a transect, on a 10 m grid
lon <- 10 * seq_len(nrow(volcano))
lat <- 10 * seq_len(ncol(volcano))
grid_interp(volcano, list(lon, lat), cbind(seq(100, 800, by = 100), 300))
}
\keyword{smooth}
