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
    pair is scored. \code{NULL} tries about 0.7, 1, 1.5, 2.3, 3.5 and 5.5
    times the counts of \code{object}, within the allowed range (in 2-D and
    3-D beyond the 40 neighbours of the 2-D and 3-D routines, fitted by the
    m-dimensional routines, unless the fit used those routines by request).}
  \item{folds}{the number of folds (at least 2; the nodes are assigned at
    random with \code{\link{sample}}, so set the seed for a reproducible
    split), or a vector giving the fold of every node.}
  \item{x}{a result of \code{shepard_cv}.}
  \item{digits}{number of significant digits to print.}
  \item{\dots}{not used.}
}
\details{
The residual at a held-out node is its data value minus the value
interpolated by the fit to the other folds, bit for bit what
\code{shepard_fit} and \code{predict} give for those nodes and counts
(clamped when \code{object} was fitted with \code{clamp = TRUE}).
Held-out nodes that no radius of influence of the training nodes
covers (typically at the edge of the data) have no value; they are counted,
not scored. A pair whose fit fails on a fold (degenerate training nodes) is
counted in \code{failed_folds}. The largest counts allowed are those of a
fit to the training folds: at most 100 in all (pairs with a count above 40
in 2-D and 3-D are fitted by the m-dimensional routines), and one less than
the number of nodes outside the largest fold. The best pair has the lowest
RMSE among the pairs that leave at most 0.2\% of the nodes (at least one)
more uncovered than the pair that leaves the fewest, scored at the nodes
that all of those cover (with no uncovered nodes, the lowest \code{rmse}).

Cost: every pair is fitted once per fold, on the nodes of the other folds,
so the default grid of up to 36 pairs with 5 folds costs up to 180 fits of
80\% of the nodes (pairs whose \code{n_weight} does not exceed
\code{n_fit} share the nodal functions of one fit and cost much less);
about 1.3 s for 1000 nodes and 6 s for 5000 nodes in 2-D on one core. With a
\code{future::plan()} other than sequential the folds run on its workers,
with identical results. For a choice in the fit itself at a fraction of the
cost, see \code{n_fit = "auto"} in \code{\link{shepard_fit}}.

The choice often sits at the top of the range tried, for sparse or noisy
data at the cap of 100 neighbours: larger counts average the nodal
quadratics over more data, and the table then shows the error still
falling there. Such a choice is the best the method offers with these
counts, not a minimum of the error.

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
\item{best}{the best pair (see Details), a named integer vector.}
\item{held_out}{a data frame with one row per node, as
  \code{gstat::krige.cv} returns it: the data value \code{observed}, the
  value \code{predicted} by the fit to the other folds with the best pair,
  the \code{residual} (observed minus predicted; \code{NA} where no radius
  covers the node or the fold failed), and the node's \code{fold}.}
\item{residuals}{the residuals of every pair, a matrix with one row per
  node and one column per row of \code{table}, named
  \code{"n_fit/n_weight"}.}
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
# Where the best pair misses most
head(cv$held_out[order(-abs(cv$held_out$residual)), ])
}
\keyword{models}
