# A fit evaluated on a regular grid of two coordinates, as list(x, y, z)
# with z[i, j] the value at (x[i], y[j]): the form image(), contour() and
# persp() take. In more than two dimensions the other coordinates are held
# at `at` (by default the middle of the nodes' range).

check_grid_levels <- function(value, name, call) {
  if (!is.numeric(value) || !is.null(dim(value)) || length(value) < 1L ||
      any(!is.finite(value))) {
    tavik_abort(sprintf("'%s' must be a numeric vector of finite values", name), call)
  }
  if (any(diff(value) <= 0)) tavik_abort(sprintf("'%s' must be strictly increasing", name), call)
  as.double(value)
}

surface_vars <- function(vars, names, call) {
  if (is.null(vars)) return(names[1:2])
  if (is.numeric(vars) && length(vars) == 2L && all(vars %in% seq_along(names)) &&
      vars[1] != vars[2]) {
    return(names[vars])
  }
  if (!is.character(vars) || length(vars) != 2L || anyNA(match(vars, names)) ||
      vars[1] == vars[2]) {
    tavik_abort(sprintf("'vars' must name two different coordinates of the fit (%s)",
                        paste(sQuote(names, FALSE), collapse = ", ")), call)
  }
  vars
}

# Values of the coordinates that the surface does not vary.
surface_at <- function(at, others, mid, call) {
  out <- mid[others]
  if (is.null(at) || !length(others)) return(out)
  if (!is.numeric(at) || !has_names(names(at)) || any(!is.finite(at)) ||
      !all(names(at) %in% others)) {
    tavik_abort(sprintf("'at' must be a named numeric vector of values for %s",
                        paste(sQuote(others, FALSE), collapse = ", ")), call)
  }
  out[names(at)] <- at
  out
}

# The grid of n_x x n_y points must fit in one
# matrix: at most 2^31 - 1 rows; sizes in doubles, so they cannot overflow.
check_surface_size <- function(n_x, n_y, args, call) {
  total <- as.double(n_x) * n_y
  if (total > .Machine$integer.max) {
    tavik_abort(sprintf(paste("the surface of %s x %s = %s points is larger than R allows",
                              "(2^31 - 1 points); use smaller '%s' and '%s'"),
                        format(n_x), format(n_y), format(total), args[1], args[2]), call)
  }
}

shepard_surface <- function(object, xo = NULL, yo = NULL, nx = 40L, ny = 40L,
                            gradient = FALSE, fill = NULL, vars = NULL, at = NULL,
                            clamp = NULL, field = NULL) {
  call <- sys.call()
  if (!inherits(object, "tavik_shepard")) {
    tavik_abort("'object' must be a fit made by shepard_fit()", call)
  }
  # One field of a fit of several (fields.R).
  if (inherits(object, "tavik_shepard_fields")) {
    object <- field_fit(object, if (is.null(field)) 1L else field)
  } else if (!is.null(field)) {
    tavik_abort("'field' is for fits of several fields", call)
  }
  check_shepard_object(object, call)
  if (object$n_dim < 2L) {
    tavik_abort("a surface needs a fit in at least 2 dimensions; use predict() in 1-D", call)
  }
  gradient <- check_flag(gradient, "gradient", call)
  guard <- guard_settings(object, fill, clamp, call)
  names <- object$names
  vars <- surface_vars(vars, names, call)
  nodes <- node_coordinates(object)
  lower <- apply(nodes, 2L, min)
  upper <- apply(nodes, 2L, max)
  xo_arg <- xo
  yo_arg <- yo
  xo <- if (is.null(xo)) {
    seq(lower[[vars[1]]], upper[[vars[1]]],
        length.out = check_count(nx, "nx", 2L, call = call))
  } else check_grid_levels(xo, "xo", call)
  yo <- if (is.null(yo)) {
    seq(lower[[vars[2]]], upper[[vars[2]]],
        length.out = check_count(ny, "ny", 2L, call = call))
  } else check_grid_levels(yo, "yo", call)
  held <- surface_at(at, setdiff(names, vars), (lower + upper) / 2, call)

  n_x <- length(xo)
  n_y <- length(yo)
  check_surface_size(n_x, n_y, c(if (is.null(xo_arg)) "nx" else "xo",
                                  if (is.null(yo_arg)) "ny" else "yo"), call)
  points <- matrix(0, n_x * n_y, length(names), dimnames = list(NULL, names))
  points[, vars[1]] <- rep(xo, times = n_y)
  points[, vars[2]] <- rep(yo, each = n_x)
  for (nm in names(held)) points[, nm] <- held[[nm]]
  vals <- evaluate_user_points(object, points, gradient, guard$fill, call, guard$clamp)
  out <- list(x = xo, y = yo, z = matrix(if (gradient) vals[, 1] else vals, n_x, n_y))
  if (gradient) {
    cols <- paste0("d_", vars)
    out$gradient <- stats::setNames(lapply(cols, function(cl) matrix(vals[, cl], n_x, n_y)),
                                    cols)
  }
  structure(out, vars = vars, at = held, class = "tavik_surface")
}

# The surface as a long table: one row per grid point, the two coordinates
# by name, the value `z` and the gradient columns when present.
as.data.frame.tavik_surface <- function(x, row.names = NULL, optional = FALSE, ...) {
  vars <- attr(x, "vars")
  out <- data.frame(rep(x$x, times = length(x$y)), rep(x$y, each = length(x$x)),
                    as.vector(x$z), row.names = row.names)
  names(out) <- c(vars, "z")
  for (nm in names(x$gradient)) out[[nm]] <- as.vector(x$gradient[[nm]])
  out
}

print.tavik_surface <- function(x, ...) {
  vars <- attr(x, "vars")
  cat(sprintf("Shepard surface over %s (%d values) x %s (%d values)\n",
              sQuote(vars[1], FALSE), length(x$x), sQuote(vars[2], FALSE), length(x$y)))
  held <- attr(x, "at")
  if (length(held)) {
    cat("  other coordinates held at",
        paste(sprintf("%s = %s", names(held), format(held)), collapse = ", "), "\n")
  }
  if (!is.null(x$gradient)) cat("  with gradient", paste(names(x$gradient), collapse = ", "), "\n")
  if (any(!is.na(x$z))) {
    cat(sprintf("  z from %s to %s", format(min(x$z, na.rm = TRUE)),
                format(max(x$z, na.rm = TRUE))))
  }
  cat(sprintf(" (%d of %d values missing)\n", sum(is.na(x$z)), length(x$z)))
  invisible(x)
}
