# Duplicated and nearly coinciding nodes, found by sorting the rows
# (O(n log n)): equal rows are adjacent after a lexicographic sort, and so
# are nodes that fall into the same cell of a very fine grid.

# Sorts the rows of a matrix lexicographically (stable, so within a run of
# equal rows the original order is kept). Returns the order and, for each
# sorted row after the first, whether it equals the row before it.
sorted_rows <- function(m) {
  n <- nrow(m)
  ord <- do.call(order, c(lapply(seq_len(ncol(m)), function(j) m[, j]),
                          list(method = "radix")))
  if (n < 2L) return(list(order = ord, same = logical(0)))
  # Column by column: no sorted copy of the whole matrix.
  same <- rep(TRUE, n - 1L)
  for (j in seq_len(ncol(m))) {
    s <- m[ord, j]
    same <- same & s[-1L] == s[-n]
  }
  list(order = ord, same = same)
}

check_duplicate <- function(duplicate, call) {
  if (is.function(duplicate)) return(duplicate)
  choices <- c("error", "mean", "median", "first")
  match_choice(duplicate, choices, "duplicate", call,
               extra = "or a function that merges the values of one node")
}

# Merges the rows of equal coordinates as `duplicate` says: "error" stops
# naming the rows; "mean", "median" or a function combines their values;
# "first" keeps the first. The first row of each run stands for it.
merge_duplicates <- function(nodes, duplicate, call) {
  x <- nodes$x
  if (!.Call(tavik_has_equal_rows, x)) return(nodes)
  rows <- sorted_rows(x)
  if (!any(rows$same)) return(nodes)
  if (is.matrix(nodes$f)) return(merge_field_duplicates(nodes, duplicate, call))
  ord <- rows$order
  later <- ord[c(FALSE, rows$same)]
  group <- cumsum(c(TRUE, !rows$same))
  first <- ord[!c(FALSE, rows$same)]
  repeats <- first[group[c(FALSE, rows$same)]]
  if (identical(duplicate, "error")) {
    by_row <- order(later)
    shown <- by_row[seq_len(min(length(later), 5L))]
    pairs <- sprintf("row %d repeats row %d", nodes$index[later[shown]],
                     nodes$index[repeats[shown]])
    more <- if (length(later) > 5L) sprintf(" (and %d more)", length(later) - 5L) else ""
    tavik_abort(sprintf(paste("'x' has duplicated nodes: %s%s; remove or merge them",
                              "(duplicate = \"mean\", \"median\", \"first\" or a function)"),
                        paste(pairs, collapse = ", "), more), call)
  }
  sizes <- tabulate(group)
  multi <- which(sizes > 1L)
  f <- nodes$f
  if (!identical(duplicate, "first")) {
    fun <- if (is.function(duplicate)) duplicate else
      switch(duplicate, mean = mean, median = stats::median)
    in_multi <- sizes[group] > 1L
    pieces <- split(f[ord[in_multi]], group[in_multi])
    merged <- vapply(pieces, function(v) {
      r <- tryCatch(fun(v), error = function(e) {
        tavik_abort(paste("'duplicate' failed on the values of a duplicated node:",
                          conditionMessage(e)), call)
      })
      if (!(is.numeric(r) || is.logical(r)) || length(r) != 1L || !is.finite(r)) {
        tavik_abort(paste("'duplicate' must return one finite number for the values of each",
                          "duplicated node"), call)
      }
      as.double(r)
    }, double(1), USE.NAMES = FALSE)
    f[first[multi]] <- merged
  }
  keep <- sort(first)
  nodes$x <- x[keep, , drop = FALSE]
  nodes$f <- f[keep]
  nodes$index <- nodes$index[keep]
  if (!is.null(nodes$row_names)) nodes$row_names <- nodes$row_names[keep]
  nodes$merged <- length(later)
  nodes
}

# Nodes closer than this fraction of the extent (in every coordinate)...
near_fraction <- 1e-6
# ...whose values differ by more than this fraction of the range of the data.
near_value_fraction <- 0.01

# Pairs of distinct nodes within near_fraction of the extent in every
# coordinate whose values differ a lot. Two passes over a grid of that
# cell size, the second shifted by half a cell, catch nearly all such pairs.
# `bounds` are the column bounds of x.
near_duplicate_pairs <- function(x, f, bounds = column_bounds(x)) {
  f <- as.matrix(f)
  n <- nrow(x)
  if (n < 2L) return(matrix(integer(0), 0L, 2L))
  # The range of each field, taken only when some pair needs it.
  spread <- NULL
  lo <- bounds$lower
  step <- (bounds$upper - lo) * near_fraction
  cell_of <- function(j, shift, rows = NULL) {
    col <- if (is.null(rows)) x[, j] else x[rows, j]
    floor((col - lo[j]) / step[j] + shift)
  }
  found <- lapply(c(0, 0.5), function(shift) {
    # Only nodes whose cell is also another node's are sorted.
    candidates <- which(.Call(tavik_rows_sharing_cells, x, lo, step, shift))
    cells <- matrix(0, length(candidates), ncol(x))
    for (j in seq_len(ncol(x))) cells[, j] <- cell_of(j, shift, candidates)
    rows <- sorted_rows(cells)
    at <- which(rows$same)
    a <- candidates[rows$order[at]]
    b <- candidates[rows$order[at + 1L]]
    if (length(a) && is.null(spread)) {
      spread <<- vapply(seq_len(ncol(f)), function(j) diff(range(f[, j])), 1)
    }
    far <- rowSums(abs(f[a, , drop = FALSE] - f[b, , drop = FALSE]) >
                     rep(near_value_fraction * spread, each = length(a))) > 0
    cbind(pmin(a, b)[far], pmax(a, b)[far])
  })
  pairs <- unique(do.call(rbind, found))
  pairs[order(pairs[, 1], pairs[, 2]), , drop = FALSE]
}

warn_near_duplicates <- function(nodes, bounds, call) {
  pairs <- near_duplicate_pairs(nodes$x, nodes$f, bounds)
  if (!nrow(pairs)) return(invisible())
  shown <- pairs[seq_len(min(nrow(pairs), 3L)), , drop = FALSE]
  txt <- paste(sprintf("rows %d and %d", nodes$index[shown[, 1]], nodes$index[shown[, 2]]),
               collapse = ", ")
  more <- if (nrow(pairs) > 3L) sprintf(" (and %d more pairs)", nrow(pairs) - 3L) else ""
  tavik_warn(sprintf(paste("nodes nearly coincide but their values differ a lot (%s%s):",
                           "closer than %g of the extent of the nodes, with values more than",
                           "%g%% of the range of 'f' apart; the interpolant becomes very steep",
                           "there; merge or remove them if they measure the same place"),
                     txt, more, near_fraction, 100 * near_value_fraction),
             call, "tavik_near_duplicates")
}
