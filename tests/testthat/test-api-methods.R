# Methods of a fit, argument matching, the grid evaluator and plots, and
# cross-validation of the counts.

methods_frame <- function(n, seed) {
  set.seed(seed)
  df <- data.frame(x = runif(n), y = runif(n))
  df$z <- sin(3 * df$x) * cos(2 * df$y)
  df
}

test_that("fitted values are the data and residuals are exactly zero", {
  df <- methods_frame(90, 1)
  fit <- shepard_fit(z ~ x + y, data = df)
  expect_identical(unname(fitted(fit)), df$z)
  expect_identical(unname(residuals(fit)), double(90))
  expect_identical(unname(predict(fit)), df$z)
  expect_identical(nobs(fit), 90L)
  cf <- coef(fit)
  expect_identical(dim(cf), c(90L, 5L))
  expect_identical(colnames(cf), c("x^2", "x:y", "y^2", "x", "y"))
})

test_that("update refits with changed arguments or formula", {
  df <- methods_frame(90, 2)
  df$t <- runif(90)
  fit <- shepard_fit(z ~ x + y, data = df)
  expect_identical(update(fit, n_fit = 20)$coef, shepard_fit(z ~ x + y, data = df, n_fit = 20)$coef)
  wider <- update(fit, . ~ . + t)
  expect_identical(wider$names, c("x", "y", "t"))
  expect_identical(formula(wider), z ~ x + y + t)
  mfit <- shepard_fit(as.matrix(df[1:2]), df$z)
  expect_identical(update(mfit, n_weight = 25)$n_weight, 25L)
  expect_error(update(mfit, . ~ . + t), "only update a fit made from a formula",
               class = "tavik_error")
  expect_true(is.call(update(fit, n_fit = 20, evaluate = FALSE)))
})

test_that("arguments that no method uses are warned about", {
  df <- methods_frame(60, 3)
  fit <- shepard_fit(z ~ x + y, data = df)
  expect_warning(v <- predict(fit, df[1:3, ], gardient = TRUE), "not used and ignored: 'gardient'",
                 class = "tavik_unused_arguments")
  expect_identical(v, predict(fit, df[1:3, ]))
  expect_warning(coef(fit, 1), "<unnamed argument 1>", class = "tavik_unused_arguments")
  expect_no_warning(predict(fit, df[1:3, ], grad = TRUE))
})

test_that("choices are matched partially, as match.arg does", {
  df <- methods_frame(60, 4)
  expect_identical(shepard_fit(z ~ x + y, data = df, engine = "m")$engine, "mdim")
  expect_null(shepard_fit(z ~ x + y, data = df, scale = "r")$scaling$missing)
  expect_identical(shepard_fit(z ~ x + y, data = df, scale = "r")$x,
                   shepard_fit(z ~ x + y, data = df, scale = "range")$x)
  lev <- list(1:4, 1:3)
  vals <- outer(1:4, 1:3)
  expect_identical(grid_interp(vals, lev, c(2.5, 1.5), method = "nat"),
                   grid_interp(vals, lev, c(2.5, 1.5), method = "natural"))
  for (bad in list("", "x", NA_character_, c("linear", "cubic"), 1)) {
    expect_error(grid_interp(vals, lev, c(2.5, 1.5), method = bad), "'method' must be one of",
                 class = "tavik_error")
  }
})

test_that("the grid evaluator returns list(x, y, z) of the values at the grid", {
  df <- methods_frame(150, 5)
  fit <- shepard_fit(z ~ x + y, data = df)
  s <- shepard_surface(fit, nx = 7, ny = 5, gradient = TRUE)
  expect_identical(s$x, seq(min(df$x), max(df$x), length.out = 7))
  expect_identical(s$y, seq(min(df$y), max(df$y), length.out = 5))
  g <- as.matrix(expand.grid(x = s$x, y = s$y))
  with_gradient <- predict(fit, g, gradient = TRUE)
  expect_identical(s$z, matrix(with_gradient[, "value"], 7, 5))
  expect_identical(s$gradient$d_y, matrix(with_gradient[, "d_y"], 7, 5))
  expect_identical(shepard_surface(fit, nx = 7, ny = 5)$z, matrix(predict(fit, g), 7, 5))
  long <- as.data.frame(s)
  expect_identical(names(long), c("x", "y", "z", "d_x", "d_y"))
  expect_identical(long$z, as.vector(s$z))
  own <- shepard_surface(fit, xo = c(0.2, 0.5), yo = c(0.3, 0.4, 0.9))
  expect_identical(own$z, matrix(predict(fit, expand.grid(x = c(0.2, 0.5), y = c(0.3, 0.4, 0.9))),
                                 2, 3))
  # In 3-D two coordinates vary and the third is held.
  df$t <- runif(150)
  fit3 <- shepard_fit(z ~ x + y + t, data = df)
  s3 <- shepard_surface(fit3, nx = 3, ny = 3, vars = c("t", "x"), at = c(y = 0.25))
  expect_identical(s3$z, matrix(predict(fit3, cbind(t = rep(s3$x, 3), x = rep(s3$y, each = 3),
                                                    y = 0.25)), 3, 3))
  cases <- list(
    list(quote(shepard_surface(fit, nx = 1)), "'nx' must be at least 2"),
    list(quote(shepard_surface(fit, xo = c(0.5, 0.2))), "'xo' must be strictly increasing"),
    list(quote(shepard_surface(fit, yo = "a")), "'yo' must be a numeric vector"),
    list(quote(shepard_surface(fit3, vars = c("x", "x"))), "'vars' must name two different"),
    list(quote(shepard_surface(fit3, at = c(q = 1))), "'at' must be a named numeric vector"),
    list(quote(shepard_surface(list())), "'object' must be a fit"))
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], class = "tavik_error", info = deparse(case[[1]]))
  }
})

test_that("plot draws the interpolant with its nodes in 1, 2 and 3 dimensions", {
  df <- methods_frame(80, 6)
  df$t <- runif(80)
  pdf(NULL)
  on.exit(dev.off())
  s <- plot(shepard_fit(z ~ x + y, data = df), nx = 10, ny = 10)
  expect_s3_class(s, "tavik_surface")
  expect_no_error(plot(shepard_fit(z ~ x + y + t, data = df), vars = c("y", "t")))
  expect_no_error(plot(shepard_fit(df$x, df$z)))
  expect_no_error(persp(s))
  expect_no_error(contour(s))
})

test_that("cross-validation scores every pair of counts on held-out folds", {
  df <- methods_frame(120, 7)
  fit <- shepard_fit(z ~ x + y, data = df)
  folds <- rep_len(1:3, 120)
  cv <- shepard_cv(fit, n_fit = c(9, 15), n_weight = c(12, 25), folds = folds)
  expect_identical(nrow(cv$table), 4L)
  expect_identical(cv$table$n_fit, c(9L, 15L, 9L, 15L))
  # One pair by hand.
  err <- unlist(lapply(1:3, function(k) {
    test <- folds == k
    shepard_interp(df[!test, 1:2], df$z[!test], df[test, 1:2], n_fit = 15, n_weight = 25) -
      df$z[test]
  }))
  expect_identical(cv$table$rmse[4], sqrt(sum(err^2) / length(err)))
  best <- which.min(cv$table$rmse)
  expect_identical(cv$best, c(n_fit = cv$table$n_fit[best], n_weight = cv$table$n_weight[best]))
  expect_output(print(cv), "Lowest held-out RMSE")
  set.seed(1)
  grid <- shepard_cv(fit, folds = 4)$table
  expect_false(anyDuplicated(grid[c("n_fit", "n_weight")]) > 0)
  expect_true(any(grid$n_fit == fit$n_fit & grid$n_weight == fit$n_weight))
  expect_error(shepard_cv(fit, n_fit = 3, folds = folds), "'n_fit' must be at least 5",
               class = "tavik_error")
  expect_error(shepard_cv(fit, folds = 1), "'folds' must be at least 2", class = "tavik_error")
  expect_error(shepard_cv(fit, folds = 1:3), "'folds' must be a number", class = "tavik_error")
})
