# Counts above the 40-neighbour cap of the 2-D and 3-D routines, and counts
# chosen from the data by cross-validation (n_fit = "auto").
#
# The held-out residuals of a pair of counts on a fold are those of
# shepard_fit() on the other folds' nodes with that pair, evaluated at the
# fold's nodes, bit for bit: each fold is checked and given its n_cell once,
# and every pair is fitted through the same fit as shepard_fit(). With
# clamp = TRUE the values are those predict() gives with clamp = TRUE.

# The largest count the user may give, with either engine choice: in 2-D
# and 3-D the engine "auto" takes counts above the 40 of the 2-D and 3-D
# routines through the m-dimensional ones, up to their cap.
counts_cap <- function(engine_choice, d) shepard_limits("mdim", d)$cap

# The engine that fits counts n_fit, n_weight: the 2-D and 3-D routines
# take at most 40 neighbours, larger counts go to the m-dimensional ones.
counts_engine <- function(engine, n_fit, n_weight) {
  if (engine %in% c("planar", "trivariate") &&
      max(n_fit, n_weight) > shepard_limits(engine, 2L)$cap) "mdim" else engine
}

# Why an engine was used, for print() and summary(); NULL for the usual one.
engine_reason <- function(engine_choice, engine, d) {
  if (engine != "mdim" || !(d %in% 2:3)) return(NULL)
  if (engine_choice == "mdim") return("asked for with engine = \"mdim\"")
  sprintf("counts above the %d-neighbour cap of the %d-D routines",
          shepard_limits("planar", d)$cap, d)
}

is_auto <- function(value) identical(value, "auto")

# Folds 1..k of n nodes without the random number generator: node i goes to
# fold floor(k frac(i phi)) + 1 (phi the golden ratio), which spreads every
# fold over the node order and gives folds of sizes within one of n / k.
spread_folds <- function(n, k) {
  as.integer(floor(((seq_len(n) * 0.6180339887498949) %% 1) * k)) + 1L
}

# Held-out residuals (data minus interpolated value) of the pairs of counts
# (a data frame n_fit, n_weight) on the folds `held` of `fold`. x and f are
# nodes in the fit's coordinates. Returns residuals, an n x pairs matrix (NA
# for nodes not held out, not covered, or of a failed fold), and the number
# of failed folds per pair. The folds run as chunks: on the workers of a
# future plan when one is set.
cv_residuals <- function(x, f, fold, held, pairs, engine_choice, clamp = FALSE) {
  n <- nrow(x)
  resid <- matrix(NA_real_, n, nrow(pairs))
  failed <- integer(nrow(pairs))
  keep <- function(i, part) {
    test <- fold == held[i]
    resid[test, ] <<- part$resid
    failed <<- failed + part$failed
  }
  run_chunks(length(held), chunk_worker(function(i, ctx) {
    cv_fold(ctx$x, ctx$values, ctx$fold == ctx$held[i], ctx$pairs, ctx$engine_choice,
            ctx$clamp)
  }, x = x, values = f, fold = fold, held = held, pairs = pairs, engine_choice = engine_choice,
  clamp = clamp),
  "cross-validating the counts", keep)
  list(resid = resid, failed = failed)
}

# The residuals at the nodes `test` of fits of every pair to the others.
cv_fold <- function(x, f, test, pairs, engine_choice, clamp) {
  train_x <- x[!test, , drop = FALSE]
  train_f <- f[!test]
  test_x <- x[test, , drop = FALSE]
  n <- nrow(train_x)
  d <- ncol(x)
  base <- if (engine_choice == "mdim" || !(d %in% 2:3)) "mdim" else
    if (d == 2L) "planar" else "trivariate"
  resid <- matrix(NA_real_, nrow(test_x), nrow(pairs))
  failed <- rep(1L, nrow(pairs))
  bounds <- column_bounds(train_x)
  # A training set flat in some coordinate cannot be fitted.
  if (any(bounds$upper == bounds$lower)) return(list(resid = resid, failed = failed))
  model <- list(x = train_x, f = train_f, n_nodes = n, n_dim = d,
                n_cell = shepard_defaults(n, d, base, train_x, bounds)$n_cell,
                names = coordinate_names(x))
  # Nodal functions fitted with n_weight <= n_fit do not depend on n_weight,
  # and radii of influence do not depend on n_fit: such a pair takes the
  # nodal functions of a fit of the same n_fit and engine (`full`) and the
  # radii of the cheapest fit with its n_weight.
  full <- list()
  n_coef <- shepard_limits(base, d)$n_coef
  fit_pair <- function(n_fit, n_weight, engine) {
    model$n_fit <- n_fit
    model$n_weight <- n_weight
    model$engine <- engine
    tryCatch(withCallingHandlers(shepard_fit_model(model),
                                 warning = function(w) invokeRestart("muffleWarning")),
             tavik_error = function(e) NULL)
  }
  for (p in seq_len(nrow(pairs))) {
    nf <- as.integer(pairs$n_fit[p])
    nw <- as.integer(pairs$n_weight[p])
    if (max(nf, nw) > min(counts_cap(engine_choice, d), n - 1L)) next
    engine <- counts_engine(base, nf, nw)
    key <- paste(engine, nf)
    reuse <- nw <= nf && !is.null(full[[key]]) && nf > n_coef
    fit <- if (reuse) {
      radii <- fit_pair(n_coef, nw, engine)
      if (is.null(radii)) NULL else with_radii(full[[key]], radii, model, engine)
    } else {
      fit_pair(nf, nw, engine)
    }
    if (is.null(fit)) next
    if (!reuse && nw <= nf) full[[key]] <- fit
    value <- withCallingHandlers(shepard_evaluate(fit, test_x, FALSE, NA_real_, NULL, clamp),
                                 warning = function(w) invokeRestart("muffleWarning"))
    resid[, p] <- f[test] - value
    failed[p] <- 0L
  }
  list(resid = resid, failed = failed)
}

# Per pair: RMSE and mean absolute error over the held-out nodes it covers,
# and the number it leaves uncovered among the held-out nodes.
cv_scores <- function(resid, held_out, failed) {
  scored <- colSums(!is.na(resid))
  rmse <- sqrt(colSums(resid^2, na.rm = TRUE) / scored)
  mae <- colSums(abs(resid), na.rm = TRUE) / scored
  rmse[scored == 0L] <- NA_real_
  mae[scored == 0L] <- NA_real_
  uncovered <- colSums(is.na(resid[held_out, , drop = FALSE])) - 0L
  list(rmse = rmse, mae = mae, uncovered = as.integer(uncovered), failed = failed)
}

# Index of the best pair: among the pairs without a failed fold that leave
# at most 0.2 % of the held-out nodes (at least one) more uncovered than the
# pair that leaves the fewest, the lowest RMSE over the held-out nodes that
# all of them cover (so that no pair gains by leaving the hardest nodes
# uncovered, nor is chosen for holes in its coverage); NA when no pair could
# be scored. `held_out` marks the held-out nodes.
cv_best <- function(resid, failed, held_out) {
  ok <- which(failed == 0L)
  if (!length(ok)) return(NA_integer_)
  uncovered <- colSums(is.na(resid[held_out, ok, drop = FALSE]))
  ok <- ok[uncovered <= min(uncovered) + max(1, 0.002 * sum(held_out))]
  common <- rowSums(is.na(resid[, ok, drop = FALSE])) == 0L
  if (!any(common)) return(NA_integer_)
  sq <- colSums(resid[common, ok, drop = FALSE]^2)
  ok[which.min(sq)]
}

# Held-out points enough to rank the pairs: with more nodes, fewer folds
# are held out (all of them up to 2000 nodes for 5 folds).
auto_held_out <- 2000

# Chooses the counts that are "auto" (n_fit, n_weight or both) by k-fold
# cross-validation over the nodes x (fit coordinates), f. Pairs are tried in
# stages: n_fit over a geometric range up to the cap with n_weight at
# 1.5 n_fit; n_weight over a range from 3 to 1.5 times the best n_fit; then
# each between the best value of its range and that value's neighbours.
# Returns the counts and how they were chosen.
choose_counts <- function(x, f, n_fit, n_weight, engine_choice, clamp = FALSE, k = 5L) {
  n <- nrow(x)
  d <- ncol(x)
  base <- if (engine_choice == "mdim" || !(d %in% 2:3)) "mdim" else "planar"
  n_coef <- shepard_limits(base, d)$n_coef
  defaults <- shepard_defaults(n, d, base)
  k <- min(k, n)
  fold <- spread_folds(n, k)
  held <- seq_len(min(k, max(1L, ceiling(auto_held_out / (n / k)))))
  top <- min(counts_cap(engine_choice, d), n - max(tabulate(fold, k)) - 1L)
  fixed_fit <- if (is_auto(n_fit)) NULL else n_fit
  fixed_weight <- if (is_auto(n_weight)) NULL else n_weight
  fallback <- list(n_fit = if (is.null(fixed_fit)) defaults$n_fit else fixed_fit,
                   n_weight = if (is.null(fixed_weight)) defaults$n_weight else fixed_weight)
  if (top < n_coef || !is.null(fixed_fit) && fixed_fit > top ||
      !is.null(fixed_weight) && fixed_weight > top) {
    return(c(fallback, list(how = "defaults: too few nodes to cross-validate", table = NULL)))
  }
  held_out <- fold %in% held
  in_range <- function(v, lowest) sort(unique(as.integer(pmin(top, pmax(lowest, round(v))))))
  pairs <- data.frame(n_fit = integer(0), n_weight = integer(0))
  resid <- matrix(NA_real_, n, 0L)
  failed <- integer(0)
  try_pairs <- function(nf, nw) {
    if (!length(nf) || !length(nw)) return(cv_best(resid, failed, held_out))
    new <- unique(data.frame(n_fit = as.integer(nf), n_weight = as.integer(nw)))
    new <- new[!paste(new$n_fit, new$n_weight) %in% paste(pairs$n_fit, pairs$n_weight), ,
               drop = FALSE]
    if (nrow(new)) {
      res <- cv_residuals(x, f, fold, held, new, engine_choice, clamp)
      pairs <<- rbind(pairs, new)
      resid <<- cbind(resid, res$resid)
      failed <<- c(failed, res$failed)
    }
    cv_best(resid, failed, held_out)
  }
  # The geometric middles between the best value of a range and its neighbours.
  between <- function(range, value, lowest) {
    at <- match(value, range)
    if (is.na(at)) return(integer(0))
    in_range(sqrt(value * range[pmax(1L, pmin(length(range), at + c(-1L, 1L)))]), lowest)
  }
  fits <- if (is.null(fixed_fit)) {
    in_range(defaults$n_fit * c(0.6, 1, 1.8, 3.2, 5.5, 10), n_coef)
  } else fixed_fit
  b <- try_pairs(fits, if (is.null(fixed_weight)) pmin(top, round(1.5 * fits)) else
    fixed_weight)
  weights <- integer(0)
  if (!is.na(b) && is.null(fixed_weight)) {
    weights <- in_range(c(3, 5, 8, 13, pairs$n_fit[b] * c(0.25, 0.5, 1, 1.5)), 1L)
    b <- try_pairs(pairs$n_fit[b], weights)
  }
  if (!is.na(b) && is.null(fixed_fit)) {
    b <- try_pairs(between(fits, pairs$n_fit[b], n_coef), pairs$n_weight[b])
  }
  if (!is.na(b) && length(weights)) {
    b <- try_pairs(pairs$n_fit[b], between(weights, pairs$n_weight[b], 1L))
  }
  s <- cv_scores(resid, held_out, failed)
  table <- data.frame(pairs, rmse = s$rmse, mae = s$mae, uncovered = s$uncovered,
                      failed_folds = s$failed, row.names = NULL)
  how <- sprintf("%d-fold cross-validation (%d fold%s held out, %d pairs of counts%s)", k,
                 length(held), if (length(held) == 1L) "" else "s", nrow(pairs),
                 if (clamp) ", clamped values" else "")
  if (is.na(b)) {
    return(c(fallback, list(how = "defaults: no pair of counts could be cross-validated",
                            table = table)))
  }
  list(n_fit = pairs$n_fit[b], n_weight = pairs$n_weight[b], how = how, table = table)
}

# A count as given, or an error naming "auto" for any other string.
auto_or_count <- function(value, name, call) {
  if (is.character(value)) {
    tavik_abort(sprintf("'%s' must be a single whole number or \"auto\"", name), call)
  }
  value
}

# The lines print() and summary() give on the engine and the counts.
cat_counts_notes <- function(engine_reason, counts_how, indent) {
  if (!is.null(engine_reason)) {
    cat(sprintf("%sm-dimensional routines: %s\n", indent, engine_reason))
  }
  if (!is.null(counts_how)) cat(sprintf("%scounts chosen by %s\n", indent, counts_how))
}

# The fit `fit` with the radii of influence of `radii`, a fit of the same
# nodes through the same engine, as far as evaluation reads it: the
# evaluation index is built again from the two (in the fit's internal
# order, which depends on the nodes and n_cell only).
with_radii <- function(fit, radii, model, engine) {
  pre <- prepare_call(engine, model$x, model$f, model$n_cell, model$n_dim)
  coef <- fit$coef[pre$order, , drop = FALSE]
  coef <- if (engine == "mdim") as.vector(coef) else as.vector(t(coef))
  done <- finish_call(engine, list(n_dim = model$n_dim, n_cell = model$n_cell,
                                   order = pre$order, nodes = pre$nodes, f = pre$f,
                                   grid_min = pre$grid_min, cell_size = pre$cell_size),
                      radii$radius_sq[pre$order], coef)
  fit$prepared[c("order", "rank", "nodes", "f", "radius_sq", "coef", "radius_max",
                 "tree_boxes", "cell_lists")] <-
    done[c("order", "rank", "nodes", "f", "index_radius_sq", "index_coef", "radius_max",
           "tree_boxes", "cell_lists")]
  fit$check_sample <- fitted_sample(fit$prepared, engine, model$n_nodes, model$n_dim)
  fit$radius_max <- radii$radius_max
  fit$n_weight <- radii$n_weight
  fit
}
