# Runs the package's testthat suite against the installed package and ends
# with one summary line "testthat: N passed, N failed, N skipped" (skipped
# counts the tests that skipped).
# A development run, not CRAN's: the tests skipped on CRAN run here.
if (!nzchar(Sys.getenv("NOT_CRAN"))) Sys.setenv(NOT_CRAN = "true")
suppressPackageStartupMessages({
  library(testthat)
  library(tavik)
})
results <- as.data.frame(test_dir("tests/testthat", package = "tavik",
                                  load_package = "installed",
                                  stop_on_failure = FALSE, reporter = "summary"))
failed <- sum(results$failed) + sum(results$error)
passed <- sum(results$passed)
skipped <- sum(results$skipped)
cat(sprintf("testthat: %d passed, %d failed, %d skipped\n", passed, failed, skipped))
quit(status = if (failed > 0) 1 else 0)
