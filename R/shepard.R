# Scattered-data interpolation by the modified quadratic Shepard method:
# shepard_fit() fits the nodal quadratics and radii of influence,
# predict() evaluates the interpolant (and in 2-D/3-D its gradient), and
# shepard_interp() does both in one call.
#
# The interpolant at p is sum(w_k Q_k(p)) / sum(w_k) over the nodes k whose
# radius of influence R_k covers p, with w_k = ((R_k - d_k) / (R_k d_k))^2.
# The fit and the evaluation of the fitted object are in prepared.R.

# Per family: the cap on neighbours and the number of coefficients of a
# nodal function (the smallest n_fit).
shepard_limits <- function(engine, d) {
  n_coef <- as.integer(d * (d + 3L) / 2L)
  cap <- if (engine == "mdim") 100L else 40L
  list(cap = cap, n_coef = n_coef)
}

largest_n_cell <- function(d) {
  top <- 2^31 - 1
  k <- floor(top^(1 / d))
  while ((k + 1)^d <= top) k <- k + 1
  while (k > 1 && k^d > top) k <- k - 1
  as.integer(k)
}

# Default counts: the usual 13/19 neighbours in 2-D and 17/32 in 3-D; in
# other dimensions n_coef + 8 for the fit and 1.5 times that for the
# weights. All capped at min(cap, n - 1). About three nodes per cell.
shepard_defaults <- function(n, d, engine) {
  lim <- shepard_limits(engine, d)
  top <- min(lim$cap, n - 1L)
  wanted <- if (d == 2L) c(13L, 19L) else if (d == 3L) c(17L, 32L) else {
    nf <- lim$n_coef + 8L
    c(nf, as.integer(ceiling(1.5 * nf)))
  }
  n_cell <- max(1, round((n / 3)^(1 / d)))
  while (n_cell > 1 && n_cell^d > n) n_cell <- n_cell - 1
  list(n_fit = as.integer(min(wanted[1], top)), n_weight = as.integer(min(wanted[2], top)),
       n_cell = as.integer(min(n_cell, largest_n_cell(d))))
}

coordinate_names <- function(x) {
  nm <- colnames(x)
  if (is.null(nm) || anyNA(nm) || any(nm == "") || anyDuplicated(nm)) {
    nm <- paste0("x", seq_len(ncol(x)))
  }
  nm
}

# Names of the nodal-function coefficients, in the order the routines
# store them: products (1,1), (1,2), (2,2), (1,3), ... then the linear terms.
coefficient_names <- function(nm) {
  d <- length(nm)
  quad <- unlist(lapply(seq_len(d), function(j) {
    vapply(seq_len(j), function(i) if (i == j) paste0(nm[i], "^2") else
      paste0(nm[i], ":", nm[j]), character(1))
  }))
  c(quad, nm)
}

status_message <- function(status, engine, d) {
  switch(as.character(status),
         "1" = "the fit routine rejected the counts 'n_fit', 'n_weight' or 'n_cell'",
         "2" = paste("two nodes coincide or are too close to be told apart;",
                     "remove or merge the duplicated rows of 'x'"),
         "3" = if (d == 1L) {
           paste("the nodes are too unevenly spread: the least-squares fit of a quadratic",
                 "at some node is too ill-conditioned")
         } else {
           paste0("the nodes are degenerate: they lie on (or very close to) a ",
                  if (d == 2L) "line" else "line or plane",
                  ", so a quadratic cannot be fitted at some node; the nodes must spread ",
                  "out in all ", d, " dimensions (if they do, rescale the coordinates ",
                  "to similar ranges)")
         },
         sprintf("the fit routine failed with unexpected status %d", status))
}

# Validates nodes, data and counts and resolves the defaults. Returns the
# pieces that a fit or a batch needs.
prepare_shepard <- function(x, f, n_fit, n_weight, n_cell, engine, call) {
  if (missing(x) || is.null(x)) tavik_abort("'x' (the node coordinates) is missing", call)
  if (missing(f) || is.null(f)) tavik_abort("'f' (the data values) is missing", call)
  x <- as_coordinate_matrix(x, "x", call)
  n <- nrow(x)
  d <- ncol(x)
  if (d < 1L) tavik_abort("'x' must have at least one column", call)
  bad <- nonfinite_rows(x)
  if (length(bad)) {
    tavik_abort(sprintf("'x' must contain finite values only; NA, NaN or Inf in row %s",
                        which_list(bad)), call)
  }
  if (!is.numeric(f) || !is.null(dim(f)) && !(length(dim(f)) == 2L && ncol(f) == 1L)) {
    tavik_abort("'f' must be a numeric vector", call)
  }
  f <- as.double(f)
  if (length(f) != n) {
    tavik_abort(sprintf("'f' must have one value per row of 'x': %d values for %d nodes",
                        length(f), n), call)
  }
  bad <- which(!is.finite(f))
  if (length(bad)) {
    tavik_abort(sprintf("'f' must contain finite values only; NA, NaN or Inf at %s",
                        which_list(bad)), call)
  }

  engine <- match.arg_tavik(engine, c("auto", "mdim"), "engine", call)
  engine <- if (engine == "mdim" || !(d %in% c(2L, 3L))) "mdim" else
    if (d == 2L) "planar" else "trivariate"

  lim <- shepard_limits(engine, d)
  top <- min(lim$cap, n - 1L)
  if (top < lim$n_coef) {
    tavik_abort(sprintf(paste("too few nodes in 'x': %d given, a fit in %d dimension%s",
                              "needs at least %d"),
                        n, d, if (d == 1L) "" else "s", lim$n_coef + 1L), call)
  }

  flat <- which(apply(x, 2L, function(col) max(col) == min(col)))
  if (length(flat)) {
    nm <- coordinate_names(x)
    tavik_abort(sprintf(paste("all nodes have the same value of coordinate %s of 'x';",
                              "the nodes must spread out in every dimension"),
                        paste(sQuote(nm[flat], FALSE), collapse = ", ")), call)
  }

  dup <- which(duplicated(x))
  if (length(dup)) {
    shown <- dup[seq_len(min(length(dup), 5L))]
    pairs <- vapply(shown, function(i) {
      j <- which(rowSums(x == rep(x[i, ], each = n)) == d)[1]
      sprintf("row %d repeats row %d", i, j)
    }, character(1))
    more <- if (length(dup) > 5L) sprintf(" (and %d more)", length(dup) - 5L) else ""
    tavik_abort(sprintf("'x' has duplicated nodes: %s%s; remove or merge them",
                        paste(pairs, collapse = ", "), more), call)
  }

  defaults <- shepard_defaults(n, d, engine)
  top_reason <- sprintf("min(%d, number of nodes - 1)", lim$cap)
  n_fit <- if (is.null(n_fit)) defaults$n_fit else
    check_count(n_fit, "n_fit", lim$n_coef, top, call, top_reason)
  n_weight <- if (is.null(n_weight)) defaults$n_weight else
    check_count(n_weight, "n_weight", 1L, top, call, top_reason)
  n_cell <- if (is.null(n_cell)) defaults$n_cell else
    check_count(n_cell, "n_cell", 1L, largest_n_cell(d), call,
                sprintf("n_cell^%d cells must not exceed 2^31 - 1", d))

  list(x = x, f = f, n_nodes = n, n_dim = d, engine = engine,
       n_fit = n_fit, n_weight = n_weight, n_cell = n_cell,
       names = coordinate_names(x))
}

match.arg_tavik <- function(value, choices, name, call) {
  if (identical(value, choices)) return(choices[1])
  if (!is.character(value) || length(value) != 1L || !(value %in% choices)) {
    tavik_abort(sprintf("'%s' must be one of %s", name,
                        paste(dQuote(choices, FALSE), collapse = ", ")), call)
  }
  value
}

shepard_fit <- function(x, f, n_fit = NULL, n_weight = NULL, n_cell = NULL,
                        engine = c("auto", "mdim")) {
  call <- sys.call()
  model <- prepare_shepard(x, f, n_fit, n_weight, n_cell, engine, call)
  shepard_fit_model(model, call)
}

# Points as an n_eval x d matrix. Columns are matched by name when both the
# fit and the points carry the coordinate names; a plain vector is one
# point when d > 1 and a set of points when d = 1.
prepare_points <- function(newdata, model, call) {
  d <- model$n_dim
  if (is.null(newdata)) tavik_abort("'newdata' is missing", call)
  if (d > 1L && is.null(dim(newdata)) && !is.data.frame(newdata) && is.numeric(newdata)) {
    if (length(newdata) != d) {
      tavik_abort(sprintf(paste("'newdata' must be a matrix or data frame with %d columns",
                                "(or one point of length %d), not a vector of length %d"),
                          d, d, length(newdata)), call)
    }
    newdata <- matrix(newdata, nrow = 1L)
  }
  pts <- as_coordinate_matrix(newdata, "newdata", call)
  given <- colnames(pts)
  if (!is.null(given) && !is.null(colnames(model$x)) && all(model$names %in% given) &&
      identical(colnames(model$x), model$names)) {
    pts <- pts[, model$names, drop = FALSE]
  }
  if (ncol(pts) != d) {
    tavik_abort(sprintf("'newdata' must have %d column%s (one per coordinate of the nodes), not %d",
                        d, if (d == 1L) "" else "s", ncol(pts)), call)
  }
  pts
}

check_flag <- function(value, name, call) {
  if (!is.logical(value) || length(value) != 1L || is.na(value)) {
    tavik_abort(sprintf("'%s' must be TRUE or FALSE", name), call)
  }
  value
}

check_fill <- function(fill, call) {
  if (!(is.numeric(fill) || is.logical(fill) && all(is.na(fill))) || length(fill) != 1L) {
    tavik_abort("'fill' must be a single number (or NA)", call)
  }
  as.double(fill)
}

# Evaluates the interpolant of `model` (a fit of shepard_fit(), or the
# model list of prepare_shepard(), which is fitted first) at the rows of
# `points`. Rows with a non-finite coordinate give NA; rows covered by no
# radius of influence give `fill`.
shepard_evaluate <- function(model, points, gradient, fill, call) {
  if (!inherits(model, "tavik_shepard")) model <- shepard_fit_model(model, call)
  check_shepard_object(model, call)
  d <- model$n_dim
  if (!is.matrix(points) || !is.double(points) || ncol(points) != d) {
    tavik_abort(sprintf("the points must be a double matrix with %d columns", d), call)
  }
  n_all <- nrow(points)
  bad <- nonfinite_rows(points)
  pts <- if (length(bad)) points[-bad, , drop = FALSE] else points
  res <- prepared_evaluate(model, pts, gradient)
  vals <- res$values
  covered <- res$covered
  if (any(!is.finite(vals[covered, ]))) {
    warning(simpleWarning(paste(
      "some interpolated values are not finite: the coordinates are too large or too",
      "small in magnitude for the computation (squared distances overflow); rescale them"),
      call))
  }
  if (!all(covered)) vals[!covered, ] <- fill
  out <- if (length(bad)) {
    full <- matrix(NA_real_, n_all, ncol(vals))
    full[-bad, ] <- vals
    full
  } else {
    vals
  }
  if (!gradient) return(as.vector(out))
  colnames(out) <- c("value", paste0("d_", model$names))
  out
}

predict.tavik_shepard <- function(object, newdata, gradient = FALSE, fill = NA_real_, ...) {
  call <- sys.call()
  check_shepard_object(object, call)
  gradient <- check_flag(gradient, "gradient", call)
  fill <- check_fill(fill, call)
  points <- if (missing(newdata)) object$x else prepare_points(newdata, object, call)
  shepard_evaluate(object, points, gradient, fill, call)
}

shepard_interp <- function(x, f, newdata, n_fit = NULL, n_weight = NULL, n_cell = NULL,
                           engine = c("auto", "mdim"), gradient = FALSE, fill = NA_real_) {
  call <- sys.call()
  gradient <- check_flag(gradient, "gradient", call)
  fill <- check_fill(fill, call)
  model <- prepare_shepard(x, f, n_fit, n_weight, n_cell, engine, call)
  if (missing(newdata)) tavik_abort("'newdata' (the points to evaluate at) is missing", call)
  points <- prepare_points(newdata, model, call)
  shepard_evaluate(model, points, gradient, fill, call)
}

engine_label <- function(engine) {
  switch(engine, planar = "planar routines", trivariate = "trivariate routines",
         mdim = "m-dimensional routines")
}

print.tavik_shepard <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Modified quadratic Shepard interpolant\n")
  cat(sprintf("  %d nodes in %d dimension%s (%s)\n", x$n_nodes, x$n_dim,
              if (x$n_dim == 1L) "" else "s", engine_label(x$engine)))
  cat(sprintf("  n_fit = %d, n_weight = %d, n_cell = %d\n", x$n_fit, x$n_weight, x$n_cell))
  cat("  largest radius of influence:", format(x$radius_max, digits = digits), "\n")
  invisible(x)
}

summary.tavik_shepard <- function(object, ...) {
  radius <- sqrt(object$radius_sq)
  box <- apply(object$x, 2L, range)
  dimnames(box) <- list(c("min", "max"), object$names)
  structure(list(
    n_nodes = object$n_nodes, n_dim = object$n_dim, engine = object$engine,
    n_fit = object$n_fit, n_weight = object$n_weight, n_cell = object$n_cell,
    radius = stats::quantile(radius, names = TRUE),
    data = stats::quantile(object$f, names = TRUE),
    box = box,
    nodes_per_cell = object$n_nodes / as.double(object$n_cell)^object$n_dim,
    call = object$call), class = "summary.tavik_shepard")
}

print.summary.tavik_shepard <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  if (!is.null(x$call)) {
    cat("Call:\n")
    print(x$call)
    cat("\n")
  }
  cat(sprintf("Modified quadratic Shepard interpolant, %d nodes in %d dimension%s (%s)\n",
              x$n_nodes, x$n_dim, if (x$n_dim == 1L) "" else "s", engine_label(x$engine)))
  cat(sprintf("n_fit = %d, n_weight = %d, n_cell = %d (%s nodes per cell on average)\n\n",
              x$n_fit, x$n_weight, x$n_cell, format(x$nodes_per_cell, digits = digits)))
  cat("Radii of influence:\n")
  print(x$radius, digits = digits)
  cat("\nData values:\n")
  print(x$data, digits = digits)
  cat("\nBounding box of the nodes:\n")
  print(x$box, digits = digits)
  invisible(x)
}
