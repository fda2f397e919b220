# Interpolation of gridded (tensor-product) data. Values on a grid of
# levels in d dimensions are reduced one dimension at a time, the last
# first: along dimension j the values of every grid line are replaced by
# their combination with 1-D weights (grid_interp, in compiled code) or by
# the value of a 1-D interpolating function (grid_interp_fun, through the
# interpolating driver).
#
# Layout: `values` is an array with dim = lengths(levels), first dimension
# fastest; points form an n_out x d matrix. The drivers take the block sizes
# nStar = c(1, cumprod(lengths(levels))).
#
# grid_interp() and interp_weights() use the private routines
# tavik_grid_eval and tavik_grid_weights, which give the values of the
# weight driver grid_int_CB with these 1-D weights as its callback:
#   linear   splinterp_ with method 0 (double precision);
#   cubic    alterp_ with method 1 on the levels mapped to [-1, 1] by
#            (lev - centre) / half, centre = lev[1]/2 + lev[n]/2,
#            half = lev[n]/2 - lev[1]/2, derivative weights divided by half;
#   natural  splinterp_ with method 1.
# "cubic_double" is the spline of "cubic" in double precision without the
# cut-off, which no routine computes: grid_interp() evaluates a grid of
# values and slopes, interp_weights() gives the cardinal weights (the same
# interpolant up to rounding).

grid_methods <- c("linear", "cubic", "natural", "cubic_double")
grid_method_codes <- c(linear = 0L, cubic = 1L, natural = 2L, cubic_double = 3L)

# Levels as a list of double vectors; a bare numeric vector is one dimension.
check_levels <- function(levels, call, min_levels = 2L) {
  if (is.numeric(levels) && is.null(dim(levels))) levels <- list(levels)
  if (!is.list(levels) || length(levels) == 0L) {
    tavik_abort("'levels' must be a non-empty list of numeric vectors (one per dimension)", call)
  }
  for (j in seq_along(levels)) {
    lev <- levels[[j]]
    label <- if (length(levels) == 1L) "'levels'" else sprintf("'levels[[%d]]'", j)
    if (!is.numeric(lev) || !is.null(dim(lev)) && length(dim(lev)) > 1L) {
      tavik_abort(sprintf("%s must be a numeric vector", label), call)
    }
    if (any(!is.finite(lev))) {
      tavik_abort(sprintf("%s must contain finite values only", label), call)
    }
    if (length(lev) < min_levels) {
      tavik_abort(sprintf("%s must have at least %d levels, not %d", label, min_levels,
                          length(lev)), call)
    }
    steps <- diff(lev)
    if (any(steps == 0)) {
      at <- which(steps == 0)
      tavik_abort(sprintf("%s has duplicated levels (positions %s)", label,
                          which_list(paste(at, at + 1L, sep = "/"))), call)
    }
    if (any(steps < 0)) {
      at <- which(steps < 0)
      tavik_abort(sprintf("%s must be strictly increasing (it decreases after position %s)",
                          label, which_list(at)), call)
    }
    levels[[j]] <- as.double(lev)
  }
  levels
}

check_values <- function(values, levels, call) {
  n_lev <- lengths(levels)
  if (!is.numeric(values)) tavik_abort("'values' must be a numeric array", call)
  dims <- dim(values)
  if (length(levels) == 1L) {
    ok <- (is.null(dims) || length(dims) == 1L) && length(values) == n_lev
  } else {
    ok <- !is.null(dims) && length(dims) == length(n_lev) && all(dims == n_lev)
  }
  if (!ok) {
    want <- if (length(n_lev) == 1L) sprintf("a vector of length %d", n_lev) else
      sprintf("an array with dim c(%s)", paste(n_lev, collapse = ", "))
    got <- if (is.null(dims)) sprintf("a vector of length %d", length(values)) else
      sprintf("dim c(%s)", paste(dims, collapse = ", "))
    tavik_abort(sprintf("'values' must be %s (the lengths of 'levels'), not %s", want, got),
                call)
  }
  if (length(values) > .Machine$integer.max) {
    tavik_abort("'values' is too large: at most 2^31 - 1 grid values are supported", call)
  }
  # The compiled code reads the doubles only: attributes may stay.
  if (!is.double(values)) values <- as.double(values)
  at <- .Call("tavik_grid_first_infinite", values, PACKAGE = "tavik")
  if (at > 0) {
    tavik_abort(sprintf(paste("'values' must not contain infinite values (NA marks a missing",
                              "cell): the first is at position %.0f"), at), call)
  }
  values
}

# Points as an n_out x d matrix; for d = 1 a vector holds one point per
# element, for d > 1 a vector of length d is one point. Columns are matched
# by name when 'levels' is named.
check_grid_points <- function(points, levels, call) {
  d <- length(levels)
  if (is.null(points)) tavik_abort("'points' is missing", call)
  if (d > 1L && is.null(dim(points)) && !is.data.frame(points) && is.numeric(points) &&
      length(points) == d) {
    points <- matrix(points, nrow = 1L)
  }
  pts <- as_coordinate_matrix(points, "points", call)
  nm <- names(levels)
  if (!is.null(nm) && !is.null(colnames(pts)) && all(nm != "") && all(nm %in% colnames(pts))) {
    pts <- pts[, nm, drop = FALSE]
  }
  if (ncol(pts) != d) {
    tavik_abort(sprintf("'points' must have %d column%s (one per element of 'levels'), not %d",
                        d, if (d == 1L) "" else "s", ncol(pts)), call)
  }
  if (!is.null(dimnames(pts))) dimnames(pts) <- NULL  # no copy when there are none
  pts
}

check_deriv <- function(deriv, d, method, call) {
  top <- if (method == "natural") 2L else 1L
  if (!is.numeric(deriv) || anyNA(deriv) || any(deriv != round(deriv)) ||
      !(length(deriv) %in% c(1L, d))) {
    tavik_abort(if (d == 1L) "'deriv' must be a single whole number" else
      sprintf("'deriv' must be one whole number or %d (one per dimension)", d), call)
  }
  if (any(deriv < 0 | deriv > top)) {
    tavik_abort(sprintf("'deriv' must be between 0 and %d for method \"%s\"", top, method),
                call)
  }
  rep_len(as.integer(deriv), d)
}

interp_weights <- function(levels, x, method = c("linear", "cubic", "natural", "cubic_double"),
                           deriv = 0L) {
  call <- sys.call()
  method <- match_choice(method, grid_methods, "method", call)
  if (!is.numeric(levels) || !is.null(dim(levels))) {
    tavik_abort("'levels' must be a numeric vector", call)
  }
  levels <- check_levels(levels, call, if (method == "natural") 3L else 2L)[[1]]
  if (!is.numeric(x) || !is.null(dim(x))) tavik_abort("'x' must be a numeric vector", call)
  deriv <- check_deriv(deriv, 1L, method, call)
  w <- .Call("tavik_grid_weights", levels, as.double(x), grid_method_codes[[method]], deriv,
             PACKAGE = "tavik")
  if (length(x) == 1L) w[1, ] else w
}

# Everything both grid functions check, in one place.
prepare_grid <- function(values, levels, points, call, min_levels = 2L) {
  if (missing(levels) || is.null(levels)) tavik_abort("'levels' is missing", call)
  levels <- check_levels(levels, call, min_levels)
  if (missing(values) || is.null(values)) tavik_abort("'values' is missing", call)
  values <- check_values(values, levels, call)
  if (missing(points)) tavik_abort("'points' is missing", call)
  pts <- check_grid_points(points, levels, call)
  n_lev <- lengths(levels)
  list(values = values, levels = levels, points = pts, n_lev = as.integer(n_lev),
       n_star = as.integer(c(1, cumprod(as.double(n_lev)))))
}

grid_interp <- function(values, levels, points,
                        method = c("linear", "cubic", "natural", "cubic_double"), deriv = 0L,
                        fill = NA_real_) {
  call <- sys.call()
  method <- match_choice(method, grid_methods, "method", call)
  if (grid_has_fields(values, levels)) {
    return(grid_interp_fields(values, levels, points, method, deriv, fill, call))
  }
  g <- prepare_grid(values, levels, points, call, if (method == "natural") 3L else 2L)
  d <- length(g$levels)
  deriv <- check_deriv(deriv, d, method, call)
  fill <- check_fill(fill, call)
  if (method == "cubic_double" && anyNA(g$values)) {
    tavik_abort(paste("'values' must not contain missing values (NA) with method",
                      "\"cubic_double\", whose weights are all non-zero (method \"cubic\"",
                      "gives NA only near a missing value)"), call)
  }

  .Call("tavik_grid_eval", g$values, g$levels, g$points, grid_method_codes[[method]], deriv,
        fill, PACKAGE = "tavik")
}

grid_interp_fun <- function(values, levels, points, fun) {
  call <- sys.call()
  g <- prepare_grid(values, levels, points, call, 1L)
  if (missing(fun) || !is.function(fun)) {
    tavik_abort("'fun' must be a function(values, levels, x) returning one number", call)
  }
  checked_fun <- function(v, lev, x) {
    r <- fun(v, lev, x)
    if (!is.numeric(r) && !(is.logical(r) && all(is.na(r))) || length(r) < 1L) {
      tavik_abort("'fun' must return a number (a numeric vector of length 1)", call)
    }
    as.double(r[1])
  }
  d <- length(g$levels)
  pts <- g$points
  n_out <- nrow(pts)
  # The driver expects the values already reduced along the last
  # dimension, point by point: n_out x nStar(d), one grid line per column.
  lines <- matrix(g$values, nrow = g$n_star[d])
  lev_d <- g$levels[[d]]
  reduced <- matrix(0, n_out, g$n_star[d])
  for (i in seq_len(n_out)) {
    xi <- pts[i, d]
    for (l in seq_len(g$n_star[d])) reduced[i, l] <- checked_fun(lines[l, ], lev_d, xi)
  }
  .Call("grid_int", reduced, g$n_lev, g$n_star, g$levels, pts, checked_fun, environment(),
        PACKAGE = "tavik")
}
