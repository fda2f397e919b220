# tavik demo: scattered and gridded interpolation from R.
#
# 1. Franke's test surface sampled at a few thousand seeded random nodes in
#    the unit square: fit the modified quadratic Shepard interpolant, evaluate
#    value and gradient on a regular grid, and report the maximum and RMS
#    errors against the exact function and its exact gradient.
# 2. Real terrain: R's 'volcano' elevation model (Maunga Whau, 10 m grid).
#    Scattered spot heights are drawn from it with the package's own
#    tensor-product interpolation, the terrain is rebuilt from those spot
#    heights alone, and the rebuilt map is compared with the original; the
#    rebuilt terrain's gradient gives its slopes.
# 3. Gridded data: the same terrain kept only on every fourth grid line,
#    refined back to the full 10 m grid by a natural spline.
# All are drawn into one PNG file.
#
# Usage: Rscript inst/scripts/demo.R [output.png]
#        (default: demo-output/tavik-demo.png under the current directory)

suppressPackageStartupMessages(library(tavik))

args <- commandArgs(trailingOnly = TRUE)
out_path <- if (length(args) >= 1) args[[1]] else file.path("demo-output", "tavik-demo.png")

franke <- function(x, y) {
  0.75 * exp(-((9 * x - 2)^2 + (9 * y - 2)^2) / 4) +
    0.75 * exp(-(9 * x + 1)^2 / 49 - (9 * y + 1) / 10) +
    0.5 * exp(-((9 * x - 7)^2 + (9 * y - 3)^2) / 4) -
    0.2 * exp(-(9 * x - 4)^2 - (9 * y - 7)^2)
}

# Exact partial derivatives, term by term.
franke_gradient <- function(x, y) {
  t1 <- 0.75 * exp(-((9 * x - 2)^2 + (9 * y - 2)^2) / 4)
  t2 <- 0.75 * exp(-(9 * x + 1)^2 / 49 - (9 * y + 1) / 10)
  t3 <- 0.5 * exp(-((9 * x - 7)^2 + (9 * y - 3)^2) / 4)
  t4 <- -0.2 * exp(-(9 * x - 4)^2 - (9 * y - 7)^2)
  cbind(
    gx = -4.5 * (9 * x - 2) * t1 - 18 * (9 * x + 1) / 49 * t2 -
      4.5 * (9 * x - 7) * t3 - 18 * (9 * x - 4) * t4,
    gy = -4.5 * (9 * y - 2) * t1 - 0.9 * t2 - 4.5 * (9 * y - 3) * t3 - 18 * (9 * y - 7) * t4
  )
}

rms <- function(e) sqrt(mean(e^2, na.rm = TRUE))

# ---- 1. Franke's function --------------------------------------------------
set.seed(20261221)
n_nodes <- 3000L
nodes <- cbind(x = runif(n_nodes), y = runif(n_nodes))
f <- franke(nodes[, "x"], nodes[, "y"])

side <- 121L
u <- seq(0, 1, length.out = side)
grid_pts <- as.matrix(expand.grid(x = u, y = u))

elapsed <- system.time({
  fit <- shepard_fit(nodes, f, n_fit = 13L, n_weight = 19L)
  pred <- predict(fit, grid_pts, gradient = TRUE)
})[["elapsed"]]

exact <- franke(grid_pts[, "x"], grid_pts[, "y"])
exact_grad <- franke_gradient(grid_pts[, "x"], grid_pts[, "y"])
value_err <- pred[, 1] - exact
grad_err <- sqrt((pred[, 2] - exact_grad[, "gx"])^2 + (pred[, 3] - exact_grad[, "gy"])^2)

cat(sprintf("Franke's function: %d random nodes, %d x %d grid (%d points), fit + evaluation %.2f s\n",
            n_nodes, side, side, nrow(grid_pts), elapsed))
print(fit)
cat(sprintf("  value:    max error %.3e   RMS error %.3e\n", max(abs(value_err)), rms(value_err)))
cat(sprintf("  gradient: max error %.3e   RMS error %.3e   (Euclidean norm)\n",
            max(grad_err), rms(grad_err)))

# ---- 2. Terrain rebuilt from spot heights ----------------------------------
heights <- datasets::volcano                      # 87 x 61 elevations in metres
# Grid lines 10 m apart, named and numbered as in R's own volcano demo
# (demo(graphics)): rows run along "Meters North", columns along "Meters West".
levels <- list(north = 10 * seq_len(nrow(heights)),
               west = 10 * seq_len(ncol(heights)))
n_spots <- 1500L
spots <- cbind(north = runif(n_spots, min(levels$north), max(levels$north)),
               west = runif(n_spots, min(levels$west), max(levels$west)))
# Spot heights: the elevation model read at the spots by bicubic spline.
spot_height <- grid_interp(heights, levels, spots, method = "natural")
terrain <- shepard_fit(spots, spot_height)
cells <- as.matrix(expand.grid(north = levels$north, west = levels$west))
rebuilt_grad <- predict(terrain, cells, gradient = TRUE)
rebuilt <- matrix(rebuilt_grad[, 1], nrow(heights))
slope <- matrix(atan(sqrt(rebuilt_grad[, 2]^2 + rebuilt_grad[, 3]^2)) * 180 / pi, nrow(heights))
terrain_err <- rebuilt - heights
covered <- mean(!is.na(rebuilt))

cat(sprintf("\nVolcano terrain: %d spot heights rebuilt onto the %d x %d elevation grid\n",
            n_spots, nrow(heights), ncol(heights)))
cat(sprintf("  heights %.0f to %.0f m; %.1f%% of the grid covered\n",
            min(heights), max(heights), 100 * covered))
cat(sprintf("  error:    max %.2f m   RMS %.2f m\n",
            max(abs(terrain_err), na.rm = TRUE), rms(terrain_err)))

# ---- 3. Gridded data --------------------------------------------------------
# Every fourth grid line kept, and the last (23 x 16 of the 87 x 61), refined
# back onto the full grid by a natural spline one dimension at a time.
every_fourth <- function(n) unique(c(seq(1L, n, by = 4L), n))
coarse_rows <- every_fourth(nrow(heights))
coarse_cols <- every_fourth(ncol(heights))
coarse_levels <- list(north = levels$north[coarse_rows], west = levels$west[coarse_cols])
refined <- matrix(grid_interp(heights[coarse_rows, coarse_cols], coarse_levels, cells,
                              method = "natural"), nrow(heights))
refined_err <- refined - heights

cat(sprintf("\nVolcano from every fourth grid line (%d x %d) by natural spline (grid_interp)\n",
            length(coarse_rows), length(coarse_cols)))
cat(sprintf("  error:    max %.2f m   RMS %.2f m\n",
            max(abs(refined_err), na.rm = TRUE), rms(refined_err)))

# ---- Picture ----------------------------------------------------------------
# Six maps in three rows, each with its colour key, and a title over all.
# The panels are sized in inches so that every map fills its frame at its
# true aspect: the unit square on top, the 870 m x 610 m volcano below.
if (!capabilities("png")) stop("this R cannot write PNG files")
dir.create(dirname(out_path), recursive = TRUE, showWarnings = FALSE)

line_in <- 0.2                                  # a margin line at 12 points
map_mar <- c(4, 4, 2.5, 1)
key_mar <- c(4, 1, 2.5, 4)
map_in <- 4.8                                   # width of a map
key_in <- 0.35                                  # width of a colour key
title_lines <- 3
extent <- function(v) range(v) + c(-0.5, 0.5) * diff(v[1:2])  # image cells reach half a cell out
volcano_aspect <- diff(extent(levels$west)) / diff(extent(levels$north))
widths <- c(map_in + sum(map_mar[c(2, 4)]) * line_in, key_in + sum(key_mar[c(2, 4)]) * line_in)
heights_in <- c(map_in, rep(map_in * volcano_aspect, 2)) + sum(map_mar[c(1, 3)]) * line_in
png(out_path, width = 2 * sum(widths), height = sum(heights_in) + title_lines * line_in,
    units = "in", res = 100, pointsize = 12)
par(oma = c(0, 0, title_lines, 0))
layout(matrix(1:12, nrow = 3, byrow = TRUE), widths = rep(widths, 2), heights = heights_in)
par(cex = 1)                                    # layout() shrinks text and margin lines

color_bar <- function(lim, cols, label) {
  par(mar = key_mar)
  lev <- seq(lim[1], lim[2], length.out = length(cols) + 1)
  mid <- lev[-1] - diff(lev) / 2
  image(1, mid, matrix(mid, nrow = 1), col = cols, axes = FALSE, xlab = "", ylab = "",
        xaxs = "i", yaxs = "i", useRaster = TRUE)
  axis(4, las = 1)
  mtext(label, side = 3, line = 0.5, cex = 0.9)
  box()
}
panel <- function(xs, ys, z, cols, zlim, main, xlab, ylab, pts = NULL, contours = TRUE,
                  at_x = NULL, at_y = NULL) {
  par(mar = map_mar)
  image(xs, ys, z, col = cols, zlim = zlim, asp = 1, xaxs = "i", yaxs = "i", axes = FALSE,
        xlab = xlab, ylab = ylab, main = main, cex.main = 1.05, useRaster = TRUE)
  axis(1, at = at_x)
  axis(2, at = at_y)
  box()
  if (contours) contour(xs, ys, z, add = TRUE, nlevels = 12, col = "white", lwd = 0.6,
                        drawlabels = FALSE)
  if (!is.null(pts)) points(pts, pch = ".", col = adjustcolor("black", 0.5))
}
value_cols <- hcl.colors(64, "viridis")
err_cols <- hcl.colors(64, "Blue-Red 3")
terrain_cols <- hcl.colors(64, "Terrain 2")
slope_cols <- hcl.colors(64, "YlOrRd", rev = TRUE)

# Row 1: Franke's function and the error of its interpolant.
value_mat <- matrix(pred[, 1], side, side)
err_mat <- matrix(value_err, side, side)
err_lim <- max(abs(err_mat))
panel(u, u, value_mat, value_cols, range(value_mat), sprintf("Franke: interpolant (%d nodes)", n_nodes),
      "x", "y", nodes)
color_bar(range(value_mat), value_cols, "value")
panel(u, u, err_mat, err_cols, c(-err_lim, err_lim),
      sprintf("Franke: error (max %.1e, RMS %.1e)", err_lim, rms(value_err)), "x", "y",
      contours = FALSE)
color_bar(c(-err_lim, err_lim), err_cols, "error")

# Row 2: the terrain rebuilt from spot heights, and its slopes from the
# interpolant's gradient, with arrows pointing downhill.
h_lim <- range(heights, rebuilt, refined, na.rm = TRUE)
volcano_axes <- list(at_x = seq(100, 800, by = 100), at_y = seq(100, 600, by = 100))
do.call(panel, c(list(levels$north, levels$west, rebuilt, terrain_cols, h_lim,
                      sprintf("Maunga Whau from %d spot heights", n_spots),
                      "Meters North", "Meters West", spots), volcano_axes))
color_bar(h_lim, terrain_cols, "m")
s_lim <- c(0, max(slope, na.rm = TRUE))
do.call(panel, c(list(levels$north, levels$west, slope, slope_cols, s_lim,
                      "Its slope, from the gradient (arrows downhill)",
                      "Meters North", "Meters West", contours = FALSE), volcano_axes))
# An arrow every 50 m where the ground slopes by 3 degrees or more, 40 m long
# at the steepest and shorter with the square root of the slope.
arrow_at <- cells[, "north"] %% 50 == 30 & cells[, "west"] %% 50 == 30 & slope >= 3
downhill <- -rebuilt_grad[arrow_at, 2:3]
steepness <- sqrt(rowSums(downhill^2))
arrow_len <- 40 * downhill / steepness * sqrt(steepness / max(steepness))
arrows(cells[arrow_at, "north"], cells[arrow_at, "west"],
       cells[arrow_at, "north"] + arrow_len[, 1], cells[arrow_at, "west"] + arrow_len[, 2],
       length = 0.05, col = "grey10", lwd = 1)
color_bar(s_lim, slope_cols, "degrees")

# Row 3: the terrain refined from a coarse grid, and the error of that.
do.call(panel, c(list(levels$north, levels$west, refined, terrain_cols, h_lim,
                      sprintf("From a %d x %d grid by natural spline", length(coarse_rows),
                              length(coarse_cols)),
                      "Meters North", "Meters West",
                      as.matrix(expand.grid(coarse_levels))), volcano_axes))
color_bar(h_lim, terrain_cols, "m")
g_lim <- max(abs(refined_err), na.rm = TRUE)
do.call(panel, c(list(levels$north, levels$west, refined_err, err_cols, c(-g_lim, g_lim),
                      sprintf("Gridded: error (max %.1f m, RMS %.2f m)", g_lim, rms(refined_err)),
                      "Meters North", "Meters West", contours = FALSE), volcano_axes))
color_bar(c(-g_lim, g_lim), err_cols, "m")
mtext("tavik: interpolation of scattered and gridded data",
      side = 3, outer = TRUE, line = 1, cex = 1.5, font = 2)
invisible(dev.off())

cat(sprintf("\npicture written to %s\n", normalizePath(out_path)))
