# The m-dimensional routines called from R through .C: a batch fit and
# evaluation of quadratic data, and the grid builder's cell numbering.

mdim_quadratic <- function(p) {
  1 + 0.5 * p[1] - p[2] + 0.25 * p[3] + p[1]^2 - 0.5 * p[1] * p[3] + 2 * p[2] * p[3]
}

test_that("shepqm_ reproduces quadratic data in three dimensions", {
  set.seed(42)
  m <- 3L
  n <- 120L
  n_cell <- 3L
  x <- matrix(runif(m * n), nrow = m)
  f <- apply(x, 2, mdim_quadratic)
  n_eval <- 20L
  x_eval <- matrix(runif(m * n_eval, 0.2, 0.8), nrow = m)
  row_len <- as.integer((m + 1) * (m + 2) / 2)
  nq <- row_len - 1L
  out <- .C("shepqm_", m, n, as.double(x), as.double(f), n_eval, as.double(x_eval),
            f_eval = double(n_eval), 17L, 30L, n_cell, radius_max = 0, status = -1L,
            row_len, coef = double(n * nq), double(m), double(m), radius_sq = double(n),
            integer(n_cell^m), node_next = integer(n), double(row_len^2), double(5 * m),
            PACKAGE = "tavik")
  expect_identical(out$status, 0L)
  expect_equal(out$f_eval, apply(x_eval, 2, mdim_quadratic), tolerance = 1e-10)
  expect_true(all(out$node_next > 0))
  expect_equal(out$radius_max^2, max(out$radius_sq))

  # A fit that fails leaves the values alone.
  bad <- .C("shepqm_", m, n, as.double(x), as.double(f), n_eval, as.double(x_eval),
            f_eval = rep(-7, n_eval), 8L, 30L, n_cell, 0, status = -1L,
            row_len, double(n * nq), double(m), double(m), double(n),
            integer(n_cell^m), integer(n), double(row_len^2), double(5 * m),
            PACKAGE = "tavik")
  expect_identical(bad$status, 1L)
  expect_identical(bad$f_eval, rep(-7, n_eval))
})

test_that("storem_ numbers cells with the first axis fastest", {
  x <- c(0, 0, 0, 0, 3, 3, 3, 3, 1.5, 0.5, 2.5, 0.5)
  out <- .C("storem_", 4L, 3L, x, 3L, status = -1L, 0L, 0, cell_size = double(4),
            grid_min = double(4), 0, cell_head = integer(81), node_next = integer(3), 0, 0,
            PACKAGE = "tavik")
  expect_identical(out$status, 0L)
  expect_identical(which(out$cell_head == 3L) - 1L, 19L)
  expect_identical(out$node_next, 1:3)
})
