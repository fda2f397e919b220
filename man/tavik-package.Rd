\name{tavik-package}
\alias{tavik-package}
\alias{tavik}
\docType{package}
\title{Modified quadratic Shepard and tensor-product grid interpolation}
\description{
Interpolation of scattered data by the modified quadratic Shepard method in
two, three and any number of dimensions, and of gridded data one dimension
at a time.

Scattered data: \code{\link{shepard_fit}} fits an interpolant and
\code{\link[=predict.tavik_shepard]{predict}} evaluates it (values and
gradients, in any dimension); \code{\link{shepard_interp}} does both in one
call, also as \code{shepard_interp(x, y, z, nx, ny)} onto a grid. Optional
guards hold values to the data of the covering nodes (\code{clamp}) and
answer where no radius covers a point (\code{fill = "grow"}); \pkg{sf}
points serve as coordinates. Fits take formulas and data frames, handle missing values
(\code{na.action}), duplicated nodes (\code{duplicate}) and coordinates in
different units (\code{scale}); \code{\link{shepard_surface}} and
\code{\link[=plot.tavik_shepard]{plot}} give pictures,
\code{n_fit = "auto"} in the fit or \code{\link{shepard_cv}} chooses the counts, and the usual methods
(\code{\link[=coef.tavik_shepard]{coef}}, \code{fitted},
\code{residuals}, \code{nobs}, \code{formula}, \code{update}) work.

Gridded data: \code{\link{grid_interp}} interpolates values on a
tensor-product grid (piecewise linear, cubic spline or natural spline, with
derivatives), \code{\link{grid_interp_fun}} does the same with any R
function for the one-dimensional step, and \code{\link{interp_weights}}
returns the one-dimensional weights.

The compiled routines behind these functions are registered as \code{.C}
routines under their own names (for example
\code{.C("qshep2_", ..., PACKAGE = "tavik")}), the grid drivers
\code{grid_int} and \code{grid_int_CB} as \code{.Call} routines. Their
arguments, status codes and examples are in \link{tavik-planar-routines},
\link{tavik-trivariate-routines}, \link{tavik-mdim-routines} and
\link{tavik-grid-routines}; their calling conventions and what they do
with bad input in \link{tavik-bad-input}.

\code{vignette("tavik")} is a getting-started article.
}
\keyword{package}
