# The installed shared library's dynamic symbol table is exactly the export
# table: the family routines, the BLAS/LAPACK routines and R's entry point.
family_routines <- c(export_table$dot_c, export_table$dot_call)
required_routines <- c(export_table$reference, "R_init_tavik")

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
