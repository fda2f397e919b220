# The two grid drivers from R: reproduction of multilinear data in one to
# three dimensions, the callback protocol (how often, with what), the
# validation messages in their order, the checks that keep bad input from
# being misread, errors raised in callbacks, and protection under gctorture.
# Calls of the two drivers with block sizes derived from the level vectors
# (the weight callbacks are in helper-weights.R).
block_sizes <- function(levs) as.integer(c(1, cumprod(lengths(levs))))

grid_cb <- function(F, levs, X, cb) {
  .Call("grid_int_CB", F, lengths(levs), block_sizes(levs), levs, X, cb, environment(),
        PACKAGE = "tavik")
}

grid_fun <- function(F, levs, X, fun) {
  .Call("grid_int", F, lengths(levs), block_sizes(levs), levs, X, fun, environment(),
        PACKAGE = "tavik")
}

multilinear <- function(X) {
  # 1 + 2 x1 - x2 + 0.5 x1 x2 + x3 (x1 - 1), using as many columns as X has
  p <- 1 + 2 * X[, 1]
  if (ncol(X) >= 2) p <- p - X[, 2] + 0.5 * X[, 1] * X[, 2]
  if (ncol(X) >= 3) p <- p + X[, 3] * (X[, 1] - 1)
  p
}

grid_values <- function(levs, f) {
  f(as.matrix(expand.grid(levs)))  # first dimension fastest
}

# Levels whose widths are single-precision numbers, so that the linear
# weights are exact up to double rounding.
test_levels <- list(c(0, 0.5, 2, 3.25), c(-1, 1, 1.5), c(0, 2, 4))

test_that("grid_int_CB with linear weights reproduces multilinear data in 1 to 3 dimensions", {
  set.seed(5)
  for (d in 1:3) {
    levs <- test_levels[seq_len(d)]
    X <- sapply(levs, function(l) runif(7, min(l), max(l)))
    X <- rbind(X, vapply(levs, max, 0), vapply(levs, min, 0))
    F <- grid_values(levs, multilinear)
    expect_equal(grid_cb(F, levs, X, alterp_weights()), multilinear(X), tolerance = 1e-14)
    expect_equal(grid_cb(F, levs, X, splinterp_weights(0L)), multilinear(X), tolerance = 1e-14)
  }
})

test_that("grid_int_CB: constant data, long weight vectors, d = 1, integer F", {
  levs <- list(c(0, 1, 2.5, 4), c(0, 1, 3))
  X <- cbind(c(0.3, 3.9, 2), c(2.2, 0, 1.5))
  expect_equal(grid_cb(rep(2.5, 12), levs, X, splinterp_weights(1L)), rep(2.5, 3),
               tolerance = 1e-13)
  F <- grid_values(levs, multilinear)
  cb <- splinterp_weights(1L)
  padded <- function(lev, x) c(cb(lev, x), 1e6, -1e6)
  expect_identical(grid_cb(F, levs, X, padded), grid_cb(F, levs, X, cb))
  # d = 1: the weighted sum of F
  a <- c(0.25, 0.5, 0, 0.25)
  expect_identical(grid_cb(c(4, 8, 100, 16), levs[1], matrix(c(1, 2)), function(l, x) a),
                   rep(sum(a * c(4, 8, 100, 16)), 2))
  expect_identical(grid_cb(1:4, levs[1], matrix(1), function(l, x) a), sum(a * 1:4))
})

test_that("grid_int_CB calls back once per point and dimension, last dimension first", {
  levs <- list(c(0, 1), c(5, 6, 7))
  seen <- list()
  cb <- function(lev, x) {
    # the point holder is reused between calls, so keep a copy of its value
    seen[[length(seen) + 1]] <<- list(lev = lev, x = x + 0)
    alterp_weights()(lev, x)
  }
  X <- cbind(c(0.5, 0.25), c(5.5, 6.5))
  res <- grid_cb(grid_values(levs, multilinear), levs, X, cb)
  expect_length(seen, 4)
  expect_identical(lapply(seen, `[[`, "lev"), levs[c(2, 1, 2, 1)])
  expect_identical(vapply(seen, `[[`, 0, "x"), c(5.5, 0.5, 6.5, 0.25))
  seen <- list()
  expect_identical(grid_cb(1:6, levs, X[0, , drop = FALSE], cb), numeric(0))
  expect_length(seen, 0)
})

test_that("grid_int with approx agrees with grid_int_CB with linear weights", {
  set.seed(8)
  approx_fun <- function(y, x, x0) approx(x, y, xout = x0)$y
  spline_fun <- function(y, x, x0) splinefun(x, y, method = "natural")(x0)
  for (d in 1:3) {
    levs <- test_levels[seq_len(d)]
    X <- sapply(levs, function(l) runif(5, min(l), max(l)))
    if (d == 1) X <- matrix(X, ncol = 1)
    F <- grid_values(levs, function(P) sin(rowSums(P)) + P[, 1]^2)
    # Reduce along the last dimension first, as grid_int expects its input.
    ns <- block_sizes(levs)
    reduce_last <- function(fun) {
      t(vapply(seq_len(nrow(X)), function(i) {
        vapply(seq_len(ns[d]), function(l) {
          fun(F[l + (seq_along(levs[[d]]) - 1) * ns[d]], levs[[d]], X[i, d])
        }, 0)
      }, numeric(ns[d])))
    }
    for (pair in list(list(approx_fun, splinterp_weights(0L)),
                      list(spline_fun, splinterp_weights(1L)))) {
      Fd <- reduce_last(pair[[1]])
      if (ns[d] == 1) Fd <- matrix(Fd, ncol = 1)
      expect_equal(grid_fun(Fd, levs, X, pair[[1]]), grid_cb(F, levs, X, pair[[2]]),
                   tolerance = 1e-12)
    }
  }
})

test_that("grid_int calls back once per grid line with the line's values", {
  levs <- list(c(0, 1, 3), c(10, 20))
  F <- matrix(c(1, 2, 3, 4, 5, 6), nrow = 2)  # two points, nStar(d) = 3 values each
  X <- cbind(c(0.5, 2), c(NaN, NaN))          # column d is never read
  seen <- list()
  fun <- function(y, x, x0) {
    seen[[length(seen) + 1]] <<- list(y = y + 0, x = x, x0 = x0)
    c(approx(x, y, xout = x0)$y, 99, 99)       # only the first element is used
  }
  res <- grid_fun(F, levs, X, fun)
  expect_identical(res, c(approx(levs[[1]], F[1, ], 0.5)$y, approx(levs[[1]], F[2, ], 2)$y))
  expect_length(seen, 2)
  expect_identical(seen[[2]], list(y = F[2, ], x = levs[[1]], x0 = 2))
  # d = 1 never calls back; n_out = 0 gives an empty result.
  expect_identical(grid_fun(c(7, 8), levs[1], matrix(c(1, 2)), fun), c(7, 8))
  expect_identical(grid_fun(numeric(0), levs, X[0, , drop = FALSE], fun), numeric(0))
  expect_length(seen, 2)
})

test_that("grid_int leaves the caller's xLev alone and accepts integer levels", {
  xLev <- list(c(0, 1, 2), c(0, 1))
  F <- matrix(c(5, 6, 7, 8, 9, 10), nrow = 2)
  fun <- function(y, x, x0) approx(x, y, xout = x0)$y
  res <- grid_fun(F, xLev, cbind(c(0.5, 1.5), 0), fun)
  expect_identical(xLev, list(c(0, 1, 2), c(0, 1)))
  expect_identical(res, c(6, 9))
  ints <- list(0:2, 0:1)
  expect_identical(grid_fun(F, ints, cbind(c(0.5, 1.5), 0), fun), res)
  expect_identical(ints, list(0:2, 0:1))
})

# Valid arguments of a 3 x 4 grid at two points, and each driver's checks in
# their order: every case holds its own bad value and those of the cases
# after it, so each message must come before all later ones.
valid_args <- function() {
  levs <- list(c(0, 1, 2), c(0, 1, 2, 3))
  list(F = as.double(1:12), nLev = c(3L, 4L), nStar = c(1L, 3L, 12L), xLev = levs,
       Xout = cbind(c(0.5, 1), c(2, 3)), fun = alterp_weights(), rho = environment())
}

run_driver <- function(name, args) {
  .Call(name, args$F, args$nLev, args$nStar, args$xLev, args$Xout, args$fun, args$rho,
        PACKAGE = "tavik")
}

expect_checks_in_order <- function(name, checks) {
  for (k in seq_along(checks)) {
    args <- valid_args()
    # later cases first, so that an argument bad in several cases keeps
    # the value of the earliest one
    for (later in rev(checks[k:length(checks)])) args[later$arg] <- list(later$bad)
    expect_error(run_driver(name, args), checks[[k]]$message, fixed = TRUE)
  }
}

check <- function(arg, bad, message) list(arg = arg, bad = bad, message = message)

test_that("grid_int_CB raises the messages of its checks in their order", {
  expect_checks_in_order("grid_int_CB", list(
    check("F", NULL, "'F' must be a vector"),
    check("nLev", NULL, "'nLev' must be a vector"),
    check("nStar", NULL, "'nStar' must be a vector"),
    check("Xout", c(1, 2), "'Xout' must be a matrix"),
    check("fun", "interp", "'interpCB' must be a function"),
    check("rho", list(), "'rho' should be an environment"),
    check("nStar", c(1L, 3L), "'nStar' must be of length 'd + 1'"),
    check("xLev", list(0:2), "'xLev' must be of length 'd'"),
    check("Xout", matrix(0, 2, 3),
          "number of columns for 'Xout' must be equal to the length of 'nLev'")))
})

test_that("grid_int raises the messages of its checks in their order", {
  expect_checks_in_order("grid_int", list(
    check("F", NULL, "'F' must be a vector"),
    check("nLev", NULL, "'nLev' must be a vector"),
    check("nStar", NULL, "'nStar' must be a vector"),
    check("xLev", c(1, 2), "'xLev' must be a list"),
    check("Xout", c(1, 2), "'Xout' must be a matrix"),
    check("fun", "interp", "'interpFun' must be a function"),
    check("rho", list(), "'rho' should be an environment"),
    check("nStar", c(1L, 3L), "'nStar' must be of length 'd + 1'"),
    check("xLev", list(0:2), "'xLev' must be of length 'd'"),
    check("Xout", matrix(0, 2, 3),
          "number of columns for 'Xout' must be equal to the length of 'nLev'")))
})

test_that("both drivers reject input that would be misread", {
  bad_msg <- "'nStar' must hold the block sizes of 'nLev'"
  common <- list(
    list(list(nLev = integer(0), nStar = 1L, xLev = list(), Xout = matrix(0, 2, 0)),
         "'nLev' must not be empty"),
    list(list(nLev = c(3.5, 4)), "'nLev' must hold integer values"),
    list(list(nLev = c("3", "4")), "'nLev' must hold integer values"),
    list(list(nLev = c(TRUE, TRUE)), "'nLev' must hold integer values"),
    list(list(nStar = c(1, 3, 12.5)), "'nStar' must hold integer values"),
    list(list(nStar = c(1, 3, 1e10)), "'nStar' must hold integer values"),
    list(list(nLev = c(3L, 0L), nStar = c(1L, 3L, 0L)),
         "every element of 'nLev' must be at least 1"),
    list(list(nLev = c(NA, 4L)), "every element of 'nLev' must be at least 1"),
    list(list(nStar = c(1L, 3L, 11L)), bad_msg),
    list(list(nStar = c(2L, 6L, 24L)), bad_msg),
    # 65536 * 65536 wraps to 0 in 32 bits
    list(list(nLev = c(65536L, 65536L), nStar = c(1L, 65536L, 0L)), bad_msg),
    list(list(Xout = matrix(letters[1:4], 2)), "'Xout' must be a numeric matrix"),
    list(list(Xout = matrix(list(1, 2, 3, 4), 2)), "'Xout' must be a numeric matrix"))
  cb_only <- list(
    list(list(F = 1:11), "'F' must have at least 'nStar[d + 1]' elements"),
    list(list(xLev = c(1, 2)), "'xLev' must be a list"),
    list(list(fun = function(l, x) c(1, 0)),
         "'interpCB' must return a double vector of at least 'nLev[2]' = 4 weights"),
    list(list(fun = function(l, x) numeric(0)), "'interpCB' must return a double vector"),
    list(list(fun = function(l, x) c(1L, 0L, 0L, 0L)), "'interpCB' must return a double vector"),
    list(list(fun = function(l, x) NULL), "'interpCB' must return a double vector"))
  fun_only <- list(
    list(list(F = as.double(1:5)), "'F' must have at least 'nrow(Xout) * nStar[d]' elements"),
    list(list(xLev = list(c(0, 1), 0:3)),
         "'xLev[[1]]' must be a numeric vector of length 'nLev[1]' = 3"),
    list(list(xLev = list(c("0", "1", "2"), 0:3)),
         "'xLev[[1]]' must be a numeric vector of length 'nLev[1]' = 3"),
    list(list(xLev = list(NULL, 0:3)),
         "'xLev[[1]]' must be a numeric vector of length 'nLev[1]' = 3"),
    list(list(fun = function(y, x, x0) numeric(0)),
         "'interpFun' must return a double vector of at least one element"),
    list(list(fun = function(y, x, x0) "a"),
         "'interpFun' must return a double vector of at least one element"))
  interp <- function(y, x, x0) approx(x, y, xout = x0)$y
  for (driver in c("grid_int_CB", "grid_int")) {
    cases <- c(common, if (driver == "grid_int_CB") cb_only else fun_only)
    for (case in cases) {
      args <- valid_args()
      if (driver == "grid_int") args$fun <- interp
      args[names(case[[1]])] <- case[[1]]
      expect_error(run_driver(driver, args), case[[2]], fixed = TRUE, info = paste(driver, case[[2]]))
    }
  }
})

test_that("ordinary R input is accepted by coercion", {
  for (driver in c("grid_int_CB", "grid_int")) {
    args <- valid_args()
    if (driver == "grid_int") args$fun <- function(y, x, x0) approx(x, y, xout = x0)$y
    want <- run_driver(driver, args)
    alt <- args
    alt$nLev <- c(3, 4)
    alt$nStar <- c(1, 3, 12)
    alt$Xout <- matrix(c(1L, 2L, 2L, 3L), 2)
    ref <- args
    ref$Xout <- matrix(c(1, 2, 2, 3), 2)
    expect_identical(run_driver(driver, alt), run_driver(driver, ref))
    alt <- args
    alt$F <- 1:12
    expect_identical(run_driver(driver, alt), want)
  }
})

test_that("an error raised in a callback propagates", {
  args <- valid_args()
  args$fun <- function(...) stop("callback failed here")
  expect_error(run_driver("grid_int_CB", args), "callback failed here")
  expect_error(run_driver("grid_int", args), "callback failed here")
})

test_that("the drivers keep their objects protected under gctorture", {
  levs <- list(c(0, 1, 2), c(0, 1))
  F <- grid_values(levs, multilinear)
  X <- cbind(c(0.5, 1.5), c(0.25, 1))
  Fd <- matrix(c(F[1:3] * 0.75 + F[4:6] * 0.25, F[4:6]), nrow = 2, byrow = TRUE)
  approx_fun <- function(y, x, x0) approx(x, y, xout = x0)$y
  want_cb <- grid_cb(F, levs, X, alterp_weights())
  want_fun <- grid_fun(Fd, levs, X, approx_fun)
  failing <- function(...) stop("late failure")
  gctorture(TRUE)
  got_cb <- grid_cb(F, levs, X, alterp_weights())
  got_fun <- grid_fun(Fd, levs, X, approx_fun)
  err_cb <- tryCatch(grid_cb(F, levs, X, failing), error = conditionMessage)
  err_fun <- tryCatch(grid_fun(Fd, levs, X, failing), error = conditionMessage)
  gctorture(FALSE)
  expect_identical(got_cb, want_cb)
  expect_identical(got_fun, want_fun)
  expect_equal(want_cb, multilinear(X), tolerance = 1e-14)
  expect_equal(want_fun, multilinear(X), tolerance = 1e-14)
  expect_identical(c(err_cb, err_fun), c("late failure", "late failure"))
})

# A callback that caches its results by argument keeps the argument objects
# it was given: they must keep their values after the call.
memoised <- function(fun) {
  keys <- list()
  results <- list()
  function(...) {
    key <- list(...)
    for (k in seq_along(keys)) if (identical(keys[[k]], key)) return(results[[k]])
    value <- fun(...)
    keys[[length(keys) + 1]] <<- key
    results[[length(results) + 1]] <<- value
    value
  }
}

test_that("callbacks that keep their arguments see them unchanged", {
  levs <- list(c(0, 1, 2), c(0, 1, 2, 3))
  F <- grid_values(levs, function(P) 1 + 3 * P[, 1] + 5 * P[, 2])
  # repeated coordinates, so that the caches are hit
  X <- cbind(c(0.5, 1.5, 0.5, 2, 1.5), c(2.5, 0.5, 0.5, 2.5, 2.5))
  cb <- alterp_weights()
  expect_identical(grid_cb(F, levs, X, memoised(cb)), grid_cb(F, levs, X, cb))
  expect_equal(grid_cb(F, levs, X, memoised(cb)), 1 + 3 * X[, 1] + 5 * X[, 2], tolerance = 1e-14)

  lin <- function(y, x, x0) approx(x, y, xout = x0)$y
  Fd <- t(apply(X, 1, function(p) {
    vapply(1:3, function(l) lin(F[l + 3 * (0:3)], levs[[2]], p[2]), 0)
  }))
  expect_identical(grid_fun(Fd, levs, X, memoised(lin)), grid_fun(Fd, levs, X, lin))

  # what a logging callback kept is what it was given at each call
  kept <- list()
  logging <- function(lev, x) {
    kept[[length(kept) + 1]] <<- x
    cb(lev, x)
  }
  grid_cb(F, levs, X[1:2, ], logging)
  expect_identical(unlist(kept), c(2.5, 0.5, 0.5, 1.5))
  kept <- list()
  logging_fun <- function(y, x, x0) {
    kept[[length(kept) + 1]] <<- list(y, x0)
    lin(y, x, x0)
  }
  grid_fun(Fd[1:2, ], levs, X[1:2, ], logging_fun)
  expect_identical(kept, list(list(Fd[1, ], 0.5), list(Fd[2, ], 1.5)))

  # the fresh objects stay protected
  want <- list(grid_cb(F, levs, X, cb), grid_fun(Fd, levs, X, lin))
  gctorture(TRUE)
  got <- list(grid_cb(F, levs, X, memoised(cb)), grid_fun(Fd, levs, X, memoised(lin)))
  gctorture(FALSE)
  expect_identical(got, want)
})
