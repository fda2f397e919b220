# Raw data: missing values (na.action), duplicated and nearly coinciding
# nodes, and coordinates in very different units (scale).

nodes_frame <- function(n, seed) {
  set.seed(seed)
  df <- data.frame(u = runif(n), v = runif(n))
  df$w <- exp(-((df$u - 0.4)^2 + (df$v - 0.6)^2) / 0.1)
  df
}

# The planar batch routines called directly with their argument lists.
direct_shepq2 <- function(x, f, p, n_fit, n_weight, n_cell, gradient = FALSE) {
  n <- nrow(x)
  m <- nrow(p)
  .C(if (gradient) "shepq2g_" else "shepq2_", n, x[, 1], x[, 2], f, m, p[, 1], p[, 2],
     f_eval = double(m * if (gradient) 3 else 1), n_fit, n_weight, n_cell,
     integer(n_cell^2), integer(n), 0, 0, 0, 0, 0, double(n), double(5 * n),
     status = 0L, PACKAGE = "tavik")$f_eval
}

test_that("na.action drops incomplete rows and the fit records them", {
  df <- nodes_frame(60, 1)
  df$u[5] <- NA
  df$w[c(9, 20)] <- NA
  complete <- df[-c(5, 9, 20), ]
  fit <- shepard_fit(w ~ u + v, data = df)
  expect_identical(fit$coef, shepard_fit(w ~ u + v, data = complete)$coef)
  expect_identical(unname(as.integer(fit$na.action)), c(5L, 9L, 20L))
  expect_s3_class(fit$na.action, "omit")
  expect_identical(nobs(fit), 57L)
  expect_output(print(fit), "3 rows dropped for missing values")
  excluded <- shepard_fit(w ~ u + v, data = df, na.action = na.exclude)
  expect_length(fitted(excluded), 60L)
  expect_identical(unname(which(is.na(residuals(excluded)))), c(5L, 9L, 20L))
  expect_identical(unname(which(is.na(predict(excluded)))), c(5L, 9L, 20L))
  expect_identical(unname(which(is.na(predict(excluded, gradient = TRUE)[, 1]))), c(5L, 9L, 20L))
  expect_identical(shepard_fit(as.matrix(df[1:2]), df$w, na.action = "na.omit")$coef, fit$coef)
  withr_option <- options(na.action = "na.fail")
  on.exit(options(withr_option))
  expect_error(shepard_fit(w ~ u + v, data = df), "missing values in row 5, 9 and 20",
               class = "tavik_error")
  expect_error(shepard_fit(w ~ u + v, data = df, na.action = na.pass),
               "'x' must contain finite values only; .* row 5", class = "tavik_error")
  expect_error(shepard_fit(w ~ u + v, data = df, na.action = 3), "'na.action' must be a function",
               class = "tavik_error")
  expect_error(shepard_fit(w ~ u + v, data = df, na.action = "no_such_function"),
               "'na.action' names no function", class = "tavik_error")
})

test_that("duplicated nodes are merged as 'duplicate' says", {
  df <- nodes_frame(50, 2)
  # Rows 51 and 52 repeat row 3, row 53 repeats row 10.
  dup <- rbind(df, df[c(3, 3, 10), ])
  dup$w[51:53] <- c(5, 8, -1)
  merged_values <- list(
    mean = c(mean(c(df$w[3], 5, 8)), mean(c(df$w[10], -1))),
    median = c(median(c(df$w[3], 5, 8)), median(c(df$w[10], -1))),
    first = c(df$w[3], df$w[10]),
    max = c(max(df$w[3], 5, 8), max(df$w[10], -1)))
  for (how in names(merged_values)) {
    arg <- if (how == "max") max else how
    fit <- shepard_fit(w ~ u + v, data = dup, duplicate = arg)
    expected <- df
    expected$w[c(3, 10)] <- merged_values[[how]]
    expect_identical(fit$coef, shepard_fit(w ~ u + v, data = expected)$coef, info = how)
    expect_identical(fit$merged, 3L, info = how)
    expect_output(print(fit), "3 duplicated rows merged")
  }
  expect_identical(shepard_fit(w ~ u + v, data = dup, duplicate = "med")$f[3],
                   median(c(df$w[3], 5, 8)))
  expect_error(shepard_fit(w ~ u + v, data = dup),
               "row 51 repeats row 3, row 52 repeats row 3, row 53 repeats row 10",
               class = "tavik_error")
  expect_error(shepard_fit(w ~ u + v, data = dup, duplicate = "drop"),
               "'duplicate' must be one of", class = "tavik_error")
  expect_error(shepard_fit(w ~ u + v, data = dup, duplicate = range),
               "'duplicate' must return one finite number", class = "tavik_error")
})

test_that("the duplicate check finds repeats among many rows by sorting", {
  set.seed(3)
  x <- matrix(sample(1:300, 2e5, replace = TRUE), ncol = 2)
  pairs <- tavik:::sorted_rows(x)
  expect_identical(x[pairs$order[c(FALSE, pairs$same)], , drop = FALSE],
                   x[pairs$order[duplicated(x[pairs$order, ])], , drop = FALSE])
  expect_identical(sum(pairs$same), sum(duplicated(x)))
})

test_that("the quick check for equal rows agrees with duplicated() (0 and -0 are equal)", {
  set.seed(4)
  distinct <- matrix(runif(3e4), ncol = 3)
  cases <- list(distinct = distinct,
                repeated = rbind(distinct, distinct[777, ]),
                far_apart = rbind(matrix(runif(1e5), ncol = 2), distinct[1, 1:2]),
                apart_repeated = rbind(distinct[1, 1:2], matrix(runif(1e5), ncol = 2),
                                       distinct[1, 1:2]),
                signed_zero = rbind(c(0, 1), c(-0, 1), c(2, 3)),
                integers = matrix(sample(1:50, 400, replace = TRUE) * 1, ncol = 2),
                one_column = matrix(c(1, 2, 3, 2)))
  for (name in names(cases)) {
    x <- cases[[name]]
    expect_identical(.Call(tavik:::tavik_has_equal_rows, x), anyDuplicated(x + 0) > 0,
                     info = name)
  }
})

test_that("the near-coincidence check sorts only nodes sharing a cell, finding every pair", {
  # Every pair of rows adjacent in the sort of all rows by their cells.
  all_pairs <- function(x, f) {
    lo <- apply(x, 2L, min)
    step <- (apply(x, 2L, max) - lo) * 1e-6
    spread <- diff(range(f))
    found <- lapply(c(0, 0.5), function(shift) {
      cells <- floor(sweep(sweep(x, 2L, lo), 2L, step, "/") + shift)
      rows <- tavik:::sorted_rows(cells)
      a <- rows$order[which(rows$same)]
      b <- rows$order[which(rows$same) + 1L]
      far <- abs(f[a] - f[b]) > 0.01 * spread
      cbind(pmin(a, b)[far], pmax(a, b)[far])
    })
    pairs <- unique(do.call(rbind, found))
    pairs[order(pairs[, 1], pairs[, 2]), , drop = FALSE]
  }
  set.seed(11)
  near <- function(d, n, k) {
    x <- matrix(runif(n * d), ncol = d)
    x[n - seq_len(k) + 1L, ] <- x[seq_len(k), ] + runif(k * d, -3e-7, 3e-7)
    x
  }
  grid <- as.matrix(expand.grid(1:40, 1:40)) * 1
  grid[2:12, 1] <- 1 + (1:11) * 1e-8
  cases <- list(line = near(1, 3000, 200), plane = near(2, 5000, 300),
                space = near(3, 4000, 300), four = near(4, 2000, 100), grid = grid,
                many = near(2, 40000, 500))
  for (name in names(cases)) {
    x <- cases[[name]]
    f <- runif(nrow(x))
    expected <- all_pairs(x, f)
    expect_gt(nrow(expected), 5L)
    expect_identical(tavik:::near_duplicate_pairs(x, f), expected, info = name)
  }
})

test_that("non-finite rows are found whether or not the sum of the values overflows", {
  big <- matrix(c(1e308, 1e308, 1, 2, 3, 4), 3, 2)
  expect_identical(tavik:::nonfinite_rows(big), integer(0))
  big[3, 2] <- -Inf
  expect_identical(tavik:::nonfinite_rows(big), 3L)
  expect_identical(tavik:::nonfinite_rows(cbind(1:3, c(1, NaN, NA))), 2:3)
})

test_that("nearly coinciding nodes with very different values are warned about", {
  df <- nodes_frame(80, 4)
  close <- rbind(df, data.frame(u = df$u[7] + 1e-9, v = df$v[7], w = df$w[7] + 1))
  expect_warning(fit <- shepard_fit(w ~ u + v, data = close), "rows 7 and 81",
                 class = "tavik_near_duplicates")
  # Close but with nearly equal values, or far apart: no warning.
  close$w[81] <- df$w[7] + 1e-6
  expect_no_warning(shepard_fit(w ~ u + v, data = close))
  apart <- rbind(df, data.frame(u = df$u[7] + 1e-3, v = df$v[7], w = df$w[7] + 1))
  expect_no_warning(shepard_fit(w ~ u + v, data = apart))
})

test_that("scale = \"range\" fits in [0, 1] and answers in the user's units", {
  df <- nodes_frame(120, 5)
  raw <- data.frame(lon = 170 + 10 * df$u, depth = 800 * df$v, w = df$w)
  fit <- shepard_fit(w ~ lon + depth, data = raw, scale = "range")
  lower <- c(min(raw$lon), min(raw$depth))
  width <- c(max(raw$lon), max(raw$depth)) - lower
  u <- cbind((raw$lon - lower[1]) / width[1], (raw$depth - lower[2]) / width[2])
  p <- cbind(lon = c(172, 175.5, 178), depth = c(100, 420, 700))
  pu <- cbind((p[, 1] - lower[1]) / width[1], (p[, 2] - lower[2]) / width[2])
  counts <- unlist(fit[c("n_fit", "n_weight", "n_cell")])
  expect_identical(fit$x, cbind(lon = u[, 1], depth = u[, 2]))
  expect_identical(unname(predict(fit, p)), direct_shepq2(u, raw$w, pu, counts[1], counts[2],
                                                          counts[3]))
  grad <- matrix(direct_shepq2(u, raw$w, pu, counts[1], counts[2], counts[3], TRUE), 3)
  got <- predict(fit, p, gradient = TRUE)
  expect_identical(unname(got), cbind(grad[, 1], grad[, 2] / width[1], grad[, 3] / width[2]))
  # The gradient in user units matches a difference quotient.
  h <- 1e-4
  step <- cbind(rep(h, 3), 0)
  slope <- (predict(fit, p + step) - predict(fit, p - step)) / (2 * h)
  expect_equal(unname(got[, "d_lon"]), unname(slope), tolerance = 1e-5)
  # Coefficients come back in user units: the linear terms are the
  # gradients of the nodal functions, the data's own gradient at a node.
  expect_equal(coef(fit)[, "lon"], fit$coef[, "lon"] / width[1])
  expect_equal(coef(fit)[, "lon:depth"], fit$coef[, "lon:depth"] / prod(width))
  expect_equal(summary(fit)$box, rbind(min = lower, max = lower + width),
               ignore_attr = TRUE)
})

test_that("coordinate ranges of very different sizes are warned about unless scaled", {
  df <- nodes_frame(100, 6)
  raw <- data.frame(lon = df$u, depth = 800 * df$v, w = df$w)
  expect_warning(shepard_fit(w ~ lon + depth, data = raw),
                 "differ by a factor of [0-9.]+ \\('depth' spans .* 'lon' spans",
                 class = "tavik_mixed_units")
  expect_no_warning(shepard_fit(w ~ lon + depth, data = raw, scale = "range"))
  expect_no_warning(shepard_fit(w ~ lon + depth, data = transform(raw, depth = depth / 10)))
  expect_error(shepard_fit(w ~ lon + depth, data = raw, scale = "unit"),
               "'scale' must be one of \"none\", \"range\"", class = "tavik_error")
})

test_that("scaled fits in 3-D and m-D give the routines' values on the mapped points", {
  direct <- list(
    shepq3g_ = function(u, f, pu, counts) {
      n <- nrow(u)
      m <- nrow(pu)
      .C("shepq3g_", n, u[, 1], u[, 2], u[, 3], f, m, pu[, 1], pu[, 2], pu[, 3],
         f_eval = double(4 * m), counts[1], counts[2], counts[3], integer(counts[3]^3),
         integer(n), double(3), double(3), 0, double(n), double(9 * n), status = 0L,
         PACKAGE = "tavik")$f_eval
    },
    shepqm_ = function(u, f, pu, counts) {
      n <- nrow(u)
      d <- ncol(u)
      row_len <- as.integer((d + 1) * (d + 2) / 2)
      .C("shepqm_", d, n, as.vector(t(u)), f, nrow(pu), as.vector(t(pu)),
         f_eval = double(nrow(pu)), counts[1], counts[2], counts[3], 0, status = 0L, row_len,
         double(n * (row_len - 1)), double(d), double(d), double(n), integer(counts[3]^d),
         integer(n), double(row_len^2), double(5 * d), PACKAGE = "tavik")$f_eval
    })
  for (d in 3:4) {
    set.seed(20 + d)
    x <- matrix(runif(300 * d), ncol = d) * rep(10^(seq_len(d) - 1), each = 300)
    f <- sin(rowSums(x / rep(10^(seq_len(d) - 1), each = 300)))
    fit <- shepard_fit(x, f, scale = "range")
    lower <- apply(x, 2, min)
    width <- apply(x, 2, max) - lower
    map <- function(p) (p - rep(lower, each = nrow(p))) / rep(width, each = nrow(p))
    p <- (0.3 + 0.4 * matrix(runif(5 * d), ncol = d)) * rep(10^(seq_len(d) - 1), each = 5)
    counts <- unlist(fit[c("n_fit", "n_weight", "n_cell")])
    if (d == 3) {
      got <- predict(fit, p, gradient = TRUE)
      want <- matrix(direct$shepq3g_(map(x), f, map(p), counts), 5)
      expect_identical(unname(got), cbind(want[, 1], want[, -1] / rep(width, each = 5)))
    } else {
      expect_identical(predict(fit, p), direct$shepqm_(map(x), f, map(p), counts))
    }
  }
})
