# grid_interp() and interp_weights() compute in compiled code; every value
# must be the bits that the weight driver gives with the corresponding 1-D
# weight routine as its callback: splinterp_ (method 0) for "linear",
# alterp_ on levels mapped to [-1, 1] for "cubic", splinterp_ (method 1) for
# "natural". Also: exactness of "linear", independence of the level scale,
# missing cells, and a clear error when memory runs out.

# The documented weights of one dimension, as the routines give them.
reference_weights <- function(lev, x, method, deriv) {
  n <- length(lev)
  lev <- as.double(lev)
  deriv <- as.integer(deriv)
  if (method == "cubic") {
    centre <- 0.5 * lev[1] + 0.5 * lev[n]
    half <- 0.5 * lev[n] - 0.5 * lev[1]
    w <- .C("alterp_", 1L, n, (lev - centre) / half, (x - centre) / half, deriv,
            w = double(n), double(3 * n), PACKAGE = "tavik")$w
    return(if (deriv > 0) w / half else w)
  }
  code <- if (method == "natural") 1L else 0L
  .C("splinterp_", code, n, lev, x, deriv, w = double(n), PACKAGE = "tavik")$w
}

# grid_int_CB driven by those weights; each level vector carries its
# dimension so that the callback knows its derivative order.
reference_interp <- function(values, levels, points, method, deriv) {
  d <- length(levels)
  deriv <- rep_len(deriv, d)
  tagged <- lapply(seq_len(d), function(j) structure(levels[[j]], dim_index = j))
  cb <- function(lev, x) {
    j <- attr(lev, "dim_index")
    reference_weights(as.vector(lev), x, method, deriv[j])
  }
  n_lev <- lengths(levels)
  .Call("grid_int_CB", as.double(values), n_lev, as.integer(c(1, cumprod(n_lev))), tagged,
        points, cb, environment(), PACKAGE = "tavik")
}

random_grid <- function(d, seed, n_range = 2:8) {
  set.seed(seed)
  n_lev <- sample(n_range, d, replace = TRUE)
  levels <- lapply(n_lev, function(n) cumsum(c(runif(1, -5, 5), runif(n - 1, 0.05, 2))))
  values <- rnorm(prod(n_lev))
  if (d > 1) values <- array(values, n_lev)
  # random points, grid levels themselves, and both ends of every dimension
  inner <- sapply(levels, function(l) runif(30, min(l), max(l)))
  at_levels <- sapply(levels, function(l) sample(l, 10, replace = TRUE))
  ends <- rbind(vapply(levels, min, 0), vapply(levels, max, 0))
  points <- rbind(matrix(inner, ncol = d), matrix(at_levels, ncol = d), ends)
  list(values = values, levels = levels, points = points)
}

test_that("grid_interp gives the weight driver's bits in 1 to 5 dimensions", {
  for (d in 1:5) {
    for (method in c("linear", "cubic", "natural")) {
      g <- random_grid(d, seed = 100 * d + match(method, c("linear", "cubic", "natural")),
                       n_range = if (method == "natural") 3:7 else 2:7)
      top <- if (method == "natural") 2L else 1L
      for (deriv in unique(list(0L, top, sample(0:top, d, replace = TRUE)))) {
        got <- grid_interp(g$values, g$levels, g$points, method = method, deriv = deriv)
        want <- reference_interp(g$values, g$levels, g$points, method, deriv)
        expect_identical(got, want, info = sprintf("d = %d, %s, deriv %s", d, method,
                                                   paste(deriv, collapse = ",")))
      }
    }
  }
})

test_that("many levels: cut-off cubic weights and long natural rows stay bit-identical", {
  set.seed(9)
  levels <- list(cumsum(runif(60, 0.1, 1)), cumsum(runif(45, 0.1, 1)))
  values <- matrix(rnorm(60 * 45), 60, 45)
  points <- sapply(levels, function(l) runif(40, min(l), max(l)))
  for (method in c("cubic", "natural")) {
    expect_identical(grid_interp(values, levels, points, method = method),
                     reference_interp(values, levels, points, method, 0L), info = method)
  }
})

test_that("cubic stays bit-identical with long levels and near the ends", {
  set.seed(12)
  spacings <- list(even = function(n) seq(0, 1, length.out = n),
                   lonlat = function(n) 5 + (seq_len(n) - 1) / 120,
                   graded = function(n) cumsum(1.01^seq_len(n)),
                   irregular = function(n) cumsum(runif(n, 0.01, 1)))
  for (name in names(spacings)) {
    lev <- spacings[[name]](700)
    n <- length(lev)
    ends <- c(lev[1:25], lev[n - 0:24], lev[1:25] + 1e-7 * diff(lev)[1:25],
              lev[n - 0:24] - 1e-7 * rev(diff(lev))[1:25])
    x <- c(runif(20, lev[1], lev[n]), ends)
    for (deriv in 0:1) {
      want <- t(vapply(x, function(xi) reference_weights(lev, xi, "cubic", deriv), numeric(n)))
      expect_identical(interp_weights(lev, x, "cubic", deriv), want, info = paste(name, deriv))
    }
  }
  levels <- list(spacings$lonlat(400), spacings$irregular(300))
  values <- outer(levels[[1]], levels[[2]], function(x, y) sin(x) * cos(y / 7))
  points <- rbind(sapply(levels, function(l) runif(15, min(l), max(l))),
                  sapply(levels, function(l) c(l[1:3], rev(l)[1:3])))
  for (deriv in list(0L, c(1L, 0L))) {
    expect_identical(grid_interp(values, levels, points, method = "cubic", deriv = deriv),
                     reference_interp(values, levels, points, "cubic", deriv))
  }
})

test_that("cubic_double: the cubic's spline in double precision", {
  set.seed(21)
  lev <- cumsum(runif(15, 0.2, 1.5))
  x <- c(runif(40, min(lev), max(lev)), lev)
  y <- sin(lev)
  quad <- function(t) 2 - 0.7 * t + 0.15 * t^2
  dquad <- function(t) -0.7 + 0.3 * t
  # the data at the levels, exactly; quadratics (the end pieces are
  # quadratics), values and slopes, to rounding
  expect_identical(grid_interp(y, lev, lev, "cubic_double"), y)
  expect_equal(grid_interp(quad(lev), lev, x, "cubic_double"), quad(x), tolerance = 1e-13)
  expect_equal(grid_interp(quad(lev), lev, x, "cubic_double", deriv = 1), dquad(x),
               tolerance = 1e-12)
  # the cardinal weights give the same interpolant, up to rounding
  for (deriv in 0:1) {
    w <- interp_weights(lev, x, "cubic_double", deriv)
    expect_equal(drop(w %*% y), grid_interp(y, lev, x, "cubic_double", deriv = deriv),
                 tolerance = 1e-13, info = deriv)
  }
  expect_equal(rowSums(interp_weights(lev, x, "cubic_double")), rep(1, length(x)),
               tolerance = 1e-14)
  # the same spline as "cubic", without its single-precision steps
  expect_equal(grid_interp(y, lev, x, "cubic_double"), grid_interp(y, lev, x, "cubic"),
               tolerance = 1e-6)
  # two levels: the line; three: the parabola through them
  expect_equal(interp_weights(c(0, 2), 0.5, "cubic_double"), c(0.75, 0.25))
  expect_equal(interp_weights(c(0, 0.5, 1), 0.25, "cubic_double"), c(0.375, 0.75, -0.125))

  # tensor products: data at the grid points, products of quadratics
  l1 <- seq(0, 2, length.out = 9)
  l2 <- cumsum(runif(7, 0.3, 1))
  l3 <- c(-1, 0, 0.5, 2)
  f <- function(a, b, c) quad(a) * (1 + b - 0.2 * b^2) * (3 - c^2)
  v <- array(f(rep(l1, 28), rep(rep(l2, each = 9), 4), rep(l3, each = 63)), c(9, 7, 4))
  nodes <- as.matrix(expand.grid(l1, l2, l3))
  expect_identical(grid_interp(v, list(l1, l2, l3), nodes, "cubic_double"), as.vector(v))
  p <- cbind(runif(30, 0, 2), runif(30, min(l2), max(l2)), runif(30, -1, 2))
  expect_equal(grid_interp(v, list(l1, l2, l3), p, "cubic_double"), f(p[, 1], p[, 2], p[, 3]),
               tolerance = 1e-12)
})

test_that("cubic_double converges at fourth order inside, third at the ends", {
  order_of <- function(err) log2(err[-length(err)] / err[-1])
  errors <- sapply(c(20, 40, 80, 160), function(n) {
    lev <- seq(0, 3, length.out = n)
    x <- seq(0, 3, length.out = 3001)
    e <- abs(grid_interp(exp(lev) * sin(2 * lev), lev, x, "cubic_double") - exp(x) * sin(2 * x))
    c(all = max(e), inside = max(e[x > 0.5 & x < 2.5]))
  })
  expect_true(all(order_of(errors["inside", ]) > 3.7), info = toString(order_of(errors["inside", ])))
  expect_true(all(order_of(errors["all", ]) > 2.7), info = toString(order_of(errors["all", ])))
})

test_that("cubic_double: scale of the levels, outside points, missing values", {
  lev <- c(0, 0.5, 1.25, 2, 3, 4.5, 5)
  y <- cos(lev)
  x <- c(0.3, 1.7, 2.9, 4.8)
  base <- grid_interp(y, lev, x, "cubic_double")
  slope <- grid_interp(y, lev, x, "cubic_double", deriv = 1)
  for (scale in c(1e-300, 1e-20, 1e23, 1e300)) {
    expect_equal(grid_interp(y, lev * scale, x * scale, "cubic_double"), base, tolerance = 1e-13)
    expect_equal(grid_interp(y, lev * scale, x * scale, "cubic_double", deriv = 1) * scale,
                 slope, tolerance = 1e-13)
  }
  expect_identical(grid_interp(y, lev, c(-1, 6, NaN), "cubic_double", fill = -9), c(-9, -9, NA))
  expect_error(grid_interp(replace(y, 3, NA), lev, x, "cubic_double"), "must not contain missing")
  expect_error(grid_interp(y, lev, x, "cubic_double", deriv = 2), "between 0 and 1")
})

test_that("interp_weights gives the documented weights of each method", {
  set.seed(3)
  lev <- cumsum(runif(12, 0.2, 3))
  x <- c(lev[1], lev[12], lev[5], runif(8, lev[1], lev[12]))
  for (method in c("linear", "cubic", "natural")) {
    for (deriv in 0:(if (method == "natural") 2 else 1)) {
      want <- t(vapply(x, function(xi) reference_weights(lev, xi, method, deriv), numeric(12)))
      expect_identical(interp_weights(lev, x, method, deriv), want,
                       info = paste(method, deriv))
    }
  }
  # outside or not finite: a row of NA
  w <- interp_weights(lev, c(lev[1] - 1, NA, Inf, lev[3]), "cubic")
  expect_true(all(is.na(w[1:3, ])))
  expect_false(anyNA(w[4, ]))
})

test_that("linear is exact: grid values at grid points, approx() in 1-D", {
  # lon/lat spacing, not representable in single precision
  lon <- seq(-12.5, by = 1 / 60, length.out = 41)
  lat <- seq(40.1, by = 1 / 120, length.out = 33)
  set.seed(4)
  v <- matrix(rnorm(41 * 33, 1000, 300), 41, 33)
  nodes <- as.matrix(expand.grid(lon, lat))
  expect_identical(grid_interp(v, list(lon, lat), nodes), as.vector(v))
  x <- runif(50, min(lon), max(lon))
  expect_equal(grid_interp(v[, 7], lon, x), approx(lon, v[, 7], xout = x)$y,
               tolerance = 4 * .Machine$double.eps)
  # bilinear data are reproduced to rounding
  p <- cbind(runif(30, min(lon), max(lon)), runif(30, min(lat), max(lat)))
  plane <- function(x, y) 3 + 2 * x - 0.5 * y + 0.25 * x * y
  expect_equal(grid_interp(outer(lon, lat, plane), list(lon, lat), p), plane(p[, 1], p[, 2]),
               tolerance = 1e-13)
})

test_that("results do not depend on the scale of the levels", {
  lev <- c(0, 0.5, 1.25, 2, 3, 4.5, 5)
  y <- sin(lev)
  x <- c(0.3, 1.7, 2.9, 4.8)
  for (method in c("linear", "cubic")) {
    base <- grid_interp(y, lev, x, method = method)
    slope <- grid_interp(y, lev, x, method = method, deriv = 1)
    for (scale in c(1e-20, 1e23, 1e39, 1e-300, 1e300)) {
      expect_equal(grid_interp(y, lev * scale, x * scale, method = method), base,
                   tolerance = 1e-12, info = paste(method, scale))
      expect_equal(grid_interp(y, lev * scale, x * scale, method = method, deriv = 1) * scale,
                   slope, tolerance = 1e-12, info = paste(method, scale))
    }
  }
  # an interval too narrow for the single-precision steps is an error, not NaN
  expect_error(grid_interp(1:4, c(0, 1e-25, 1, 2), 0.5, method = "cubic"),
               "cannot resolve the levels")
})

test_that("missing cells give NA only where their weights are non-zero", {
  x <- 1:6
  y <- 1:5
  v <- outer(x, y, "+")
  v[3, 2] <- NA
  p <- rbind(c(1.5, 4.5), c(3, 2), c(2.5, 1.5), c(3.5, 2.5), c(5.5, 1.2), c(3, 3))
  got <- grid_interp(v, list(x, y), p)
  expect_identical(is.na(got), c(FALSE, TRUE, TRUE, TRUE, FALSE, FALSE))
  expect_equal(got[c(1, 5, 6)], p[c(1, 5, 6), 1] + p[c(1, 5, 6), 2], tolerance = 1e-15)
  # Where a value comes out, it is the value of any filled-in grid.
  for (method in c("linear", "cubic")) {
    set.seed(6)
    big <- matrix(rnorm(40 * 30), 40, 30)
    holes <- big
    holes[cbind(c(5, 20, 33), c(25, 4, 17))] <- NA
    pts <- cbind(runif(200, 1, 40), runif(200, 1, 30))
    got <- grid_interp(holes, list(1:40, 1:30), pts, method = method)
    filled <- holes
    filled[is.na(filled)] <- 1e6
    ok <- !is.na(got)
    expect_true(any(ok) && any(!ok), info = method)
    expect_identical(got[ok], grid_interp(filled, list(1:40, 1:30), pts[ok, ], method = method),
                     info = method)
    expect_true(is.na(NA_real_ + got[!ok][1]), info = method)
  }
  # Cubic points reduced side by side (few levels in the last dimensions):
  # a missing value at one end of the long axis reaches some of them only.
  set.seed(7)
  levels <- list(1:30, 1:6, 1:5)
  holes <- array(rnorm(30 * 6 * 5), c(30, 6, 5))
  holes[30, 3, 2] <- NA
  pts <- sapply(levels, function(l) runif(300, 1, max(l)))
  got <- grid_interp(holes, levels, pts, method = "cubic")
  filled <- holes
  filled[30, 3, 2] <- 0
  ok <- !is.na(got)
  expect_true(any(ok) && any(!ok))
  expect_identical(got[ok], reference_interp(filled, levels, pts[ok, ], "cubic", 0L))
  reaches <- apply(pts, 1, function(p) {
    reference_weights(levels[[1]], p[1], "cubic", 0L)[30] != 0 &&
      reference_weights(levels[[2]], p[2], "cubic", 0L)[3] != 0 &&
      reference_weights(levels[[3]], p[3], "cubic", 0L)[2] != 0
  })
  expect_identical(!ok, reaches)
  expect_error(grid_interp(c(1, Inf, 3), 1:3, 2), "must not contain infinite values")
})

test_that("outside points get 'fill', non-finite points NA, in compiled code too", {
  lev <- list(c(0, 1, 2), c(0, 1, 2, 3))
  v <- matrix(1:12, 3, 4)
  p <- rbind(c(0.5, 0.5), c(-1, 1), c(1, 3.5), c(NaN, 1), c(1, Inf), c(2, 3))
  for (method in c("linear", "cubic", "natural")) {
    got <- grid_interp(v, lev, p, method = method, fill = -1)
    expect_identical(got[2:5], c(-1, -1, NA, NA), info = method)
    expect_equal(got[6], 12, tolerance = 1e-6, info = method)
  }
})

test_that("running out of memory is a clear R error, not zero weights", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if(nzchar(Sys.getenv("TAVIK_SKIP_MEMORY_TESTS")), "memory tests skipped")
  run_limited <- function(code) {
    script <- tempfile(fileext = ".R")
    on.exit(unlink(script))
    writeLines(c(sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")), "library(tavik)", code),
               script)
    rscript <- file.path(R.home("bin"), "Rscript")
    # 2 GB of address space; each call below needs more than 3 GB at once.
    suppressWarnings(system2("sh", c("-c", shQuote(sprintf("ulimit -v 2000000; %s %s 2>&1",
                                                              shQuote(rscript), script))),
                             stdout = TRUE))
  }
  out <- run_limited(c(
    "lev <- seq(0, 1, length.out = 20000)",
    "w <- .C('splinterp_', 1L, 20000L, lev, 0.5, 0L, w = rep(-7, 20000), PACKAGE = 'tavik')$w",
    "cat('routine untouched:', all(w == -7), '\\n')",
    "r <- tryCatch(interp_weights(lev, lev[-1] - 2.5e-5, 'natural'), error = conditionMessage)",
    "cat('weights:', if (is.character(r)) r else 'no error', '\\n')",
    "r <- tryCatch(grid_interp(sin(lev * 7), lev, lev[-1] - 2.5e-5, 'natural'),",
    "              error = conditionMessage)",
    "cat('interp:', if (is.character(r)) r else 'no error', '\\n')",
    "cat('one point:', grid_interp(lev^2, lev, 0.5, 'natural'), '\\n')"))
  expect_true(any(grepl("routine untouched: TRUE", out)), info = paste(out, collapse = "\n"))
  expect_true(any(grepl("weights: not enough memory for the natural spline", out)),
              info = paste(out, collapse = "\n"))
  expect_true(any(grepl("interp: not enough memory for the natural spline", out)),
              info = paste(out, collapse = "\n"))
  # A few points need only their own rows, which fit.
  expect_true(any(grepl("one point: 0.25", out)), info = paste(out, collapse = "\n"))
})

test_that("the private routines reject malformed arguments with an R error", {
  lev <- list(c(0, 1, 2), c(0, 1))
  ok <- list(values = as.double(1:6), levels = lev, points = cbind(0.5, 0.5), method = 0L,
             deriv = c(0L, 0L), fill = NA_real_)
  call_eval <- function(args) do.call(.Call, c(list("tavik_grid_eval"), unname(args),
                                               PACKAGE = "tavik"))
  expect_identical(call_eval(ok), 3)
  bad <- list(
    list(values = 1:6), list(values = as.double(1:5)), list(levels = c(0, 1)),
    list(levels = list(c(0, 1, 2), c(1, 0))), list(levels = list(c(0, 1, 2), c(0, NA))),
    list(levels = list(c(0, 1, 2), 1)), list(levels = list(c(0L, 1L, 2L), c(0, 1))),
    list(levels = rep(list(c(0, 1)), 40)), list(points = matrix(0.5, 1, 3)),
    list(points = c(0.5, 0.5)), list(points = matrix(1L, 1, 2)), list(method = 4L),
    list(method = 0), list(deriv = 0L), list(deriv = c(0L, 2L)), list(fill = 0L),
    list(levels = list(c(0, 1, 2), c(0, 1)), method = 2L))
  for (case in bad) {
    args <- ok
    args[names(case)] <- case
    expect_error(call_eval(args), info = paste(names(case), collapse = ","))
  }
  expect_error(.Call("tavik_grid_weights", c(0, 1), 0.5, 0L, 0:1, PACKAGE = "tavik"))
  expect_error(.Call("tavik_grid_weights", c(0, 1), 1L, 0L, 0L, PACKAGE = "tavik"))
  expect_error(.Call("tavik_grid_weights", c(1, 0), 0.5, 1L, 0L, PACKAGE = "tavik"))
})

test_that("the compiled evaluation keeps its objects protected under gctorture", {
  g <- random_grid(2, seed = 44, n_range = 3:5)
  want <- lapply(c("linear", "cubic", "natural"), function(m) {
    list(grid_interp(g$values, g$levels, g$points[1:4, ], method = m),
         interp_weights(g$levels[[1]], g$points[1:3, 1], m))
  })
  gctorture(TRUE)
  got <- lapply(c("linear", "cubic", "natural"), function(m) {
    list(grid_interp(g$values, g$levels, g$points[1:4, ], method = m),
         interp_weights(g$levels[[1]], g$points[1:3, 1], m))
  })
  gctorture(FALSE)
  expect_identical(got, want)
})
