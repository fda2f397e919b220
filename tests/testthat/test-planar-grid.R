# Planar cell grid, nearest-node search and least-squares row, called from R
# through the registered .C routines.

store2 <- function(x, y, n_cell, n_nodes = length(x)) {
  .C("store2_", n_nodes = as.integer(n_nodes), x = as.double(x), y = as.double(y),
     n_cell = as.integer(n_cell), cell_head = rep(-777L, max(1, n_cell^2)),
     node_next = rep(-777L, length(x)), x_min = -1, y_min = -1, cell_dx = -1,
     cell_dy = -1, status = -9L, NAOK = TRUE, PACKAGE = "tavik")
}

getnp2 <- function(g, qx, qy) {
  .C("getnp2_", as.double(qx), as.double(qy), g$x, g$y, g$n_nodes, g$n_cell,
     g$cell_head, node_next = g$node_next, g$x_min, g$y_min, g$cell_dx, g$cell_dy,
     node = -1L, dist_sq = -1, NAOK = TRUE, PACKAGE = "tavik")
}

test_that("store2_ links each cell's nodes in ascending order", {
  # Nodes 3, 7 and 12 in the upper right cell of a 3 x 3 grid, all others on
  # the bottom row.
  m <- 1:12
  grouped <- m %in% c(3, 7, 12)
  g <- store2(ifelse(grouped, 11 + 0.1 * m, m), ifelse(grouped, 12, 0), 3L)
  expect_identical(g$status, 0L)
  expect_identical(g$cell_head[9], 3L)
  # Node 12 lies on the right and upper edges of the box, yet in cell (3, 3).
  expect_identical(g$node_next[c(3, 7, 12)], c(7L, 12L, 12L))
  expect_identical(g$cell_head[3], 9L)
})

test_that("store2_ failures write only what they report", {
  one <- store2(c(0, 1), c(0, 1), 2L, n_nodes = 1L)
  expect_identical(one$status, 1L)
  expect_identical(c(one$x_min, one$y_min, one$cell_dx, one$cell_dy), rep(-1, 4))
  expect_true(all(one$cell_head == -777L))
  expect_identical(store2(c(0, 1), c(0, 1), 0L)$status, 1L)

  flat <- store2(c(0, 1, 2), c(4, 4, 4), 2L)
  expect_identical(flat$status, 2L)
  expect_identical(c(flat$x_min, flat$y_min, flat$cell_dx, flat$cell_dy), c(0, 4, 1, 0))
  expect_true(all(flat$cell_head == -777L))
  expect_true(all(flat$node_next == -777L))

  expect_identical(store2(c(0, NA, 2), c(0, 1, 2), 2L)$status, 2L)
})

test_that("repeated getnp2_ calls return all nodes by distance, ties in visiting order", {
  # 5 x 5 unit lattice queried at (1.5, 2.5): many equal distances.
  x <- rep(0:4, times = 5)
  y <- rep(0:4, each = 5)
  g <- store2(x, y, 4L)
  expect_identical(g$status, 0L)
  qx <- 1.5
  qy <- 2.5
  cell <- function(q, lo, size) pmin(4L, pmax(1L, as.integer(trunc((q - lo) / size)) + 1L))
  i <- cell(x, g$x_min, g$cell_dx)
  j <- cell(y, g$y_min, g$cell_dy)
  ring <- pmax(abs(i - cell(qx, g$x_min, g$cell_dx)), abs(j - cell(qy, g$y_min, g$cell_dy)))
  d2 <- (x - qx)^2 + (y - qy)^2
  expected <- order(d2, ring, j, i, seq_along(x))

  got <- integer(0)
  for (p in seq_along(x)) {
    r <- getnp2(g, qx, qy)
    g$node_next <- r$node_next
    got <- c(got, r$node)
    expect_identical(r$dist_sq, d2[r$node])
  }
  expect_identical(got, expected)
  expect_true(all(g$node_next < 0))
  none <- getnp2(g, qx, qy)
  expect_identical(c(none$node, none$dist_sq), c(0, 0))
  expect_identical(none$node_next, g$node_next)
})

test_that("getnp2_ on an unusable grid returns nothing and marks nothing", {
  g <- store2(c(0, 1, 2, 3), c(0, 2, 1, 3), 2L)
  g$cell_dx <- 0
  r <- getnp2(g, 1, 1)
  expect_identical(c(r$node, r$dist_sq), c(0, 0))
  expect_identical(r$node_next, g$node_next)
})

test_that("setup2_ builds the worked row and zero rows for neighbours giving nothing", {
  row <- function(ox, oy) {
    .C("setup2_", 0, 0, 1, as.double(ox), as.double(oy), 3, 1, 1, 2, row = rep(9, 6),
       NAOK = TRUE, PACKAGE = "tavik")$row
  }
  expect_equal(row(1, 0), c(0.5, 0, 0, 0.5, 0, 1), tolerance = 1e-15)
  expect_identical(row(2, 0), rep(0, 6))
  expect_identical(row(0, 0), rep(0, 6))
})
