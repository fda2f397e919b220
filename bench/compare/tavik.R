# Times the package (through its R functions, and its batch routine for the
# evaluation alone) and the interp package on the data sets of data.py.
# Prints the same tab-separated rows as peers.py.
args <- commandArgs(trailingOnly = TRUE)
out <- args[1]
suppressPackageStartupMessages(library(tavik))
# The wrappers over the compiled routines that the tests use.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "..", "..", "tests", "testthat", "helper-routines.R"))
have_interp <- requireNamespace("interp", quietly = TRUE)

load_bin <- function(case, suffix, cols = NULL) {
  path <- file.path(out, paste0(case, "_", suffix, ".bin"))
  v <- readBin(path, "double", n = file.size(path) / 8, endian = "little")
  if (is.null(cols)) v else matrix(v, ncol = cols, byrow = TRUE)
}

timed <- function(expr) {
  t <- proc.time()[["elapsed"]]
  value <- force(expr)
  list(value = value, seconds = proc.time()[["elapsed"]] - t)
}

report <- function(case, method, n, fit_s, eval_s, n_eval, got, truth) {
  ok <- is.finite(got)
  err <- got[ok] - truth[ok]
  cat(sprintf("%s\t%s\t%d\t%.4g\t%.4g\t%.3e\t%.3e\t%d\n", case, method, n, fit_s,
              1e9 * eval_s / n_eval, sqrt(mean(err^2)), max(abs(err)), sum(!ok)))
}

cases <- read.table(file.path(out, "cases.tsv"), sep = "\t",
                    col.names = c("case", "kind", "d", "n", "n_eval"), stringsAsFactors = FALSE)
for (r in seq_len(nrow(cases))) {
  cs <- cases[r, ]
  pts <- load_bin(cs$case, "points", cs$d)
  truth <- load_bin(cs$case, "truth")
  if (cs$kind == "scattered") {
    nodes <- load_bin(cs$case, "nodes", cs$d)
    f <- load_bin(cs$case, "f")
    fit <- timed(shepard_fit(nodes, f))
    pred <- timed(predict(fit$value, pts, fill = NA_real_))
    report(cs$case, "tavik shepard_fit/predict", cs$n, fit$seconds, pred$seconds, cs$n_eval,
           pred$value, truth)
    # The batch routine fits and evaluates; without points it only fits.
    # The evaluation time is the difference of the two, each the fastest
    # of three runs.
    model <- fit$value
    batch <- shepard_routine(model$engine, "batch")
    fastest <- function(points) {
      runs <- lapply(1:3, function(i) timed(batch(model$x, model$f, points, model$n_fit,
                                                  model$n_weight, model$n_cell)))
      runs[[which.min(vapply(runs, `[[`, 0, "seconds"))]]
    }
    only_fit <- fastest(pts[0, , drop = FALSE])
    both <- fastest(pts)
    report(cs$case, "tavik batch routine", cs$n, only_fit$seconds,
           max(0, both$seconds - only_fit$seconds), cs$n_eval,
           both$value$f_eval[seq_len(cs$n_eval)], truth)
    # Its linear method (its spline methods take minutes at these sizes).
    if (have_interp && cs$d == 2 && cs$n <= 10000) {
      res <- timed(interp::interp(nodes[, 1], nodes[, 2], f, xo = pts[, 1], yo = pts[, 2],
                                  output = "points", method = "linear"))
      report(cs$case, "interp::interp linear", cs$n, NA_real_, res$seconds, cs$n_eval,
             res$value$z, truth)
    }
  } else {
    lev <- load_bin(cs$case, "levels")
    vals <- array(load_bin(cs$case, "values"), dim = rep(cs$n, cs$d))
    levels <- rep(list(lev), cs$d)
    for (m in c("linear", "cubic")) {
      res <- timed(grid_interp(vals, levels, pts, method = m))
      report(cs$case, paste0("tavik grid_interp ", m), cs$n, 0, res$seconds, cs$n_eval,
             res$value, truth)
    }
  }
}
