# Fit objects, predict() and shepard_interp() against the compiled batch
# routines called directly, plus coverage (fill), defaults and methods.

franke <- function(x) {
  x <- as.matrix(x)
  s <- rowSums((x - 0.4)^2)
  0.75 * exp(-4 * s) + 0.5 * exp(-9 * rowSums((x - 0.7)^2)) + 0.2 * x[, 1]
}

scattered <- function(n, d, seed) {
  set.seed(seed)
  matrix(runif(n * d), n, d, dimnames = list(NULL, paste0("x", seq_len(d))))
}

# Direct calls of the batch routines with their documented argument lists,
# written independently of the package's own wrappers.
direct_batch <- function(routine, x, f, p, n_fit, n_weight, n_cell) {
  n <- nrow(x)
  m <- nrow(p)
  d <- ncol(x)
  switch(routine,
    shepq2_ = , shepq2g_ = .C(routine, n, x[, 1], x[, 2], f, m, p[, 1], p[, 2],
      f_eval = double(m * if (routine == "shepq2g_") 3 else 1), n_fit, n_weight, n_cell,
      integer(n_cell^2), integer(n), 0, 0, 0, 0, 0, double(n), double(5 * n),
      status = 0L, PACKAGE = "tavik"),
    shepq3_ = , shepq3g_ = .C(routine, n, x[, 1], x[, 2], x[, 3], f, m, p[, 1], p[, 2],
      p[, 3], f_eval = double(m * if (routine == "shepq3g_") 4 else 1), n_fit, n_weight,
      n_cell, integer(n_cell^3), integer(n), double(3), double(3), 0, double(n),
      double(9 * n), status = 0L, PACKAGE = "tavik"),
    shepqm_ = {
      row_len <- as.integer((d + 1) * (d + 2) / 2)
      .C(routine, d, n, as.vector(t(x)), f, m, as.vector(t(p)), f_eval = double(m),
         n_fit, n_weight, n_cell, 0, status = 0L, row_len, double(n * (row_len - 1)),
         double(d), double(d), double(n), integer(n_cell^d), integer(n),
         double(row_len^2), double(5 * d), PACKAGE = "tavik")
    })
}

batch_cases <- list(
  list(d = 2L, engine = "auto", value = "shepq2_", gradient = "shepq2g_", n = 120L),
  list(d = 3L, engine = "auto", value = "shepq3_", gradient = "shepq3g_", n = 250L),
  list(d = 2L, engine = "mdim", value = "shepqm_", gradient = NA, n = 120L),
  list(d = 4L, engine = "auto", value = "shepqm_", gradient = NA, n = 400L)
)

test_that("predictions agree bit for bit with the batch routines", {
  for (case in batch_cases) {
    x <- scattered(case$n, case$d, seed = 10 + case$d)
    f <- franke(x)
    fit <- shepard_fit(x, f, engine = case$engine)
    # Interior points, all covered by some radius of influence.
    p <- 0.2 + 0.6 * scattered(30, case$d, seed = 99)
    expected <- direct_batch(case$value, x, f, p, fit$n_fit, fit$n_weight, fit$n_cell)
    expect_identical(expected$status, 0L)
    expect_identical(predict(fit, p), expected$f_eval, info = case$value)
    expect_identical(shepard_interp(x, f, p, engine = case$engine), expected$f_eval,
                     info = case$value)
    if (!is.na(case$gradient)) {
      expected <- direct_batch(case$gradient, x, f, p, fit$n_fit, fit$n_weight, fit$n_cell)
      got <- predict(fit, p, gradient = TRUE)
      expect_identical(dimnames(got), list(NULL, c("value", paste0("d_x", seq_len(case$d)))))
      expect_identical(as.vector(got), expected$f_eval, info = case$gradient)
      # The gradient routines group the nodal function differently.
      expect_equal(got[, "value"], predict(fit, p), tolerance = 1e-12)
    }
  }
})

test_that("the fit keeps the arrays the batch routines produce", {
  # Positions of radius_max, radius_sq, coef and node_next in each batch
  # routine's argument list, and whether coef is stored one column per node.
  layouts <- list(
    list(case = batch_cases[[1]], at = c(18, 19, 20, 13), by_column = TRUE),
    list(case = batch_cases[[2]], at = c(18, 19, 20, 15), by_column = TRUE),
    list(case = batch_cases[[4]], at = c(11, 17, 14, 19), by_column = FALSE))
  for (layout in layouts) {
    case <- layout$case
    x <- scattered(80, case$d, seed = 3)
    f <- franke(x)
    fit <- shepard_fit(x, f)
    ref <- direct_batch(case$value, x, f, x[1:2, ], fit$n_fit, fit$n_weight, fit$n_cell)
    at <- layout$at
    expect_identical(fit$radius_max, ref[[at[1]]], info = case$value)
    expect_identical(fit$radius_sq, ref[[at[2]]], info = case$value)
    coef <- if (layout$by_column) t(fit$coef) else fit$coef
    expect_identical(as.vector(coef), ref[[at[3]]], info = case$value)
    expect_identical(fit$grid$node_next, ref[[at[4]]], info = case$value)
  }
  expect_identical(colnames(fit$coef)[c(1:5, 14)],
                   c("x1^2", "x1:x2", "x2^2", "x1:x3", "x2:x3", "x4"))
})

test_that("the interpolant reproduces data at the nodes and linear data everywhere covered", {
  for (case in batch_cases) {
    x <- scattered(case$n, case$d, seed = 20 + case$d)
    slope <- seq_len(case$d) / 2
    f <- drop(1 + x %*% slope)
    fit <- shepard_fit(x, f, engine = case$engine)
    expect_identical(predict(fit), f, info = case$value)
    p <- 0.1 + 0.8 * scattered(25, case$d, seed = 5)
    expect_equal(predict(fit, p), drop(1 + p %*% slope), tolerance = 1e-10, info = case$value)
    if (!is.na(case$gradient)) {
      g <- predict(fit, p, gradient = TRUE)
      expect_equal(unname(g[, -1]), matrix(slope, 25, case$d, byrow = TRUE),
                   tolerance = 1e-8, info = case$gradient)
    }
  }
})

test_that("points outside every radius of influence get 'fill', not 0", {
  for (case in batch_cases) {
    x <- scattered(case$n, case$d, seed = 30 + case$d)
    # Zero data: an interpolated 0 must stay 0 where covered.
    fit <- shepard_fit(x, rep(0, case$n), engine = case$engine)
    p <- rbind(rep(0.5, case$d), rep(50, case$d), rep(0.4, case$d))
    expect_identical(predict(fit, p), c(0, NA, 0), info = case$value)
    expect_identical(predict(fit, p, fill = -1), c(0, -1, 0), info = case$value)
    if (!is.na(case$gradient)) {
      g <- predict(fit, p, gradient = TRUE)
      expect_true(all(is.na(g[2, ])))
      expect_identical(unname(g[c(1, 3), ]), matrix(0, 2, case$d + 1))
      # The last point uncovered: the batch status then reports the point.
      g <- predict(fit, p[c(1, 2), ], gradient = TRUE, fill = 7)
      expect_identical(unname(g[2, ]), rep(7, case$d + 1))
    }
  }
})

test_that("non-finite coordinates in newdata give NA and the other points are evaluated", {
  x <- scattered(60, 2, seed = 4)
  f <- franke(x)
  fit <- shepard_fit(x, f)
  p <- rbind(c(0.5, 0.5), c(NA, 0.5), c(0.3, Inf), c(0.6, 0.4))
  got <- predict(fit, p, fill = 0)
  expect_identical(is.na(got), c(FALSE, TRUE, TRUE, FALSE))
  expect_identical(got[c(1, 4)], predict(fit, p[c(1, 4), ]))
  expect_identical(predict(fit, p[0, , drop = FALSE]), numeric(0))
  expect_identical(dim(predict(fit, p[0, , drop = FALSE], gradient = TRUE)), c(0L, 3L))
})

test_that("newdata may be a data frame (matched by name) or a single point", {
  x <- as.data.frame(scattered(100, 3, seed = 6))
  names(x) <- c("a", "b", "c")
  f <- franke(x)
  fit <- shepard_fit(x, f)
  p <- data.frame(c = c(0.3, 0.6), a = c(0.5, 0.5), b = c(0.2, 0.7))
  expected <- predict(fit, as.matrix(p[, c("a", "b", "c")]))
  expect_identical(predict(fit, p), expected)
  expect_identical(predict(fit, c(0.5, 0.3, 0.2)), predict(fit, rbind(c(0.5, 0.3, 0.2))))
  expect_identical(colnames(predict(fit, p, gradient = TRUE)), c("value", "d_a", "d_b", "d_c"))
})

test_that("default counts follow the number of nodes and dimensions", {
  cases <- list(
    list(n = 100L, d = 2L, n_fit = 13L, n_weight = 19L, n_cell = 6L),
    list(n = 10L, d = 2L, n_fit = 9L, n_weight = 9L, n_cell = 2L),
    list(n = 200L, d = 3L, n_fit = 17L, n_weight = 32L, n_cell = 4L),
    list(n = 15L, d = 3L, n_fit = 14L, n_weight = 14L, n_cell = 2L),
    list(n = 300L, d = 4L, n_fit = 22L, n_weight = 33L, n_cell = 3L),
    list(n = 40L, d = 1L, n_fit = 10L, n_weight = 15L, n_cell = 13L))
  for (case in cases) {
    x <- scattered(case$n, case$d, seed = case$n)
    fit <- shepard_fit(x, franke(x))
    expect_identical(fit[c("n_fit", "n_weight", "n_cell")],
                     case[c("n_fit", "n_weight", "n_cell")], info = paste(case$n, case$d))
  }
})

test_that("a 1-D fit takes x as a plain vector", {
  set.seed(8)
  x <- sort(runif(30))
  fit <- shepard_fit(x, sin(3 * x))
  expect_identical(fit$engine, "mdim")
  expect_equal(predict(fit, c(0.3, 0.5)), sin(3 * c(0.3, 0.5)), tolerance = 1e-3)
})

test_that("print and summary describe the fit", {
  x <- scattered(50, 2, seed = 9)
  fit <- shepard_fit(x, franke(x), n_fit = 10)
  expect_output(print(fit), "50 nodes in 2 dimensions \\(planar routines\\)")
  expect_output(print(fit), "n_fit = 10, n_weight = 19, n_cell = 4")
  s <- summary(fit)
  expect_s3_class(s, "summary.tavik_shepard")
  expect_equal(unname(s$radius["100%"]), fit$radius_max)
  expect_output(print(s), "Radii of influence")
})

test_that("a fit saved with saveRDS predicts the same bits after readRDS", {
  for (d in c(2L, 3L, 4L)) {
    x <- scattered(150L, d, 70L + d)
    fit <- shepard_fit(x, franke(x))
    path <- tempfile(fileext = ".rds")
    saveRDS(fit, path)
    restored <- readRDS(path)
    unlink(path)
    expect_identical(restored, fit)
    p <- scattered(40L, d, 80L + d)
    expect_identical(predict(restored, p), predict(fit, p))
    if (d <= 3L) expect_identical(predict(restored, p, gradient = TRUE),
                                  predict(fit, p, gradient = TRUE))
  }
})
