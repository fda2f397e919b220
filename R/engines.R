# The three engines behind shepard_fit() and predict() and their private
# compiled entry points: the internal order, the fit of a range of nodes,
# the finished fit with its evaluation index, the evaluation. The fit is
# done once and kept in the object with the index, so that predict() never
# fits again.
#
# The object keeps the fitted arrays once, in `prepared`, in the order of
# the evaluation index, with the index; object$x, object$coef and the
# others give them in the caller's node order (what the fit routines
# return for these nodes and counts, bit for bit). predict() reads
# `prepared` only; its values are bit-identical to those of the evaluation
# routines on the fitted arrays. The object's fields are listed in
# R/object.R.

# What the R layer knows of each engine: the dimension its routines take
# (NA: any), its cap on the neighbours of a node, and its name in print().
engine_table <- list(
  planar = list(n_dim = 2L, cap = 40L, label = "planar routines"),
  trivariate = list(n_dim = 3L, cap = 40L, label = "trivariate routines"),
  mdim = list(n_dim = NA_integer_, cap = 100L, label = "m-dimensional routines"))

engine_names <- function() names(engine_table)

engine_label <- function(engine) engine_table[[engine]]$label

# The private compiled entry points of each engine: the internal order,
# the fit of nodes first..last, the finished fit with its index, the
# evaluation. Each call names its routines, so that R CMD check can match
# every one with its registration.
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
                   grid_min = pre$grid_min, cell_size = pre$cell_size, search = pre$search)
  fitted <- fit_nodes(prepared, model, call)
  done <- if (is.null(fitted$tree_order)) finish_call(engine, prepared, fitted$radius_sq, fitted$coef) else
    .Call(tavik_planar_finish_tree, prepared, fitted$radius_sq, fitted$coef, fitted$tree_order, NULL,
          fitted$gathered)

  # The internal grid served the fit only; evaluation goes through the
  # index, with the nodes in its order.
  prepared$cell_head <- NULL
  prepared$node_next <- NULL
  prepared$search <- NULL
  prepared[c("order", "rank", "nodes", "f", "radius_sq", "coef", "radius_max",
             "tree_boxes", "cell_lists")] <-
    done[c("order", "rank", "nodes", "f", "index_radius_sq", "index_coef", "radius_max",
           "tree_boxes", "cell_lists")]
  # The fitted arrays are kept once, in prepared; the object gives them in
  # the caller's order on access (R/object.R).
  structure(c(model[setdiff(names(model), c("x", "f"))], list(
    radius_max = done$radius_max,
    x_colnames = colnames(model$x),
    call = call,
    prepared = prepared,
    check_sample = fitted_sample(prepared, engine, model$n_nodes, d))), class = "tavik_shepard")
}

# Nodal functions of the internally ordered nodes: radius_sq and coef in
# internal order and in the fit routines' layout, fitted in chunks of nodes.
fit_prepared_nodes <- function(prepared, model, call) {
  engine <- model$engine
  n_coef <- shepard_limits(engine, model$n_dim)$n_coef
  # Chunks of about the same work (which grows with the square of n_coef),
  # and at most about 64 of them (each chunk run elsewhere than in this
  # process, or after a failed one, checks and copies the whole grid once).
  n <- model$n_nodes
  base <- if (engine == "planar") 20000L else max(200L, as.integer(1e6 / n_coef^2))
  size <- chunk_option("tavik.fit_chunk", max(base, as.integer(ceiling(n / 64))))
  if (use_fit_tiles(model, size)) return(tiled_fit_nodes(prepared, model, call))
  if (n > size && forked_plan()) return(forked_fit_nodes(prepared, model, n_coef, call))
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
    # A range written as from:to stays a compact sequence, which R does
    # not spell out as an index vector.
    at <- if (is.null(across)) {
      ((b$first[i] - 1) * as.double(n_coef) + 1):(b$last[i] * as.double(n_coef))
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
  # Workers forked from this process take strips that read the fit in place.
  if (forked_plan()) return(forked_evaluate(object, pts, gradient, guard))
  # Other workers receive what they read: strips that carry only the nodes
  # they need (unless the guards' search for the node nearest to covering a
  # point may read any node), and only for many points per node (option
  # tavik.strip_ratio); fewer points cost less here than the nodes' journey.
  here <- use_future_plan() && n_eval < strip_ratio() * object$n_nodes
  if (!here && is.null(guard) && use_predict_strips()) {
    return(tiled_evaluate(object, pts, gradient))
  }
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
  guard = guard, index = index, first = b$first, last = b$last), "evaluating the interpolant",
  here = here)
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
