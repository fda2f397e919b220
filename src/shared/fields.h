// Many value fields on one set of nodes.
//
// In the modified quadratic Shepard method the data values enter a node's
// fit only through the right-hand side of its least-squares system: the
// neighbours, radii, weights and plane rotations depend on the nodes alone.
// A fit of F fields therefore runs the geometry once per node and carries F
// right-hand sides beside the triangular factor, each rotated by exactly the
// rotations that a fit of that field alone applies, so every field's
// coefficients are those of its own fit, bit for bit. Evaluation likewise
// finds a point's covering nodes and their weights once and blends every
// field with them in the order of the single-field routines.
//
// Layouts (F = number of fields, field fastest):
//   values  F x n          values[f + F * k], node k 0-based
//   coef    F x nq x n     coef[f + F * (e + nq * k)], coefficient e of node k
//   rows    slots x F      right-hand sides of the factor's rows
// Evaluation results: n_eval x width x F, width 1 (value) or 1 + d (value
// and gradient), value of field f at point i in out[i + n_eval * (c + width * f)].
#ifndef TAVIK_SHARED_FIELDS_H
#define TAVIK_SHARED_FIELDS_H

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <cstring>

#include "shared/prepared.h"

namespace tavik::shared {

// Two doubles operated on element by element (GCC/Clang vector
// extension): each element gets the IEEE operation of the scalar code.
using Pair = double __attribute__((vector_size(16)));
inline Pair load2(const Real* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store2(Real* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// A bounded record of doubles; `overflow` tells that some did not fit.
struct FieldTrace {
  Real* data;
  Index capacity;
  Index size = 0;
  bool overflow = false;
  void push(Real v) {
    if (size < capacity) {
      data[size++] = v;
    } else {
      overflow = true;
    }
  }
};

// Most doubles the trace of one node takes: every equation and damping
// row with its rotations, and the solve.
inline Index trace_bound(Index limit, Index nq, Index mm) {
  return (limit + mm) * (2 + 3 * nq) + 4 + nq * (nq + 1) / 2;
}

// Right-hand sides of F fields for the rows of one node's factor. A row
// holds padded(F) lanes (F rounded up to whole blocks of four, the extra
// lanes kept at 0), and the loops run over pairs of lanes in vector
// instructions; each lane still gets exactly the operations of the
// single-field fit.
class FieldRows {
 public:
  static constexpr Index kBlock = 4;
  static Index padded(Index n_fields) { return (n_fields + kBlock - 1) / kBlock * kBlock; }

  // With a trace, every operation on the right-hand sides is also
  // recorded (see replay_node()).
  FieldRows(Index n_fields, Real* rows, FieldTrace* trace = nullptr)
      : n_(n_fields), ld_(padded(n_fields)), rows_(rows), trace_(trace) {}

  // Operation codes of a trace. Each operation starts with one double
  // code + 4 (a + 4096 b) that holds its code and two whole numbers: the
  // slot and the other node of a row (kRow), the slot (kZero), the two
  // slots of a rotation (kRotate), nq and mm (kSolve); every slot and nq
  // stay below 4096 (at most 64 coordinates), a node below 2^31, so the
  // double is exact.
  enum Op { kRow = 0, kZero = 1, kRotate = 2, kSolve = 3 };
  static Real op_code(Op op, Index a, Index b) {
    return static_cast<Real>(op) + 4.0 * (static_cast<Real>(a) + 4096.0 * static_cast<Real>(b));
  }

  Real* slot(Index s) const { return rows_ + s * ld_; }
  Index n_fields() const { return n_; }
  Index stride() const { return ld_; }

  // (other - center) * w per field, as the row builders form it.
  void set_difference(Index s, const Real* center, const Real* other, Real w,
                      Index other_node) const {
    if (trace_) record({op_code(kRow, s, other_node), w});
    Real* __restrict r = slot(s);
    for (Index f = 0; f < n_; ++f) r[f] = (other[f] - center[f]) * w;
    for (Index f = n_; f < ld_; ++f) r[f] = 0.0;
  }
  void set_zero(Index s) const {
    if (trace_) record({op_code(kZero, s, 0)});
    Real* r = slot(s);
    for (Index f = 0; f < ld_; ++f) r[f] = 0.0;
  }
  // The rotation (c, s) of rows `first` and `second`; the caller has
  // decided that the single-field fit applies it.
  void rotate(Index first, Index second, Real c, Real s) const {
    if (trace_) record({op_code(kRotate, first, second), c, s});
    Real* p = slot(first);
    Real* q = slot(second);
    for (Index b = 0; b < ld_; b += 2) {
      const Pair pv = load2(p + b);
      const Pair qv = load2(q + b);
      store2(p + b, c * pv + s * qv);
      store2(q + b, c * qv - s * pv);
    }
  }

  // Back substitution for every field on the upper triangle tri(i, j)
  // (1-based, i <= j <= nq) whose row i has its right-hand side in slot
  // i - 1, then the unscaling: coefficients 1..mm divided by quad_scale,
  // the rest by lin_scale. u and sum hold (nq + 1) x stride() scratch;
  // coef receives nq x F.
  template <class Triangle>
  void solve(const Triangle& tri, Index nq, Index mm, Real quad_scale, Real lin_scale, Real* u,
             Real* sum, Real* coef) const {
    if (trace_) {
      record({op_code(kSolve, nq, mm), quad_scale, lin_scale});
      for (Index i = 1; i <= nq; ++i) {
        for (Index j = i; j <= nq; ++j) trace_->push(tri(i, j));
      }
    }
    for (Index i = nq; i >= 1; --i) {
      for (Index f = 0; f < ld_; ++f) sum[f] = 0.0;
      for (Index j = i + 1; j <= nq; ++j) {
        const Real t = tri(i, j);
        const Real* uj = u + (j - 1) * ld_;
        for (Index b = 0; b < ld_; b += 2) store2(sum + b, load2(sum + b) + t * load2(uj + b));
      }
      const Real diag = tri(i, i);
      const Real* r = slot(i - 1);
      Real* ui = u + (i - 1) * ld_;
      for (Index b = 0; b < ld_; b += 2) store2(ui + b, (load2(r + b) - load2(sum + b)) / diag);
    }
    for (Index e = 0; e < nq; ++e) {
      const Real scale = e < mm ? quad_scale : lin_scale;
      const Real* ue = u + e * ld_;
      Real* ce = coef + e * n_;
      for (Index f = 0; f < n_; ++f) ce[f] = ue[f] / scale;
    }
  }

 private:
  void record(std::initializer_list<Real> entries) const {
    for (const Real v : entries) trace_->push(v);
  }

  Index n_;
  Index ld_;
  Real* rows_;
  FieldTrace* trace_;
};

// Replays the trace of one node, op[0] = the node k (1-based) followed by
// its operations up to and including the solve, on the fields `values`
// (F x n): coef (F x nq) receives what the fit of those values gives,
// bit for bit. work holds (2 nq + 2) x FieldRows::padded(F) reals for
// nq <= max_nq. False (coef incomplete) for a trace that does not read
// as one: an unknown operation, a row or node out of range, no solve.
inline bool replay_node(const Real* op, const Real* end, Index n_nodes, Index max_nq,
                        Index n_fields, const Real* values, Real* work, Real* coef) {
  if (end - op < 1 || !(op[0] >= 1.0 && op[0] <= static_cast<Real>(n_nodes)) ||
      op[0] != std::floor(op[0])) {
    return false;
  }
  const Index k = static_cast<Index>(op[0]);
  ++op;
  const Index slots = max_nq + 1;
  const FieldRows rhs(n_fields, work);
  const Real* center = values + (k - 1) * n_fields;
  while (op < end) {
    // The code and its two numbers, refused unless whole and in range.
    const Real h = op[0];
    if (!(h >= 0.0 && h < 9007199254740992.0) || h != std::floor(h)) return false;
    const Index packed = static_cast<Index>(h);
    const Index code = packed % 4;
    const Index a = (packed / 4) % 4096;
    const Index b = packed / 4 / 4096;
    if (code == FieldRows::kRow) {
      if (end - op < 2 || a >= slots || b < 1 || b > n_nodes) return false;
      rhs.set_difference(a, center, values + (b - 1) * n_fields, op[1], b);
      op += 2;
    } else if (code == FieldRows::kZero) {
      if (a >= slots) return false;
      rhs.set_zero(a);
      op += 1;
    } else if (code == FieldRows::kRotate) {
      if (end - op < 3 || a >= slots || b >= slots || a == b) return false;
      rhs.rotate(a, b, op[1], op[2]);
      op += 3;
    } else {
      if (end - op < 3 || a < 1 || a > max_nq || b > a) return false;
      const Index nq = a;
      const Index mm = b;
      const Real* tri = op + 3;
      if (end - tri != nq * (nq + 1) / 2) return false;
      // Row i of the triangle starts after the rows above it.
      auto entry = [&](Index i, Index j) {
        return tri[(i - 1) * nq - (i - 1) * (i - 2) / 2 + (j - i)];
      };
      Real* u = work + slots * rhs.stride();
      Real* sum = u + nq * rhs.stride();
      rhs.solve(entry, nq, mm, op[1], op[2], u, sum, coef);
      return true;
    }
  }
  return false;
}

// As evaluate_points() of shared/prepared.h, the same candidates in the
// same order per point, with a family whose blend_fields(candidates,
// count, p, gradient, i) writes point i's results for every field itself
// and returns whether p is covered.
template <class Family>
bool evaluate_field_points(const Family& fam, const CoverTree& tree, const BallGrid* grid,
                           Index n_eval, const Real* points, const Int* order, const Int* rank,
                           bool gradient, int* covered, Index capacity, std::uint64_t* keys,
                           Int* candidates) {
  const Index d = fam.dim();
  Real p[kMaxPreparedDim];
  Real edge[kMaxPreparedDim];
  const Real r_max = fam.radius_max();
  for (Index step = 0; step < n_eval; ++step) {
    const Index i = order ? order[step] : step;
    for (Index j = 0; j < d; ++j) {
      p[j] = points[i + j * n_eval];
      const Real slack = 1e-7 * (r_max + std::fabs(p[j]) + std::fabs(fam.grid_min(j)) +
                                 fam.cell_size(j) * static_cast<Real>(fam.n_cell()));
      edge[j] = r_max - slack;
    }
    Index count = 0;
    auto visit = [&](Index k, std::uint64_t key) {
      const Real ds = fam.dist_sq(k, p);
      if (count < capacity) keys[count] = key;
      count += static_cast<Index>((ds < fam.radius_sq(k)) | (ds == 0.0));
    };
    const Index cell = grid ? grid->list_of(p) : -1;
    if (cell >= 0) {
      const Int end = grid->start[cell + 1];
      for (Int e = grid->start[cell]; e < end; ++e) {
        const Int k = grid->nodes[e];
        visit(k, static_cast<std::uint64_t>(k));
      }
    } else {
      for_leaf_nodes_at(tree, p, [&](Index k) {
        visit(k, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(rank[k])) << 32) |
                     static_cast<std::uint64_t>(k));
      });
    }
    if (count > capacity) return false;
    Index kept = 0;
    for (Index c = 0; c < count; ++c) {
      const Index k = static_cast<Index>(keys[c] & 0xffffffffu);
      bool near_edge = false;
      for (Index j = 0; j < d; ++j) near_edge |= !(std::fabs(p[j] - fam.coord(k, j)) <= edge[j]);
      if (near_edge && !fam.walked(k, p)) continue;
      keys[kept++] = keys[c];
    }
    count = kept;
    if (cell < 0) sort_keys(keys, count);
    for (Index c = 0; c < count; ++c) candidates[c] = static_cast<Int>(keys[c] & 0xffffffffu);
    covered[i] = fam.blend_fields(candidates, count, p, gradient, i) ? 1 : 0;
  }
  return true;
}

}  // namespace tavik::shared

#endif  // TAVIK_SHARED_FIELDS_H
