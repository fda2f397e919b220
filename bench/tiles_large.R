# Times a 2-D fit of many nodes on 4 multicore workers and sequentially (in
# that order, once each), checks that the fit objects are identical, and
# reports the ratio, the load and the session's peak memory.
#
#   Rscript bench/tiles_large.R [n_nodes]      (default 1e7: about 4.5 GB)
suppressPackageStartupMessages({
  library(tavik)
  library(future)
})
args <- commandArgs(TRUE)
n <- if (length(args) >= 1) as.numeric(args[1]) else 1e7
set.seed(1)
x <- matrix(runif(2 * n), n, 2)
f <- sin(3 * x[, 1]) + cos(2 * x[, 2])
timed <- function(setup) {
  setup()
  t0 <- proc.time()[[3]]
  fit <- shepard_fit(x, f)
  list(fit = fit, time = proc.time()[[3]] - t0, load = readLines("/proc/loadavg"))
}
parallel <- timed(function() plan(multicore, workers = 4))
sequential <- timed(function() plan(sequential))
parallel$fit$call <- sequential$fit$call
cat(sprintf("%.0f nodes: multicore 4 workers %.1f s (load %s), sequential %.1f s (load %s)\n",
            n, parallel$time, parallel$load, sequential$time, sequential$load))
cat(sprintf("ratio %.3f, identical: %s\n", parallel$time / sequential$time,
            identical(parallel$fit, sequential$fit)))
peak <- grep("VmHWM", readLines("/proc/self/status"), value = TRUE)
cat("peak memory of the session:", sub("VmHWM:\\s+", "", peak), "\n")
