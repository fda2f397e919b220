# Times a 2-D fit and a prediction sequentially and on 4 workers of the
# multicore and multisession backends of future, in one run, alternating,
# and measures what a tiled fit sends to each worker. Results must be
# identical to the sequential run's.
#
#   Rscript bench/tiles.R [n_nodes] [n_points] [rounds]
#
# (with the package installed, and R_LIBS_USER pointing at it if needed).
suppressPackageStartupMessages({
  library(tavik)
  library(future)
})
args <- commandArgs(TRUE)
n <- if (length(args) >= 1) as.numeric(args[1]) else 1e6
m <- if (length(args) >= 2) as.numeric(args[2]) else 1e6
rounds <- if (length(args) >= 3) as.integer(args[3]) else 2L
workers <- 4L

set.seed(1)
x <- matrix(runif(2 * n), n, 2)
f <- sin(3 * x[, 1]) + cos(2 * x[, 2])
pts <- matrix(runif(2 * m), m, 2)

run <- function() {
  t0 <- proc.time()[[3]]
  fit <- shepard_fit(x, f)
  t1 <- proc.time()[[3]]
  v <- if (m > 0) predict(fit, pts) else NULL
  t2 <- proc.time()[[3]]
  list(fit = fit, values = v, time = c(fit = t1 - t0, predict = t2 - t1, total = t2 - t0))
}

plans <- list(
  sequential = function() plan(sequential),
  multicore = function() plan(multicore, workers = workers),
  multisession = function() plan(multisession, workers = workers))
reference <- NULL
times <- list()
for (round in seq_len(rounds)) {
  for (name in names(plans)) {
    plans[[name]]()
    if (name == "multisession" && round == 1L) {
      # Workers started and the package loaded before the clock runs.
      invisible(value(future(requireNamespace("tavik", quietly = TRUE))))
    }
    out <- run()
    if (is.null(reference)) reference <- out
    out$fit$call <- reference$fit$call
    same <- identical(out$fit, reference$fit) && identical(out$values, reference$values)
    if (!same) stop(name, ": results differ from the sequential run")
    times[[name]] <- rbind(times[[name]], out$time)
    cat(sprintf("round %d %-12s fit %6.2f s  predict %6.2f s  total %6.2f s\n", round, name,
                out$time[["fit"]], out$time[["predict"]], out$time[["total"]]))
  }
}
plan(sequential)

best <- vapply(times, function(t) t[which.min(t[, "total"]), ], double(3))
cat("\nbest of", rounds, "rounds (s):\n")
print(round(best, 2))
cat("\nspeed-up over sequential (total):\n")
print(round(best["total", "sequential"] / best["total", ], 2))

if (!exists("fit_tiles", envir = asNamespace("tavik"))) quit(save = "no")
# What a tiled fit sends to each of `workers` workers: the nodes of its
# tile with the halo, as a multiple of n / workers.
model <- tavik:::prepare_shepard(x, f, NULL, NULL, NULL, "auto", NULL)
pre <- tavik:::prepare_call("planar", model$x, model$f, model$n_cell, 2L)
prepared <- pre[c("order", "nodes", "f", "cell_head", "node_next", "grid_min", "cell_size")]
prepared$n_cell <- model$n_cell
halo <- tavik:::halo_rows(prepared, model$n_fit, model$n_weight)
tiles <- tavik:::fit_tiles(prepared, workers, halo, 40L)
carried <- vapply(tiles, function(t) length(t$f), 1)
bytes <- vapply(tiles, function(t) length(serialize(t, NULL)), 1)
grid_bytes <- vapply(tiles, function(t) 4 * length(t$cell_head), 1)
cat(sprintf("\nfit tiles: %d, halo %d rows of %d\n", length(tiles), halo, model$n_cell))
cat("nodes carried per worker / (n / w):", paste(round(carried / (n / workers), 3)), "\n")
cat("bytes sent per worker (MB):", paste(round(bytes / 2^20, 1)),
    " of which grid heads:", paste(round(grid_bytes / 2^20, 1)), "\n")
cat("bytes per node carried (without grid):",
    paste(round((bytes - grid_bytes) / carried, 1)), "\n")
cat("load average:", readLines("/proc/loadavg"), "\n")
