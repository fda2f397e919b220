# The one-dimensional weight routines called through .C: the cases that
# leave weights alone or give zeros, and agreement of the spline weights
# with R's own natural spline.

test_that("alterp_ worked cases", {
  call <- function(method, lev, x, deriv, w = rep(-7, length(lev))) {
    n <- length(lev)
    .C("alterp_", as.integer(method), n, lev, x, as.integer(deriv), w, numeric(3 * n), NAOK = TRUE,
       PACKAGE = "tavik")[[6]]
  }
  expect_identical(call(1, 4, 4, 0), -7)                        # n = 1: untouched
  expect_identical(call(0, c(1, 1.5), 2.5, 0), c(-2, 3))        # n = 2 extrapolates
  expect_identical(call(1, c(1, 1.5), 2.5, 0), c(-2, 3))        # whatever the method
  expect_identical(call(0, c(1, 1.5), 9, 1), c(-2, 2))
  for (x in c(-1, 7, NaN)) {
    expect_identical(call(1, c(0, 1, 3, 6), x, 0), numeric(4))  # no extrapolation for n >= 3
  }
  h1 <- 0.1
  w <- call(0, c(0, h1, 0.3), 0, 0)
  expect_identical(w[1], h1 / readBin(writeBin(h1, raw(), size = 4), "double", size = 4))         # single-precision width
  expect_identical(call(0, c(0, h1, 0.3), 0.3, 0), c(0, 0, 1))
})

test_that("cubic slope-form weights reproduce linear data and sum as they should", {
  set.seed(11)
  lev <- cumsum(c(-2, runif(11, 0.2, 2)))
  for (x in c(lev[1], runif(6, min(lev), max(lev)), lev[12])) {
    w <- alterp_weights(1L, 0L)(lev, x)
    expect_equal(sum(w), 1, tolerance = 1e-6)
    expect_equal(sum(w * lev), x, tolerance = 1e-6)
    wd <- alterp_weights(1L, 1L)(lev, x)
    expect_lt(abs(sum(wd)), 1e-6)
    expect_equal(sum(wd * lev), 1, tolerance = 1e-6)
  }
})

test_that("splinterp_ agrees with splinefun(method = 'natural')", {
  set.seed(2026)
  for (n in c(3, 5, 12)) {
    lev <- sort(runif(n, -3, 4))
    y <- rnorm(n)
    f <- splinefun(lev, y, method = "natural")
    xs <- c(lev[1], lev[n], lev[2], runif(5, lev[1], lev[n]))
    for (deriv in 0:2) {
      got <- vapply(xs, function(x) sum(splinterp_weights(1L, deriv)(lev, x) * y), 0)
      expect_equal(got, f(xs, deriv = deriv), tolerance = 1e-10)
    }
  }
})

test_that("splinterp_ size, interval and derivative-code cases", {
  call <- function(method, lev, x, deriv) {
    .C("splinterp_", as.integer(method), length(lev), lev, x, as.integer(deriv),
       rep(-7, length(lev)), PACKAGE = "tavik")[[6]]
  }
  expect_identical(call(1, c(0, 2), 1, 0), c(-7, -7))
  expect_identical(call(0, c(0, 2), 0.5, 0), c(0.75, 0.25))
  expect_identical(call(0, c(0, 2), 3, 0), c(0, 0))
  expect_identical(call(0, c(0, 2), 0.5, 2), c(-0.5, 0.5))
  expect_identical(call(1, c(0, 1, 3), 0.5, 3), numeric(3))
  expect_identical(call(1, c(0, 1, 3), 3, 2), numeric(3))
})
