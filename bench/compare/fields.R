# Many value fields on one set of nodes against one field: fit, predict and
# update() times as ratios within one run (medians of `reps` runs).
# Rscript bench/compare/fields.R [n_nodes] [reps]
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) >= 1) as.integer(args[1]) else 100000L
reps <- if (length(args) >= 2) as.integer(args[2]) else 3L
suppressMessages(library(tavik))
set.seed(42)
time_of <- function(expr) {
  e <- substitute(expr)
  env <- parent.frame()
  t <- vapply(seq_len(reps), function(i) {
    gc(FALSE)
    system.time(eval(e, env))[["elapsed"]]
  }, 1)
  median(t)
}
report <- function(label, one, many) {
  cat(sprintf("%-46s %8.3f s %8.3f s  ratio %6.2f\n", label, one, many, many / one))
}
field_values <- function(x, k) {
  sapply(seq_len(k), function(j) sin(j * x[, 1]) + cos(j * x[, ncol(x)]) + 0.1 * x[, 2] * j)
}

x2 <- matrix(runif(2 * n), n, 2, dimnames = list(NULL, c("x", "y")))
v2 <- field_values(x2, 100)
pts <- matrix(runif(4e5), 2e5, 2, dimnames = list(NULL, c("x", "y")))
t_fit1 <- time_of(fit1 <- shepard_fit(x2, v2[, 1]))
t_fit100 <- time_of(fit100 <- shepard_fit(x2, v2))
report(sprintf("2-D %g nodes: fit, 1 vs 100 fields", n), t_fit1, t_fit100)
t_pr1 <- time_of(predict(fit1, pts))
t_pr100 <- time_of(predict(fit100, pts))
report("2-D predict 2e5 points, 1 vs 100 fields", t_pr1, t_pr100)
t_up <- time_of(update(fit1, f = v2[, 2]))
report("2-D update(f =) one field vs full fit", t_fit1, t_up)
t_keep <- time_of(kept <- shepard_keep_geometry(fit1))
report("2-D shepard_keep_geometry() vs full fit", t_fit1, t_keep)
t_up_kept <- time_of(update(kept, f = v2[, 2]))
report("2-D update(f =) with kept geometry vs full fit", t_fit1, t_up_kept)
cat(sprintf("kept geometry: %.0f MB for %g nodes\n", as.double(object.size(kept$geometry)) / 2^20, n))

x3 <- matrix(runif(3 * n), n, 3, dimnames = list(NULL, c("x", "y", "z")))
v3 <- field_values(x3, 20)
t3_1 <- time_of(shepard_fit(x3, v3[, 1]))
t3_20 <- time_of(shepard_fit(x3, v3))
report(sprintf("3-D %g nodes: fit, 1 vs 20 fields", n), t3_1, t3_20)

# Gridded values with a trailing field dimension: one call against a call
# per field.
lev <- list(seq(0, 1, length.out = 200), seq(0, 1, length.out = 200))
k <- 50
vals <- array(runif(200 * 200 * k), c(200, 200, k))
gpts <- cbind(runif(2e4), runif(2e4))
for (m in c("linear", "cubic", "natural")) {
  if (m == "natural") gpts <- gpts[1:2000, ]
  t_each <- time_of(for (j in seq_len(k)) grid_interp(vals[, , j], lev, gpts, method = m))
  t_all <- time_of(grid_interp(vals, lev, gpts, method = m))
  report(sprintf("grid_interp %s, 200 x 200, %d points: %d calls vs one", m, nrow(gpts), k),
         t_each, t_all)
}
