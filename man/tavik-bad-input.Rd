\name{tavik-bad-input}
\alias{tavik-bad-input}
\alias{tavik-calling-conventions}
\title{Calling the compiled routines: conventions and what bad input gives}
\description{
How to call the compiled routines of the package from R or C, what the
library guarantees whatever the input, and what the caller must guarantee.
The arguments of every routine are in \link{tavik-planar-routines},
\link{tavik-trivariate-routines}, \link{tavik-mdim-routines} and
\link{tavik-grid-routines}.
}
\section{Calling conventions}{
\itemize{
  \item The numerical routines are registered as \code{.C} routines under
    their own names, with argument types, so that a wrong storage type is
    an R error rather than misread memory; the grid drivers
    \code{grid_int} and \code{grid_int_CB} are \code{.Call} routines.
    Call them with \code{PACKAGE = "tavik"} after \code{library(tavik)}.
  \item The value-only evaluators \code{qs2val_}, \code{qs3val_} and
    \code{qsmval_} return their value as a C function result, which
    \code{.C} discards: from R use the batch routines (\code{shepq2_},
    \code{shepq3_}, \code{shepqm_}) or \code{qs2grd_} and \code{qs3grd_}.
  \item Arrays are passed without their lengths, so the caller supplies them
    at least as long as the counts of the same call imply (\code{n_cell^2}
    cell heads, \code{5 * n} coefficients, \ldots). \code{.C} needs
    \code{NAOK = TRUE} to pass \code{NaN} or \code{Inf}.
  \item The library also exports the reference BLAS (\code{daxpy_},
    \code{dcopy_}, \code{ddot_}, \code{dgemm_}, \code{dgemv_}, \code{dger_},
    \code{dnrm2_}, \code{drot_}, \code{dscal_}, \code{dswap_},
    \code{dtrmm_}, \code{dtrmv_}, \code{dtrsm_}, \code{idamax_}) and LAPACK
    auxiliaries (\code{dlamch_}, \code{dlamc1_} to \code{dlamc5_},
    \code{ilaenv_}, \code{iparmq_}, \code{ieeeck_}, \code{lsame_},
    \code{xerbla_}) under their Fortran names. They are private copies of
    Debian's reference libraries linked in at build time, so they never
    collide with the BLAS that R itself loads; an invalid argument makes a
    BLAS routine return without doing anything, and \code{xerbla_} is
    silent. They are not registered with R: C code reaches them through the
    loaded library (\code{dlsym} on
    \code{getLoadedDLLs()[["tavik"]][["path"]]}).
}
}
\section{What the library guarantees}{
\itemize{
  \item Every numerical routine checks its counts before it touches an
    array. Counts that are zero, negative, \code{NA} or too large give the
    routine's documented failure status (1 for the fits, grid builders and
    batch routines) and write nothing. So does any count whose derived
    array size exceeds \eqn{2^{31} - 1}{2^31 - 1} entries, the most an R
    vector passed through \code{.C} holds: \code{n_cell}^2, \code{n_cell}^3
    and \code{n_cell}^m cells, \code{coef} (5 or 9 times \code{n_nodes},
    \code{n_nodes} times nq in m dimensions), \code{x} (\code{n_dim} times
    \code{n_nodes}), the batch outputs and points (3 or 4 times
    \code{n_eval}, \code{n_dim} times \code{n_eval}), \code{search_work}
    (5 times \code{n_dim}) and the positions that \code{setupm_} and
    \code{rotatem_} address. A search refusing such a count returns node 0
    at distance 0, an evaluator 0 (status 1 from the gradient routines),
    \code{setupm_} and \code{rotatem_} write nothing. Index arithmetic is
    64-bit.
  \item Non-finite data values are refused by every fit (status 1, nothing
    written). Non-finite coordinates give a defined status or output (a
    failure status from a fit; 0, and status 2 from the gradient routines,
    from an evaluation at an infinite point, and at a \code{NaN} point too
    except in m dimensions, where it is \code{NaN}), never a crash, an
    access outside the arrays or an endless loop. A weight that rounds
    below zero just inside a radius of influence counts as zero.
  \item Fits and evaluations may run concurrently on separate arrays, and
    any number of evaluations may share one fit (each m-dimensional
    evaluation with its own \code{search_work}).
  \item The grid drivers reject malformed R objects with an R error that
    names the argument, and an error raised in a callback propagates; the
    session stays usable.
  \item The R functions check their arguments and say what is wrong; among
    others they refuse, before fitting, coordinates so large or so small
    that the products of squared distances the interpolant forms would
    overflow or underflow (the message says to rescale), more than 12
    dimensions, and \code{n_cell} with more than 64 cells per node.
}
}
\section{What the caller must guarantee}{
\code{.C} passes no lengths, so every array must be at least as long as the
counts of the same call imply (\code{cell_head} holds \code{n_cell}^d
entries, \code{coef} \code{5 * n_nodes} in two dimensions, and so on), and
the grid arrays handed to a search or an evaluation must be the unchanged
output of a successful \code{store*_} or fit.
}
\seealso{
\code{\link{shepard_fit}} and \code{\link{grid_interp}}, which call these
routines for you.
}
\examples{
# Fit 2-D nodes and evaluate value and gradient at two points in one call.
set.seed(1)
n <- 100L; x <- runif(n); y <- runif(n); f <- sin(4 * x) * y
xe <- c(0.3, 0.7); ye <- c(0.4, 0.7); m <- length(xe)
nc <- 6L                                          # cells per side
r <- .C("shepq2g_", n, x, y, f, m, xe, ye, f_eval = double(3 * m), 13L, 19L, nc,
        integer(nc^2), integer(n), 0, 0, 0, 0, 0, double(n), double(5 * n),
        status = 0L, PACKAGE = "tavik")
if (r$status == 0) matrix(r$f_eval, ncol = 3)     # value, d/dx, d/dy

# A negative count is refused with the failure status, nothing written.
.C("shepq2g_", n, x, y, f, m, xe, ye, f_eval = double(3 * m), 13L, 19L, -1L,
   integer(1), integer(n), 0, 0, 0, 0, 0, double(n), double(5 * n),
   status = 0L, PACKAGE = "tavik")$status
}
\keyword{interface}
