# Runs the package's testthat suite against the installed package: a line
# per test file, the failures in full, and testthat's closing
# "[ FAIL n | WARN n | SKIP n | PASS n ]", which the test summary reads.
# A development run, not CRAN's: the tests skipped on CRAN run here.
if (!nzchar(Sys.getenv("NOT_CRAN"))) Sys.setenv(NOT_CRAN = "true")
suppressPackageStartupMessages({
  library(testthat)
  library(tavik)
})
# Every failure is reported (no stop after the first ten), and a file's line
# is written once, when the file is done.
reporter <- ProgressReporter$new(show_praise = FALSE, max_failures = Inf, update_interval = Inf)
results <- as.data.frame(test_dir("tests/testthat", package = "tavik",
                                  load_package = "installed",
                                  stop_on_failure = FALSE, reporter = reporter))
failed <- sum(results$failed) + sum(results$error)
quit(status = if (failed > 0) 1 else 0)
