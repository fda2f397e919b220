# Weight callbacks for the grid drivers, built on the two weight routines
# (method and derivative fixed, levels and coordinate from the driver).
alterp_weights <- function(method = 0L, deriv = 0L) {
  function(lev, x) {
    n <- length(lev)
    .C("alterp_", as.integer(method), n, as.double(lev), as.double(x), as.integer(deriv),
       numeric(n), numeric(3 * n), PACKAGE = "tavik")[[6]]
  }
}

splinterp_weights <- function(method = 1L, deriv = 0L) {
  function(lev, x) {
    n <- length(lev)
    .C("splinterp_", as.integer(method), n, as.double(lev), as.double(x), as.integer(deriv),
       numeric(n), PACKAGE = "tavik")[[6]]
  }
}
