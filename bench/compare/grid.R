# Gridded interpolation side by side: grid_interp() and its R peers
# (fields::interp.surface, interp::bilinear) on R's volcano, on elevation-like
# grids of 289 x 242 and 1405 x 621 levels at lon/lat spacing, and on a
# 50 x 50 x 50 grid, each at 10^5 random points (fewer for the slow peers).
# Writes the grids, points and the package's results for grid_peers.py, and
# prints tab-separated rows: case, grid, method, points, ns per point,
# largest difference to the package's result of the same method.
#   Rscript grid.R <directory> [label [points]]
# A label other than "tavik" (another build of the package, for a
# before/after comparison) times only grid_interp() and writes nothing.
args <- commandArgs(trailingOnly = TRUE)
out <- args[1]
label <- if (length(args) >= 2) args[2] else "tavik"
suppressPackageStartupMessages(library(tavik))
have <- function(pkg) requireNamespace(pkg, quietly = TRUE)

# Fastest of `runs` evaluations, in seconds.
fastest <- function(expr, runs = 3) {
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

row <- function(case, dims, method, n, seconds, diff) {
  cat(sprintf("%s\t%s\t%s\t%d\t%.4g\t%.3e\n", case, paste(dims, collapse = "x"), method, n,
              1e9 * seconds / n, diff))
}

write_bin <- function(x, name) writeBin(as.double(x), file.path(out, name), endian = "little")

dem <- function(nx, ny) {
  lon <- seq(5, by = 1 / 120, length.out = nx)
  lat <- seq(45, by = 1 / 120, length.out = ny)
  z <- outer(lon, lat, function(x, y) {
    1500 + 400 * sin(7 * x) * cos(5 * y) + 150 * cos(23 * x + 11 * y)
  })
  list(levels = list(lon, lat), values = z)
}

set.seed(20261221)
cube_lev <- seq(0, 1, length.out = 50)
cases <- list(
  volcano = list(levels = list(10 * seq_len(87), 10 * seq_len(61)), values = volcano),
  dem289 = dem(289, 242),
  dem1405 = dem(1405, 621),
  cube50 = list(levels = rep(list(cube_lev), 3),
                values = array(cos(2 * cube_lev) %o% sin(3 * cube_lev + 0.5) %o% cos(cube_lev),
                               c(50, 50, 50))))
n_points <- if (length(args) >= 3) as.integer(args[3]) else 100000L
meta <- character()
for (name in names(cases)) {
  g <- cases[[name]]
  dims <- lengths(g$levels)
  d <- length(dims)
  pts <- sapply(g$levels, function(l) runif(n_points, min(l), max(l)))
  for (j in seq_len(d)) write_bin(g$levels[[j]], sprintf("%s_lev%d.bin", name, j))
  write_bin(g$values, paste0(name, "_values.bin"))
  write_bin(t(pts), paste0(name, "_points.bin"))  # row-major for numpy
  meta <- c(meta, paste(name, d, paste(dims, collapse = ","), n_points, sep = "\t"))

  ref <- list()
  for (method in c("linear", "cubic", if (name == "volcano") "natural")) {
    n <- if (method == "natural") min(n_points, 10000L) else n_points
    res <- fastest(grid_interp(g$values, g$levels, pts[seq_len(n), , drop = FALSE],
                               method = method), runs = if (method == "linear") 5 else 1)
    ref[[method]] <- res$value
    row(name, dims, paste(label, "grid_interp", method), n, res$seconds, 0)
    if (label == "tavik") write_bin(res$value, sprintf("%s_%s.bin", name, method))
  }
  if (d == 2 && label == "tavik") {
    obj <- list(x = g$levels[[1]], y = g$levels[[2]], z = g$values)
    if (have("fields")) {
      res <- fastest(fields::interp.surface(obj, pts), runs = 5)
      row(name, dims, "fields::interp.surface", n_points, res$seconds,
          max(abs(res$value - ref$linear)))
    }
    if (have("interp") && name != "dem1405") {
      # its time grows with the grid (about 10 s at 10^5 points on 289 x 242)
      n <- 1e4
      res <- fastest(interp::bilinear(obj$x, obj$y, obj$z, pts[seq_len(n), 1],
                                      pts[seq_len(n), 2]), runs = 1)
      row(name, dims, "interp::bilinear", n, res$seconds,
          max(abs(res$value$z - ref$linear[seq_len(n)])))
    }
  }
}
writeLines(meta, file.path(out, "grid_cases.tsv"))
