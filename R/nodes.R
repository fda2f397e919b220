# The nodes of a fit as the user gives them: a formula with a data frame,
# interp-style coordinate vectors shepard_fit(x, y, z), or a matrix / data
# frame of coordinates with a vector of values. All forms end as an n x d
# double matrix of coordinates (column names when the user gave names), a
# double vector of values, and the row names of the nodes;
# prepare_shepard() then checks them and settles the engine and the counts.

is_formula <- function(x) inherits(x, "formula")

# shepard_fit(x, y, z) puts z into the first count that was not given by
# name; returns the index in `counts` of the one that holds a vector as
# long as x (counts are single numbers), or 0.
interp_style_slot <- function(x, f, counts) {
  if (!is.numeric(x) || !is.null(dim(x)) || length(x) < 2L) return(0L)
  if (!(is.numeric(f) || is.logical(f)) || !is.null(dim(f)) || length(f) != length(x)) {
    return(0L)
  }
  for (k in seq_along(counts)) {
    v <- counts[[k]]
    if ((is.numeric(v) || is.logical(v)) && is.null(dim(v)) && length(v) == length(x)) {
      return(k)
    }
  }
  0L
}

# Coordinates and values of a formula fit. Each term on the right is one
# coordinate (a variable or an expression such as log(depth)); the
# response is the data.
formula_nodes <- function(formula, data, call) {
  if (length(formula) != 3L) {
    tavik_abort("'x' must be a formula with the data on the left, such as z ~ x + y", call)
  }
  if (!is.null(data) && !is.data.frame(data) && !is.list(data) && !is.environment(data)) {
    tavik_abort(paste("'data' must be a data frame (or a list or environment) holding the",
                      "variables of the formula"), call)
  }
  if (is.data.frame(data) || is.list(data)) {
    absent <- absent_variables(setdiff(all.vars(formula), "."), data, environment(formula))
    if (length(absent)) {
      tavik_abort(sprintf("variable%s %s of the formula not found in 'data'",
                          if (length(absent) == 1L) "" else "s",
                          paste(sQuote(absent, FALSE), collapse = ", ")), call)
    }
  }
  formula <- fields_formula(formula)
  tt <- tryCatch(stats::terms(formula, data = data),
                 error = function(e) tavik_abort(paste("invalid formula:", conditionMessage(e)),
                                                 call))
  if (any(attr(tt, "order") > 1L)) {
    tavik_abort(paste("the formula must list the coordinates joined by '+' (such as z ~ x + y),",
                      "without interactions"), call)
  }
  labels <- attr(tt, "term.labels")
  if (!length(labels)) tavik_abort("the formula has no coordinates on its right-hand side", call)
  mf <- tryCatch(stats::model.frame(tt, data = data, na.action = stats::na.pass),
                 error = function(e) tavik_abort(conditionMessage(e), call))
  coords <- frame_coordinates(mf, labels, "the coordinates in the formula", call)
  f <- stats::model.response(mf)
  row_names <- if (is.data.frame(data)) frame_row_names(data) else NULL
  list(x = coords, f = f, row_names = row_names,
       formula = stats::formula(tt), terms = stats::delete.response(tt))
}

# Variables found neither in `data` nor in the formula's environment.
absent_variables <- function(vars, data, env) {
  if (is.null(env)) env <- globalenv()
  vars[!vars %in% names(data) & !vapply(vars, exists, logical(1), envir = env)]
}

# The coordinate columns of a model frame as a matrix named by the terms.
frame_coordinates <- function(mf, labels, what, call) {
  cols <- lapply(labels, function(lab) mf[[lab]])
  ok <- vapply(cols, function(v) (is.numeric(v) || is.logical(v)) && is.null(dim(v)),
               logical(1))
  if (!all(ok)) {
    tavik_abort(sprintf("%s must be numeric vectors; not numeric: %s", what,
                        non_numeric_list(cols[!ok], labels[!ok])), call)
  }
  matrix(as.double(unlist(cols, use.names = FALSE)), nrow(mf), length(labels),
         dimnames = list(NULL, labels))
}

# Row names worth keeping: those of a data frame unless they are the
# automatic 1, 2, ...
frame_row_names <- function(df) {
  if (.row_names_info(df) > 0L) row.names(df) else NULL
}

# The nodes in every accepted form. Returns x (double matrix), f (double
# vector), the row names, whether the coordinates carry names, the formula
# and terms of a formula fit, and the counts with an interp-style z taken
# out of them.
node_inputs <- function(x, f, n_fit, n_weight, data, call) {
  if (missing(x) || is.null(x)) tavik_abort("'x' (the node coordinates) is missing", call)
  formula <- NULL
  terms <- NULL
  row_names <- NULL
  crs <- NULL
  what <- "'f'"
  if (is_formula(x)) {
    if (is.null(data) && !missing(f) && (is.data.frame(f) || is.list(f))) data <- f
    if (is_sf_points(data)) {
      geo <- sf_frame(data, "data", call)
      data <- geo$frame
      crs <- geo$crs
      x <- expand_dot(x, geo$coords)
    }
    nodes <- formula_nodes(x, data, call)
    x <- nodes$x
    f <- nodes$f
    if (length(nodes$formula) == 3L) {
      what <- paste("the response", sQuote(deparse(nodes$formula[[2L]]), FALSE))
    }
    row_names <- nodes$row_names
    formula <- nodes$formula
    terms <- nodes$terms
    if (is.null(f)) tavik_abort("the formula has no data values on its left-hand side", call)
  } else {
    if (!is.null(data)) {
      tavik_abort("'data' is used only with a formula, such as shepard_fit(z ~ x + y, data = df)",
                  call)
    }
    if (missing(f) || is.null(f)) {
      tavik_abort(paste0("'f' (the data values) is missing",
                         if (is.data.frame(x)) paste("; to take them from a column of 'x', use",
                                                     "a formula such as shepard_fit(z ~ x + y,",
                                                     "data = df)")), call)
    }
    if (is_sf_points(x)) {
      geo <- sf_coordinates(x, "x", call)
      x <- geo$coords
      crs <- geo$crs
    }
    slot <- interp_style_slot(x, f, list(n_fit, n_weight))
    if (slot > 0L) {
      z <- if (slot == 1L) n_fit else n_weight
      if (slot == 1L) n_fit <- NULL else n_weight <- NULL
      x <- cbind(x = as.double(x), y = as.double(f))
      f <- z
    }
    if (is.data.frame(x)) row_names <- frame_row_names(x) else if (!is.null(dim(x))) {
      row_names <- rownames(x)
    }
    x <- as_coordinate_matrix(x, "x", call)
  }
  f <- response_values(f, call, what)
  n <- nrow(x)
  if (NROW(f) != n) {
    tavik_abort(sprintf("'f' must have one value per row of 'x': %d values for %d nodes",
                        NROW(f), n), call)
  }
  if (ncol(x) < 1L) tavik_abort("'x' must have at least one column", call)
  nm <- colnames(x)
  named <- !is.null(nm) && !anyNA(nm) && all(nm != "") && !anyDuplicated(nm)
  if (!is.null(rownames(x))) rownames(x) <- NULL
  list(x = x, f = f, row_names = row_names, named = named, formula = formula,
       terms = terms, n_fit = n_fit, n_weight = n_weight, crs = crs)
}

# Data values as a double vector: numeric or logical, possibly a one-column
# matrix or data frame. `what` names them in messages.
data_values <- function(f, call, what = "'f'") {
  if (is.data.frame(f)) {
    if (ncol(f) != 1L) {
      tavik_abort("'f' must be a numeric vector (or a one-column data frame)", call)
    }
    f <- f[[1L]]
  }
  ok <- (is.numeric(f) || is.logical(f)) &&
    (is.null(dim(f)) || length(dim(f)) == 2L && ncol(f) == 1L)
  if (!ok && is.null(dim(f)) && !is.list(f)) {
    tavik_abort(sprintf("%s must be a numeric vector of data values, not %s%s", what,
                        describe_class(f), conversion_advice(f, "them")), call)
  }
  if (!ok) tavik_abort(sprintf("%s must be a numeric vector", what), call)
  as.double(f)
}

# Applies na.action (a function or the name of one; NULL for
# getOption("na.action")) to the rows of nodes and values. Returns the
# nodes without the dropped rows, with the na.action record of the rows
# dropped (as lm keeps it) and the original indices of the kept rows.
apply_na_action <- function(nodes, na.action, call) {
  n <- nrow(nodes$x)
  nodes$index <- seq_len(n)
  nodes$na.action <- NULL
  if (is.null(na.action)) na.action <- getOption("na.action", "na.omit")
  if (is.character(na.action) && length(na.action) == 1L && !is.na(na.action)) {
    fun <- get0(na.action, envir = asNamespace("stats"), mode = "function")
    if (is.null(fun)) fun <- get0(na.action, envir = globalenv(), mode = "function")
    if (is.null(fun)) {
      tavik_abort(sprintf("'na.action' names no function: \"%s\"", na.action), call)
    }
    na.action <- fun
  }
  if (!is.function(na.action)) {
    tavik_abort("'na.action' must be a function or the name of one, such as \"na.omit\"", call)
  }
  if (!anyNA(nodes$x) && !anyNA(nodes$f)) return(nodes)
  missing_rows <- which(rowSums(is.na(nodes$x)) > 0 | na_value_rows(nodes$f))
  frame <- data.frame(nodes$x, .f = nodes$f, check.names = FALSE)
  kept <- tryCatch(na.action(frame), error = function(e) {
    tavik_abort(sprintf("missing values in row %s of the nodes, refused by 'na.action': %s",
                        which_list(missing_rows), conditionMessage(e)), call)
  })
  omitted <- attr(kept, "na.action")
  if (!is.data.frame(kept) || nrow(kept) + length(omitted) != n) {
    tavik_abort("'na.action' must return the rows it keeps, as na.omit does", call)
  }
  if (!length(omitted)) return(nodes)
  keep <- seq_len(n)[-omitted]
  if (!is.null(nodes$row_names)) names(omitted) <- nodes$row_names[omitted]
  nodes$x <- nodes$x[keep, , drop = FALSE]
  nodes$f <- value_rows(nodes$f, keep)
  nodes$index <- keep
  if (!is.null(nodes$row_names)) nodes$row_names <- nodes$row_names[keep]
  nodes$na.action <- omitted
  nodes
}

# Infinite values (and NA left by na.action = na.pass) are errors naming
# the rows as the user numbered them.
check_finite_nodes <- function(nodes, call) {
  bad <- nonfinite_rows(nodes$x)
  if (length(bad)) {
    tavik_abort(sprintf("'x' must contain finite values only; NA, NaN or Inf in row %s",
                        which_list(nodes$index[bad])), call)
  }
  if (is.matrix(nodes$f)) return(check_finite_fields(nodes, call))
  bad <- which(!is.finite(nodes$f))
  if (length(bad)) {
    tavik_abort(sprintf("'f' must contain finite values only; NA, NaN or Inf at %s",
                        which_list(nodes$index[bad])), call)
  }
}

# Names of the coordinate columns of a fit from a matrix or data frame that
# hold exactly the data values: the response passed among the coordinates.
response_columns <- function(nodes) {
  if (!is.null(nodes$formula) || !isTRUE(nodes$named) || ncol(nodes$x) < 2L) return(NULL)
  same <- vapply(seq_len(ncol(nodes$x)), function(j) identical(nodes$x[, j], nodes$f),
                 logical(1))
  colnames(nodes$x)[same]
}

# The fit, with the cause named when the response was passed among the
# coordinates: in the error when the fit fails, else in a warning.
fit_with_hints <- function(model, call) {
  same <- model$response_in_x
  if (!length(same)) return(shepard_fit_model(model, call))
  others <- setdiff(model$names, same)
  advice <- sprintf(paste("column %s of 'x' holds the data values themselves: pass only the",
                          "coordinates as 'x', or use a formula such as %s ~ %s"),
                    paste(sQuote(same, FALSE), collapse = ", "), same[1],
                    paste(others, collapse = " + "))
  fit <- tryCatch(shepard_fit_model(model, call), tavik_error = function(e) {
    tavik_abort(paste0(advice, " (the fit failed: ", conditionMessage(e), ")"), call)
  })
  tavik_warn(advice, call, "tavik_response_in_x")
  fit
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
  if (auto && is.matrix(f)) {
    tavik_abort(paste("automatic counts (\"auto\") are chosen for one field: give 'n_fit' and",
                      "'n_weight' as numbers with several fields, or choose them on one field",
                      "first"), call)
  }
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
