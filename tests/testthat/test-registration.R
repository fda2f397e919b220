# The registered routines are exactly the export table (.C for the
# numerical routines, .Call for the two grid drivers) plus the R layer's
# private .Call routines, which test-boundary-exports.R keeps out of the
# library's symbol table.
test_that("registered routines match the export table", {
  routines <- getDLLRegisteredRoutines("tavik")
  expected_c <- export_table$dot_c
  expected_call <- export_table$dot_call
  # The R layer's own .Call routines: registered, but not in the table.
  private_call <- c(
    tavik_grid_eval = 6L, tavik_grid_weights = 4L, tavik_grid_first_infinite = 1L,
    tavik_planar_prepare = 3L, tavik_planar_fit_nodes = 5L, tavik_planar_finish = 3L,
    tavik_planar_evaluate = 4L, tavik_planar_index = 2L, tavik_planar_fit_tile = 4L,
    tavik_planar_index_order = 1L, tavik_planar_finish_tree = 6L,
    tavik_planar_index_gather = 2L,
    tavik_trivariate_prepare = 3L, tavik_trivariate_fit_nodes = 5L,
    tavik_trivariate_finish = 3L, tavik_trivariate_evaluate = 4L,
    tavik_trivariate_index = 2L,
    tavik_mdim_prepare = 4L, tavik_mdim_fit_nodes = 5L, tavik_mdim_finish = 3L,
    tavik_mdim_evaluate = 4L, tavik_mdim_index = 2L, tavik_planar_evaluate_guarded = 5L,
    tavik_trivariate_evaluate_guarded = 5L, tavik_mdim_evaluate_guarded = 5L,
    tavik_has_equal_rows = 1L, tavik_rows_sharing_cells = 4L, tavik_predict_strips = 5L,
    tavik_planar_fit_fields = 7L, tavik_planar_evaluate_fields = 5L,
    tavik_trivariate_fit_fields = 7L, tavik_trivariate_evaluate_fields = 5L,
    tavik_mdim_fit_fields = 7L, tavik_mdim_evaluate_fields = 5L, tavik_fields_replay = 5L,
    tavik_column_bounds = 1L, tavik_cell_crowding = 4L)
  expect_setequal(names(routines$.C), expected_c)
  expect_setequal(names(routines$.Call), c(expected_call, names(private_call)))
  expect_length(intersect(names(private_call), c(expected_c, expected_call)), 0)
  expect_length(routines$.Fortran, 0)
  expect_length(routines$.External, 0)
  # Argument counts of the registered rows, as the routines take them.
  n_args <- vapply(routines$.C, function(r) r$numParameters, 1L)
  expect_equal(unname(n_args[c("store2_", "getnp2_", "qshep2_", "qs2grd_", "shepq2g_",
                               "store3_", "getnp3_", "setup3_", "qshep3_", "shepq3g_",
                               "storem_", "getnpm_", "rotatem_", "setupm_", "qshepm_",
                               "qsmval_", "shepqm_", "alterp_", "splinterp_")]),
               c(11L, 14L, 17L, 20L, 21L, 10L, 14L, 12L, 16L, 21L,
                 14L, 16L, 16L, 20L, 18L, 16L, 21L, 7L, 6L))
  call_args <- vapply(routines$.Call, function(r) r$numParameters, 1L)
  names(call_args) <- names(routines$.Call)
  expect_equal(call_args[expected_call], c(grid_int = 7L, grid_int_CB = 7L))
  expect_equal(call_args[names(private_call)], private_call)
})

test_that("a .C call with a wrong storage type is an R error, not a crash", {
  expect_error(.C("rotate_", 1, 1, 0, 0, 0, PACKAGE = "tavik"), "wrong type")
  out <- .C("givens_", 4, 3, 0, 0, PACKAGE = "tavik")
  expect_equal(unlist(out), c(5, 0.6, 0.8, 0.6), tolerance = 1e-15)
})
