\name{coef.tavik_shepard}
\alias{coef.tavik_shepard}
\alias{fitted.tavik_shepard}
\alias{residuals.tavik_shepard}
\alias{nobs.tavik_shepard}
\alias{formula.tavik_shepard}
\alias{update.tavik_shepard}
\title{Methods for modified quadratic Shepard fits}
\description{
The usual extractor methods for a fit made by \code{\link{shepard_fit}}:
its coefficients, fitted values and residuals, number of nodes, formula,
and a refit with changed arguments.
}
\usage{
\method{coef}{tavik_shepard}(object, ...)

\method{fitted}{tavik_shepard}(object, ...)

\method{residuals}{tavik_shepard}(object, ...)

\method{nobs}{tavik_shepard}(object, ...)

\method{formula}{tavik_shepard}(x, ...)

\method{update}{tavik_shepard}(object, formula., ..., evaluate = TRUE)
}
\arguments{
  \item{object, x}{a fit returned by \code{\link{shepard_fit}}.}
  \item{formula.}{for a formula fit, changes to the formula, as in
    \code{\link{update.formula}} (for example \code{. ~ . + t}).}
  \item{\dots}{for \code{update}, arguments of \code{shepard_fit} to change
    or add, by name; otherwise not used (reported in a warning).}
  \item{evaluate}{if \code{FALSE}, \code{update} returns the new call
    instead of evaluating it.}
}
\details{
An interpolant passes through its data, so \code{fitted} returns the data
values of the nodes and \code{residuals} returns zeros, exactly, by
construction; \code{predict(object)} evaluates the interpolant at the nodes
and gives the same values. With \code{na.action = na.exclude} both are
padded with \code{NA} at the rows dropped for missing values, as for
\code{\link{lm}} (not when duplicated nodes were merged: then there is one
value per node). Names are the row names of the nodes.

\code{coef} returns the coefficients of the nodal functions, one row per
node, in the user's units also for a fit with \code{scale = "range"}: the
quadratic terms (products of coordinate offsets from the node, in the order
(1,1), (1,2), (2,2), (1,3), \dots) and the linear terms, which are the
gradient of the nodal function at its node.

\code{nobs} is the number of nodes used (after dropping missing values and
merging duplicates). \code{formula} returns the formula of a formula fit,
and otherwise \code{f ~ x1 + x2 + ...} with the coordinate names.
\code{update} re-evaluates the call of the fit with the changes, in the
caller's environment.
}
\value{
\code{coef}: a matrix with one row per node and one column per
coefficient. \code{fitted}, \code{residuals}: numeric vectors.
\code{nobs}: an integer. \code{formula}: a formula. \code{update}: a new
fit, or a call.
}
\seealso{\code{\link{shepard_fit}}, \code{\link{predict.tavik_shepard}}.}
\examples{
set.seed(4)
df <- data.frame(x = runif(100), y = runif(100), t = runif(100))
df$z <- sin(4 * df$x) + df$y * df$t
fit <- shepard_fit(z ~ x + y, data = df)
head(coef(fit), 3)
all(residuals(fit) == 0)
nobs(fit)
formula(fit)
fit30 <- update(fit, n_fit = 30, n_weight = 40)
fit3d <- update(fit, . ~ . + t)
formula(fit3d)
}
\keyword{models}
