# Errors and warnings of the user-facing functions. Every failure is an
# error of class "tavik_error" that carries the call of the user's function,
# so messages read "Error in shepard_fit(x, f): 'x' must ...".

tavik_abort <- function(message, call = NULL, class = NULL) {
  cond <- structure(
    class = c(class, "tavik_error", "error", "condition"),
    list(message = message, call = call)
  )
  stop(cond)
}

# A warning of class "tavik_warning" that carries the user's call.
tavik_warn <- function(message, call = NULL, class = NULL) {
  cond <- structure(class = c(class, "tavik_warning", "warning", "condition"),
                    list(message = message, call = call))
  warning(cond)
}

# A few indices of a logical vector for messages, e.g. "3, 7 and 12".
which_list <- function(idx, max_shown = 5L) {
  shown <- idx[seq_len(min(length(idx), max_shown))]
  txt <- if (length(shown) == 1L) {
    as.character(shown)
  } else {
    paste(paste(shown[-length(shown)], collapse = ", "), "and", shown[length(shown)])
  }
  if (length(idx) > max_shown) paste0(txt, " (and ", length(idx) - max_shown, " more)") else txt
}

status_message <- function(status, engine, d) {
  switch(as.character(status),
         "1" = "the fit routine rejected the counts 'n_fit', 'n_weight' or 'n_cell'",
         "2" = paste("two nodes coincide or are too close to be told apart;",
                     "remove or merge the duplicated rows of 'x'"),
         "3" = if (d == 1L) {
           paste("the nodes are too unevenly spread: the least-squares fit of a quadratic",
                 "at some node is too ill-conditioned")
         } else {
           paste0("the nodes are degenerate: they lie on (or very close to) a ",
                  if (d == 2L) "line" else "line or plane",
                  ", so a quadratic cannot be fitted at some node; the nodes must spread ",
                  "out in all ", d, " dimensions (if they do, rescale the coordinates ",
                  "to similar ranges)")
         },
         "4" = paste("not enough memory for the evaluation points; evaluate them in",
                     "smaller batches"),
         sprintf("the fit routine failed with unexpected status %d", status))
}
