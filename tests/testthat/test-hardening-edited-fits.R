# A fit object whose fitted fields are edited is refused by predict() (and
# everything that evaluates it) with a message to fit again, so that no
# answer disagrees with the fields the user sees; edits of other fields
# are fine, and an object edited around the replacement methods is caught
# by comparing sampled nodes of its fitted arrays with those the fit left
# (and with any copy of them put into the list).
test_that("edited fits are refused, edits of other fields are not", {
  set.seed(31)
  fits <- list(planar = c(2L, 300L), trivariate = c(3L, 400L), mdim = c(4L, 500L))
  for (engine in names(fits)) {
    d <- fits[[engine]][1]
    x <- matrix(runif(fits[[engine]][2] * d), ncol = d)
    f <- rowSums(x^2)
    fit <- shepard_fit(x, f)
    other <- shepard_fit(x[rev(seq_len(nrow(x))), ], f[rev(seq_len(nrow(x)))])
    expect_identical(fit$engine, engine)
    pts <- x[1:4, ] + 0.01
    around <- function(o, edit) {
      cl <- class(o)
      o <- edit(unclass(o))
      class(o) <- cl
      o
    }
    edits <- list(
      f = function(o) { o$f <- 2 * o$f; o },
      x = function(o) { o$x <- o$x + 1; o },
      coef = function(o) { o[["coef"]][1, 1] <- 0; o },
      radius_sq = function(o) { o["radius_sq"] <- list(o$radius_sq * 2); o },
      prepared = function(o) { o$prepared <- other$prepared; o },
      prepared_coef = function(o) { o$prepared$coef[3] <- 1; o },
      engine = function(o) { o$engine <- "mdim"; o },
      scaling = function(o) { o$scaling <- list(lower = rep(0, d), width = rep(2, d)); o })
    for (case in names(edits)) {
      o <- edits[[case]](fit)
      if (identical(o, fit)) next  # "engine" on an m-dimensional fit
      expect_error(predict(o, pts), "changed after the fit; fit the nodes again",
                   info = paste(engine, case))
    }
    sneaky <- list(
      f = function(o) { o$prepared$f <- 2 * o$prepared$f; o },
      nodes = function(o) { o$prepared$nodes <- o$prepared$nodes + 1; o },
      x = function(o) { o$x <- fit$x + 1; o },
      coef = function(o) { o$coef <- fit$coef * 2; o },
      prepared = function(o) { o$prepared <- other$prepared; o },
      engine = function(o) { o$engine <- if (engine == "mdim") "planar" else "mdim"; o })
    for (case in names(sneaky)) {
      expect_error(predict(around(fit, sneaky[[case]]), pts), "fit the nodes again",
                   info = paste(engine, "around", case))
    }
    # A fit of the earlier layout (caller-order copies beside prepared, no
    # sample) is checked against its copies.
    earlier <- unclass(fit)
    for (nm in c("x", "f", "radius_sq", "coef", "grid")) earlier[[nm]] <- fit[[nm]]
    earlier$check_sample <- NULL
    class(earlier) <- class(fit)
    expect_identical(predict(earlier, pts), predict(fit, pts), info = engine)
    expect_error(predict(around(earlier, function(o) { o$f <- o$f + 1; o }), pts),
                 "fit the nodes again", info = engine)
    # Unchanged values and other fields leave the fit usable.
    o <- fit
    o$f <- o$f
    o$call <- NULL
    o$names <- paste0("v", seq_len(d))
    o$note <- "mine"
    expect_identical(predict(o, pts), predict(fit, pts), info = engine)
  }
})

test_that("a fit of several fields and its single-field fits are not taken as edited", {
  set.seed(32)
  x <- matrix(runif(600), ncol = 2)
  fit <- shepard_fit(x, cbind(a = x[, 1]^2, b = sin(x[, 2])))
  pts <- x[1:4, ] + 0.01
  one <- field_fit(fit, 2)
  expect_null(attr(one, "edited"))
  expect_identical(predict(one, pts), unname(predict(fit, pts)[, 2]))
  o <- fit
  o$x <- o$x + 1
  expect_error(predict(o, pts), "changed after the fit")
})
