# Test and benchmark helpers, not package code: thin wrappers over the
# compiled scattered-data routines, for comparing the R layer with them
# (bench/compare sources this file too). Each takes the
# nodes as an n x d double matrix `x` (one row per node), the data `f` and
# the three counts, and returns the list that .C hands back (all arguments,
# outputs filled in). Evaluation points come as an n_eval x d matrix.
#
# Array layouts passed to the routines:
#   planar      x, y separate vectors; cell_head n_cell^2; coef 5 x n
#   trivariate  x, y, z separate vectors; cell_head n_cell^3; coef 9 x n
#   mdim        x as d x n (one column per node); coef n x d(d+3)/2;
#               cell_head n_cell^d; work_rows row_len^2; search_work 5d
# .C rejects zero-length vectors poorly, so empty point sets are padded to
# one dummy element while n_eval stays 0.

pad_empty <- function(v) if (length(v)) v else 0

mdim_row_len <- function(d) as.integer((d + 1L) * (d + 2L) / 2L)

fit_planar <- function(x, f, n_fit, n_weight, n_cell) {
  n <- nrow(x)
  .C("qshep2_",
     n_nodes = n, x = x[, 1], y = x[, 2], f = f,
     n_fit = n_fit, n_weight = n_weight, n_cell = n_cell,
     cell_head = integer(n_cell^2), node_next = integer(n),
     x_min = 0, y_min = 0, cell_dx = 0, cell_dy = 0,
     radius_max = 0, radius_sq = double(n), coef = double(5 * n),
     status = 0L, PACKAGE = "tavik")
}

fit_trivariate <- function(x, f, n_fit, n_weight, n_cell) {
  n <- nrow(x)
  .C("qshep3_",
     n_nodes = n, x = x[, 1], y = x[, 2], z = x[, 3], f = f,
     n_fit = n_fit, n_weight = n_weight, n_cell = n_cell,
     cell_head = integer(n_cell^3), node_next = integer(n),
     grid_min = double(3), cell_size = double(3),
     radius_max = 0, radius_sq = double(n), coef = double(9 * n),
     status = 0L, PACKAGE = "tavik")
}

fit_mdim <- function(x, f, n_fit, n_weight, n_cell) {
  n <- nrow(x)
  d <- ncol(x)
  row_len <- mdim_row_len(d)
  .C("qshepm_",
     n_dim = d, n_nodes = n, x = as.vector(t(x)), f = f,
     n_fit = n_fit, n_weight = n_weight, n_cell = n_cell,
     radius_max = 0, status = 0L,
     row_len = row_len, coef = double(n * (row_len - 1L)),
     cell_size = double(d), grid_min = double(d), radius_sq = double(n),
     cell_head = integer(n_cell^d), node_next = integer(n),
     work_rows = double(row_len * row_len), search_work = double(5L * d),
     PACKAGE = "tavik")
}

# Fit and evaluate in one call. `gradient` selects the batch routine that
# also returns the gradient (planar and trivariate only); then f_eval is an
# n_eval x (d + 1) matrix stored column by column.
batch_planar <- function(x, f, points, n_fit, n_weight, n_cell, gradient = FALSE) {
  n <- nrow(x)
  n_eval <- nrow(points)
  width <- if (gradient) 3L else 1L
  args <- list(
     n_nodes = n, x = x[, 1], y = x[, 2], f = f,
     n_eval = n_eval, x_eval = pad_empty(points[, 1]), y_eval = pad_empty(points[, 2]),
     f_eval = double(max(1L, n_eval) * width),
     n_fit = n_fit, n_weight = n_weight, n_cell = n_cell,
     cell_head = integer(n_cell^2), node_next = integer(n),
     x_min = 0, y_min = 0, cell_dx = 0, cell_dy = 0,
     radius_max = 0, radius_sq = double(n), coef = double(5 * n),
     status = 0L, PACKAGE = "tavik")
  if (gradient) do.call(.C, c("shepq2g_", args)) else do.call(.C, c("shepq2_", args))
}

batch_trivariate <- function(x, f, points, n_fit, n_weight, n_cell, gradient = FALSE) {
  n <- nrow(x)
  n_eval <- nrow(points)
  width <- if (gradient) 4L else 1L
  args <- list(
     n_nodes = n, x = x[, 1], y = x[, 2], z = x[, 3], f = f,
     n_eval = n_eval, x_eval = pad_empty(points[, 1]), y_eval = pad_empty(points[, 2]),
     z_eval = pad_empty(points[, 3]),
     f_eval = double(max(1L, n_eval) * width),
     n_fit = n_fit, n_weight = n_weight, n_cell = n_cell,
     cell_head = integer(n_cell^3), node_next = integer(n),
     grid_min = double(3), cell_size = double(3),
     radius_max = 0, radius_sq = double(n), coef = double(9 * n),
     status = 0L, PACKAGE = "tavik")
  if (gradient) do.call(.C, c("shepq3g_", args)) else do.call(.C, c("shepq3_", args))
}

batch_mdim <- function(x, f, points, n_fit, n_weight, n_cell, gradient = FALSE) {
  n <- nrow(x)
  d <- ncol(x)
  n_eval <- nrow(points)
  row_len <- mdim_row_len(d)
  .C("shepqm_",
     n_dim = d, n_nodes = n, x = as.vector(t(x)), f = f,
     n_eval = n_eval, x_eval = pad_empty(as.vector(t(points))),
     f_eval = double(max(1L, n_eval)),
     n_fit = n_fit, n_weight = n_weight, n_cell = n_cell,
     radius_max = 0, status = 0L,
     row_len = row_len, coef = double(n * (row_len - 1L)),
     cell_size = double(d), grid_min = double(d), radius_sq = double(n),
     cell_head = integer(n_cell^d), node_next = integer(n),
     work_rows = double(row_len * row_len), search_work = double(5L * d),
     PACKAGE = "tavik")
}

shepard_routine <- function(engine, kind) {
  switch(paste(engine, kind),
         "planar fit" = fit_planar, "trivariate fit" = fit_trivariate,
         "mdim fit" = fit_mdim, "planar batch" = batch_planar,
         "trivariate batch" = batch_trivariate, "mdim batch" = batch_mdim)
}
