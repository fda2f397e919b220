# Every new argument of the R interface, given junk, ends in a result or in
# an error of class "tavik_error", never in an error from deeper code.

test_that("junk in the new arguments gives a result or a tavik_error", {
  junk <- list(NULL, NA, NA_real_, NaN, Inf, -1, 0, 1e10, integer(0), "a", c("x", "y"), TRUE,
               list(), list(1, 2), 1:3, matrix(NA_real_, 2, 2), data.frame(a = "x"),
               factor("a"), 1i, quote(x), function(...) NULL, function(...) stop("boom"),
               function(...) "text", emptyenv(), structure(1, class = "odd"), seq_len(10) / 10)
  set.seed(1)
  df <- data.frame(x = runif(60), y = runif(60))
  df$z <- df$x + df$y^2
  fit <- shepard_fit(z ~ x + y, data = df)
  dup <- rbind(df, df[1:2, ])
  calls <- list(
    data = function(v) shepard_fit(z ~ x + y, data = v),
    na.action = function(v) shepard_fit(z ~ x + y, data = replace(df, 3, NA), na.action = v),
    duplicate = function(v) shepard_fit(z ~ x + y, data = dup, duplicate = v),
    scale = function(v) shepard_fit(z ~ x + y, data = df, scale = v),
    formula_data = function(v) shepard_fit(z ~ x + y, v),
    newdata = function(v) predict(fit, v),
    xo = function(v) shepard_surface(fit, xo = v),
    nx = function(v) shepard_surface(fit, nx = v),
    vars = function(v) shepard_surface(fit, vars = v),
    at = function(v) shepard_surface(fit, at = v),
    object = function(v) shepard_surface(v),
    cv_n_fit = function(v) shepard_cv(fit, n_fit = v, n_weight = 20, folds = 3),
    cv_folds = function(v) shepard_cv(fit, n_fit = 13, n_weight = 20, folds = v),
    cv_object = function(v) shepard_cv(v))
  for (name in names(calls)) {
    for (v in junk) {
      res <- tryCatch(suppressWarnings(calls[[name]](v)), error = function(e) e)
      if (inherits(res, "error")) {
        expect_s3_class(res, "tavik_error")
      } else {
        succeed()
      }
    }
  }
})
