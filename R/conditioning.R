# The message of a failed fit. A fit routine reports an ill-conditioned
# local least-squares system (status 3) both for nodes that lie on a line
# or plane and for nodes whose neighbourhood is merely badly shaped for its
# conditioning test (tight clusters, coordinates of very different
# ranges: the test is absolute, so it depends on the units). The
# neighbours of the node that failed tell the two apart: on a line or
# plane their offsets from the node span fewer than d dimensions.
fit_failure_message <- function(status, node, model, prepared) {
  d <- model$n_dim
  if (status != 3L || d < 2L || !(node >= 1L && node <= model$n_nodes)) {
    return(status_message(status, model$engine, d))
  }
  x <- model$x
  k <- min(nrow(x) - 1L, max(model$n_fit, model$n_weight))
  offsets <- x - rep(x[node, ], each = nrow(x))
  dist <- rowSums(offsets^2)
  near <- which(dist <= sort(dist, partial = k + 1L)[k + 1L])
  s <- svd(offsets[near, , drop = FALSE], nu = 0L, nv = 0L)$d
  if (!(s[d] > 1e-6 * s[1])) return(status_message(status, model$engine, d))
  # What would let this node's fit succeed: the coordinates mapped to
  # [0, 1], or the largest counts.
  hints <- character()
  if (is.null(model$scaling) && node_fits_scaled(model, node)) {
    hints <- c(hints, "scale = \"range\"")
  }
  top <- min(shepard_limits(model$engine, d)$cap, model$n_nodes - 1L)
  if (max(model$n_fit, model$n_weight) < top &&
      node_fits(model$engine, prepared, node, top, top)) {
    hints <- c(hints, sprintf("larger 'n_fit' and 'n_weight' (up to %d)", top))
  }
  advice <- if (length(hints)) {
    paste0("; try ", paste(hints, collapse = " or "),
           if (length(hints) > 1L) " (each lets that node be fitted)" else
             " (it lets that node be fitted)")
  } else {
    "; spread the nodes more evenly, or thin out the clusters"
  }
  sprintf(paste0("the least-squares fit of a quadratic at node %d is too ill-conditioned: ",
                 "its neighbours do not lie on a line or plane, but they are too tightly ",
                 "clustered or too unevenly spread around it%s"), node, advice)
}

# Whether the fit of the node (the caller's number) succeeds with these
# counts on the prepared fit.
node_fits <- function(engine, prepared, node, n_fit, n_weight) {
  at <- match(node, prepared$order)
  part <- fit_call(engine, prepared, n_fit, n_weight, at, at)
  identical(part$status, 0L)
}

node_fits_scaled <- function(model, node) {
  scaling <- coordinate_ranges(column_bounds(model$x))
  if (!all(scaling$width > 0)) return(FALSE)
  x <- scale_points(model$x, scaling)
  pre <- prepare_call(model$engine, x, model$f, model$n_cell, model$n_dim)
  if (pre$status != 0L) return(FALSE)
  prepared <- list(n_dim = model$n_dim, n_cell = model$n_cell, order = pre$order,
                   nodes = pre$nodes, f = pre$f, cell_head = pre$cell_head,
                   node_next = pre$node_next, grid_min = pre$grid_min,
                   cell_size = pre$cell_size)
  node_fits(model$engine, prepared, node, model$n_fit, model$n_weight)
}
