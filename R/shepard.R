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

# Largest n_cell with n_cell^d <= top (by default 2^31 - 1, the most
# entries an array can hold).
largest_n_cell <- function(d, top = 2^31 - 1) {
  k <- floor(top^(1 / d))
  while ((k + 1)^d <= top) k <- k + 1
  while (k > 1 && k^d > top) k <- k - 1
  as.integer(k)
}

# Default counts: the usual 13/19 neighbours in 2-D and 17/32 in 3-D; in
# other dimensions n_coef + 8 for the fit and 1.5 times that for the
# weights. All capped at min(cap, n - 1). About three nodes per cell from
# the number of nodes; then, in 2-D and 3-D and given the nodes x, more
# cells while a node's cell holds on average over twice what it holds for
# uniform nodes (4, the node included), up to 4 n cells: clustered nodes
# then share their cells with fewer others, and the fit's searches walk
# fewer of them. In more dimensions an evaluation's walk over the cells
# within radius_max grows too fast with n_cell for this to pay.
shepard_defaults <- function(n, d, engine, x = NULL, bounds = NULL) {
  lim <- shepard_limits(engine, d)
  top <- min(lim$cap, n - 1L)
  wanted <- if (d == 2L) c(13L, 19L) else if (d == 3L) c(17L, 32L) else {
    nf <- lim$n_coef + 8L
    c(nf, as.integer(ceiling(1.5 * nf)))
  }
  n_cell <- max(1, round((n / 3)^(1 / d)))
  while (n_cell > 1 && n_cell^d > n) n_cell <- n_cell - 1
  n_cell <- min(n_cell, largest_n_cell(d))
  if (!is.null(x) && d %in% 2:3) {
    if (is.null(bounds)) bounds <- column_bounds(x)
    most <- min(floor((4 * n)^(1 / d) + 1e-9), largest_n_cell(d))
    for (round in 1:4) {
      crowd <- cell_crowding(x, n_cell, bounds)
      if (!is.finite(crowd) || crowd <= 8) break
      more <- min(most, floor(n_cell * (crowd / 4)^(1 / d)))
      if (more <= 1.1 * n_cell) break
      n_cell <- more
    }
  }
  list(n_fit = as.integer(min(wanted[1], top)), n_weight = as.integer(min(wanted[2], top)),
       n_cell = as.integer(n_cell))
}

# Mean number of nodes in a node's cell (the node included) on a grid of
# n_cell cells per axis over the bounding box of the rows of x, binned as
# the routines bin them; NA when an axis has no extent. `bounds` are the
# column bounds of x.
cell_crowding <- function(x, n_cell, bounds = column_bounds(x)) {
  cell <- 0
  for (j in rev(seq_len(ncol(x)))) {
    lo <- bounds$lower[[j]]
    size <- (bounds$upper[[j]] - lo) / n_cell
    if (!(size > 0)) return(NA_real_)
    i <- pmin(floor((x[, j] - lo) / size), n_cell - 1)
    cell <- cell * n_cell + i
  }
  # The callers keep n_cell^d within a few times n: a count per cell.
  counts <- tabulate(cell + 1, nbins = n_cell^ncol(x))
  sum(as.double(counts)^2) / nrow(x)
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
         "4" = paste("not enough memory for the evaluation points; evaluate them in",
                     "smaller batches"),
         sprintf("the fit routine failed with unexpected status %d", status))
}

# Evaluation multiplies squared distances: two for a value, three for a
# gradient (2-D and 3-D fits of the default engines). These products must
# stay within the normal range of doubles for distances from the typical
# spacing of the nodes up to the diameter of their bounding box; otherwise
# they overflow, or underflow and lose all precision, and a fit could not
# be evaluated. Such coordinates are refused before the fit. `bounds` are
# the column bounds of the n nodes.
check_coordinate_scale <- function(bounds, n, engine, call) {
  factors <- if (engine == "mdim") 2 else 3
  largest <- 2^(floor(1020 / (2 * factors)) - 1)
  smallest <- 2^(4 - floor(1022 / (2 * factors)))
  # Halves keep the range of finite coordinates finite.
  ranges <- bounds$upper / 2 - bounds$lower / 2
  top <- max(ranges)
  diameter <- 2 * top * sqrt(sum((ranges / top)^2))
  spacing <- diameter / n^(1 / length(ranges))
  advice <- "rescale the coordinates (or use scale = \"range\")"
  if (!(diameter <= largest)) {
    tavik_abort(sprintf(paste("the coordinates in 'x' are too large in magnitude: the nodes",
                              "span a distance of %s, more than the %s the computation",
                              "allows (products of squared distances would overflow); %s"),
                        format(diameter, digits = 3), format(largest, digits = 3), advice),
                call)
  }
  if (!(spacing >= smallest)) {
    tavik_abort(sprintf(paste("the coordinates in 'x' are too small in magnitude: the typical",
                              "spacing of the nodes is %s, less than the %s the computation",
                              "needs (products of squared distances would underflow and",
                              "lose all precision); %s"),
                        format(spacing, digits = 3), format(smallest, digits = 3), advice),
                call)
  }
  invisible(NULL)
}

# Validates nodes, data and counts and resolves the defaults. Returns the
# pieces that a fit or a batch needs: the nodes in the fit's own
# coordinates (scaled when scale = "range") and how to map points into them.
prepare_shepard <- function(x, f, n_fit, n_weight, n_cell, engine, call, data = NULL,
                            na.action = NULL, duplicate = "error", scale = "none",
                            clamp = FALSE) {
  duplicate <- check_duplicate(duplicate, call)
  scale <- check_scale(scale, call)
  nodes <- node_inputs(x, f, n_fit, n_weight, data, call)
  response_in_x <- response_columns(nodes)
  nodes <- apply_na_action(nodes, na.action, call)
  check_finite_nodes(nodes, call)
  nodes <- merge_duplicates(nodes, duplicate, call)
  x <- nodes$x
  f <- nodes$f
  n_fit <- nodes$n_fit
  n_weight <- nodes$n_weight
  n <- nrow(x)
  d <- ncol(x)

  engine_choice <- match_choice(engine, c("auto", "mdim"), "engine", call)
  engine <- if (engine_choice == "mdim" || !(d %in% c(2L, 3L))) "mdim" else
    if (d == 2L) "planar" else "trivariate"

  lim <- shepard_limits(engine, d)
  top <- min(lim$cap, n - 1L)
  if (lim$n_coef > lim$cap) {
    # d(d + 3)/2 <= cap holds up to this d.
    most <- floor((sqrt(8 * lim$cap + 9) - 3) / 2)
    tavik_abort(sprintf(paste("the method cannot fit a quadratic in %d dimensions: it has %d",
                              "coefficients, more than the at most %d neighbours each fit",
                              "uses (at most %d dimensions are possible)"),
                        d, lim$n_coef, lim$cap, most), call)
  }
  if (top < lim$n_coef) {
    tavik_abort(sprintf(paste("too few nodes in 'x': %d given, a fit in %d dimension%s",
                              "needs at least %d"),
                        n, d, if (d == 1L) "" else "s", lim$n_coef + 1L), call)
  }

  bounds <- column_bounds(x)
  flat <- which(bounds$upper == bounds$lower)
  if (length(flat)) {
    nm <- coordinate_names(x)
    tavik_abort(sprintf(paste("all nodes have the same value of coordinate %s of 'x';",
                              "the nodes must spread out in every dimension"),
                        paste(sQuote(nm[flat], FALSE), collapse = ", ")), call)
  }
  warn_near_duplicates(nodes, bounds, call)
  ranges <- coordinate_ranges(bounds)
  if (scale == "none") warn_mixed_units(ranges$width, coordinate_names(x), call)
  scaling <- if (scale == "range") ranges else NULL
  names_used <- coordinate_names(x)
  x <- scale_points(x, scaling)
  # On the coordinates the routines receive.
  if (!is.null(scaling)) bounds <- column_bounds(x)
  check_coordinate_scale(bounds, n, engine, call)

  defaults <- shepard_defaults(n, d, engine, x, bounds)
  cap <- counts_cap(engine_choice, d)
  top_reason <- sprintf("min(%d, number of nodes - 1)", cap)
  auto <- is_auto(n_fit) || is_auto(n_weight)
  n_fit <- if (is.null(n_fit)) if (auto) "auto" else defaults$n_fit else if (is_auto(n_fit))
    n_fit else check_count(auto_or_count(n_fit, "n_fit", call), "n_fit", lim$n_coef,
                           min(cap, n - 1L), call, top_reason)
  n_weight <- if (is.null(n_weight)) if (auto) "auto" else defaults$n_weight else
    if (is_auto(n_weight)) n_weight else
      check_count(auto_or_count(n_weight, "n_weight", call), "n_weight", 1L, min(cap, n - 1L),
                  call, top_reason)
  chosen <- if (auto) choose_counts(x, f, n_fit, n_weight, engine_choice, clamp) else NULL
  if (auto) {
    n_fit <- chosen$n_fit
    n_weight <- chosen$n_weight
  }
  engine <- counts_engine(engine, n_fit, n_weight)
  # Far more cells than nodes only cost memory and time: at most 64 per node.
  n_cell <- if (is.null(n_cell)) defaults$n_cell else
    check_count(n_cell, "n_cell", 1L, largest_n_cell(d, min(2^31 - 1, 64 * n)), call,
                sprintf("n_cell^%d cells must not exceed 64 times the number of nodes or 2^31 - 1",
                        d))

  list(x = x, f = f, n_nodes = n, n_dim = d, engine = engine,
       n_fit = n_fit, n_weight = n_weight, n_cell = n_cell,
       engine_asked = engine_choice, engine_reason = engine_reason(engine_choice, engine, d),
       counts_chosen = chosen[c("how", "table")],
       names = names_used, named = nodes$named, scaling = scaling,
       formula = nodes$formula, terms = nodes$terms, na.action = nodes$na.action,
       merged = nodes$merged, row_names = nodes$row_names, crs = nodes$crs,
       response_in_x = response_in_x)
}

shepard_fit <- function(x, f, n_fit = NULL, n_weight = NULL, n_cell = NULL,
                        engine = c("auto", "mdim"), data = NULL, na.action = NULL,
                        duplicate = c("error", "mean", "median", "first"),
                        scale = c("none", "range"), clamp = FALSE, fill = NA_real_) {
  call <- sys.call()
  clamp <- check_flag(clamp, "clamp", call)
  fill <- check_fill(fill, call)
  model <- prepare_shepard(x, f, n_fit, n_weight, n_cell, engine, call, data = data,
                           na.action = na.action, duplicate = duplicate, scale = scale,
                           clamp = clamp)
  fit <- if (is.matrix(model$f)) shepard_fit_fields_model(model, call) else
    fit_with_hints(model, call)
  # What predict(), shepard_surface() and plot() use unless told otherwise.
  fit$clamp <- clamp
  fit$fill <- fill
  fit
}

check_flag <- function(value, name, call) {
  if (!is.logical(value) || length(value) != 1L || is.na(value)) {
    tavik_abort(sprintf("'%s' must be TRUE or FALSE", name), call)
  }
  value
}

# Evaluates the interpolant of `model` (a fit of shepard_fit(), or the
# model list of prepare_shepard(), which is fitted first) at the rows of
# `points`. Rows with a non-finite coordinate give NA; rows covered by no
# radius of influence give `fill` (a number, or "grow"); with clamp = TRUE
# values are held to the data of the covering nodes (guard.R).
shepard_evaluate <- function(model, points, gradient, fill, call, clamp = FALSE) {
  # A fit given by the user was checked by the function it was given to.
  if (!inherits(model, "tavik_shepard")) model <- shepard_fit_model(model, call)
  d <- model$n_dim
  if (!is.matrix(points) || !is.double(points) || ncol(points) != d) {
    tavik_abort(sprintf("the points must be a double matrix with %d columns", d), call)
  }
  n_all <- nrow(points)
  bad <- nonfinite_rows(points)
  pts <- if (length(bad)) points[-bad, , drop = FALSE] else points
  grow <- identical(fill, "grow")
  res <- prepared_evaluate(model, pts, gradient, if (clamp || grow) grow)
  vals <- res$values
  covered <- res$covered
  if (grow) {
    covered <- covered | res$grown
    fill <- NA_real_
  }
  if (any(!is.finite(vals[covered, ]))) {
    warning(simpleWarning(paste(
      "some interpolated values are not finite: the coordinates are too large or too",
      "small in magnitude for the computation (squared distances overflow); rescale them"),
      call))
  }
  if (clamp) vals <- clamp_values(vals, res$range, covered)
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

predict.tavik_shepard <- function(object, newdata, gradient = FALSE, fill = NULL, clamp = NULL,
                                  ...) {
  call <- sys.call()
  warn_unused_dots(list(...), call)
  check_shepard_object(object, call)
  gradient <- check_flag(gradient, "gradient", call)
  guard <- guard_settings(object, fill, clamp, call)
  if (!missing(newdata)) {
    return(evaluate_user_points(object, prepare_points(newdata, object, call), gradient,
                                guard$fill, call, guard$clamp))
  }
  # At the nodes, like fitted(): rows dropped by na.exclude come back as NA.
  out <- evaluate_user_points(object, NULL, gradient, guard$fill, call, guard$clamp)
  if (is.null(object$merged)) stats::napredict(object$na.action, out) else out
}

shepard_interp <- function(x, f, newdata, n_fit = NULL, n_weight = NULL, n_cell = NULL,
                           engine = c("auto", "mdim"), gradient = FALSE, fill = NA_real_,
                           data = NULL, na.action = NULL,
                           duplicate = c("error", "mean", "median", "first"),
                           scale = c("none", "range"), clamp = FALSE, xo = NULL, yo = NULL,
                           nx = 40L, ny = 40L, output = c("grid", "points")) {
  call <- sys.call()
  gradient <- check_flag(gradient, "gradient", call)
  fill <- check_fill(fill, call)
  clamp <- check_flag(clamp, "clamp", call)
  # shepard_interp(x, y, z, ...) as interp() takes it: z is the third argument.
  if (!missing(newdata) && (interp_style_z(x, f, newdata, call) ||
                            ((!missing(nx) || !missing(ny)) && interp_grid_z(x, f, newdata, call)))) {
    x <- cbind(x = as.double(x), y = as.double(f))
    f <- newdata
    newdata <- NULL
  }
  model <- prepare_shepard(x, f, n_fit, n_weight, n_cell, engine, call, data = data,
                           na.action = na.action, duplicate = duplicate, scale = scale,
                           clamp = clamp)
  gridding <- missing(newdata) || is.null(newdata)
  if (!gridding) {
    if (!is.null(xo) || !is.null(yo) || !missing(output)) {
      tavik_abort("give either 'newdata' or the output points 'xo', 'yo', not both", call)
    }
    points <- prepare_points(newdata, model, call)
    if (is.matrix(model$f)) {
      fit <- shepard_fit_fields_model(model, call)
      return(predict(fit, points, gradient = gradient, fill = fill, clamp = clamp))
    }
    fit <- fit_with_hints(model, call)
    return(evaluate_user_points(fit, points, gradient, fill, call, clamp))
  }
  output <- match_choice(output, c("grid", "points"), "output", call)
  if (is.matrix(model$f)) {
    tavik_abort(paste("one-call gridding takes one field; fit the fields with shepard_fit()",
                      "and grid one with shepard_surface(field_fit(fit, field))"), call)
  }
  interp_output(model, xo, yo, nx, ny, output, gradient, fill, clamp, call)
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
  cat_counts_notes(x$engine_reason, x$counts_chosen$how, "  ")
  cat("  largest radius of influence:", format(x$radius_max, digits = digits), "\n")
  print_fit_notes(x)
  print_guard_notes(x)
  invisible(x)
}

summary.tavik_shepard <- function(object, ...) {
  radius <- sqrt(object$radius_sq)
  box <- apply(node_coordinates(object), 2L, range)
  dimnames(box) <- list(c("min", "max"), object$names)
  structure(list(
    n_nodes = object$n_nodes, n_dim = object$n_dim, engine = object$engine,
    n_fit = object$n_fit, n_weight = object$n_weight, n_cell = object$n_cell,
    radius = stats::quantile(radius, names = TRUE),
    data = stats::quantile(object$f, names = TRUE),
    box = box,
    nodes_per_cell = object$n_nodes / as.double(object$n_cell)^object$n_dim,
    engine_reason = object$engine_reason, counts_how = object$counts_chosen$how,
    surface = surface_summary(object),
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
  cat(sprintf("n_fit = %d, n_weight = %d, n_cell = %d (%s nodes per cell on average)\n",
              x$n_fit, x$n_weight, x$n_cell, format(x$nodes_per_cell, digits = digits)))
  cat_counts_notes(x$engine_reason, x$counts_how, "")
  cat("\n")
  cat("Radii of influence:\n")
  print(x$radius, digits = digits)
  cat("\nData values:\n")
  print(x$data, digits = digits)
  cat("\nBounding box of the nodes:\n")
  print(x$box, digits = digits)
  if (!is.null(x$surface)) print_surface_check(x$surface, digits)
  invisible(x)
}
