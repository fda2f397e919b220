# Gridded interpolation on the cases of the gridded speed targets, from R as
# users call it: cubic at 1e5 points on R's volcano (87 x 61) and on an
# elevation-like 1405 x 621 grid, cubic on 50^3 and 12^5 grids, linear at
# 1e6 points on the volcano and the 50^3 grid, and the accuracy of the cubics
# on the 1405 x 621 grid (RMSE against the function sampled there: the
# elevation-like one, whose shortest wave spans 33 levels, and a smooth one,
# sin(lon) cos(lat) in degrees, on which a cubic's error is near rounding).
# Writes the grids and points for grid_targets.py and prints tab-separated
# rows: case, grid, method, points, ns per point, RMSE at all points and at
# the first 2000 (those of scipy's RegularGridInterpolator), or empty.
#   Rscript grid_targets.R <directory> [points of the 12^5 case]
args <- commandArgs(trailingOnly = TRUE)
out <- args[1]
five_points <- if (length(args) >= 2) as.integer(args[2]) else 10000L
suppressPackageStartupMessages(library(tavik))

fastest <- function(expr, runs) {
  expr <- substitute(expr)
  env <- parent.frame()
  best <- Inf
  for (r in seq_len(runs)) {
    t <- proc.time()[["elapsed"]]
    value <- eval(expr, env)
    best <- min(best, proc.time()[["elapsed"]] - t)
  }
  list(value = value, seconds = best)
}
write_bin <- function(x, name) writeBin(as.double(x), file.path(out, name), endian = "little")

dem_fun <- function(x, y) 1500 + 400 * sin(7 * x) * cos(5 * y) + 150 * cos(23 * x + 11 * y)
smooth_fun <- function(x, y) sin(x) * cos(y)
lon <- seq(5, by = 1 / 120, length.out = 1405)
lat <- seq(45, by = 1 / 120, length.out = 621)
cube <- seq(0, 1, length.out = 50)
five <- seq(0, 1, length.out = 12)
set.seed(20261221)
cases <- list(
  volcano = list(levels = list(10 * seq_len(87), 10 * seq_len(61)), values = volcano,
                 runs = list(cubic = 1e5, cubic_double = 1e5, linear = 1e6)),
  dem1405 = list(levels = list(lon, lat), values = outer(lon, lat, dem_fun), truth = dem_fun,
                 runs = list(cubic = 1e5, cubic_double = 1e5)),
  smooth1405 = list(levels = list(lon, lat), values = outer(lon, lat, smooth_fun),
                    truth = smooth_fun, runs = list(cubic = 1e5, cubic_double = 1e5)),
  cube50 = list(levels = rep(list(cube), 3),
                values = array(cos(2 * cube) %o% sin(3 * cube + 0.5) %o% cos(cube), c(50, 50, 50)),
                runs = list(cubic = 1e6, cubic_double = 1e6, linear = 1e6)),
  five12 = list(levels = rep(list(five), 5), values = array(rnorm(12^5), rep(12, 5)),
                runs = list(cubic = five_points, cubic_double = five_points)))
meta <- character()
for (name in names(cases)) {
  g <- cases[[name]]
  dims <- lengths(g$levels)
  n_max <- max(unlist(g$runs))
  pts <- sapply(g$levels, function(l) runif(n_max, min(l), max(l)))
  for (j in seq_along(dims)) write_bin(g$levels[[j]], sprintf("%s_lev%d.bin", name, j))
  write_bin(g$values, paste0(name, "_values.bin"))
  write_bin(t(pts), paste0(name, "_points.bin"))
  truth <- if (!is.null(g$truth)) g$truth(pts[, 1], pts[, 2])
  if (!is.null(truth)) write_bin(truth, paste0(name, "_truth.bin"))
  meta <- c(meta, paste(name, length(dims), paste(dims, collapse = ","),
                        paste(names(g$runs), sprintf("%d", as.integer(unlist(g$runs))), sep = ":", collapse = ","), sep = "\t"))
  for (method in names(g$runs)) {
    n <- g$runs[[method]]
    p <- pts[seq_len(n), , drop = FALSE]
    res <- fastest(grid_interp(g$values, g$levels, p, method = method), runs = 3)
    err <- if (is.null(truth)) NULL else res$value - truth[seq_len(n)]
    rmse <- if (is.null(err)) "\t" else
      sprintf("%.3e\t%.3e", sqrt(mean(err^2)), sqrt(mean(err[seq_len(2000)]^2)))
    cat(sprintf("%s\t%s\ttavik grid_interp %s\t%d\t%.4g\t%s\n", name,
                paste(dims, collapse = "x"), method, n, 1e9 * res$seconds / n, rmse))
  }
}
writeLines(meta, file.path(out, "grid_targets.tsv"))
