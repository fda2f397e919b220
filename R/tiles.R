# Fits and evaluations on the workers of a future::plan(), in tiles: each
# job carries the part of the problem that its work reads, not all of it,
# so that what a worker receives is about its share of the data.
#
# A fit tile (2-D fits) is a run of rows of the fit's cell grid, with the
# nodes of the rows around it (the halo) and the grid's corner, cell sizes
# and cell count. The worker rebuilds the grid's cells over these nodes,
# which hold the same lists as the whole grid's, and fits the tile's nodes;
# a node whose searches could reach past the halo is fitted again here on
# the whole grid. A predict tile is a strip of the points, cut along their
# last coordinate, with the nodes whose radii of influence reach the strip;
# the worker builds their evaluation index. Either way the results are
# bit-identical to those of the sequential run, whatever the plan.
#
# The number of tiles is the number of the plan's workers, or the option
# tavik.tiles; more tiles when one would exceed the option tavik.tile_nodes
# nodes (fit) or tavik.tile_points points (predict).

# Workers of the plan; 1 when the plan does not say (or says Inf).
plan_workers <- function() {
  w <- tryCatch(suppressWarnings(as.numeric(future::nbrOfWorkers())),
                error = function(e) 1)
  if (length(w) != 1L || !is.finite(w) || w < 1) 1 else w
}

tile_count <- function(n, most) {
  wanted <- chunk_option("tavik.tiles", NA_integer_)
  if (is.na(wanted)) wanted <- plan_workers()
  as.integer(max(1, min(n, max(wanted, ceiling(n / most)))))
}

# Runs job(tile, ctx) for every tile as a future of the plan, each future
# carrying its tile alone, runs meanwhile() (when given) here while they
# run, then hands each result to keep(i, result), in order, and returns
# what meanwhile() returned. A worker that fails (a dead process, a lost
# job) is reported as an error with `call`.
run_tiles <- function(tiles, job, ctx, message, keep, call, meanwhile = NULL) {
  step <- if (requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = length(tiles), message = message)
  } else {
    function(...) invisible(NULL)
  }
  body <- chunk_worker(function(tile, ctx) {
    out <- ctx$job(tile, ctx$ctx)
    ctx$step()
    out
  }, job = job, ctx = ctx, step = step)
  failed <- function(e) {
    tavik_abort(paste0("a worker of the future plan failed while ", message, ": ",
                       conditionMessage(e), "; nothing was changed; check the plan ",
                       "(future::plan()) and its workers, or run sequentially"), call)
  }
  jobs <- vector("list", length(tiles))
  tryCatch({
    for (i in seq_along(tiles)) {
      jobs[[i]] <- future::future(quote(body(tile)), substitute = FALSE,
                                  globals = list(body = body, tile = tiles[[i]]),
                                  packages = "tavik", seed = NULL, lazy = FALSE)
      tiles[i] <- list(NULL)
    }
  }, FutureError = failed)
  extra <- if (is.null(meanwhile)) NULL else meanwhile()
  for (i in seq_along(jobs)) {
    part <- tryCatch(future::value(jobs[[i]]), FutureError = failed)
    jobs[i] <- list(NULL)
    keep(i, part)
  }
  extra
}

# TRUE when the plan's workers are forked from this process (multicore):
# they read its memory in place, so their jobs need carry nothing.
forked_plan <- function() {
  use_future_plan() && inherits(future::plan("next"), "multicore")
}

# TRUE when a prediction under the plan goes out in strips that carry
# their nodes: workers that are not forked.
use_predict_strips <- function() {
  use_future_plan() && !inherits(future::plan("next"), "multicore")
}

# TRUE when a fit of these nodes runs in tiles: a 2-D fit under a plan
# with workers that are not forked, with more nodes than one chunk.
use_fit_tiles <- function(model, chunk) {
  model$engine == "planar" && model$n_nodes > chunk && use_future_plan() && !forked_plan()
}

# radius_sq and coef (internal order, the fit routines' layout) of a fit on
# forked workers: one run of internal positions per job, each fitted on the
# whole grid, which the job reads in place. For a 2-D fit the evaluation
# index's order and its node arrays are made here meanwhile (tree_order,
# gathered).
forked_fit_nodes <- function(prepared, model, n_coef, call) {
  engine <- model$engine
  n <- model$n_nodes
  n_tiles <- tile_count(n, chunk_option("tavik.tile_nodes", 5000000L))
  b <- chunk_bounds(n, as.integer(ceiling(n / n_tiles)))
  status <- integer(length(b$first))
  # The runs follow one another: their results are joined in one pass each
  # (the m-dimensional coefficients are one row per node across the runs).
  radius_parts <- coef_parts <- vector("list", length(b$first))
  keep <- function(i, part) {
    status[i] <<- part$status
    if (part$status != 0L) return()
    radius_parts[[i]] <<- part$radius_sq
    coef_parts[[i]] <<- if (engine == "mdim") matrix(part$coef, ncol = n_coef, byrow = TRUE) else
      part$coef
  }
  job <- function(i, ctx) {
    fit_call(ctx$engine, ctx$prepared, ctx$n_fit, ctx$n_weight, ctx$first[i], ctx$last[i])
  }
  ctx <- list(engine = engine, prepared = prepared, n_fit = model$n_fit,
              n_weight = model$n_weight, first = b$first, last = b$last)
  meanwhile <- if (engine == "planar") function() index_parts(prepared)
  index <- run_tiles(seq_along(b$first), job, ctx, "fitting nodal functions", keep, call,
                     meanwhile = meanwhile)
  failed <- which(status != 0L)
  if (length(failed)) tavik_abort(status_message(status[failed[1]], engine, model$n_dim), call)
  radius_sq <- unlist(radius_parts, use.names = FALSE)
  coef <- if (engine == "mdim") as.vector(do.call(rbind, coef_parts)) else
    unlist(coef_parts, use.names = FALSE)
  list(radius_sq = radius_sq, coef = coef, tree_order = index$order, gathered = index$gathered)
}

# What the evaluation index of a 2-D fit needs of the coordinates alone:
# its order, and the node arrays in that order (made while workers fit).
index_parts <- function(prepared) {
  order <- .Call(tavik_planar_index_order, prepared)
  list(order = order, gathered = .Call(tavik_planar_index_gather, prepared, order))
}

# Values and coverage (with a guard, its fields too; as prepared_evaluate())
# at the rows of pts, on forked workers: strips of about equal counts along
# the last coordinate, each job reading the fit and the points in place and
# evaluating its strip with an index over that strip alone.
forked_evaluate <- function(object, pts, gradient, guard, call = NULL) {
  n_eval <- nrow(pts)
  n_tiles <- tile_count(n_eval, chunk_option("tavik.tile_points", 5000000L))
  along <- pts[, ncol(pts)]
  at <- as.integer(round(seq_len(n_tiles - 1L) * n_eval / n_tiles))
  cuts <- c(-Inf, if (length(at)) sort(along, partial = at)[at], Inf)
  width <- if (gradient) object$n_dim + 1L else 1L
  out <- list(values = matrix(0, n_eval, width), covered = logical(n_eval))
  if (!is.null(guard)) out <- c(out, list(range = matrix(0, n_eval, 2L), grown = logical(n_eval)))
  keep <- function(i, part) {
    if (!length(part$at)) return()
    for (name in names(out)) {
      if (is.matrix(out[[name]])) {
        out[[name]][part$at, ] <<- part[[name]]
      } else {
        out[[name]][part$at] <<- part[[name]]
      }
    }
  }
  job <- function(i, ctx) {
    rows <- which(ctx$along > ctx$cuts[i] & ctx$along <= ctx$cuts[i + 1L])
    if (!length(rows)) return(list(at = rows))
    part <- evaluate_chunk(ctx$engine, ctx$prepared, ctx$pts[rows, , drop = FALSE],
                           ctx$gradient, ctx$guard)
    part$at <- rows
    part
  }
  ctx <- list(engine = object$engine, prepared = object$prepared, pts = pts, along = along,
              cuts = cuts, gradient = gradient, guard = guard)
  run_tiles(seq_len(n_tiles), job, ctx, "evaluating the interpolant", keep, call)
  out
}

# Nodes of each grid row: counts and the internal position of the last
# node of every row (rows hold runs of internal positions).
grid_row_ends <- function(prepared) {
  n_cell <- prepared$n_cell
  head <- prepared$cell_head
  nz <- which(head > 0L)
  counts <- diff(c(head[nz], length(prepared$f) + 1L))
  rows <- (nz - 1L) %/% n_cell + 1L
  per_row <- integer(n_cell)
  s <- rowsum(counts, rows, reorder = TRUE)
  per_row[as.integer(rownames(s))] <- as.integer(s)
  cumsum(per_row)
}

# Rows on either side of a tile that hold the nodes its searches reach, for
# nodes spread as evenly as these: the rows that the worker's check allows
# for a node whose searches go 1.5 times as far as those of uniform nodes.
halo_rows <- function(prepared, n_fit, n_weight) {
  size <- prepared$cell_size
  n <- length(prepared$f)
  per_cell <- n / as.double(prepared$n_cell)^2
  wanted <- max(n_fit, n_weight) + 8
  reach <- 1.5 * sqrt(wanted * size[1] * size[2] / (pi * per_cell))
  layer <- floor(reach / min(size)) + 2
  first <- (layer + 1) * sqrt(sum(size^2))
  as.integer(max(layer, floor(first / size[2]) + 2) + 1)
}

# The fit tiles: a run of rows each, balanced by nodes, with the halo.
fit_tiles <- function(prepared, n_tiles, halo, limit) {
  n_cell <- prepared$n_cell
  n <- length(prepared$f)
  ends <- grid_row_ends(prepared)
  starts <- c(0L, ends[-n_cell]) + 1L
  last_rows <- unique(c(vapply(seq_len(n_tiles - 1L), function(t) {
    as.integer(which.max(ends >= t * n / n_tiles))
  }, 1L), n_cell))
  first_rows <- c(1L, last_rows[-length(last_rows)] + 1L)
  x <- prepared$nodes
  tiles <- list()
  for (t in seq_along(first_rows)) {
    core <- c(starts[first_rows[t]], ends[last_rows[t]])
    if (core[2] < core[1]) next
    rows <- c(max(1L, first_rows[t] - halo), min(n_cell, last_rows[t] + halo))
    span <- starts[rows[1]]:ends[rows[2]]
    shift <- span[1] - 1L
    head <- prepared$cell_head[((rows[1] - 1L) * n_cell + 1L):(rows[2] * n_cell)]
    head[head > 0L] <- head[head > 0L] - shift
    tiles[[length(tiles) + 1L]] <- list(
      nodes = c(x[span], x[n + span]), f = prepared$f[span],
      node_next = prepared$node_next[span] - shift, cell_head = head,
      row_first = rows[1], row_last = rows[2], n_cell = n_cell,
      grid_min = prepared$grid_min, cell_size = prepared$cell_size, limit = limit,
      which = (core[1]:core[2]) - shift, first = core[1])
  }
  tiles
}

fit_tile_job <- function(tile, ctx) {
  out <- .Call(tavik_planar_fit_tile, tile, ctx$n_fit, ctx$n_weight, tile$which)
  out$first <- tile$first
  out
}

# radius_sq and coef (internal order, the fit routines' layout) of a 2-D
# fit, in tiles on the plan's workers.
tiled_fit_nodes <- function(prepared, model, call) {
  n <- model$n_nodes
  n_coef <- 5L
  limit <- as.integer(min(40L, n - 1L))
  halo <- halo_rows(prepared, model$n_fit, model$n_weight)
  n_tiles <- tile_count(n, chunk_option("tavik.tile_nodes", 5000000L))
  # Tiles narrower than a few halos would carry mostly halo.
  n_tiles <- max(1L, min(n_tiles, prepared$n_cell %/% (2L * halo)))
  tiles <- fit_tiles(prepared, n_tiles, halo, limit)
  # The tiles' own nodes follow one another from the first node to the
  # last: their results are joined in one pass each.
  parts <- vector("list", length(tiles))
  keep <- function(i, part) {
    part$status <- NULL
    parts[[i]] <<- part
  }
  # The index's order needs the coordinates only: it is computed here
  # while the workers fit.
  index <- run_tiles(tiles, fit_tile_job, list(n_fit = model$n_fit, n_weight = model$n_weight),
                     "fitting nodal functions", keep, call,
                     meanwhile = function() index_parts(prepared))
  joined <- function(name) unlist(lapply(parts, `[[`, name), use.names = FALSE)
  radius_sq <- joined("radius_sq")
  coef <- joined("coef")
  checked <- joined("checked")
  rm(parts)
  if (length(checked) != n) tavik_abort("the fit tiles did not cover the nodes", call)
  redo <- which(!checked)
  if (length(redo)) {
    whole <- c(prepared[c("nodes", "f", "node_next", "cell_head", "n_cell", "grid_min",
                          "cell_size")],
               list(row_first = 1L, row_last = prepared$n_cell, limit = limit))
    part <- .Call(tavik_planar_fit_tile, whole, model$n_fit, model$n_weight, redo)
    if (part$status != 0L || !all(part$checked)) {
      tavik_abort(status_message(if (part$status != 0L) part$status else 1L, "planar", 2L),
                  call)
    }
    radius_sq[redo] <- part$radius_sq
    coef[rep((redo - 1L) * n_coef, each = n_coef) + seq_len(n_coef)] <- part$coef
  }
  list(radius_sq = radius_sq, coef = coef, tree_order = index$order, gathered = index$gathered,
       redone = length(redo))
}

predict_tile_job <- function(tile, ctx) {
  width <- if (ctx$gradient) ctx$n_dim + 1L else 1L
  m <- nrow(tile$points)
  if (is.null(tile$nodes)) {
    return(list(values = matrix(0, m, width), covered = logical(m), at = tile$at))
  }
  sub <- tile$nodes
  done <- finish_call(ctx$engine, sub, sub$radius_sq, sub$coef)
  prepared <- list(n_dim = ctx$n_dim, n_cell = ctx$n_cell, grid_min = ctx$grid_min,
                   cell_size = ctx$cell_size, radius_max = ctx$radius_max,
                   rank = done$rank, nodes = done$nodes, f = done$f,
                   radius_sq = done$index_radius_sq, coef = done$index_coef,
                   tree_boxes = done$tree_boxes)
  out <- evaluate_call(ctx$engine, prepared, tile$points, ctx$gradient)
  out$at <- tile$at
  out
}

# Values and coverage at the rows of pts (as prepared_evaluate()), in strips
# of points on the plan's workers.
tiled_evaluate <- function(object, pts, gradient, call = NULL) {
  engine <- object$engine
  p <- object$prepared
  d <- object$n_dim
  n_eval <- nrow(pts)
  n_tiles <- tile_count(n_eval, chunk_option("tavik.tile_points", 5000000L))
  # Strips of about equal counts along the last coordinate.
  along <- pts[, d]
  at <- as.integer(round(seq_len(n_tiles - 1L) * n_eval / n_tiles))
  cuts <- if (length(at)) sort(along, partial = at)[at] else double(0)
  strip <- findInterval(along, cuts, left.open = TRUE) + 1L
  tiles <- .Call(tavik_predict_strips, p, pts, strip, n_tiles, engine == "mdim")
  tiles <- tiles[vapply(tiles, function(t) length(t$at) > 0L, TRUE)]
  width <- if (gradient) d + 1L else 1L
  values <- matrix(0, n_eval, width)
  covered <- logical(n_eval)
  keep <- function(i, part) {
    values[part$at, ] <<- part$values
    covered[part$at] <<- part$covered
  }
  ctx <- list(engine = engine, gradient = gradient, n_dim = d, n_cell = p$n_cell,
              grid_min = p$grid_min, cell_size = p$cell_size, radius_max = p$radius_max)
  run_tiles(tiles, predict_tile_job, ctx, "evaluating the interpolant", keep, call)
  list(values = values, covered = covered)
}
