// The vector operations of vector_ops_avx2.h (its contract) for one lane:
// the kernels compiled for any processor, and the plain rules' formulas.
// In an unnamed namespace, so that a file compiling kernels for another
// instruction set gets its own copy.
#pragma once

#include <cstdint>

#include "devuziz.h"

namespace {

struct ops_scalar {
  static constexpr int lanes = 1;
  using real = double;
  using index = int32_t;
  using mask = bool;

  static real set(double x) { return x; }
  static real ramp() { return 0; }
  static real wrap(real p, real L) {
    const real wrapped = p - L;
    return wrapped >= 0 ? wrapped : p;
  }
  static index truncate(real x) { return static_cast<int32_t>(x); }
  static real to_real(index i) { return i; }
  static double first(real x) { return x; }
  static mask ge(real a, real b) { return a >= b; }
  static real select(mask m, real no, real yes) { return m ? yes : no; }
  static real gather(const double *t, index i) { return t[i]; }
  static real gather_words(const t_word *t, index i) {
    return pd32(t[i].w_float);
  }
  static void pairs(const double *t, index i, real &a, real &b) {
    a = t[i];
    b = t[i + 1];
  }
  static void rows(const double *t, index i, real &a, real &b, real &c,
                   real &d) {
    a = t[4 * i];
    b = t[4 * i + 1];
    c = t[4 * i + 2];
    d = t[4 * i + 3];
  }
  static real load(const double *t) { return *t; }
  static void store(double *t, real x) { *t = x; }
  static real load_words(const t_word *w) { return pd32(w[0].w_float); }
  static void store_rows(double *t, real a, real b, real c, real d) {
    t[0] = a;
    t[1] = b;
    t[2] = c;
    t[3] = d;
  }
  static real load_floats(const float *f) { return *f; }
  static void store_floats(float *f, real x) { *f = static_cast<float>(x); }
  static real round_float(real x) { return static_cast<float>(x); }
};

}  // namespace
