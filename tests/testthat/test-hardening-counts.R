# Counts no array can hold, non-finite data, and fits that could not be
# evaluated: refused by the .C routines with their failure status (nothing
# written), and by the R functions with a message that names the cause.

imax <- .Machine$integer.max

test_that("planar cell counts beyond 2^31 - 1 cells are refused and write nothing", {
  set.seed(3)
  n <- 12L; x <- runif(n); y <- runif(n); f <- x + y
  # 70000^2 cells, with room for four: a refused call leaves every output.
  fit_args <- function(n_cell) {
    list(n, x, y, f, 5L, 5L, n_cell, cell_head = rep(-5L, 4), node_next = rep(-5L, n),
         x_min = -5, y_min = -5, dx = -5, dy = -5, radius_max = -5, radius_sq = rep(-5, n),
         coef = rep(-5, 5 * n), status = 9L)
  }
  for (n_cell in c(46341L, 70000L, imax)) {
    res <- .C("store2_", n, x, y, n_cell, cell_head = rep(-5L, 4), node_next = rep(-5L, n),
              x_min = -5, -5, -5, -5, status = 9L, PACKAGE = "tavik")
    expect_identical(res$status, 1L)
    expect_identical(res$cell_head, rep(-5L, 4))
    expect_identical(res$x_min, -5)

    res <- do.call(.C, c("qshep2_", fit_args(n_cell), PACKAGE = "tavik"))
    expect_identical(res$status, 1L)
    expect_identical(res[8:16], fit_args(n_cell)[8:16])

    for (batch in c("shepq2_", "shepq2g_")) {
      out <- rep(-5, 6)
      res <- .C(batch, n, x, y, f, 2L, c(0.5, 0.6), c(0.5, 0.6), f_eval = out, 5L, 5L, n_cell,
                cell_head = rep(-5L, 4), rep(-5L, n), x_min = -5, -5, -5, -5, -5, rep(-5, n),
                rep(-5, 5 * n), status = 9L, PACKAGE = "tavik")
      expect_identical(c(res$status, res$f_eval, res$x_min), c(1, out, -5), label = batch)
      expect_identical(res$cell_head, rep(-5L, 4), label = batch)
    }

    res <- .C("getnp2_", 0.5, 0.5, x, y, n, n_cell, cell_head = c(1L, 0L, 0L, 0L),
              node_next = seq_len(n), 0, 0, 1, 1, node = -1L, dist_sq = -1, PACKAGE = "tavik")
    expect_identical(c(res$node, res$dist_sq), c(0, 0))
    expect_identical(res$node_next, seq_len(n))

    res <- .C("qs2grd_", 0.5, 0.5, n, x, y, f, n_cell, c(1L, 0L, 0L, 0L), seq_len(n), 0, 0, 1,
              1, 1, rep(1, n), double(5 * n), value = -5, gx = -5, gy = -5, status = 9L,
              PACKAGE = "tavik")
    expect_identical(c(res$status, res$value, res$gx, res$gy), c(1, -5, -5, -5))
  }
})

test_that("m-dimensional searches and grids refuse n_dim beyond every array", {
  # n_dim = 2^31 - 1 with one cell: x would need n_dim x n_nodes reals and
  # search_work 5 n_dim.
  res <- .C("storem_", imax, 3L, as.double(1:6), 1L, status = 9L, 0L, 0, size = c(-5, -5),
            gmin = c(-5, -5), 0, heads = -5L, nxt = rep(-5L, 3), 0, 0, PACKAGE = "tavik")
  expect_identical(c(res$status, res$size, res$gmin, res$heads, res$nxt),
                   c(1, -5, -5, -5, -5, -5, -5, -5, -5))
  res <- .C("getnpm_", imax, 3L, as.double(1:6), 1L, 1L, node = -1L, dist_sq = -1, 0L, 0,
            c(1, 1), c(0, 0), 0, 1L, nxt = c(-1L, 2L, 3L), 0, work = rep(-5, 10),
            PACKAGE = "tavik")
  expect_identical(c(res$node, res$dist_sq), c(0, 0))
  expect_identical(res$nxt, c(-1L, 2L, 3L))
  expect_identical(res$work, rep(-5, 10))
})

test_that("non-finite data values are refused by the trivariate fit as by the others", {
  set.seed(4)
  n <- 20L; x <- runif(n); y <- runif(n); z <- runif(n)
  for (bad in c(NaN, NA, Inf, -Inf)) {
    f <- replace(x * y - z, 7, bad)
    res <- .C("qshep3_", n, x, y, z, f, 9L, 10L, 2L, heads = rep(-5L, 8), nxt = rep(-5L, n),
              gmin = rep(-5, 3), size = rep(-5, 3), rmax = -5, rsq = rep(-5, n),
              coef = rep(-5, 9 * n), status = 9L, NAOK = TRUE, PACKAGE = "tavik")
    expect_identical(res$status, 1L, label = format(bad))
    expect_true(all(unlist(res[c("heads", "nxt", "gmin", "size", "rmax", "rsq", "coef")]) == -5))
  }
})

test_that("coordinates whose squared distances overflow or underflow are refused at fit time", {
  set.seed(8)
  unit <- list(`2` = matrix(runif(200), 100), `3` = matrix(runif(300), 100),
               `4` = matrix(runif(800), 200))
  cases <- list(
    list(d = "2", scale = 1e60, cause = "too large in magnitude"),
    list(d = "2", scale = 1e80, cause = "too large in magnitude"),
    list(d = "2", scale = 1e160, cause = "too large in magnitude"),
    list(d = "2", scale = 1e-60, cause = "too small in magnitude"),
    list(d = "2", scale = 1e-80, cause = "too small in magnitude"),
    list(d = "2", scale = 1e-160, cause = "too small in magnitude"),
    list(d = "3", scale = 1e153, cause = "too large in magnitude"),
    list(d = "3", scale = 1e-80, cause = "too small in magnitude"),
    list(d = "4", scale = 1e153, cause = "too large in magnitude"),
    list(d = "4", scale = 1e-80, cause = "too small in magnitude"))
  for (case in cases) {
    x <- unit[[case$d]] * case$scale
    expect_error(shepard_fit(x, rowSums(unit[[case$d]])),
                 paste0(case$cause, ".*rescale the coordinates \\(or use scale = \"range\"\\)"),
                 class = "tavik_error", info = paste(case$d, case$scale))
  }
  # Spanning nearly the whole range of doubles: the extent itself is huge.
  x <- rbind(unit[["2"]], c(-1e308, 1e308))
  expect_error(shepard_fit(x, rowSums(x) * 0), "too large in magnitude", class = "tavik_error")
})

test_that("coordinates at moderate extremes are fitted and evaluated to full precision", {
  set.seed(9)
  x <- matrix(runif(200), 100)
  f <- sin(3 * x[, 1]) + x[, 2]^2
  p <- matrix(runif(10, 0.2, 0.8), 5)
  ref <- predict(shepard_fit(x, f), p, gradient = TRUE)
  for (s in c(1e-40, 1e40)) {
    got <- expect_silent(predict(shepard_fit(x * s, f), p * s, gradient = TRUE))
    expect_equal(got[, 1], ref[, 1], tolerance = 1e-12, info = format(s))
    expect_equal(got[, 2:3] * s, ref[, 2:3], tolerance = 1e-10, info = format(s))
  }
})

test_that("13 or more dimensions are refused for the method, not for the number of nodes", {
  set.seed(10)
  for (d in c(13L, 20L)) {
    x <- matrix(runif(3000 * d), 3000)
    expect_error(shepard_fit(x, x[, 1]),
                 sprintf(paste("cannot fit a quadratic in %d dimensions: it has %d coefficients,",
                               "more than the at most 100 neighbours.*at most 12 dimensions"),
                         d, d * (d + 3L) / 2L),
                 class = "tavik_error")
  }
})

test_that("cell counts far beyond the number of nodes are refused before anything is allocated", {
  set.seed(11)
  x <- matrix(runif(200), 100)
  f <- x[, 1] - x[, 2]
  # 64 cells per node: n_cell^2 <= 6400 in 2-D, n_cell^3 <= 6400 in 3-D.
  expect_error(shepard_fit(x, f, n_cell = 46340),
               "'n_cell' must be at most 80 \\(n_cell\\^2 cells must not exceed 64 times",
               class = "tavik_error")
  expect_error(shepard_fit(x, f, n_cell = 81), "at most 80", class = "tavik_error")
  expect_identical(shepard_fit(x, f, n_cell = 80)$n_cell, 80L)
  x3 <- matrix(runif(300), 100)
  expect_error(shepard_fit(x3, x3[, 1], n_cell = 19), "'n_cell' must be at most 18",
               class = "tavik_error")
})

test_that("an allocation failure of the m-dimensional batch has its own message", {
  expect_match(tavik:::status_message(4L, "mdim", 4L), "not enough memory")
})
