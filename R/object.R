# The fit object: its fitted arrays held once, in `prepared`, and read in
# the caller's node order through `$` and `[[`; the record of edits to its
# fitted fields; its check before compiled code reads its arrays.
#
# Fields a fit keeps (shepard_fit_model()): the model (n_nodes, n_dim,
# engine, n_fit, n_weight, n_cell, names, named, scaling, formula, terms,
# na.action, merged, row_names), radius_max, x_colnames (the column names
# the node matrix came with), call, prepared (n_dim, n_cell, order, rank,
# nodes, f, radius_sq, coef, grid_min, cell_size, radius_max, tree_boxes,
# cell_lists: see R/engines.R) and check_sample (a few nodes of prepared,
# as the fit made them). The nodes x, the data f, radius_sq, coef and the
# caller's cell grid are not stored: object$x (or object[["x"]]) gives
# them in the caller's node order, built from prepared on each access
# (the grid by the family's grid builder, which gives the same arrays
# again from the same nodes).
#
# Edited fit objects. Assigning a new value to a field that the fit
# depends on leaves the object disagreeing with its fitted arrays; the
# replacement methods below record such a field in the attribute "edited",
# and check_shepard_object() then refuses the object with a message to fit
# again. Other fields (call, names, row_names, the guards clamp and fill,
# crs, fields of the user's own) can be changed freely. An object edited
# around these methods (through unclass()) is caught by comparing sampled
# nodes of prepared with check_sample, and with any caller-order copy of
# x, f, radius_sq or coef put into the list.
fitted_fields <- c("x", "f", "n_nodes", "n_dim", "engine", "n_fit", "n_weight", "n_cell",
                   "scaling", "radius_max", "radius_sq", "coef", "grid", "prepared",
                   "check_sample")

# Fields given in the caller's order from prepared.
caller_fields <- c("x", "f", "radius_sq", "coef", "grid")

# Field `name` (one of caller_fields) of a fit in the caller's node order;
# NULL when prepared cannot give it (a damaged object, which
# check_shepard_object() refuses).
caller_field <- function(object, name) {
  p <- .subset2(object, "prepared")
  n <- .subset2(object, "n_nodes")
  d <- .subset2(object, "n_dim")
  engine <- .subset2(object, "engine")
  if (!is.list(p) || !is.numeric(n) || length(n) != 1L || !is.numeric(d) || length(d) != 1L ||
      !is.character(engine) || length(engine) != 1L || !(engine %in% engine_names())) {
    return(NULL)
  }
  ord <- p$order
  if (!is.integer(ord) || length(ord) != n || anyNA(ord) || min(ord) < 1L || max(ord) > n) {
    return(NULL)
  }
  scatter <- function(v) {
    if (!is.double(v) || length(v) != n) return(NULL)
    out <- double(n)
    out[ord] <- v
    out
  }
  # Rows of an n x per matrix in index order (given as `v`, node after
  # node when `by_node`) put at the caller's rows.
  scatter_rows <- function(v, per, by_node) {
    if (!is.double(v) || length(v) != as.double(n) * per) return(NULL)
    m <- if (by_node) t(matrix(v, per, n)) else matrix(v, n, per)
    out <- matrix(0, n, per)
    out[ord, ] <- m
    out
  }
  switch(name,
         f = scatter(p$f),
         radius_sq = scatter(p$radius_sq),
         x = {
           x <- scatter_rows(p$nodes, d, engine == "mdim")
           if (!is.null(x)) colnames(x) <- .subset2(object, "x_colnames")
           x
         },
         coef = {
           cf <- scatter_rows(p$coef, shepard_limits(engine, d)$n_coef, engine != "mdim")
           nm <- .subset2(object, "names")
           if (!is.null(cf) && is.character(nm) && length(nm) == d) {
             dimnames(cf) <- list(NULL, coefficient_names(nm))
           }
           cf
         },
         grid = {
           x <- caller_field(object, "x")
           f <- caller_field(object, "f")
           if (is.null(x) || is.null(f)) return(NULL)
           pre <- prepare_call(engine, unname(x), f, .subset2(object, "n_cell"), d)
           list(grid_min = pre$grid_min, cell_size = pre$cell_size,
                cell_head = pre$caller_cell_head, node_next = pre$caller_node_next)
         })
}

is_caller_field <- function(object, name) {
  is.character(name) && length(name) == 1L && name %in% caller_fields &&
    is.null(.subset2(object, name))
}

# Fields held in the list are returned at once: `$` is read often.
`$.tavik_shepard` <- function(x, name) {
  value <- .subset2(x, name)
  if (!is.null(value)) return(value)
  if (name %in% caller_fields) caller_field(x, name) else NextMethod()
}

`[[.tavik_shepard` <- function(x, i, ...) {
  if (is_caller_field(x, i)) caller_field(x, i) else NextMethod()
}

# A few nodes spread over the index (up to 16), in the caller's terms: the
# caller's numbers, and per node its coordinates, value, radius and
# coefficients; with radius_max. NULL when prepared lacks these arrays.
fitted_sample <- function(p, engine, n, d) {
  n_coef <- shepard_limits(engine, d)$n_coef
  q <- if (n <= 16L) seq_len(n) else 1L + ((n - 1L) %/% 15L) * 0:15
  m <- length(q)
  # The m-dimensional routines keep coordinates d x n and coefficients
  # n x n_coef; the others n x d and n_coef x n.
  if (engine == "mdim") {
    node_at <- rep((q - 1L) * d, times = d) + rep(seq_len(d), each = m)
    coef_at <- rep(q, times = n_coef) + rep((seq_len(n_coef) - 1L) * n, each = m)
  } else {
    node_at <- rep(q, times = d) + rep((seq_len(d) - 1L) * n, each = m)
    coef_at <- rep((q - 1L) * n_coef, times = n_coef) + rep(seq_len(n_coef), each = m)
  }
  list(order = p$order[q], x = p$nodes[node_at], f = p$f[q], radius_sq = p$radius_sq[q],
       coef = p$coef[coef_at], radius_max = p$radius_max)
}

# `object` with the fitted fields among `names` whose value changed from
# `old` recorded as edited. A caller-order field given its own value again
# is not kept as a copy.
record_edits <- function(object, old, names) {
  same_again <- character(0)
  changed <- vapply(names, function(nm) {
    if (!(nm %in% fitted_fields)) return(FALSE)
    if (is_caller_field(old, nm)) {
      same <- identical(old[[nm]], .subset2(object, nm))
      if (same) same_again <<- c(same_again, nm)
      return(!same)
    }
    !identical(.subset2(old, nm), .subset2(object, nm))
  }, logical(1))
  if (length(same_again)) {
    cls <- oldClass(object)
    object <- unclass(object)
    object[same_again] <- NULL
    class(object) <- cls
  }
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

# The refusal of an edited object, and the comparison of sampled nodes of
# prepared with the sample taken at the fit and with any caller-order
# copies in the list.
check_unedited <- function(object, bad) {
  edited <- attr(object, "edited")
  if (length(edited)) {
    bad(sprintf("its field%s %s changed after the fit", if (length(edited) > 1L) "s" else "",
                paste(sQuote(edited, FALSE), collapse = ", ")))
  }
  p <- object$prepared
  n <- object$n_nodes
  d <- object$n_dim
  sample <- fitted_sample(p, object$engine, n, d)
  k <- sample$order
  if (anyNA(k) || min(k) < 1L || max(k) > n) {
    bad("'prepared$order' is not a permutation of the nodes")
  }
  # Copies in the caller's order, put into the list around the methods
  # (or kept by fits of earlier versions, which have no check_sample).
  m <- length(k)
  caller <- function(per) rep(k, times = per) + rep((seq_len(per) - 1L) * n, each = m)
  copy <- function(name) .subset2(object, name)
  kept <- .subset2(object, "check_sample")
  same <- if (is.null(kept)) {
    all(vapply(c("x", "f", "radius_sq", "coef"), function(nm) !is.null(copy(nm)), logical(1)))
  } else {
    identical(sample, kept)
  }
  if (same && !is.null(copy("x"))) same <- identical(sample$x, as.vector(copy("x")[caller(d)]))
  if (same && !is.null(copy("f"))) same <- identical(sample$f, as.vector(copy("f")[k]))
  if (same && !is.null(copy("radius_sq"))) {
    same <- identical(sample$radius_sq, as.vector(copy("radius_sq")[k]))
  }
  if (same && !is.null(copy("coef"))) {
    same <- identical(sample$coef, as.vector(copy("coef")[caller(ncol(copy("coef")))]))
  }
  same <- same && identical(p$radius_max, object$radius_max)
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
  # Caller-order copies are there only when put into the list.
  copy <- function(name) .subset2(object, name)
  if (!is.null(copy("x"))) need(copy("x"), "x", "double", as.double(n) * d, c(n, d))
  if (!is.null(copy("f"))) need(copy("f"), "f", "double", n)
  if (!is.null(copy("radius_sq"))) need(copy("radius_sq"), "radius_sq", "double", n)
  if (!is.null(copy("coef"))) {
    need(copy("coef"), "coef", "double", as.double(n) * n_coef, c(n, n_coef))
  }
  need(object$radius_max, "radius_max", "double", 1)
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
