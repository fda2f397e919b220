# Coordinate scaling. With scale = "range" every coordinate is mapped to
# [0, 1] by u = (x - lower) / width, lower and width the minimum and range
# of that coordinate over the nodes; the fit works in u, points are mapped
# the same way before evaluation, and gradients are divided by the widths
# to come back in the user's units. Values are unchanged.

check_scale <- function(scale, call) {
  match_choice(scale, c("none", "range"), "scale", call)
}

# From the column bounds of the nodes.
coordinate_ranges <- function(bounds) {
  list(lower = bounds$lower, width = bounds$upper - bounds$lower)
}

scale_points <- function(points, scaling) {
  if (is.null(scaling)) return(points)
  out <- (points - rep(scaling$lower, each = nrow(points))) /
    rep(scaling$width, each = nrow(points))
  dimnames(out) <- dimnames(points)
  out
}

# Back to the user's coordinates (not bit-exact: for pictures and tables).
unscale_points <- function(points, scaling) {
  if (is.null(scaling)) return(points)
  points * rep(scaling$width, each = nrow(points)) + rep(scaling$lower, each = nrow(points))
}

# Gradient columns 2..d+1 of an evaluation matrix in the user's units.
unscale_gradient <- function(values, scaling) {
  if (is.null(scaling) || is.null(dim(values))) return(values)
  values[, -1L] <- values[, -1L, drop = FALSE] / rep(scaling$width, each = nrow(values))
  values
}

# Ranges differing by more than this factor suggest mixed units.
mixed_units_factor <- 100

warn_mixed_units <- function(width, names, call) {
  if (length(width) < 2L) return(invisible())
  ratio <- max(width) / min(width)
  if (!(ratio > mixed_units_factor)) return(invisible())
  wide <- which.max(width)
  narrow <- which.min(width)
  tavik_warn(sprintf(paste("the coordinate ranges differ by a factor of %s (%s spans %s,",
                           "%s spans %s); if the coordinates are in different units,",
                           "use scale = \"range\""),
                     format(signif(ratio, 3)), sQuote(names[wide], FALSE),
                     format(signif(width[wide], 3)), sQuote(names[narrow], FALSE),
                     format(signif(width[narrow], 3))),
             call, "tavik_mixed_units")
}
