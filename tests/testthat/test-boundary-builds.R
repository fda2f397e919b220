# The CMake build and the R build of the same sources give the same bits.
# make test points TAVIK_CMAKE_LIBRARY at the CMake build's tavik.so; the
# copy is loaded under another name and called through its exported symbols.
test_that("the CMake and the R builds give bit-identical results", {
  cmake_lib <- Sys.getenv("TAVIK_CMAKE_LIBRARY")
  skip_if(!nzchar(cmake_lib) || !file.exists(cmake_lib), "no CMake build to compare with")
  copy <- file.path(tempdir(), "tavik_cmake_build.so")
  file.copy(cmake_lib, copy, overwrite = TRUE)
  dll <- dyn.load(copy)
  on.exit(dyn.unload(copy), add = TRUE)

  set.seed(11)
  n <- 400L
  m <- 300L
  x <- runif(n); y <- runif(n); z <- runif(n)
  f <- sin(3 * x) * cos(2 * y) + z^2
  xe <- runif(m); ye <- runif(m); ze <- runif(m)
  calls <- list(
    planar = function(pkg) .C("shepq2g_", n, x, y, f, m, xe, ye, f_eval = double(3 * m),
                              13L, 19L, 12L, integer(144), integer(n), 0, 0, 0, 0, 0,
                              double(n), double(5 * n), status = 0L, PACKAGE = pkg),
    trivariate = function(pkg) .C("shepq3g_", n, x, y, z, f, m, xe, ye, ze,
                                  f_eval = double(4 * m), 17L, 32L, 5L, integer(125),
                                  integer(n), double(3), double(3), 0, double(n),
                                  double(9 * n), status = 0L, PACKAGE = pkg),
    mdim = function(pkg) .C("shepqm_", 3L, n, as.vector(rbind(x, y, z)), f, m,
                            as.vector(rbind(xe, ye, ze)), f_eval = double(m), 17L, 32L, 5L,
                            0, status = 0L, 10L, double(9 * n), double(3), double(3),
                            double(n), integer(125), integer(n), double(100), double(15),
                            PACKAGE = pkg),
    weights = function(pkg) .C("alterp_", 1L, 20L, cumsum(runif(20)), 3.3, 0L,
                               w = double(20), double(60), PACKAGE = pkg))
  for (name in names(calls)) {
    set.seed(12)
    ours <- calls[[name]]("tavik")
    set.seed(12)
    theirs <- calls[[name]]("tavik_cmake_build")
    expect_identical(theirs, ours, label = name)
  }
})
