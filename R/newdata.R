# Points to evaluate at, from what the user passes as `newdata`. When both
# the fit and the points carry coordinate names, coordinates are found by
# name (extra columns are ignored, missing ones are an error); unnamed
# points are taken by position. Row names (for 1-D fits the names of a
# vector of points) are kept as the row names of the returned matrix, and
# end up on the predictions.

has_names <- function(nm) !is.null(nm) && any(nzchar(nm) & !is.na(nm))

# Positions of the fit's coordinate names among the given names.
name_positions <- function(given, wanted, call) {
  at <- match(wanted, given)
  if (anyNA(at)) {
    absent <- wanted[is.na(at)]
    tavik_abort(sprintf("'newdata' has no coordinate%s named %s (the fit's coordinates are %s)",
                        if (length(absent) == 1L) "" else "s",
                        paste(sQuote(absent, FALSE), collapse = ", "),
                        paste(sQuote(wanted, FALSE), collapse = ", ")), call)
  }
  at
}

# The coordinates of a formula fit at the rows of a data frame: each term
# of the formula evaluated there.
formula_points <- function(newdata, model, call) {
  vars <- all.vars(model$terms)
  absent <- absent_variables(vars, newdata, environment(model$terms))
  if (length(absent)) {
    tavik_abort(sprintf("'newdata' has no column%s named %s (the variables of the formula are %s)",
                        if (length(absent) == 1L) "" else "s",
                        paste(sQuote(absent, FALSE), collapse = ", "),
                        paste(sQuote(vars, FALSE), collapse = ", ")), call)
  }
  mf <- tryCatch(stats::model.frame(model$terms, newdata, na.action = stats::na.pass),
                 error = function(e) tavik_abort(conditionMessage(e), call))
  frame_coordinates(mf, model$names, "the coordinates in 'newdata'", call)
}

prepare_points <- function(newdata, model, call) {
  d <- model$n_dim
  named <- isTRUE(model$named)
  if (is.null(newdata)) tavik_abort("'newdata' is missing", call)
  if (is_sf_points(newdata)) newdata <- sf_newdata(newdata, model, call)
  rn <- NULL
  if (is.list(newdata) && !is.null(model$terms)) {
    if (!is.data.frame(newdata)) newdata <- as.data.frame(newdata, optional = TRUE)
    rn <- frame_row_names(newdata)
    pts <- formula_points(newdata, model, call)
  } else if (is.data.frame(newdata)) {
    rn <- frame_row_names(newdata)
    if (named) newdata <- newdata[name_positions(names(newdata), model$names, call)]
    pts <- as_coordinate_matrix(newdata, "newdata", call)
  } else if (is.null(dim(newdata)) && is.numeric(newdata) && d == 1L) {
    rn <- names(newdata)
    pts <- matrix(as.double(newdata), ncol = 1L)
  } else if (is.null(dim(newdata)) && is.numeric(newdata)) {
    if (named && has_names(names(newdata))) {
      newdata <- newdata[name_positions(names(newdata), model$names, call)]
    } else if (length(newdata) != d) {
      tavik_abort(sprintf(paste("'newdata' must be a matrix or data frame with %d columns",
                                "(or one point of length %d), not a vector of length %d"),
                          d, d, length(newdata)), call)
    }
    pts <- matrix(as.double(newdata), nrow = 1L)
  } else {
    pts <- as_coordinate_matrix(newdata, "newdata", call)
    rn <- rownames(pts)
    if (named && has_names(colnames(pts))) {
      pts <- pts[, name_positions(colnames(pts), model$names, call), drop = FALSE]
    }
  }
  if (ncol(pts) != d) {
    tavik_abort(sprintf("'newdata' must have %d column%s (one per coordinate of the nodes), not %d",
                        d, if (d == 1L) "" else "s", ncol(pts)), call)
  }
  dimnames(pts) <- list(rn, model$names)
  pts
}

# Values (and gradients in the user's units) at points in the user's
# coordinates; NULL points mean the nodes. Row names go onto the result.
evaluate_user_points <- function(model, points, gradient, fill, call, clamp = FALSE) {
  if (is.null(points)) {
    pts <- model$x
    rn <- model$row_names
  } else {
    rn <- rownames(points)
    pts <- scale_points(points, model$scaling)
  }
  dimnames(pts) <- NULL
  out <- shepard_evaluate(model, pts, gradient, fill, call, clamp)
  if (gradient) out <- unscale_gradient(out, model$scaling)
  if (!is.null(rn)) {
    if (is.matrix(out)) rownames(out) <- rn else names(out) <- rn
  }
  out
}

# The nodes in the user's coordinates.
node_coordinates <- function(model) {
  out <- unscale_points(model$x, model$scaling)
  dimnames(out) <- list(NULL, model$names)
  out
}
