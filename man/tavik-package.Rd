\name{tavik-package}
\alias{tavik-package}
\alias{tavik}
\docType{package}
\title{Modified quadratic Shepard and tensor-product grid interpolation}
\description{
Compiled routines for scattered-data interpolation by the modified
quadratic Shepard method in two, three and any number of dimensions, and
for interpolation of gridded data one dimension at a time through R
callbacks. The numerical routines are registered as \code{.C} routines
under their own names (for example \code{.C("qshep2_", ..., PACKAGE = "tavik")}),
the grid drivers \code{grid_int} and \code{grid_int_CB} as \code{.Call}
routines.
}
\keyword{package}
