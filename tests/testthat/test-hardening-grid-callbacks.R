# Callbacks of the grid drivers that assign into the driver's own arguments
# (R hands them to .Call without a copy): the driver keeps reading what it
# was given, so the result is that of the unchanged arguments and nothing
# is read or written outside an array.
linear_weights <- function(lev, x) {
  n <- length(lev)
  .C("alterp_", 0L, n, as.double(lev), as.double(x), 0L, numeric(n), numeric(3 * n),
     PACKAGE = "tavik")[[6]]
}

line_value <- function(y, lev, x) stats::approx(lev, y, x, rule = 2)$y

# Each case changes one argument (or all of them) from inside the callback.
callback_edits <- list(
  nLev = quote(nLev[1] <<- 100000L),
  nLev_all = quote(nLev[] <<- 1000000L),
  nStar = quote(nStar[length(nStar)] <<- 1000000L),
  nStar_all = quote(nStar[] <<- 1L),
  xLev = quote(xLev[[1]] <<- seq(0, 1, length.out = 1000)),
  xLev_shrunk = quote(if (length(xLev) > 1) xLev[[length(xLev)]] <<- NULL),
  F = quote(F[] <<- NaN),
  Xout = quote(Xout[] <<- 1e300),
  Xout_dim = quote(dim(Xout) <<- rev(dim(Xout))),
  all = quote({
    nLev[] <<- 1000000L
    nStar[] <<- 1000000L
    F[] <<- 0
    Xout[] <<- NaN
  })
)

# Runs driver on fresh copies of the arguments with the callback wrapped in
# edit; the arguments live in this frame, where `<<-` from the callback
# finds them.
run_edited <- function(driver, one_step, edit, levs, values, points) {
  F <- values + 0
  nLev <- lengths(levs)
  nStar <- as.integer(c(1, cumprod(nLev)))
  xLev <- levs
  Xout <- points + 0
  env <- environment()
  callback <- function(...) {
    eval(edit, new.env(parent = env))
    one_step(...)
  }
  environment(callback) <- env
  .Call(driver, F, nLev, nStar, xLev, Xout, callback, env, PACKAGE = "tavik")
}

test_that("callbacks that change the drivers' arguments in place do not change the result", {
  levs <- list(c(0, 0.5, 2, 3.25), c(-1, 1, 1.5), c(0, 2, 4))
  set.seed(3)
  points <- sapply(levs, function(l) runif(5, min(l), max(l)))
  grid <- as.double(seq_len(prod(lengths(levs))))^1.5
  # grid_int takes the grid reduced along the last dimension at each point.
  last <- length(levs)
  reduced <- t(apply(points, 1, function(p) {
    g <- matrix(grid, ncol = length(levs[[last]]))
    apply(g, 1, function(row) line_value(row, levs[[last]], p[last]))
  }))
  drivers <- list(
    grid_int_CB = list(one_step = linear_weights, values = grid),
    grid_int = list(one_step = line_value, values = reduced))
  for (driver in names(drivers)) {
    dr <- drivers[[driver]]
    expected <- run_edited(driver, dr$one_step, quote(NULL), levs, dr$values, points)
    for (case in names(callback_edits)) {
      got <- run_edited(driver, dr$one_step, callback_edits[[case]], levs, dr$values, points)
      expect_identical(got, expected, info = paste(driver, case))
    }
  }
})

test_that("the callers' vectors can be changed after a driver returned", {
  levs <- list(c(0, 1, 2), c(0, 1))
  nLev <- lengths(levs)
  nStar <- as.integer(c(1, cumprod(nLev)))
  F <- as.double(1:6)
  out <- .Call("grid_int_CB", F, nLev, nStar, levs, matrix(c(0.5, 0.5), 1), linear_weights,
               environment(), PACKAGE = "tavik")
  expect_equal(out, 3)
  F[1] <- 100
  nLev[1] <- 9L
  expect_identical(F[1:2], c(100, 2))
  expect_identical(nLev, c(9L, 2L))
})
