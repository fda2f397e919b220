\name{interp_weights}
\alias{interp_weights}
\title{One-dimensional interpolation weights}
\description{
The weights that turn data given at a set of levels into the value, or a
derivative, of an interpolant at a point: the interpolant of data \code{y}
at \code{x} is \code{sum(interp_weights(levels, x) * y)}. The weights do not
depend on the data.
}
\usage{
interp_weights(levels, x, method = c("linear", "cubic", "natural", "cubic_double"),
               deriv = 0L)
}
\arguments{
  \item{levels}{a strictly increasing numeric vector, at least two levels
    (three for \code{"natural"}).}
  \item{x}{numeric vector of points.}
  \item{method}{\code{"linear"}, \code{"cubic"}, \code{"natural"} or
    \code{"cubic_double"}, as for
    \code{\link{grid_interp}}.}
  \item{deriv}{0 for the value, 1 for the first derivative, 2 (only
    \code{"natural"}) for the second derivative.}
}
\details{
Points outside \code{range(levels)} or not finite get \code{NA} weights:
there is no extrapolation. These are the weights that
\code{\link{grid_interp}} uses: \code{"linear"} and \code{"natural"} in
double precision, \code{"cubic"} with single-precision steps after mapping
the levels to \eqn{[-1, 1]} (derivative weights scaled back); see
\code{\link{grid_interp}}. Cubic weights of magnitude at most about
\eqn{10^{-7}} are exactly zero. The weights of \code{"cubic_double"} are
the cardinal weights of its spline, in double precision and none cut to
zero; \code{\link{grid_interp}} evaluates that spline from its slopes
instead, and the two agree up to rounding.
}
\value{
For a single point a vector of \code{length(levels)} weights; otherwise a
matrix with one row per point and one column per level.
}
\seealso{\code{\link{grid_interp}}.}
\examples{
lev <- c(0, 1, 2, 4)
interp_weights(lev, 1.5)
w <- interp_weights(lev, c(0.5, 3, 5), method = "natural")
w
w \%*\% lev^2      # natural-spline interpolant of lev^2
interp_weights(lev, 1.5, method = "cubic", deriv = 1)
}
\keyword{smooth}
