# Fits where most nodes sit in one cell of the grid: the prepared fit finds
# their neighbours through a finer grid over the cell, and must still keep
# the fit routines' arrays (and failures) bit for bit, ties included.

crowded_sets <- function() {
  set.seed(71)
  spread <- matrix(runif(80), ncol = 2)
  corners <- rbind(c(0, 0), c(1, 1))
  tight <- 0.3 + 1e-4 * matrix(runif(2400), ncol = 2)
  # A lattice: many neighbours at tied distances inside the cell.
  # Dyadic spacings: tied distances are exactly equal.
  lattice <- 0.625 + as.matrix(expand.grid(1:24, 1:24)) / 2^14
  dimnames(lattice) <- NULL
  # Straddling the line between two cells (n_cell = 4 puts one at 0.5).
  straddle <- cbind(0.5 + 2e-3 * (runif(900) - 0.5), 0.2 + 2e-3 * runif(900))
  # A lattice across the corner of four cells: tied neighbours in different
  # cells.
  corner <- 0.5 + (as.matrix(expand.grid(1:40, 1:40)) - 20.5) / 2^12
  dimnames(corner) <- NULL
  list(tight = list(x = rbind(corners, tight, spread), n_cell = NULL),
       corner = list(x = rbind(corners, corner[sample(nrow(corner)), ], spread), n_cell = 4L),
       lattice = list(x = rbind(corners, lattice[sample(nrow(lattice)), ], spread),
                      n_cell = NULL),
       straddle = list(x = rbind(corners, straddle, spread), n_cell = 4L))
}

test_that("crowded cells keep the fit routines' arrays, bit for bit", {
  counts <- list(c(5L, 5L), c(13L, 19L), c(30L, 40L))
  for (set in names(crowded_sets())) for (k in counts) {
    s <- crowded_sets()[[set]]
    f <- sin(40 * s$x[, 1]) + s$x[, 2]^2
    fit <- shepard_fit(s$x, f, n_fit = k[1], n_weight = k[2], n_cell = s$n_cell)
    ref <- shepard_routine("planar", "fit")(s$x, f, k[1], k[2], fit$n_cell)
    info <- paste(set, k[1], k[2])
    expect_identical(ref$status, 0L, info = info)
    expect_identical(fit$radius_sq, ref$radius_sq, info = info)
    expect_identical(as.vector(fit$coef), as.vector(matrix(ref$coef, nrow(s$x), byrow = TRUE)),
                     info = info)
  }
})

test_that("a crowded cell's finer grid serves every fit chunk with the same bits", {
  # The tight nodes' cell spans many chunks of 97 nodes: the chunks after
  # the first search the finer grid the first one built.
  s <- crowded_sets()$tight
  v <- cbind(sin(40 * s$x[, 1]) + s$x[, 2]^2, cos(30 * s$x[, 2]) * s$x[, 1])
  fits <- list()
  for (size in c(97L, Inf)) {
    old <- options(tavik.fit_chunk = size)
    one <- shepard_fit(s$x, v[, 1], n_fit = 13L, n_weight = 19L)
    both <- shepard_fit(s$x, v, n_fit = 13L, n_weight = 19L)
    options(old)
    fits[[length(fits) + 1L]] <- list(one, field_fit(both, 1), field_fit(both, 2))
  }
  n_cell <- fits[[1]][[1]]$n_cell
  ref <- lapply(1:2, function(e) shepard_routine("planar", "fit")(s$x, v[, e], 13L, 19L, n_cell))
  for (case in fits) for (e in 1:3) {
    expect_identical(case[[e]]$n_cell, n_cell)
    r <- ref[[max(1L, e - 1L)]]
    expect_identical(case[[e]]$radius_sq, r$radius_sq)
    expect_identical(as.vector(case[[e]]$coef), as.vector(matrix(r$coef, nrow(s$x), byrow = TRUE)))
  }
})
