# The model-object methods R users expect of a fit: print, summary, coef,
# fitted, residuals, nobs, formula, update and plot.

# Nodal-function coefficients, one row per node, in the user's units: with
# scale = "range" the fit's coefficients of u_i u_j and u_i are divided by
# width_i width_j and width_i.
coef.tavik_shepard <- function(object, ...) {
  warn_unused_dots(list(...), sys.call())
  cf <- object$coef
  if (!is.null(object$scaling)) {
    w <- object$scaling$width
    d <- length(w)
    pairs <- do.call(rbind, lapply(seq_len(d), function(j) cbind(seq_len(j), j)))
    divisor <- c(w[pairs[, 1]] * w[pairs[, 2]], w)
    cf <- cf / rep(divisor, each = nrow(cf))
  }
  rownames(cf) <- object$row_names
  cf
}

# The interpolant passes through the data: the fitted values are the data
# of the nodes and the residuals are exactly zero. With na.exclude the
# dropped rows come back as NA, as for lm (unless duplicates were merged,
# when there is one value per node).
node_values <- function(object, values) {
  names(values) <- object$row_names
  if (is.null(object$merged)) stats::naresid(object$na.action, values) else values
}

fitted.tavik_shepard <- function(object, ...) {
  warn_unused_dots(list(...), sys.call())
  node_values(object, object$f)
}

residuals.tavik_shepard <- function(object, ...) {
  warn_unused_dots(list(...), sys.call())
  node_values(object, double(length(object$f)))
}

nobs.tavik_shepard <- function(object, ...) object$n_nodes

formula.tavik_shepard <- function(x, ...) {
  if (!is.null(x$formula)) return(x$formula)
  rhs <- paste(vapply(x$names, function(nm) deparse(as.name(nm), backtick = TRUE),
                      character(1)), collapse = " + ")
  stats::as.formula(paste("f ~", rhs), env = globalenv())
}

# Refits with changed arguments, as update() does for lm: `formula.`
# updates the formula of a formula fit; other arguments replace or add
# arguments of the original call.
update.tavik_shepard <- function(object, formula., ..., evaluate = TRUE) {
  call <- object$call
  here <- sys.call()
  # New values alone, update(fit, f = values): fitted on the nodes' part
  # of this fit (fields.R). `f` may have been matched to formula. partially.
  if (isTRUE(evaluate) && length(here) == 3L && identical(names(here)[3L], "f")) {
    values <- if (!missing(formula.)) formula. else list(...)[[1L]]
    return(refit_values(object, values, here))
  }
  if (is.null(call)) tavik_abort("the fit does not record the call that made it", here)
  call <- match.call(shepard_fit, call)
  if (!missing(formula.)) {
    if (is.null(object$formula)) {
      tavik_abort("'formula.' can only update a fit made from a formula", here)
    }
    call$x <- stats::update(object$formula, formula.)
  }
  extras <- match.call(expand.dots = FALSE)$...
  for (nm in names(extras)) {
    if (!nzchar(nm)) tavik_abort("the arguments to update must be named", here)
    call[[nm]] <- extras[[nm]]
  }
  if (evaluate) eval(call, parent.frame()) else call
}

# The lines print() adds about how the nodes were prepared.
print_fit_notes <- function(x) {
  if (!is.null(x$formula)) cat("  formula:", deparse(x$formula), "\n")
  if (!is.null(x$scaling)) cat("  coordinates mapped to [0, 1] by their ranges\n")
  if (length(x$na.action)) {
    cat(sprintf("  %d row%s dropped for missing values\n", length(x$na.action),
                if (length(x$na.action) == 1L) "" else "s"))
  }
  if (!is.null(x$merged)) {
    cat(sprintf("  %d duplicated row%s merged\n", x$merged, if (x$merged == 1L) "" else "s"))
  }
}

# Draws the interpolant: a curve for a 1-D fit, otherwise an image with
# contours over two coordinates (the others held at `at`), with the nodes
# and a colour key.
plot.tavik_shepard <- function(x, nx = 60L, ny = 60L, nodes = TRUE, vars = NULL, at = NULL,
                               col = grDevices::hcl.colors(64L, "YlOrRd", rev = TRUE),
                               key = TRUE, ...) {
  call <- sys.call()
  nodes <- check_flag(nodes, "nodes", call)
  key <- check_flag(key, "key", call)
  xy <- node_coordinates(x)
  ylab <- if (is.null(x$formula)) "f" else deparse(x$formula[[2L]])
  if (x$n_dim == 1L) {
    nx <- check_count(nx, "nx", 2L, call = call)
    grid_x <- seq(min(xy), max(xy), length.out = nx)
    graphics::plot(grid_x, predict(x, grid_x), type = "l", xlab = x$names, ylab = ylab, ...)
    if (nodes) graphics::points(xy[, 1], x$f, pch = 20)
    return(invisible(list(x = grid_x, y = predict(x, grid_x))))
  }
  s <- shepard_surface(x, nx = nx, ny = ny, vars = vars, at = at)
  shown <- attr(s, "vars")
  z_range <- suppressWarnings(range(s$z, finite = TRUE))
  key <- key && all(is.finite(z_range)) && z_range[1] < z_range[2]
  # The plot region as the margins give it, narrowed for the key.
  graphics::par(mar = graphics::par("mar"))
  plt <- graphics::par("plt")
  main <- if (key) c(plt[1], plt[2] - 0.12, plt[3], plt[4]) else plt
  graphics::par(plt = main)
  graphics::image(s, col = col, xlab = shown[1], ylab = shown[2], ...)
  graphics::contour(s, add = TRUE)
  if (nodes) graphics::points(xy[, shown[1]], xy[, shown[2]], pch = 20, cex = 0.5)
  if (key) draw_colour_key(z_range, col, c(main[2] + 0.025, main[2] + 0.055, main[3], main[4]))
  invisible(s)
}

# A vertical colour bar for values over z_range in the figure region `plt`;
# afterwards the main plot's region and coordinates are current again, so
# that more can be added to it.
draw_colour_key <- function(z_range, col, plt) {
  main_plt <- graphics::par("plt")
  usr <- graphics::par("usr")
  breaks <- seq(z_range[1], z_range[2], length.out = length(col) + 1L)
  graphics::par(new = TRUE, plt = plt)
  graphics::image(c(0, 1), breaks, matrix((breaks[-1] + breaks[-length(breaks)]) / 2, 1L),
                  col = col, breaks = breaks, axes = FALSE, xlab = "", ylab = "")
  graphics::axis(4L, las = 1L, cex.axis = 0.8)
  graphics::box()
  graphics::par(plt = main_plt)
  graphics::par(usr = usr)
}

print.tavik_shepard <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Modified quadratic Shepard interpolant\n")
  cat(sprintf("  %d nodes in %d dimension%s (%s)\n", x$n_nodes, x$n_dim,
              if (x$n_dim == 1L) "" else "s", engine_label(x$engine)))
  cat(sprintf("  n_fit = %d, n_weight = %d, n_cell = %d\n", x$n_fit, x$n_weight, x$n_cell))
  cat_counts_notes(x$engine_reason, x$counts_chosen$how, "  ")
  cat("  largest radius of influence:", format(x$radius_max, digits = digits), "\n")
  print_fit_notes(x)
  print_guard_notes(x)
  invisible(x)
}

summary.tavik_shepard <- function(object, ...) {
  radius <- sqrt(object$radius_sq)
  box <- apply(node_coordinates(object), 2L, range)
  dimnames(box) <- list(c("min", "max"), object$names)
  structure(list(
    n_nodes = object$n_nodes, n_dim = object$n_dim, engine = object$engine,
    n_fit = object$n_fit, n_weight = object$n_weight, n_cell = object$n_cell,
    radius = stats::quantile(radius, names = TRUE),
    data = stats::quantile(object$f, names = TRUE),
    box = box,
    nodes_per_cell = object$n_nodes / as.double(object$n_cell)^object$n_dim,
    engine_reason = object$engine_reason, counts_how = object$counts_chosen$how,
    surface = surface_summary(object),
    call = object$call), class = "summary.tavik_shepard")
}

print.summary.tavik_shepard <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  if (!is.null(x$call)) {
    cat("Call:\n")
    print(x$call)
    cat("\n")
  }
  cat(sprintf("Modified quadratic Shepard interpolant, %d nodes in %d dimension%s (%s)\n",
              x$n_nodes, x$n_dim, if (x$n_dim == 1L) "" else "s", engine_label(x$engine)))
  cat(sprintf("n_fit = %d, n_weight = %d, n_cell = %d (%s nodes per cell on average)\n",
              x$n_fit, x$n_weight, x$n_cell, format(x$nodes_per_cell, digits = digits)))
  cat_counts_notes(x$engine_reason, x$counts_how, "")
  cat("\n")
  cat("Radii of influence:\n")
  print(x$radius, digits = digits)
  cat("\nData values:\n")
  print(x$data, digits = digits)
  cat("\nBounding box of the nodes:\n")
  print(x$box, digits = digits)
  if (!is.null(x$surface)) print_surface_check(x$surface, digits)
  invisible(x)
}
