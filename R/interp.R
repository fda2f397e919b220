# One-call gridding in the habit of interp::interp(): shepard_interp(x, y,
# z, nx = 40, ny = 40) or with the output points xo, yo, returning
# list(x, y, z) ready for image(), contour() and persp().

# TRUE when shepard_interp() was called as shepard_interp(x, y, z): x, y
# and the third argument (not named newdata) are plain numeric vectors of
# one length.
interp_style_z <- function(x, y, z, call) {
  named <- names(call)
  if (!is.null(named) && "newdata" %in% named) return(FALSE)
  plain <- function(v) is.numeric(v) && is.null(dim(v)) && !is.object(v)
  plain(x) && plain(y) && plain(z) && length(x) >= 2L && length(y) == length(x) &&
    length(z) == length(x)
}

# shepard_interp(x, y, z, nx = , ny = ) grids the z of (x, y): with 'nx' or
# 'ny' given, a third argument that cannot be that z is an error, not the
# points of a 1-D fit of y on x. TRUE when it is that z.
interp_grid_z <- function(x, y, z, call) {
  named <- names(call)
  plain <- function(v) is.numeric(v) && is.null(dim(v)) && !is.object(v)
  if ((!is.null(named) && "newdata" %in% named) ||
      !(plain(x) && plain(y) && plain(z) && length(y) == length(x))) {
    tavik_abort(paste("'nx' and 'ny' size the grid of shepard_interp(x, y, z) with x, y and z",
                      "numeric vectors of one length; give no 'newdata' with them"), call)
  }
  if (length(z) != length(x)) {
    tavik_abort(sprintf("'z' must have one value per node: %.0f given for %.0f nodes",
                        as.double(length(z)), as.double(length(x))), call)
  }
  TRUE
}

# The fit of `model` (2-D) on a grid (output = "grid": xo, yo the levels,
# by default nx and ny over the nodes' range) or at the points (xo[i],
# yo[i]) (output = "points").
interp_output <- function(model, xo, yo, nx, ny, output, gradient, fill, clamp, call) {
  if (model$n_dim != 2L) {
    tavik_abort(sprintf(paste("gridding needs nodes in 2 dimensions (these have %d);",
                              "give the points to evaluate at as 'newdata'"), model$n_dim),
                call)
  }
  fit <- fit_with_hints(model, call)
  if (output == "grid") {
    s <- shepard_surface(fit, xo = xo, yo = yo, nx = nx, ny = ny, gradient = gradient,
                         fill = fill, clamp = clamp)
    attr(s, "call") <- NULL
    return(s)
  }
  if (is.null(xo) || is.null(yo) || !is.numeric(xo) || !is.numeric(yo) ||
      !is.null(dim(xo)) || !is.null(dim(yo)) || length(xo) != length(yo)) {
    tavik_abort("with output = \"points\", 'xo' and 'yo' must be numeric vectors of one length",
                call)
  }
  points <- cbind(as.double(xo), as.double(yo))
  colnames(points) <- model$names
  vals <- evaluate_user_points(fit, points, gradient, fill, call, clamp)
  out <- list(x = as.double(xo), y = as.double(yo),
              z = if (gradient) unname(vals[, 1L]) else unname(vals))
  if (gradient) out$gradient <- vals[, -1L, drop = FALSE]
  out
}
