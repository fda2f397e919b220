# Planar fit, evaluation and batch routines called from R through .C.

qshep2 <- function(x, y, f, n_fit = 13L, n_weight = 19L, n_cell = 5L) {
  n <- length(x)
  .C("qshep2_", n_nodes = n, x = as.double(x), y = as.double(y), f = as.double(f),
     n_fit = as.integer(n_fit), n_weight = as.integer(n_weight), n_cell = as.integer(n_cell),
     cell_head = rep(-777L, max(1, n_cell^2)), node_next = rep(-777L, n), x_min = -1,
     y_min = -1, cell_dx = -1, cell_dy = -1, radius_max = -1, radius_sq = rep(-1, n),
     coef = rep(-1, 5 * n), status = -9L, NAOK = TRUE, PACKAGE = "tavik")
}

qs2grd <- function(fit, u, v) {
  .C("qs2grd_", as.double(u), as.double(v), fit$n_nodes, fit$x, fit$y, fit$f, fit$n_cell,
     fit$cell_head, fit$node_next, fit$x_min, fit$y_min, fit$cell_dx, fit$cell_dy,
     fit$radius_max, fit$radius_sq, fit$coef, value = -5, grad_x = -5, grad_y = -5,
     status = -9L, NAOK = TRUE, PACKAGE = "tavik")[c("value", "grad_x", "grad_y", "status")]
}

shepq2 <- function(x, y, f, xe, ye, gradients = FALSE, n_fit = 13L, n_weight = 19L,
                   n_cell = 5L) {
  n <- length(x)
  ne <- length(xe)
  .C(if (gradients) "shepq2g_" else "shepq2_", n_nodes = n, x = as.double(x),
     y = as.double(y), f = as.double(f), n_eval = ne, as.double(xe), as.double(ye),
     f_eval = rep(-5, max(1, if (gradients) 3 * ne else ne)), n_fit = as.integer(n_fit),
     n_weight = as.integer(n_weight), n_cell = as.integer(n_cell),
     cell_head = integer(n_cell^2),
     node_next = integer(n), x_min = 0, y_min = 0, cell_dx = 0, cell_dy = 0,
     radius_max = 0, radius_sq = double(n), coef = double(5 * n), status = -9L,
     NAOK = TRUE, PACKAGE = "tavik")
}

scattered <- function(n, seed) {
  set.seed(seed)
  list(x = runif(n), y = runif(n))
}

smooth <- function(x, y) sin(3 * x) * cos(2 * y) + x * y^2

test_that("the centre of a 5 x 5 unit lattice gets radius_sq 5 and no marks remain", {
  x <- rep(0:4, times = 5)
  y <- rep(0:4, each = 5)
  fit <- qshep2(x, y, x * y, n_fit = 5L, n_weight = 9L, n_cell = 3L)
  expect_identical(fit$status, 0L)
  expect_identical(fit$radius_sq[13], 5)
  expect_true(all(fit$node_next > 0))
  expect_identical(fit$radius_max, sqrt(max(fit$radius_sq)))
})

test_that("qshep2_ failures write what their status says and nothing else", {
  p <- scattered(40, 1)
  for (bad in list(list(n_fit = 4L), list(n_weight = 0L), list(n_cell = 0L),
                   list(n_fit = 41L))) {
    args <- modifyList(list(x = p$x, y = p$y, f = p$x), bad)
    fit <- do.call(qshep2, args)
    expect_identical(fit$status, 1L)
    expect_true(all(fit$node_next == -777L))
    expect_true(all(fit$coef == -1) && all(fit$radius_sq == -1))
    expect_identical(c(fit$x_min, fit$cell_dy, fit$radius_max), c(-1, -1, -1))
  }
  expect_identical(qshep2(p$x[1:5], p$y[1:5], p$x[1:5], n_fit = 5L, n_weight = 1L)$status, 1L)
  expect_identical(qshep2(p$x, p$y, replace(p$x, 7, NA))$status, 1L)

  twins <- qshep2(replace(p$x, 9, p$x[4]), replace(p$y, 9, p$y[4]), p$x)
  expect_identical(twins$status, 2L)
  expect_identical(c(twins$x_min, twins$cell_dx, twins$radius_max), c(-1, -1, -1))
  expect_true(all(twins$radius_sq[1:3] > 0))
  expect_true(all(twins$radius_sq[5:40] == -1))

  line <- qshep2(p$x, rep(0.5, 40), p$x)
  expect_identical(line$status, 3L)
  expect_identical(c(line$y_min, line$cell_dy), c(0.5, 0))
  expect_identical(line$radius_max, -1)
  expect_true(all(line$cell_head == -777L))
})

test_that("the interpolant takes the data at the nodes and reproduces linear data", {
  p <- scattered(150, 2)
  fit <- qshep2(p$x, p$y, 0.5 - 2 * p$x + 3 * p$y)
  expect_identical(fit$status, 0L)
  at_node <- qs2grd(fit, p$x[17], p$y[17])
  expect_identical(at_node$value, fit$f[17])
  expect_identical(c(at_node$grad_x, at_node$grad_y), fit$coef[5 * 16 + 4:5])

  u <- seq(0.05, 0.95, length.out = 12)
  grid <- expand.grid(u = u, v = u)
  out <- shepq2(p$x, p$y, 0.5 - 2 * p$x + 3 * p$y, grid$u, grid$v, gradients = TRUE)
  expect_identical(out$status, 0L)
  vals <- matrix(out$f_eval, ncol = 3)
  expect_equal(vals[, 1], 0.5 - 2 * grid$u + 3 * grid$v, tolerance = 1e-12)
  expect_equal(vals[, 2], rep(-2, nrow(grid)), tolerance = 1e-10)
  expect_equal(vals[, 3], rep(3, nrow(grid)), tolerance = 1e-10)
})

test_that("qs2grd_ reports uncovered points and invalid interpolants", {
  p <- scattered(60, 3)
  fit <- qshep2(p$x, p$y, smooth(p$x, p$y))
  far <- qs2grd(fit, 20, 20)
  expect_identical(far, list(value = 0, grad_x = 0, grad_y = 0, status = 2L))
  expect_identical(qs2grd(fit, NA, 0.5)$status, 2L)
  fit$radius_max <- -1
  expect_identical(qs2grd(fit, 0.5, 0.5),
                   list(value = -5, grad_x = -5, grad_y = -5, status = 1L))
})

test_that("a weight cancelling below zero just inside its radius counts as zero", {
  u <- 2.117364519027295
  x <- c(0, 2 * u, 10, 10, -10, -10)
  y <- c(0, 2, 10, -10, 10, -10)
  g <- .C("store2_", 6L, x, y, 3L, cell_head = integer(9), node_next = integer(6),
          x_min = 0, y_min = 0, cell_dx = 0, cell_dy = 0, status = 0L, NAOK = TRUE, PACKAGE = "tavik")
  fit <- list(n_nodes = 6L, x = x, y = y, f = c(0, 1, 5, 5, 5, 5), n_cell = 3L,
              cell_head = g$cell_head, node_next = g$node_next, x_min = g$x_min,
              y_min = g$y_min, cell_dx = g$cell_dx, cell_dy = g$cell_dy,
              radius_max = sqrt(5.483232506435717),
              radius_sq = c(5.483232506435711, 5.483232506435717, 1, 1, 1, 1),
              coef = double(30))
  expect_identical(qs2grd(fit, u, 1), list(value = 1, grad_x = 0, grad_y = 0, status = 0L))
})

test_that("batch routines evaluate nothing after a failed fit", {
  p <- scattered(30, 4)
  bad <- shepq2(p$x, p$y, p$x, c(0.2, 0.4), c(0.3, 0.5), n_fit = 4L)
  expect_identical(bad$status, 1L)
  expect_identical(bad$f_eval, c(-5, -5))
  twins <- shepq2(replace(p$x, 2, p$x[1]), replace(p$y, 2, p$y[1]), p$x, c(0.2, 0.4),
                  c(0.3, 0.5), gradients = TRUE)
  expect_identical(twins$status, 2L)
  expect_identical(twins$f_eval, rep(-5, 6))
  only_fit <- shepq2(p$x, p$y, p$x, double(0), double(0), gradients = TRUE)
  expect_identical(only_fit$status, 0L)
  expect_identical(only_fit$f_eval, -5)
})

test_that("shepq2g_ writes values, then x- and y-derivatives, status of the last point", {
  p <- scattered(80, 5)
  f <- smooth(p$x, p$y)
  out <- shepq2(p$x, p$y, f, c(0.3, 0.7), c(0.6, 0.2), gradients = TRUE)
  expect_identical(out$status, 0L)
  one <- qs2grd(out, 0.3, 0.6)
  two <- qs2grd(out, 0.7, 0.2)
  expect_identical(out$f_eval, c(one$value, two$value, one$grad_x, two$grad_x,
                                 one$grad_y, two$grad_y))
  values <- shepq2(p$x, p$y, f, c(0.3, 0.7), c(0.6, 0.2))
  expect_identical(values$f_eval, out$f_eval[1:2])

  expect_identical(shepq2(p$x, p$y, f, c(0.3, 30), c(0.6, 30), gradients = TRUE)$status, 2L)
  expect_identical(shepq2(p$x, p$y, f, c(30, 0.3), c(30, 0.6), gradients = TRUE)$status, 0L)
})

test_that("identical calls give identical results", {
  p <- scattered(300, 6)
  f <- smooth(p$x, p$y)
  e <- scattered(100, 7)
  first <- shepq2(p$x, p$y, f, e$x, e$y, gradients = TRUE)
  shepq2(e$x, e$y, e$x, p$x, p$y)
  second <- shepq2(p$x, p$y, f, e$x, e$y, gradients = TRUE)
  expect_identical(first, second)
})

test_that("a .C call with a wrong storage type is rejected", {
  expect_error(.C("qshep2_", 10, double(10), double(10), double(10), 5L, 5L, 2L,
                  integer(4), integer(10), 0, 0, 0, 0, 0, double(10), double(50), 0L,
                  NAOK = TRUE, PACKAGE = "tavik"), "wrong type")
})
