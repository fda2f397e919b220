# The R layer and the grid drivers' conversion paths under gctorture(TRUE):
# a garbage collection at every allocation finds any object that is used
# while unprotected. The cases are tiny and the callbacks plain arithmetic,
# since every allocation collects (the whole file takes some seconds).

torture <- function(expr) {
  gctorture(TRUE)
  on.exit(gctorture(FALSE))
  expr
}

test_that("fits, predictions and grid interpolation survive gctorture", {
  set.seed(31)
  x <- matrix(runif(24), 12, 2)
  f <- x[, 1]^2 - x[, 2]
  p <- rbind(c(0.3, 0.4), c(0.6, 0.2))
  levs <- list(c(0, 1, 2), c(0, 0.5, 1))
  v <- outer(levs[[1]], levs[[2]], "+")
  q <- rbind(c(0.5, 0.25), c(1.5, 0.75))
  first_plus_x <- function(values, levels, x) values[1] + x
  run <- function() {
    fit <- shepard_fit(x, f, n_fit = 5, n_weight = 6, n_cell = 2)
    list(predict(fit, p, gradient = TRUE),
         grid_interp(v, levs, q),
         grid_interp_fun(v, levs, q, first_plus_x),
         interp_weights(levs[[1]], 0.7, method = "natural", deriv = 2))
  }
  want <- run()
  got <- torture(run())
  expect_identical(got, want)
})

test_that("the drivers' conversions of their arguments survive gctorture", {
  levs <- list(0:2, c(0, 1))
  # nLev and nStar as doubles, Xout as an integer matrix, integer levels:
  # each is converted (or given a double twin) inside the driver.
  n_lev <- as.double(lengths(levs))
  n_star <- c(1, 3, 6)
  X <- matrix(c(0L, 1L, 2L, 1L), 2, 2)
  F <- as.double(1:6)
  cb <- function(lev, x) {
    n <- length(lev)
    .C("alterp_", 0L, n, as.double(lev), as.double(x), 0L, double(n), double(3 * n),
       PACKAGE = "tavik")[[6]]
  }
  fun <- function(y, lev, x) y[1] + (y[2] - y[1]) * (x - lev[1]) / (lev[2] - lev[1])
  Fd <- matrix(as.double(1:6), 2, 3)
  run <- function() {
    list(.Call("grid_int_CB", F, n_lev, n_star, levs, X, cb, environment(), PACKAGE = "tavik"),
         .Call("grid_int", Fd, n_lev, n_star, levs, X, fun, environment(), PACKAGE = "tavik"),
         tryCatch(.Call("grid_int_CB", F, n_lev, c(1, 3, 7), levs, X, cb, environment(),
                        PACKAGE = "tavik"), error = conditionMessage))
  }
  want <- run()
  got <- torture(run())
  expect_identical(got, want)
  # (0, 2) lies beyond the two y levels, where the weights extrapolate.
  expect_equal(want[[1]], c(-1 + 2 * 4, 5))
})
