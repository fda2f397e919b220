\name{shepard_fit}
\alias{shepard_fit}
\alias{tavik_shepard}
\alias{print.tavik_shepard}
\alias{summary.tavik_shepard}
\alias{print.summary.tavik_shepard}
\alias{$.tavik_shepard}
\alias{[[.tavik_shepard}
\alias{$<-.tavik_shepard}
\alias{[[<-.tavik_shepard}
\alias{[<-.tavik_shepard}
\title{Fit a modified quadratic Shepard interpolant to scattered data}
\description{
Fits the modified quadratic Shepard interpolant to values given at
scattered points (\emph{nodes}) in any number of dimensions. At every node
a quadratic \emph{nodal function} is fitted by weighted least squares to
the data of its nearest neighbours, and a radius of influence is chosen;
the interpolant is the weighted mean of the nodal functions whose radius of
influence covers the point. It passes through the data exactly and comes
with its gradient.

The fit is done once and kept in the returned object, with an index of the
radii of influence for fast evaluation by \code{\link{predict.tavik_shepard}}.
The fitted arrays are bit-identical to those of the package's compiled fit
routines for the same nodes and counts. A fit of many nodes runs in
chunks of nodes (option \code{tavik.fit_chunk}, a whole number or \code{Inf}
for one chunk; default 20000 in 2-D, or a 64th of the nodes when that is
more): it can be
interrupted between chunks, reports progress through \pkg{progressr} when
installed, and, with a \code{future::plan()} other than sequential, spreads
the chunks over the plan's workers through \pkg{future.apply}, with
identical results; a 2-D fit then sends each worker only a tile of the
nodes (\code{\link{tavik_parallel}}).
}
\usage{
shepard_fit(x, f, n_fit = NULL, n_weight = NULL, n_cell = NULL,
            engine = c("auto", "mdim"), data = NULL, na.action = NULL,
            duplicate = c("error", "mean", "median", "first"),
            scale = c("none", "range"), clamp = FALSE, fill = NA_real_)

\method{print}{tavik_shepard}(x, digits = max(3L, getOption("digits") - 3L), ...)

\method{summary}{tavik_shepard}(object, ...)

\method{$}{tavik_shepard}(x, name)
\method{[[}{tavik_shepard}(x, i, ...)

\method{$}{tavik_shepard}(x, name) <- value
\method{[[}{tavik_shepard}(x, i, ...) <- value
\method{[}{tavik_shepard}(x, i) <- value
}
\arguments{
  \item{x}{the node coordinates, in one of these forms:
    \itemize{
      \item a formula \code{z ~ x + y} (or \code{z ~ .}) with the data
        values on the left and one coordinate per term on the right, the
        variables taken from \code{data};
      \item a numeric matrix or a data frame of numeric columns, one row
        per node and one column per dimension, or a numeric vector for one
        dimension;
      \item a numeric vector of x coordinates, as in
        \code{shepard_fit(x, y, z)}: then \code{f} holds the y coordinates
        and the third argument the data values (give the counts by name);
      \item \pkg{sf} points (an \code{sf} data frame or an \code{sfc} of
        POINT geometries): their coordinates \code{X}, \code{Y} (and
        \code{Z}). With a formula and an \code{sf} data frame as
        \code{data}, \code{.} on the right stands for the geometry's
        coordinates (\code{z ~ .}), which can also be named beside other
        columns (\code{z ~ X + Y + elev}); the coordinate reference system
        is kept and \code{predict} refuses points in another one.
    }
    For the print method, a fit.}
  \item{f}{the data values, one per node: a numeric or logical vector, or a
    one-column data frame or matrix. A matrix or data frame with several
    columns fits one field per column on the same nodes (see
    \code{\link{shepard_fields}}), as does a formula with several responses,
    \code{cbind(a, b) ~ x + y} or \code{a + b ~ x + y}. With a formula,
    \code{data} may be given here instead.}
  \item{n_fit}{number of nearest neighbours that at least enter the
    least-squares fit of each nodal function; \code{NULL} for the default,
    or \code{"auto"} to choose it (and \code{n_weight}, unless given as a
    number) from the data by cross-validation (see
    \sQuote{Automatic counts}).}
  \item{n_weight}{number of nearest neighbours that at least lie within each
    radius of influence; \code{NULL} for the default, or \code{"auto"}
    (see \code{n_fit}). Larger values give a smoother, less local
    interpolant.}
  \item{n_cell}{number of cells per axis of the grid used to find neighbours;
    \code{NULL} for the default. It affects speed only, not the result
    (except for the order in which neighbours at exactly equal distances are
    taken). The default is about three nodes per cell,
    \eqn{(n/3)^{1/d}}{(n/3)^(1/d)}; in 2 and 3 dimensions, where the nodes are clustered
    so that a node's cell holds on average more than twice as many nodes as
    it would for evenly spread nodes, it takes more cells (at most \eqn{4n}{4n}
    in all), which cuts the time the fit spends walking crowded cells. (In
    more dimensions the cells an evaluation visits grow too fast with
    \code{n_cell} for that to pay.)}
  \item{engine}{\code{"auto"} uses the dedicated 2- and 3-dimensional
    routines for 2 and 3 dimensions (the m-dimensional routines when a count
    exceeds their cap of 40) and the m-dimensional routines otherwise;
    \code{"mdim"} uses the m-dimensional routines in every case.}
  \item{data}{a data frame (or list or environment) holding the variables of
    the formula.}
  \item{na.action}{what to do with nodes whose coordinates or value are
    \code{NA}: a function such as \code{\link{na.omit}},
    \code{\link{na.exclude}} or \code{\link{na.fail}}, or its name;
    \code{NULL} means \code{getOption("na.action")}, as in \code{\link{lm}}.}
  \item{duplicate}{what to do with nodes that have the same coordinates:
    \code{"error"} stops and names the rows; \code{"mean"} and
    \code{"median"} replace them by one node with the mean or median of
    their values; \code{"first"} keeps the first of them; a function takes
    the values of one such node and returns one number.}
  \item{scale}{\code{"none"} fits in the coordinates as given;
    \code{"range"} maps every coordinate to [0, 1] by its range over the
    nodes before fitting (see Details).}
  \item{clamp, fill}{the guards that \code{predict},
    \code{\link{shepard_surface}} and \code{\link[=plot.tavik_shepard]{plot}}
    use unless told otherwise: \code{clamp = TRUE} holds each value to the
    data of the nodes whose radius covers the point, \code{fill} is what
    points covered by no radius get (a number, or \code{"grow"} for an
    answer everywhere); see \code{\link{predict.tavik_shepard}}. Both
    leave the fit itself unchanged; by default the exact interpolant is
    returned.}
  \item{digits}{number of significant digits to print.}
  \item{object}{a fit returned by \code{shepard_fit}.}
  \item{name, i}{the field (or fields) of the fit to read or replace.}
  \item{value}{the new value.}
  \item{\dots}{ignored.}
}
\details{
The nodes must be distinct (see \code{duplicate}) and must spread out in
every dimension: a fit
fails when all nodes share the value of one coordinate, and when they lie
on (or very close to) a line or a plane (or any lower-dimensional set) on
which a quadratic is not determined. Two nodes that nearly coincide while
their values differ a lot (closer than \eqn{10^{-6}}{1e-6} of the extent
of the nodes in every coordinate, with values more than 1\% of the range
of the data apart) make the interpolant very steep there; the fit warns
about them.

With \eqn{n} nodes in \eqn{d} dimensions, a nodal function has
\eqn{q = d(d+3)/2}{q = d(d+3)/2} coefficients (5 in 2-D, 9 in 3-D), so
\code{n_fit} must be at least \eqn{q}{q}, and both counts can be at most
\eqn{\min(100, n-1)}{min(100, n - 1)}. The 2-D and 3-D routines take at
most 40 neighbours: with \code{engine = "auto"} a fit with a count above 40
in 2-D or 3-D is made by the m-dimensional routines, exactly as
\code{engine = "mdim"} makes it, and \code{print} and \code{summary} say
so. At least
\eqn{q + 1}{q + 1} nodes are needed. The defaults are
\itemize{
  \item \code{n_fit = 13}, \code{n_weight = 19} in 2-D;
  \item \code{n_fit = 17}, \code{n_weight = 32} in 3-D;
  \item \code{n_fit = q + 8}, \code{n_weight = ceiling(1.5 * (q + 8))} in
    other dimensions;
}
each lowered to the largest allowed value when there are few nodes, and
\code{n_cell} close to \eqn{(n/3)^{1/d}}{(n/3)^(1/d)} (about three nodes
per cell, at least one cell, and no more cells than nodes), raised for
clustered nodes as described for \code{n_cell}. \code{n_cell^d} may not
exceed 64 times the number of nodes, nor \eqn{2^{31} - 1}{2^31 - 1}. At most
12 dimensions can be fitted: beyond, a quadratic has more coefficients than
the 100 neighbours a fit may use.

Missing values are handled by \code{na.action}; the rows it drops are kept
in the fit as \code{na.action}, as \code{\link{lm}} keeps them. Infinite
coordinates or values are errors.

The computation works with squared distances and their products (two of
them for a value, three for a gradient), so coordinates must be of moderate
magnitude: a fit is refused, with a message to rescale (or to use
\code{scale = "range"}), when the nodes span more than about
\eqn{10^{50}}{10^50} or their typical spacing is below about
\eqn{10^{-50}}{10^-50} (\eqn{10^{76}}{10^76} and \eqn{10^{-75}}{10^-75} with
the m-dimensional engine, which has no gradients).
}
\section{Scaling}{
The neighbourhoods and radii of influence are Euclidean, so coordinates in
different units (longitude in degrees beside depth in metres) make them long
and thin and the interpolant poor. With \code{scale = "none"} the fit warns
when the ranges of the coordinates differ by more than a factor of 100.
With \code{scale = "range"} every coordinate is mapped to
\eqn{u = (x - \min x) / (\max x - \min x)}{u = (x - min(x)) / (max(x) - min(x))}
over the nodes; the fit is made in \eqn{u}{u}, \code{predict} maps its
points the same way, values are unchanged and gradients are returned in the
user's units (divided by the ranges). The component \code{x} of the fit
holds the mapped coordinates.
}
\section{When to raise the counts}{
The defaults suit smooth data sampled densely. For sparse or noisy data,
or data with a trend that the few nearest neighbours do not show, larger
counts often predict much better: \code{n_fit} between 20 and 40 averages
the nodal quadratics over more data, and a larger \code{n_weight} blends
more of them at every point (smoother, less local). Very small counts make
the interpolant follow every node closely and may overshoot between them.
\code{\link{shepard_cv}} compares pairs of counts by cross-validation, and
\code{n_fit = "auto"} chooses them in the fit.
Where larger counts do not tame the overshoot, \code{clamp = TRUE} holds
the values to the data of the covering nodes (see
\code{\link{predict.tavik_shepard}}).
}
\section{Automatic counts}{
With \code{n_fit = "auto"} (or \code{n_weight = "auto"}) the counts are
chosen by 5-fold cross-validation on the nodes: each pair tried is fitted
on four folds and scored by its root-mean-square error on the fifth. The
chosen pair has the lowest error among the pairs that leave at most 0.2\%
of the held-out nodes (at least one) more uncovered than the pair that
leaves the fewest, scored at the held-out nodes that all of those cover.
With \code{clamp = TRUE} the held-out values are the clamped ones, so that
the counts suit the interpolant \code{predict} returns. The folds are fixed by the
node order (node \eqn{i}{i} goes to fold
\eqn{\lfloor 5\,\mathrm{frac}(i\phi)\rfloor + 1}{floor(5 frac(i phi)) + 1},
\eqn{\phi}{phi} the golden ratio), so the choice is reproducible and does
not use the random number generator. About 14 pairs are tried in stages:
\code{n_fit} over a range from about 0.6 to 10 times its default (up to the
cap of 100) with \code{n_weight = 1.5 n_fit}; then \code{n_weight} from 3
to 1.5 times the best \code{n_fit}; then each count between its best value
and that value's neighbours. A count given as a number is kept and only the
other is chosen. Up to 2000 nodes every fold is held out in turn; with more
nodes only as many folds as hold 2000 nodes (one fold from 10000 nodes), so
the cost is about 14 fits of 80\% of the nodes for large sets, and at most
70 for small ones: about 0.4 s for 500 nodes and 1.4 s for 2000 to 10000
nodes in 2-D on one core. Pairs that differ only in an \code{n_weight} not above
\code{n_fit} share their nodal functions, so they cost much less than a fit.
With a \code{future::plan()} other than sequential the held-out folds run on
its workers.

The chosen counts and the table of the pairs tried (held-out RMSE, mean
absolute error, nodes left uncovered, failed folds) are kept in the
component \code{counts_chosen}; \code{print} and \code{summary} say how the
counts were chosen. The fit is then exactly the fit with those counts given
as numbers. With too few nodes to cross-validate, the defaults are used.
On sparse or noisy data the choice often lies at the top of the range (100
neighbours): the method cannot average over more. Where held-out errors
are then still large, a few overshooting nodal functions usually carry
them, and \code{n_fit = "auto", clamp = TRUE} predicts much better (on the
\code{quakes} depths, a held-out RMSE of 62 instead of 147).
}
\value{
An object of class \code{"tavik_shepard"}, a list with the components
\item{x, f}{the nodes (as a double matrix, in the fit's coordinates) and the
  data (read from \code{prepared}, see below).}
\item{n_nodes, n_dim}{number of nodes and dimensions.}
\item{engine}{\code{"planar"}, \code{"trivariate"} or \code{"mdim"}: the
  routines used.}
\item{n_fit, n_weight, n_cell}{the counts used.}
\item{engine_asked}{the \code{engine} argument as matched.}
\item{engine_reason}{\code{NULL}, or why a 2-D or 3-D fit uses the
  m-dimensional routines.}
\item{counts_chosen}{\code{NULL}, or for automatic counts a list of
  \code{how} they were chosen and the \code{table} of the pairs tried.}
\item{names}{the coordinate names (the column names of \code{x} or the
  terms of the formula, else \code{x1}, \code{x2}, \dots).}
\item{named}{whether the user gave coordinate names; points are then
  matched by name.}
\item{scaling}{\code{NULL}, or with \code{scale = "range"} a list of the
  lower ends \code{lower} and ranges \code{width} of the coordinates.}
\item{formula, terms}{the formula and its terms for a formula fit, else
  \code{NULL}.}
\item{na.action}{the rows dropped for missing values, or \code{NULL}.}
\item{merged}{the number of duplicated rows merged, or \code{NULL}.}
\item{row_names}{the row names of the nodes, or \code{NULL}.}
\item{radius_max, radius_sq}{the largest radius of influence and the
  squared radius of every node.}
\item{coef}{matrix of the nodal-function coefficients, one row per node: the
  quadratic terms (products of coordinate offsets from the node, in the order
  (1,1), (1,2), (2,2), (1,3), \dots) then the linear terms, which form the
  gradient of the nodal function at its node (see \code{\link{coef.tavik_shepard}}
  for them in the user's units).}
\item{grid}{the cell grid: lower corner, cell sizes, list heads and links
  (built again from the nodes on access).}
\item{call}{the call.}
\item{prepared}{the fitted arrays, in the internal order of the evaluation
  index, with the index itself (for two or three coordinates also the cell
  lists that \code{predict} reads the candidate nodes of each point from,
  about 30 or 60 bytes per node); read by \code{predict}.}
\item{x_colnames, check_sample}{the column names the nodes came with, and
  a few nodes of \code{prepared} as the fit left them (for the check of
  edited fits).}
\item{clamp, fill}{the guards set at fit time.}
\item{crs}{for nodes from \pkg{sf} points their coordinate reference
  system, else \code{NULL}.}
Each fitted array is kept once, in \code{prepared}: \code{fit$x},
\code{fit$f}, \code{fit$radius_sq}, \code{fit$coef} and \code{fit$grid}
(also with \code{[[}) give them in the order of the nodes as given,
built on each access (so \code{names(fit)} does not list them, and for
many nodes it pays to read one once). The fields that the fit depends on
(\code{x}, \code{f}, the counts, \code{engine}, \code{scaling}, the radii,
\code{coef}, \code{grid} and \code{prepared}) are not to be edited: an
assignment that changes one of them (\code{fit$f <- 2 * fit$f}) is recorded
in the attribute \code{"edited"}, and \code{predict}, \code{shepard_surface}
and \code{plot} then refuse the object with a message to fit the nodes again
(\code{update(fit, f = ...)} does that). Other fields, such as \code{call},
\code{names}, the guards \code{clamp} and \code{fill} or fields of your own,
can be changed freely.
\code{summary} returns an object of class \code{"summary.tavik_shepard"}
with the counts, the quartiles of the radii of influence and of the data,
the bounding box of the nodes, and in \code{surface} how the exact
interpolant behaves over that box, from 10000 points spread evenly over it
(a Halton sequence): the share of them that some radius of influence
covers (\code{covered}), the range of the values there (\code{values})
against that of the data (\code{data}), the share of covered points
outside the data range (\code{outside}) and how far beyond it the values
reach (\code{beyond}). A large \code{beyond} calls for larger counts or
for \code{clamp = TRUE}; a \code{covered} well below 1 inside the data's
region for \code{fill = "grow"}.
}
\seealso{\code{\link{predict.tavik_shepard}} to evaluate the fit,
\code{\link{shepard_surface}} and \code{\link{plot.tavik_shepard}} for
pictures, \code{\link{coef.tavik_shepard}} for the other methods,
\code{\link{shepard_cv}} to choose the counts, \code{\link{shepard_interp}}
to fit and evaluate in one call, and \link{tavik-planar-routines} for the
compiled routines.}
\examples{
set.seed(1)
x <- matrix(runif(200), ncol = 2, dimnames = list(NULL, c("u", "v")))
f <- exp(-((x[, 1] - 0.5)^2 + (x[, 2] - 0.5)^2) / 0.1)
fit <- shepard_fit(x, f)
fit
summary(fit)
# Counts chosen from the data
shepard_fit(depth ~ long + lat, data = quakes, duplicate = "mean", n_fit = "auto")
predict(fit, rbind(c(0.5, 0.5), c(0.2, 0.8)))

# A formula and a data frame; columns of newdata are found by name
df <- data.frame(u = x[, 1], v = x[, 2], f = f)
fit <- shepard_fit(f ~ u + v, data = df)
predict(fit, data.frame(v = 0.8, u = 0.2))

# Raw data: duplicated epicentres merged, coordinates of different units
# scaled to [0, 1]
quake_fit <- shepard_fit(depth ~ long + lat + mag, data = quakes,
                         duplicate = "mean", scale = "range")
predict(quake_fit, data.frame(long = 180, lat = -20, mag = 4.5))

# Guards: values held to the data, an answer everywhere
guarded <- shepard_fit(depth ~ long + lat, data = quakes, duplicate = "mean",
                       clamp = TRUE, fill = "grow")
summary(guarded)

# Three dimensions, with the gradient
x3 <- matrix(runif(600), ncol = 3)
fit3 <- shepard_fit(x3, rowSums(x3^2))
predict(fit3, c(0.5, 0.5, 0.5), gradient = TRUE)
}
\keyword{smooth}
\keyword{spatial}
