# Fit and predict() times of the scattered-data families from R, one core,
# on the cases of the speed targets in docs/benchmarks.md ("Fit and predict
# speed"). Writes the 2-D data sets the peers use to DATA (peers.py), then
# prints "case<TAB>measure<TAB>value<TAB>unit" rows.
#   Rscript targets.R DATA [LIBRARY] [skip]
# LIBRARY: where to load tavik from (default: the library path); skip: a
# regular expression of cases to leave out.
args <- commandArgs(trailingOnly = TRUE)
out <- args[1]
lib <- if (length(args) >= 2 && nzchar(args[2])) args[2] else NULL
skip <- if (length(args) >= 3) args[3] else "^$"
suppressPackageStartupMessages(library(tavik, lib.loc = lib))
options(tavik.predict_chunk = NULL, tavik.fit_chunk = NULL)

row <- function(case, what, value, unit) {
  cat(sprintf("%s\t%s\t%.4g\t%s\n", case, what, value, unit))
}
elapsed <- function(expr) {
  t <- proc.time()[["elapsed"]]
  force(expr)
  proc.time()[["elapsed"]] - t
}
nodes <- function(n, d, tight = FALSE) {
  x <- matrix(runif(n * d), ncol = d)
  if (tight) {
    k <- round(0.99 * n)
    x[seq_len(k), ] <- 0.5 + 1e-4 * matrix(runif(k * d), ncol = d)
  }
  x
}
values <- function(x) {
  if (ncol(x) == 2) {
    0.75 * exp(-((9 * x[, 1] - 2)^2 + (9 * x[, 2] - 2)^2) / 4) + 0.5 * sin(4 * x[, 1]) * x[, 2]
  } else {
    sin(3 * x[, 1]) + rowSums(x^2)
  }
}
save <- function(name, m) writeBin(as.vector(t(m)), file.path(out, paste0(name, ".bin")))

cases <- list(
  list(name = "2d_uniform_1e5", n = 1e5, d = 2, tight = FALSE, n_eval = 2e5),
  list(name = "2d_uniform_1e6", n = 1e6, d = 2, tight = FALSE, n_eval = 2e5),
  list(name = "2d_tight_1e5", n = 1e5, d = 2, tight = TRUE, n_eval = 2e5),
  list(name = "2d_tight_1e6", n = 1e6, d = 2, tight = TRUE, n_eval = 2e5),
  list(name = "3d_uniform_1e5", n = 1e5, d = 3, tight = FALSE, n_eval = 1e5),
  list(name = "4d_uniform_1e5", n = 1e5, d = 4, tight = FALSE, n_eval = 1e5),
  list(name = "5d_uniform_1e5", n = 1e5, d = 5, tight = FALSE, n_eval = 1e5))

for (cs in cases) {
  if (grepl(skip, cs$name)) next
  set.seed(2212)
  x <- nodes(cs$n, cs$d, cs$tight)
  f <- values(x)
  pts <- matrix(runif(cs$n_eval * cs$d), ncol = cs$d)
  if (cs$d == 2) {
    save(paste0(cs$name, "_x"), x)
    save(paste0(cs$name, "_f"), cbind(f))
    save(paste0(cs$name, "_p"), pts)
  }
  t_fit <- elapsed(fit <- shepard_fit(x, f))
  row(cs$name, "fit", 1e6 * t_fit / cs$n, "us/node")
  t_eval <- elapsed(v <- predict(fit, pts))
  row(cs$name, "predict", 1e9 * t_eval / cs$n_eval, "ns/point")
  row(cs$name, "fit+predict", t_fit + t_eval, "s")
  if (cs$name == "2d_uniform_1e6") {
    # 10^6 points: default chunks (10^5 points) against one chunk.
    many <- matrix(runif(2e6), ncol = 2)
    t_chunks <- elapsed(a <- predict(fit, many))
    options(tavik.predict_chunk = 1e6)
    t_one <- elapsed(b <- predict(fit, many))
    options(tavik.predict_chunk = NULL)
    stopifnot(identical(a, b))
    row(cs$name, "predict 1e6 points, default chunks", 1e9 * t_chunks / 1e6, "ns/point")
    row(cs$name, "predict 1e6 points, one chunk", 1e9 * t_one / 1e6, "ns/point")
  }
  rm(fit, v)
  invisible(gc())
}
