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
