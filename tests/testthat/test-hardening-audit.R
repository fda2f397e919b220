# Hostile input to the routines of several fields, gridded fields and the
# one-call gridding: damaged parts of a prepared fit end with an R error
# (never a hang or a read out of bounds), and arguments that cannot mean
# what the call asks for are refused with a message that says why.
audit_engines <- list(planar = 2L, trivariate = 3L, mdim = 4L)
audit_counts <- list(planar = c(13L, 19L), trivariate = c(17L, 32L), mdim = c(20L, 30L))

audit_prepared <- function(engine, x, n_cell = 3L) {
  d <- ncol(x)
  pre <- tavik:::prepare_call(engine, x, rowSums(x), n_cell, d)
  c(pre[c("order", "nodes", "f", "cell_head", "node_next", "grid_min", "cell_size")],
    list(n_dim = d, n_cell = n_cell))
}

test_that("fits of several fields on damaged cell lists end with an R error", {
  set.seed(31)
  for (engine in names(audit_engines)) {
    d <- audit_engines[[engine]]
    n <- 60L
    p <- audit_prepared(engine, matrix(runif(n * d), ncol = d))
    counts <- audit_counts[[engine]]
    values <- rbind(p$f, 2 * p$f)
    fit <- function(q) tavik:::fields_fit_call(engine, q, values, counts[1], counts[2], 1L, n)
    expect_identical(fit(p)$status, 0L, info = engine)
    nonempty <- which(p$cell_head > 0L)
    damage <- list(
      reversed = function(q) { q$node_next <- rev(q$node_next); q },
      cycle = function(q) { q$node_next <- c(2:n, 1L); q },
      repeated = function(q) { q$node_next[n] <- q$node_next[1]; q },
      shared_list = function(q) { q$cell_head[nonempty[2]] <- q$cell_head[nonempty[1]]; q })
    for (case in names(damage)) {
      expect_error(fit(damage[[case]](p)), "cell lists are damaged", info = paste(engine, case))
    }
  }
})

test_that("a failed fit of several fields hands back zeros, never unwritten memory", {
  set.seed(34)
  for (engine in names(audit_engines)) {
    d <- audit_engines[[engine]]
    n <- 40L
    p <- audit_prepared(engine, matrix(runif(n * d), ncol = d))
    counts <- audit_counts[[engine]]
    values <- rbind(p$f, 2 * p$f)
    values[2, 7] <- NaN
    fits <- list(counts = tavik:::fields_fit_call(engine, p, rbind(p$f), 1L, 1L, 1L, n, TRUE),
                 values = tavik:::fields_fit_call(engine, p, values, counts[1], counts[2], 1L, n,
                                                  TRUE))
    for (case in names(fits)) {
      bad <- fits[[case]]
      info <- paste(engine, case)
      expect_identical(bad$status, 1L, info = info)
      expect_identical(bad$radius_sq, double(n), info = info)
      expect_true(all(bad$coef == 0), info = info)
      expect_identical(bad$trace_start, double(n + 1L), info = info)
      expect_true(all(bad$trace == 0), info = info)
    }
  }
  # Tight clusters in 4-D: some node's local fit is too ill-conditioned.
  set.seed(7)
  d <- 4L
  n <- 2000L
  centres <- matrix(runif(3 * d), 3)
  x <- rbind(centres[sample(3, 0.9 * n, TRUE), ] +
               matrix(runif(0.9 * n * d, -0.005, 0.005), ncol = d),
             matrix(runif(0.1 * n * d), ncol = d))
  p <- audit_prepared("mdim", x, 4L)
  out <- tavik:::fields_fit_call("mdim", p, rbind(p$f, p$f), 20L, 30L, 1L, n, TRUE)
  expect_identical(out$status, 3L)
  at <- match(out$node, p$order)
  expect_true(at > 1L && at < n)
  expect_true(all(out$radius_sq[seq_len(at - 1L)] > 0))
  expect_identical(out$radius_sq[at:n], double(n - at + 1L))
  block <- 2L * d * (d + 3L) / 2L
  expect_true(all(out$coef[((at - 1L) * block + 1L):(n * block)] == 0))
  used <- out$trace_start[n + 1L]
  expect_true(all(out$trace_start[(at + 1L):(n + 1L)] == used))
  expect_true(all(out$trace[-seq_len(used)] == 0))
})

test_that("the evaluation of several fields refuses a damaged rank", {
  set.seed(32)
  for (engine in names(audit_engines)) {
    d <- audit_engines[[engine]]
    x <- matrix(runif(80 * d), ncol = d)
    obj <- shepard_fit(x, cbind(a = rowSums(x), b = x[, 1]))
    fl <- obj$fields
    p <- obj$prepared
    pts <- matrix(runif(5 * d), ncol = d)
    good <- tavik:::fields_evaluate_call(engine, p, fl$internal_values, fl$internal_coef, pts,
                                         TRUE)
    expect_true(all(good$covered), info = engine)
    n <- length(p$rank)
    damage <- list(missing = replace(p$rank, 7, NA), beyond = replace(p$rank, 7, n),
                   negative = replace(p$rank, 7, -1L), repeated = replace(p$rank, 7, p$rank[8]),
                   huge = replace(p$rank, 7, .Machine$integer.max))
    for (case in names(damage)) {
      q <- p
      q$rank <- damage[[case]]
      expect_error(tavik:::fields_evaluate_call(engine, q, fl$internal_values, fl$internal_coef,
                                                pts, TRUE),
                   "'rank' is damaged", info = paste(engine, case))
    }
  }
})

test_that("gridded values with a field dimension of length 0 are refused", {
  cases <- list(list(values = array(0, c(3, 3, 0)), levels = list(1:3 + 0, 1:3 + 0),
                     points = cbind(1.5, 1.5)),
                list(values = array(0, c(3, 0)), levels = list(1:3 + 0), points = cbind(1.5)))
  for (case in cases) {
    for (method in c("linear", "cubic_double")) {
      expect_error(grid_interp(case$values, case$levels, case$points, method = method),
                   "at least one field: its last dimension is 0", info = method)
    }
  }
})

test_that("shepard_interp(x, y, z, nx, ny) refuses a z that is not one value per node", {
  set.seed(33)
  x <- runif(30)
  y <- runif(30)
  z <- x + y
  cases <- list(
    list(call = quote(shepard_interp(x, y, z[-1], nx = 3, ny = 3)),
         message = "'z' must have one value per node: 29 given for 30 nodes"),
    list(call = quote(shepard_interp(x, y, c(z, 1), ny = 3)),
         message = "'z' must have one value per node: 31 given for 30 nodes"),
    list(call = quote(shepard_interp(x, y, newdata = z, nx = 3)),
         message = "give no 'newdata' with them"),
    list(call = quote(shepard_interp(x, y, matrix(z), nx = 3)),
         message = "give no 'newdata' with them"),
    list(call = quote(shepard_interp(double(0), double(0), double(0), nx = 3, ny = 3)),
         message = "0 given, a fit in 2 dimensions"))
  for (case in cases) {
    expect_error(eval(case$call), case$message, fixed = TRUE, info = deparse(case$call))
  }
  # The grid call itself and the 1-D fit evaluated at points stay as they were.
  expect_s3_class(shepard_interp(x, y, z, nx = 3, ny = 3), "tavik_surface")
  expect_length(shepard_interp(x, y, z[1:3]), 3L)
})

test_that("the evaluation index of no points is an empty order", {
  set.seed(35)
  for (engine in names(audit_engines)) {
    d <- audit_engines[[engine]]
    x <- matrix(runif(300 * d), ncol = d)
    fit <- shepard_fit(x, rowSums(x))
    for (points in list(double(0), matrix(0, 0, d))) {
      index <- tavik:::index_call(engine, fit$prepared, points)
      if (!is.null(index)) expect_identical(index$order, integer(0), info = engine)
    }
  }
})

test_that("a field position that is no whole number in range is refused without a warning", {
  set.seed(36)
  x <- matrix(runif(80), ncol = 2)
  fit <- shepard_fit(x, cbind(a = rowSums(x), b = x[, 1]))
  for (field in list(1e10, -1e10, Inf, NA_real_, NaN, 3, 0, 1.5)) {
    expect_error(expect_no_warning(field_fit(fit, field)),
                 "'field' must name one of the fit's fields", info = format(field))
  }
  expect_s3_class(field_fit(fit, 2), "tavik_shepard")
})

test_that("automatic counts with several fields are refused with the reason", {
  set.seed(37)
  x <- matrix(runif(80), ncol = 2)
  f <- cbind(a = rowSums(x), b = x[, 1])
  for (counts in list(list(n_fit = "auto"), list(n_weight = "auto"),
                      list(n_fit = "auto", n_weight = "auto"))) {
    expect_error(do.call(shepard_fit, c(list(x, f), counts)),
                 "automatic counts (\"auto\") are chosen for one field", fixed = TRUE)
  }
})

test_that("sf input without points is refused with the reason", {
  skip_if_not_installed("sf")
  set.seed(38)
  d <- data.frame(a = runif(30), b = runif(30))
  d$z <- d$a + d$b
  s <- sf::st_as_sf(d, coords = c("a", "b"))
  fit <- shepard_fit(z ~ ., data = s)
  expect_error(shepard_fit(z ~ ., data = s[0, ]), "'data' is an sf object without points (0 rows)",
               fixed = TRUE)
  expect_error(predict(fit, s[0, ]), "'newdata' is an sf object without points (0 rows)",
               fixed = TRUE)
  expect_length(predict(fit, s[1:2, ]), 2L)
})
