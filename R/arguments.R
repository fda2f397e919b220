# Choices and warnings shared by the user-facing functions.

# One of `choices`, as match.arg gives it: the first when the argument was
# left at its default, else the unique choice that `value` abbreviates.
match_choice <- function(value, choices, name, call, extra = NULL) {
  if (identical(value, choices)) return(choices[1])
  hit <- if (is.character(value) && length(value) == 1L && !is.na(value) && nzchar(value)) {
    pmatch(value, choices)
  } else NA_integer_
  if (is.na(hit)) {
    tavik_abort(sprintf("'%s' must be one of %s%s", name,
                        paste(dQuote(choices, FALSE), collapse = ", "),
                        if (is.null(extra)) "" else paste0(", ", extra)), call)
  }
  choices[hit]
}

# A warning of class "tavik_warning" that carries the user's call.
tavik_warn <- function(message, call = NULL, class = NULL) {
  cond <- structure(class = c(class, "tavik_warning", "warning", "condition"),
                    list(message = message, call = call))
  warning(cond)
}

# Warns about arguments that reached `...` of a method that uses none.
warn_unused_dots <- function(dots, call) {
  if (!length(dots)) return(invisible())
  nm <- names(dots)
  if (is.null(nm)) nm <- rep("", length(dots))
  shown <- ifelse(nm == "", sprintf("<unnamed argument %d>", seq_along(dots)), sQuote(nm, FALSE))
  tavik_warn(sprintf("argument%s not used and ignored: %s",
                     if (length(dots) == 1L) "" else "s", paste(shown, collapse = ", ")),
             call, "tavik_unused_arguments")
}
