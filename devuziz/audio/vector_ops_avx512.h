// The vector operations of vector_ops_avx2.h (its contract) for AVX-512F:
// eight doubles per vector, one lane per output sample.
//
// Eight lanes of one window read by pairs span up to 7 steps below 1/3,
// so their window indices run from k to k + 3 (k the first lane's): the
// kernels then read the window through the `near` operations below, one
// load and lane permutes, in place of the blends of two broadcasts that
// serve four lanes.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "devuziz.h"

namespace {

struct ops_avx512 {
  static constexpr int lanes = 8;
  using real = __m512d;
  using index = __m256i;
  using mask = __mmask8;

  static real set(double x) { return _mm512_set1_pd(x); }
  static real ramp() { return _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0); }
  // p >= L exactly where p - L >= 0 (p - L of two doubles is never a
  // rounded zero), and p - L is +0 at p == L
  static real wrap(real p, real L) {
    return _mm512_mask_sub_pd(p, _mm512_cmp_pd_mask(p, L, _CMP_GE_OQ), p, L);
  }
  static index truncate(real x) { return _mm512_cvttpd_epi32(x); }
  static real to_real(index i) { return _mm512_cvtepi32_pd(i); }
  static double first(real x) { return _mm512_cvtsd_f64(x); }
  static mask ge(real a, real b) {
    return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ);
  }
  static real select(mask m, real no, real yes) {
    return _mm512_mask_blend_pd(m, no, yes);
  }
  // lane k of an index vector, zero-extended (the indices are
  // non-negative)
  template <int k>
  static uint32_t lane(index i) {
    const __m128i half =
        k < 4 ? _mm256_castsi256_si128(i) : _mm256_extracti128_si256(i, 1);
    return static_cast<uint32_t>(k % 4 == 0 ? _mm_cvtsi128_si32(half)
                                            : _mm_extract_epi32(half, k % 4));
  }
  // The reads by index take a load per lane: on the Zen 5 they were
  // measured on, eight loads and their inserts cost a quarter less of the
  // whole render than a gather (vgatherdpd) in the truncated read.
  // lanes k and k + 1
  template <int k>
  static __m128d two(const double *t, index i) {
    return _mm_loadh_pd(_mm_load_sd(t + lane<k>(i)), t + lane<k + 1>(i));
  }
  // four 128-bit parts into one vector
  static real join(__m128d x0, __m128d x1, __m128d x2, __m128d x3) {
    return _mm512_insertf64x4(
        _mm512_castpd256_pd512(
            _mm256_insertf128_pd(_mm256_castpd128_pd256(x0), x1, 1)),
        _mm256_insertf128_pd(_mm256_castpd128_pd256(x2), x3, 1), 1);
  }
  static real gather(const double *t, index i) {
    return join(two<0>(t, i), two<2>(t, i), two<4>(t, i), two<6>(t, i));
  }
  static real gather_words(const t_word *t, index i) {
    const auto at = [&](uint32_t k) { return pd32(t[k].w_float); };
    return _mm512_cvtps_pd(_mm256_setr_ps(
        at(lane<0>(i)), at(lane<1>(i)), at(lane<2>(i)), at(lane<3>(i)),
        at(lane<4>(i)), at(lane<5>(i)), at(lane<6>(i)), at(lane<7>(i))));
  }
  // one 16-byte load per lane, then lanes paired up
  static void pairs(const double *t, index i, real &a, real &b) {
    const auto at = [&](uint32_t k) { return _mm_loadu_pd(t + k); };
    const real even =
        join(at(lane<0>(i)), at(lane<2>(i)), at(lane<4>(i)), at(lane<6>(i)));
    const real odd =
        join(at(lane<1>(i)), at(lane<3>(i)), at(lane<5>(i)), at(lane<7>(i)));
    a = _mm512_unpacklo_pd(even, odd);
    b = _mm512_unpackhi_pd(even, odd);
  }
  // one 32-byte load per lane and an 8 x 4 transpose
  static void rows(const double *t, index i, real &a, real &b, real &c,
                   real &d) {
    const index at = _mm256_slli_epi32(i, 2);
    const auto two_rows = [&](uint32_t k, uint32_t m) {  // rows k and m
      return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_load_pd(t + k)),
                                _mm256_load_pd(t + m), 1);
    };
    const real r04 = two_rows(lane<0>(at), lane<4>(at));
    const real r15 = two_rows(lane<1>(at), lane<5>(at));
    const real r26 = two_rows(lane<2>(at), lane<6>(at));
    const real r37 = two_rows(lane<3>(at), lane<7>(at));
    const real lo01 = _mm512_unpacklo_pd(r04, r15);  // a0 a1 c0 c1 a4 a5 ..
    const real hi01 = _mm512_unpackhi_pd(r04, r15);  // b0 b1 d0 d1 b4 b5 ..
    const real lo23 = _mm512_unpacklo_pd(r26, r37);
    const real hi23 = _mm512_unpackhi_pd(r26, r37);
    const __m512i first = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
    const __m512i second = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
    a = _mm512_permutex2var_pd(lo01, first, lo23);
    b = _mm512_permutex2var_pd(hi01, first, hi23);
    c = _mm512_permutex2var_pd(lo01, second, lo23);
    d = _mm512_permutex2var_pd(hi01, second, hi23);
  }
  static real load(const double *t) { return _mm512_loadu_pd(t); }
  static void store(double *t, real x) { _mm512_storeu_pd(t, x); }
  static real load_words(const t_word *w) {
#if PD_FLOATSIZE == 64
    return _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_loadu_pd(&w[0].w_float)));
#else
    const float *f = &w[0].w_float;
    if (sizeof(t_word) == 4) return _mm512_cvtps_pd(_mm256_loadu_ps(f));
    // the float of each 8-byte word is its low 4 bytes
    const __m512i words = _mm512_loadu_si512(f);
    return _mm512_cvtps_pd(_mm256_castsi256_ps(_mm512_cvtepi64_epi32(words)));
#endif
  }
  static void store_rows(double *t, real a, real b, real c, real d) {
    const real ab_lo = _mm512_unpacklo_pd(a, b);  // a0 b0 a2 b2 a4 b4 a6 b6
    const real ab_hi = _mm512_unpackhi_pd(a, b);  // a1 b1 a3 b3 ..
    const real cd_lo = _mm512_unpacklo_pd(c, d);
    const real cd_hi = _mm512_unpackhi_pd(c, d);
    const __m512i rows_02 = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
    const __m512i rows_46 = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    const real r02 = _mm512_permutex2var_pd(ab_lo, rows_02, cd_lo);
    const real r46 = _mm512_permutex2var_pd(ab_lo, rows_46, cd_lo);
    const real r13 = _mm512_permutex2var_pd(ab_hi, rows_02, cd_hi);
    const real r57 = _mm512_permutex2var_pd(ab_hi, rows_46, cd_hi);
    // 128-bit halves: row k is (a b) then (c d)
    _mm512_storeu_pd(t, _mm512_shuffle_f64x2(r02, r13, 0x44));
    _mm512_storeu_pd(t + 8, _mm512_shuffle_f64x2(r02, r13, 0xee));
    _mm512_storeu_pd(t + 16, _mm512_shuffle_f64x2(r46, r57, 0x44));
    _mm512_storeu_pd(t + 24, _mm512_shuffle_f64x2(r46, r57, 0xee));
  }
  static real load_floats(const float *f) {
    return _mm512_cvtps_pd(_mm256_loadu_ps(f));
  }
  static void store_floats(float *f, real x) {
    _mm256_storeu_ps(f, _mm512_cvtpd_ps(x));
  }
  static real round_float(real x) {
    return _mm512_cvtps_pd(_mm512_cvtpd_ps(x));
  }

  // Window reads by pairs. near_of(e, k): lane-wise the offset of
  // (int32_t)e from k, for k <= e < k + 4: 2^52 + e - k rounded down is
  // 2^52 + that offset, whose low bits are the permute index.
  using near_index = __m512i;
  static near_index near_of(real e, double k) {
    return _mm512_castpd_si512(
        _mm512_add_round_pd(e, set(4503599627370496.0 - k),
                            _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
  }
  // lane-wise at[d] for d = 0 .. 3
  static real near(const double *at, near_index d) {
    return _mm512_permutexvar_pd(d,
                                 _mm512_castpd256_pd512(_mm256_loadu_pd(at)));
  }
  // lane-wise at[4d] .. at[4d + 3] for d = 0 .. 3: rows of four doubles
  static void near_rows(const double *at, near_index d, real &a, real &b,
                        real &c, real &e) {
    const real rows_01 = _mm512_loadu_pd(at), rows_23 = _mm512_loadu_pd(at + 8);
    const __m512i row = _mm512_slli_epi64(d, 2);
    const __m512i one = _mm512_set1_epi64(1);
    a = _mm512_permutex2var_pd(rows_01, row, rows_23);
    const __m512i row1 = _mm512_add_epi64(row, one);
    b = _mm512_permutex2var_pd(rows_01, row1, rows_23);
    const __m512i row2 = _mm512_add_epi64(row1, one);
    c = _mm512_permutex2var_pd(rows_01, row2, rows_23);
    e = _mm512_permutex2var_pd(rows_01, _mm512_add_epi64(row2, one), rows_23);
  }
};

}  // namespace
