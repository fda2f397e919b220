# k-fold cross-validation of the counts n_fit and n_weight: every pair of a
# small grid is fitted on all folds but one and scored on the fold left
# out. Points of a held-out fold that no radius of influence covers are
# counted, not scored.

# A grid around the defaults, within what a fit on the training folds
# allows.
cv_default_counts <- function(default, lowest, top) {
  sort(unique(pmin(top, pmax(lowest, round(default * c(0.7, 1, 1.5, 2.3, 3))))))
}

check_count_grid <- function(value, name, lower, upper, call) {
  if (!is.numeric(value) || !is.null(dim(value)) || !length(value) || anyNA(value)) {
    tavik_abort(sprintf("'%s' must be a vector of whole numbers", name), call)
  }
  vapply(value, function(v) check_count(v, name, lower, upper, call,
                                        "min(cap, nodes in the training folds - 1)"),
         integer(1))
}

check_folds <- function(folds, n, call) {
  if (is.numeric(folds) && length(folds) == 1L) {
    k <- check_count(folds, "folds", 2L, n, call, "the number of nodes")
    return(sample(rep_len(seq_len(k), n)))
  }
  if ((is.numeric(folds) || is.factor(folds) || is.character(folds)) && length(folds) == n &&
      !anyNA(folds) && length(unique(folds)) >= 2L) {
    return(as.integer(factor(folds)))
  }
  tavik_abort(paste("'folds' must be a number of folds (at least 2) or a vector giving",
                    "the fold of every node"), call)
}

shepard_cv <- function(object, n_fit = NULL, n_weight = NULL, folds = 5L) {
  call <- sys.call()
  if (!inherits(object, "tavik_shepard")) {
    tavik_abort("'object' must be a fit made by shepard_fit()", call)
  }
  n <- object$n_nodes
  d <- object$n_dim
  fold <- check_folds(folds, n, call)
  lim <- shepard_limits(object$engine, d)
  top <- min(lim$cap, n - max(tabulate(fold)) - 1L)
  if (top < lim$n_coef) {
    tavik_abort("too few nodes for cross-validation with this many nodes per fold", call)
  }
  n_fit <- if (is.null(n_fit)) cv_default_counts(object$n_fit, lim$n_coef, top) else
    check_count_grid(n_fit, "n_fit", lim$n_coef, top, call)
  n_weight <- if (is.null(n_weight)) cv_default_counts(object$n_weight, 1L, top) else
    check_count_grid(n_weight, "n_weight", 1L, top, call)
  engine <- if (object$engine == "mdim") "mdim" else "auto"

  pairs <- expand.grid(n_fit = n_fit, n_weight = n_weight)
  sq_err <- matrix(NA_real_, n, nrow(pairs))
  failed <- integer(nrow(pairs))
  uncovered <- integer(nrow(pairs))
  for (k in sort(unique(fold))) {
    test <- fold == k
    for (p in seq_len(nrow(pairs))) {
      res <- tryCatch(withCallingHandlers({
        model <- prepare_shepard(object$x[!test, , drop = FALSE], object$f[!test],
                                 pairs$n_fit[p], pairs$n_weight[p], NULL, engine, call)
        fit <- shepard_fit_model(model, call)
        shepard_evaluate(fit, object$x[test, , drop = FALSE], FALSE, NA_real_, call)
      }, tavik_warning = function(w) invokeRestart("muffleWarning")),
      tavik_error = function(e) NULL)
      if (is.null(res)) {
        failed[p] <- failed[p] + 1L
      } else {
        sq_err[test, p] <- (res - object$f[test])^2
        uncovered[p] <- uncovered[p] + sum(is.na(res))
      }
    }
  }
  scored <- colSums(!is.na(sq_err))
  table <- data.frame(pairs,
                      rmse = sqrt(colSums(sq_err, na.rm = TRUE) / scored),
                      mae = colSums(sqrt(sq_err), na.rm = TRUE) / scored,
                      uncovered = uncovered,
                      failed_folds = failed)
  table$rmse[scored == 0L] <- NA_real_
  table$mae[scored == 0L] <- NA_real_
  best <- if (all(is.na(table$rmse))) c(n_fit = NA_integer_, n_weight = NA_integer_) else {
    b <- which.min(table$rmse)
    c(n_fit = table$n_fit[b], n_weight = table$n_weight[b])
  }
  structure(list(table = table, best = best, folds = fold, k = length(unique(fold))),
            class = "tavik_cv")
}

print.tavik_cv <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat(sprintf("%d-fold cross-validation of n_fit and n_weight\n\n", x$k))
  print(x$table, digits = digits, row.names = FALSE)
  cat(sprintf("\nLowest held-out RMSE: n_fit = %d, n_weight = %d\n", x$best[["n_fit"]],
              x$best[["n_weight"]]))
  invisible(x)
}
