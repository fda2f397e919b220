# Randomly malformed calls of every .C routine. .C passes no lengths, so
# every array keeps the length its call implies; what varies is everything
# else: counts that do not match the arrays (smaller ones, and values the
# routine must refuse before it touches an array: zero, negative, NA, the
# 32-bit extremes), NaN/Inf/NA/huge/tiny reals (with NAOK), and arguments
# of the wrong storage type, a list, NULL or a character string in place
# of a vector. Each call must end in an R error or a defined result, and
# the session must carry on: the valid calls give their reference results
# afterwards.

imax <- .Machine$integer.max
bad_counts <- c(0L, -1L, NA_integer_, -imax, 1L)
odd_reals <- c(NA, NaN, Inf, -Inf, 1e308, -1e308, 1e-320, 0, -0, 1e150)

# A planar, a trivariate and a 3-dimensional data set, with fits that the
# search and evaluation routines read.
set.seed(20)
n2 <- 14L; x2 <- runif(n2); y2 <- runif(n2); f2 <- sin(4 * x2) + y2
n3 <- 16L; x3 <- runif(n3); y3 <- runif(n3); z3 <- runif(n3); f3 <- x3 * y3 - z3
nm <- 16L; dm <- 3L; xm <- runif(dm * nm); fm <- xm[c(TRUE, FALSE, FALSE)] + 1
rl <- 10L
fit2 <- .C("qshep2_", n2, x2, y2, f2, 5L, 7L, 3L, cell_head = integer(9), node_next = integer(n2),
           x_min = 0, y_min = 0, cell_dx = 0, cell_dy = 0, radius_max = 0,
           radius_sq = double(n2), coef = double(5 * n2), status = 0L, PACKAGE = "tavik")
fit3 <- .C("qshep3_", n3, x3, y3, z3, f3, 9L, 10L, 2L, cell_head = integer(8),
           node_next = integer(n3), grid_min = double(3), cell_size = double(3),
           radius_max = 0, radius_sq = double(n3), coef = double(9 * n3), status = 0L,
           PACKAGE = "tavik")
fitm <- .C("qshepm_", dm, nm, xm, fm, 9L, 10L, 2L, radius_max = 0, status = 0L, rl,
           coef = double(nm * 9), cell_size = double(dm), grid_min = double(dm),
           radius_sq = double(nm), cell_head = integer(8), node_next = integer(nm),
           double(rl * rl), double(5 * dm), PACKAGE = "tavik")

# Per routine: a valid argument list (named where a count or a real may be
# varied), the counts with the values they may take without outgrowing the
# arrays, and the output that must hold a defined code.
plans <- list(
  store2_ = list(
    args = function() list(n_nodes = n2, x = x2, y = y2, n_cell = 3L, integer(9), integer(n2),
                           0, 0, 0, 0, status = 0L),
    counts = list(n_nodes = c(bad_counts, 2L, 9L), n_cell = c(bad_counts, 2L, 46341L, imax)),
    reals = c("x", "y"), code = "status", codes = 0:2),
  getnp2_ = list(
    args = function() list(qx = 0.3, qy = 0.6, x = x2, y = y2, n_nodes = n2, n_cell = 3L,
                           fit2$cell_head, fit2$node_next, x_min = fit2$x_min,
                           y_min = fit2$y_min, dx = fit2$cell_dx, dy = fit2$cell_dy,
                           node = 0L, 0),
    counts = list(n_nodes = c(bad_counts, imax), n_cell = c(bad_counts, 2L, 46341L, imax)),
    reals = c("qx", "qy", "x", "y", "x_min", "y_min", "dx", "dy"), code = "node",
    codes = 0:n2),
  rotate_ = list(
    args = function() list(n = 3L, c = 0.6, s = 0.8, a = c(1, 2, 3), b = c(4, 5, 6)),
    counts = list(n = c(bad_counts, 2L)), reals = c("c", "s", "a", "b")),
  givens_ = list(args = function() list(a = 3, b = 4, c = 0, s = 0),
                 reals = c("a", "b")),
  setup2_ = list(
    args = function() list(a = 0.1, b = 0.2, c = 1, d = 0.4, e = 0.5, g = 2, l = 1, q = 1,
                           r = 1, row = double(6)),
    reals = c("a", "b", "c", "d", "e", "g", "l", "q", "r")),
  qshep2_ = list(
    args = function() list(n_nodes = n2, x = x2, y = y2, f = f2, n_fit = 5L, n_weight = 7L,
                           n_cell = 3L, integer(9), integer(n2), 0, 0, 0, 0, 0, double(n2),
                           double(5 * n2), status = 0L),
    counts = list(n_nodes = c(bad_counts, 5L, 8L), n_fit = c(bad_counts, 4L, 41L, imax),
                  n_weight = c(bad_counts, 41L, imax), n_cell = c(bad_counts, 2L, 46341L)),
    reals = c("x", "y", "f"), code = "status", codes = 0:3),
  qs2grd_ = list(
    args = function() list(u = 0.4, v = 0.5, n_nodes = n2, x = x2, y = y2, f = f2,
                           n_cell = 3L, fit2$cell_head, fit2$node_next, x_min = fit2$x_min,
                           y_min = fit2$y_min, dx = fit2$cell_dx, dy = fit2$cell_dy,
                           rmax = fit2$radius_max, rsq = fit2$radius_sq, coef = fit2$coef,
                           0, 0, 0, status = 0L),
    counts = list(n_nodes = c(bad_counts, 5L, 9L, imax), n_cell = c(bad_counts, 2L, 46341L)),
    reals = c("u", "v", "x", "y", "f", "x_min", "y_min", "dx", "dy", "rmax", "rsq", "coef"),
    code = "status", codes = 0:2),
  shepq2g_ = list(
    args = function() list(n_nodes = n2, x = x2, y = y2, f = f2, n_eval = 3L,
                           u = c(0.2, 0.5, 2), v = c(0.1, 0.5, 0.9), double(9), n_fit = 5L,
                           n_weight = 7L, n_cell = 3L, integer(9), integer(n2), 0, 0, 0, 0,
                           0, double(n2), double(5 * n2), status = 0L),
    counts = list(n_nodes = c(bad_counts, 5L, imax), n_eval = c(bad_counts, 2L, imax),
                  n_fit = c(bad_counts, 41L), n_weight = c(bad_counts, imax),
                  n_cell = c(bad_counts, 2L, 46341L)),
    reals = c("x", "y", "f", "u", "v"), code = "status", codes = 0:3),
  store3_ = list(
    args = function() list(n_nodes = n3, x = x3, y = y3, z = z3, n_cell = 2L, integer(8),
                           integer(n3), double(3), double(3), status = 0L),
    counts = list(n_nodes = c(bad_counts, 3L), n_cell = c(bad_counts, 1L)),
    reals = c("x", "y", "z"), code = "status", codes = 0:2),
  getnp3_ = list(
    args = function() list(n_nodes = n3, qx = 0.5, qy = 0.5, qz = 0.5, x = x3, y = y3,
                           z = z3, n_cell = 2L, fit3$cell_head, fit3$node_next,
                           gmin = fit3$grid_min, size = fit3$cell_size, node = 0L, 0),
    counts = list(n_nodes = c(bad_counts, imax), n_cell = c(bad_counts, 1L)),
    reals = c("qx", "qy", "qz", "x", "y", "z", "gmin", "size"), code = "node",
    codes = 0:n3),
  qshep3_ = list(
    args = function() list(n_nodes = n3, x = x3, y = y3, z = z3, f = f3, n_fit = 9L,
                           n_weight = 10L, n_cell = 2L, integer(8), integer(n3), double(3),
                           double(3), 0, double(n3), double(9 * n3), status = 0L),
    counts = list(n_nodes = c(bad_counts, 9L, 12L), n_fit = c(bad_counts, 8L, 41L),
                  n_weight = c(bad_counts, imax), n_cell = c(bad_counts, 1L, 1291L, imax)),
    reals = c("x", "y", "z", "f"), code = "status", codes = 0:3),
  qs3grd_ = list(
    args = function() list(u = 0.5, v = 0.4, w = 0.3, n_nodes = n3, x = x3, y = y3, z = z3,
                           f = f3, n_cell = 2L, fit3$cell_head, fit3$node_next,
                           gmin = fit3$grid_min, size = fit3$cell_size,
                           rmax = fit3$radius_max, rsq = fit3$radius_sq, coef = fit3$coef,
                           0, 0, 0, 0, status = 0L),
    counts = list(n_nodes = c(bad_counts, 9L, 12L, imax), n_cell = c(bad_counts, 1L, 1291L)),
    reals = c("u", "v", "w", "x", "f", "gmin", "size", "rmax", "rsq", "coef"),
    code = "status", codes = 0:2),
  shepq3_ = list(
    args = function() list(n_nodes = n3, x = x3, y = y3, z = z3, f = f3, n_eval = 2L,
                           u = c(0.5, 3), v = c(0.5, 0), w = c(0.5, 0), double(2),
                           n_fit = 9L, n_weight = 10L, n_cell = 2L, integer(8), integer(n3),
                           double(3), double(3), 0, double(n3), double(9 * n3), status = 0L),
    counts = list(n_nodes = c(bad_counts, 9L), n_eval = c(bad_counts, 1L),
                  n_fit = c(bad_counts, 41L), n_cell = c(bad_counts, 1291L)),
    reals = c("x", "y", "z", "f", "u", "v", "w"), code = "status", codes = 0:3),
  storem_ = list(
    args = function() list(n_dim = dm, n_nodes = nm, x = xm, n_cell = 2L, status = 0L, 0L, 0,
                           double(dm), double(dm), 0, integer(8), integer(nm), 0, 0),
    counts = list(n_dim = c(bad_counts, 2L, imax), n_nodes = c(bad_counts, 3L),
                  n_cell = c(bad_counts, 1L, 1291L, imax)),
    reals = c("x"), code = "status", codes = 0:2),
  getnpm_ = list(
    args = function() list(n_dim = dm, nm, x = xm, center = 3L, n_cell = 2L, node = 0L, 0,
                           rl, 0, size = fitm$cell_size, gmin = fitm$grid_min, 0,
                           fitm$cell_head, fitm$node_next, 0, double(5 * dm)),
    counts = list(n_dim = c(0L, -1L, NA_integer_, -imax, 1L, 2L, imax), n_cell = c(bad_counts)),
    reals = c("x", "size", "gmin"), code = "node", codes = 0:nm),
  rotatem_ = list(
    args = function() list(n = 3L, c = 0.6, s = 0.8, 1L, 4L, dm, rl, 8L, 0, 0, 0, 0, 0L, 0L,
                           work = as.double(1:6), 0),
    counts = list(n = c(bad_counts, 2L)), reals = c("c", "s", "work")),
  setupm_ = list(
    args = function() list(n_dim = dm, nm, x = xm, f = fm, 1L, 2L, l = 1, q = 1, r = 2, 1L,
                           rl, 8L, 0, 0, 0, 0, 0L, 0L, work = double(rl), 0),
    counts = list(n_dim = c(0L, -1L, NA_integer_, -imax, 1L, 2L)),
    reals = c("x", "f", "l", "q", "r")),
  qshepm_ = list(
    args = function() list(n_dim = dm, n_nodes = nm, x = xm, f = fm, n_fit = 9L,
                           n_weight = 10L, n_cell = 2L, 0, status = 0L, row_len = rl,
                           double(nm * 9), double(dm), double(dm), double(nm), integer(8),
                           integer(nm), double(rl * rl), double(5 * dm)),
    counts = list(n_dim = c(0L, -1L, NA_integer_, -imax, imax), n_nodes = c(bad_counts, 9L),
                  n_fit = c(bad_counts, 8L, 101L), n_weight = c(bad_counts, imax),
                  n_cell = c(bad_counts, 1L, 1291L, imax), row_len = c(bad_counts, 9L, 6L)),
    reals = c("x", "f"), code = "status", codes = 0:3),
  qsmval_ = list(
    args = function() list(n_dim = dm, n_nodes = nm, p = c(0.5, 0.5, 0.5), x = xm, f = fm,
                           n_cell = 2L, rmax = fitm$radius_max, row_len = 0L, coef = fitm$coef,
                           size = fitm$cell_size, gmin = fitm$grid_min, rsq = fitm$radius_sq,
                           fitm$cell_head, fitm$node_next, 0, double(3 * dm)),
    counts = list(n_dim = c(0L, -1L, NA_integer_, -imax, 1L, 2L),
                  n_nodes = c(bad_counts, 9L, 12L), n_cell = c(bad_counts, 1L, 1291L)),
    reals = c("p", "x", "f", "rmax", "coef", "size", "gmin", "rsq")),
  shepqm_ = list(
    args = function() list(n_dim = dm, n_nodes = nm, x = xm, f = fm, n_eval = 2L,
                           xe = c(0.5, 0.5, 0.5, 2, 2, 2), double(2), n_fit = 9L,
                           n_weight = 10L, n_cell = 2L, 0, status = 0L, row_len = rl,
                           double(nm * 9), double(dm), double(dm), double(nm), integer(8),
                           integer(nm), double(rl * rl), double(5 * dm)),
    counts = list(n_nodes = c(bad_counts, 9L), n_eval = c(bad_counts, 1L),
                  n_fit = c(bad_counts, 101L), n_cell = c(bad_counts, imax),
                  row_len = c(bad_counts, 6L)),
    reals = c("x", "f", "xe"), code = "status", codes = 0:4),
  alterp_ = list(
    args = function() list(method = 1L, n = 5L, lev = c(0, 1, 2.5, 3, 4), x = 1.7,
                           deriv = 0L, double(5), double(15)),
    counts = list(method = c(bad_counts, imax), n = c(bad_counts, 2L, 3L),
                  deriv = c(bad_counts, imax)),
    reals = c("lev", "x")),
  splinterp_ = list(
    args = function() list(method = 1L, n = 5L, lev = c(0, 1, 2.5, 3, 4), x = 1.7,
                           deriv = 2L, double(5)),
    counts = list(method = c(bad_counts, imax), n = c(bad_counts, 2L, 3L),
                  deriv = c(bad_counts, 3L, imax)),
    reals = c("lev", "x"))
)

call_c <- function(name, args, naok) {
  do.call(.C, c(list(name), args, list(NAOK = naok, PACKAGE = "tavik")))
}

# Something other than the registered storage type of a vector argument.
wrong_storage <- function(v) {
  pool <- list(NULL, "1", list(v), TRUE, as.complex(1), function() v, quote(v))
  pool <- c(pool, list(if (is.integer(v)) as.double(v) else as.integer(1)))
  pool[[sample.int(length(pool), 1L)]]
}

test_that("every .C routine is registered in this loop", {
  expect_setequal(names(plans), c(
    "store2_", "getnp2_", "rotate_", "givens_", "setup2_", "qshep2_", "qs2grd_", "shepq2g_",
    "store3_", "getnp3_", "qshep3_", "qs3grd_", "shepq3_", "storem_", "getnpm_",
    "rotatem_", "setupm_", "qshepm_", "qsmval_", "shepqm_", "alterp_", "splinterp_"))
})

test_that("the fits the loop reads from succeeded", {
  expect_equal(c(fit2$status, fit3$status, fitm$status), c(0L, 0L, 0L))
})

test_that("malformed .C calls end in an error or a defined result", {
  set.seed(7)
  reference <- lapply(names(plans), function(r) call_c(r, plans[[r]]$args(), FALSE))
  names(reference) <- names(plans)
  outcome <- character(0)
  for (iter in seq_len(1500)) {
    name <- names(plans)[sample.int(length(plans), 1L)]
    plan <- plans[[name]]
    args <- plan$args()
    kind <- sample(c("count", "real", "storage", "mixed"), 1L)
    changed <- FALSE
    if (kind %in% c("count", "mixed") && length(plan$counts)) {
      arg <- names(plan$counts)[sample.int(length(plan$counts), 1L)]
      values <- plan$counts[[arg]]
      args[[arg]] <- values[sample.int(length(values), 1L)]
      changed <- TRUE
    }
    if (kind %in% c("real", "mixed") || !changed) {
      arg <- sample(plan$reals, 1L)
      v <- args[[arg]]
      hit <- sample.int(length(v), sample.int(length(v), 1L))
      v[hit] <- sample(odd_reals, length(hit), replace = TRUE)
      args[[arg]] <- v
    }
    if (kind == "storage") {
      pos <- sample.int(length(args), 1L)
      args[pos] <- list(wrong_storage(args[[pos]]))
    }
    res <- tryCatch(call_c(name, args, naok = TRUE), error = function(e) e)
    if (inherits(res, "error")) {
      outcome[iter] <- "error"
      next
    }
    outcome[iter] <- "result"
    expect_type(res, "list")
    if (!is.null(plan$code)) {
      expect_true(res[[plan$code]] %in% plan$codes,
                  label = sprintf("%s gives a defined code (%s)", name, res[[plan$code]]))
    }
  }
  # Both kinds of outcome occur, and the session still works.
  expect_true(all(c("error", "result") %in% outcome))
  for (r in names(plans)) {
    expect_identical(call_c(r, plans[[r]]$args(), FALSE), reference[[r]], label = r)
  }
})

test_that("counts the routines must refuse leave the outputs as they were", {
  # n_cell^3 and n_cell^m beyond 2^31 - 1 with a one-element head array.
  res <- .C("store3_", n3, x3, y3, z3, 1291L, cell_head = -5L, integer(n3),
            grid_min = rep(-5, 3), double(3), status = 9L, PACKAGE = "tavik")
  expect_equal(c(res$status, res$cell_head, res$grid_min), c(1L, -5L, -5, -5, -5))
  res <- .C("storem_", 4L, 4L, runif(16), 216L, status = 9L, 0L, 0, double(4),
            grid_min = rep(-5, 4), 0, cell_head = -5L, integer(4), 0, 0, PACKAGE = "tavik")
  expect_equal(c(res$status, res$cell_head, res$grid_min), c(1L, -5L, rep(-5, 4)))
  # The most negative node count (NA_integer_ is that value in C) is a bad
  # count, not a degenerate grid.
  res <- .C("qshep2_", NA_integer_, 0, 0, 0, 5L, 5L, 1L, 0L, 0L, x_min = -5, 0, 0, 0,
            radius_max = -5, 0, 0, status = 9L, NAOK = TRUE, PACKAGE = "tavik")
  expect_equal(c(res$status, res$x_min, res$radius_max), c(1L, -5, -5))
})
