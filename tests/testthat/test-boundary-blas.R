# The BLAS/LAPACK routines that the library exports, called inside this R
# process (which has R's own BLAS loaded) through their dynamic symbols: a
# small helper library, compiled here, looks each name up in the loaded
# tavik.so and calls it. Nothing is registered for them in tavik.so itself.
shim_source <- '
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void *routine(char **path, const char *name) {
  void *lib = dlopen(path[0], RTLD_NOW | RTLD_NOLOAD);
  if (lib == NULL) return NULL;
  void *f = dlsym(lib, name);
  dlclose(lib);  /* tavik.so stays loaded: R holds its own handle */
  return f;
}

/* Whether the library has `name` and it is not the symbol that the process
   resolves globally (R\'s own BLAS for the BLAS names). */
void shim_own_symbol(char **path, char **name, int *found, int *differs) {
  void *f = routine(path, name[0]);
  *found = f != NULL;
  *differs = f != NULL && f != dlsym(RTLD_DEFAULT, name[0]);
}

typedef void dgemm_t(const char *, const char *, const int *, const int *, const int *,
                     const double *, const double *, const int *, const double *,
                     const int *, const double *, double *, const int *, size_t, size_t);
void shim_dgemm(char **path, char **ta, char **tb, int *m, int *n, int *k, double *alpha,
                double *a, int *lda, double *b, int *ldb, double *beta, double *c,
                int *ldc) {
  dgemm_t *f = (dgemm_t *)routine(path, "dgemm_");
  if (f) f(ta[0], tb[0], m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, 1, 1);
}

typedef void dgemv_t(const char *, const int *, const int *, const double *, const double *,
                     const int *, const double *, const int *, const double *, double *,
                     const int *, size_t);
void shim_dgemv(char **path, char **trans, int *m, int *n, double *alpha, double *a,
                int *lda, double *x, int *incx, double *beta, double *y, int *incy) {
  dgemv_t *f = (dgemv_t *)routine(path, "dgemv_");
  if (f) f(trans[0], m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
}

typedef void daxpy_t(const int *, const double *, const double *, const int *, double *,
                     const int *);
void shim_daxpy(char **path, int *n, double *da, double *x, int *incx, double *y, int *incy) {
  daxpy_t *f = (daxpy_t *)routine(path, "daxpy_");
  if (f) f(n, da, x, incx, y, incy);
}

typedef void dtrsm_t(const char *, const char *, const char *, const char *, const int *,
                     const int *, const double *, const double *, const int *, double *,
                     const int *, size_t, size_t, size_t, size_t);
void shim_dtrsm(char **path, char **side, char **uplo, char **transa, char **diag, int *m,
                int *n, double *alpha, double *a, int *lda, double *b, int *ldb) {
  dtrsm_t *f = (dtrsm_t *)routine(path, "dtrsm_");
  if (f) f(side[0], uplo[0], transa[0], diag[0], m, n, alpha, a, lda, b, ldb, 1, 1, 1, 1);
}

/* Calls xerbla_ with its standard and with null arguments, and counts what
   reaches the standard output and error meanwhile. */
typedef void xerbla_t(const char *, const int *, size_t);
void shim_xerbla(char **path, char **name, int *info, int *returned, int *printed) {
  xerbla_t *f = (xerbla_t *)routine(path, "xerbla_");
  *returned = 0;
  *printed = -1;
  if (f == NULL) return;
  FILE *sink = tmpfile();
  if (sink == NULL) return;
  fflush(stdout);
  fflush(stderr);
  int out = dup(1), err = dup(2);
  dup2(fileno(sink), 1);
  dup2(fileno(sink), 2);
  f(name[0], info, 6);
  f(NULL, NULL, 0);
  fflush(stdout);
  fflush(stderr);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  *returned = 1;
  fseek(sink, 0, SEEK_END);
  *printed = (int)ftell(sink);
  fclose(sink);
}

typedef double dlamch_t(const char *, size_t);
void shim_dlamch(char **path, char **letters, int *n, double *out) {
  dlamch_t *f = (dlamch_t *)routine(path, "dlamch_");
  for (int i = 0; f && i < *n; ++i) out[i] = f(letters[i], 1);
}

typedef void dlamc1_t(int *, int *, int *, int *);
void shim_dlamc1(char **path, int *out) {
  dlamc1_t *f = (dlamc1_t *)routine(path, "dlamc1_");
  if (f) f(out, out + 1, out + 2, out + 3);
}

typedef void dlamc2_t(int *, int *, int *, double *, int *, double *, int *, double *);
void shim_dlamc2(char **path, int *ints, double *reals) {
  dlamc2_t *f = (dlamc2_t *)routine(path, "dlamc2_");
  if (f) f(ints, ints + 1, ints + 2, reals, ints + 3, reals + 1, ints + 4, reals + 2);
}

typedef double dlamc3_t(const double *, const double *);
void shim_dlamc3(char **path, double *a, double *b, double *out) {
  dlamc3_t *f = (dlamc3_t *)routine(path, "dlamc3_");
  if (f) *out = f(a, b);
}

typedef void dlamc4_t(int *, const double *, const int *);
void shim_dlamc4(char **path, double *start, int *base, int *emin) {
  dlamc4_t *f = (dlamc4_t *)routine(path, "dlamc4_");
  if (f) f(emin, start, base);
}

typedef void dlamc5_t(const int *, const int *, const int *, const int *, int *, double *);
void shim_dlamc5(char **path, int *beta, int *p, int *emin, int *ieee, int *emax,
                 double *rmax) {
  dlamc5_t *f = (dlamc5_t *)routine(path, "dlamc5_");
  if (f) f(beta, p, emin, ieee, emax, rmax);
}

typedef int lsame_t(const char *, const char *, size_t, size_t);
void shim_lsame(char **path, char **a, char **b, int *out) {
  lsame_t *f = (lsame_t *)routine(path, "lsame_");
  if (f) *out = f(a[0], b[0], 1, 1);
}

/* ilaenv_ and iparmq_ have the same shape of argument list; `which` names
   the one to call. */
typedef int ilaenv_t(const int *, const char *, const char *, const int *, const int *,
                     const int *, const int *, size_t, size_t);
void shim_ilaenv(char **path, char **which, int *ispec, char **name, char **opts, int *n,
                 int *out) {
  ilaenv_t *f = (ilaenv_t *)routine(path, which[0]);
  size_t ln = 0, lo = 0;
  while (name[0][ln]) ++ln;
  while (opts[0][lo]) ++lo;
  if (f) *out = f(ispec, name[0], opts[0], n, n + 1, n + 2, n + 3, ln, lo);
}

typedef int ieeeck_t(const int *, const float *, const float *);
void shim_ieeeck(char **path, int *ispec, int *out) {
  ieeeck_t *f = (ieeeck_t *)routine(path, "ieeeck_");
  const float zero = 0.0f, one = 1.0f;
  if (f) *out = f(ispec, &zero, &one);
}
'

# Builds the helper library once per R session.
shim <- local({
  built <- NULL
  function() {
    if (is.null(built)) {
      dir <- tempfile("tavik-shim-")
      dir.create(dir)
      src <- file.path(dir, "tavikshim.c")
      writeLines(shim_source, src)
      out <- system2(file.path(R.home("bin"), "R"),
                     c("CMD", "SHLIB", "-o", shQuote(file.path(dir, "tavikshim.so")),
                       shQuote(src)),
                     stdout = TRUE, stderr = TRUE)
      so <- file.path(dir, "tavikshim.so")
      if (!file.exists(so)) stop(paste(out, collapse = "\n"))
      dyn.load(so)
      built <<- so
    }
    built
  }
})

tavik_path <- function() getLoadedDLLs()[["tavik"]][["path"]]
shim_call <- function(name, ...) {
  shim()
  .C(name, tavik_path(), ..., PACKAGE = "tavikshim")
}

naive_product <- function(a, b) {
  out <- matrix(0, nrow(a), ncol(b))
  for (i in seq_len(nrow(a))) for (j in seq_len(ncol(b))) for (l in seq_len(ncol(a)))
    out[i, j] <- out[i, j] + a[i, l] * b[l, j]
  out
}

test_that("the BLAS names resolve to the library's own routines, not R's BLAS", {
  for (name in c("dgemm_", "dgemv_", "daxpy_", "dtrsm_", "ddot_", "xerbla_", "lsame_",
                 "dlamch_", "dlamc1_", "ilaenv_")) {
    res <- shim_call("shim_own_symbol", name, found = 0L, differs = 0L)
    expect_equal(res$found, 1L, info = name)
    expect_equal(res$differs, 1L, info = name)
  }
})

test_that("dgemm_ computes the product and ignores invalid arguments", {
  set.seed(20261221)
  m <- 3L; n <- 4L; k <- 5L
  a <- matrix(rnorm(m * k), m, k)
  b <- matrix(rnorm(k * n), k, n)
  c0 <- matrix(rnorm(m * n), m, n)
  cases <- list(list(ta = "N", tb = "N", a = a, b = b),
                list(ta = "T", tb = "N", a = t(a), b = b),
                list(ta = "n", tb = "c", a = a, b = t(b)),
                list(ta = "C", tb = "t", a = t(a), b = t(b)))
  for (cs in cases) {
    res <- shim_call("shim_dgemm", cs$ta, cs$tb, m, n, k, 2, cs$a, nrow(cs$a), cs$b,
                     nrow(cs$b), -1, c = c0, m)
    expect_equal(matrix(res$c, m, n), 2 * naive_product(a, b) - c0,
                 tolerance = 1e-13, info = paste0(cs$ta, cs$tb))
  }
  # Invalid: a transpose letter, a negative size, too small leading
  # dimensions of A, B and C. R's own error handler must not be reached and
  # C must stay as it was.
  invalid <- list(list(ta = "X", m = m, n = n, k = k, lda = m, ldb = k, ldc = m),
                  list(ta = "N", m = -1L, n = n, k = k, lda = m, ldb = k, ldc = m),
                  list(ta = "N", m = m, n = n, k = -2L, lda = m, ldb = k, ldc = m),
                  list(ta = "N", m = m, n = n, k = k, lda = m - 1L, ldb = k, ldc = m),
                  list(ta = "N", m = m, n = n, k = k, lda = m, ldb = k - 1L, ldc = m),
                  list(ta = "N", m = m, n = n, k = k, lda = m, ldb = k, ldc = m - 1L))
  for (cs in invalid) {
    res <- shim_call("shim_dgemm", cs$ta, "N", cs$m, cs$n, cs$k, 1, a, cs$lda, b, cs$ldb, 0,
                     c = c0, cs$ldc)
    expect_identical(res$c, c0)
  }
})

test_that("dgemv_, daxpy_ and dtrsm_ compute and ignore invalid arguments", {
  set.seed(7)
  a <- matrix(rnorm(12), 4, 3)
  x <- rnorm(4)
  y0 <- rnorm(3)
  res <- shim_call("shim_dgemv", "T", 4L, 3L, 0.5, a, 4L, x, 1L, 2, y = y0, 1L)
  expect_equal(res$y, drop(0.5 * crossprod(a, x) + 2 * y0), tolerance = 1e-14)
  res <- shim_call("shim_dgemv", "N", 4L, 3L, 1, a, 3L, x, 1L, 0, y = y0, 1L)  # lda < m
  expect_identical(res$y, y0)
  res <- shim_call("shim_dgemv", "N", 4L, 3L, 1, a, 4L, x, 0L, 0, y = y0, 1L)  # incx = 0
  expect_identical(res$y, y0)

  y <- rnorm(6)
  res <- shim_call("shim_daxpy", 3L, -2, x, 1L, y = y, 2L)
  expect_equal(res$y, y - 2 * c(x[1], 0, x[2], 0, x[3], 0))
  res <- shim_call("shim_daxpy", -1L, -2, x, 1L, y = y, 1L)
  expect_identical(res$y, y)

  u <- matrix(0, 3, 3)
  u[upper.tri(u, diag = TRUE)] <- rnorm(6)
  diag(u) <- c(2, 3, 4)
  b <- matrix(rnorm(6), 3, 2)
  res <- shim_call("shim_dtrsm", "L", "U", "N", "N", 3L, 2L, 1.5, u, 3L, b = b, 3L)
  expect_equal(u %*% matrix(res$b, 3, 2), 1.5 * b, tolerance = 1e-13)
  res <- shim_call("shim_dtrsm", "L", "U", "N", "N", 3L, 2L, 1.5, u, 2L, b = b, 3L)  # lda < m
  expect_identical(res$b, b)
  res <- shim_call("shim_dtrsm", "L", "U", "N", "Q", 3L, 2L, 1.5, u, 3L, b = b, 3L)
  expect_identical(res$b, b)
})

test_that("xerbla_ returns at once and prints nothing", {
  for (info in c(-1L, 0L, 1L, 13L)) {
    res <- shim_call("shim_xerbla", "DGEMM ", info, returned = 0L, printed = -1L)
    expect_equal(res$returned, 1L)
    expect_equal(res$printed, 0L)
  }
})

test_that("the machine parameters agree with dlamch_ and with .Machine", {
  letters8 <- c("B", "N", "R", "E", "M", "U", "L", "O")
  lamch <- shim_call("shim_dlamch", letters8, length(letters8), out = double(8))$out
  names(lamch) <- letters8
  expect_identical(shim_call("shim_dlamch", tolower(letters8), 8L, out = double(8))$out,
                   unname(lamch))

  c1 <- shim_call("shim_dlamc1", out = integer(4))$out
  c2 <- shim_call("shim_dlamc2", ints = integer(5), reals = double(3))
  ints <- c2$ints  # beta, t, rnd, emin, emax
  reals <- c2$reals  # eps, rmin, rmax
  expect_equal(c1, c(as.integer(lamch[["B"]]), as.integer(lamch[["N"]]), 1L, 1L))
  expect_equal(ints, c(c1[1:3], as.integer(lamch[["M"]]), as.integer(lamch[["L"]])))
  expect_identical(reals, unname(lamch[c("E", "U", "O")]))

  expect_equal(ints[1], .Machine$double.base)
  expect_equal(ints[2], .Machine$double.digits)
  expect_identical(reals[1], .Machine$double.eps / 2)
  expect_equal(ints[4], .Machine$double.min.exp + 1L)  # exponent of 0.1...b form
  expect_identical(reals[2], .Machine$double.xmin)
  expect_equal(ints[5], .Machine$double.max.exp)
  expect_identical(reals[3], .Machine$double.xmax)

  expect_identical(shim_call("shim_dlamc3", 1, .Machine$double.eps / 2, out = 0)$out, 1)
  expect_equal(shim_call("shim_dlamc4", 1 + .Machine$double.eps, 2L, emin = 0L)$emin, ints[4])
  c5 <- shim_call("shim_dlamc5", ints[1], ints[2], ints[4], 1L, emax = 0L, rmax = 0)
  expect_equal(c5$emax, ints[5])
  expect_identical(c5$rmax, reals[3])
})

test_that("lsame_, ilaenv_, iparmq_ and ieeeck_ answer like the reference", {
  same <- function(a, b) shim_call("shim_lsame", a, b, out = -1L)$out != 0L
  expect_true(same("a", "A"))
  expect_true(same("T", "t"))
  expect_false(same("N", "T"))

  ilaenv <- function(ispec, name, opts, n)
    shim_call("shim_ilaenv", "ilaenv_", as.integer(ispec), name, opts, as.integer(n), out = 0L)$out
  nb <- ilaenv(1, "DGETRF", " ", c(500, 500, -1, -1))
  expect_gt(nb, 1L)
  expect_equal(ilaenv(1, "dgetrf", " ", c(500, 500, -1, -1)), nb)
  expect_equal(ilaenv(10, "DSTEVR", "", c(0, 0, 0, 0)), 1L)
  expect_equal(ilaenv(99, "DGETRF", " ", c(1, 1, 1, 1)), -1L)
  # ilaenv_ hands ispec 12 to 16 to iparmq_.
  nmin <- shim_call("shim_ilaenv", "iparmq_", 12L, "DHSEQR", "SV",
                    c(600L, 1L, 600L, 100000L), out = 0L)$out
  expect_equal(ilaenv(12, "DHSEQR", "SV", c(600, 1, 600, 100000)), nmin)
  expect_gt(nmin, 0L)

  expect_equal(shim_call("shim_ieeeck", 0L, out = -1L)$out, 1L)
  expect_equal(shim_call("shim_ieeeck", 1L, out = -1L)$out, 1L)
})
