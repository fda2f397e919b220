\name{tavik-grid-routines}
\alias{tavik-grid-routines}
\alias{alterp_}
\alias{splinterp_}
\alias{grid_int}
\alias{grid_int_CB}
\title{Gridded-data routines: argument reference}
\description{
The compiled routines for gridded data: two routines for one-dimensional interpolation weights, called through \code{.C(name, ..., PACKAGE = "tavik")} (arguments by reference; integers as R integers, reals as R doubles; arrays at least as long as listed), and the two tensor-product drivers, called through \code{.Call(name, ..., PACKAGE = "tavik")} with seven R objects. \code{\link{grid_interp}}, \code{\link{grid_interp_fun}} and \code{\link{interp_weights}} call them for you.
}
\details{
\subsection{alterp_: 1-D weights, linear or cubic spline (slope form)}{
The n weights that turn data at n increasing levels into the value or first derivative of the interpolant at \code{x_eval}: sum(weights * y). The cubic is a C2 spline whose first and last pieces are quadratics; its weights of magnitude at most about 1e-7 are set to 0, and a few intermediate quantities are rounded to single precision. For n >= 3 a point outside [lev[1], lev[n]] (or NaN) gets all-zero weights; n = 2 extrapolates linearly; n <= 1 leaves \code{weights} untouched. No status.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{method}: integer, 1, in; 0 or negative: piecewise linear; positive: cubic spline
  \item \code{n_lev}: integer, 1, in; n, the number of levels
  \item \code{lev}: double, n_lev, in; the levels, strictly increasing
  \item \code{x_eval}: double, 1, in; the point
  \item \code{deriv}: integer, 1, in; 0 or negative: weights for the value; positive: for the first derivative
  \item \code{weights}: double, n_lev, out; weights[i] belongs to lev[i]
  \item \code{work}: double, 3 * n_lev, scratch; work space (needed for n_lev >= 3)
}
}

\subsection{splinterp_: 1-D weights, linear or natural spline (second-derivative form)}{
As \code{alterp_}, for the piecewise-linear interpolant or the natural cubic spline (second derivative 0 at both ends), with weights for the value, first or second derivative, all in double precision. It takes an n x n scratch matrix from the heap and releases it. No status.

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{method}: integer, 1, in; 0 or negative: piecewise linear; positive: natural cubic spline
  \item \code{n_lev}: integer, 1, in; n, the number of levels
  \item \code{lev}: double, n_lev, in; the levels, strictly increasing
  \item \code{x_eval}: double, 1, in; the point
  \item \code{deriv}: integer, 1, in; linear: 0 or negative value, positive first derivative; spline: 0 value, 1 first, 2 second derivative (other codes give zero weights)
  \item \code{weights}: double, n_lev, out; weights[i] belongs to lev[i]
}
}

\subsection{grid_int_CB: tensor-product interpolation through a weight function}{
Called through \code{.Call}; returns a double vector with one value per point. For every point and every dimension j, from the last to the first, it calls \code{interpCB(xLev[[j]], x)} with the point's coordinate x and combines the values along dimension j with the first nLev[j] elements of the weights returned. Bad objects are R errors: "'F' must be a vector", "'nLev' must be a vector", "'nStar' must be a vector", "'Xout' must be a matrix", "'interpCB' must be a function", "'rho' should be an environment", "'nStar' must be of length 'd + 1'", "'xLev' must be of length 'd'", "number of columns for 'Xout' must be equal to the length of 'nLev'".

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{F}: numeric vector, nStar[d + 1], in; grid values in column-major grid order (first dimension fastest)
  \item \code{nLev}: integer vector, d, in; number of levels of each dimension
  \item \code{nStar}: integer vector, d + 1, in; block sizes as.integer(c(1, cumprod(nLev)))
  \item \code{xLev}: list, d, in; levels of each dimension, handed to interpCB untouched
  \item \code{Xout}: double matrix, n_out x d, in; the points, one per row
  \item \code{interpCB}: function, -, in; function(levels, x) returning at least nLev[j] weights (a double vector)
  \item \code{rho}: environment, -, in; where interpCB is evaluated
}
}

\subsection{grid_int: tensor-product interpolation through an interpolating function}{
Called through \code{.Call}; returns a double vector with one value per point. \code{F} holds, for every point, the grid values already interpolated along the last dimension; for each remaining dimension j = d - 1, ..., 1 and each grid line it calls \code{interpFun(values, xLev[[j]], x)} and keeps the first element of its value. Its error messages are those of \code{grid_int_CB}, with "'xLev' must be a list" and "'interpFun' must be a function".

Arguments in order (name: type, length, in/out; meaning):
\enumerate{
  \item \code{F}: numeric matrix, n_out x nStar[d], in; row i: the values on the grid of the first d - 1 dimensions, interpolated along dimension d at point i
  \item \code{nLev}: integer vector, d, in; number of levels of each dimension
  \item \code{nStar}: integer vector, d + 1, in; block sizes as.integer(c(1, cumprod(nLev)))
  \item \code{xLev}: list, d, in; levels of each dimension (double vectors)
  \item \code{Xout}: double matrix, n_out x d, in; the points, one per row; column d is not read
  \item \code{interpFun}: function, -, in; function(values, levels, x) returning the interpolated value (a double vector; its first element is used)
  \item \code{rho}: environment, -, in; where interpFun is evaluated
}
}

}
\seealso{\code{\link{grid_interp}}, \code{\link{interp_weights}}, \link{tavik-planar-routines}.}
\examples{
lev <- c(0, 1, 2, 4)
n <- length(lev)
# cubic-spline weights at x = 1.5: the interpolant of y is sum(w * y)
w <- .C("alterp_", 1L, n, lev, 1.5, 0L, w = double(n), double(3 * n),
        PACKAGE = "tavik")$w
sum(w * lev)                            # linear data are reproduced: 1.5
# natural-spline weights for the second derivative
.C("splinterp_", 1L, n, lev, 1.5, 2L, w = double(n), PACKAGE = "tavik")$w

# A 2-D grid through a linear weight function
xLev <- list(c(0, 1, 2), c(0, 0.5, 1))
nLev <- lengths(xLev)
nStar <- as.integer(c(1, cumprod(nLev)))
F <- as.double(outer(xLev[[1]], xLev[[2]], "+"))
Xout <- rbind(c(0.5, 0.25), c(1.5, 0.75))
linear_weights <- function(levels, x) {
  k <- length(levels)
  .C("alterp_", 0L, k, as.double(levels), as.double(x), 0L, w = double(k),
     double(3 * k), PACKAGE = "tavik")$w
}
.Call("grid_int_CB", F, nLev, nStar, xLev, Xout, linear_weights,
      environment(), PACKAGE = "tavik")   # 0.75 and 2.25

# The same through an interpolating function: first reduce along the last
# dimension yourself, then let grid_int do the rest
along_last <- t(apply(Xout, 1, function(p)
  apply(matrix(F, nLev[1]), 1, function(v) approx(xLev[[2]], v, p[2])$y)))
.Call("grid_int", along_last, nLev, nStar, xLev, Xout,
      function(v, levels, x) approx(levels, v, x)$y, environment(), PACKAGE = "tavik")
}
\keyword{interface}

