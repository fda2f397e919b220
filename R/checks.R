# Argument checks shared by the user-facing functions: counts, flags,
# choices, coordinate matrices and the dots nobody uses. Failures go
# through tavik_abort() (conditions.R).

# A single whole number within [lower, upper]; returns it as integer.
check_count <- function(value, name, lower, upper = .Machine$integer.max, call = NULL,
                        upper_reason = NULL) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || !is.finite(value) ||
      value != round(value)) {
    tavik_abort(sprintf("'%s' must be a single whole number", name), call)
  }
  if (value < lower) {
    tavik_abort(sprintf("'%s' must be at least %d, not %s", name, lower, format(value)), call)
  }
  if (value > upper) {
    reason <- if (is.null(upper_reason)) "" else paste0(" (", upper_reason, ")")
    tavik_abort(sprintf("'%s' must be at most %d%s, not %s", name, upper, reason,
                        format(value)), call)
  }
  as.integer(value)
}

# Coordinates as a double matrix with one row per point. Accepts a numeric
# matrix, a data frame of numeric columns, or a numeric vector (one column).
as_coordinate_matrix <- function(value, name, call = NULL) {
  if (is.data.frame(value)) {
    numeric_cols <- vapply(value, is.numeric, logical(1))
    if (!all(numeric_cols)) {
      tavik_abort(sprintf("'%s' must have numeric columns only; not numeric: %s", name,
                          non_numeric_list(value[!numeric_cols], names(value)[!numeric_cols])),
                  call)
    }
    value <- as.matrix(value)
    # as.matrix() makes a logical matrix of a data frame without rows.
    if (!nrow(value)) storage.mode(value) <- "double"
    if (!is.numeric(value)) {
      tavik_abort(sprintf("'%s' must have numeric columns only", name), call)
    }
  }
  if (!is.numeric(value)) {
    tavik_abort(sprintf("'%s' must be a numeric matrix or a data frame of numeric columns%s",
                        name, if (is.null(dim(value)) && !is.list(value)) {
                          paste0(", not ", describe_class(value),
                                 conversion_advice(value, "the coordinates"))
                        } else ""), call)
  }
  if (is.null(dim(value))) {
    value <- matrix(value, ncol = 1L)
  } else if (length(dim(value)) != 2L) {
    tavik_abort(sprintf("'%s' must be a matrix, not an array with %d dimensions", name,
                        length(dim(value))), call)
  }
  storage.mode(value) <- "double"
  value
}

# Rows of a coordinate matrix that hold a non-finite value. A finite sum
# (no copy of m) proves there are none; an overflowing one is looked into.
nonfinite_rows <- function(m) {
  if (length(m) == 0L || is.double(m) && is.finite(sum(m))) return(integer(0))
  which(rowSums(!is.finite(m)) > 0)
}

# Smallest and largest value of each column of a matrix, named by its
# column names as apply(m, 2L, min) names them; in one compiled pass for a
# double matrix without NaN, else one column at a time.
column_bounds <- function(m) {
  both <- if (is.double(m) && is.matrix(m)) .Call(tavik_column_bounds, m)
  if (!is.null(both)) {
    lower <- both[[1L]]
    upper <- both[[2L]]
  } else {
    lower <- upper <- double(ncol(m))
    for (j in seq_len(ncol(m))) {
      r <- range(m[, j])
      lower[j] <- r[1L]
      upper[j] <- r[2L]
    }
  }
  names(lower) <- names(upper) <- colnames(m)
  list(lower = lower, upper = upper)
}

# What a non-numeric value is, for messages: "a factor", "a Date", ...
describe_class <- function(v) {
  if (is.factor(v)) return("a factor")
  if (inherits(v, "Date")) return("a Date")
  if (inherits(v, "POSIXt")) return("a date-time (POSIXct)")
  if (inherits(v, "difftime")) return("a time difference (difftime)")
  if (is.character(v)) return("character")
  paste0("of class ", paste(sQuote(class(v), FALSE), collapse = "/"))
}

# How to make such values numeric, after a '; ' (or "").
conversion_advice <- function(v, what) {
  if (inherits(v, "Date")) {
    return(sprintf("; convert %s with as.numeric(), which counts days since 1970-01-01", what))
  }
  if (inherits(v, "POSIXt")) {
    return(sprintf("; convert %s with as.numeric(), which counts seconds since 1970-01-01 UTC", what))
  }
  if (inherits(v, "difftime")) {
    return(sprintf("; convert %s with as.numeric() and the units you want", what))
  }
  if (is.factor(v)) {
    return(sprintf("; if its levels are numbers, convert %s with as.numeric(as.character())",
                   what))
  }
  ""
}

# "'a' (a factor), 'when' (a Date: convert ...)" for non-numeric columns.
non_numeric_list <- function(cols, names) {
  paste(vapply(seq_along(cols), function(i) {
    v <- cols[[i]]
    advice <- conversion_advice(v, "it")
    sprintf("%s (%s%s)", sQuote(names[i], FALSE), describe_class(v),
            if (nzchar(advice)) paste0(":", substring(advice, 2L)) else "")
  }, character(1)), collapse = ", ")
}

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

check_flag <- function(value, name, call) {
  if (!is.logical(value) || length(value) != 1L || is.na(value)) {
    tavik_abort(sprintf("'%s' must be TRUE or FALSE", name), call)
  }
  value
}
