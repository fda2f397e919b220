# Randomly malformed arguments to the two .Call drivers and to every
# exported R function: wrong types, wrong lengths, NA, NULL, lists in place
# of vectors, huge sizes. Each call must end in an R error or a result, and
# afterwards the session must still compute the reference results.

junk_pool <- function() {
  list(NULL, NA, NA_integer_, NA_real_, NaN, Inf, -Inf, 0, -1, 1e10, 2^31, -2^31,
       .Machine$integer.max, 1e308, 5e-324, integer(0), double(0), character(0), "a",
       c("x", "y"), TRUE, FALSE, list(), list(1, 2), list(list(1)), 1:3, c(0.5, NA),
       matrix(NA_real_, 2, 2), matrix("a", 2, 2), matrix(list(1, 2), 1, 2),
       array(1, c(2, 2, 2)), data.frame(a = "x"), data.frame(a = 1:2, b = c(NA, 1)),
       factor(c("a", "b")), 1i, as.raw(1), quote(x), function(...) NULL,
       function(...) stop("from the callback"), function(...) "text",
       function(...) double(0), function(...) list(1), emptyenv(), globalenv(),
       structure(1:4, dim = c(2L, 2L)), structure(1, class = "odd"),
       seq_len(10) / 10)
}

# Replaces between one and three arguments of a valid call by junk.
malform <- function(args, pool) {
  k <- sample.int(min(3L, length(args)), 1L)
  for (pos in sample.int(length(args), k)) {
    args[pos] <- list(pool[[sample.int(length(pool), 1L)]])
  }
  args
}

outcome_of <- function(f, args) {
  res <- tryCatch(suppressWarnings(do.call(f, args)), error = function(e) e)
  if (inherits(res, "error")) "error" else "result"
}

set.seed(41)
xy <- matrix(runif(40), 20, 2)
fxy <- xy[, 1] - xy[, 2]^2
levs <- list(c(0, 1, 2), c(0, 0.5, 1))
vals <- outer(levs[[1]], levs[[2]], "+")
pts <- rbind(c(0.5, 0.25), c(1.5, 0.75))
lin_fun <- function(values, levels, x) approx(levels, values, xout = x)$y
fit <- shepard_fit(xy, fxy)

weight_cb <- function(lev, x) {
  n <- length(lev)
  .C("alterp_", 0L, n, as.double(lev), as.double(x), 0L, double(n), double(3 * n),
     PACKAGE = "tavik")[[6]]
}
reduced <- matrix(c(vals[, 1] * 0.75 + vals[, 2] * 0.25, vals[, 2] * 0.5 + vals[, 3] * 0.5),
                  nrow = 2, byrow = TRUE)

valid_calls <- list(
  grid_int_CB = list(f = function(...) .Call("grid_int_CB", ..., PACKAGE = "tavik"),
                     args = list(as.double(vals), c(3L, 3L), c(1L, 3L, 9L), levs, pts,
                                 weight_cb, environment())),
  grid_int = list(f = function(...) .Call("grid_int", ..., PACKAGE = "tavik"),
                  args = list(reduced, c(3L, 3L), c(1L, 3L, 9L), levs, pts,
                              function(y, lev, x) approx(lev, y, xout = x)$y,
                              environment())),
  shepard_fit = list(f = shepard_fit,
                     args = list(x = xy, f = fxy, n_fit = 6, n_weight = 8, n_cell = 3,
                                 engine = "auto")),
  predict = list(f = function(...) predict(...),
                 args = list(object = fit, newdata = pts / 2, gradient = TRUE, fill = 0)),
  shepard_interp = list(f = shepard_interp,
                        args = list(x = xy, f = fxy, newdata = pts / 2, n_fit = 6,
                                    n_weight = 8, n_cell = 3, engine = "mdim",
                                    gradient = FALSE, fill = NA_real_)),
  grid_interp = list(f = grid_interp,
                     args = list(values = vals, levels = levs, points = pts,
                                 method = "cubic", deriv = c(0, 1), fill = 0)),
  grid_interp_fun = list(f = grid_interp_fun,
                         args = list(values = vals, levels = levs, points = pts,
                                     fun = lin_fun)),
  interp_weights = list(f = interp_weights,
                        args = list(levels = levs[[1]], x = c(0.3, 1.7),
                                    method = "natural", deriv = 1L))
)

test_that("malformed arguments give an error or a result, and the session carries on", {
  reference <- lapply(valid_calls, function(v) do.call(v$f, v$args))
  pool <- junk_pool()
  set.seed(42)
  seen <- list()
  for (name in names(valid_calls)) {
    v <- valid_calls[[name]]
    outcomes <- vapply(seq_len(120), function(i) outcome_of(v$f, malform(v$args, pool)),
                       character(1))
    seen[[name]] <- unique(outcomes)
  }
  # Every function refused something; the drivers only ever refuse or
  # compute, and nothing took the session down on the way.
  for (name in names(seen)) expect_true("error" %in% seen[[name]], label = name)
  for (name in names(valid_calls)) {
    v <- valid_calls[[name]]
    expect_identical(do.call(v$f, v$args), reference[[name]], label = name)
  }
})

test_that("huge sizes are refused without a huge allocation", {
  expect_error(shepard_fit(xy, fxy, n_cell = 1e9))
  expect_error(shepard_fit(xy, fxy, n_fit = 2^31))
  expect_error(grid_interp(vals, levs, pts, deriv = c(2^40, 0)))
  # Block sizes whose product passes 2^31 - 1: the driver checks them
  # against nLev before it allocates its scratch vector.
  expect_error(.Call("grid_int_CB", 1, c(65536L, 65536L), c(1L, 65536L, 0L),
                     list(1, 1), matrix(0, 1, 2), weight_cb, environment(),
                     PACKAGE = "tavik"), "block sizes")
  # More points than F has rows of values for: refused before any read.
  expect_error(.Call("grid_int", matrix(1, 1, 3), c(3L, 1L), c(1L, 3L, 3L), levs,
                     matrix(0, 5, 2), lin_fun, environment(), PACKAGE = "tavik"),
               "'F' must have at least")
})
