# Scattered-data interpolation by the modified quadratic Shepard method:
# shepard_fit() fits the nodal quadratics and radii of influence,
# predict() evaluates the interpolant (and in 2-D/3-D its gradient), and
# shepard_interp() does both in one call.
#
# The interpolant at p is sum(w_k Q_k(p)) / sum(w_k) over the nodes k whose
# radius of influence R_k covers p, with w_k = ((R_k - d_k) / (R_k d_k))^2.
# The fit and the evaluation of the fitted object are in engines.R, the
# preparation of the nodes in nodes.R, the methods in methods.R.

shepard_fit <- function(x, f, n_fit = NULL, n_weight = NULL, n_cell = NULL,
                        engine = c("auto", "mdim"), data = NULL, na.action = NULL,
                        duplicate = c("error", "mean", "median", "first"),
                        scale = c("none", "range"), clamp = FALSE, fill = NA_real_) {
  call <- sys.call()
  clamp <- check_flag(clamp, "clamp", call)
  fill <- check_fill(fill, call)
  model <- prepare_shepard(x, f, n_fit, n_weight, n_cell, engine, call, data = data,
                           na.action = na.action, duplicate = duplicate, scale = scale,
                           clamp = clamp)
  fit <- if (is.matrix(model$f)) shepard_fit_fields_model(model, call) else
    fit_with_hints(model, call)
  # What predict(), shepard_surface() and plot() use unless told otherwise.
  fit$clamp <- clamp
  fit$fill <- fill
  fit
}

# Evaluates the interpolant of `model` (a fit of shepard_fit(), or the
# model list of prepare_shepard(), which is fitted first) at the rows of
# `points`. Rows with a non-finite coordinate give NA; rows covered by no
# radius of influence give `fill` (a number, or "grow"); with clamp = TRUE
# values are held to the data of the covering nodes (guard.R).
shepard_evaluate <- function(model, points, gradient, fill, call, clamp = FALSE) {
  # A fit given by the user was checked by the function it was given to.
  if (!inherits(model, "tavik_shepard")) model <- shepard_fit_model(model, call)
  d <- model$n_dim
  if (!is.matrix(points) || !is.double(points) || ncol(points) != d) {
    tavik_abort(sprintf("the points must be a double matrix with %d columns", d), call)
  }
  n_all <- nrow(points)
  bad <- nonfinite_rows(points)
  pts <- if (length(bad)) points[-bad, , drop = FALSE] else points
  grow <- identical(fill, "grow")
  res <- prepared_evaluate(model, pts, gradient, if (clamp || grow) grow)
  vals <- res$values
  covered <- res$covered
  if (grow) {
    covered <- covered | res$grown
    fill <- NA_real_
  }
  if (any(!is.finite(vals[covered, ]))) {
    warning(simpleWarning(paste(
      "some interpolated values are not finite: the coordinates are too large or too",
      "small in magnitude for the computation (squared distances overflow); rescale them"),
      call))
  }
  if (clamp) vals <- clamp_values(vals, res$range, covered)
  if (!all(covered)) vals[!covered, ] <- fill
  out <- if (length(bad)) {
    full <- matrix(NA_real_, n_all, ncol(vals))
    full[-bad, ] <- vals
    full
  } else {
    vals
  }
  if (!gradient) return(as.vector(out))
  colnames(out) <- c("value", paste0("d_", model$names))
  out
}

predict.tavik_shepard <- function(object, newdata, gradient = FALSE, fill = NULL, clamp = NULL,
                                  ...) {
  call <- sys.call()
  warn_unused_dots(list(...), call)
  check_shepard_object(object, call)
  gradient <- check_flag(gradient, "gradient", call)
  guard <- guard_settings(object, fill, clamp, call)
  if (!missing(newdata)) {
    return(evaluate_user_points(object, prepare_points(newdata, object, call), gradient,
                                guard$fill, call, guard$clamp))
  }
  # At the nodes, like fitted(): rows dropped by na.exclude come back as NA.
  out <- evaluate_user_points(object, NULL, gradient, guard$fill, call, guard$clamp)
  if (is.null(object$merged)) stats::napredict(object$na.action, out) else out
}

shepard_interp <- function(x, f, newdata, n_fit = NULL, n_weight = NULL, n_cell = NULL,
                           engine = c("auto", "mdim"), gradient = FALSE, fill = NA_real_,
                           data = NULL, na.action = NULL,
                           duplicate = c("error", "mean", "median", "first"),
                           scale = c("none", "range"), clamp = FALSE, xo = NULL, yo = NULL,
                           nx = 40L, ny = 40L, output = c("grid", "points")) {
  call <- sys.call()
  gradient <- check_flag(gradient, "gradient", call)
  fill <- check_fill(fill, call)
  clamp <- check_flag(clamp, "clamp", call)
  # shepard_interp(x, y, z, ...) as interp() takes it: z is the third argument.
  if (!missing(newdata) && (interp_style_z(x, f, newdata, call) ||
                            ((!missing(nx) || !missing(ny)) && interp_grid_z(x, f, newdata, call)))) {
    x <- cbind(x = as.double(x), y = as.double(f))
    f <- newdata
    newdata <- NULL
  }
  model <- prepare_shepard(x, f, n_fit, n_weight, n_cell, engine, call, data = data,
                           na.action = na.action, duplicate = duplicate, scale = scale,
                           clamp = clamp)
  gridding <- missing(newdata) || is.null(newdata)
  if (!gridding) {
    if (!is.null(xo) || !is.null(yo) || !missing(output)) {
      tavik_abort("give either 'newdata' or the output points 'xo', 'yo', not both", call)
    }
    points <- prepare_points(newdata, model, call)
    if (is.matrix(model$f)) {
      fit <- shepard_fit_fields_model(model, call)
      return(predict(fit, points, gradient = gradient, fill = fill, clamp = clamp))
    }
    fit <- fit_with_hints(model, call)
    return(evaluate_user_points(fit, points, gradient, fill, call, clamp))
  }
  output <- match_choice(output, c("grid", "points"), "output", call)
  if (is.matrix(model$f)) {
    tavik_abort(paste("one-call gridding takes one field; fit the fields with shepard_fit()",
                      "and grid one with shepard_surface(field_fit(fit, field))"), call)
  }
  interp_output(model, xo, yo, nx, ny, output, gradient, fill, clamp, call)
}

