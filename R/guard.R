# Guards on the interpolant, off by default (the exact interpolant stays the
# default answer):
#  - clamp = TRUE holds each value to the range of the data of the nodes
#    whose radius of influence covers the point; where it clamps, the
#    gradient is 0 (the value returned does not change there to first order
#    but for the clamp's bound);
#  - fill = "grow" answers where no radius covers the point: the radii
#    grown by one factor until the point is covered, which in the limit is
#    the nodal function of the node with the smallest d_k / R_k (it meets
#    the interpolant at the edge of the covered region). Clamped, such a
#    point takes that node's data value.
# Both can be set at fit time (shepard_fit(..., clamp =, fill =)); predict(),
# shepard_surface() and plot() then use them unless told otherwise.

check_fill <- function(fill, call) {
  if (identical(fill, "grow")) return(fill)
  if (!(is.numeric(fill) || is.logical(fill) && all(is.na(fill))) || length(fill) != 1L) {
    tavik_abort("'fill' must be a single number, NA or \"grow\"", call)
  }
  as.double(fill)
}

# The settings an evaluation uses: given ones are checked, NULL ones come
# from the fit (as set at fit time; off for fits made without them).
guard_settings <- function(object, fill, clamp, call) {
  if (is.null(fill)) fill <- if (is.null(object$fill)) NA_real_ else object$fill
  if (is.null(clamp)) clamp <- isTRUE(object$clamp)
  list(fill = check_fill(fill, call), clamp = check_flag(clamp, "clamp", call))
}

# Holds the values (column 1 of vals) of the answered rows to the ranges
# (n x 2) and zeroes the gradient columns of the rows it changed.
clamp_values <- function(vals, range, answered) {
  v <- vals[, 1L]
  low <- answered & !is.na(range[, 1L]) & v < range[, 1L]
  high <- answered & !is.na(range[, 2L]) & v > range[, 2L]
  vals[low, 1L] <- range[low, 1L]
  vals[high, 1L] <- range[high, 2L]
  if (ncol(vals) > 1L) vals[low | high, -1L] <- 0
  vals
}

# The first n points of the Halton sequence in d dimensions (bases the first
# d primes), spread evenly over the unit cube without random numbers.
halton_points <- function(n, d) {
  primes <- integer(0)
  k <- 2L
  while (length(primes) < d) {
    if (all(k %% primes[primes <= sqrt(k)] != 0L)) primes <- c(primes, k)
    k <- k + 1L
  }
  idx <- seq_len(n)
  vapply(primes, function(b) {
    out <- double(n)
    f <- 1
    i <- idx
    while (any(i > 0)) {
      f <- f / b
      out <- out + f * (i %% b)
      i <- i %/% b
    }
    out
  }, double(n))
}

# How the exact interpolant behaves over the nodes' bounding box, from n
# points spread evenly over it: the share of points that some radius
# covers, and how far the covered values leave the range of the data.
surface_check <- function(object, n = 10000L) {
  d <- object$n_dim
  lower <- apply(object$x, 2L, min)
  upper <- apply(object$x, 2L, max)
  u <- halton_points(n, d)
  pts <- u * rep(upper - lower, each = n) + rep(lower, each = n)
  res <- prepared_evaluate(object, pts, FALSE)
  v <- res$values[res$covered, 1L]
  data <- range(object$f)
  if (!length(v)) {
    return(list(points = n, covered = 0, values = c(NA_real_, NA_real_), data = data,
                outside = NA_real_, beyond = NA_real_, clamp = isTRUE(object$clamp),
                fill = object$fill))
  }
  beyond <- max(0, data[1] - min(v), max(v) - data[2])
  list(points = n, covered = mean(res$covered), values = range(v), data = data,
       outside = mean(v < data[1] | v > data[2]), beyond = beyond, clamp = isTRUE(object$clamp),
       fill = object$fill)
}

# surface_check() for summary(): NULL for an object that compiled code
# must not read (summary() still shows what the object holds).
surface_summary <- function(object) {
  usable <- tryCatch({
    check_shepard_object(object)
    TRUE
  }, tavik_error = function(e) FALSE)
  if (usable) surface_check(object) else NULL
}

print_surface_check <- function(s, digits) {
  pct <- function(x) sprintf("%.1f%%", 100 * x)
  cat(sprintf("\nOver the nodes' bounding box (%d points spread evenly):\n", s$points))
  cat(sprintf("  covered by some radius of influence: %s%s\n", pct(s$covered),
              if (s$covered < 1 && !identical(s$fill, "grow")) " (fill = \"grow\" answers everywhere)"
              else ""))
  if (is.na(s$outside)) return(invisible())
  cat(sprintf("  exact interpolant from %s to %s; data from %s to %s\n",
              format(s$values[1], digits = digits), format(s$values[2], digits = digits),
              format(s$data[1], digits = digits), format(s$data[2], digits = digits)))
  if (s$outside > 0) {
    cat(sprintf("  %s of the covered points outside the data range, by up to %s\n",
                pct(s$outside), format(s$beyond, digits = digits)))
    if (!isTRUE(s$clamp)) {
      cat("  (clamp = TRUE holds predictions to the data of the covering nodes)\n")
    }
  }
  invisible()
}

# The line print() adds about the guards set at fit time.
print_guard_notes <- function(x) {
  notes <- c(if (isTRUE(x$clamp)) "values clamped to the data of the covering nodes",
             if (identical(x$fill, "grow")) "uncovered points filled by grown radii" else
               if (!is.null(x$fill) && !is.na(x$fill)) paste("uncovered points filled with",
                                                             format(x$fill)))
  if (length(notes)) cat("  guards:", paste(notes, collapse = "; "), "\n")
}
