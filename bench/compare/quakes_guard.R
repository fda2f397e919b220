# Held-out errors on quakes (long, lat -> depth) of the exact interpolant,
# of its guards (clamp = TRUE, fill = "grow") and of the peers, on the same
# splits in one run: each split holds out 10 % of the locations (duplicated
# locations averaged first) and fits on the rest. Prints a markdown table:
# per method the largest absolute error over all splits, the RMSE over all
# held-out points it answered, and how many it left unanswered (NA).
#
#   Rscript bench/compare/quakes_guard.R [splits]
suppressPackageStartupMessages({
  library(tavik)
  library(fields)
  library(mgcv)
  library(gstat)
  library(interp)
})
args <- commandArgs(trailingOnly = TRUE)
n_splits <- if (length(args)) as.integer(args[1]) else 10L

q <- aggregate(depth ~ long + lat, data = datasets::quakes, FUN = mean)
n <- nrow(q)

methods <- list(
  "tavik (exact interpolant)" = function(train, test) {
    predict(shepard_fit(depth ~ long + lat, data = train), test)
  },
  "tavik, clamp = TRUE" = function(train, test) {
    predict(shepard_fit(depth ~ long + lat, data = train, clamp = TRUE), test)
  },
  "tavik, clamp = TRUE, fill = \"grow\"" = function(train, test) {
    predict(shepard_fit(depth ~ long + lat, data = train, clamp = TRUE, fill = "grow"), test)
  },
  "tavik, n_fit = n_weight = 40, clamp = TRUE, fill = \"grow\"" = function(train, test) {
    predict(shepard_fit(depth ~ long + lat, data = train, n_fit = 40, n_weight = 40,
                        clamp = TRUE, fill = "grow"), test)
  },
  "fields::Tps" = function(train, test) {
    fit <- Tps(as.matrix(train[c("long", "lat")]), train$depth)
    as.vector(predict(fit, as.matrix(test[c("long", "lat")])))
  },
  "mgcv::gam(s(long, lat))" = function(train, test) {
    as.vector(predict(gam(depth ~ s(long, lat, k = 100), data = train), test))
  },
  "gstat ordinary kriging" = function(train, test) {
    v <- variogram(depth ~ 1, ~ long + lat, data = train)
    m <- suppressWarnings(fit.variogram(v, vgm(c("Sph", "Exp", "Gau"))))
    krige(depth ~ 1, ~ long + lat, data = train, newdata = test, model = m,
          debug.level = 0)$var1.pred
  },
  "interp::interp (linear)" = function(train, test) {
    interp::interp(train$long, train$lat, train$depth, xo = test$long, yo = test$lat,
                   output = "points")$z
  })

err <- lapply(methods, function(m) double(0))
for (s in seq_len(n_splits)) {
  set.seed(s)
  held <- sample(n, round(n / 10))
  train <- q[-held, ]
  test <- q[held, ]
  for (nm in names(methods)) {
    pred <- methods[[nm]](train, test)
    err[[nm]] <- c(err[[nm]], pred - test$depth)
  }
}

rows <- vapply(names(err), function(nm) {
  e <- err[[nm]]
  ok <- !is.na(e)
  sprintf("| %s | %.0f | %.1f | %d |", nm, max(abs(e[ok])), sqrt(mean(e[ok]^2)), sum(!ok))
}, character(1))
peers <- names(methods)[!grepl("^tavik", names(methods))]
best_peer <- min(vapply(peers, function(nm) max(abs(err[[nm]]), na.rm = TRUE), 1))
guarded <- max(abs(err[["tavik, clamp = TRUE, fill = \"grow\""]]), na.rm = TRUE)
cat(sprintf("quakes, %d locations, %d splits holding out 10 %% each (%d held-out points)\n\n",
            n, n_splits, length(err[[1]])))
cat("| method | largest error | RMSE | unanswered |\n|---|---:|---:|---:|\n")
cat(rows, sep = "\n")
cat(sprintf("\nlargest error with both guards / best peer's: %.0f / %.0f = %.2f\n",
            guarded, best_peer, guarded / best_peer))
