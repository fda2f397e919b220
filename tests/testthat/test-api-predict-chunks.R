# A prediction in chunks builds one evaluation index over all its points
# and takes the points in the index's spatial order; every chunk uses that
# index. The results must be those of one chunk, bit for bit.

test_that("chunks of a large prediction share one index and give one chunk's bits", {
  set.seed(91)
  for (d in 2:4) {
    x <- matrix(runif(1500 * d), ncol = d)
    f <- sin(3 * x[, 1]) + rowSums(x^2)
    fit <- shepard_fit(x, f)
    pts <- matrix(runif(6000 * d, -0.1, 1.1), ncol = d)
    index <- tavik:::index_call(fit$engine, fit$prepared, pts)
    expect_false(is.null(index), info = d)
    expect_setequal(index$order, seq_len(nrow(pts)))
    for (gradient in c(FALSE, TRUE)) {
      whole <- predict(fit, pts, gradient = gradient)
      guarded <- predict(fit, pts, gradient = gradient, clamp = TRUE, fill = "grow")
      old <- options(tavik.predict_chunk = 777L)
      chunked <- predict(fit, pts, gradient = gradient)
      chunked_guarded <- predict(fit, pts, gradient = gradient, clamp = TRUE, fill = "grow")
      options(old)
      expect_identical(chunked, whole, info = paste(d, gradient))
      expect_identical(chunked_guarded, guarded, info = paste(d, gradient))
    }
  }
})

test_that("an index that does not belong to the fit is refused or passed over", {
  set.seed(92)
  x <- matrix(runif(3000), ncol = 2)
  fit <- shepard_fit(x, x[, 1] * x[, 2])
  pts <- matrix(runif(12000), ncol = 2)
  index <- tavik:::index_call("planar", fit$prepared, pts)
  index$order <- NULL
  plain <- tavik:::evaluate_call("planar", fit$prepared, pts, FALSE)
  expect_identical(tavik:::evaluate_call("planar", fit$prepared, pts, FALSE, index), plain)
  # Lists that point outside the nodes leave their points to the tree.
  damaged <- index
  damaged$nodes[] <- -5L
  expect_identical(tavik:::evaluate_call("planar", fit$prepared, pts, FALSE, damaged), plain)
  damaged <- index
  damaged$start[length(damaged$start)] <- .Machine$integer.max
  expect_identical(tavik:::evaluate_call("planar", fit$prepared, pts, FALSE, damaged), plain)
  expect_error(tavik:::evaluate_call("planar", fit$prepared, pts, FALSE, list(n_nodes = 3L)),
               "another fit")
  expect_error(tavik:::evaluate_call("planar", fit$prepared, pts, FALSE, "index"),
               "not an evaluation index")
  damaged <- index
  damaged$crowded <- raw(2)
  expect_error(tavik:::evaluate_call("planar", fit$prepared, pts, FALSE, damaged), "damaged")
})
