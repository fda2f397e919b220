# k-fold cross-validation of the counts n_fit and n_weight: every pair of a
# small grid is fitted on all folds but one and scored on the fold left
# out (through cv_residuals() of counts.R). Points of a held-out fold that
# no radius of influence covers are counted, not scored.

# A grid around the defaults, within what a fit on the training folds
# allows.
cv_default_counts <- function(default, lowest, top) {
  as.integer(sort(unique(pmin(top, pmax(lowest, round(default * c(0.7, 1, 1.5, 2.3, 3.5,
                                                                  5.5)))))))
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
  # Fits with counts above 40 in 2-D and 3-D use the m-dimensional routines
  # without being asked to; every pair then goes to the engine its counts need.
  asked <- object$engine_asked
  engine_choice <- if (identical(asked, "mdim") || is.null(asked) && object$engine == "mdim")
    "mdim" else "auto"
  lim <- shepard_limits(if (engine_choice == "mdim" || !(d %in% 2:3)) "mdim" else "planar", d)
  top <- min(counts_cap(engine_choice, d), n - max(tabulate(fold)) - 1L)
  if (top < lim$n_coef) {
    tavik_abort("too few nodes for cross-validation with this many nodes per fold", call)
  }
  n_fit <- if (is.null(n_fit)) cv_default_counts(object$n_fit, lim$n_coef, top) else
    check_count_grid(n_fit, "n_fit", lim$n_coef, top, call)
  n_weight <- if (is.null(n_weight)) cv_default_counts(object$n_weight, 1L, top) else
    check_count_grid(n_weight, "n_weight", 1L, top, call)

  pairs <- expand.grid(n_fit = n_fit, n_weight = n_weight)
  held <- sort(unique(fold))
  res <- cv_residuals(object$x, object$f, fold, held, pairs, engine_choice,
                      isTRUE(object$clamp))
  s <- cv_scores(res$resid, rep(TRUE, n), res$failed)
  table <- data.frame(pairs, rmse = s$rmse, mae = s$mae, uncovered = s$uncovered,
                      failed_folds = s$failed)
  b <- cv_best(res$resid, res$failed, rep(TRUE, n))
  best <- if (is.na(b)) c(n_fit = NA_integer_, n_weight = NA_integer_) else
    c(n_fit = table$n_fit[b], n_weight = table$n_weight[b])
  colnames(res$resid) <- sprintf("%d/%d", pairs$n_fit, pairs$n_weight)
  rownames(res$resid) <- object$row_names
  held_out <- data.frame(observed = object$f,
                         predicted = if (is.na(b)) NA_real_ else object$f - res$resid[, b],
                         residual = if (is.na(b)) NA_real_ else res$resid[, b],
                         fold = fold, row.names = object$row_names)
  structure(list(table = table, best = best, held_out = held_out, residuals = res$resid,
                 folds = fold, k = length(held)),
            class = "tavik_cv")
}

print.tavik_cv <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat(sprintf("%d-fold cross-validation of n_fit and n_weight\n\n", x$k))
  print(x$table, digits = digits, row.names = FALSE)
  cat(sprintf("\nLowest held-out RMSE: n_fit = %d, n_weight = %d\n", x$best[["n_fit"]],
              x$best[["n_weight"]]))
  cat("Held-out residual of every node: $held_out (this pair), $residuals (every pair)\n")
  invisible(x)
}
