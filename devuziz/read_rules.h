// How a table is read at a position: the three read rules, each written
// once, for one sample at a time.
#pragma once

#include <cstdint>

#include "devuziz.h"

// Sample k of a table widened to double. The waveform is periodic (index -1
// is its last sample, index length its first); the window is not (it holds
// its first sample before its start and its last one past its end).
template <bool periodic>
inline double table_sample(const t_word *table, int32_t length, int64_t k) {
  if (periodic) {
    if (k < 0) k += length;
    if (k >= length) k -= length;
  } else {
    k = k < 0 ? 0 : k >= length ? length - 1 : k;
  }
  return table[k].w_float;
}

// The value at pos, 0 <= pos < length, around index i with fraction
// f = pos - i (exact in double): truncated at(i); linear between at(i) and
// at(i + 1); cubic, the 4-point Lagrange formula of Pd's tabread4~ over
// at(i - 1) .. at(i + 2). Every operation in double, in the order written.
template <read_mode mode, bool periodic>
inline double read_table(const t_word *table, int32_t length, double pos) {
  const int32_t i = static_cast<int32_t>(pos);
  const auto at = [&](int64_t k) {
    return table_sample<periodic>(table, length, k);
  };
  if (mode == READ_TRUNCATED) return table[i].w_float;
  const double f = pos - i;
  if (mode == READ_LINEAR) {
    const double a = at(i), b = at(i + 1);
    return a + f * (b - a);
  }
  const double a = at(i - 1), b = at(i), c = at(i + 1), d = at(i + 2);
  const double cb = c - b;
  return b + f * (cb - (1.0 / 6.0) * (1.0 - f) *
                           ((d - a - 3.0 * cb) * f + (d + 2.0 * a - 3.0 * b)));
}
