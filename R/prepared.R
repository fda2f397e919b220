# The prepared interpolant behind shepard_fit() and predict(): the fit is
# done once, through the package's private compiled entry points, and kept
# in the object together with an evaluation index, so that predict() never
# fits again.
#
# The object keeps the fitted arrays twice: in the caller's node order
# (x, f, radius_sq, coef, grid: what the fit routines return for these nodes
# and counts, bit for bit) and, in `prepared`, in internal order (the nodes
# cell by cell, the order in which the evaluation routines meet them) with
# the evaluation index. predict() reads `prepared` only; its values are
# bit-identical to those of the evaluation routines on the fitted arrays.
#
# Long fits and predictions run in chunks: between chunks R can be
# interrupted, progress is reported through progressr (when installed), and
# with a future::plan() other than sequential the chunks go to the plan's
# workers through future.apply. Chunk sizes can be set with the options
# tavik.fit_chunk (nodes) and tavik.predict_chunk (points).

# The private compiled entry points of each engine: the internal order,
# the fit of nodes first..last, the finished fit with its index, the
# evaluation.
prepare_call <- function(engine, x, f, n_cell, d) {
  switch(engine,
         planar = .Call(tavik_planar_prepare, x, f, n_cell),
         trivariate = .Call(tavik_trivariate_prepare, x, f, n_cell),
         mdim = .Call(tavik_mdim_prepare, x, f, n_cell, d))
}

fit_call <- function(engine, prepared, n_fit, n_weight, first, last) {
  switch(engine,
         planar = .Call(tavik_planar_fit_nodes, prepared, n_fit, n_weight, first, last),
         trivariate = .Call(tavik_trivariate_fit_nodes, prepared, n_fit, n_weight, first, last),
         mdim = .Call(tavik_mdim_fit_nodes, prepared, n_fit, n_weight, first, last))
}

finish_call <- function(engine, prepared, radius_sq, coef) {
  switch(engine,
         planar = .Call(tavik_planar_finish, prepared, radius_sq, coef),
         trivariate = .Call(tavik_trivariate_finish, prepared, radius_sq, coef),
         mdim = .Call(tavik_mdim_finish, prepared, radius_sq, coef))
}

# index: NULL (the call picks its own) or what index_call() made for all
# the points of a prediction that these are a chunk of.
evaluate_call <- function(engine, prepared, points, gradient, index = NULL) {
  switch(engine,
         planar = .Call(tavik_planar_evaluate, prepared, points, gradient, index),
         trivariate = .Call(tavik_trivariate_evaluate, prepared, points, gradient, index),
         mdim = .Call(tavik_mdim_evaluate, prepared, points, gradient, index))
}

# The evaluation index over all the points of a prediction, made once for
# its chunks; NULL when the points are too few for one to pay.
index_call <- function(engine, prepared, points) {
  switch(engine,
         planar = .Call(tavik_planar_index, prepared, points),
         trivariate = .Call(tavik_trivariate_index, prepared, points),
         mdim = .Call(tavik_mdim_index, prepared, points))
}

# The evaluation with what the guards need (the data range of the blended
# nodes, and with grow = TRUE uncovered points given the nodal function of
# the node nearest to covering them); guard.R.
evaluate_guarded_call <- function(engine, prepared, points, gradient, grow, index = NULL) {
  switch(engine,
         planar = .Call(tavik_planar_evaluate_guarded, prepared, points, gradient, grow,
                        index),
         trivariate = .Call(tavik_trivariate_evaluate_guarded, prepared, points, gradient, grow,
                            index),
         mdim = .Call(tavik_mdim_evaluate_guarded, prepared, points, gradient, grow,
                      index))
}

evaluate_chunk <- function(engine, prepared, pts, gradient, guard, index = NULL) {
  if (is.null(guard)) evaluate_call(engine, prepared, pts, gradient, index) else
    evaluate_guarded_call(engine, prepared, pts, gradient, guard, index)
}

# A chunk size option: a whole number of at least 1, or Inf (one chunk);
# sizes above the integer range mean one chunk too. Unset, the default as
# it is.
chunk_option <- function(name, default) {
  value <- getOption(name)
  if (is.null(value)) return(default)
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || value < 1 ||
      (is.finite(value) && value != round(value))) {
    tavik_abort(sprintf("option '%s' must be a whole number of at least 1 (or Inf), not %s",
                        name, paste(format(value), collapse = " ")), NULL)
  }
  as.integer(min(value, .Machine$integer.max))
}

# TRUE when the user has set a future plan with workers of its own.
use_future_plan <- function() {
  isNamespaceLoaded("future") && !inherits(future::plan(), "sequential") &&
    requireNamespace("future.apply", quietly = TRUE)
}

# Runs work(i) for i = 1..n_chunks and returns the results in order, or,
# given keep, hands each result to keep(i, result) in order and returns
# nothing (run one after another, only one result is held at a time). More
# than one chunk reports progress through progressr and, under a future
# plan, runs on the plan's workers.
run_chunks <- function(n_chunks, work, message, keep = NULL) {
  if (n_chunks <= 1L) {
    if (is.null(keep)) return(list(work(1L)))
    keep(1L, work(1L))
    return(invisible(NULL))
  }
  step <- if (requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = n_chunks, message = message)
  } else {
    function(...) invisible(NULL)
  }
  body <- chunk_worker(function(i, ctx) {
    out <- ctx$work(i)
    ctx$step()
    out
  }, work = work, step = step)
  if (use_future_plan()) {
    parts <- future.apply::future_lapply(seq_len(n_chunks), body, future.seed = NULL)
    if (is.null(keep)) return(parts)
    for (i in seq_len(n_chunks)) {
      keep(i, parts[[i]])
      parts[i] <- list(NULL)
    }
  } else {
    if (is.null(keep)) return(lapply(seq_len(n_chunks), body))
    for (i in seq_len(n_chunks)) keep(i, body(i))
  }
  invisible(NULL)
}

# A job function(i) that runs fun(i, ctx) with ctx = list(...), and whose
# environment holds nothing else, so that a future ships only ctx to its
# worker.
chunk_worker <- function(fun, ...) {
  environment(fun) <- asNamespace("tavik")
  chunk_job(fun, list(...))
}

# Forcing the arguments drops the promises, which would carry their
# environments along.
chunk_job <- function(fun, ctx) {
  force(fun)
  force(ctx)
  function(i) fun(i, ctx)
}

# Bounds in doubles: first + size - 1 may exceed the integer range.
chunk_bounds <- function(n, size) {
  first <- seq(1, n, by = as.double(size))
  list(first = as.integer(first), last = as.integer(pmin(first + (size - 1), n)))
}

# Fits the model that prepare_shepard() returned; returns the classed
# object. Errors (a failed fit) are raised with `call`. fit_nodes(prepared,
# model, call) gives the internal radius_sq and coef (several fields
# replace it, fields.R).
shepard_fit_model <- function(model, call = NULL, fit_nodes = fit_prepared_nodes) {
  engine <- model$engine
  d <- model$n_dim
  pre <- prepare_call(engine, model$x, model$f, model$n_cell, d)
  # The grid builders fail only for nodes that share a coordinate.
  if (pre$status != 0L) tavik_abort(status_message(3L, engine, d), call)
  prepared <- list(n_dim = d, n_cell = model$n_cell, order = pre$order, nodes = pre$nodes,
                   f = pre$f, cell_head = pre$cell_head, node_next = pre$node_next,
                   grid_min = pre$grid_min, cell_size = pre$cell_size)
  fitted <- fit_nodes(prepared, model, call)
  done <- if (is.null(fitted$tree_order)) finish_call(engine, prepared, fitted$radius_sq, fitted$coef) else
    .Call(tavik_planar_finish_tree, prepared, fitted$radius_sq, fitted$coef, fitted$tree_order, NULL)

  # The internal grid served the fit only; evaluation goes through the
  # index, with the nodes in its order.
  prepared$cell_head <- NULL
  prepared$node_next <- NULL
  prepared[c("order", "rank", "nodes", "f", "radius_sq", "coef", "radius_max",
             "tree_boxes", "cell_lists")] <-
    done[c("order", "rank", "nodes", "f", "index_radius_sq", "index_coef", "radius_max",
           "tree_boxes", "cell_lists")]
  coef <- done$coef
  # Dropped from `done`, coef takes its names without a copy.
  done$coef <- NULL
  dimnames(coef) <- list(NULL, coefficient_names(model$names))
  structure(c(model, list(
    radius_max = done$radius_max,
    radius_sq = done$radius_sq,
    coef = coef,
    grid = list(grid_min = pre$grid_min, cell_size = pre$cell_size,
                cell_head = pre$caller_cell_head, node_next = pre$caller_node_next),
    call = call,
    prepared = prepared)), class = "tavik_shepard")
}

# Nodal functions of the internally ordered nodes: radius_sq and coef in
# internal order and in the fit routines' layout, fitted in chunks of nodes.
fit_prepared_nodes <- function(prepared, model, call) {
  engine <- model$engine
  n_coef <- shepard_limits(engine, model$n_dim)$n_coef
  # Chunks of about the same work (which grows with the square of n_coef),
  # and at most about 64 of them: each chunk also reads the whole grid once.
  n <- model$n_nodes
  base <- if (engine == "planar") 20000L else max(200L, as.integer(1e6 / n_coef^2))
  size <- chunk_option("tavik.fit_chunk", max(base, as.integer(ceiling(n / 64))))
  if (use_fit_tiles(model, size)) return(tiled_fit_nodes(prepared, model, call))
  b <- chunk_bounds(n, size)
  status <- integer(length(b$first))
  failed_node <- integer(length(b$first))
  radius_sq <- double(n)
  coef <- double(as.double(n) * n_coef)
  # The chunks give the coefficients node after node; the m-dimensional
  # routines keep one row per node (a column per coefficient).
  across <- if (engine == "mdim") (seq_len(n_coef) - 1) * n else NULL
  keep <- function(i, part) {
    status[i] <<- part$status
    failed_node[i] <<- part$node
    if (part$status != 0L) return()
    rows <- b$first[i]:b$last[i]
    radius_sq[rows] <<- part$radius_sq
    at <- if (is.null(across)) {
      (b$first[i] - 1) * as.double(n_coef) + seq_len(length(rows) * n_coef)
    } else
      rep(rows, each = n_coef) + across
    coef[at] <<- part$coef
  }
  run_chunks(length(b$first), chunk_worker(function(i, ctx) {
    fit_call(ctx$engine, ctx$prepared, ctx$n_fit, ctx$n_weight, ctx$first[i], ctx$last[i])
  }, engine = engine, prepared = prepared, n_fit = model$n_fit, n_weight = model$n_weight,
  first = b$first, last = b$last), "fitting nodal functions", keep)
  failed <- which(status != 0L)
  if (length(failed)) {
    tavik_abort(fit_failure_message(status[failed[1]], failed_node[failed[1]], model,
                                    prepared), call)
  }
  list(radius_sq = radius_sq, coef = coef)
}

# Values (n_eval x width) and coverage at the rows of pts (finite, double,
# the fit's coordinates), in chunks of points. `guard` (NULL, or the `grow`
# flag) asks for the guarded evaluation, which adds `range` and `grown`.
prepared_evaluate <- function(object, pts, gradient, guard = NULL) {
  engine <- object$engine
  n_eval <- nrow(pts)
  size <- chunk_option("tavik.predict_chunk", 100000L)
  if (n_eval <= size) return(evaluate_chunk(engine, object$prepared, pts, gradient, guard))
  # Strips that carry only the nodes they need, unless the workers share
  # this process's memory (forked), or the guards' search for the node
  # nearest to covering a point may read any node.
  if (is.null(guard) && use_predict_strips()) return(tiled_evaluate(object, pts, gradient))
  b <- chunk_bounds(n_eval, size)
  # The chunks share the index the whole prediction calls for, and take the
  # points in its spatial order, so that each covers a compact region.
  index <- index_call(engine, object$prepared, pts)
  ord <- index$order
  if (!is.null(ord)) {
    index$order <- NULL
    pts <- pts[ord, , drop = FALSE]
  }
  parts <- run_chunks(length(b$first), chunk_worker(function(i, ctx) {
    evaluate_chunk(ctx$engine, ctx$prepared, ctx$pts[ctx$first[i]:ctx$last[i], , drop = FALSE],
                   ctx$gradient, ctx$guard, ctx$index)
  }, engine = engine, prepared = object$prepared, pts = pts, gradient = gradient,
  guard = guard, index = index, first = b$first, last = b$last), "evaluating the interpolant")
  out <- list(values = do.call(rbind, lapply(parts, `[[`, "values")),
              covered = unlist(lapply(parts, `[[`, "covered"), use.names = FALSE))
  if (!is.null(guard)) {
    out <- c(out, list(range = do.call(rbind, lapply(parts, `[[`, "range")),
                       grown = unlist(lapply(parts, `[[`, "grown"), use.names = FALSE)))
  }
  if (is.null(ord)) return(out)
  # Back to the caller's order.
  for (name in names(out)) {
    if (is.matrix(out[[name]])) {
      out[[name]][ord, ] <- out[[name]]
    } else {
      out[[name]][ord] <- out[[name]]
    }
  }
  out
}

# Number of boxes of the evaluation index over n nodes (its implicit tree
# halves ranges down to 16 nodes; the last node of the all-upper-halves path
# has the highest number).
index_size <- function(n) {
  t <- 0
  len <- n
  while (len > 16) {
    t <- 2 * t + 2
    len <- len - len %/% 2
  }
  t + 1
}

# Checks that `object` is a fit of shepard_fit() whose arrays agree with its
# counts, before compiled code reads them. Extra fields are fine.
check_shepard_object <- function(object, call = NULL) {
  bad <- function(what) {
    tavik_abort(paste0("the object is not a usable fit of shepard_fit(): ", what,
                       "; fit the nodes again with shepard_fit()"), call)
  }
  if (!inherits(object, "tavik_shepard") || !is.list(object)) bad("it is not of class 'tavik_shepard'")
  count <- function(name, lower = 1) {
    v <- object[[name]]
    if (!is.numeric(v) || length(v) != 1L || is.na(v) || v != round(v) || v < lower) {
      bad(sprintf("'%s' is not a whole number of at least %d", name, lower))
    }
    as.integer(v)
  }
  engine <- object$engine
  if (!is.character(engine) || length(engine) != 1L ||
      !(engine %in% c("planar", "trivariate", "mdim"))) {
    bad("'engine' is not one of \"planar\", \"trivariate\", \"mdim\"")
  }
  d <- count("n_dim")
  if (engine == "planar" && d != 2L || engine == "trivariate" && d != 3L) {
    bad(sprintf("'n_dim' is %d for the %s engine", d, engine))
  }
  if (d > 64L) bad("'n_dim' is larger than 64")
  n <- count("n_nodes", 2L)
  n_cell <- count("n_cell")
  n_coef <- shepard_limits(engine, d)$n_coef
  need <- function(value, name, type, len, dims = NULL) {
    ok <- switch(type, double = is.double(value), integer = is.integer(value),
                 list = is.list(value))
    if (!ok) bad(sprintf("'%s' is missing or not of type %s", name, type))
    if (!is.null(len) && length(value) != len) {
      bad(sprintf("'%s' has %.0f elements where %.0f are needed", name, length(value), len))
    }
    if (!is.null(dims) && !identical(as.integer(dim(value)), as.integer(dims))) {
      bad(sprintf("'%s' is not a %d x %d matrix", name, dims[1], dims[2]))
    }
  }
  need(object$x, "x", "double", as.double(n) * d, c(n, d))
  need(object$f, "f", "double", n)
  need(object$radius_sq, "radius_sq", "double", n)
  need(object$coef, "coef", "double", as.double(n) * n_coef, c(n, n_coef))
  need(object$radius_max, "radius_max", "double", 1)
  grid <- object$grid
  need(grid, "grid", "list", NULL)
  need(grid$grid_min, "grid$grid_min", "double", d)
  need(grid$cell_size, "grid$cell_size", "double", d)
  need(grid$cell_head, "grid$cell_head", "integer", as.double(n_cell)^d)
  need(grid$node_next, "grid$node_next", "integer", n)
  p <- object$prepared
  need(p, "prepared", "list", NULL)
  if (!identical(p$n_dim, d) || !identical(p$n_cell, n_cell)) {
    bad("'prepared' does not belong to the counts of the object")
  }
  need(p$order, "prepared$order", "integer", n)
  need(p$nodes, "prepared$nodes", "double", as.double(n) * d)
  need(p$f, "prepared$f", "double", n)
  need(p$radius_sq, "prepared$radius_sq", "double", n)
  need(p$coef, "prepared$coef", "double", as.double(n) * n_coef)
  need(p$grid_min, "prepared$grid_min", "double", d)
  need(p$cell_size, "prepared$cell_size", "double", d)
  need(p$radius_max, "prepared$radius_max", "double", 1)
  need(p$rank, "prepared$rank", "integer", n)
  need(p$tree_boxes, "prepared$tree_boxes", "double", 2 * d * index_size(n))
  # The cell lists are optional (none beyond 3 coordinates); the compiled
  # code checks their layout.
  if (!is.null(p$cell_lists)) need(p$cell_lists, "prepared$cell_lists", "list", NULL)
  check_unedited(object, bad)
  invisible(object)
}
