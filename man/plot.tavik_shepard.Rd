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
     col = grDevices::hcl.colors(64L, "YlOrRd", rev = TRUE), key = TRUE, ...)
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
  \item{key}{whether to draw a colour key to the right of the image.}
  \item{\dots}{further arguments to \code{\link{image}} (or to
    \code{\link{plot}} in 1-D), such as \code{main}.}
}
\details{
The picture is drawn over the bounding box of the nodes, with the guards
set in \code{\link{shepard_fit}} (\code{clamp}, \code{fill}). Points
that no radius of influence covers are left blank unless the fit has
\code{fill = "grow"}. The colour key takes room from the right of the
plot region. After the call the image's region and coordinates are
current, so that points and lines can be added to it; the region stays
narrowed for later plots on the device until the margins are set again,
for example with \code{par(mar = par("mar"))} (or draw with
\code{key = FALSE}).

On sparse, noisy data the exact interpolant can swing far beyond the data
between the nodes (\code{summary()} of the fit says how far); the picture
then shows mostly those swings. A fit with \code{clamp = TRUE} keeps the
values within the data of the nodes around them, and larger counts give a
smoother surface (see the example).
}
\value{
Invisibly, the surface drawn (see \code{\link{shepard_surface}}), or in 1-D
a list with the grid \code{x} and the values \code{y}.
}
\seealso{\code{\link{shepard_surface}} for the values, also for
\code{\link{persp}}.}
\examples{
# Depths of 40 to 680 km: more neighbours than the default, and values held
# to the data of the nearby quakes (blank: no quake near enough)
fit <- shepard_fit(depth ~ long + lat, data = quakes, duplicate = "mean",
                   n_fit = 40, n_weight = 40, clamp = TRUE)
plot(fit, main = "Depth of Fiji earthquakes (km)")
summary(fit)
# An answer everywhere in the box
plot(update(fit, fill = "grow"), main = "Depth, gaps filled")
}
\keyword{hplot}
