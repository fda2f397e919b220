# Scattered-data interpolation of Franke's test function in the unit square.
#
# Samples the function at a few thousand seeded random nodes, fits and
# evaluates the planar interpolant with its gradient on a regular grid in one
# call of shepq2g_, prints the maximum and RMS errors of the value and of the
# gradient, and draws the interpolant beside its error into a PNG file.
#
# Usage: Rscript inst/demo/franke.R [output.png]
#        (default: demo-output/franke.png under the current directory)

suppressPackageStartupMessages(library(tavik))

args <- commandArgs(trailingOnly = TRUE)
out_path <- if (length(args) >= 1) args[[1]] else file.path("demo-output", "franke.png")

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

# Nodes and data.
set.seed(20261221)
n_nodes <- 3000L
x <- runif(n_nodes)
y <- runif(n_nodes)
f <- franke(x, y)

# Fit parameters: neighbours per least-squares fit, neighbours inside each
# radius of influence, and about three nodes per cell.
n_fit <- 13L
n_weight <- 19L
n_cell <- as.integer(ceiling(sqrt(n_nodes / 3)))

# Evaluation grid, row i of the batch output belonging to point i.
side <- 121L
u <- seq(0, 1, length.out = side)
pts <- expand.grid(x = u, y = u)
n_eval <- nrow(pts)

elapsed <- system.time({
  res <- .C("shepq2g_",
    n_nodes = n_nodes, x = x, y = y, f = f,
    n_eval = n_eval, x_eval = pts$x, y_eval = pts$y, f_eval = double(3 * n_eval),
    n_fit = n_fit, n_weight = n_weight, n_cell = n_cell,
    cell_head = integer(n_cell * n_cell), node_next = integer(n_nodes),
    x_min = 0, y_min = 0, cell_dx = 0, cell_dy = 0, radius_max = 0,
    radius_sq = double(n_nodes), coef = double(5 * n_nodes), status = 0L,
    PACKAGE = "tavik")
})[["elapsed"]]
if (res$status != 0L) stop(sprintf("shepq2g_ returned status %d", res$status))

fe <- matrix(res$f_eval, ncol = 3)
exact <- franke(pts$x, pts$y)
exact_grad <- franke_gradient(pts$x, pts$y)
value_err <- fe[, 1] - exact
grad_err <- sqrt((fe[, 2] - exact_grad[, "gx"])^2 + (fe[, 3] - exact_grad[, "gy"])^2)

cat(sprintf("Franke's function: %d random nodes, %d x %d grid (%d points), %.2f s\n",
            n_nodes, side, side, n_eval, elapsed))
cat(sprintf("  n_fit = %d, n_weight = %d, n_cell = %d, largest radius of influence %.4f\n",
            n_fit, n_weight, n_cell, res$radius_max))
cat(sprintf("  value:    max error %.3e   RMS error %.3e\n",
            max(abs(value_err)), sqrt(mean(value_err^2))))
cat(sprintf("  gradient: max error %.3e   RMS error %.3e   (Euclidean norm)\n",
            max(grad_err), sqrt(mean(grad_err^2))))

# Picture: the interpolant with the nodes, and its error.
if (!capabilities("png")) stop("this R cannot write PNG files")
dir.create(dirname(out_path), recursive = TRUE, showWarnings = FALSE)
png(out_path, width = 1400, height = 680, res = 110)
layout(matrix(1:4, nrow = 1), widths = c(5, 1, 5, 1))

value_mat <- matrix(fe[, 1], side, side)
err_mat <- matrix(value_err, side, side)
value_cols <- hcl.colors(64, "viridis")
err_lim <- max(abs(err_mat))
err_cols <- hcl.colors(64, "Blue-Red 3")

par(mar = c(4, 4, 3, 1))
image(u, u, value_mat, col = value_cols, asp = 1, xlab = "x", ylab = "y",
      main = sprintf("Interpolant (%d nodes)", n_nodes))
contour(u, u, value_mat, add = TRUE, nlevels = 12, col = "white", lwd = 0.6,
        drawlabels = FALSE)
points(x, y, pch = ".", col = adjustcolor("black", 0.5))

color_bar <- function(lim, cols, label) {
  par(mar = c(4, 1, 3, 4))
  lev <- seq(lim[1], lim[2], length.out = length(cols) + 1)
  image(1, lev[-1] - diff(lev) / 2, matrix(lev[-1] - diff(lev) / 2, nrow = 1), col = cols,
        axes = FALSE, xlab = "", ylab = "")
  axis(4, las = 1)
  mtext(label, side = 3, line = 0.5, cex = 0.8)
  box()
}
color_bar(range(value_mat), value_cols, "value")

par(mar = c(4, 4, 3, 1))
image(u, u, err_mat, col = err_cols, zlim = c(-err_lim, err_lim), asp = 1,
      xlab = "x", ylab = "y",
      main = sprintf("Error (max %.1e, RMS %.1e)", err_lim, sqrt(mean(value_err^2))))
color_bar(c(-err_lim, err_lim), err_cols, "error")
invisible(dev.off())

cat(sprintf("picture written to %s\n", normalizePath(out_path)))
