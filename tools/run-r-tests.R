# Runs the package's testthat suite against the installed package and ends
# with one summary line "testthat: N passed, N failed".
suppressPackageStartupMessages({
  library(testthat)
  library(tavik)
})
results <- as.data.frame(test_dir("tests/testthat", package = "tavik",
                                  load_package = "installed",
                                  stop_on_failure = FALSE, reporter = "summary"))
failed <- sum(results$failed) + sum(results$error)
passed <- sum(results$passed)
cat(sprintf("testthat: %d passed, %d failed\n", passed, failed))
quit(status = if (failed > 0) 1 else 0)
