// The weighted least-squares equations of the m-dimensional fit, and the
// exported adapters of its rotations (shared/rotation.h). One
// equation holds nq + 1 = (m+1)(m+2)/2 reals: the quadratic terms
// D_i*D_j (1 <= i <= j <= m) at position j(j-1)/2 + i, the linear terms D_j
// at mm + j (mm = m(m+1)/2), and the right-hand side at nq + 1, where D is
// the offset of the neighbour from the centre node. Quadratic and linear
// terms are divided by their scales so that the columns are of like size.
// work_rows is addressed as a flat array with 1-based positions.
#include <cmath>

#include "boundary/export.h"
#include "mdim/mdim.h"
#include "mdim/registration.h"
#include "shared/rotation.h"

namespace tavik::mdim {

void write_row(Int n_dim, const Real* x, const Real* f, Int center, Int other,
               Real linear_scale, Real quadratic_scale, Real fit_radius, Real* row) {
  // Zero dimensions: the equation is its right-hand side alone, written 0.
  // A negative count has no equation at all and writes nothing.
  if (n_dim < 1) {
    if (n_dim == 0) row[0] = 0.0;
    return;
  }
  const Index m = n_dim;
  const Index mm = m * (m + 1) / 2;
  const Index nq = m + mm;
  const ColMajor1<const Real> xs(x, m);
  auto delta = [&](Index j) { return xs(j, other) - xs(j, center); };

  Real sum = 0.0;
  for (Index j = 1; j <= m; ++j) {
    const Real d = delta(j);
    sum += d * d;
  }
  const Real dist = std::sqrt(sum);
  // Also a NaN distance or radius: such a neighbour carries no weight.
  if (!(dist > 0.0) || !(dist < fit_radius)) {
    for (Index i = 0; i <= nq; ++i) row[i] = 0.0;
    return;
  }
  const Real w = ((fit_radius - dist) / fit_radius) / dist;
  const Real wq = w / quadratic_scale;
  const Real wl = w / linear_scale;
  for (Index j = 1; j <= m; ++j) {
    const Real dj = delta(j);
    for (Index i = 1; i <= j; ++i) row[j * (j - 1) / 2 + i - 1] = (delta(i) * dj) * wq;
    row[mm + j - 1] = dj * wl;
  }
  const Vec1<const Real> fv(f);
  row[nq] = w * (fv(other) - fv(center));
}

}  // namespace tavik::mdim

TAVIK_EXPORT void givensm_(double* first_entry, double* second_entry, double* cos_rot,
                           double* sin_rot) {
  const tavik::Rotation rot = tavik::givens(*first_entry, *second_entry);
  *cos_rot = rot.cos_rot;
  *sin_rot = rot.sin_rot;
}

TAVIK_EXPORT void rotatem_(const int* n_elem, const double* cos_rot, const double* sin_rot,
                           const int* first_pos, const int* second_pos, const int* /*n_dim*/,
                           const int* /*row_len*/, const int* /*cell_total*/,
                           const double* /*coef*/, const double* /*cell_size*/,
                           const double* /*grid_min*/, const double* /*radius_sq*/,
                           const int* /*cell_head*/, const int* /*node_next*/,
                           double* work_rows, const double* /*search_work*/) {
  if (*n_elem <= 0) return;  // positions need not be valid then
  // Both stretches must lie within an array the caller can hold.
  if (!tavik::positions_fit(*first_pos, *n_elem) || !tavik::positions_fit(*second_pos, *n_elem)) {
    return;
  }
  tavik::rotate_unless_c1_or_s0(*n_elem, {*cos_rot, *sin_rot},
                              work_rows + (static_cast<tavik::Index>(*first_pos) - 1),
                              work_rows + (static_cast<tavik::Index>(*second_pos) - 1));
}

TAVIK_EXPORT void setupm_(const int* n_dim, const int* /*n_nodes*/, const double* x,
                          const double* f, const int* center, const int* other,
                          const double* linear_scale, const double* quadratic_scale,
                          const double* fit_radius, const int* row_pos, const int* /*row_len*/,
                          const int* /*cell_total*/, const double* /*coef*/,
                          const double* /*cell_size*/, const double* /*grid_min*/,
                          const double* /*radius_sq*/, const int* /*cell_head*/,
                          const int* /*node_next*/, double* work_rows,
                          const double* /*search_work*/) {
  // The row's (m+1)(m+2)/2 entries from row_pos, and columns center and
  // other of x, must lie within arrays the caller can hold; otherwise
  // nothing is written.
  const tavik::Index m = *n_dim;
  if (!tavik::positions_fit(*row_pos, m >= 0 ? tavik::mdim::row_length(m) : 0)) return;
  if (m >= 1 && (*center < 1 || *other < 1 || !tavik::entries_fit(m, *center) ||
                 !tavik::entries_fit(m, *other))) {
    return;
  }
  tavik::mdim::write_row(*n_dim, x, f, *center, *other, *linear_scale, *quadratic_scale,
                         *fit_radius, work_rows + (static_cast<tavik::Index>(*row_pos) - 1));
}
