# sf points where coordinates are expected: the geometry of an sf data
# frame (or an sfc of points) gives the coordinates X, Y (and Z). In a
# formula fit from an sf data frame, '.' on the right stands for the
# geometry's coordinates, which can also be named (z ~ X + Y + elev).

is_sf_points <- function(v) inherits(v, c("sf", "sfc"))

# The coordinates of the POINT geometry of an sf or sfc object as a double
# matrix with columns X, Y (and Z), and its coordinate reference system.
sf_coordinates <- function(v, name, call) {
  if (!requireNamespace("sf", quietly = TRUE)) {
    tavik_abort(sprintf("'%s' is an sf object, which needs the package 'sf'", name), call)
  }
  geom <- sf::st_geometry(v)
  types <- unique(as.character(sf::st_geometry_type(geom)))
  # An empty geometry has no type and no coordinate columns to read.
  if (!length(geom)) tavik_abort(sprintf("'%s' is an sf object without points (0 rows)", name), call)
  if (!identical(types, "POINT")) {
    tavik_abort(sprintf(paste("the geometry of '%s' must be points (POINT), not %s;",
                              "take points first, such as with sf::st_centroid()"),
                        name, paste(types, collapse = ", ")), call)
  }
  xy <- sf::st_coordinates(geom)
  xy <- xy[, intersect(colnames(xy), c("X", "Y", "Z")), drop = FALSE]
  storage.mode(xy) <- "double"
  rownames(xy) <- NULL
  list(coords = xy, crs = sf::st_crs(geom))
}

# An sf data frame as a plain data frame: its attributes and the columns
# of the geometry's coordinates.
sf_frame <- function(v, name, call) {
  geo <- sf_coordinates(v, name, call)
  if (!inherits(v, "sf")) return(list(frame = as.data.frame(geo$coords), crs = geo$crs,
                                      coords = colnames(geo$coords)))
  frame <- sf::st_drop_geometry(v)
  clash <- intersect(names(frame), colnames(geo$coords))
  if (length(clash)) {
    tavik_abort(sprintf(paste("'%s' has attribute column%s named %s, the names of the",
                              "geometry's coordinates; rename %s"),
                        name, if (length(clash) == 1L) "" else "s",
                        paste(sQuote(clash, FALSE), collapse = ", "),
                        if (length(clash) == 1L) "it" else "them"), call)
  }
  list(frame = cbind(frame, as.data.frame(geo$coords)), crs = geo$crs,
       coords = colnames(geo$coords))
}

# A formula whose right-hand side '.' stands for the given coordinates.
expand_dot <- function(formula, coords) {
  replace <- function(e) {
    if (identical(e, quote(.))) return(str2lang(paste(coords, collapse = " + ")))
    if (is.call(e)) for (i in seq_along(e)[-1L]) e[i] <- list(replace(e[[i]]))
    e
  }
  formula[[3L]] <- replace(formula[[3L]])
  formula
}

# Points given as sf for a fit: the data frame (coordinates by name) when
# it holds what the fit needs, else the geometry's coordinates in the
# fit's order when their number matches.
sf_newdata <- function(newdata, model, call) {
  geo <- sf_frame(newdata, "newdata", call)
  if (!is.null(model$crs) && !is.na(model$crs) && !is.na(geo$crs) && model$crs != geo$crs) {
    tavik_abort(paste("'newdata' is in another coordinate reference system than the nodes;",
                      "transform it first with sf::st_transform()"), call)
  }
  vars <- if (!is.null(model$terms)) all.vars(model$terms) else model$names
  if (all(vars %in% names(geo$frame))) return(geo$frame)
  plain <- is.null(model$terms) || identical(vars, model$names)
  if (plain && length(geo$coords) == model$n_dim) {
    xy <- as.matrix(geo$frame[geo$coords])
    dimnames(xy) <- list(NULL, model$names)
    return(xy)
  }
  tavik_abort(sprintf(paste("'newdata' (sf points with coordinates %s) has no columns named %s",
                            "and its geometry has %d coordinates where the fit has %d"),
                      paste(geo$coords, collapse = ", "),
                      paste(sQuote(setdiff(vars, names(geo$frame)), FALSE), collapse = ", "),
                      length(geo$coords), model$n_dim), call)
}
