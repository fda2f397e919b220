# The fit object: the record of edits to its fitted fields and its check
# before compiled code reads its arrays.
#
# Edited fit objects. A fit keeps its fitted arrays twice: in the caller's
# node order (x, f, radius_sq, coef, grid, which fitted(), coef(),
# summary() and the user read) and in `prepared` (the nodes in the order of
# the evaluation index, which predict() reads). Assigning a new value to a
# field that the fit depends on therefore leaves the two disagreeing; the
# replacement methods below record such a field in the attribute "edited",
# and check_shepard_object() then refuses the object with a message to fit
# again. Other fields (call, names, row_names, the guards clamp and fill,
# crs, fields of the user's own) can be changed freely. An object edited
# around these methods (through unclass()) is caught by a sampled
# comparison of the two copies.
#
# Fields of a fit (shepard_fit_model()): the model (x in the fit's
# coordinates, f, n_nodes, n_dim, engine, n_fit, n_weight, n_cell, names,
# named, scaling, formula, terms, na.action, merged, row_names), the fitted
# arrays in the caller's order (radius_max, radius_sq, coef, grid), call,
# and prepared (n_dim, n_cell, order, rank, nodes, f, radius_sq, coef,
# grid_min, cell_size, radius_max, tree_boxes: see R/engines.R).
fitted_fields <- c("x", "f", "n_nodes", "n_dim", "engine", "n_fit", "n_weight", "n_cell",
                   "scaling", "radius_max", "radius_sq", "coef", "grid", "prepared")

# `object` with the fitted fields among `names` whose value changed from
# `old` recorded as edited.
record_edits <- function(object, old, names) {
  changed <- vapply(names, function(nm) {
    nm %in% fitted_fields && !identical(.subset2(old, nm), .subset2(object, nm))
  }, logical(1))
  if (any(changed)) attr(object, "edited") <- union(attr(old, "edited"), names[changed])
  object
}

`$<-.tavik_shepard` <- function(x, name, value) {
  out <- NextMethod()
  record_edits(out, x, name)
}

`[[<-.tavik_shepard` <- function(x, i, ..., value) {
  out <- NextMethod()
  nm <- if (is.character(i)) i[1L] else names(x)[i[1L]]
  if (length(nm) == 1L && !is.na(nm)) record_edits(out, x, nm) else out
}

`[<-.tavik_shepard` <- function(x, i, value) {
  out <- NextMethod()
  nm <- if (is.character(i)) i else names(x)[i]
  record_edits(out, x, nm[!is.na(nm)])
}

# The refusal of an edited object, and the sampled comparison of the
# caller-order arrays with the prepared ones: up to 16 nodes spread over
# the index, each compared in its coordinates, value, radius and
# coefficients.
check_unedited <- function(object, bad) {
  edited <- attr(object, "edited")
  if (length(edited)) {
    bad(sprintf("its field%s %s changed after the fit", if (length(edited) > 1L) "s" else "",
                paste(sQuote(edited, FALSE), collapse = ", ")))
  }
  p <- object$prepared
  n <- object$n_nodes
  d <- object$n_dim
  n_coef <- ncol(object$coef)
  # Positions spread over the index (integer arithmetic within n), their
  # nodes in the caller's order, and the offsets of coordinate or
  # coefficient j of each, coordinate (coefficient) after coordinate.
  q <- if (n <= 16L) seq_len(n) else 1L + ((n - 1L) %/% 15L) * 0:15
  k <- p$order[q]
  if (anyNA(k) || min(k) < 1L || max(k) > n) {
    bad("'prepared$order' is not a permutation of the nodes")
  }
  m <- length(q)
  caller <- function(per) rep(k, times = per) + rep((seq_len(per) - 1L) * n, each = m)
  # The m-dimensional routines keep coordinates d x n and coefficients
  # n x n_coef; the others n x d and n_coef x n.
  if (object$engine == "mdim") {
    node_at <- rep((q - 1L) * d, times = d) + rep(seq_len(d), each = m)
    coef_at <- rep(q, times = n_coef) + rep((seq_len(n_coef) - 1L) * n, each = m)
  } else {
    node_at <- rep(q, times = d) + rep((seq_len(d) - 1L) * n, each = m)
    coef_at <- rep((q - 1L) * n_coef, times = n_coef) + rep(seq_len(n_coef), each = m)
  }
  same <- identical(p$nodes[node_at], object$x[caller(d)]) &&
    identical(p$f[q], object$f[k]) && identical(p$radius_sq[q], object$radius_sq[k]) &&
    identical(p$coef[coef_at], object$coef[caller(n_coef)]) &&
    identical(p$radius_max, object$radius_max)
  if (!same) bad("its fitted arrays disagree with its prepared part")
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
  if (!is.character(engine) || length(engine) != 1L || !(engine %in% engine_names())) {
    bad("'engine' is not one of \"planar\", \"trivariate\", \"mdim\"")
  }
  d <- count("n_dim")
  if (!is.na(engine_table[[engine]]$n_dim) && d != engine_table[[engine]]$n_dim) {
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
