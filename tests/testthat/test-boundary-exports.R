# The installed shared library's dynamic symbol table is exactly the export
# table: the family routines, the BLAS/LAPACK routines and R's entry point.
family_routines <- c(
  "store2_", "getnp2_", "givens_", "rotate_", "setup2_", "qshep2_", "qs2val_",
  "qs2grd_", "shepq2_", "shepq2g_",
  "store3_", "getnp3_", "setup3_", "qshep3_", "qs3val_", "qs3grd_", "shepq3_",
  "shepq3g_",
  "storem_", "getnpm_", "givensm_", "rotatem_", "setupm_", "qshepm_", "qsmval_",
  "shepqm_",
  "alterp_", "splinterp_", "grid_int", "grid_int_CB")
required_routines <- c(
  "daxpy_", "dcopy_", "ddot_", "dgemm_", "dgemv_", "dger_", "dnrm2_", "drot_",
  "dscal_", "dswap_", "dtrmm_", "dtrmv_", "dtrsm_", "idamax_",
  "dlamch_", "dlamc1_", "dlamc2_", "dlamc3_", "dlamc4_", "dlamc5_", "ilaenv_",
  "iparmq_", "ieeeck_", "lsame_", "xerbla_",
  "R_init_tavik")

test_that("the library exports exactly the routine table", {
  nm <- Sys.which("nm")
  skip_if(!nzchar(nm), "nm is not available")
  path <- getLoadedDLLs()[["tavik"]][["path"]]
  lines <- system2(nm, c("-D", "--defined-only", shQuote(path)), stdout = TRUE)
  expect_null(attr(lines, "status"))
  exported <- vapply(strsplit(trimws(lines), "[[:space:]]+"),
                     function(words) words[length(words)], "")

  expect_length(unique(c(family_routines, required_routines)), 56)
  expect_equal(setdiff(exported, c(family_routines, required_routines)), character(0))
  expect_equal(setdiff(required_routines, exported), character(0))
  expect_equal(setdiff(family_routines, exported), character(0))
})
