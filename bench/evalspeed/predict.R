# predict() per point from R, as users call it (default chunks), on the
# cases of the prediction targets; best of three calls after one warm-up.
#   Rscript predict.R LIBRARY [cases]   (cases: a regular expression)
# Prints "case<TAB>ns per point<TAB>object MB". Run it once per build,
# alternating the builds, to compare them.
args <- commandArgs(trailingOnly = TRUE)
suppressPackageStartupMessages(library(tavik, lib.loc = args[1]))
pick <- if (length(args) >= 2) args[2] else "."
cases <- list(
  list(name = "2d_uniform_1e5", n = 1e5, d = 2, tight = FALSE, n_eval = 2e5),
  list(name = "2d_tight_1e5", n = 1e5, d = 2, tight = TRUE, n_eval = 2e5),
  list(name = "2d_uniform_1e6", n = 1e6, d = 2, tight = FALSE, n_eval = 2e5),
  list(name = "3d_uniform_1e5", n = 1e5, d = 3, tight = FALSE, n_eval = 1e5),
  list(name = "4d_uniform_1e5", n = 1e5, d = 4, tight = FALSE, n_eval = 1e5),
  list(name = "5d_uniform_1e5", n = 1e5, d = 5, tight = FALSE, n_eval = 1e5))
for (cs in cases) {
  if (!grepl(pick, cs$name)) next
  set.seed(2212)
  x <- matrix(runif(cs$n * cs$d), ncol = cs$d)
  if (cs$tight) {
    k <- round(0.99 * cs$n)
    x[seq_len(k), ] <- 0.5 + 1e-4 * matrix(runif(k * cs$d), ncol = cs$d)
  }
  f <- sin(3 * x[, 1]) + rowSums(x^2)
  fit <- shepard_fit(x, f)
  pts <- matrix(runif(cs$n_eval * cs$d), ncol = cs$d)
  invisible(predict(fit, pts[1:100, , drop = FALSE]))
  best <- Inf
  for (r in 1:3) best <- min(best, system.time(predict(fit, pts))[["elapsed"]])
  cat(sprintf("%s\t%.0f\t%.1f\n", cs$name, best / cs$n_eval * 1e9,
              as.numeric(object.size(fit)) / 2^20))
}
