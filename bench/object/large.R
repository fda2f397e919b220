# The size and fit time of a large 2-D fit, and the cost of predicting in
# chunks, from R as users call it (one core).
#   Rscript bench/object/large.R N [LIBRARY]
# N uniform nodes in the unit square (default 1e6): the fit's time with
# defaults and where it goes (Rprof), object.size() of the object and of
# each field, the serialized size (saveRDS without compression), and
# predict() of N points (at most 1e6) in the default chunks and as one
# chunk, alternated twice.
args <- commandArgs(TRUE)
n <- if (length(args)) as.numeric(args[1]) else 1e6
if (length(args) > 1 && nzchar(args[2])) .libPaths(c(args[2], .libPaths()))
suppressPackageStartupMessages(library(tavik))
set.seed(1)
x <- matrix(runif(2 * n), ncol = 2)
f <- sin(3 * x[, 1]) + cos(2 * x[, 2])
prof <- tempfile()
Rprof(prof, interval = 0.05)
t_fit <- system.time(fit <- shepard_fit(x, f))[["elapsed"]]
Rprof(NULL)
cat(sprintf("%.0e nodes: fit %.2f s (%.2f us per node)\n", n, t_fit, 1e6 * t_fit / n))
by_total <- summaryRprof(prof)$by.total
steps <- c("fit_call", "finish_call", "prepare_call", "prepare_shepard")
print(by_total[sprintf('"%s"', steps), "total.time", drop = FALSE])
size <- as.numeric(object.size(fit))
rds <- tempfile(fileext = ".rds")
saveRDS(fit, rds, compress = FALSE)
cat(sprintf("object.size %.3f GB (%.1f bytes per node); serialized %.3f GB\n", size / 1e9,
            size / n, file.size(rds) / 1e9))
unlink(rds)
per_field <- function(l) round(sort(vapply(l, function(v) as.numeric(object.size(v)), 1),
                                    decreasing = TRUE) / n, 1)
cat("bytes per node, fields of prepared:\n")
print(head(per_field(unclass(fit)$prepared), 9))
m <- min(n, 1e6)
pts <- matrix(runif(2 * m), ncol = 2)
timed <- function(chunk) {
  old <- options(tavik.predict_chunk = chunk)
  on.exit(options(old))
  system.time(predict(fit, pts))[["elapsed"]]
}
runs <- matrix(NA_real_, 2, 2, dimnames = list(c("default", "one"), NULL))
for (r in 1:2) runs[, r] <- c(timed(NULL), timed(Inf))
cat(sprintf("predict %.0e points: default chunks %.0f ns per point, one chunk %.0f (ratio %.2f)\n",
            m, 1e9 * min(runs["default", ]) / m, 1e9 * min(runs["one", ]) / m,
            min(runs["default", ]) / min(runs["one", ])))
