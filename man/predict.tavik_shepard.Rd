\name{predict.tavik_shepard}
\alias{predict.tavik_shepard}
\title{Evaluate a modified quadratic Shepard interpolant}
\description{
Values (and gradients) of an interpolant fitted by
\code{\link{shepard_fit}} at new points.
}
\usage{
\method{predict}{tavik_shepard}(object, newdata, gradient = FALSE, fill = NULL, clamp = NULL,
        ...)
}
\arguments{
  \item{object}{a fit returned by \code{\link{shepard_fit}}.}
  \item{newdata}{the points: a numeric matrix or data frame with one row per
    point and one column per dimension, or, for a fit in more than one
    dimension, a single point as a vector; also \pkg{sf} points (an
    \code{sf} data frame or an \code{sfc} of POINT geometries, see
    Details). For one dimension a vector of
    points. For a formula fit, a data frame in which the terms of the
    formula are evaluated. If missing, the interpolant is evaluated at the
    nodes (and returns the data; with \code{na.action = na.exclude} padded
    with \code{NA} at the dropped rows, as \code{\link{fitted}} is).}
  \item{gradient}{if \code{TRUE}, also return the gradient (the analytic
    partial derivatives of the interpolant), in any dimension.}
  \item{fill}{what to return at points that lie outside the radius of
    influence of every node, where the interpolant is not defined: a number
    (\code{NA} by default), or \code{"grow"} for the answer the interpolant
    gives with all radii grown by one factor until the point is covered (see
    Details). \code{NULL} (the default) takes the \code{fill} set in
    \code{\link{shepard_fit}}, \code{NA} unless set there.}
  \item{clamp}{if \code{TRUE}, hold each value to the range of the data of
    the nodes whose radius of influence covers the point (see Details).
    \code{NULL} (the default) takes the \code{clamp} set in
    \code{\link{shepard_fit}}, \code{FALSE} unless set there.}
  \item{\dots}{not used; arguments given here are reported in a warning.}
}
\details{
When both the fit and \code{newdata} carry coordinate names (column names
of a matrix or data frame, names of a vector), the coordinates are found by
name: their order does not matter, other columns are ignored, and a missing
coordinate is an error that names it. Unnamed points are taken by position.
Row names of \code{newdata} (for a 1-D fit the names of a vector of points)
become the names of the result (the row names of the matrix with
\code{gradient = TRUE}); the automatic row names 1, 2, \dots of a data
frame are not carried. For a fit with \code{scale = "range"} the points are
mapped like the nodes and the gradient comes back in the user's units.
For \pkg{sf} points, the geometry gives the coordinates \code{X}, \code{Y}
(and \code{Z}) beside the attribute columns: a fit whose coordinates (or
formula variables) are found among them by name uses them, otherwise the
geometry's coordinates are taken in the fit's order. Points in another
coordinate reference system than an \code{sf} fit's are refused.

Every node influences the interpolant only within its radius of influence.
A point outside all of them has no interpolated value and gets
\code{fill}; a point with a missing or infinite coordinate gets \code{NA}.
Uncovered points occur outside the nodes' hull, but also inside it, in
gaps between groups of nodes wider than the radii there: on the
\code{quakes} data (long, lat), about a third of the nodes' bounding box
and one point in ten of a grid inside the hull is uncovered with the
default counts. \code{summary()} of the fit reports the share of the box
that is covered.

\code{fill = "grow"} gives an answer at every point: the nodal function
(the local quadratic) of the node whose radius comes nearest to covering
the point, that is the node with the smallest ratio of its distance to its
radius. Growing all radii by one factor, that node is the first to cover
the point, so this is the limit of the interpolant with the radii grown
until the point is covered; at the edge of the covered region it meets the
interpolant, which there is the nodal function of the one node whose
radius ends there. Far from the nodes a quadratic grows without bound:
combine it with \code{clamp = TRUE}, which then gives the point that node's
data value.

\code{clamp = TRUE} is a guard against overshoot. The interpolant passes
through the data but between the nodes it blends local quadratics, which on
sparse, noisy or unevenly spread data (stations, boreholes, surveys) can
swing far beyond the data: on \code{quakes}, depths from 40 to 680, the
surface over the nodes' box runs from about -16000 to 26000.
\code{summary()} reports how far the surface leaves the data range. With
\code{clamp = TRUE} each value is held to the smallest and largest data
value of the nodes whose radius covers the point (the nodes it blends), and
where a value is held the gradient is 0, consistent with what is returned.
The guarded surface is no longer smooth: it has flat parts where it is held
and can step where a node's radius begins. Use it when values must stay
plausible (depths, concentrations, rainfall); leave it off (the default,
the exact interpolant) for smooth data sampled densely enough, or when
derivatives matter. Values and gradients the guards do not change are
bit-identical to those without them.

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
sequential, with identical results: each worker evaluates a strip of the
points, reading the fit in place (forked, \code{multicore} workers) or
receiving the nodes that reach the strip; for other than forked workers only
with at least \code{tavik.strip_ratio} points per node (default 2)
(\code{\link{tavik_parallel}}). The option
\code{tavik.predict_chunk} sets the number of points per chunk (default
100000; a whole number, or \code{Inf} for one chunk).
}
\value{
With \code{gradient = FALSE}, a numeric vector with one value per point.
With \code{gradient = TRUE}, a matrix with one row per point and the columns
\code{value} and \code{d_<name>} for each coordinate (the partial
derivatives).
}
\seealso{\code{\link{shepard_fit}}, \code{\link{shepard_interp}},
\code{\link{shepard_surface}} for values on a grid.}
\examples{
set.seed(2)
x <- matrix(runif(300), ncol = 2)
fit <- shepard_fit(x, sin(4 * x[, 1]) * x[, 2])
p <- rbind(c(0.3, 0.4), c(0.7, 0.7), c(5, 5))
predict(fit, p)              # the far point gets NA
predict(fit, p, fill = 0)
predict(fit, p, fill = "grow")
predict(fit, p, gradient = TRUE)

# Held to the data of the covering nodes
q <- shepard_fit(depth ~ long + lat, data = quakes, duplicate = "mean")
range(predict(q, data.frame(long = 170:185, lat = -20)), na.rm = TRUE)
range(predict(q, data.frame(long = 170:185, lat = -20), clamp = TRUE, fill = "grow"))
all.equal(predict(fit), fit$f)

# Named coordinates are matched by name
colnames(x) <- c("a", "b")
fit <- shepard_fit(x, sin(4 * x[, 1]) * x[, 2])
predict(fit, c(b = 0.4, a = 0.3)) == predict(fit, c(0.3, 0.4))
predict(fit, data.frame(b = c(0.4, 0.7), a = c(0.3, 0.7), row.names = c("p", "q")))
}
\keyword{smooth}
