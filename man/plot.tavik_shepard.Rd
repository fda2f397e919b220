\name{plot.tavik_shepard}
\alias{plot.tavik_shepard}
\title{Draw a modified quadratic Shepard interpolant}
\description{
Draws a fit made by \code{\link{shepard_fit}}: for one dimension the curve
through the nodes; otherwise an image of the interpolant over two of its
coordinates with contour lines and the nodes.
}
\usage{
\method{plot}{tavik_shepard}(x, nx = 60L, ny = 60L, nodes = TRUE, vars = NULL, at = NULL,
     col = grDevices::hcl.colors(64L, "YlOrRd", rev = TRUE), ...)
}
\arguments{
  \item{x}{a fit returned by \code{\link{shepard_fit}}.}
  \item{nx, ny}{number of grid values along the two coordinates (along the
    one coordinate in 1-D).}
  \item{nodes}{whether to mark the nodes (for more than two dimensions,
    their projections onto the two coordinates drawn).}
  \item{vars, at}{the two coordinates to draw and the values of the others,
    as for \code{\link{shepard_surface}}.}
  \item{col}{colours of the image.}
  \item{\dots}{further arguments to \code{\link{image}} (or to
    \code{\link{plot}} in 1-D), such as \code{main}.}
}
\details{
The picture is drawn over the bounding box of the nodes. Points that no
radius of influence covers are left blank.
}
\value{
Invisibly, the surface drawn (see \code{\link{shepard_surface}}), or in 1-D
a list with the grid \code{x} and the values \code{y}.
}
\seealso{\code{\link{shepard_surface}} for the values, also for
\code{\link{persp}}.}
\examples{
fit <- shepard_fit(depth ~ long + lat, data = quakes, duplicate = "mean")
plot(fit, main = "Depth of Fiji earthquakes")
}
\keyword{hplot}
