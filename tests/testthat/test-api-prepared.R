# The prepared interpolant: shepard_fit() fits once, predict() evaluates
# the stored fit through its index. Its fitted arrays must be those of the
# fit routines for the same nodes and counts, and its values, gradients and
# coverage those of the evaluation routines on those arrays, bit for bit.

node_sets <- function(d) {
  set.seed(40 + d)
  n <- switch(as.character(d), "2" = 1500, "3" = 1500, 900)
  uniform <- matrix(runif(n * d), ncol = d)
  # Most nodes in a few tight clusters, a few spread out (large radii).
  centres <- matrix(runif(4 * d), ncol = d)
  pick <- sample(4, n - 60, replace = TRUE)
  clustered <- rbind(centres[pick, , drop = FALSE] + rnorm((n - 60) * d, sd = 0.01 * d^2 / 4),
                     matrix(runif(60 * d), ncol = d))
  # A shuffled lattice: many neighbours at tied distances.
  side <- switch(as.character(d), "2" = 30, "3" = 10, 6)
  lattice <- as.matrix(expand.grid(rep(list(seq_len(side) / side), d)))
  lattice <- lattice[sample(nrow(lattice)), , drop = FALSE]
  dimnames(lattice) <- NULL
  list(uniform = uniform, clustered = clustered, lattice = lattice)
}

test_data <- function(x) sin(3 * x[, 1]) + rowSums(x^2) - x[, ncol(x)]

# Points inside, at and around the nodes, on lattice midpoints and outside
# every radius of influence.
test_points <- function(x) {
  d <- ncol(x)
  inside <- matrix(runif(400 * d, -0.05, 1.05), ncol = d)
  rbind(inside, x[seq_len(30), , drop = FALSE], x[1:20, , drop = FALSE] + 1e-3,
        matrix(0.5 / 30, 10, d) + matrix(seq_len(10) / 30, 10, d),
        matrix(5, 3, d), matrix(-3, 2, d))
}

test_that("the fit keeps the fit routines' arrays, bit for bit", {
  for (d in c(2L, 3L, 4L)) for (set in names(node_sets(d))) {
    x <- node_sets(d)[[set]]
    f <- test_data(x)
    fit <- shepard_fit(x, f)
    ref <- shepard_routine(fit$engine, "fit")(x, f, fit$n_fit, fit$n_weight, fit$n_cell)
    info <- paste(d, set)
    expect_identical(ref$status, 0L, info = info)
    expect_identical(fit$x, x, info = info)
    expect_identical(fit$f, f, info = info)
    expect_identical(fit$radius_sq, ref$radius_sq, info = info)
    expect_identical(fit$radius_max, ref$radius_max, info = info)
    expect_identical(fit$grid$cell_head, ref$cell_head, info = info)
    expect_identical(fit$grid$node_next, ref$node_next, info = info)
    # coef is n x n_coef; the planar and trivariate routines store n_coef x n.
    ref_coef <- if (fit$engine == "mdim") ref$coef else
      as.vector(matrix(ref$coef, nrow(x), byrow = TRUE))
    expect_identical(as.vector(fit$coef), ref_coef, info = info)
  }
})

test_that("predict() gives the evaluation routines' values, gradients and coverage", {
  for (d in 2:5) for (set in names(node_sets(d))) {
    x <- node_sets(d)[[set]]
    f <- test_data(x)
    fit <- shepard_fit(x, f)
    pts <- test_points(x)
    batch <- shepard_routine(fit$engine, "batch")
    info <- paste(d, set)
    # Coverage as the routines tell it: with data 1 the value is exactly 1
    # where some radius covers the point and 0 elsewhere.
    ones <- batch(x, rep(1, nrow(x)), pts, fit$n_fit, fit$n_weight, fit$n_cell)$f_eval
    covered <- ones != 0
    expect_true(any(!covered) && any(covered), info = info)

    value <- predict(fit, pts, fill = -99)
    ref <- batch(x, f, pts, fit$n_fit, fit$n_weight, fit$n_cell)$f_eval
    expect_identical(value[covered], ref[covered], info = info)
    expect_true(all(value[!covered] == -99), info = info)
    expect_identical(predict(fit, pts[covered, , drop = FALSE]), ref[covered], info = info)

    if (d <= 3L) {
      g <- predict(fit, pts, gradient = TRUE)
      ref_g <- matrix(batch(x, f, pts, fit$n_fit, fit$n_weight, fit$n_cell, TRUE)$f_eval,
                      ncol = d + 1L)
      expect_identical(unname(g[covered, ]), ref_g[covered, ], info = info)
      expect_true(all(is.na(g[!covered, ])), info = info)
    }
  }
})

test_that("many points (candidates from a grid over the points) give the routines' bits", {
  for (d in c(2L, 3L, 4L)) for (set in c("uniform", "clustered")) {
    x <- node_sets(d)[[set]]
    f <- test_data(x)
    fit <- shepard_fit(x, f)
    set.seed(d)
    pts <- rbind(matrix(runif(6000 * d, -0.1, 1.1), ncol = d), x, test_points(x))
    odd <- matrix(c(NA, NaN, Inf, -Inf), 4, d)
    expect_true(all(is.na(predict(fit, rbind(pts, odd))[nrow(pts) + 1:4])))
    batch <- shepard_routine(fit$engine, "batch")
    ones <- batch(x, rep(1, nrow(x)), pts, fit$n_fit, fit$n_weight, fit$n_cell)$f_eval
    covered <- ones != 0
    info <- paste(d, set)
    value <- predict(fit, pts)
    ref <- batch(x, f, pts, fit$n_fit, fit$n_weight, fit$n_cell)$f_eval
    expect_identical(value[covered], ref[covered], info = info)
    expect_true(all(is.na(value[!covered])), info = info)
    if (d <= 3L) {
      g <- predict(fit, pts, gradient = TRUE)
      ref_g <- matrix(batch(x, f, pts, fit$n_fit, fit$n_weight, fit$n_cell, TRUE)$f_eval,
                      ncol = d + 1L)
      expect_identical(unname(g[covered, ]), ref_g[covered, ], info = info)
    }
  }
})

test_that("predict() agrees with the single-point routines, exact hits included", {
  x <- node_sets(2)$lattice
  f <- test_data(x)
  fit <- shepard_fit(x, f)
  pts <- test_points(x)
  g <- predict(fit, pts, gradient = TRUE, fill = 0)
  coef <- as.vector(t(fit$coef))
  for (i in seq_len(nrow(pts))) {
    r <- .C("qs2grd_", pts[i, 1], pts[i, 2], nrow(x), x[, 1], x[, 2], f, fit$n_cell,
            fit$grid$cell_head, fit$grid$node_next, fit$grid$grid_min[1],
            fit$grid$grid_min[2], fit$grid$cell_size[1], fit$grid$cell_size[2],
            fit$radius_max, fit$radius_sq, coef, 0, 0, 0, 0L, PACKAGE = "tavik")
    expect_identical(unname(g[i, ]), c(r[[17]], r[[18]], r[[19]]), info = i)
  }
  expect_identical(predict(fit, x[1:30, ]), f[1:30])
})

test_that("m-dimensional gradients match central differences", {
  for (d in c(2L, 4L)) {
    set.seed(d)
    x <- matrix(runif(700 * d), ncol = d)
    fit <- shepard_fit(x, test_data(x), engine = "mdim")
    pts <- matrix(runif(40 * d, 0.1, 0.9), ncol = d)
    g <- predict(fit, pts, gradient = TRUE)
    expect_identical(g[, "value"], predict(fit, pts))
    h <- 1e-6
    for (j in seq_len(d)) {
      step <- matrix(0, nrow(pts), d)
      step[, j] <- h
      numeric <- (predict(fit, pts + step) - predict(fit, pts - step)) / (2 * h)
      expect_equal(g[, j + 1L], numeric, tolerance = 1e-5, info = paste(d, j))
    }
  }
})

test_that("m-dimensional gradients agree with the planar and trivariate ones on the same fit", {
  for (d in 2:3) {
    x <- node_sets(d)$uniform
    fit <- shepard_fit(x, test_data(x))
    # The m-dimensional evaluation of the planar (trivariate) fitted arrays:
    # the coefficient order is the same in the three families.
    pre <- .Call("tavik_mdim_prepare", fit$x, fit$f, fit$n_cell, d, PACKAGE = "tavik")
    prepared <- c(pre[c("order", "nodes", "f", "grid_min", "cell_size")],
                  list(n_dim = d, n_cell = fit$n_cell))
    done <- .Call("tavik_mdim_finish", prepared, fit$radius_sq[pre$order],
                  as.vector(fit$coef[pre$order, ]), PACKAGE = "tavik")
    prepared[c("order", "rank", "nodes", "f", "radius_sq", "coef", "radius_max", "tree_boxes")] <-
      done[c("order", "rank", "nodes", "f", "index_radius_sq", "index_coef", "radius_max",
             "tree_boxes")]
    pts <- test_points(x)
    m <- .Call("tavik_mdim_evaluate", prepared, pts, TRUE, NULL, PACKAGE = "tavik")
    g <- predict(fit, pts, gradient = TRUE, fill = 0)
    expect_identical(m$covered, !is.na(predict(fit, pts)))
    expect_equal(m$values, unname(g), tolerance = 1e-12, info = d)
  }
})

test_that("a fit survives saveRDS()/readRDS() and holds its fitted arrays once", {
  x <- node_sets(2)$uniform
  fit <- shepard_fit(x, test_data(x))
  path <- tempfile(fileext = ".rds")
  on.exit(unlink(path))
  saveRDS(fit, path)
  back <- readRDS(path)
  pts <- test_points(x)
  expect_identical(predict(back, pts, gradient = TRUE), predict(fit, pts, gradient = TRUE))
  expect_identical(back$coef, fit$coef)
  arrays <- object.size(fit$x) + object.size(fit$f) + object.size(fit$radius_sq) +
    object.size(fit$coef)
  # The fitted arrays once, with the index and its node order beside them,
  # and the cell lists of the evaluation.
  kept <- object.size(fit) - object.size(fit$prepared$cell_lists)
  expect_lt(as.numeric(kept), 1.3 * as.numeric(arrays))
})

test_that("a damaged or foreign object is refused with a clear error", {
  x <- node_sets(2)$uniform
  fit <- shepard_fit(x, test_data(x))
  pts <- x[1:5, ]
  damage <- list(
    "'n_dim' is not a whole number" = function(o) structure(list(engine = "planar"),
                                                              class = "tavik_shepard"),
    "'f' has" = function(o) { o$f <- o$f[-1]; o },
    "'x' has" = function(o) { o$x <- rbind(o$x, o$x[1:3, ]); o },
    "'coef' has" = function(o) { o$coef <- o$coef[, -1]; o },
    "field 'coef' changed after the fit" = function(o) { o$coef <- NULL; o },
    "'radius_sq' is missing or not of type double" = function(o) {
      o$radius_sq <- as.character(o$radius_sq); o },
    "'engine' is not one of" = function(o) { o$engine <- "spline"; o },
    "'n_dim' is 3 for the planar engine" = function(o) { o$n_dim <- 3L; o },
    "'n_cell' is not a whole number" = function(o) { o$n_cell <- NA; o },
    "field 'grid' changed after the fit" = function(o) {
      o$grid$cell_head <- o$grid$cell_head[-1]; o },
    "'prepared' is missing" = function(o) { o$prepared <- NULL; o },
    "'prepared\\$coef' has" = function(o) { o$prepared$coef <- o$prepared$coef[1:10]; o },
    "'prepared\\$tree_boxes' has" = function(o) { o$prepared$tree_boxes <- 1; o },
    "'prepared\\$rank' is missing" = function(o) { o$prepared$rank <- NULL; o },
    "does not belong to the counts" = function(o) { o$n_cell <- o$n_cell + 1L; o$grid$cell_head <- integer(o$n_cell^2); o })
  for (what in names(damage)) {
    bad <- damage[[what]](fit)
    expect_error(predict(bad, pts), what, info = what, class = "tavik_error")
  }
  # Extra fields are fine.
  fit$formula <- y ~ a + b
  expect_identical(predict(fit, pts), test_data(x)[1:5])
})

test_that("long fits and predictions run in chunks with the same bits and report progress", {
  for (d in 2:4) {
    x <- node_sets(d)$clustered
    f <- test_data(x)
    whole <- shepard_fit(x, f)
    pts <- test_points(x)
    old <- options(tavik.fit_chunk = 97L, tavik.predict_chunk = 50L, progressr.enable = TRUE)
    steps <- 0L
    chunked <- withCallingHandlers(shepard_fit(x, f), progression = function(c) {
      steps <<- steps + 1L
    })
    in_chunks <- predict(chunked, pts, gradient = TRUE)
    options(old)
    expect_gt(steps, 10L)
    expect_identical(chunked$coef, whole$coef, info = d)
    expect_identical(chunked$radius_sq, whole$radius_sq, info = d)
    expect_identical(in_chunks, predict(whole, pts, gradient = TRUE), info = d)
  }
})

test_that("a future plan with two local workers gives the sequential results", {
  skip_if_not_installed("future")
  skip_if_not_installed("future.apply")
  x <- node_sets(2)$uniform
  f <- test_data(x)
  pts <- test_points(x)
  sequential <- shepard_fit(x, f)
  expected <- predict(sequential, pts, gradient = TRUE)
  old <- options(tavik.fit_chunk = 200L, tavik.predict_chunk = 100L)
  plan <- future::plan(future::multisession, workers = 2)
  on.exit({
    future::plan(plan)
    options(old)
  })
  parallel <- shepard_fit(x, f)
  expect_identical(parallel$coef, sequential$coef)
  expect_identical(parallel$radius_sq, sequential$radius_sq)
  expect_identical(predict(parallel, pts, gradient = TRUE), expected)
})

test_that("an interrupted fit stops and leaves the session usable", {
  skip_on_os("windows")
  dir <- tempfile("interrupt")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  script <- file.path(dir, "fit.R")
  writeLines(c(
    "library(tavik)",
    sprintf("dir <- %s", deparse(dir)),
    "set.seed(1)",
    "n <- 3e5",
    "x <- cbind(runif(n), runif(n)); f <- sin(4 * x[, 1]) + x[, 2]",
    "options(tavik.fit_chunk = 2000L)",
    "writeLines(as.character(Sys.getpid()), file.path(dir, 'pid'))",
    "res <- tryCatch({ for (i in 1:1000) shepard_fit(x, f); 'finished' },",
    "                interrupt = function(e) 'interrupted')",
    "writeLines(res, file.path(dir, 'outcome'))",
    "small <- x[1:2000, ]",
    "fit <- shepard_fit(small, f[1:2000])",
    sprintf("source(%s)", deparse(normalizePath(test_path("helper-routines.R")))),
    "ref <- batch_planar(small, f[1:2000], small[1:50, ], fit$n_fit, fit$n_weight, fit$n_cell)",
    "ok <- identical(predict(fit, small[1:50, ]), ref$f_eval)",
    "writeLines(if (ok) 'exact' else 'wrong', file.path(dir, 'after'))"), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  system2(rscript, shQuote(script), wait = FALSE, stdout = FALSE, stderr = FALSE)
  wait_for <- function(name, seconds) {
    until <- Sys.time() + seconds
    while (!file.exists(file.path(dir, name)) && Sys.time() < until) Sys.sleep(0.05)
    file.exists(file.path(dir, name))
  }
  expect_true(wait_for("pid", 60))
  Sys.sleep(1.5)  # well into the fits
  pid <- as.integer(readLines(file.path(dir, "pid")))
  on.exit(tools::pskill(pid, tools::SIGKILL), add = TRUE)  # if the interrupt never lands
  tools::pskill(pid, tools::SIGINT)
  # The bounds only stop a hang; how fast the interrupt lands is not tested.
  expect_true(wait_for("outcome", 300))
  expect_identical(readLines(file.path(dir, "outcome")), "interrupted")
  expect_true(wait_for("after", 300))
  expect_identical(readLines(file.path(dir, "after")), "exact")
})
