# A refused fit says its true cause: nodes on a line or plane are
# degenerate; clustered or badly scaled nodes whose local fits are
# ill-conditioned are not, and the message names what lets the failing
# node be fitted.
test_that("ill-conditioned local fits are told apart from degenerate nodes", {
  set.seed(7)
  d <- 4
  n <- 2000
  centres <- matrix(runif(3 * d), 3)
  clusters <- rbind(centres[sample(3, 0.9 * n, TRUE), ] +
                      matrix(runif(0.9 * n * d, -0.005, 0.005), ncol = d),
                    matrix(runif(0.1 * n * d), ncol = d))
  set.seed(2)
  flat <- matrix(runif(300 * d), ncol = d)
  flat[, d] <- flat[, d] * 1e-5
  u <- matrix(runif(80), 40)
  cases <- list(
    clusters = list(clusters, "too ill-conditioned: its neighbours do not lie on a line or plane"),
    badly_scaled = list(flat, "try scale = \"range\""),
    plane = list(cbind(u, 1 - u[, 1] - u[, 2]), "lie on \\(or very close to\\) a line or plane"))
  for (case in names(cases)) {
    x <- cases[[case]][[1]]
    err <- tryCatch(suppressWarnings(shepard_fit(x, rowSums(x))), error = identity)
    expect_s3_class(err, "tavik_error")
    expect_match(conditionMessage(err), cases[[case]][[2]], info = case)
  }
  # The hint holds: the badly scaled nodes fit in the range-mapped coordinates.
  expect_s3_class(suppressWarnings(shepard_fit(flat, rowSums(flat), scale = "range")),
                  "tavik_shepard")
})
