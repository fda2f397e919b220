# Defaults and limits of the scattered-data fits: the cap on neighbours and
# the number of coefficients per engine, the largest usable cell count, and
# the default counts chosen from the nodes.

# Per family: the cap on neighbours and the number of coefficients of a
# nodal function (the smallest n_fit).
shepard_limits <- function(engine, d) {
  n_coef <- as.integer(d * (d + 3L) / 2L)
  list(cap = engine_table[[engine]]$cap, n_coef = n_coef)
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
  lo <- unname(bounds$lower)
  size <- (unname(bounds$upper) - lo) / n_cell
  if (!isTRUE(all(size > 0))) return(NA_real_)
  # The callers keep n_cell^d within a few times n: a count per cell.
  .Call(tavik_cell_crowding, x, lo, size, as.integer(n_cell))
}
