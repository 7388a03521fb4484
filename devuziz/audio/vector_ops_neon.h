// The vector operations of vector_ops_avx2.h (its contract) for 64-bit ARM
// with NEON (Advanced SIMD, in every arm64 processor): two doubles per
// vector, one lane per output sample.
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "devuziz.h"

namespace {

struct ops_neon {
  static constexpr int lanes = 2;
  using real = float64x2_t;
  using index = int32x2_t;
  using mask = uint64x2_t;

  static real set(double x) { return vdupq_n_f64(x); }
  static real ramp() { return vcombine_f64(vdup_n_f64(0), vdup_n_f64(1)); }
  static real wrap(real p, real L) {
    const real wrapped = vsubq_f64(p, L);
    return vbslq_f64(vcgezq_f64(wrapped), wrapped, p);
  }
  // toward zero (fcvtzs), then narrowed: 0 <= x < 2^31
  static index truncate(real x) { return vmovn_s64(vcvtq_s64_f64(x)); }
  static real to_real(index i) { return vcvtq_f64_s64(vmovl_s32(i)); }
  static double first(real x) { return vgetq_lane_f64(x, 0); }
  static mask ge(real a, real b) { return vcgeq_f64(a, b); }
  static real select(mask m, real no, real yes) {
    return vbslq_f64(m, yes, no);
  }
  // lane k of an index vector, zero-extended: the indices are non-negative
  template <int k>
  static uint32_t lane(index i) {
    return static_cast<uint32_t>(vget_lane_s32(i, k));
  }
  // no gather instruction: one load per lane
  static real gather(const double *t, index i) {
    return vld1q_lane_f64(t + lane<1>(i), vld1q_dup_f64(t + lane<0>(i)), 1);
  }
  static real gather_words(const t_word *t, index i) {
#if PD_FLOATSIZE == 64
    // Pd64's words are doubles, each rounded to the float of 32-bit Pd
    return vcvt_f64_f32(vcvt_f32_f64(vld1q_lane_f64(
        &t[lane<1>(i)].w_float, vld1q_dup_f64(&t[lane<0>(i)].w_float), 1)));
#else
    const float32x2_t f = vld1_lane_f32(
        &t[lane<1>(i)].w_float, vld1_dup_f32(&t[lane<0>(i)].w_float), 1);
    return vcvt_f64_f32(f);
#endif
  }
  // one 16-byte load per lane, then the lanes paired up
  static void pairs(const double *t, index i, real &a, real &b) {
    const real r0 = vld1q_f64(t + lane<0>(i));
    const real r1 = vld1q_f64(t + lane<1>(i));
    a = vzip1q_f64(r0, r1);
    b = vzip2q_f64(r0, r1);
  }
  // two 16-byte loads per lane (one row), then the lanes paired up
  static void rows(const double *t, index i, real &a, real &b, real &c,
                   real &d) {
    const double *t0 = t + 4 * lane<0>(i);
    const double *t1 = t + 4 * lane<1>(i);
    const real ab0 = vld1q_f64(t0), cd0 = vld1q_f64(t0 + 2);
    const real ab1 = vld1q_f64(t1), cd1 = vld1q_f64(t1 + 2);
    a = vzip1q_f64(ab0, ab1);
    b = vzip2q_f64(ab0, ab1);
    c = vzip1q_f64(cd0, cd1);
    d = vzip2q_f64(cd0, cd1);
  }
  static real load(const double *t) { return vld1q_f64(t); }
  static void store(double *t, real x) { vst1q_f64(t, x); }
  static real load_words(const t_word *w) {
#if PD_FLOATSIZE == 64
    return vcvt_f64_f32(vcvt_f32_f64(vld1q_f64(&w[0].w_float)));
#else
    const float *f = &w[0].w_float;
    if (sizeof(t_word) == 4) return vcvt_f64_f32(vld1_f32(f));
    // the float of each 8-byte word is its first 4 bytes: the even floats
    return vcvt_f64_f32(vld2_f32(f).val[0]);
#endif
  }
  static void store_rows(double *t, real a, real b, real c, real d) {
    vst1q_f64(t, vzip1q_f64(a, b));
    vst1q_f64(t + 2, vzip1q_f64(c, d));
    vst1q_f64(t + 4, vzip2q_f64(a, b));
    vst1q_f64(t + 6, vzip2q_f64(c, d));
  }
  static real load_floats(const float *f) { return vcvt_f64_f32(vld1_f32(f)); }
  static void store_floats(float *f, real x) { vst1_f32(f, vcvt_f32_f64(x)); }
  static real round_float(real x) { return vcvt_f64_f32(vcvt_f32_f64(x)); }
};

}  // namespace
