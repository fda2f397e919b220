# The trivariate routines through R's .C interface: a fit and batch
# evaluation of a quadratic, single-point evaluation, the fit's status
# codes and the search returning nodes nearest first.

set.seed(42)
n <- 60L
nodes <- data.frame(x = runif(n), y = runif(n), z = runif(n))
quad <- function(x, y, z) 1 + 2 * x - y + 0.5 * z + x * y - z^2 + 3 * y * z
nodes$f <- with(nodes, quad(x, y, z))
n_cell <- 3L

fit_args <- function(n_fit = 13L, n_weight = 19L) {
  list(n, nodes$x, nodes$y, nodes$z, nodes$f, as.integer(n_fit), as.integer(n_weight),
       n_cell, integer(n_cell^3), integer(n), numeric(3), numeric(3), 0, numeric(n),
       numeric(9 * n), -1L)
}

test_that("a batch fit and evaluation reproduces a quadratic", {
  pts <- data.frame(x = c(0.3, 0.5, 0.7), y = c(0.6, 0.5, 0.2), z = c(0.4, 0.5, 0.8))
  out <- .C("shepq3g_", n, nodes$x, nodes$y, nodes$z, nodes$f, 3L, pts$x, pts$y, pts$z,
            f_eval = numeric(12), 13L, 19L, n_cell, integer(n_cell^3), integer(n),
            numeric(3), numeric(3), 0, numeric(n), numeric(9 * n), status = -1L,
            PACKAGE = "tavik")
  expect_identical(out$status, 0L)
  f_eval <- matrix(out$f_eval, nrow = 3)
  expect_equal(f_eval[, 1], with(pts, quad(x, y, z)), tolerance = 1e-10)
  expect_equal(f_eval[, 2], with(pts, 2 + y), tolerance = 1e-9)
  expect_equal(f_eval[, 3], with(pts, -1 + x + 3 * z), tolerance = 1e-9)
  expect_equal(f_eval[, 4], with(pts, 0.5 - 2 * z + 3 * y), tolerance = 1e-9)

  values <- .C("shepq3_", n, nodes$x, nodes$y, nodes$z, nodes$f, 3L, pts$x, pts$y, pts$z,
               f_eval = numeric(3), 13L, 19L, n_cell, integer(n_cell^3), integer(n),
               numeric(3), numeric(3), 0, numeric(n), numeric(9 * n), status = -1L,
               PACKAGE = "tavik")
  expect_identical(values$status, 0L)
  expect_equal(values$f_eval, f_eval[, 1], tolerance = 1e-14)
})

test_that("a fit evaluates through qs3grd_ and reports its status codes", {
  fit <- do.call(.C, c("qshep3_", fit_args(), PACKAGE = "tavik"))
  expect_identical(fit[[16]], 0L)
  grd <- .C("qs3grd_", nodes$x[5], nodes$y[5], nodes$z[5], n, nodes$x, nodes$y, nodes$z,
            nodes$f, n_cell, fit[[9]], fit[[10]], fit[[11]], fit[[12]], fit[[13]], fit[[14]],
            fit[[15]], 0, 0, 0, 0, -1L, PACKAGE = "tavik")
  expect_identical(grd[[17]], nodes$f[5])
  expect_identical(c(grd[[18]], grd[[19]], grd[[20]]), fit[[15]][9 * 4 + 7:9])
  expect_identical(grd[[21]], 0L)

  expect_identical(do.call(.C, c("qshep3_", fit_args(n_fit = 8L), PACKAGE = "tavik"))[[16]], 1L)
  expect_identical(do.call(.C, c("qshep3_", fit_args(n_fit = 41L), PACKAGE = "tavik"))[[16]], 1L)
})

test_that("repeated searches return every node nearest first", {
  grid <- .C("store3_", n, nodes$x, nodes$y, nodes$z, n_cell, head = integer(n_cell^3),
             nxt = integer(n), gmin = numeric(3), size = numeric(3), status = -1L,
             PACKAGE = "tavik")
  expect_identical(grid$status, 0L)
  q <- c(0.25, 0.75, 0.5)
  nxt <- grid$nxt
  found <- integer(0)
  for (i in seq_len(n + 1)) {
    s <- .C("getnp3_", n, q[1], q[2], q[3], nodes$x, nodes$y, nodes$z, n_cell, grid$head,
            nxt = nxt, grid$gmin, grid$size, node = 0L, d2 = 0, PACKAGE = "tavik")
    nxt <- s$nxt
    found <- c(found, s$node)
  }
  d2 <- with(nodes, (x - q[1])^2 + (y - q[2])^2 + (z - q[3])^2)
  expect_identical(found, c(order(d2), 0L))
  expect_identical(-nxt, grid$nxt)
})
