\name{shepard_interp}
\alias{shepard_interp}
\title{Interpolate scattered data in one call}
\description{
Fits a modified quadratic Shepard interpolant to scattered data and
evaluates it at new points, without keeping a fit object.
}
\usage{
shepard_interp(x, f, newdata, n_fit = NULL, n_weight = NULL, n_cell = NULL,
               engine = c("auto", "mdim"), gradient = FALSE, fill = NA_real_,
               data = NULL, na.action = NULL,
               duplicate = c("error", "mean", "median", "first"),
               scale = c("none", "range"))
}
\arguments{
  \item{x, f, n_fit, n_weight, n_cell, engine, data, na.action, duplicate, scale}{the
    nodes, data and fitting controls, as for \code{\link{shepard_fit}}.}
  \item{newdata, gradient, fill}{the points and what to return there, as for
    \code{\link{predict.tavik_shepard}}.}
}
\details{
\code{shepard_interp(x, f, newdata, ...)} gives exactly the same result as
\code{predict(shepard_fit(x, f, ...), newdata, ...)}, with one fit less:
the fit happens inside the fit-and-evaluate routines. As with
\code{predict}, points covered by no radius of influence are found by a
second pass with constant data.
}
\value{
As for \code{\link{predict.tavik_shepard}}: a vector of values, or with
\code{gradient = TRUE} a matrix of values and partial derivatives.
}
\seealso{\code{\link{shepard_fit}}, \code{\link{predict.tavik_shepard}}.}
\examples{
set.seed(3)
x <- matrix(runif(400), ncol = 4)
f <- rowSums(x)
shepard_interp(x, f, rbind(rep(0.5, 4), rep(0.3, 4)))
}
\keyword{smooth}
