\name{shepard_fields}
\alias{shepard_fields}
\alias{field_fit}
\alias{shepard_keep_geometry}
\alias{tavik_shepard_fields}
\alias{predict.tavik_shepard_fields}
\alias{coef.tavik_shepard_fields}
\alias{fitted.tavik_shepard_fields}
\alias{residuals.tavik_shepard_fields}
\alias{print.tavik_shepard_fields}
\alias{plot.tavik_shepard_fields}
\title{Several value fields on one set of nodes}
\description{
\code{shepard_fit()} fits several fields (a year of daily values at the
same stations, the components of a vector field, an ensemble of model
runs) at once when \code{f} is a matrix or a data frame with one column per
field, or when the formula has several responses: \code{cbind(a, b) ~ x + y}
or \code{a + b ~ x + y}. Everything that depends on the nodes alone (cell
grid, neighbours, radii of influence, the weights and rotations of every
least-squares system, the evaluation index) is done once; only each field's
right-hand sides are carried through. \code{predict()} finds the covering
nodes of a point and their weights once and blends every field with them.

For every field the coefficients, the radii and all predictions (values and
gradients) are bit-identical to those of \code{shepard_fit()} on that field
alone with the same counts.
}
\usage{
\method{predict}{tavik_shepard_fields}(object, newdata, gradient = FALSE, fill = NULL,
        clamp = NULL, ...)
\method{coef}{tavik_shepard_fields}(object, ...)
\method{fitted}{tavik_shepard_fields}(object, ...)
\method{residuals}{tavik_shepard_fields}(object, ...)
\method{plot}{tavik_shepard_fields}(x, field = 1L, ...)
field_fit(object, field = 1L)
shepard_keep_geometry(object)
}
\arguments{
  \item{object, x}{a fit of several fields returned by \code{\link{shepard_fit}}.}
  \item{newdata, gradient, fill, clamp}{as for \code{\link{predict.tavik_shepard}};
    with \code{clamp = TRUE} or \code{fill = "grow"} every field goes through the
    guarded evaluation of its own fit.}
  \item{field}{the field: its name or its position.}
  \item{\dots}{for \code{plot}, arguments passed to \code{\link{plot.tavik_shepard}};
    otherwise not used.}
}
\details{
Rows with a missing value in any field (or coordinate) are handled by
\code{na.action} for all fields together, as \code{\link{lm}} does with a
matrix response; a field left with a non-finite value is an error naming
the field. Duplicated nodes are merged field by field
(\code{duplicate = "mean"} and the like).

New values on the same nodes: \code{update(fit, f = values)}, with a vector
(one field) or a matrix or data frame (several), fits only the new values,
reusing the fit's nodes, radii and evaluation index; the result is the fit
\code{shepard_fit()} gives for those values on the same nodes with the same
counts, bit for bit. The values must come one per node of the fit (or one
per original row when \code{na.action} dropped rows, which are dropped
again) and be finite. Without more, \code{update()} runs the nodes' part
of every least-squares system again (neighbours, weights, rotations), at
about the cost of one fit; \code{shepard_keep_geometry(fit)} keeps that
part in the fit (about 2.5 KB per node in 2-D, more in more dimensions),
and \code{update()} of a fit that keeps it then computes only the values'
part, a small fraction of a fit.

Gridded data: \code{\link{grid_interp}} takes values with one trailing
dimension more than the levels, one field per slice, and returns a matrix
with a column per field, each column the result of a call on that field
alone.

Fits and predictions of many fields run in chunks as those of one field do
(options \code{tavik.fit_chunk} and \code{tavik.predict_chunk}, chosen
smaller for many fields), interruptible between chunks, with progress
through \pkg{progressr} and the workers of a \code{future::plan()}.
}
\value{
\code{shepard_fit()} returns an object of class
\code{c("tavik_shepard_fields", "tavik_shepard")}: the fit of the first
field with the fields in its element \code{fields}.

\code{predict()}: without gradients a matrix with one row per point and one
column per field (named by the fields); with \code{gradient = TRUE} an
array \code{[point, c("value", "d_<coordinate>", ...), field]}, so that
\code{out[, , "a"]} is what \code{predict(fit_a, newdata, gradient = TRUE)}
gives for field \code{a} alone.

\code{coef()}: an array \code{[node, coefficient, field]}, each slice the
\code{coef()} of that field's own fit. \code{fitted()}: the data values, a
matrix with a column per field; \code{residuals()}: zeros of that shape.

\code{field_fit()}: the fit of one field as an object of class
\code{"tavik_shepard"}, the same as \code{shepard_fit()} on that field alone;
use it with \code{summary()} and the other methods of one field;
\code{shepard_surface(fit, field = )} draws one field of a fit of several. \code{plot()} draws one field through it.
\code{shepard_keep_geometry()}: the fit with its geometry kept.
}
\seealso{\code{\link{shepard_fit}}, \code{\link{predict.tavik_shepard}},
  \code{\link{grid_interp}}}
\examples{
set.seed(1)
stations <- data.frame(x = runif(300), y = runif(300))
stations$temp <- sin(4 * stations$x) + stations$y
stations$rain <- cos(3 * stations$y) * stations$x
fit <- shepard_fit(temp + rain ~ x + y, data = stations)
fit
predict(fit, data.frame(x = c(0.2, 0.6), y = c(0.5, 0.4)))
g <- predict(fit, data.frame(x = 0.3, y = 0.3), gradient = TRUE)
g[, , "rain"]

# New values on the same stations, without fitting the nodes again
tomorrow <- update(fit, f = stations[c("temp", "rain")] + 1)
kept <- shepard_keep_geometry(fit)
day_after <- update(kept, f = stations[c("temp", "rain")] + 2)

surf <- shepard_surface(field_fit(fit, "rain"), nx = 30, ny = 30)
}
