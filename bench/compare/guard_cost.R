# What the guards cost in predict(): the exact interpolant, clamp = TRUE
# and fill = "grow" (with and without clamp) at the same points, run in
# turns, the fastest of five runs each. Nodes uniform or in clusters with
# gaps (where fill = "grow" has work); 2-D and 3-D.
#
#   Rscript bench/compare/guard_cost.R [n_nodes] [n_points]
suppressPackageStartupMessages(library(tavik))
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) >= 1L) as.numeric(args[1]) else 1e5
m <- if (length(args) >= 2L) as.numeric(args[2]) else 2e5

node_set <- function(kind, d) {
  set.seed(1)
  if (kind == "uniform") return(matrix(runif(n * d), ncol = d))
  centres <- matrix(runif(50 * d), ncol = d)
  centres[sample(50, n, TRUE), , drop = FALSE] + matrix(rnorm(n * d, sd = 0.01), ncol = d)
}

variants <- list(exact = list(), clamp = list(clamp = TRUE), grow = list(fill = "grow"),
                 "clamp + grow" = list(clamp = TRUE, fill = "grow"))
cat(sprintf("%g nodes, %g points; seconds, fastest of 5 (ratio to exact)\n\n", n, m))
cat("| nodes | d | uncovered | exact | clamp | grow | clamp + grow |\n")
cat("|---|---:|---:|---:|---:|---:|---:|\n")
for (d in 2:3) for (kind in c("uniform", "clustered")) {
  x <- node_set(kind, d)
  fit <- shepard_fit(x, sin(5 * x[, 1]) + rowSums(x^2))
  set.seed(2)
  pts <- matrix(runif(m * d), ncol = d)
  best <- setNames(rep(Inf, length(variants)), names(variants))
  for (round in 1:5) for (v in names(variants)) {
    t <- system.time(do.call(predict, c(list(fit, pts), variants[[v]])))[["elapsed"]]
    best[[v]] <- min(best[[v]], t)
  }
  open <- mean(is.na(predict(fit, pts)))
  cat(sprintf("| %s | %d | %.1f%% | %.3f | %.3f (%.2f) | %.3f (%.2f) | %.3f (%.2f) |\n", kind, d,
              100 * open, best[["exact"]], best[["clamp"]], best[["clamp"]] / best[["exact"]],
              best[["grow"]], best[["grow"]] / best[["exact"]], best[["clamp + grow"]],
              best[["clamp + grow"]] / best[["exact"]]))
}
