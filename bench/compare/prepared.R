# Timings of the prepared interpolant that have no peer row: repeated small
# predictions, a planar fit of 10^6 nodes on one core and on four future
# workers, one point and 10^6 points on that fit, and the peak memory of the
# fit plus the prediction. Prints "measure<TAB>value<TAB>unit" rows.
#   Rscript prepared.R <data directory> [peak]
args <- commandArgs(trailingOnly = TRUE)
out <- args[1]
suppressPackageStartupMessages(library(tavik))
# The wrappers over the compiled routines that the tests use.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "..", "..", "tests", "testthat", "helper-routines.R"))

row <- function(what, value, unit) cat(sprintf("%s\t%.4g\t%s\n", what, value, unit))
elapsed <- function(expr) {
  t <- proc.time()[["elapsed"]]
  force(expr)
  proc.time()[["elapsed"]] - t
}
status_mb <- function(field) {
  status <- readLines("/proc/self/status")
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep(field, status, value = TRUE))) / 1024
}
peak_mb <- function() status_mb("^VmHWM")
# Sets the peak to the current resident size (Linux).
reset_peak <- function() {
  gc()
  writeLines("5", "/proc/self/clear_refs")
  status_mb("^VmRSS")
}
franke <- function(x, y) {
  0.75 * exp(-((9 * x - 2)^2 + (9 * y - 2)^2) / 4) +
    0.75 * exp(-((9 * x + 1)^2) / 49 - (9 * y + 1) / 10) +
    0.5 * exp(-((9 * x - 7)^2 + (9 * y - 3)^2) / 4) - 0.2 * exp(-(9 * x - 4)^2 - (9 * y - 7)^2)
}
set.seed(20261221)
n <- 1e6
x <- cbind(runif(n), runif(n))
f <- franke(x[, 1], x[, 2])
pts <- cbind(runif(n), runif(n))

if (length(args) > 1 && args[2] == "peak") {
  # Peak memory of the fit and a 10^6-point prediction, in a fresh process,
  # stage by stage: the peak is reset to the resident size before each
  # stage, and the whole peak is the highest of the stages' peaks.
  start <- reset_peak()
  base <- start
  model <- tavik:::prepare_shepard(x, f, NULL, NULL, NULL, "auto", NULL)
  checks <- peak_mb() - start
  at <- start + checks
  start <- reset_peak()
  fit <- tavik:::shepard_fit_model(model)
  fitting <- peak_mb() - start
  at <- max(at, start + fitting)
  start <- reset_peak()
  v <- predict(fit, pts)
  predicting <- peak_mb() - start
  at <- max(at, start + predicting)
  arrays <- (object.size(x) + object.size(f) + object.size(fit$radius_sq) +
               object.size(fit$coef) + object.size(fit$grid) + object.size(pts) +
               object.size(v)) / 2^20
  row("peak memory of fit(10^6) + predict(10^6 points), growth", at - base, "MB")
  row("  arrays involved (nodes, data, fitted arrays, points, results)", as.numeric(arrays), "MB")
  row("  ratio", (at - base) / as.numeric(arrays), "")
  row("  the fitted object", as.numeric(object.size(fit)) / 2^20, "MB")
  row("  growth in the checks of the nodes (prepare_shepard)", checks, "MB")
  row("  growth in the fit of the checked nodes (shepard_fit_model)", fitting, "MB")
  row("  growth in predict() at 10^6 points", predicting, "MB")
  quit(save = "no")
}

load_bin <- function(case, suffix, cols = NULL) {
  path <- file.path(out, paste0(case, "_", suffix, ".bin"))
  v <- readBin(path, "double", n = file.size(path) / 8, endian = "little")
  if (is.null(cols)) v else matrix(v, ncol = cols, byrow = TRUE)
}
nodes5 <- load_bin("scattered2d_100000", "nodes", 2)
fit5 <- shepard_fit(nodes5, load_bin("scattered2d_100000", "f"))
ten <- load_bin("scattered2d_100000", "points", 2)[1:10, ]
row("100 calls of predict() at 10 points, 10^5-node fit", elapsed(for (i in 1:100) predict(fit5, ten)), "s")
# What one such call cost before the fit was kept: the batch routine twice
# (data, then all ones for the coverage), each fitting again.
batch <- shepard_routine("planar", "batch")
row("  before: one call through the batch routines (fit twice)", elapsed({
  batch(fit5$x, rep(1, nrow(fit5$x)), ten, fit5$n_fit, fit5$n_weight, fit5$n_cell)
  batch(fit5$x, fit5$f, ten, fit5$n_fit, fit5$n_weight, fit5$n_cell)
}), "s")

fit_one <- elapsed(fit <- shepard_fit(x, f))
row("shepard_fit(), 10^6 uniform nodes, one core", fit_one, "s")
model <- tavik:::prepare_shepard(x, f, NULL, NULL, NULL, "auto", NULL)
row("  of which the checks of the nodes (prepare_shepard)", elapsed(
  model <- tavik:::prepare_shepard(x, f, NULL, NULL, NULL, "auto", NULL)), "s")
model_one <- elapsed(tavik:::shepard_fit_model(model))
row("  of which the fit of the checked nodes (shepard_fit_model)", model_one, "s")
one <- x[12345, , drop = FALSE] + 1e-4
row("predict() at one point, 10^6-node fit (mean of 100 calls)",
    10 * elapsed(for (i in 1:100) predict(fit, one)), "ms")
row("predict() at 10^6 points, 10^6-node fit", 1e9 * elapsed(v <- predict(fit, pts)) / n, "ns/point")

if (requireNamespace("future", quietly = TRUE) && requireNamespace("future.apply", quietly = TRUE)) {
  plans <- list(multisession = future::multisession)
  if (future::supportsMulticore()) plans$multicore <- future::multicore
  for (name in names(plans)) {
    future::plan(plans[[name]], workers = 4)
    invisible(future.apply::future_lapply(1:4, function(i) i))  # workers up
    fit_four <- elapsed(fit4 <- shepard_fit(x, f))
    row(sprintf("shepard_fit(), 10^6 uniform nodes, future %s with 4 workers", name), fit_four, "s")
    model_four <- elapsed(tavik:::shepard_fit_model(model))
    row("  of which the fit of the checked nodes", model_four, "s")
    row("  speed-up over one core, whole call", fit_one / fit_four, "x")
    row("  speed-up over one core, fit of the checked nodes", model_one / model_four, "x")
    row("  same bits as one core", identical(fit4$coef, fit$coef) &&
          identical(fit4$radius_sq, fit$radius_sq), "")
    pred_four <- elapsed(v4 <- predict(fit, pts))
    row("  predict() at 10^6 points", 1e9 * pred_four / n, "ns/point")
    row("  same values as one core", identical(v4, v), "")
    future::plan(future::sequential)
  }
}
