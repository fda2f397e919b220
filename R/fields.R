# Many value fields on one set of nodes: shepard_fit() with a matrix (or
# data frame) of values, one column per field, or a formula such as
# cbind(a, b) ~ x + y or a + b ~ x + y. The nodes' part of the fit (grid,
# neighbours, radii, rotations, evaluation index) is done once; every
# field's coefficients are then computed from it, and predict() finds the
# covering nodes of a point once for all fields. Each field's coefficients,
# radii and predictions are bit-identical to shepard_fit() on that field
# alone with the same counts.
#
# The fit object is the fit of the first field (class "tavik_shepard"),
# with class "tavik_shepard_fields" in front and an element `fields`:
#   names         the field names
#   values        n x F data values, the caller's node order
#   internal_values  F x n values in the internal order of the fit
#   internal_coef    F x n_coef x n coefficients in that order (field fastest)
# The evaluation meets the nodes in the index's order and finds them in
# internal order through prepared$rank.

fields_fit_call <- function(engine, prepared, values, n_fit, n_weight, first, last,
                            keep_trace = FALSE) {
  switch(engine,
         planar = .Call(tavik_planar_fit_fields, prepared, values, n_fit, n_weight, first, last,
                        keep_trace),
         trivariate = .Call(tavik_trivariate_fit_fields, prepared, values, n_fit, n_weight,
                            first, last, keep_trace),
         mdim = .Call(tavik_mdim_fit_fields, prepared, values, n_fit, n_weight, first, last,
                      keep_trace))
}

fields_evaluate_call <- function(engine, prepared, values, coef, points, gradient) {
  switch(engine,
         planar = .Call(tavik_planar_evaluate_fields, prepared, values, coef, points, gradient),
         trivariate = .Call(tavik_trivariate_evaluate_fields, prepared, values, coef, points,
                            gradient),
         mdim = .Call(tavik_mdim_evaluate_fields, prepared, values, coef, points, gradient))
}

# `a + b ~ x + y` as cbind(a, b) ~ x + y: several fields on the left.
fields_formula <- function(formula) {
  if (length(formula) != 3L) return(formula)
  lhs <- formula[[2L]]
  if (!is.call(lhs) || !identical(lhs[[1L]], as.name("+"))) return(formula)
  terms <- list()
  split <- function(e) {
    if (is.call(e) && identical(e[[1L]], as.name("+")) && length(e) == 3L) {
      split(e[[2L]])
      split(e[[3L]])
    } else {
      terms[[length(terms) + 1L]] <<- e
    }
  }
  split(lhs)
  names(terms) <- vapply(terms, function(e) paste(deparse(e), collapse = " "), character(1))
  formula[[2L]] <- as.call(c(as.name("cbind"), terms))
  formula
}

# The data values: a vector for one field, an n x F double matrix with
# field names for several (a matrix or a data frame of numeric columns).
response_values <- function(f, call, what = "'f'") {
  several <- (is.data.frame(f) || is.matrix(f)) && NCOL(f) > 1L
  if (!several) return(data_values(f, call, what))
  if (is.data.frame(f)) {
    ok <- vapply(f, function(v) (is.numeric(v) || is.logical(v)) && is.null(dim(v)),
                 logical(1))
    if (!all(ok)) {
      tavik_abort(sprintf("the fields in 'f' must be numeric columns; not numeric: %s",
                          paste(sQuote(names(f)[!ok], FALSE), collapse = ", ")), call)
    }
    nm <- names(f)
    f <- matrix(as.double(unlist(f, use.names = FALSE)), nrow(f), ncol(f))
  } else {
    if (!(is.numeric(f) || is.logical(f))) {
      tavik_abort("'f' must be a numeric vector or a numeric matrix (one column per field)",
                  call)
    }
    nm <- colnames(f)
    f <- matrix(as.double(f), nrow(f), ncol(f))
  }
  if (is.null(nm) || anyNA(nm) || any(nm == "") || anyDuplicated(nm)) {
    nm <- paste0("f", seq_len(ncol(f)))
  }
  colnames(f) <- nm
  f
}

na_value_rows <- function(f) if (is.matrix(f)) rowSums(is.na(f)) > 0 else is.na(f)

value_rows <- function(f, rows) if (is.matrix(f)) f[rows, , drop = FALSE] else f[rows]

# A non-finite value is an error naming the field and the rows.
check_finite_fields <- function(nodes, call) {
  f <- nodes$f
  # A finite sum shows at once that every value is finite.
  if (is.finite(sum(f))) return(invisible())
  for (j in seq_len(ncol(f))) {
    bad <- which(!is.finite(f[, j]))
    if (length(bad)) {
      tavik_abort(sprintf("field %s of 'f' must contain finite values only; NA, NaN or Inf at %s",
                          sQuote(colnames(f)[j], FALSE), which_list(nodes$index[bad])), call)
    }
  }
}

# merge_duplicates() field by field: the same rows merge in every field.
merge_field_duplicates <- function(nodes, duplicate, call) {
  f <- nodes$f
  out <- NULL
  for (j in seq_len(ncol(f))) {
    one <- nodes
    one$f <- f[, j]
    merged <- merge_duplicates(one, duplicate, call)
    if (is.null(out)) {
      out <- merged
      out$f <- matrix(0, nrow(merged$x), ncol(f), dimnames = list(NULL, colnames(f)))
    }
    out$f[, j] <- merged$f
  }
  out
}

# Fit of several fields: the object of the first field's fit, made from
# the fit of all fields, with the fields beside it.
shepard_fit_fields_model <- function(model, call = NULL) {
  values <- model$f
  first <- model
  first$f <- values[, 1L]
  kept <- NULL
  fit_all <- function(prepared, model, call) {
    internal <- t(values[prepared$order, , drop = FALSE])
    kept <<- list(values = internal, fit = fit_prepared_fields(prepared, internal, model, call))
    list(radius_sq = kept$fit$radius_sq, coef = field_layout(kept$fit$coef, 1L, model))
  }
  object <- shepard_fit_model(first, call, fit_all)
  with_fields(object, values, kept$values, kept$fit$coef)
}

# The coefficients of field j (fields' layout, internal order) in the
# layout of the fit routines: n_coef x n, or n x n_coef in the
# m-dimensional family.
field_layout <- function(coef, j, model) {
  n <- model$n_nodes
  n_coef <- shepard_limits(model$engine, model$n_dim)$n_coef
  n_fields <- length(coef) / (n * n_coef)
  one <- coef[j + n_fields * (seq_len(n_coef * n) - 1L)]
  if (model$engine == "mdim") as.vector(t(matrix(one, n_coef, n))) else one
}

with_fields <- function(object, values, internal, coef) {
  object$fields <- list(names = colnames(values), values = values, internal_values = internal,
                        internal_coef = coef)
  class(object) <- c("tavik_shepard_fields", "tavik_shepard")
  object
}

# The fields `values` (n x F, the object's node order) fitted on the nodes
# of `object`, whose nodes' part (radii, index) they share.
fit_fields_on <- function(object, values, call) {
  engine <- object$engine
  d <- object$n_dim
  p <- object$prepared
  pre <- prepare_call(engine, object$x, values[, 1L], object$n_cell, d)
  if (pre$status != 0L) tavik_abort(status_message(3L, engine, d), call)
  # The index order refers to the internal order through `rank`.
  if (!identical(pre$order[p$rank + 1L], p$order)) {
    tavik_abort("the fit's evaluation index does not belong to its nodes; fit them again", call)
  }
  prepared <- list(n_dim = d, n_cell = object$n_cell, order = pre$order, nodes = pre$nodes,
                   cell_head = pre$cell_head, node_next = pre$node_next,
                   grid_min = pre$grid_min, cell_size = pre$cell_size, search = pre$search)
  internal <- t(values[pre$order, , drop = FALSE])
  fitted <- fit_prepared_fields(prepared, internal, object, call)
  with_fields(object, values, internal, fitted$coef)
}

# radius_sq and the coefficients (F x n_coef per node) of every field in
# internal order, fitted in chunks of nodes as fit_prepared_nodes() fits
# them.
fit_prepared_fields <- function(prepared, internal, object, call, keep_trace = FALSE) {
  engine <- object$engine
  lim <- shepard_limits(engine, object$n_dim)
  n_coef <- lim$n_coef
  n_fields <- nrow(internal)
  n <- object$n_nodes
  block <- n_fields * n_coef
  size <- chunk_option("tavik.fit_chunk", max(200L, as.integer(4e6 / (block * n_coef))))
  if (keep_trace) {
    # Room for the longest trace of a node, a few million doubles a chunk.
    quad <- n_coef - object$n_dim
    bound <- (min(lim$cap, n - 1) + quad) * (2 + 3 * n_coef) + 5 + n_coef * (n_coef + 1) / 2
    size <- min(size, max(1L, as.integer(4e6 / bound)))
  }
  b <- chunk_bounds(n, size)
  status <- integer(length(b$first))
  radius_sq <- double(n)
  coef <- double(as.double(block) * n)
  dim(coef) <- c(block, n)
  traces <- vector("list", length(b$first))
  keep <- function(i, part) {
    status[i] <<- part$status
    if (part$status != 0L) return()
    radius_sq[b$first[i]:b$last[i]] <<- part$radius_sq
    coef[, b$first[i]:b$last[i]] <<- part$coef
    if (keep_trace) {
      used <- part$trace_start[length(part$trace_start)]
      traces[[i]] <<- list(trace = part$trace[seq_len(used)], start = part$trace_start)
    }
  }
  run_chunks(length(b$first), chunk_worker(function(i, ctx) {
    fields_fit_call(ctx$engine, ctx$prepared, ctx$values, ctx$n_fit, ctx$n_weight,
                    ctx$first[i], ctx$last[i], ctx$keep_trace)
  }, engine = engine, prepared = prepared, values = internal, n_fit = object$n_fit,
  n_weight = object$n_weight, first = b$first, last = b$last, keep_trace = keep_trace),
  "fitting nodal functions", keep)
  failed <- which(status != 0L)
  if (length(failed)) tavik_abort(status_message(status[failed[1]], engine, object$n_dim), call)
  dim(coef) <- NULL
  out <- list(radius_sq = radius_sq, coef = coef)
  if (keep_trace) {
    # One trace: the chunks' starts shifted by the lengths before them.
    lengths <- vapply(traces, function(t) length(t$trace), 1)
    shift <- c(0, cumsum(lengths))[seq_along(traces)]
    out$trace <- list(trace = unlist(lapply(traces, `[[`, "trace"), use.names = FALSE),
                      start = c(unlist(lapply(seq_along(traces), function(i) {
                        st <- traces[[i]]$start
                        st[-length(st)] + shift[i]
                      }), use.names = FALSE), sum(lengths)))
  }
  out
}

# Values (n_eval x F) or values and gradients (n_eval x (d + 1) x F) of
# every field at the rows of pts (finite, the fit's coordinates), with the
# coverage, in chunks of points.
fields_evaluate <- function(object, pts, gradient) {
  engine <- object$engine
  fl <- object$fields
  n_eval <- nrow(pts)
  width <- if (gradient) object$n_dim + 1L else 1L
  n_fields <- length(fl$names)
  size <- chunk_option("tavik.predict_chunk",
                       max(1000L, as.integer(2e7 / (width * n_fields))))
  if (n_eval <= size) {
    return(fields_evaluate_call(engine, object$prepared, fl$internal_values, fl$internal_coef, pts,
                                gradient))
  }
  b <- chunk_bounds(n_eval, size)
  values <- matrix(0, n_eval, width * n_fields)
  covered <- logical(n_eval)
  keep <- function(i, part) {
    rows <- b$first[i]:b$last[i]
    values[rows, ] <<- part$values
    covered[rows] <<- part$covered
  }
  run_chunks(length(b$first), chunk_worker(function(i, ctx) {
    fields_evaluate_call(ctx$engine, ctx$prepared, ctx$values, ctx$coef,
                         ctx$pts[ctx$first[i]:ctx$last[i], , drop = FALSE], ctx$gradient)
  }, engine = engine, prepared = object$prepared, values = fl$internal_values, coef = fl$internal_coef,
  pts = pts, gradient = gradient, first = b$first, last = b$last),
  "evaluating the interpolant", keep)
  list(values = values, covered = covered)
}

# Every field at points in the user's coordinates (NULL: the nodes): a
# matrix with a column per field, or with gradients an array
# [point, c("value", "d_<coordinate>"...), field]. Rows with a non-finite
# coordinate give NA, rows no radius covers give `fill`.
evaluate_fields <- function(object, points, gradient, fill, call) {
  if (is.null(points)) {
    pts <- object$x
    rn <- object$row_names
  } else {
    rn <- rownames(points)
    pts <- scale_points(points, object$scaling)
  }
  dimnames(pts) <- NULL
  d <- object$n_dim
  n_all <- nrow(pts)
  bad <- nonfinite_rows(pts)
  if (length(bad)) pts <- pts[-bad, , drop = FALSE]
  res <- fields_evaluate(object, pts, gradient)
  width <- if (gradient) d + 1L else 1L
  n_fields <- length(object$fields$names)
  vals <- res$values
  dim(vals) <- c(nrow(pts), width, n_fields)
  covered <- res$covered
  # A finite sum shows at once that every value is finite.
  if (!is.finite(sum(vals)) && any(!is.finite(vals[covered, , ]))) {
    warning(simpleWarning(paste(
      "some interpolated values are not finite: the coordinates are too large or too",
      "small in magnitude for the computation (squared distances overflow); rescale them"),
      call))
  }
  if (!all(covered)) vals[!covered, , ] <- fill
  if (length(bad)) {
    full <- array(NA_real_, c(n_all, width, n_fields))
    full[-bad, , ] <- vals
    vals <- full
  }
  if (gradient && !is.null(object$scaling)) {
    w <- object$scaling$width
    for (j in seq_len(d)) vals[, j + 1L, ] <- vals[, j + 1L, ] / w[j]
  }
  if (!gradient) {
    dim(vals) <- c(n_all, n_fields)
    dimnames(vals) <- list(rn, object$fields$names)
    return(vals)
  }
  dimnames(vals) <- list(rn, c("value", paste0("d_", object$names)), object$fields$names)
  vals
}

check_fields_object <- function(object, call) {
  check_shepard_object(object, call)
  fl <- object$fields
  n <- object$n_nodes
  n_coef <- shepard_limits(object$engine, object$n_dim)$n_coef
  n_fields <- length(fl$names)
  ok <- is.list(fl) && is.character(fl$names) && n_fields >= 1L &&
    is.double(fl$values) && identical(dim(fl$values), c(n, n_fields)) &&
    is.double(fl$internal_values) && length(fl$internal_values) == n * n_fields &&
    is.double(fl$internal_coef) && length(fl$internal_coef) == as.double(n) * n_coef * n_fields
  if (!ok) {
    tavik_abort(paste("the object is not a usable fit of shepard_fit(): its 'fields' do not",
                      "match its nodes; fit the nodes again with shepard_fit()"), call)
  }
  invisible(object)
}

# The field(s) a method was asked for, as positions.
field_positions <- function(object, field, call, one = FALSE) {
  nm <- object$fields$names
  if (is.null(field)) return(if (one) 1L else seq_along(nm))
  # Numbers beyond the fields (or not whole, or missing) are no position:
  # never coerced to integer, where they would overflow.
  at <- if (is.character(field)) match(field, nm) else if (is.numeric(field) &&
    !anyNA(field) && all(field == round(field) & abs(field) <= length(nm))) as.integer(field) else
      NA_integer_
  if (!length(at) || anyNA(at) || any(at < 1L | at > length(nm)) || one && length(at) != 1L) {
    tavik_abort(sprintf("'field' must name %s of the fit's fields (%s)",
                        if (one) "one" else "some", paste(sQuote(nm, FALSE), collapse = ", ")),
                call)
  }
  at
}

# The fit of one field as a single-field object: the arrays it holds are
# those shepard_fit() gives for that field alone.
field_fit <- function(object, field = 1L) {
  call <- sys.call()
  if (!inherits(object, "tavik_shepard_fields")) {
    tavik_abort("'object' must be a fit of several fields made by shepard_fit()", call)
  }
  check_fields_object(object, call)
  j <- field_positions(object, field, call, one = TRUE)
  fl <- object$fields
  n <- object$n_nodes
  n_fields <- length(fl$names)
  n_coef <- shepard_limits(object$engine, object$n_dim)$n_coef
  rank <- object$prepared$rank + 1L
  coef <- matrix(fl$internal_coef[j + n_fields * (seq_len(n_coef * n) - 1L)], n_coef, n)
  # Edited unclassed: the fields replaced here agree with each other, so
  # they are not recorded as edits (object.R).
  out <- unclass(object)
  out$fields <- NULL
  out$prepared$f <- fl$internal_values[j, rank]
  # The index keeps the routines' coefficient layout (n_coef x n, or
  # n x n_coef in the m-dimensional family) in its own order.
  index <- coef[, rank, drop = FALSE]
  out$prepared$coef <- if (object$engine == "mdim") as.vector(t(index)) else as.vector(index)
  out$check_sample <- fitted_sample(out$prepared, out$engine, n, out$n_dim)
  class(out) <- "tavik_shepard"
  out
}

predict.tavik_shepard_fields <- function(object, newdata, gradient = FALSE, fill = NULL,
                                         clamp = NULL, ...) {
  call <- sys.call()
  warn_unused_dots(list(...), call)
  check_fields_object(object, call)
  gradient <- check_flag(gradient, "gradient", call)
  guard <- guard_settings(object, fill, clamp, call)
  if (guard$clamp || !is.numeric(guard$fill)) {
    return(guarded_fields(object, newdata, gradient, guard, call))
  }
  if (!missing(newdata)) {
    return(evaluate_fields(object, prepare_points(newdata, object, call), gradient,
                           guard$fill, call))
  }
  out <- evaluate_fields(object, NULL, gradient, guard$fill, call)
  if (is.null(object$merged) && length(object$na.action) && !gradient) {
    stats::napredict(object$na.action, out)
  } else out
}

# With a guard (clamp, or a fill that is not a number) every field goes
# through the guarded evaluation of its own fit, assembled as predict()
# assembles the fields.
guarded_fields <- function(object, newdata, gradient, guard, call) {
  nm <- object$fields$names
  at_nodes <- missing(newdata)
  parts <- lapply(seq_along(nm), function(j) {
    one <- field_fit(object, j)
    if (at_nodes) predict(one, gradient = gradient, fill = guard$fill, clamp = guard$clamp)
    else predict(one, newdata, gradient = gradient, fill = guard$fill, clamp = guard$clamp)
  })
  if (!gradient) {
    out <- matrix(unlist(parts, use.names = FALSE), ncol = length(nm))
    dimnames(out) <- list(names(parts[[1L]]), nm)
    return(out)
  }
  out <- array(unlist(parts, use.names = FALSE), c(dim(parts[[1L]]), length(nm)))
  dimnames(out) <- c(dimnames(parts[[1L]]), list(nm))
  out
}

# Coefficients of every field: an array [node, coefficient, field], each
# slice coef() of that field's own fit.
coef.tavik_shepard_fields <- function(object, ...) {
  warn_unused_dots(list(...), sys.call())
  fl <- object$fields
  slices <- lapply(seq_along(fl$names), function(j) coef(field_fit(object, j)))
  out <- array(unlist(slices, use.names = FALSE),
               c(nrow(slices[[1L]]), ncol(slices[[1L]]), length(slices)))
  dimnames(out) <- list(rownames(slices[[1L]]), colnames(slices[[1L]]), fl$names)
  out
}

fitted.tavik_shepard_fields <- function(object, ...) {
  warn_unused_dots(list(...), sys.call())
  v <- object$fields$values
  rownames(v) <- object$row_names
  if (is.null(object$merged)) stats::naresid(object$na.action, v) else v
}

residuals.tavik_shepard_fields <- function(object, ...) {
  warn_unused_dots(list(...), sys.call())
  v <- fitted(object)
  v[!is.na(v)] <- 0
  v
}

print.tavik_shepard_fields <- function(x, ...) {
  NextMethod()
  nm <- x$fields$names
  shown <- paste(sQuote(utils::head(nm, 6L), FALSE), collapse = ", ")
  cat(sprintf("  %d fields: %s%s\n", length(nm), shown, if (length(nm) > 6L) ", ..." else ""))
  invisible(x)
}

plot.tavik_shepard_fields <- function(x, field = 1L, ...) {
  one <- field_fit(x, field)
  if (is.null(one$formula)) one$formula <- NULL
  plot(one, ...)
}

# update(fit, f = new_values): the new fields on the nodes of `object`,
# fitted from the nodes' part of the fit without fitting it again.
refit_values <- function(object, f, call) {
  check_shepard_object(object, call)
  if (!is.null(object$merged)) {
    tavik_abort(paste("the fit merged duplicated nodes: new values cannot be matched to its",
                      "nodes; fit them with shepard_fit()"), call)
  }
  values <- response_values(f, call)
  values <- as.matrix(values)
  if (is.null(colnames(values))) colnames(values) <- if (ncol(values) == 1L) "f" else
    paste0("f", seq_len(ncol(values)))
  n <- object$n_nodes
  dropped <- object$na.action
  if (nrow(values) == n + length(dropped) && length(dropped)) {
    values <- values[-as.integer(dropped), , drop = FALSE]
  }
  if (nrow(values) != n) {
    tavik_abort(sprintf("'f' must have one value per node of the fit: %d given for %d nodes",
                        nrow(values), n), call)
  }
  for (j in seq_len(ncol(values))) {
    bad <- which(!is.finite(values[, j]))
    if (length(bad)) {
      tavik_abort(sprintf(paste("field %s of 'f' must contain finite values only (the nodes",
                                "stay as fitted); NA, NaN or Inf at node %s"),
                          sQuote(colnames(values)[j], FALSE), which_list(bad)), call)
    }
  }
  base <- object
  base$fields <- NULL
  class(base) <- "tavik_shepard"
  out <- if (is.null(object$geometry)) fit_fields_on(base, values, call) else
    replay_fields_on(base, values, call)
  out$call <- NULL
  if (ncol(values) > 1L) return(out)
  one <- field_fit(out, 1L)
  one$call <- NULL
  one
}

# Gridded values with one trailing dimension more than the levels: one
# field per slice along it.
grid_has_fields <- function(values, levels) {
  if (missing(values) || missing(levels) || is.null(dim(values))) return(FALSE)
  n_lev <- if (is.list(levels)) lengths(levels) else length(levels)
  dims <- dim(values)
  length(dims) == length(n_lev) + 1L && all(dims[seq_along(n_lev)] == n_lev)
}

# grid_interp() of every field: a matrix with a column per field (named by
# the dimnames of the last dimension), each column the result of a call on
# that field alone; the weights of a point are formed once for all fields.
grid_interp_fields <- function(values, levels, points, method, deriv, fill, call) {
  dims <- dim(values)
  n_fields <- dims[length(dims)]
  if (n_fields == 0L) {
    tavik_abort("'values' must hold at least one field: its last dimension is 0", call)
  }
  lev_dims <- dims[-length(dims)]
  names_out <- dimnames(values)[[length(dims)]]
  first <- matrix(values, ncol = n_fields)[, 1L]
  if (length(lev_dims) > 1L) dim(first) <- lev_dims
  g <- prepare_grid(first, levels, points, call, if (method == "natural") 3L else 2L)
  deriv <- check_deriv(deriv, length(g$levels), method, call)
  fill <- check_fill(fill, call)
  if (!is.double(values)) values <- as.double(values)
  at <- .Call("tavik_grid_first_infinite", values, PACKAGE = "tavik")
  if (at > 0) {
    tavik_abort(sprintf(paste("'values' must not contain infinite values (NA marks a missing",
                              "cell): the first is at position %.0f"), at), call)
  }
  if (method == "cubic_double") {
    # Its slopes come from each field's values: one call per field.
    flat <- matrix(values, ncol = n_fields)
    out <- vapply(seq_len(n_fields), function(j) {
      one <- flat[, j]
      if (length(lev_dims) > 1L) dim(one) <- lev_dims
      grid_interp(one, levels, points, method = method, deriv = deriv, fill = fill)
    }, double(nrow(g$points)))
  } else {
    out <- .Call("tavik_grid_eval", values, g$levels, g$points, grid_method_codes[[method]],
                 deriv, fill, PACKAGE = "tavik")
  }
  dim(out) <- c(nrow(g$points), n_fields)
  colnames(out) <- names_out
  out
}

# Keeps in the fit the nodes' part of every least-squares system (the
# rows' weights, the rotations and the triangles), so that update(fit, f =
# values) computes only the values' part. It takes about 2 KB per node in
# 2-D (more in more dimensions).
shepard_keep_geometry <- function(object) {
  call <- sys.call()
  if (!inherits(object, "tavik_shepard")) {
    tavik_abort("'object' must be a fit made by shepard_fit()", call)
  }
  check_shepard_object(object, call)
  if (!is.null(object$merged)) {
    tavik_abort("the fit merged duplicated nodes: its geometry is not kept for new values", call)
  }
  engine <- object$engine
  d <- object$n_dim
  pre <- prepare_call(engine, object$x, object$f, object$n_cell, d)
  if (pre$status != 0L) tavik_abort(status_message(3L, engine, d), call)
  prepared <- list(n_dim = d, n_cell = object$n_cell, order = pre$order, nodes = pre$nodes,
                   cell_head = pre$cell_head, node_next = pre$node_next,
                   grid_min = pre$grid_min, cell_size = pre$cell_size, search = pre$search)
  fitted <- fit_prepared_fields(prepared, matrix(pre$f, 1L), object, call, keep_trace = TRUE)
  object$geometry <- c(fitted$trace, list(order = pre$order))
  object
}

# The fields `values` refitted from the kept geometry of `object`.
replay_fields_on <- function(object, values, call) {
  g <- object$geometry
  n <- object$n_nodes
  if (!is.list(g) || !is.integer(g$order) || length(g$order) != n ||
      !identical(g$order[object$prepared$rank + 1L], object$prepared$order) ||
      !is.double(g$trace) || !is.double(g$start) || length(g$start) != n + 1L) {
    tavik_abort("the kept geometry does not belong to the fit's nodes; fit them again", call)
  }
  internal <- t(values[g$order, , drop = FALSE])
  n_coef <- shepard_limits(object$engine, object$n_dim)$n_coef
  coef <- .Call(tavik_fields_replay, g$trace, g$start, internal, n_coef, n)
  with_fields(object, values, internal, coef)
}
