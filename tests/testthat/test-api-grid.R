# grid_interp(), grid_interp_fun() and interp_weights(): exact reproduction
# of multilinear data, agreement with R's own 1-D interpolators, points
# outside the grid, and bad input.

# Level spacings that are exact in single precision, so that the linear
# weights carry no rounding of the interval widths.
grid_levels <- list(x = c(0, 0.5, 1.25, 2, 3), y = c(-1, 0, 0.75, 1), z = c(10, 10.5, 12))
multilinear <- function(x, y, z) 1 + 2 * x - y + 0.5 * z + x * y - 0.25 * x * z + 0.125 * x * y * z
grid_values <- outer(outer(grid_levels$x, grid_levels$y), grid_levels$z)
grid_values[] <- do.call(multilinear, unname(expand.grid(grid_levels)))

random_points <- function(n, levels, seed) {
  set.seed(seed)
  sapply(levels, function(lev) runif(n, min(lev), max(lev)))
}

test_that("linear weights reproduce multilinear data", {
  p <- random_points(40, grid_levels, seed = 1)
  expect_equal(grid_interp(grid_values, grid_levels, p),
               multilinear(p[, 1], p[, 2], p[, 3]), tolerance = 1e-13)
  # At the grid points themselves the data come back unchanged.
  nodes <- as.matrix(expand.grid(grid_levels))
  expect_identical(grid_interp(grid_values, grid_levels, nodes), as.vector(grid_values))
  # Partial derivative in x: 2 + y - 0.25 z + 0.125 y z.
  expect_equal(grid_interp(grid_values, grid_levels, p, deriv = c(1, 0, 0)),
               2 + p[, 2] - 0.25 * p[, 3] + 0.125 * p[, 2] * p[, 3], tolerance = 1e-12)
})

test_that("linear grid_interp agrees with grid_interp_fun over approx()", {
  set.seed(2)
  v <- array(rnorm(length(grid_values)), dim(grid_values))
  p <- random_points(25, grid_levels, seed = 3)
  lin <- function(values, levels, x) approx(levels, values, xout = x)$y
  expect_equal(grid_interp(v, grid_levels, p), grid_interp_fun(v, grid_levels, p, lin),
               tolerance = 1e-13)
  # 1-D: no driver reduction at all, the function's value comes back.
  expect_identical(grid_interp_fun(v[, 1, 1], grid_levels$x, c(0.3, 2.9, 4), lin),
                   approx(grid_levels$x, v[, 1, 1], xout = c(0.3, 2.9, 4))$y)
})

test_that("natural weights match R's natural spline, values and derivatives", {
  set.seed(4)
  lev <- sort(runif(9, 0, 5))
  y <- sin(lev)
  x <- seq(lev[1], lev[9], length.out = 17)
  spl <- splinefun(lev, y, method = "natural")
  for (k in 0:2) {
    expect_equal(grid_interp(y, list(lev), x, method = "natural", deriv = k), spl(x, deriv = k),
                 tolerance = 1e-10, info = k)
  }
  # Tensor product in 2-D: the same as reducing with the spline along each axis.
  lev2 <- list(lev, c(0, 1, 3, 4.5))
  v <- outer(sin(lev), cos(lev2[[2]]))
  p <- random_points(10, lev2, seed = 5)
  nat <- function(values, levels, x) splinefun(levels, values, method = "natural")(x)
  expect_equal(grid_interp(v, lev2, p, method = "natural"), grid_interp_fun(v, lev2, p, nat),
               tolerance = 1e-10)
})

test_that("cubic weights reproduce quadratic data to single precision", {
  lev <- c(0, 0.5, 1.25, 2, 3, 4.5)
  x <- seq(0, 4.5, by = 0.1)
  expect_equal(grid_interp(lev^2, lev, x, method = "cubic"), x^2, tolerance = 1e-6)
  expect_equal(grid_interp(lev^2, lev, x, method = "cubic", deriv = 1), 2 * x, tolerance = 1e-5)
})

test_that("points outside the levels get 'fill' and non-finite points NA", {
  p <- rbind(c(1, 0, 11), c(3.5, 0, 11), c(1, -2, 11), c(NA, 0, 11), c(3, 1, 12))
  inside <- multilinear(c(1, 3), c(0, 1), c(11, 12))
  for (method in c("linear", "cubic", "natural")) {
    got <- grid_interp(grid_values, grid_levels, p, method = method)
    expect_identical(is.na(got), c(FALSE, TRUE, TRUE, TRUE, FALSE), info = method)
    expect_equal(got[c(1, 5)], inside, tolerance = 1e-6, info = method)
    got <- grid_interp(grid_values, grid_levels, p, method = method, fill = 0)
    expect_identical(got[2:4], c(0, 0, NA), info = method)
  }
  # A two-level dimension is not extrapolated either.
  expect_identical(grid_interp(c(1, 3), c(0, 1), c(0.5, 2, -1)), c(2, NA, NA))
  expect_identical(grid_interp(grid_values, grid_levels, p[0, ]), numeric(0))
})

test_that("points are matched to named levels and may be one vector", {
  p <- data.frame(z = c(11, 10.2), x = c(1, 2.5), y = c(0.5, -0.5))
  expected <- multilinear(p$x, p$y, p$z)
  expect_equal(grid_interp(grid_values, grid_levels, p), expected, tolerance = 1e-13)
  expect_equal(grid_interp(grid_values, grid_levels, c(1, 0.5, 11)), expected[1],
               tolerance = 1e-13)
})

test_that("interp_weights returns the routines' weights with one row per point", {
  lev <- c(0, 1, 2.5, 3, 5)
  x <- c(0.5, 2.5, 4.9, 6)
  direct <- function(routine, method, xi, deriv) {
    args <- list(routine, method, 5L, lev, xi, deriv, weights = double(5))
    if (routine == "alterp_") args$work <- double(15)
    do.call(.C, c(args, PACKAGE = "tavik"))$weights
  }
  # "linear" takes the double-precision weights of splinterp_; "cubic" maps
  # the levels first (test-grid-compiled.R checks it against alterp_).
  cases <- list(list("linear", "splinterp_", 0L, 0L), list("linear", "splinterp_", 0L, 1L),
                list("natural", "splinterp_", 1L, 2L))
  for (case in cases) {
    w <- interp_weights(lev, x, case[[1]], deriv = case[[4]])
    expect_identical(dim(w), c(4L, 5L))
    for (i in 1:3) {
      expect_identical(w[i, ], direct(case[[2]], case[[3]], x[i], case[[4]]), info = case[[1]])
    }
    expect_true(all(is.na(w[4, ])))
  }
  one <- interp_weights(lev, 2.5)
  expect_identical(one, c(0, 0, 1, 0, 0))
  expect_equal(sum(interp_weights(lev, 1.7, "cubic")), 1, tolerance = 1e-6)
})

grid_errors <- list(
  list(quote(grid_interp(1:3, list(c(1, 3, 2)), 2)), "'levels' must be strictly increasing"),
  list(quote(grid_interp(1:3, c(1, 2, 2), 2)), "'levels' has duplicated levels"),
  list(quote(grid_interp(matrix(1:6, 2), list(1:2, c(1, NA, 3)), cbind(1, 1))),
       "'levels\\[\\[2\\]\\]' must contain finite values only"),
  list(quote(grid_interp(matrix(1:6, 2), list(1:2, c("a", "b", "c")), cbind(1, 1))),
       "'levels\\[\\[2\\]\\]' must be a numeric vector"),
  list(quote(grid_interp(1:3, list(), 2)), "'levels' must be a non-empty list"),
  list(quote(grid_interp(5, list(1), 1)), "'levels' must have at least 2 levels"),
  list(quote(grid_interp(1:2, 1:2, 1.5, method = "natural")), "at least 3 levels"),
  list(quote(grid_interp(1:6, list(1:2, 1:3), cbind(1, 1))), "'values' must be an array with dim c\\(2, 3\\)"),
  list(quote(grid_interp(matrix(1:6, 3), list(1:2, 1:3), cbind(1, 1))), "not dim c\\(3, 2\\)"),
  list(quote(grid_interp(letters[1:3], 1:3, 2)), "'values' must be a numeric array"),
  list(quote(grid_interp(c(1, -Inf, 3), 1:3, 2)),
       "'values' must not contain infinite values.*position 2"),
  list(quote(grid_interp(matrix(1:6, 2), list(1:2, 1:3), cbind(1, 1, 1))),
       "'points' must have 2 columns"),
  list(quote(grid_interp(matrix(1:6, 2), list(1:2, 1:3), c(1, 2, 3))), "'points' must have 2 columns"),
  list(quote(grid_interp(matrix(1:6, 2), list(1:2, 1:3), "a")), "'points' must be a numeric matrix"),
  list(quote(grid_interp(1:3, 1:3, 2, method = "spline")), "'method' must be one of"),
  list(quote(grid_interp(1:3, 1:3, 2, deriv = 2)), "'deriv' must be between 0 and 1"),
  list(quote(grid_interp(1:3, 1:3, 2, method = "natural", deriv = 3)), "'deriv' must be between 0 and 2"),
  list(quote(grid_interp(matrix(1:6, 2), list(1:2, 1:3), cbind(1, 1), deriv = c(0, 1, 0))),
       "'deriv' must be one whole number or 2"),
  list(quote(grid_interp_fun(1:3, 1:3, 2, "approx")), "'fun' must be a function"),
  list(quote(interp_weights(1:3, 2, deriv = c(0, 1))), "'deriv' must be a single whole number"),
  list(quote(interp_weights(list(1:3), 2)), "'levels' must be a numeric vector"),
  list(quote(interp_weights(1:3, matrix(2))), "'x' must be a numeric vector")
)

test_that("bad grid arguments are reported by name", {
  for (case in grid_errors) {
    expect_error(eval(case[[1]]), case[[2]], class = "tavik_error", info = deparse(case[[1]]))
  }
})

test_that("a function that returns no number is reported", {
  expect_error(grid_interp_fun(matrix(1:6, 2), list(1:2, 1:3), cbind(1, 2),
                               function(v, lev, x) "one"),
               "'fun' must return a number", class = "tavik_error")
  expect_error(grid_interp_fun(1:3, 1:3, 2, function(v, lev, x) numeric(0)),
               "'fun' must return a number", class = "tavik_error")
})
