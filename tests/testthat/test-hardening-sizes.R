# Sizes in the R layer: chunk options beyond the integer range mean one
# chunk, values that are no chunk size are errors naming the option, and
# surfaces larger than a matrix can hold are errors naming the arguments.
test_that("chunk options: huge sizes give one chunk, bad ones name the option", {
  set.seed(41)
  x <- matrix(runif(400), ncol = 2)
  f <- x[, 1]^2 + x[, 2]
  fit <- shepard_fit(x, f)
  expected <- predict(fit, x[1:5, ] + 0.01)
  on.exit(options(tavik.fit_chunk = NULL, tavik.predict_chunk = NULL))
  for (size in list(Inf, 1e10, .Machine$integer.max, 2^31)) {
    options(tavik.fit_chunk = size, tavik.predict_chunk = size)
    got <- shepard_fit(x, f)
    expect_identical(got$coef, fit$coef, info = format(size))
    expect_identical(predict(got, x[1:5, ] + 0.01), expected, info = format(size))
  }
  for (option in c("tavik.fit_chunk", "tavik.predict_chunk")) {
    for (bad in list(0, -1, 2.5, NA, "many", c(10, 20))) {
      options(tavik.fit_chunk = NULL, tavik.predict_chunk = NULL)
      options(stats::setNames(list(bad), option))
      expect_error(predict(shepard_fit(x, f), x[1:5, ]), sprintf("option '%s' must be", option),
                   info = paste(option, format(bad)))
    }
  }
})

test_that("a surface larger than a matrix can hold is an error naming its arguments", {
  set.seed(42)
  x <- matrix(runif(200), ncol = 2)
  fit <- shepard_fit(x, x[, 1] + x[, 2])
  expect_error(shepard_surface(fit, nx = 1e5, ny = 1e5), "larger than R allows.*'nx' and 'ny'")
  expect_error(shepard_surface(fit, xo = seq(0, 1, length.out = 50000), ny = 50000),
               "larger than R allows.*'xo' and 'ny'")
  expect_identical(dim(shepard_surface(fit, nx = 3, ny = 4)$z), c(3L, 4L))
})
