\name{tavik_parallel}
\alias{tavik_parallel}
\alias{tavik.tiles}
\title{Fits and predictions on the workers of a future plan}
\description{
\code{\link{shepard_fit}} and \code{\link{predict.tavik_shepard}} use the
workers of the \code{future::plan()} that the user has set (the package
starts no workers of its own). Under any plan other than sequential the work
goes to the workers in \emph{tiles}, each carrying only the data its work
reads, and the results are bit-identical to those of the sequential run,
whatever the backend (\code{multicore}, \code{multisession},
\code{cluster}, or a batch scheduler through \pkg{future.batchtools}).
}
\details{
Under \code{multicore}, whose workers are forked from the session and read
its memory in place, nothing is cut or sent: each fit job fits a run of the
nodes on the whole cell grid, and each predict job evaluates a strip of the
points (sorted along their last coordinate) on the whole fit.

Under the other backends, a 2-D fit tile is a run of rows of the fit's cell
grid with the nodes of the rows around it that the neighbour searches of its
nodes reach, and the grid's parameters; a worker rebuilds the grid's cells
over these nodes and fits the tile's nodes. A node whose searches could
leave the tile is fitted again on the main process. Fits in more dimensions
send the whole node set with each chunk. Either way the main process
meanwhile computes the order of the evaluation index of a 2-D fit.

A predict tile is a strip of the points with the nodes whose radii of
influence reach it; the worker builds an evaluation index over these nodes
and evaluates. It pays only for many points per node: a prediction with
fewer than \code{tavik.strip_ratio} points per node of the fit (default 2)
runs in the session, where it costs less than sending the nodes. Guarded
predictions (\code{fill = "grow"}, \code{clamp = TRUE}) send chunks of
points with the whole fit instead.

A worker that fails gives an error of class \code{"tavik_error"} that names
the step; the session stays usable.

The number of tiles is the plan's number of workers, or the option
\code{tavik.tiles}; a tile holds at most \code{tavik.tile_nodes} nodes
(default 5e6) or \code{tavik.tile_points} points (default 5e6). Fits of at
most \code{tavik.fit_chunk} nodes and predictions of at most
\code{tavik.predict_chunk} points run in one piece.

\code{terra::interpolate(raster, fit, cores = 2, cpkgs = "tavik")} runs
\code{predict()} of a fit with coordinates named \code{x} and \code{y} on
terra's own workers.

The package's \file{docs/parallel.md} describes what each worker receives
and needs, and how to run a fit of 10^8 nodes on a batch scheduler (plan,
tile sizes, memory per job).
}
\seealso{\code{\link{shepard_fit}}, \code{\link{predict.tavik_shepard}}}
\examples{
\dontrun{
library(future)
plan(multisession, workers = 4)
x <- cbind(x = runif(1e6), y = runif(1e6))
fit <- shepard_fit(x, sin(3 * x[, 1]) + x[, 2])
z <- predict(fit, cbind(runif(1e6), runif(1e6)))
plan(sequential)

# On a scheduler: a registry folder that every node sees, one tile per job.
library(future.batchtools)
options(future.cache.path = "/shared/scratch/.future", tavik.tiles = 40)
plan(batchtools_slurm, template = "slurm.tmpl", workers = 40,
     resources = list(memory = 2000, walltime = 3600))
}
}
\keyword{spatial}
