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
  # A fit without its own cell lists (as objects of earlier versions).
  fit$prepared$cell_lists <- NULL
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

test_that("the cell lists kept with the fit give the bits of the tree and of a per-call index", {
  set.seed(93)
  # Fits in more dimensions keep none.
  x <- matrix(runif(1200), ncol = 4)
  expect_null(shepard_fit(x, x[, 1])$prepared$cell_lists)
  for (d in 2:3) {
    x <- matrix(runif(2500 * d), ncol = d)
    f <- sin(3 * x[, 1]) + rowSums(x^2)
    fit <- shepard_fit(x, f)
    expect_true(is.list(fit$prepared$cell_lists), info = d)
    plain <- fit$prepared
    plain$cell_lists <- NULL
    # Few and many points, points outside the nodes' box, nodes themselves
    # and coordinates that are not finite.
    pts <- rbind(matrix(runif(5000 * d, -0.3, 1.3), ncol = d), x[1:50, ],
                 matrix(c(NA, Inf, -Inf, NaN), 4, d))
    engine <- fit$engine
    for (gradient in c(FALSE, TRUE)) {
      for (rows in list(1:7, seq_len(nrow(pts)))) {
        p <- pts[rows, , drop = FALSE]
        stored <- tavik:::evaluate_call(engine, fit$prepared, p, gradient)
        # Without lists a few points query the tree; many build their own.
        expect_identical(stored, tavik:::evaluate_call(engine, plain, p, gradient),
                         info = paste(d, gradient, length(rows)))
        expect_identical(tavik:::evaluate_guarded_call(engine, fit$prepared, p, gradient, TRUE),
                         tavik:::evaluate_guarded_call(engine, plain, p, gradient, TRUE),
                         info = paste(d, gradient, length(rows)))
      }
    }
    # The chunks of a prediction read the fit's lists; the index only
    # orders the points.
    index <- tavik:::index_call(engine, fit$prepared, pts)
    expect_named(index, c("n_nodes", "order"))
  }
  # In 3 and 4 dimensions a grid over many points gives the tree's bits.
  for (d in 3:4) {
    x <- matrix(runif(1500 * d), ncol = d)
    fit <- shepard_fit(x, sin(3 * x[, 1]) + rowSums(x^2))
    fit$prepared$cell_lists <- NULL
    pts <- rbind(matrix(runif(6000 * d, -0.2, 1.2), ncol = d), x[1:30, ])
    for (gradient in c(FALSE, TRUE)) {
      whole <- tavik:::evaluate_call(fit$engine, fit$prepared, pts, gradient)
      parts <- lapply(split(seq_len(nrow(pts)), ceiling(seq_len(nrow(pts)) / 1000)), function(r)
        tavik:::evaluate_call(fit$engine, fit$prepared, pts[r, , drop = FALSE], gradient))
      expect_identical(whole$values, do.call(rbind, lapply(parts, `[[`, "values")),
                       info = paste(d, gradient))
      expect_identical(whole$covered, unlist(lapply(parts, `[[`, "covered"), use.names = FALSE),
                       info = paste(d, gradient))
    }
  }
  # Damaged lists leave their points to the tree, or are refused.
  x <- matrix(runif(3000), ncol = 2)
  fit <- shepard_fit(x, x[, 1] * x[, 2])
  pts <- matrix(runif(2000), ncol = 2)
  plain <- fit$prepared
  plain$cell_lists <- NULL
  want <- tavik:::evaluate_call("planar", plain, pts, TRUE)
  damaged <- fit$prepared
  damaged$cell_lists$nodes[] <- 1e6L
  expect_identical(tavik:::evaluate_call("planar", damaged, pts, TRUE), want)
  damaged <- fit$prepared
  damaged$cell_lists$start[] <- -3L
  expect_identical(tavik:::evaluate_call("planar", damaged, pts, TRUE), want)
  damaged <- fit$prepared
  damaged$cell_lists$scale <- c(NaN, 1)
  expect_error(tavik:::evaluate_call("planar", damaged, pts, TRUE), "damaged")
  damaged <- fit$prepared
  damaged$cell_lists$n_nodes <- 4L
  expect_error(tavik:::evaluate_call("planar", damaged, pts, TRUE), "another fit")
  expect_error(tavik:::evaluate_call("planar", fit$prepared, pts, TRUE, list(n_nodes = 3L)),
               "another fit")
})
