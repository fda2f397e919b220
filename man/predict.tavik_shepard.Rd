\name{predict.tavik_shepard}
\alias{predict.tavik_shepard}
\title{Evaluate a modified quadratic Shepard interpolant}
\description{
Values (and gradients) of an interpolant fitted by
\code{\link{shepard_fit}} at new points.
}
\usage{
\method{predict}{tavik_shepard}(object, newdata, gradient = FALSE, fill = NA_real_, ...)
}
\arguments{
  \item{object}{a fit returned by \code{\link{shepard_fit}}.}
  \item{newdata}{the points: a numeric matrix or data frame with one row per
    point and one column per dimension (columns are matched by name when the
    nodes had column names), or, for a fit in more than one dimension, a
    single point as a vector. For one dimension a vector of points. If
    missing, the interpolant is evaluated at the nodes (and returns the
    data).}
  \item{gradient}{if \code{TRUE}, also return the gradient (the analytic
    partial derivatives of the interpolant).}
  \item{fill}{the value returned at points that lie outside the radius of
    influence of every node, where the interpolant is not defined.}
  \item{\dots}{ignored.}
}
\details{
Every node influences the interpolant only within its radius of influence.
A point outside all of them (typically far outside the nodes' hull) has no
interpolated value and gets \code{fill}; a point with a missing or infinite
coordinate gets \code{NA}.

The fit is not repeated: \code{predict} reads the fitted arrays and the
evaluation index that \code{\link{shepard_fit}} keeps in the object, and
visits at each point only the nodes whose radius of influence can cover it.
Values and gradients are bit-identical to those of the package's compiled
evaluation routines on the same fitted arrays. The object is checked first;
a damaged one (a field removed, shortened or of the wrong type) is refused
with an error naming what is wrong.

Many points are evaluated in chunks: the computation can be interrupted
between chunks, reports progress through \pkg{progressr} (when installed;
shown as \pkg{progressr} decides, see \code{progressr::handlers}), and
spreads the chunks over the workers of a \code{future::plan()} other than
sequential through \pkg{future.apply}, with identical results. The option
\code{tavik.predict_chunk} sets the number of points per chunk (default
100000).
}
\value{
With \code{gradient = FALSE}, a numeric vector with one value per point.
With \code{gradient = TRUE}, a matrix with one row per point and the columns
\code{value} and \code{d_<name>} for each coordinate (the partial
derivatives).
}
\seealso{\code{\link{shepard_fit}}, \code{\link{shepard_interp}}.}
\examples{
set.seed(2)
x <- matrix(runif(300), ncol = 2)
fit <- shepard_fit(x, sin(4 * x[, 1]) * x[, 2])
p <- rbind(c(0.3, 0.4), c(0.7, 0.7), c(5, 5))
predict(fit, p)              # the far point gets NA
predict(fit, p, fill = 0)
predict(fit, p, gradient = TRUE)
all.equal(predict(fit), fit$f)
}
\keyword{smooth}
