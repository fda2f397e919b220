# The library's export table, once for every test that needs it: the
# numerical routines (called through .C), the two grid drivers (.Call) and
# the reference BLAS/LAPACK routines the library re-exports.
export_table <- list(
  dot_c = c(
    "store2_", "getnp2_", "givens_", "rotate_", "setup2_", "qshep2_", "qs2val_",
    "qs2grd_", "shepq2_", "shepq2g_",
    "store3_", "getnp3_", "setup3_", "qshep3_", "qs3val_", "qs3grd_", "shepq3_",
    "shepq3g_",
    "storem_", "getnpm_", "givensm_", "rotatem_", "setupm_", "qshepm_", "qsmval_",
    "shepqm_",
    "alterp_", "splinterp_"),
  dot_call = c("grid_int", "grid_int_CB"),
  reference = c(
    "daxpy_", "dcopy_", "ddot_", "dgemm_", "dgemv_", "dger_", "dnrm2_", "drot_",
    "dscal_", "dswap_", "dtrmm_", "dtrmv_", "dtrsm_", "idamax_",
    "dlamch_", "dlamc1_", "dlamc2_", "dlamc3_", "dlamc4_", "dlamc5_", "ilaenv_",
    "iparmq_", "ieeeck_", "lsame_", "xerbla_"))
