// The vector operations the renderer's kernels (kernels.h) are written
// against, for AVX2: four doubles per vector, one lane per output sample.
//
// The contract, for every implementation (vector_ops_scalar.h: one lane;
// this file: AVX2; an ARM one: NEON, float64x2_t). A struct of static
// functions, included only by the one file that compiles the kernels for
// its instruction set (kernels_<arch>.cpp), inside an unnamed namespace and
// under that file's target pragma, so nothing compiled for the instruction
// set is shared with the rest of the build.
//
//   lanes                 doubles in a `real`: the samples a kernel step makes
//   real                  `lanes` doubles with the built-in + - * of GCC's
//                         and clang's vector types (__m256d, float64x2_t,
//                         double): IEEE double, each rounded once, never
//                         fused or regrouped (the build has
//                         -ffp-contract=off)
//   index                 `lanes` integers (32 or 64 bits a lane)
//   mask                  the result of a lane-wise comparison
//   set(x)                every lane x
//   ramp()                lane k holds k
//   wrap(p, L)            lane-wise p - L where that is >= 0 (+0 when p is
//                         L), else p: the waveform wrap by one subtraction
//   truncate(x)           lane-wise (int32_t)x, toward zero; 0 <= x < 2^31
//   to_real(i)            lane-wise (double)i
//   first(x)              lane 0
//   ge(a, b)              lane-wise a >= b
//   select(m, no, yes)    lane-wise m ? yes : no
//   gather(t, i)          lane-wise t[i], t an array of doubles
//   gather_words(t, i)    lane-wise t[i].w_float as the float of 32-bit
//                         Pd (pd32), widened to double, t Pd's element
//                         words
//   pairs(t, i, a, b)     lane-wise a = t[i], b = t[i + 1]
//   rows(t, i, a, b, c, d)   lane-wise a .. d = t[4i] .. t[4i + 3], rows
//                         of four doubles, t aligned to 32 bytes
//   load(t)               `lanes` doubles from t (unaligned)
//   store(t, x)           `lanes` doubles to t (unaligned)
//   load_words(w)         w[0 .. lanes - 1].w_float as floats (pd32)
//                         widened, w Pd's element words
//   store_rows(t, a, b, c, d)  the inverse of rows at indices 0 .. lanes - 1:
//                         t[4k] .. t[4k + 3] = a, b, c, d of lane k
//   load_floats(f)        `lanes` floats from f (unaligned), widened
//   store_floats(f, x)    x rounded to float into `lanes` floats at f
//   round_float(x)        x rounded to float and widened again
//
// Every index handed to a read is inside the array the kernel passes
// (widened tables carry guard elements for the neighbours), and every value
// handed to truncate is a non-negative index. Lanes are independent
// samples: no operation may mix values across lanes except first and the
// row transposes. With 2 or 4 lanes the window read by pairs (its lanes span
// at most 3 steps) blends two broadcasts; a set of more lanes
// (vector_ops_avx512.h: 8) adds the `near` reads that one uses instead.
//
// A new instruction set: vector_ops_<set>.h with these operations;
// kernels_<arch>.cpp made like kernels_x86.cpp (standard headers and
// kernel_api.h first, then the target pragma around kernels.h and the ops
// headers, then `const path_kernels devuziz_kernels_<set> =
// kernels_for<ops_<set>, ops_scalar>();`); its declaration in
// kernel_api.h; one row in render_paths.cpp's table; the file in
// CMakeLists.txt and tests/CMakeLists.txt. tests/reference/test_renderer_paths
// then checks it against the reference in every read mode.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "devuziz.h"

namespace {

struct ops_avx2 {
  static constexpr int lanes = 4;
  using real = __m256d;
  using index = __m128i;
  using mask = __m256d;

  static real set(double x) { return _mm256_set1_pd(x); }
  static real ramp() { return _mm256_set_pd(3, 2, 1, 0); }
  // keeps p where p - L has its sign bit set: exact, and +0 at p == L
  static real wrap(real p, real L) {
    const real wrapped = _mm256_sub_pd(p, L);
    return _mm256_blendv_pd(wrapped, p, wrapped);
  }
  static index truncate(real x) { return _mm256_cvttpd_epi32(x); }
  static real to_real(index i) { return _mm256_cvtepi32_pd(i); }
  static double first(real x) { return _mm256_cvtsd_f64(x); }
  static mask ge(real a, real b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
  static real select(mask m, real no, real yes) {
    return _mm256_blendv_pd(no, yes, m);
  }
  // the masked gathers with an explicit source: the plain ones read an
  // undefined register as far as the compiler can tell
  static real gather(const double *t, index i) {
    const real all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), t, i, all, 8);
  }
  static real gather_words(const t_word *t, index i) {
#if PD_FLOATSIZE == 64
    // Pd64's words are doubles, each rounded to the float of 32-bit Pd
    const real all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_mask_i32gather_pd(
        _mm256_setzero_pd(), &t[0].w_float, i, all, 8)));
#else
    static_assert(sizeof(t_word) == 8 || sizeof(t_word) == 4,
                  "gather scale is the element word's size");
    return _mm256_cvtps_pd(_mm_i32gather_ps(&t[0].w_float, i, sizeof(t_word)));
#endif
  }
  // lane k of an index vector, zero-extended: the indices are
  // non-negative, and a sign extension would cost an instruction per read
  template <int k>
  static uint32_t lane(index i) {
    return static_cast<uint32_t>(k == 0 ? _mm_cvtsi128_si32(i)
                                        : _mm_extract_epi32(i, k));
  }
  // one 16-byte load per lane, then lanes paired up: cheaper than two
  // gathers
  static void pairs(const double *t, index i, real &a, real &b) {
    const real r02 = _mm256_insertf128_pd(
        _mm256_castpd128_pd256(_mm_loadu_pd(t + lane<0>(i))),
        _mm_loadu_pd(t + lane<2>(i)), 1);
    const real r13 = _mm256_insertf128_pd(
        _mm256_castpd128_pd256(_mm_loadu_pd(t + lane<1>(i))),
        _mm_loadu_pd(t + lane<3>(i)), 1);
    a = _mm256_unpacklo_pd(r02, r13);
    b = _mm256_unpackhi_pd(r02, r13);
  }
  // one 32-byte load per lane and a 4 x 4 transpose: cheaper than four
  // gathers
  static void rows(const double *t, index i, real &a, real &b, real &c,
                   real &d) {
    const index at = _mm_slli_epi32(i, 2);
    const real r0 = _mm256_load_pd(t + lane<0>(at));
    const real r1 = _mm256_load_pd(t + lane<1>(at));
    const real r2 = _mm256_load_pd(t + lane<2>(at));
    const real r3 = _mm256_load_pd(t + lane<3>(at));
    const real lo01 = _mm256_unpacklo_pd(r0, r1);  // a0 a1 c0 c1
    const real hi01 = _mm256_unpackhi_pd(r0, r1);  // b0 b1 d0 d1
    const real lo23 = _mm256_unpacklo_pd(r2, r3);
    const real hi23 = _mm256_unpackhi_pd(r2, r3);
    a = _mm256_permute2f128_pd(lo01, lo23, 0x20);
    b = _mm256_permute2f128_pd(hi01, hi23, 0x20);
    c = _mm256_permute2f128_pd(lo01, lo23, 0x31);
    d = _mm256_permute2f128_pd(hi01, hi23, 0x31);
  }
  static real load(const double *t) { return _mm256_loadu_pd(t); }
  static void store(double *t, real x) { _mm256_storeu_pd(t, x); }
  static real load_words(const t_word *w) {
#if PD_FLOATSIZE == 64
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_loadu_pd(&w[0].w_float)));
#else
    const float *f = &w[0].w_float;
    if (sizeof(t_word) == 4) return _mm256_cvtps_pd(_mm_loadu_ps(f));
    // the float of each 8-byte word is its first 4 bytes
    const __m256 words = _mm256_loadu_ps(f);
    const __m256i firsts = _mm256_set_epi32(7, 5, 3, 1, 6, 4, 2, 0);
    return _mm256_cvtps_pd(
        _mm256_castps256_ps128(_mm256_permutevar8x32_ps(words, firsts)));
#endif
  }
  static void store_rows(double *t, real a, real b, real c, real d) {
    const real ab_lo = _mm256_unpacklo_pd(a, b);  // a0 b0 a2 b2
    const real ab_hi = _mm256_unpackhi_pd(a, b);  // a1 b1 a3 b3
    const real cd_lo = _mm256_unpacklo_pd(c, d);
    const real cd_hi = _mm256_unpackhi_pd(c, d);
    _mm256_storeu_pd(t, _mm256_permute2f128_pd(ab_lo, cd_lo, 0x20));
    _mm256_storeu_pd(t + 4, _mm256_permute2f128_pd(ab_hi, cd_hi, 0x20));
    _mm256_storeu_pd(t + 8, _mm256_permute2f128_pd(ab_lo, cd_lo, 0x31));
    _mm256_storeu_pd(t + 12, _mm256_permute2f128_pd(ab_hi, cd_hi, 0x31));
  }
  static real load_floats(const float *f) {
    return _mm256_cvtps_pd(_mm_loadu_ps(f));
  }
  static void store_floats(float *f, real x) {
    _mm_storeu_ps(f, _mm256_cvtpd_ps(x));
  }
  static real round_float(real x) {
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(x));
  }
};

}  // namespace
