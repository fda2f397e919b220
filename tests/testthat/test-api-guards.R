# The guards on the interpolant (clamp = TRUE, fill = "grow"), the one-call
# gridding of shepard_interp(), sf points as coordinates, and the messages
# that name the cause of a wrong input.

guard_nodes <- function(d, n = 600) {
  set.seed(70 + d)
  # Clusters with gaps between them, so that some points are uncovered.
  centres <- matrix(runif(5 * d), ncol = d)
  pick <- sample(5, n, replace = TRUE)
  centres[pick, , drop = FALSE] + matrix(rnorm(n * d, sd = 0.06), ncol = d)
}

guard_data <- function(x) sin(5 * x[, 1]) * 100 + rowSums(x^2) * 50 + rnorm(nrow(x), sd = 10)

guard_points <- function(x) {
  d <- ncol(x)
  set.seed(d)
  rbind(matrix(runif(3000 * d, -0.2, 1.2), ncol = d), x[1:20, , drop = FALSE])
}

# Squared distances from each point (rows) to each node (columns), and the
# nodal function of node k at the points, from the coefficients as coef()
# names them: products D_i D_j for i <= j, then the linear terms.
squared_distances <- function(pts, x) {
  out <- 0
  for (j in seq_len(ncol(x))) out <- out + outer(pts[, j], x[, j], "-")^2
  out
}

nodal_at <- function(fit, k, pts) {
  d <- fit$n_dim
  D <- pts - rep(fit$x[k, ], each = nrow(pts))
  cf <- fit$coef[k, ]
  pairs <- do.call(rbind, lapply(seq_len(d), function(j) cbind(seq_len(j), j)))
  products <- D[, pairs[, 1], drop = FALSE] * D[, pairs[, 2], drop = FALSE]
  value <- fit$f[k] + as.vector(products %*% cf[seq_len(nrow(pairs))]) +
    as.vector(D %*% cf[-seq_len(nrow(pairs))])
  grad <- sapply(seq_len(d), function(j) {
    g <- cf[nrow(pairs) + j]
    for (p in seq_len(nrow(pairs))) {
      a <- pairs[p, 1]
      b <- pairs[p, 2]
      if (a == j) g <- g + cf[p] * D[, b]
      if (b == j) g <- g + cf[p] * D[, a]
    }
    g
  })
  cbind(value, matrix(grad, nrow(pts)))
}

test_that("the guarded evaluation leaves the interpolant's bits and gives the covering range", {
  for (d in 2:4) {
    x <- guard_nodes(d)
    f <- guard_data(x)
    fit <- shepard_fit(x, f)
    pts <- guard_points(x)
    info <- paste(d, "dimensions")
    plain <- tavik:::evaluate_call(fit$engine, fit$prepared, pts, d <= 3L)
    guarded <- tavik:::evaluate_guarded_call(fit$engine, fit$prepared, pts, d <= 3L, FALSE)
    expect_identical(guarded$values, plain$values, info = info)
    expect_identical(guarded$covered, plain$covered, info = info)
    expect_true(any(!plain$covered) && any(plain$covered), info = info)
    # The range of the data of the nodes whose radius holds the point.
    ds <- squared_distances(pts, fit$x)
    holds <- ds < rep(fit$radius_sq, each = nrow(pts)) | ds == 0
    fm <- matrix(fit$f, nrow(pts), nrow(x), byrow = TRUE)
    lo <- apply(ifelse(holds, fm, Inf), 1L, min)
    hi <- apply(ifelse(holds, fm, -Inf), 1L, max)
    some <- rowSums(holds) > 0
    expect_identical(guarded$range[some, 1], lo[some], info = info)
    expect_identical(guarded$range[some, 2], hi[some], info = info)
    expect_true(all(is.na(guarded$range[!some, ])), info = info)
    expect_false(any(guarded$grown), info = info)
  }
})

test_that("clamp = TRUE holds values to the covering data and zeroes the gradient there", {
  for (d in 2:4) {
    x <- guard_nodes(d)
    fit <- shepard_fit(x, guard_data(x))
    pts <- guard_points(x)
    info <- paste(d, "dimensions")
    g <- predict(fit, pts, gradient = TRUE)
    gc <- predict(fit, pts, gradient = TRUE, clamp = TRUE)
    r <- tavik:::evaluate_guarded_call(fit$engine, fit$prepared, pts, FALSE, FALSE)$range
    v <- g[, "value"]
    clamped <- !is.na(v) & (v < r[, 1] | v > r[, 2])
    expect_true(any(clamped), info = info)
    expect_identical(gc[!clamped, ], g[!clamped, ], info = info)
    expect_identical(gc[clamped, "value"], pmin(pmax(v, r[, 1]), r[, 2])[clamped], info = info)
    expect_true(all(gc[clamped, -1] == 0), info = info)
    v1 <- predict(fit, pts)
    expect_identical(predict(fit, pts, clamp = TRUE),
                     ifelse(is.na(v1), NA_real_, pmin(pmax(v1, r[, 1]), r[, 2])), info = info)
    # Values at the nodes are the data, never clamped.
    expect_identical(predict(fit, x[1:20, ], clamp = TRUE), fit$f[1:20], info = info)
  }
})

test_that("fill = \"grow\" gives the nodal function of the node nearest to covering the point", {
  for (d in 2:4) {
    x <- guard_nodes(d)
    fit <- shepard_fit(x, guard_data(x))
    pts <- guard_points(x)
    info <- paste(d, "dimensions")
    plain <- predict(fit, pts, gradient = TRUE)
    grown <- predict(fit, pts, gradient = TRUE, fill = "grow")
    open <- is.na(plain[, 1])
    expect_true(any(open), info = info)
    expect_identical(grown[!open, ], plain[!open, ], info = info)
    expect_false(anyNA(grown), info = info)
    ratio <- squared_distances(pts[open, , drop = FALSE], fit$x) /
      rep(fit$radius_sq, each = sum(open))
    k <- apply(ratio, 1L, which.min)
    expected <- t(vapply(seq_along(k), function(i) {
      nodal_at(fit, k[i], pts[open, , drop = FALSE][i, , drop = FALSE])
    }, double(d + 1L)))
    expect_equal(unname(grown[open, ]), expected, tolerance = 1e-10, info = info)
    expect_identical(predict(fit, pts, fill = "grow")[open], unname(grown[open, 1]), info = info)
    # Clamped, a grown point takes its node's value.
    gc <- predict(fit, pts[open, , drop = FALSE], fill = "grow", clamp = TRUE)
    expect_identical(gc, fit$f[k], info = info)
  }
})

test_that("guards set at fit time are what predict(), shepard_surface() and chunks use", {
  x <- guard_nodes(2)
  f <- guard_data(x)
  plain <- shepard_fit(x, f)
  guarded <- shepard_fit(x, f, clamp = TRUE, fill = "grow")
  pts <- guard_points(x)
  expect_identical(predict(guarded, pts, gradient = TRUE),
                   predict(plain, pts, gradient = TRUE, clamp = TRUE, fill = "grow"))
  expect_identical(predict(guarded, pts, clamp = FALSE, fill = NA), predict(plain, pts))
  expect_identical(shepard_surface(guarded)$z,
                   shepard_surface(plain, clamp = TRUE, fill = "grow")$z)
  expect_output(print(guarded), "guards: values clamped .*; uncovered points filled by grown radii")
  old <- options(tavik.predict_chunk = 700L)
  on.exit(options(old))
  expect_identical(predict(guarded, pts, gradient = TRUE),
                   predict(plain, pts, gradient = TRUE, clamp = TRUE, fill = "grow"))
  options(old)
  expect_error(predict(plain, pts, fill = "nearest"), "'fill' must be a single number, NA or",
               class = "tavik_error")
  expect_error(shepard_surface(plain, clamp = 1), "'clamp' must be TRUE or FALSE",
               class = "tavik_error")
})

test_that("summary() reports coverage of the nodes' box and overshoot of the data range", {
  fit <- shepard_fit(depth ~ long + lat, data = datasets::quakes, duplicate = "mean")
  s <- summary(fit)$surface
  expect_true(s$covered > 0.5 && s$covered < 1)
  expect_identical(s$data, range(fit$f))
  expect_true(s$outside > 0 && s$beyond > 0 && s$values[2] > s$data[2])
  out <- capture.output(print(summary(fit)))
  expect_true(any(grepl("covered by some radius of influence: [0-9.]+%", out)))
  expect_true(any(grepl("outside the data range, by up to", out)))
  expect_true(any(grepl("clamp = TRUE", out)))
  # Data from a linear function, reproduced: the surface leaves the data
  # range only where the box reaches beyond the nodes' hull.
  set.seed(5)
  x <- matrix(runif(400), ncol = 2)
  f <- x[, 1] + 2 * x[, 2]
  lin <- summary(shepard_fit(x, f))$surface
  box <- apply(x, 2L, range)
  expect_lte(lin$values[2], box[2, 1] + 2 * box[2, 2] + 1e-12)
  expect_gte(lin$values[1], box[1, 1] + 2 * box[1, 2] - 1e-12)
})

test_that("shepard_interp(x, y, z) grids in one call, as interp() does", {
  set.seed(8)
  x <- runif(150)
  y <- runif(150)
  z <- sin(4 * x) + y^2
  fit <- shepard_fit(cbind(x = x, y = y), z)
  g <- shepard_interp(x, y, z, nx = 30, ny = 20)
  expect_named(unclass(g), c("x", "y", "z"))
  expect_identical(g$x, seq(min(x), max(x), length.out = 30))
  expect_identical(dim(g$z), c(30L, 20L))
  expect_identical(g$z, shepard_surface(fit, nx = 30, ny = 20)$z)
  expect_identical(shepard_interp(cbind(x, y), z, nx = 30, ny = 20)$z, g$z)
  expect_identical(dim(shepard_interp(x, y, z)$z), c(40L, 40L))
  xo <- c(0.2, 0.5, 0.9)
  yo <- c(0.1, 0.3, 0.6)
  expect_identical(shepard_interp(x, y, z, xo = xo, yo = yo)$z,
                   shepard_surface(fit, xo = xo, yo = yo)$z)
  p <- shepard_interp(x, y, z, xo = xo, yo = yo, output = "points")
  expect_identical(p, list(x = xo, y = yo, z = predict(fit, cbind(x = xo, y = yo))))
  pc <- shepard_interp(x, y, z, xo = xo, yo = yo, output = "points", clamp = TRUE)
  expect_identical(pc$z, predict(fit, cbind(x = xo, y = yo), clamp = TRUE))
  # The earlier forms keep working: points as newdata, also for a 1-D fit
  # at as many points as nodes when newdata is named.
  expect_identical(shepard_interp(cbind(x, y), z, cbind(x = xo, y = yo)), predict(fit, cbind(x = xo, y = yo)))
  one <- shepard_interp(x, z, newdata = y)
  expect_identical(one, predict(shepard_fit(x, z), y))
})

test_that("sf points serve as coordinates for fits and predictions", {
  skip_if_not_installed("sf")
  set.seed(9)
  df <- data.frame(lon = runif(120), lat = runif(120), elev = runif(120))
  df$z <- df$lon^2 + sin(3 * df$lat)
  pts <- sf::st_as_sf(df, coords = c("lon", "lat"), crs = 4326)
  plain <- shepard_fit(cbind(X = df$lon, Y = df$lat), df$z)
  new <- data.frame(lon = c(0.3, 0.7), lat = c(0.4, 0.2))
  new_sf <- sf::st_as_sf(new, coords = c("lon", "lat"), crs = 4326)
  expected <- predict(plain, cbind(X = new$lon, Y = new$lat))
  from_sf <- shepard_fit(z ~ ., data = pts)
  expect_identical(from_sf$names, c("X", "Y"))
  expect_identical(unname(predict(from_sf, new_sf)), expected)
  expect_identical(predict(shepard_fit(sf::st_geometry(pts), df$z), sf::st_geometry(new_sf)),
                   expected)
  # Attributes beside the geometry, by name.
  with_elev <- shepard_fit(z ~ X + Y + elev, data = pts)
  expect_identical(with_elev$n_dim, 3L)
  # A fit from plain coordinates takes the geometry in its own order.
  by_name <- shepard_fit(z ~ lon + lat, data = df)
  expect_identical(unname(predict(by_name, new_sf)), expected)
  expect_error(predict(from_sf, sf::st_transform(new_sf, 3857)),
               "another coordinate reference system", class = "tavik_error")
  line <- sf::st_sf(z = 1, geometry = sf::st_sfc(sf::st_linestring(rbind(c(0, 0), c(1, 1)))))
  expect_error(shepard_fit(z ~ ., data = line), "must be points \\(POINT\\), not LINESTRING",
               class = "tavik_error")
})

test_that("wrong inputs are reported with their real cause", {
  set.seed(10)
  df <- data.frame(x = runif(60), y = runif(60))
  df$z <- df$x + df$y^2
  df$kind <- factor(sample(c("a", "b"), 60, TRUE))
  df$day <- as.Date("2024-01-01") + seq_len(60)
  df$time <- as.POSIXct("2024-01-01", tz = "UTC") + seq_len(60) * 60
  cases <- list(
    list(quote(shepard_fit(kind ~ x + y, data = df)),
         "the response 'kind' must be a numeric vector of data values, not a factor"),
    list(quote(shepard_fit(df[c("x", "y")], df$kind)), "'f' must be a numeric vector .* not a factor"),
    list(quote(shepard_fit(z ~ x + day, data = df)),
         "not numeric: 'day' \\(a Date: convert it with as.numeric\\(\\), which counts days"),
    list(quote(shepard_fit(df[c("x", "time")], df$z)),
         "not numeric: 'time' \\(a date-time \\(POSIXct\\): convert it with as.numeric"),
    list(quote(shepard_fit(df$day, df$z)), "not a Date; convert the coordinates with as.numeric"),
    list(quote(shepard_fit(df[c("x", "kind")], df$z)), "not numeric: 'kind' \\(a factor"),
    list(quote(shepard_fit(df)), "'f' .* is missing; to take them from a column of 'x', use a formula"))
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], class = "tavik_error", info = deparse(case[[1]]))
  }
  # The response among the coordinates: a warning when the fit succeeds,
  # the cause in the error when it fails.
  expect_warning(shepard_fit(df[c("x", "y", "z")], df$z),
                 "column 'z' of 'x' holds the data values themselves: .* z ~ x \\+ y",
                 class = "tavik_response_in_x")
  flat <- data.frame(x = df$x, z = 2 * df$x + 1)
  expect_error(shepard_fit(flat, flat$z), "column 'z' of 'x' holds the data values .* fit failed",
               class = "tavik_error")
})
