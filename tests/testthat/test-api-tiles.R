# Fits and predictions on the workers of a future plan, in tiles: whatever
# the backend, the fitted object and the predictions are those of the
# sequential run, bit for bit.

skip_if_no_future <- function() {
  skip_if_not_installed("future")
  skip_if_not_installed("future.apply")
}

# Small chunks and three tiles, so that small data run in tiles, and strips
# for any number of points; the plan and the options come back afterwards.
local_tiles <- function(env = parent.frame()) {
  old <- options(tavik.fit_chunk = 400L, tavik.predict_chunk = 300L, tavik.tiles = 3L,
                 tavik.strip_ratio = 0)
  plan <- future::plan()
  restore <- function() {
    options(old)
    future::plan(plan)
  }
  do.call(on.exit, list(bquote(.(restore)()), add = TRUE), envir = env)
}

tile_cases <- function() {
  set.seed(24)
  n <- 3000
  uniform <- cbind(runif(n), runif(n))
  # A dense cluster in sparse surroundings: the sparse nodes' searches go
  # far past the halo that suits the cluster's.
  clustered <- rbind(cbind(rnorm(n, 0.3, 0.01), rnorm(n, 0.6, 0.01)),
                     cbind(runif(200), runif(200)))
  list(uniform = uniform, clustered = clustered,
       wide = cbind(runif(n, 0, 100), runif(n)),
       space = cbind(runif(n), runif(n), runif(n)),
       four = matrix(runif(4 * 1500), ncol = 4))
}

fit_and_predict <- function(x, pts) {
  f <- sin(3 * x[, 1]) + x[, 2]^2
  fit <- suppressWarnings(shepard_fit(x, f))
  list(fit = fit, values = predict(fit, pts, gradient = ncol(x) <= 3L),
       guarded = predict(fit, pts * 1.2, fill = "grow", clamp = TRUE))
}

run_cases <- function(cases) {
  lapply(cases, function(x) {
    set.seed(5)
    pts <- matrix(runif(1000 * ncol(x)), ncol = ncol(x)) *
      rep(apply(x, 2L, max), each = 1000)
    fit_and_predict(x, pts)
  })
}

expect_same_runs <- function(parallel, sequential, backend) {
  for (name in names(sequential)) {
    info <- paste(backend, name)
    fit <- parallel[[name]]$fit
    fit$call <- sequential[[name]]$fit$call
    expect_identical(fit, sequential[[name]]$fit, info = info)
    expect_identical(parallel[[name]]$values, sequential[[name]]$values, info = info)
    expect_identical(parallel[[name]]$guarded, sequential[[name]]$guarded, info = info)
  }
}

test_that("fits and predictions in tiles equal the sequential run on multicore and multisession", {
  skip_if_no_future()
  skip_on_cran()
  local_tiles()
  cases <- tile_cases()
  future::plan(future::sequential)
  sequential <- run_cases(cases)
  backends <- list(multisession = function() future::plan(future::multisession, workers = 2))
  if (future::supportsMulticore()) {
    backends$multicore <- function() future::plan(future::multicore, workers = 2)
  }
  for (backend in names(backends)) {
    backends[[backend]]()
    expect_same_runs(run_cases(cases), sequential, backend)
  }
})

test_that("forked strips of points that share their last coordinate equal the sequential run", {
  skip_if_no_future()
  skip_on_cran()
  skip_if_not(future::supportsMulticore())
  local_tiles()
  set.seed(25)
  x <- cbind(runif(1000), runif(1000))
  fit <- shepard_fit(x, x[, 1] * x[, 2])
  # All points on one line: one strip holds them all, the others none.
  pts <- cbind(runif(900), 0.5)
  future::plan(future::sequential)
  expected <- list(predict(fit, pts, gradient = TRUE), predict(fit, pts, fill = "grow"))
  future::plan(future::multicore, workers = 2)
  expect_identical(list(predict(fit, pts, gradient = TRUE), predict(fit, pts, fill = "grow")),
                   expected)
  again <- shepard_fit(x, x[, 1] * x[, 2])
  again$call <- fit$call
  expect_identical(again, fit)
})

test_that("a tiled fit sends each worker about its share of the nodes", {
  skip_if_no_future()
  local_tiles()
  x <- tile_cases()$uniform
  model <- tavik:::prepare_shepard(x, x[, 1], NULL, NULL, NULL, "auto", NULL)
  pre <- tavik:::prepare_call("planar", model$x, model$f, model$n_cell, 2L)
  prepared <- pre[c("nodes", "f", "cell_head", "node_next", "grid_min", "cell_size")]
  prepared$n_cell <- model$n_cell
  halo <- tavik:::halo_rows(prepared, model$n_fit, model$n_weight)
  tiles <- tavik:::fit_tiles(prepared, 3L, halo, 40L)
  carried <- vapply(tiles, function(t) length(t$f), 1L)
  fitted <- vapply(tiles, function(t) length(t$which), 1L)
  expect_identical(sum(fitted), nrow(x))
  # Each tile: its own nodes and the rows around them, not all nodes.
  expect_true(all(carried < nrow(x)))
  expect_true(all(carried - fitted <= 2 * halo * max(diff(c(0L, tavik:::grid_row_ends(prepared))))))
})

test_that("nodes whose searches leave their tile are fitted again on the whole grid", {
  skip_if_no_future()
  skip_on_cran()
  local_tiles()
  x <- tile_cases()$clustered
  f <- x[, 1] - x[, 2]
  future::plan(future::sequential)
  expected <- shepard_fit(x, f)
  future::plan(future::multisession, workers = 2)
  model <- tavik:::prepare_shepard(x, f, NULL, NULL, NULL, "auto", NULL)
  pre <- tavik:::prepare_call("planar", model$x, model$f, model$n_cell, 2L)
  prepared <- pre[c("order", "nodes", "f", "cell_head", "node_next", "grid_min", "cell_size")]
  prepared$n_cell <- model$n_cell
  tiled <- tavik:::tiled_fit_nodes(prepared, model, NULL)
  expect_gt(tiled$redone, 0L)
  expect_lt(tiled$redone, nrow(x) / 2)
  done <- tavik:::finish_call("planar", prepared, tiled$radius_sq, tiled$coef)
  expect_identical(done$index_radius_sq, expected$prepared$radius_sq)
  expect_identical(done$index_coef, expected$prepared$coef)
})

test_that("a future.batchtools run through a local registry equals the sequential run", {
  skip_if_no_future()
  skip_if_not_installed("future.batchtools")
  skip_on_cran()
  local_tiles()
  registry <- tempfile("registry")
  options(tavik.tiles = 2L, future.cache.path = registry)
  on.exit(unlink(registry, recursive = TRUE), add = TRUE)
  set.seed(7)
  x <- cbind(runif(2000), runif(2000))
  pts <- cbind(runif(700), runif(700))
  future::plan(future::sequential)
  expected <- fit_and_predict(x, pts)
  future::plan(future.batchtools::batchtools_local)
  got <- fit_and_predict(x, pts)
  got$fit$call <- expected$fit$call
  expect_identical(got, expected)
})

test_that("a worker that dies gives a clear error and leaves the session usable", {
  skip_if_no_future()
  skip_on_cran()
  skip_if_not(future::supportsMulticore())
  local_tiles()
  set.seed(8)
  x <- cbind(runif(2000), runif(2000))
  f <- x[, 1] * x[, 2]
  future::plan(future::sequential)
  expected <- shepard_fit(x, f)
  future::plan(future::multicore, workers = 2)
  # The job of the second tile kills its worker.
  job <- function(tile, ctx) {
    if (tile == 2L) tools::pskill(Sys.getpid(), tools::SIGKILL)
    tile
  }
  kept <- integer(0)
  # (parallel warns of the job that did not deliver.)
  suppressWarnings(expect_error(
    tavik:::run_tiles(list(1L, 2L), job, list(), "fitting nodal functions",
                      function(i, part) kept <<- c(kept, part), quote(shepard_fit(x, f))),
    "a worker of the future plan failed while fitting nodal functions", class = "tavik_error"))
  again <- shepard_fit(x, f)
  again$call <- expected$call
  expect_identical(again, expected)
})

test_that("terra::interpolate() runs predict() of a fit on its own workers", {
  skip_if_not_installed("terra")
  skip_on_cran()
  set.seed(9)
  xy <- cbind(x = runif(400), y = runif(400))
  fit <- shepard_fit(xy, sin(4 * xy[, 1]) + xy[, 2])
  r <- terra::rast(nrows = 30, ncols = 40, xmin = 0, xmax = 1, ymin = 0, ymax = 1)
  cells <- terra::xyFromCell(r, seq_len(terra::ncell(r)))
  expected <- predict(fit, cells)
  one <- terra::interpolate(r, fit, na.rm = FALSE)
  two <- terra::interpolate(r, fit, cores = 2, cpkgs = "tavik", na.rm = FALSE)
  expect_identical(as.vector(terra::values(one)), unname(expected))
  expect_identical(as.vector(terra::values(two)), unname(expected))
})

test_that("damaged tiles and strips are R errors, not crashes", {
  set.seed(10)
  x <- cbind(runif(3000), runif(3000))
  model <- tavik:::prepare_shepard(x, x[, 1], NULL, NULL, NULL, "auto", NULL)
  pre <- tavik:::prepare_call("planar", model$x, model$f, model$n_cell, 2L)
  prepared <- pre[c("order", "nodes", "f", "cell_head", "node_next", "grid_min", "cell_size")]
  prepared$n_cell <- model$n_cell
  tile <- tavik:::fit_tiles(prepared, 3L, tavik:::halo_rows(prepared, 13L, 19L), 40L)[[2]]
  fit_tile <- function(t, which = t$which) {
    .Call(tavik:::tavik_planar_fit_tile, t, 13L, 19L, which)
  }
  # The tile's checked nodes have the whole grid's fits.
  good <- fit_tile(tile)
  whole_fit <- tavik:::fit_call("planar", prepared, 13L, 19L, tile$first,
                                tile$first + length(tile$which) - 1L)
  expect_gt(mean(good$checked), 0.9)
  expect_identical(good$radius_sq[good$checked], whole_fit$radius_sq[good$checked])
  expect_identical(matrix(good$coef, 5)[, good$checked], matrix(whole_fit$coef, 5)[, good$checked])
  damage <- list(
    head = function(t) { t$cell_head[5] <- length(t$f) + 1L; t },
    negative_head = function(t) { t$cell_head[1] <- -1L; t },
    link = function(t) { t$node_next[3] <- 0L; t },
    rows = function(t) { t$row_last <- t$n_cell + 1L; t },
    short_head = function(t) { t$cell_head <- t$cell_head[-1]; t },
    limit = function(t) { t$limit <- 41L; t },
    cells = function(t) { t$n_cell <- 0L; t },
    size = function(t) { t$cell_size[2] <- 0; t },
    nodes = function(t) { t$nodes <- t$nodes[-1]; t })
  for (name in names(damage)) {
    expect_error(fit_tile(damage[[name]](tile)), info = name)
  }
  expect_error(fit_tile(tile, length(tile$f) + 1L), "positions of the tile")
  expect_error(fit_tile(tile, 1), "integer")
  n <- nrow(x)
  order <- .Call(tavik:::tavik_planar_index_order, prepared)
  expect_setequal(order, 0:(n - 1L))
  order[2] <- order[1]
  expect_error(.Call(tavik:::tavik_planar_finish_tree, prepared, rep(0.01, n), double(5 * n),
                     order, NULL, NULL), "index parts")
  expect_error(.Call(tavik:::tavik_planar_index_gather, prepared, order), "index parts")
  # Node arrays gathered apart: in the shape the gathering gives, for the
  # same order, and with the same bits as gathered in the finish.
  order <- .Call(tavik:::tavik_planar_index_order, prepared)
  gathered <- .Call(tavik:::tavik_planar_index_gather, prepared, order)
  finish <- function(g) .Call(tavik:::tavik_planar_finish_tree, prepared, rep(0.01, n),
                              double(5 * n), order, NULL, g)
  expect_identical(finish(gathered), finish(NULL))
  short <- gathered
  short$f <- short$f[-1]
  expect_error(finish(short), "index parts")
  expect_error(finish(gathered[1:2]), "index parts")
  expect_error(.Call(tavik:::tavik_planar_finish_tree, prepared, rep(0.01, n), double(5 * n),
                     NULL, NULL, gathered), "index parts")
  fit <- shepard_fit(x, x[, 1])
  pts <- cbind(runif(50), runif(50))
  strips <- function(strip, n = 2L) .Call(tavik:::tavik_predict_strips, fit$prepared, pts,
                                          strip, n, FALSE)
  expect_length(strips(rep(1:2, 25)), 2L)
  expect_error(strips(rep(3L, 50)), "strips")
  expect_error(strips(rep(1L, 49)), "every point")
  bad <- fit$prepared
  bad$rank[2] <- bad$rank[1]
  expect_error(.Call(tavik:::tavik_predict_strips, bad, pts, rep(1L, 50), 1L, FALSE), "rank")
})

test_that("the points-per-node option of the predict strips is a number of at least 0", {
  old <- options(tavik.strip_ratio = NULL)
  on.exit(options(old))
  expect_identical(tavik:::strip_ratio(), 2)
  for (good in list(0, 0.5, 3L, Inf)) {
    options(tavik.strip_ratio = good)
    expect_identical(tavik:::strip_ratio(), as.double(good))
  }
  for (bad in list(-1, NA, "many", c(1, 2))) {
    options(tavik.strip_ratio = bad)
    expect_error(tavik:::strip_ratio(), "option 'tavik.strip_ratio' must be a number",
                 info = format(bad))
  }
})
