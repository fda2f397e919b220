# Several value fields on one set of nodes: every field's coefficients,
# radii and predictions (values and gradients) must be those of
# shepard_fit() on that field alone with the same counts, bit for bit.

field_nodes <- function(d, kind, n) {
  x <- matrix(runif(n * d), ncol = d)
  if (kind == "clustered") {
    centres <- matrix(runif(3 * d), ncol = d)
    pick <- sample(3, n - 40, replace = TRUE)
    x <- rbind(centres[pick, , drop = FALSE] + rnorm((n - 40) * d, sd = 0.01 * d^2 / 4),
               matrix(runif(40 * d), ncol = d))
  }
  colnames(x) <- paste0("x", seq_len(d))
  x
}

field_matrix <- function(x, k) {
  v <- sapply(seq_len(k), function(j) sin(j * x[, 1]) + cos(j * x[, ncol(x)]) + j * x[, 1]^2)
  # A constant field and one with large values test the extremes.
  v[, 2] <- 3
  v[, k] <- v[, k] * 1e6
  colnames(v) <- paste0("v", seq_len(k))
  v
}

test_that("each field is bit-identical to its own fit in 2-D, 3-D and m-D", {
  cases <- list(list(d = 2L, engine = "auto"), list(d = 3L, engine = "auto"),
                list(d = 2L, engine = "mdim"), list(d = 4L, engine = "auto"))
  for (case in cases) for (kind in c("uniform", "clustered")) {
    set.seed(7 + case$d)
    x <- field_nodes(case$d, kind, if (case$d == 4L) 700 else 900)
    v <- field_matrix(x, 4L)
    fit <- shepard_fit(x, v, engine = case$engine)
    expect_s3_class(fit, "tavik_shepard_fields")
    pts <- rbind(matrix(runif(300 * case$d, -0.1, 1.1), ncol = case$d), x[1:20, ],
                 matrix(9, 2, case$d))
    values <- predict(fit, pts)
    grads <- predict(fit, pts, gradient = TRUE)
    expect_identical(dim(values), c(nrow(pts), 4L))
    expect_identical(dimnames(grads)[[3]], colnames(v))
    cf <- coef(fit)
    for (j in seq_len(ncol(v))) {
      label <- sprintf("%d-D %s %s, field %d", case$d, case$engine, kind, j)
      one <- shepard_fit(x, v[, j], engine = case$engine)
      expect_identical(fit$radius_sq, one$radius_sq, label = label)
      expect_identical(unname(cf[, , j]), unname(coef(one)), label = label)
      expect_identical(unname(values[, j]), unname(predict(one, pts)), label = label)
      expect_identical(unname(grads[, , j]), unname(predict(one, pts, gradient = TRUE)),
                       label = label)
      alone <- field_fit(fit, j)
      expect_identical(alone$prepared$coef, one$prepared$coef, label = label)
      expect_identical(predict(alone, pts), predict(one, pts), label = label)
    }
  }
})

test_that("many points go through the chunked evaluation with the same bits", {
  set.seed(3)
  x <- field_nodes(2L, "uniform", 2000)
  v <- field_matrix(x, 3L)
  fit <- shepard_fit(x, v)
  pts <- matrix(runif(2 * 9000), ncol = 2)
  whole <- predict(fit, pts, gradient = TRUE)
  old <- options(tavik.predict_chunk = 2500, tavik.fit_chunk = 300)
  on.exit(options(old))
  expect_identical(predict(fit, pts, gradient = TRUE), whole)
  expect_identical(coef(shepard_fit(x, v)), coef(fit))
})

test_that("fields come from a matrix, a data frame or a formula", {
  set.seed(5)
  df <- data.frame(x = runif(200), y = runif(200))
  df$a <- sin(4 * df$x)
  df$b <- df$x * df$y
  by_matrix <- shepard_fit(df[c("x", "y")], as.matrix(df[c("a", "b")]))
  by_frame <- shepard_fit(df[c("x", "y")], df[c("a", "b")])
  by_cbind <- shepard_fit(cbind(a, b) ~ x + y, data = df)
  by_plus <- shepard_fit(a + b ~ x + y, data = df)
  for (fit in list(by_frame, by_cbind, by_plus)) {
    expect_identical(fit$fields$names, c("a", "b"))
    expect_identical(fit$fields$internal_coef, by_matrix$fields$internal_coef)
  }
  nd <- data.frame(x = c(0.2, 0.7), y = c(0.4, 0.5))
  expect_identical(predict(by_plus, nd), predict(by_matrix, nd))
  expect_identical(dim(fitted(by_cbind)), c(200L, 2L))
  expect_true(all(residuals(by_cbind) == 0))
  surf <- shepard_surface(field_fit(by_cbind, "b"), nx = 5, ny = 4)
  expect_identical(surf$z, shepard_surface(shepard_fit(b ~ x + y, data = df), nx = 5, ny = 4)$z)
  expect_identical(shepard_surface(by_cbind, nx = 5, ny = 4, field = "b")$z, surf$z)
  expect_error(shepard_surface(shepard_fit(b ~ x + y, data = df), field = 1), "several fields")
  expect_output(print(by_cbind), "2 fields")
})

test_that("guards apply to every field as to its own fit", {
  set.seed(4)
  x <- field_nodes(2L, "clustered", 500)
  v <- field_matrix(x, 3L)
  fit <- shepard_fit(x, v, clamp = TRUE)
  pts <- matrix(runif(200, -0.2, 1.2), ncol = 2)
  grads <- predict(fit, pts, gradient = TRUE, fill = "grow")
  for (j in 1:3) {
    one <- shepard_fit(x, v[, j], clamp = TRUE)
    expect_identical(unname(predict(fit, pts)[, j]), unname(predict(one, pts)))
    expect_identical(unname(grads[, , j]), unname(predict(one, pts, gradient = TRUE, fill = "grow")))
  }
  expect_identical(shepard_interp(x, v, pts[1:3, ], clamp = TRUE), predict(fit, pts[1:3, ]))
})

test_that("missing values drop rows in every field; bad fields are named", {
  set.seed(6)
  x <- matrix(runif(400), ncol = 2)
  v <- cbind(u = x[, 1], w = x[, 2]^2)
  v[3, "w"] <- NA
  fit <- shepard_fit(x, v, na.action = "na.exclude")
  expect_identical(fit$n_nodes, 199L)
  expect_true(is.na(fitted(fit)[3, "u"]))
  expect_identical(coef(fit)[, , "u"], coef(shepard_fit(x[-3, ], v[-3, "u"])))
  v[3, "w"] <- Inf
  expect_error(shepard_fit(x, v), "field 'w'")
  expect_error(field_fit(fit, "zz"), "'field' must name one")
})

test_that("duplicated nodes merge in every field", {
  set.seed(8)
  x <- matrix(runif(300), ncol = 2)
  x <- rbind(x, x[1:5, ])
  v <- cbind(a = runif(155), b = runif(155))
  fit <- shepard_fit(x, v, duplicate = "mean")
  one <- shepard_fit(x, v[, "b"], duplicate = "mean")
  expect_identical(coef(fit)[, , "b"], coef(one))
})

test_that("update(fit, f = ) refits the values on the fitted nodes", {
  set.seed(9)
  x <- field_nodes(2L, "clustered", 600)
  v <- field_matrix(x, 3L)
  fit <- shepard_fit(x, v[, 1])
  pts <- matrix(runif(200), ncol = 2)
  new_one <- update(fit, f = v[, 3])
  expect_s3_class(new_one, "tavik_shepard")
  expect_identical(new_one$coef, shepard_fit(x, v[, 3])$coef)
  expect_identical(predict(new_one, pts), predict(shepard_fit(x, v[, 3]), pts))
  new_two <- update(fit, f = v[, 2:3])
  expect_identical(predict(new_two, pts), predict(shepard_fit(x, v[, 2:3]), pts))
  kept <- shepard_keep_geometry(fit)
  for (new in list(v[, 3], v[, 2:3])) {
    expect_identical(coef(update(kept, f = new)), coef(update(fit, f = new)))
    expect_identical(predict(update(kept, f = new), pts), predict(update(fit, f = new), pts))
  }
  broken <- kept
  broken$geometry$trace[2] <- 0.5
  expect_error(update(broken, f = v[, 3]), "not usable")
  broken$geometry$order <- rev(broken$geometry$order)
  expect_error(update(broken, f = v[, 3]), "does not belong")
  expect_error(update(fit, f = v[-1, 2]), "one value per node")
  expect_error(update(fit, f = replace(v[, 2], 4, NA)), "finite")
})

test_that("gridded values with a trailing field dimension give a column per field", {
  lev <- list(seq(0, 1, length.out = 6), c(0, 0.3, 0.5, 1))
  vals <- array(runif(6 * 4 * 3), c(6, 4, 3), dimnames = list(NULL, NULL, c("p", "q", "r")))
  vals[2, 3, "q"] <- NA
  # Inside, outside the levels, not finite, on a level.
  pts <- rbind(cbind(runif(11), runif(11)), c(1.2, 0.5), c(NA, 0.5), c(0.2, 0.3))
  for (method in c("linear", "cubic", "natural", "cubic_double")) {
    if (method == "cubic_double") vals[2, 3, "q"] <- 0.5
    for (deriv in list(0L, c(1L, 0L))) {
      out <- grid_interp(vals, lev, pts, method = method, deriv = deriv, fill = -1)
      expect_identical(colnames(out), c("p", "q", "r"))
      for (j in 1:3) {
        expect_identical(out[, j], grid_interp(vals[, , j], lev, pts, method = method,
                                                deriv = deriv, fill = -1))
      }
    }
  }
  expect_identical(grid_interp(matrix(1:10, 5), 1:5, 2.5)[1, ], c(2.5, 7.5))
  vals[1, 1, "r"] <- Inf
  expect_error(grid_interp(vals, lev, pts), "infinite")
})

test_that("a future plan with two local workers gives the sequential fields", {
  skip_if_not_installed("future")
  skip_if_not_installed("future.apply")
  set.seed(10)
  x <- field_nodes(2L, "uniform", 800)
  v <- field_matrix(x, 3L)
  pts <- matrix(runif(1200), ncol = 2)
  sequential <- shepard_fit(x, v)
  expected <- predict(sequential, pts, gradient = TRUE)
  old <- options(tavik.fit_chunk = 200L, tavik.predict_chunk = 150L)
  plan <- future::plan(future::multisession, workers = 2)
  on.exit({
    future::plan(plan)
    options(old)
  })
  parallel <- shepard_fit(x, v)
  expect_identical(parallel$fields$internal_coef, sequential$fields$internal_coef)
  expect_identical(predict(parallel, pts, gradient = TRUE), expected)
  expect_identical(coef(update(shepard_keep_geometry(parallel), f = v[, 1:2])),
                   coef(shepard_fit(x, v[, 1:2])))
})
