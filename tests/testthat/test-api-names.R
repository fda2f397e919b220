# How the nodes and the points reach a fit: formula and data frames,
# interp-style vectors, coordinates matched by name, row names.

surface_frame <- function(n, seed) {
  set.seed(seed)
  df <- data.frame(x = runif(n, 0, 1000), y = runif(n, 0, 500))
  df$z <- sin(df$x / 200) + cos(df$y / 100) + df$x * df$y / 1e5
  df
}

test_that("a formula fit, an interp-style fit and a matrix fit are the same fit", {
  df <- surface_frame(150, 1)
  by_formula <- shepard_fit(z ~ x + y, data = df)
  by_dot <- shepard_fit(z ~ ., df)
  by_vectors <- shepard_fit(df$x, df$y, df$z)
  by_vectors_counts <- shepard_fit(df$x, df$y, df$z, n_fit = 15)
  by_matrix <- shepard_fit(as.matrix(df[c("x", "y")]), df$z)
  by_frame <- shepard_fit(df[c("x", "y")], df["z"])
  for (fit in list(by_dot, by_vectors, by_matrix, by_frame)) {
    expect_identical(fit$coef, by_formula$coef)
    expect_identical(fit$radius_sq, by_formula$radius_sq)
    expect_identical(fit$names, c("x", "y"))
  }
  expect_identical(by_vectors_counts$n_fit, 15L)
  expect_identical(by_vectors_counts$coef, shepard_fit(df$x, df$y, df$z, n_fit = 15)$coef)
  expect_identical(formula(by_formula), z ~ x + y)
  expect_identical(deparse(formula(by_matrix)), "f ~ x + y")
  expect_identical(formula(by_dot), z ~ x + y)
})

test_that("terms of a formula are evaluated on newdata", {
  df <- surface_frame(150, 2)
  fit <- shepard_fit(z ~ log(x) + y, data = df)
  expect_identical(fit$names, c("log(x)", "y"))
  p <- data.frame(y = c(100, 250), x = c(300, 600))
  expect_identical(predict(fit, p), predict(fit, cbind(log(p$x), p$y)))
})

test_that("coordinates are matched by name in vectors, matrices and data frames", {
  df <- surface_frame(200, 3)
  fit <- shepard_fit(z ~ x + y, data = df)
  right <- predict(fit, rbind(c(500, 300)))
  expect_identical(predict(fit, c(y = 300, x = 500)), right)
  expect_identical(predict(fit, cbind(y = 300, x = 500)), right)
  expect_identical(predict(fit, data.frame(y = 300, x = 500, other = "a")), right)
  expect_identical(predict(fit, c(500, 300)), right)
  expect_identical(predict(fit, cbind(500, 300)), right)
  # The same with a matrix fit that carries column names.
  mfit <- shepard_fit(as.matrix(df[c("x", "y")]), df$z)
  expect_identical(predict(mfit, c(y = 300, x = 500)), right)
  expect_identical(predict(mfit, data.frame(y = 300, x = 500)), right)
  # A fit without names takes everything by position.
  ufit <- shepard_fit(unname(as.matrix(df[c("x", "y")])), df$z)
  expect_identical(predict(ufit, data.frame(y = 500, x = 300)), right)
})

test_that("missing coordinate names are errors that name them", {
  df <- surface_frame(100, 4)
  fit <- shepard_fit(z ~ x + y, data = df)
  mfit <- shepard_fit(as.matrix(df[c("x", "y")]), df$z)
  cases <- list(
    list(quote(predict(fit, data.frame(a = 1, b = 2))), "no columns named 'x', 'y'"),
    list(quote(predict(fit, data.frame(x = 1, b = 2))), "no column named 'y'"),
    list(quote(predict(mfit, data.frame(x = 1, b = 2))), "no coordinate named 'y'"),
    list(quote(predict(mfit, c(x = 1, b = 2))), "no coordinate named 'y'"),
    list(quote(predict(mfit, cbind(a = 1, y = 2))), "no coordinate named 'x'"),
    list(quote(shepard_fit(z ~ x + w, data = df)), "variable 'w' of the formula not found"),
    list(quote(shepard_fit(z ~ x * y, data = df)), "without interactions"),
    list(quote(predict(fit, data.frame(x = "a", y = 1))),
         "coordinates in 'newdata' must be numeric vectors; not numeric: 'x'"),
    list(quote(shepard_fit(z ~ x + y, data = transform(df, y = letters[1]))),
         "coordinates in the formula must be numeric vectors; not numeric: 'y'"),
    list(quote(shepard_fit(~ x + y, data = df)), "data on the left"),
    list(quote(shepard_fit(df[c("x", "y")], df$z, data = df)),
         "'data' is used only with a formula"),
    list(quote(shepard_fit(df[c("x", "y")], list(df$z))), "'f' must be a numeric vector"))
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], class = "tavik_error", info = deparse(case[[1]]))
  }
})

test_that("points without rows give no values", {
  df <- surface_frame(60, 8)
  for (fit in list(shepard_fit(z ~ x + y, data = df), shepard_fit(df[c("x", "y")], df$z))) {
    expect_identical(predict(fit, df[0, ]), numeric(0))
  }
})

test_that("row names of newdata and of the nodes carry over", {
  df <- surface_frame(120, 5)
  rownames(df) <- paste0("site", seq_len(nrow(df)))
  fit <- shepard_fit(z ~ x + y, data = df)
  p <- data.frame(x = c(400, 600), y = c(200, 300), row.names = c("a", "b"))
  expect_named(predict(fit, p), c("a", "b"))
  expect_identical(rownames(predict(fit, p, gradient = TRUE)), c("a", "b"))
  expect_named(predict(fit, as.matrix(p)), c("a", "b"))
  expect_null(names(predict(fit, unname(as.matrix(p)))))
  expect_named(predict(fit), rownames(df))
  expect_named(fitted(fit), rownames(df))
  # A 1-D fit names its points by the names of the vector.
  set.seed(6)
  x1 <- sort(runif(40))
  fit1 <- shepard_fit(x1, sin(3 * x1))
  expect_named(predict(fit1, c(lo = 0.2, hi = 0.8)), c("lo", "hi"))
})

test_that("logical data values are taken as numbers", {
  df <- surface_frame(80, 7)
  fit <- shepard_fit(df[c("x", "y")], df$z > 1)
  expect_identical(fit$f, as.double(df$z > 1))
})
