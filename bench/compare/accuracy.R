# Held-out accuracy of the Shepard interpolant (default counts, automatic
# counts, automatic counts with clamp = TRUE) beside fields::Tps, mgcv::gam
# and gstat kriging on real sparse data sets (R's and installed packages'
# data), and the time automatic counts take.
#
# Every data set: duplicated coordinates averaged (every method sees the same
# nodes), coordinates of mixed units (3-D sets) mapped to [0, 1]; then five
# random splits, 10 % of the nodes held out each. RMSE and the largest error
# are pooled over the five held-out sets, at the points every method
# predicts (tavik leaves points no radius covers as NA; they are counted).
#   Rscript bench/compare/accuracy.R [RESULTS]   (default: build-compare)
# writes RESULTS/accuracy.md and RESULTS/auto-time.md.
suppressPackageStartupMessages({
  library(tavik)
  library(fields)
  library(mgcv)
  library(gstat)
  library(sp)
})
args <- commandArgs(TRUE)
results <- if (length(args)) args[1] else "build-compare"
dir.create(results, showWarnings = FALSE, recursive = TRUE)

# One data set: x (coordinate matrix, named columns), f.
unique_nodes <- function(x, f, unit = FALSE) {
  ok <- stats::complete.cases(x, f)
  x <- as.matrix(x[ok, , drop = FALSE])
  f <- f[ok]
  key <- do.call(paste, c(as.data.frame(x), sep = "\r"))
  first <- !duplicated(key)
  f <- as.vector(tapply(f, factor(key, levels = key[first]), mean))
  x <- x[first, , drop = FALSE]
  if (unit) {
    for (j in seq_len(ncol(x))) x[, j] <- (x[, j] - min(x[, j])) / diff(range(x[, j]))
  }
  storage.mode(x) <- "double"
  list(x = x, f = f)
}

data_sets <- function() {
  e <- new.env()
  data(meuse, package = "sp", envir = e)
  data(walker, package = "gstat", envir = e)
  data(jura, package = "gstat", envir = e)
  data(ozone2, package = "fields", envir = e)
  data(NorthAmericanRainfall, package = "fields", envir = e)
  data(glacier, package = "fields", envir = e)
  set.seed(7)
  vol <- which(!is.na(datasets::volcano), arr.ind = TRUE)[sample(length(datasets::volcano), 800), ]
  nar <- e$NorthAmericanRainfall
  oz <- e$ozone2
  list(
    "quakes depth (2-D)" = unique_nodes(cbind(long = quakes$long, lat = quakes$lat), quakes$depth),
    "quakes mag (3-D)" = unique_nodes(cbind(long = quakes$long, lat = quakes$lat,
                                            depth = quakes$depth), quakes$mag, unit = TRUE),
    "volcano, 800 points" = unique_nodes(cbind(row = vol[, 1], col = vol[, 2]),
                                         datasets::volcano[vol]),
    "meuse log(zinc)" = unique_nodes(cbind(x = e$meuse$x, y = e$meuse$y), log(e$meuse$zinc)),
    "walker V" = unique_nodes(e$walker@coords, e$walker@data$V),
    "jura Cd" = unique_nodes(cbind(x = e$prediction.dat$Xloc, y = e$prediction.dat$Yloc),
                             e$prediction.dat$Cd),
    "ozone2 day 16" = unique_nodes(cbind(lon = oz$lon.lat[, 1], lat = oz$lon.lat[, 2]),
                                   oz$y[16, ]),
    "N. American rainfall" = unique_nodes(cbind(lon = nar$longitude, lat = nar$latitude),
                                          log(nar$precip)),
    "glacier (8338)" = unique_nodes(cbind(x = e$glacier$loc[, 1], y = e$glacier$loc[, 2]),
                                    e$glacier$y[, 1])
  )
}

# The methods: each takes training nodes and returns predictions at `at`.
as_frame <- function(x, f = NULL) {
  df <- as.data.frame(x)
  names(df) <- paste0("c", seq_len(ncol(x)))
  if (!is.null(f)) df$f <- f
  df
}

methods <- list(
  "tavik default" = function(x, f, at) predict(shepard_fit(x, f), at),
  "tavik auto" = function(x, f, at) predict(shepard_fit(x, f, n_fit = "auto"), at),
  "tavik auto, clamp" = function(x, f, at) {
    predict(shepard_fit(x, f, n_fit = "auto", clamp = TRUE), at)
  },
  "fields::Tps" = function(x, f, at) {
    if (nrow(x) > 3000) return(rep(NA_real_, nrow(at)))
    as.vector(predict(fields::Tps(x, f), at))
  },
  "mgcv::gam" = function(x, f, at) {
    df <- as_frame(x, f)
    d <- ncol(x)
    k <- min(200L, nrow(x) %/% 4L)
    form <- stats::as.formula(sprintf("f ~ s(%s, k = %d)", paste(names(df)[seq_len(d)],
                                                             collapse = ", "), k))
    as.vector(predict(mgcv::gam(form, data = df, method = "REML"), as_frame(at)))
  },
  "gstat kriging" = function(x, f, at) {
    df <- as_frame(x, f)
    loc <- stats::as.formula(paste("~", paste(names(df)[seq_len(ncol(x))], collapse = " + ")))
    v <- gstat::variogram(f ~ 1, locations = loc, data = df)
    model <- suppressWarnings(gstat::fit.variogram(v, gstat::vgm(c("Exp", "Sph", "Gau", "Mat"))))
    nmax <- if (nrow(x) > 2000) 100 else Inf
    out <- gstat::krige(f ~ 1, locations = loc, data = df, newdata = as_frame(at),
                        model = model, nmax = nmax, debug.level = 0)
    out$var1.pred
  }
)

rows <- list()
sets <- data_sets()
for (name in names(sets)) {
  s <- sets[[name]]
  n <- nrow(s$x)
  set.seed(20)
  splits <- lapply(1:5, function(r) sample(n, round(n / 10)))
  errs <- lapply(names(methods), function(m) {
    unlist(lapply(splits, function(test) {
      p <- tryCatch(suppressWarnings(methods[[m]](s$x[-test, , drop = FALSE], s$f[-test],
                                                   s$x[test, , drop = FALSE])),
                    error = function(e) rep(NA_real_, length(test)))
      p - s$f[test]
    }))
  })
  names(errs) <- names(methods)
  e <- do.call(cbind, errs)
  tavik_cols <- grep("^tavik", colnames(e))
  common <- stats::complete.cases(e[, tavik_cols]) &
    rowSums(!is.na(e[, -tavik_cols, drop = FALSE])) > 0
  # A peer that ran (Tps is not run above 3000 nodes) is scored at the common points.
  ran <- colSums(!is.na(e[common, , drop = FALSE])) == sum(common)
  rmse <- ifelse(ran, sqrt(colMeans(e[common, , drop = FALSE]^2)), NA)
  worst <- ifelse(ran, apply(abs(e[common, , drop = FALSE]), 2, max), NA)
  best_peer <- min(rmse[-tavik_cols], na.rm = TRUE)
  rows[[name]] <- data.frame(
    set = name, n = n, d = ncol(s$x),
    uncovered = sum(!stats::complete.cases(e[, tavik_cols])),
    t(sprintf("%.4g", rmse)), ratio_default = rmse[["tavik default"]] / best_peer,
    ratio_auto = rmse[["tavik auto"]] / best_peer,
    ratio_clamp = rmse[["tavik auto, clamp"]] / best_peer,
    largest_auto = worst[["tavik auto"]], largest_clamp = worst[["tavik auto, clamp"]],
    largest_peers = max(worst[-tavik_cols], na.rm = TRUE),
    check.names = FALSE)
  names(rows[[name]])[5:(4 + length(methods))] <- names(methods)
  print(rows[[name]])
}
table <- do.call(rbind, rows)

md <- function(df, file) {
  fmt <- vapply(df, function(v) if (is.numeric(v) && !is.integer(v)) "num" else "txt", "")
  cells <- lapply(df, function(v) if (is.numeric(v) && !is.integer(v)) sprintf("%.2f", v) else
    as.character(v))
  lines <- c(paste("|", paste(names(df), collapse = " | "), "|"),
             paste("|", paste(ifelse(fmt == "num" | vapply(df, is.integer, TRUE), "---:", ":---"),
                              collapse = " | "), "|"),
             do.call(paste, c(lapply(cells, identity), sep = " | ")))
  lines[-(1:2)] <- paste("|", lines[-(1:2)], "|")
  writeLines(lines, file)
  cat(lines, sep = "\n")
}
md(table, file.path(results, "accuracy.md"))

# The time automatic counts take on one core: the auto fit beside a fit
# with the counts it chose (the difference is the choice).
timing <- list()
set.seed(3)
nx <- 1e4
uniform <- cbind(x = runif(nx), y = runif(nx))
timed <- list("uniform 1e4 (2-D)" = list(x = uniform, f = sin(6 * uniform[, 1]) +
                                           cos(4 * uniform[, 2]) + rnorm(nx, sd = 0.05)),
              "glacier (8338)" = sets[["glacier (8338)"]])
for (name in names(timed)) {
  s <- timed[[name]]
  t_auto <- system.time(fit <- shepard_fit(s$x, s$f, n_fit = "auto"))[["elapsed"]]
  t_fit <- system.time(shepard_fit(s$x, s$f, n_fit = fit$n_fit,
                                   n_weight = fit$n_weight))[["elapsed"]]
  timing[[name]] <- data.frame(set = name, n = nrow(s$x), n_fit = fit$n_fit,
                               n_weight = fit$n_weight, auto_fit_s = t_auto, fit_s = t_fit,
                               choosing_s = t_auto - t_fit)
}
md(do.call(rbind, timing), file.path(results, "auto-time.md"))
