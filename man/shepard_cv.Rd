\name{shepard_cv}
\alias{shepard_cv}
\alias{print.tavik_cv}
\title{Choose the neighbour counts of a Shepard fit by cross-validation}
\description{
Scores pairs of the counts \code{n_fit} and \code{n_weight} of a fit made
by \code{\link{shepard_fit}} by k-fold cross-validation: the nodes are
split into folds, and every pair is fitted on all folds but one and scored
on the fold left out.
}
\usage{
shepard_cv(object, n_fit = NULL, n_weight = NULL, folds = 5L)

\method{print}{tavik_cv}(x, digits = max(3L, getOption("digits") - 3L), ...)
}
\arguments{
  \item{object}{a fit returned by \code{\link{shepard_fit}}; its nodes,
    data, engine and scaling are used.}
  \item{n_fit, n_weight}{the values to try, vectors of whole numbers; every
    pair is scored. \code{NULL} tries about 0.7, 1, 1.5, 2.3 and 3 times the
    counts of \code{object}, within the allowed range.}
  \item{folds}{the number of folds (at least 2; the nodes are assigned at
    random with \code{\link{sample}}, so set the seed for a reproducible
    split), or a vector giving the fold of every node.}
  \item{x}{a result of \code{shepard_cv}.}
  \item{digits}{number of significant digits to print.}
  \item{\dots}{not used.}
}
\details{
The error at a held-out node is the interpolated value minus its data
value. Held-out nodes that no radius of influence of the training nodes
covers (typically at the edge of the data) have no value; they are counted,
not scored. A pair whose fit fails on a fold (degenerate training nodes) is
counted in \code{failed_folds}. The largest counts allowed are those of a
fit to the training folds.

The counts that predict best are often larger than the defaults for sparse
or noisy data; see the section on the counts in \code{\link{shepard_fit}}.
Refit with the best pair through \code{\link[=update.tavik_shepard]{update}}.
}
\value{
An object of class \code{"tavik_cv"}, a list with
\item{table}{a data frame with one row per pair: \code{n_fit},
  \code{n_weight}, the held-out root-mean-square error \code{rmse}, the mean
  absolute error \code{mae}, the number of held-out nodes not covered
  (\code{uncovered}) and the number of folds whose fit failed
  (\code{failed_folds}).}
\item{best}{the pair with the smallest \code{rmse}, a named integer
  vector.}
\item{folds}{the fold of every node.}
\item{k}{the number of folds.}
}
\seealso{\code{\link{shepard_fit}}, \code{\link{update.tavik_shepard}}.}
\examples{
# Depth of earthquakes near Fiji from their position
fit <- shepard_fit(depth ~ long + lat, data = quakes, duplicate = "mean")
set.seed(1)
cv <- shepard_cv(fit, n_fit = c(13, 20, 30), n_weight = c(19, 30, 40))
cv
better <- update(fit, n_fit = cv$best[["n_fit"]], n_weight = cv$best[["n_weight"]])
}
\keyword{models}
