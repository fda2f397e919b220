# The default n_cell: from the number of nodes, and more cells for
# clustered nodes in 2-D and 3-D; the fit does not depend on it (no exact
# ties here).

test_that("clustered nodes get more cells by default, and the same fit", {
  set.seed(31)
  tight <- function(n, d, sd) {
    spread <- seq_len(n) %% 50 == 0
    x <- matrix(0.5 + sd * rnorm(n * d), n, d)
    x[spread, ] <- runif(sum(spread) * d)
    x
  }
  cases <- list(list(d = 2L, n = 2000L, sd = 0.02), list(d = 3L, n = 2000L, sd = 0.02))
  for (case in cases) {
    x <- tight(case$n, case$d, case$sd)
    f <- rowSums(sin(2 * x))
    by_count <- max(1, round((case$n / 3)^(1 / case$d)))
    while (by_count > 1 && by_count^case$d > case$n) by_count <- by_count - 1
    fit <- shepard_fit(x, f)
    expect_gt(fit$n_cell, by_count)
    expect_lte(as.double(fit$n_cell)^case$d, 4 * case$n)
    plain <- shepard_fit(x, f, n_cell = by_count)
    expect_identical(fit$coef, plain$coef, info = paste(case$d, "dimensions"))
    expect_identical(fit$radius_sq, plain$radius_sq, info = paste(case$d, "dimensions"))
  }
})

test_that("evenly spread nodes, and nodes in four dimensions, keep about three per cell", {
  set.seed(32)
  x <- matrix(runif(3000 * 2), ncol = 2)
  expect_identical(shepard_fit(x, x[, 1] * x[, 2])$n_cell, 32L)
  x4 <- matrix(0.5 + 0.06 * rnorm(1500 * 4), ncol = 4)
  expect_identical(shepard_fit(x4, rowSums(x4^2))$n_cell, 5L)
})

test_that("the compiled bounds and cell crowding equal their R formulas", {
  crowding_in_r <- function(x, n_cell) {
    cell <- 0
    for (j in rev(seq_len(ncol(x)))) {
      lo <- min(x[, j])
      size <- (max(x[, j]) - lo) / n_cell
      cell <- cell * n_cell + pmin(floor((x[, j] - lo) / size), n_cell - 1)
    }
    sum(as.double(tabulate(cell + 1, nbins = n_cell^ncol(x)))^2) / nrow(x)
  }
  set.seed(33)
  cases <- list(uniform = matrix(runif(3000), ncol = 2),
                clustered = cbind(rnorm(900, 0, 1e-3), c(runif(800), rnorm(100, 0.5, 1e-4))),
                three = matrix(rexp(3000), ncol = 3),
                signed_zero = cbind(c(0, -0, 1, 2), c(-0, 0, -1, 3)))
  for (name in names(cases)) {
    x <- cases[[name]]
    bounds <- tavik:::column_bounds(x)
    expect_identical(bounds$lower, apply(x, 2L, function(v) range(v)[1]), info = name)
    expect_identical(bounds$upper, apply(x, 2L, function(v) range(v)[2]), info = name)
    for (n_cell in c(1L, 3L, 17L)) {
      expect_identical(tavik:::cell_crowding(x, n_cell, bounds), crowding_in_r(x, n_cell),
                       info = paste(name, n_cell))
    }
  }
  # NaN falls back to range(), which gives NA for the column.
  with_nan <- cbind(c(1, NaN, 3), c(4, 5, 6))
  expect_identical(tavik:::column_bounds(with_nan)$upper, c(NA_real_, 6))
  expect_error(.Call(tavik:::tavik_cell_crowding, with_nan, c(0, 0), c(1, -1), 2L), "positive")
})
