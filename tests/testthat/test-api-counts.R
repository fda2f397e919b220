# Counts above the 40-neighbour cap of the 2-D and 3-D routines, counts
# chosen by cross-validation, and the held-out residuals of shepard_cv().

counts_nodes <- function(n, d, seed) {
  set.seed(seed)
  x <- matrix(runif(n * d), n, d, dimnames = list(NULL, c("x", "y", "z")[seq_len(d)]))
  list(x = x, f = sin(3 * x[, 1]) * cos(2 * x[, 2]) + rnorm(n, sd = 0.05))
}

fitted_arrays <- function(fit) fit[c("n_fit", "n_weight", "n_cell", "radius_sq", "coef",
                                     "radius_max")]

test_that("counts above 40 in 2-D and 3-D are fitted by the m-dimensional routines", {
  cases <- list(list(d = 2L, n_fit = 41L, n_weight = 20L),
                list(d = 2L, n_fit = 13L, n_weight = 99L),
                list(d = 3L, n_fit = 60L, n_weight = 100L))
  for (case in cases) {
    nodes <- counts_nodes(300, case$d, case$d)
    pts <- matrix(runif(40 * case$d, 0.1, 0.9), ncol = case$d)
    fit <- shepard_fit(nodes$x, nodes$f, n_fit = case$n_fit, n_weight = case$n_weight)
    ref <- shepard_fit(nodes$x, nodes$f, n_fit = case$n_fit, n_weight = case$n_weight,
                       engine = "mdim")
    info <- paste(case, collapse = " ")
    expect_identical(fit$engine, "mdim", info = info)
    expect_identical(fitted_arrays(fit), fitted_arrays(ref), info = info)
    expect_identical(predict(fit, pts, gradient = TRUE), predict(ref, pts, gradient = TRUE),
                     info = info)
    expect_output(print(fit), "counts above the 40-neighbour cap", info = info)
    expect_output(print(summary(fit)), "counts above the 40-neighbour cap", info = info)
    expect_output(print(ref), "asked for with engine = \"mdim\"", info = info)
  }
  nodes <- counts_nodes(300, 2L, 1)
  expect_null(shepard_fit(nodes$x, nodes$f, n_fit = 40)$engine_reason)
  expect_error(shepard_fit(nodes$x, nodes$f, n_fit = 101),
               "'n_fit' must be at most 100 \\(min\\(100, number of nodes - 1\\)\\)",
               class = "tavik_error")
  expect_error(shepard_fit(nodes$x[1:50, ], nodes$f[1:50], n_weight = 50),
               "'n_weight' must be at most 49", class = "tavik_error")
})

test_that("automatic counts are those cross-validation finds best, fitted exactly", {
  nodes <- counts_nodes(400, 2L, 3)
  seed <- .Random.seed
  fit <- shepard_fit(nodes$x, nodes$f, n_fit = "auto")
  # The folds do not draw random numbers.
  expect_identical(.Random.seed, seed)
  table <- fit$counts_chosen$table
  expect_true(nrow(table) >= 6L)
  best <- table[table$n_fit == fit$n_fit & table$n_weight == fit$n_weight, ]
  expect_identical(nrow(best), 1L)
  expect_identical(best$rmse, min(table$rmse))
  explicit <- shepard_fit(nodes$x, nodes$f, n_fit = fit$n_fit, n_weight = fit$n_weight)
  expect_identical(fitted_arrays(fit), fitted_arrays(explicit))
  expect_output(print(fit), "counts chosen by 5-fold cross-validation")
  expect_output(print(summary(fit)), "counts chosen by 5-fold cross-validation")

  # A count given as a number stays as given.
  fixed <- shepard_fit(nodes$x, nodes$f, n_fit = "auto", n_weight = 25)
  expect_identical(fixed$n_weight, 25L)
  expect_true(all(fixed$counts_chosen$table$n_weight == 25L))
  only_weight <- shepard_fit(nodes$x, nodes$f, n_fit = 10, n_weight = "auto")
  expect_identical(only_weight$n_fit, 10L)
  expect_identical(shepard_interp(nodes$x, nodes$f, nodes$x[1:5, ], n_fit = "auto"),
                   predict(fit, nodes$x[1:5, ]))

  # One held-out residual of the table's best pair, by hand.
  fold <- tavik:::spread_folds(400, 5L)
  test <- fold == 2L
  by_hand <- nodes$f[test] - shepard_interp(nodes$x[!test, ], nodes$f[!test], nodes$x[test, ],
                                            n_fit = fit$n_fit, n_weight = fit$n_weight)
  res <- tavik:::cv_residuals(nodes$x, nodes$f, fold, 2L,
                              data.frame(n_fit = fit$n_fit, n_weight = fit$n_weight), "auto")
  expect_identical(res$resid[test, 1], by_hand)
  expect_true(all(is.na(res$resid[!test, 1])))

  # With clamp = TRUE the folds are scored on the clamped values.
  clamped <- shepard_fit(nodes$x, nodes$f, n_fit = "auto", clamp = TRUE)
  expect_output(print(clamped), "clamped values")
  res <- tavik:::cv_residuals(nodes$x, nodes$f, fold, 2L,
                              data.frame(n_fit = 30L, n_weight = 8L), "auto", clamp = TRUE)
  by_hand <- nodes$f[test] - predict(shepard_fit(nodes$x[!test, ], nodes$f[!test], n_fit = 30,
                                                 n_weight = 8), nodes$x[test, ], clamp = TRUE)
  expect_identical(res$resid[test, 1], by_hand)

  expect_error(shepard_fit(nodes$x, nodes$f, n_fit = "many"),
               "'n_fit' must be a single whole number or \"auto\"", class = "tavik_error")
  few <- shepard_fit(nodes$x[1:7, ], nodes$f[1:7], n_fit = "auto")
  expect_identical(few$counts_chosen$how, "defaults: too few nodes to cross-validate")
})

test_that("the best pair does not buy its error with uncovered nodes", {
  # 600 held-out nodes: pair 1 is best but leaves 3 uncovered (slack 1.2),
  # pair 2 leaves 1, pair 3 none; pair 4 failed a fold.
  resid <- matrix(1, 600, 4)
  resid[, 1] <- 0.1
  resid[1:3, 1] <- NA
  resid[1, 2] <- NA
  resid[, 2] <- ifelse(is.na(resid[, 2]), NA, 0.5)
  resid[, 4] <- 0
  best <- function(failed, held = rep(TRUE, 600)) tavik:::cv_best(resid, failed, held)
  expect_identical(best(c(0L, 0L, 0L, 1L)), 2L)
  expect_identical(best(c(1L, 1L, 0L, 1L)), 3L)
  expect_identical(best(c(0L, 0L, 0L, 0L)), 4L)
  expect_identical(best(rep(1L, 4)), NA_integer_)
  # Nodes not held out do not count as uncovered.
  expect_identical(best(c(0L, 0L, 0L, 1L), c(FALSE, FALSE, FALSE, rep(TRUE, 597))), 1L)
})

test_that("shepard_cv() returns every node's held-out residual and searches past 40", {
  # Pairs with n_weight <= n_fit share their nodal functions within a fold
  # (13/10 those of 13/8, 45/10 those of 45/8), in 2-D and 3-D.
  for (d in 2:3) {
    nodes <- counts_nodes(150, d, 4)
    fit <- shepard_fit(nodes$x, nodes$f)
    folds <- rep_len(1:3, 150)
    n_fit <- if (d == 2L) 13L else 20L
    cv <- shepard_cv(fit, n_fit = c(n_fit, 45), n_weight = c(8, 10, 60), folds = folds)
    expect_identical(dim(cv$residuals), c(150L, 6L))
    expect_identical(colnames(cv$residuals)[1:2], c(paste0(n_fit, "/8"), "45/8"))
    for (p in seq_len(nrow(cv$table))) {
      for (k in 1:3) {
        test <- folds == k
        by_hand <- nodes$f[test] - shepard_interp(nodes$x[!test, ], nodes$f[!test],
                                                  nodes$x[test, ], n_fit = cv$table$n_fit[p],
                                                  n_weight = cv$table$n_weight[p])
        expect_identical(cv$residuals[test, p], by_hand, info = paste(d, p, k))
      }
    }
  }
  b <- which(cv$table$n_fit == cv$best[["n_fit"]] & cv$table$n_weight == cv$best[["n_weight"]])
  expect_identical(cv$held_out$residual, unname(cv$residuals[, b]))
  expect_identical(cv$held_out$observed, nodes$f)
  expect_identical(cv$held_out$predicted, nodes$f - cv$held_out$residual)
  expect_identical(cv$held_out$fold, folds)
  # The default grid goes past 40 when the training folds allow it.
  set.seed(2)
  expect_true(max(shepard_cv(fit, folds = 3)$table$n_fit) > 40L)
})

test_that("the folds of a cross-validation run on the workers of a future plan", {
  skip_if_not_installed("future")
  skip_if_not_installed("future.apply")
  nodes <- counts_nodes(300, 2L, 5)
  fit <- shepard_fit(nodes$x, nodes$f)
  folds <- rep_len(1:3, 300)
  sequential <- shepard_cv(fit, n_fit = c(13, 50), n_weight = c(19, 70), folds = folds)
  plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(plan))
  parallel <- shepard_cv(fit, n_fit = c(13, 50), n_weight = c(19, 70), folds = folds)
  expect_identical(parallel$residuals, sequential$residuals)
  expect_identical(parallel$table, sequential$table)
})

test_that("a fit given the radii of another predicts as the fit of both counts", {
  # The cross-validation's reuse: nodal functions of one fit, radii of
  # influence of a cheaper one; the evaluation index and cell lists are
  # made again from the two.
  set.seed(131)
  x <- matrix(runif(800), ncol = 2)
  f <- sin(3 * x[, 1]) + x[, 2]^2
  pts <- rbind(matrix(runif(10000, -0.1, 1.1), ncol = 2), x[1:20, ])
  full <- shepard_fit(x, f, n_fit = 20, n_weight = 20)
  radii <- shepard_fit(x, f, n_fit = 5, n_weight = 9)
  direct <- shepard_fit(x, f, n_fit = 20, n_weight = 9)
  reused <- tavik:::with_radii(full, radii, full, full$engine)
  # Marked as edited, which the cross-validation's own evaluation ignores.
  attr(reused, "edited") <- NULL
  for (rows in list(1:9, seq_len(nrow(pts)))) {
    expect_identical(predict(reused, pts[rows, ], gradient = TRUE),
                     predict(direct, pts[rows, ], gradient = TRUE))
  }
})
