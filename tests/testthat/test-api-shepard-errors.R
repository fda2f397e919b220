# Bad input to the Shepard functions: every case is an R error of class
# "tavik_error" that names the offending argument.

set.seed(42)
nodes2 <- matrix(runif(60), 30, 2)
data2 <- sin(nodes2[, 1]) + nodes2[, 2]

input_errors <- list(
  list(quote(shepard_fit(nodes2)), "'f' \\(the data values\\) is missing"),
  list(quote(shepard_fit(letters, 1:26)), "'x' must be a numeric matrix"),
  list(quote(shepard_fit(data.frame(a = 1:8, b = letters[1:8]), 1:8)),
       "'x' must have numeric columns only; not numeric: 'b'"),
  list(quote(shepard_fit(array(1, c(2, 2, 2)), 1:2)), "'x' must be a matrix"),
  list(quote(shepard_fit(nodes2, data2[-1])), "'f' must have one value per row of 'x': 29"),
  list(quote(shepard_fit(nodes2, as.character(data2))), "'f' must be a numeric vector"),
  list(quote(shepard_fit(replace(nodes2, 7, Inf), data2)), "'x' must contain finite values only; .* row 7"),
  list(quote(shepard_fit(nodes2, replace(data2, c(3, 9), c(Inf, -Inf)))),
       "'f' must contain finite values only; .* at 3 and 9"),
  list(quote(shepard_fit(nodes2[1:5, ], data2[1:5])), "too few nodes in 'x': 5 given, .* at least 6"),
  list(quote(shepard_fit(cbind(nodes2, 1), data2)), "same value of coordinate 'x3'"),
  list(quote(shepard_fit(cbind(nodes2[, 1], 2), data2)),
       "all nodes have the same value of coordinate 'x2'"),
  list(quote(shepard_fit(rbind(nodes2, nodes2[c(4, 11), ]), c(data2, 1, 2))),
       "'x' has duplicated nodes: row 31 repeats row 4, row 32 repeats row 11"),
  list(quote(shepard_fit(nodes2, data2, n_fit = 4)), "'n_fit' must be at least 5"),
  list(quote(shepard_fit(nodes2, data2, n_fit = 30)), "'n_fit' must be at most 29"),
  list(quote(shepard_fit(nodes2, data2, n_fit = 7.5)), "'n_fit' must be a single whole number"),
  list(quote(shepard_fit(nodes2, data2, n_weight = 0)), "'n_weight' must be at least 1"),
  list(quote(shepard_fit(nodes2, data2, n_cell = 0)), "'n_cell' must be at least 1"),
  list(quote(shepard_fit(nodes2, data2, n_cell = 50000)),
       "'n_cell' must be at most 43 \\(n_cell\\^2 cells must not exceed 64 times the number of nodes"),
  list(quote(shepard_fit(nodes2, data2, engine = "planar")), "'engine' must be one of"),
  list(quote(shepard_interp(cbind(nodes2, data2^2), data2)),
       "gridding needs nodes in 2 dimensions \\(these have 3\\); give the points .* as 'newdata'"),
  list(quote(shepard_interp(nodes2, data2, nodes2, xo = 1:3)), "give either 'newdata' or"),
  list(quote(shepard_interp(nodes2, data2, xo = 1:3, output = "points")),
       "'xo' and 'yo' must be numeric vectors of one length"),
  list(quote(shepard_fit(nodes2, data2, clamp = NA)), "'clamp' must be TRUE or FALSE"),
  list(quote(shepard_interp(nodes2, data2, c(1, 2, 3))), "'newdata' must be a matrix or data frame with 2 columns"),
  list(quote(shepard_interp(nodes2, data2, cbind(1, 2, 3))), "'newdata' must have 2 columns"),
  list(quote(shepard_interp(nodes2, data2, nodes2, gradient = NA)), "'gradient' must be TRUE or FALSE"),
  list(quote(shepard_interp(nodes2, data2, nodes2, fill = "none")), "'fill' must be a single number")
)

test_that("bad arguments are reported by name before any routine runs", {
  for (case in input_errors) {
    expect_error(eval(case[[1]]), case[[2]], class = "tavik_error", info = deparse(case[[1]]))
  }
  err <- tryCatch(shepard_fit(nodes2, data2, n_fit = 4), error = identity)
  expect_identical(conditionCall(err)[[1]], as.name("shepard_fit"))
})

test_that("degenerate nodes (on a line or a plane) are reported as such", {
  set.seed(1)
  t <- seq(0, 1, length.out = 20)
  u <- matrix(runif(80), 40)
  cases <- list(
    list("qshep2_", cbind(t, 2 * t + 1), "lie on \\(or very close to\\) a line"),
    list("qshep3_", cbind(u, 1 - u[, 1] - u[, 2]), "line or plane"),
    list("qshepm_", cbind(u, 1 - u[, 1] - u[, 2], u[, 1] - u[, 2]), "line or plane"))
  for (case in cases) {
    expect_error(shepard_fit(case[[2]], case[[2]][, 1]), case[[3]], class = "tavik_error",
                 info = case[[1]])
  }
})

test_that("nodes too close to be told apart are reported, not fitted", {
  # Distinct doubles whose squared distance underflows to 0.
  set.seed(3)
  for (d in 2:4) {
    routine <- c("qshep2_", "qshep3_", "qshepm_")[d - 1]
    x <- matrix(runif(40 * d), 40)
    close <- rbind(x, numeric(d), c(1e-170, numeric(d - 1)))
    expect_error(shepard_fit(close, c(x[, 1], 0, 0)), "two nodes coincide or are too close",
                 class = "tavik_error", info = routine)
    expect_error(shepard_interp(close, c(x[, 1], 0, 0), x[1:3, ]), "two nodes coincide",
                 class = "tavik_error", info = routine)
  }
})

test_that("m-dimensional fits check their own limits", {
  set.seed(2)
  x4 <- matrix(runif(4 * 14), 14)
  expect_error(shepard_fit(x4, rowSums(x4)), "at least 15", class = "tavik_error")
  x4 <- matrix(runif(4 * 300), 300)
  expect_error(shepard_fit(x4, rowSums(x4), n_weight = 120),
               "'n_weight' must be at most 100", class = "tavik_error")
  expect_error(shepard_fit(x4, rowSums(x4), n_fit = 13), "'n_fit' must be at least 14",
               class = "tavik_error")
})

test_that("coordinates too large for the computation are refused, not silently NaN", {
  set.seed(5)
  x <- matrix(runif(80), 40) * 1e150
  expect_error(shepard_interp(x, x[, 1] / 1e150, x[1:2, ] * 1.0001),
               "too large in magnitude.*rescale", class = "tavik_error")
})
