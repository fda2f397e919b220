#' tavik: modified quadratic Shepard and tensor-product grid interpolation
#'
#' The compiled routines are registered with R under their own names and
#' are called through \code{.C} (numerical routines) and \code{.Call}
#' (the two grid drivers).
#' @keywords internal
"_PACKAGE"
