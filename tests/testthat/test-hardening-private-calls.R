# The private entry points of the prepared fit given damaged lists: link
# lists are followed a bounded number of steps, `order` must be a
# permutation, and every array handed back is fully written (zeros where a
# failed step wrote nothing).
engines <- list(planar = 2L, trivariate = 3L, mdim = 4L)

# The prepared list that shepard_fit() fits from, for nodes x.
prepared_for <- function(engine, x, n_cell = 3L) {
  d <- ncol(x)
  pre <- tavik:::prepare_call(engine, x, rowSums(x), n_cell, d)
  c(pre[c("order", "nodes", "f", "cell_head", "node_next", "grid_min", "cell_size")],
    list(n_dim = d, n_cell = n_cell))
}

fit_counts <- list(planar = c(13L, 19L), trivariate = c(17L, 32L), mdim = c(20L, 30L))

# The prepared list of n uniform nodes, with counts the fit accepts.
uniform_case <- function(engine, n) {
  d <- engines[[engine]]
  list(p = prepared_for(engine, matrix(runif(n * d), ncol = d)), n = as.integer(n),
       counts = fit_counts[[engine]])
}

test_that("fits of damaged cell lists end with an R error", {
  set.seed(21)
  for (engine in names(engines)) {
    case <- uniform_case(engine, 60)
    p <- case$p
    n <- case$n
    counts <- case$counts
    ok <- tavik:::fit_call(engine, p, counts[1], counts[2], 1L, n)
    expect_identical(ok$status, 0L, info = engine)
    nonempty <- which(p$cell_head > 0L)
    damage <- list(
      cycle = function(q) { q$node_next <- c(2:n, 1L); q },
      two_cycle = function(q) {
        first <- q$cell_head[nonempty[1]]
        q$node_next[first] <- first %% n + 1L
        q$node_next[first %% n + 1L] <- first
        q
      },
      out_of_range = function(q) { q$node_next[5] <- n + 1L; q },
      negative_head = function(q) { q$cell_head[nonempty[1]] <- -1L; q },
      missing_node = function(q) { q$cell_head[nonempty[1]] <- 0L; q },
      shared_list = function(q) { q$cell_head[nonempty[2]] <- q$cell_head[nonempty[1]]; q })
    for (case in names(damage)) {
      expect_error(tavik:::fit_call(engine, damage[[case]](p), counts[1], counts[2], 1L, n),
                   "cell lists are damaged", info = paste(engine, case))
    }
  }
})

test_that("a failed fit hands back its status and zeros, never unwritten memory", {
  set.seed(22)
  for (engine in names(engines)) {
    case <- uniform_case(engine, 40)
    p <- case$p
    n <- case$n
    counts <- case$counts
    # Counts the fit rejects: nothing is fitted.
    bad <- tavik:::fit_call(engine, p, 1L, 1L, 1L, n)
    expect_identical(bad$status, 1L, info = engine)
    expect_identical(bad$radius_sq, double(n), info = engine)
    expect_true(all(bad$coef == 0), info = engine)
    # A node whose value is not finite stops the fit before it starts.
    q <- p
    q$f[7] <- NaN
    bad <- tavik:::fit_call(engine, q, counts[1], counts[2], 1L, n)
    expect_identical(bad$status, 1L, info = engine)
    expect_identical(bad$radius_sq, double(n), info = engine)
  }
})

# Tight clusters in 4-D: some node's local fit is too ill-conditioned.
clustered_4d <- function(n) {
  set.seed(7)
  d <- 4L
  centres <- matrix(runif(3 * d), 3)
  rbind(centres[sample(3, 0.9 * n, TRUE), ] + matrix(runif(0.9 * n * d, -0.005, 0.005), ncol = d),
        matrix(runif(0.1 * n * d), ncol = d))
}

test_that("a fit that fails at a node hands back zeros from that node on", {
  d <- 4L
  n <- 2000L
  p <- prepared_for("mdim", clustered_4d(n), 4L)
  out <- tavik:::fit_call("mdim", p, 20L, 30L, 1L, n)
  expect_identical(out$status, 3L)
  at <- match(out$node, p$order)
  expect_true(at > 1L && at < n)
  expect_true(all(out$radius_sq[seq_len(at - 1L)] > 0))
  expect_identical(out$radius_sq[at:n], double(n - at + 1L))
  n_coef <- d * (d + 3L) / 2L
  expect_true(all(out$coef[((at - 1L) * n_coef + 1L):(n * n_coef)] == 0))
})

test_that("fit chunks on the grid kept by the preparation give the bits of the checked lists", {
  set.seed(23)
  kept <- function(engine, x, n_cell = 3L) {
    d <- ncol(x)
    pre <- tavik:::prepare_call(engine, x, rowSums(x), n_cell, d)
    c(pre[c("order", "nodes", "f", "cell_head", "node_next", "grid_min", "cell_size", "search")],
      list(n_dim = d, n_cell = n_cell))
  }
  for (engine in names(engines)) {
    d <- engines[[engine]]
    n <- 300L
    x <- matrix(runif(n * d), ncol = d)
    p <- kept(engine, x)
    counts <- fit_counts[[engine]]
    checked <- tavik:::fit_call(engine, p[names(p) != "search"], counts[1], counts[2], 1L, n)
    parts <- lapply(list(c(1L, 120L), c(121L, n)), function(r) {
      tavik:::fit_call(engine, p, counts[1], counts[2], r[1], r[2])
    })
    expect_identical(c(parts[[1]]$radius_sq, parts[[2]]$radius_sq), checked$radius_sq,
                     info = engine)
    expect_identical(c(parts[[1]]$coef, parts[[2]]$coef), checked$coef, info = engine)
    # The grid kept for other nodes is not searched: this list's own lists
    # are checked.
    q <- p
    q$search <- kept(engine, x[rev(seq_len(n)), ])$search
    q$node_next <- c(2:n, 1L)
    expect_error(tavik:::fit_call(engine, q, counts[1], counts[2], 1L, n),
                 "cell lists are damaged", info = engine)
  }
  # After a node that failed (and may have left marks) the next chunk
  # searches checked lists, with the same bits.
  n <- 2000L
  p <- kept("mdim", clustered_4d(n), 4L)
  failed <- tavik:::fit_call("mdim", p, 20L, 30L, 1L, n)
  expect_identical(failed$status, 3L)
  at <- match(failed$node, p$order)
  again <- tavik:::fit_call("mdim", p, 20L, 30L, 1L, at - 1L)
  expect_identical(again$radius_sq, failed$radius_sq[seq_len(at - 1L)])
  expect_identical(again, tavik:::fit_call("mdim", p[names(p) != "search"], 20L, 30L, 1L, at - 1L))
})

test_that("a failed preparation hands back zeros", {
  for (engine in names(engines)) {
    d <- engines[[engine]]
    x <- matrix(0.5, 10, d)  # all nodes on one point: no grid
    pre <- tavik:::prepare_call(engine, x, rowSums(x), 3L, d)
    expect_false(pre$status == 0L, info = engine)
    for (field in c("order", "nodes", "f", "cell_head", "node_next")) {
      expect_true(all(pre[[field]] == 0), info = paste(engine, field))
    }
  }
})

test_that("finishing with an order that is not a permutation, or nodes that are not numbers, is an R error", {
  set.seed(23)
  for (engine in names(engines)) {
    case <- uniform_case(engine, 50)
    p <- case$p
    n <- case$n
    counts <- case$counts
    fitted <- tavik:::fit_call(engine, p, counts[1], counts[2], 1L, n)
    # coef node after node as the chunks give it; the finish takes the
    # family's layout, whose length is all that matters here.
    for (order in list(replace(p$order, 2L, p$order[1]), replace(p$order, 3L, 0L),
                       replace(p$order, 4L, n + 1L))) {
      q <- p
      q$order <- order
      expect_error(tavik:::finish_call(engine, q, fitted$radius_sq, fitted$coef),
                   "not a permutation", info = engine)
    }
    q <- p
    q$nodes[3] <- NaN
    expect_error(tavik:::finish_call(engine, q, fitted$radius_sq, fitted$coef),
                 "'nodes' are not all finite", info = engine)
    expect_silent(tavik:::finish_call(engine, p, fitted$radius_sq, fitted$coef))
  }
})

test_that("tiles with cycles in their lists, and index orders of nodes that are not numbers, are R errors", {
  set.seed(24)
  x <- cbind(runif(3000), runif(3000))
  p <- prepared_for("planar", x, 20L)
  tile <- tavik:::fit_tiles(p, 3L, tavik:::halo_rows(p, 13L, 19L), 40L)[[2]]
  m <- length(tile$f)
  first <- tile$cell_head[tile$cell_head > 0L][1]
  cycles <- list(
    all = function(t) { t$node_next <- c(2:m, 1L); t },
    two = function(t) {
      t$node_next[first] <- first %% m + 1L
      t$node_next[first %% m + 1L] <- first
      t
    })
  for (case in names(cycles)) {
    expect_error(.Call(tavik:::tavik_planar_fit_tile, cycles[[case]](tile), 13L, 19L, tile$which),
                 "cell lists are damaged", info = case)
  }
  expect_silent(.Call(tavik:::tavik_planar_fit_tile, tile, 13L, 19L, tile$which))
  q <- p
  q$nodes[10] <- NaN
  expect_error(.Call(tavik:::tavik_planar_index_order, q), "'nodes' are not all finite")
})
