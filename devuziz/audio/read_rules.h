// How a table is read at a position: the three read rules, each written
// once. The formulas take neighbouring samples as values of V::real, a
// double or a vector of doubles (one lane per output sample; see
// vector_ops_avx2.h), so the plain rules and every kernel compute them in
// the same operations and give the same bits.
#pragma once

#include <cstdint>

#include "devuziz.h"

// Linear, between a = at(i) and b = at(i + 1), f the fraction pos - i.
template <class V>
inline typename V::real read_linear(typename V::real a, typename V::real b,
                                    typename V::real f) {
  return a + f * (b - a);
}

// Cubic, the 4-point Lagrange formula of Pd's tabread4~ over a, b, c, d =
// at(i - 1) .. at(i + 2):
//   b + f * (cb - (1.0 / 6.0) * (1.0 - f) * ((d - a - 3.0 * cb) * f
//     + (d + 2.0 * a - 3.0 * b))), with cb = c - b,
// every operation in double, in the order written. It is computed in two
// steps, the terms that depend on the samples alone first, so that a
// kernel may take them from a table of terms made once per block.
template <class V>
struct cubic_terms {
  typename V::real b, cb, slope, bend;  // b, c - b, and the two sums
};

template <class V>
inline cubic_terms<V> cubic_terms_of(typename V::real a, typename V::real b,
                                     typename V::real c, typename V::real d) {
  const typename V::real cb = c - b;
  return {b, cb, d - a - V::set(3.0) * cb,
          d + V::set(2.0) * a - V::set(3.0) * b};
}

template <class V>
inline typename V::real read_cubic(const cubic_terms<V> &k,
                                   typename V::real f) {
  return k.b + f * (k.cb - V::set(1.0 / 6.0) * (V::set(1.0) - f) *
                               (k.slope * f + k.bend));
}

// The cubic read of a band-limited level (levels.h) at pos, 0 <= pos <
// its length: its guards hold the neighbours across its wrap, so the four
// samples are two pairs of plain loads.
template <class V>
inline typename V::real read_level(const double *level, typename V::real pos) {
  const typename V::index i = V::truncate(pos);
  const typename V::real f = pos - V::to_real(i);
  typename V::real a, b, c, d;
  V::pairs(level - 1, i, a, b);
  V::pairs(level + 1, i, c, d);
  return read_cubic<V>(cubic_terms_of<V>(a, b, c, d), f);
}

// Sample k of a table widened to double, for -1 <= k <= length + 2. The
// waveform is periodic (index -1 is its last sample, index length its
// first); the window is not (it holds its first sample before its start
// and its last one past its end). V, the one-lane operations
// (vector_ops_scalar.h), only keeps each file's copy its own.
template <class V, bool periodic>
inline double table_sample(const t_word *table, int32_t length, int64_t k) {
  if (periodic) {
    if (k < 0) {
      k += length;
    } else if (k >= length) {
      k -= length;
      // a table of one sample is passed twice by k + 2
      if (k >= length) k %= length;
    }
  } else {
    k = k < 0 ? 0 : k >= length ? length - 1 : k;
  }
  return pd32(table[k].w_float);
}

// The value at pos, 0 <= pos < length, around index i = (int32_t)pos with
// fraction f = pos - i (exact in double). V is the one-lane set of
// operations (vector_ops_scalar.h).
template <class V, read_mode mode, bool periodic>
inline double read_table(const t_word *table, int32_t length, double pos) {
  const int32_t i = static_cast<int32_t>(pos);
  if (mode == READ_TRUNCATED) return pd32(table[i].w_float);
  const double f = pos - i;
  const auto at = [&](int64_t k) {
    return table_sample<V, periodic>(table, length, k);
  };
  if (mode == READ_LINEAR) return read_linear<V>(at(i), at(i + 1), f);
  return read_cubic<V>(
      cubic_terms_of<V>(at(i - 1), at(i), at(i + 1), at(i + 2)), f);
}
