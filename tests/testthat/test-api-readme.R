# The R code blocks of the README run as pasted, and the outputs shown
# there are the ones printed.

readme_blocks <- function(path) {
  lines <- readLines(path, warn = FALSE)
  starts <- which(lines == "```r")
  ends <- which(lines == "```")
  lapply(starts, function(s) lines[(s + 1L):(min(ends[ends > s]) - 1L)])
}

test_that("the README's R examples run and print what it shows", {
  path <- file.path("..", "..", "README.md")
  skip_if_not(file.exists(path), "README.md is not beside the tests")
  blocks <- readme_blocks(path)
  expect_gte(length(blocks), 2L)
  pdf(NULL)
  on.exit(dev.off())
  for (code in blocks) {
    env <- new.env(parent = globalenv())
    shown <- sub("^#> ?", "", grep("^#>", code, value = TRUE))
    printed <- character(0)
    exprs <- parse(text = code[!grepl("^#>", code)])
    for (e in exprs) {
      out <- capture.output(res <- withVisible(eval(e, env)))
      if (res$visible) out <- c(out, capture.output(print(res$value)))
      printed <- c(printed, out)
    }
    for (line in shown) expect_true(line %in% printed, info = line)
  }
})

test_that("every compiled routine has a help topic", {
  routines <- c(export_table$dot_c, export_table$dot_call)
  for (name in routines) {
    expect_length(utils::help(name, package = "tavik", help_type = "text"), 1L)
  }
})
