# The chunk runner of long fits and predictions: between chunks R can be
# interrupted, progress is reported through progressr (when installed), and
# with a future::plan() other than sequential the chunks go to the plan's
# workers through future.apply. Chunk sizes can be set with the options
# tavik.fit_chunk (nodes) and tavik.predict_chunk (points).

# A chunk size option: a whole number of at least 1, or Inf (one chunk);
# sizes above the integer range mean one chunk too. Unset, the default as
# it is.
chunk_option <- function(name, default) {
  value <- getOption(name)
  if (is.null(value)) return(default)
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || value < 1 ||
      (is.finite(value) && value != round(value))) {
    tavik_abort(sprintf("option '%s' must be a whole number of at least 1 (or Inf), not %s",
                        name, paste(format(value), collapse = " ")), NULL)
  }
  as.integer(min(value, .Machine$integer.max))
}

# Points per node of the fit from which a prediction goes out to workers
# that are not forked: the option tavik.strip_ratio, a number of at least 0
# (Inf: never); unset, 2.
strip_ratio <- function() {
  value <- getOption("tavik.strip_ratio")
  if (is.null(value)) return(2)
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || value < 0) {
    tavik_abort(sprintf("option 'tavik.strip_ratio' must be a number of at least 0, not %s",
                        paste(format(value), collapse = " ")), NULL)
  }
  as.double(value)
}

# TRUE when the user has set a future plan with workers of its own.
use_future_plan <- function() {
  isNamespaceLoaded("future") && !inherits(future::plan(), "sequential") &&
    requireNamespace("future.apply", quietly = TRUE)
}

# Runs work(i) for i = 1..n_chunks and returns the results in order, or,
# given keep, hands each result to keep(i, result) in order and returns
# nothing (run one after another, only one result is held at a time). More
# than one chunk reports progress through progressr and, under a future
# plan, runs on the plan's workers (here = TRUE: in this process all the same).
run_chunks <- function(n_chunks, work, message, keep = NULL, here = FALSE) {
  if (n_chunks <= 1L) {
    if (is.null(keep)) return(list(work(1L)))
    keep(1L, work(1L))
    return(invisible(NULL))
  }
  step <- if (requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = n_chunks, message = message)
  } else {
    function(...) invisible(NULL)
  }
  body <- chunk_worker(function(i, ctx) {
    out <- ctx$work(i)
    ctx$step()
    out
  }, work = work, step = step)
  if (!here && use_future_plan()) {
    parts <- future.apply::future_lapply(seq_len(n_chunks), body, future.seed = NULL)
    if (is.null(keep)) return(parts)
    for (i in seq_len(n_chunks)) {
      keep(i, parts[[i]])
      parts[i] <- list(NULL)
    }
  } else {
    if (is.null(keep)) return(lapply(seq_len(n_chunks), body))
    for (i in seq_len(n_chunks)) keep(i, body(i))
  }
  invisible(NULL)
}

# A job function(i) that runs fun(i, ctx) with ctx = list(...), and whose
# environment holds nothing else, so that a future ships only ctx to its
# worker.
chunk_worker <- function(fun, ...) {
  environment(fun) <- asNamespace("tavik")
  chunk_job(fun, list(...))
}

# Forcing the arguments drops the promises, which would carry their
# environments along.
chunk_job <- function(fun, ctx) {
  force(fun)
  force(ctx)
  function(i) fun(i, ctx)
}

# Bounds in doubles: first + size - 1 may exceed the integer range.
chunk_bounds <- function(n, size) {
  first <- seq(1, n, by = as.double(size))
  list(first = as.integer(first), last = as.integer(pmin(first + (size - 1), n)))
}
