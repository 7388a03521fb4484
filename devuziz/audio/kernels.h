// The kernels of the exact blocks, written once against a set of vector
// operations V (vector_ops_avx2.h states what V offers) and compiled once
// per instruction set: kernels_generic.cpp for any processor,
// kernels_x86.cpp for AVX2, kernels_avx512.cpp for AVX-512. Each file includes
// this inside its own target settings, so everything here lives in an unnamed
// namespace: no inline function compiled for one instruction set may stand in
// for another's.
//
// In an exact block every position p0 + k * step is exact in double
// precision, so stepping `lanes` samples at once gives the same bits as the
// running sum. Lane k of a vector holds sample j + k; each lane advances by
// lanes * step and wraps by one subtraction. The values and the outlet
// sums follow the plain rules operation for operation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/kernel_api.h"
#include "audio/read_rules.h"

namespace {

// A kernel calls nothing (test_realtime_safety): every read and store is
// inlined into it, whatever the compiler's budget for the file, which the
// many kernels of one instruction set would exhaust. The two-grain pass is
// left to the compiler, which inlines its reads within the budget: flattened
// it came out 1 % longer in cubic reads.
#define DEVUZIZ_KERNEL __attribute__((flatten))

// How a kernel reads both tables.
enum class table_reads {
  level,           // a band-limited level (cubic), the window widened
  level_pairs,     // the same, the window by pairs
  words,           // Pd's element words; truncated reads only
  wide,            // the widened tables, every lane on its own
  window_pairs,    // widened; the window by pairs (below)
  long_wave,       // the waveform from its words (too long to widen), the
                   // window widened
  long_wave_pairs  // the same, the window by pairs
};

// The running state of one grain.
template <class V>
struct grain_lanes {
  typename V::real p, e;          // positions of the next `lanes` samples
  typename V::real step, e_step;  // `lanes` steps
  typename V::real L, amplitude, left_gain, right_gain;
};

// Lane k at sample k: positions p + k * step (wrapped once) and e + k *
// env step.
template <class V>
inline grain_lanes<V> start_lanes(const voice &v, const tables &t) {
  const typename V::real k = V::ramp();
  grain_lanes<V> g;
  g.L = V::set(t.L);
  g.p = V::wrap(V::set(v.p) + k * V::set(v.step), g.L);
  g.e = V::set(v.e) + k * V::set(v.e_step);
  g.step = V::set(V::lanes * v.step);
  g.e_step = V::set(V::lanes * v.e_step);
  g.amplitude = V::set(v.amplitude);
  g.left_gain = V::set(v.left_gain);
  g.right_gain = V::set(v.right_gain);
  return g;
}

// A read of a widened table at `pos`, by the rule of `mode`: the guard
// elements make every neighbour a plain load, and a cubic read takes the
// terms of its index from one row.
template <class V, read_mode mode>
inline typename V::real read_wide(const double *table, typename V::real pos) {
  const typename V::index i = V::truncate(pos);
  if (mode == READ_TRUNCATED) return V::gather(table, i);
  const typename V::real f = pos - V::to_real(i);
  if (mode == READ_LINEAR) {
    typename V::real a, b;
    V::pairs(table, i, a, b);
    return read_linear<V>(a, b, f);
  }
  cubic_terms<V> k;
  V::rows(table, i, k.b, k.cb, k.slope, k.bend);
  return read_cubic<V>(k, f);
}

// at[0] in the lanes below k + 1, at[stride] in the others.
template <class V, int stride = 1>
inline typename V::real pick(const double *at, typename V::mask next) {
  return V::select(next, V::set(at[0]), V::set(at[stride]));
}

// With window steps below 1/3 the window positions of one step of four
// lanes lie below k + 2, k the first lane's index, so each lane's index is
// k or k + 1, by whether it has reached k + 1: broadcasts and blends in
// place of gathers. Only lanes inside the window count; the guards after
// the widened window keep every load inside it.
template <class V, read_mode mode>
inline typename V::real read_window_blends(const double *window,
                                           typename V::real e) {
  if (mode == READ_TRUNCATED) {
    const int32_t k = static_cast<int32_t>(V::first(e));
    // k >= 0: zero-extended for free
    const size_t index = static_cast<uint32_t>(k);
    return pick<V>(window + index, V::ge(e, V::set(k + 1.0)));
  }
  // the lanes' indices, of which the first is k
  const typename V::real i = V::to_real(V::truncate(e));
  const typename V::real f = e - i;
  const double k = V::first(i);
  const typename V::mask next = V::ge(i, V::set(k + 1.0));
  const size_t index = static_cast<uint32_t>(static_cast<int32_t>(k));
  if (mode == READ_LINEAR) {
    const double *at = window + index;
    return read_linear<V>(pick<V>(at, next), pick<V>(at + 1, next), f);
  }
  const double *row = window + 4 * index;
  return read_cubic<V>({pick<V, 4>(row, next), pick<V, 4>(row + 1, next),
                        pick<V, 4>(row + 2, next), pick<V, 4>(row + 3, next)},
                       f);
}

// Eight lanes span up to 7 steps: their indices run from k to k + 3, and
// the operations' `near` reads (vector_ops_avx512.h) take each lane's value
// from one load by its offset from k; the loads reach k + 4 (WIDE_AFTER).
template <class V, read_mode mode>
inline typename V::real read_window_near(const double *window,
                                         typename V::real e) {
  const int32_t k = static_cast<int32_t>(V::first(e));
  const size_t index = static_cast<uint32_t>(k);
  const typename V::near_index d = V::near_of(e, k);
  if (mode == READ_TRUNCATED) return V::near(window + index, d);
  const typename V::real f = e - V::to_real(V::truncate(e));
  if (mode == READ_LINEAR)
    return read_linear<V>(V::near(window + index, d),
                          V::near(window + index + 1, d), f);
  cubic_terms<V> t;
  V::near_rows(window + 4 * index, d, t.b, t.cb, t.slope, t.bend);
  return read_cubic<V>(t, f);
}

template <class V, read_mode mode>
inline typename V::real read_window_pairs(const double *window,
                                          typename V::real e) {
  if constexpr (V::lanes > 4)
    return read_window_near<V, mode>(window, e);
  else
    return read_window_blends<V, mode>(window, e);
}

// A read of the waveform from Pd's words at `pos`, by the rule of `mode`:
// the neighbours' indices wrap lane by lane (in double, exact for
// indices), once, which suffices for a waveform of 4 samples or more.
template <class V, read_mode mode>
inline typename V::real read_long_wave(const t_word *wave, typename V::real L,
                                       typename V::real pos) {
  using real = typename V::real;
  const typename V::index i = V::truncate(pos);
  if (mode == READ_TRUNCATED) return V::gather_words(wave, i);
  const real at = V::to_real(i), f = pos - at;
  const real b = V::gather_words(wave, i);
  const real c =
      V::gather_words(wave, V::truncate(V::wrap(at + V::set(1.0), L)));
  if (mode == READ_LINEAR) return read_linear<V>(b, c, f);
  const real before = at - V::set(1.0);
  const real a = V::gather_words(
      wave,
      V::truncate(V::select(V::ge(before, V::set(0.0)), before + L, before)));
  const real d =
      V::gather_words(wave, V::truncate(V::wrap(at + V::set(2.0), L)));
  return read_cubic<V>(cubic_terms_of<V>(a, b, c, d), f);
}

// The values (amplitude x window x waveform) of a grain's next `lanes`
// samples; advances its positions.
template <class V, read_mode mode, table_reads reads>
inline typename V::real grain_values(grain_lanes<V> &g, const tables &t) {
  typename V::real w, x;
  if constexpr (reads == table_reads::words) {
    static_assert(mode == READ_TRUNCATED, "words carry no guards");
    w = V::gather_words(t.window, V::truncate(g.e));
    x = V::gather_words(t.wave, V::truncate(g.p));
  } else {
    constexpr bool pairs = reads == table_reads::window_pairs ||
                           reads == table_reads::long_wave_pairs ||
                           reads == table_reads::level_pairs;
    w = pairs ? read_window_pairs<V, mode>(t.window_wide, g.e)
              : read_wide<V, mode>(t.window_wide, g.e);
    if constexpr (reads == table_reads::level ||
                  reads == table_reads::level_pairs) {
      static_assert(mode == READ_CUBIC, "levels are read as cubic");
      x = read_level<V>(t.level, g.p);
    } else {
      x = reads == table_reads::long_wave ||
                  reads == table_reads::long_wave_pairs
              ? read_long_wave<V, mode>(t.wave, g.L, g.p)
              : read_wide<V, mode>(t.wave_wide, g.p);
    }
  }
  g.p = V::wrap(g.p + g.step, g.L);
  g.e = g.e + g.e_step;
  return (g.amplitude * w) * x;
}

// A stereo grain's lanes: its mix beside its running state.
template <class V>
struct stereo_lanes {
  grain_lanes<V> g;
  typename V::real own, cross;
};

// The two sides' values of a stereo grain's next `lanes` samples: the
// waveform and the window as grain_values reads them, the right array at
// the same positions from its words; advances its positions.
template <class V, read_mode mode, table_reads reads>
inline void stereo_values(stereo_lanes<V> &s, const tables &t,
                          typename V::real &left, typename V::real &right) {
  grain_lanes<V> &g = s.g;
  typename V::real w, x, xr;
  if constexpr (reads == table_reads::words) {
    static_assert(mode == READ_TRUNCATED, "words carry no guards");
    w = V::gather_words(t.window, V::truncate(g.e));
    const typename V::index i = V::truncate(g.p);
    x = V::gather_words(t.wave, i);
    xr = V::gather_words(t.right, i);
  } else {
    constexpr bool pairs = reads == table_reads::window_pairs ||
                           reads == table_reads::long_wave_pairs;
    w = pairs ? read_window_pairs<V, mode>(t.window_wide, g.e)
              : read_wide<V, mode>(t.window_wide, g.e);
    if constexpr (reads == table_reads::long_wave ||
                  reads == table_reads::long_wave_pairs) {
      x = read_long_wave<V, mode>(t.wave, g.L, g.p);
      xr = read_long_wave<V, mode>(t.right, g.L, g.p);
    } else if constexpr (mode == READ_CUBIC) {
      // samples, not rows (wide_layout)
      x = read_level<V>(t.wave_wide, g.p);
      xr = read_level<V>(t.right_wide, g.p);
    } else {
      x = read_wide<V, mode>(t.wave_wide, g.p);
      xr = read_wide<V, mode>(t.right_wide, g.p);
    }
  }
  g.p = V::wrap(g.p + g.step, g.L);
  g.e = g.e + g.e_step;
  const typename V::real aw = g.amplitude * w;
  left = aw * (s.own * x + s.cross * xr);
  right = aw * (s.cross * x + s.own * xr);
}

template <class V>
inline stereo_lanes<V> start_stereo_lanes(const voice &v, const tables &t,
                                          stereo_mix m) {
  return {start_lanes<V>(v, t), V::set(m.own), V::set(m.cross)};
}

template <class V>
inline void add_stereo_values(const grain_lanes<V> &g, typename V::real l,
                              typename V::real r, float *left, float *right) {
  V::store_floats(left, V::load_floats(left) + g.left_gain * l);
  V::store_floats(right, V::load_floats(right) + r * g.right_gain);
}

// One stereo grain over `count` samples: vectors of V, the rest with S.
template <class V, class S, read_mode mode, table_reads reads>
DEVUZIZ_KERNEL double render_stereo_kernel(float *left, float *right, int count,
                                           const voice &v, const tables &shared,
                                           stereo_mix m) {
  const tables t = shared;  // see render_kernel
  constexpr int lanes = V::lanes;
  stereo_lanes<V> s = start_stereo_lanes<V>(v, t, m);
  int j = 0;
  for (; j + lanes <= count; j += lanes) {
    typename V::real l, r;
    stereo_values<V, mode, reads>(s, t, l, r);
    add_stereo_values<V>(s.g, l, r, left + j, right + j);
  }
  voice rest = v;
  rest.p = V::first(s.g.p);
  rest.e = V::first(s.g.e);
  stereo_lanes<S> one = start_stereo_lanes<S>(rest, t, m);
  for (; j < count; j++) {
    double l, r;
    stereo_values<S, mode, reads>(one, t, l, r);
    add_stereo_values<S>(one.g, l, r, left + j, right + j);
  }
  return one.g.p;
}

// Adds `lanes` values of one grain into as many outlet samples, each
// rounded to float.
template <class V>
inline void add_values(const grain_lanes<V> &g, typename V::real s, float *left,
                       float *right) {
  V::store_floats(left, V::load_floats(left) + g.left_gain * s);
  V::store_floats(right, V::load_floats(right) + s * g.right_gain);
}

// Adds the values of two grains, the first one's rounded to float before
// the second one's is added, as two passes would.
template <class V>
inline void add_two_values(const grain_lanes<V> &a, typename V::real sa,
                           const grain_lanes<V> &b, typename V::real sb,
                           float *left, float *right) {
  const typename V::real l =
      V::round_float(V::load_floats(left) + a.left_gain * sa);
  const typename V::real r =
      V::round_float(V::load_floats(right) + sa * a.right_gain);
  V::store_floats(left, l + b.left_gain * sb);
  V::store_floats(right, r + sb * b.right_gain);
}

// Samples j to count - 1 one at a time (S: one lane), from positions p
// and e. Returns the waveform position reached.
template <class S, read_mode mode, table_reads reads>
inline double rest(float *left, float *right, int j, int count, double p,
                   double e, voice v, const tables &shared) {
  const tables t = shared;  // see render_kernel
  v.p = p;
  v.e = e;
  grain_lanes<S> s = start_lanes<S>(v, t);
  for (; j < count; j++)
    add_values<S>(s, grain_values<S, mode, reads>(s, t), left + j, right + j);
  return s.p;
}

// One grain over `count` samples: vectors of V, the rest with S.
template <class V, class S, read_mode mode, table_reads reads>
DEVUZIZ_KERNEL double render_kernel(float *left, float *right, int count,
                                    const voice &v, const tables &shared) {
  // a copy that the outlet stores cannot change, as far as the compiler
  // knows: its pointers stay in registers
  const tables t = shared;
  constexpr int lanes = V::lanes;
  grain_lanes<V> g = start_lanes<V>(v, t);
  int j = 0;
  for (; j + 2 * lanes <= count; j += 2 * lanes) {
    add_values<V>(g, grain_values<V, mode, reads>(g, t), left + j, right + j);
    add_values<V>(g, grain_values<V, mode, reads>(g, t), left + j + lanes,
                  right + j + lanes);
  }
  if (j + lanes <= count) {
    add_values<V>(g, grain_values<V, mode, reads>(g, t), left + j, right + j);
    j += lanes;
  }
  return rest<S, mode, reads>(left, right, j, count, V::first(g.p),
                              V::first(g.e), v, t);
}

// Pd's usual block of 64 samples in one pass of two grains: a constant
// count, no samples left over and no call for them; the position reached
// is the last step's (the generic pass's rest adds 0 to it, which changes
// no position of an exact block). Left to the compiler to unroll: unrolled
// 16 times, the AVX2 row ran slower, though in fewer instructions.
constexpr int USUAL_BLOCK = 64;
template <class V, read_mode mode, class Add>
inline void usual_block(const voice &a, const voice &b, const tables &t,
                        double *p_reached, Add add) {
  static_assert(USUAL_BLOCK % V::lanes == 0, "whole steps");
  constexpr table_reads reads = table_reads::window_pairs;
  grain_lanes<V> ga = start_lanes<V>(a, t), gb = start_lanes<V>(b, t);
  for (int j = 0; j < USUAL_BLOCK; j += V::lanes) {
    const typename V::real sa = grain_values<V, mode, reads>(ga, t);
    const typename V::real sb = grain_values<V, mode, reads>(gb, t);
    add(ga, sa, gb, sb, j);
  }
  p_reached[0] = V::first(ga.p);
  p_reached[1] = V::first(gb.p);
}

// Two grains, a before b in slot order, both with window pairs, over the
// same samples: one pass over the outlets instead of two.
template <class V, class S, read_mode mode>
void render_two_kernel(float *left, float *right, int count, const voice &a,
                       const voice &b, const tables &shared,
                       double *p_reached) {
  const tables t = shared;  // see render_kernel
  if (count == USUAL_BLOCK)
    return usual_block<V, mode>(
        a, b, t, p_reached,
        [left, right](const grain_lanes<V> &ga, typename V::real sa,
                      const grain_lanes<V> &gb, typename V::real sb, int j) {
          add_two_values<V>(ga, sa, gb, sb, left + j, right + j);
        });
  constexpr table_reads reads = table_reads::window_pairs;
  grain_lanes<V> ga = start_lanes<V>(a, t), gb = start_lanes<V>(b, t);
  int j = 0;
  for (; j + V::lanes <= count; j += V::lanes) {
    const typename V::real sa = grain_values<V, mode, reads>(ga, t);
    const typename V::real sb = grain_values<V, mode, reads>(gb, t);
    add_two_values<V>(ga, sa, gb, sb, left + j, right + j);
  }
  // each sample of the rest still gets a's value before b's
  p_reached[0] = rest<S, mode, reads>(left, right, j, count, V::first(ga.p),
                                      V::first(ga.e), a, t);
  p_reached[1] = rest<S, mode, reads>(left, right, j, count, V::first(gb.p),
                                      V::first(gb.e), b, t);
}

// The same for grains that sound in other outlet channels: a's values are
// stored before b's are loaded, so a channel both share gets a's first.
template <class V, class S, read_mode mode>
DEVUZIZ_KERNEL void render_two_apart_kernel(
    float *a_left, float *a_right, float *b_left, float *b_right, int count,
    const voice &a, const voice &b, const tables &shared, double *p_reached) {
  const tables t = shared;  // see render_kernel
  if (count == USUAL_BLOCK)
    return usual_block<V, mode>(
        a, b, t, p_reached,
        [=](const grain_lanes<V> &ga, typename V::real sa,
            const grain_lanes<V> &gb, typename V::real sb, int j) {
          add_values<V>(ga, sa, a_left + j, a_right + j);
          add_values<V>(gb, sb, b_left + j, b_right + j);
        });
  constexpr table_reads reads = table_reads::window_pairs;
  grain_lanes<V> ga = start_lanes<V>(a, t), gb = start_lanes<V>(b, t);
  int j = 0;
  for (; j + V::lanes <= count; j += V::lanes) {
    const typename V::real sa = grain_values<V, mode, reads>(ga, t);
    const typename V::real sb = grain_values<V, mode, reads>(gb, t);
    add_values<V>(ga, sa, a_left + j, a_right + j);
    add_values<V>(gb, sb, b_left + j, b_right + j);
  }
  p_reached[0] = rest<S, mode, reads>(a_left, a_right, j, count, V::first(ga.p),
                                      V::first(ga.e), a, t);
  p_reached[1] = rest<S, mode, reads>(b_left, b_right, j, count, V::first(gb.p),
                                      V::first(gb.e), b, t);
}

// One table widened: `length` samples to `to`, then `after` guards, the
// sample of index length + m given by at(m) (V and S as for the kernels).
template <class V, class S>
inline void widen_table(const t_word *table, int32_t length, double *to) {
  int32_t i = 0;
  for (; i + V::lanes <= length; i += V::lanes)
    V::store(to + i, V::load_words(table + i));
  for (; i < length; i++) S::store(to + i, S::load_words(table + i));
}

// A periodic table widened, with its guard elements (wide_layout).
template <class V, class S>
inline void widen_periodic(const t_word *table, int32_t L, double *to) {
  widen_table<V, S>(table, L, to);
  to[-1] = to[L - 1];
  for (int32_t i = 0; i < WIDE_AFTER; i++) to[L + i] = to[i % L];
}

// Both tables widened to double with their guard elements (wide_layout).
template <class V, class S>
inline void widen_samples(const tables &t, double *wave, double *window) {
  const int32_t L = static_cast<int32_t>(t.L), W = static_cast<int32_t>(t.W);
  // 0: the window alone (a waveform too long to widen)
  if (L > 0) widen_periodic<V, S>(t.wave, L, wave);
  widen_table<V, S>(t.window, W, window);
  window[-1] = window[0];
  for (int32_t i = 0; i < WIDE_AFTER; i++) window[W + i] = window[W - 1];
}

// The rows of cubic terms of `rows` indices from samples widened with
// their guards (V and S as for the kernels).
template <class V, class S>
inline void widen_terms(const double *samples, int32_t rows, double *to) {
  int32_t i = 0;
  for (; i + V::lanes <= rows; i += V::lanes) {
    const cubic_terms<V> k =
        cubic_terms_of<V>(V::load(samples + i - 1), V::load(samples + i),
                          V::load(samples + i + 1), V::load(samples + i + 2));
    V::store_rows(to + 4 * i, k.b, k.cb, k.slope, k.bend);
  }
  for (; i < rows; i++) {
    const cubic_terms<S> k = cubic_terms_of<S>(samples[i - 1], samples[i],
                                               samples[i + 1], samples[i + 2]);
    S::store_rows(to + 4 * i, k.b, k.cb, k.slope, k.bend);
  }
}

// A stereo source's arrays and the window, in the stereo layout of
// wide_layout: for cubic reads the arrays as samples, the window's rows
// made from its samples widened behind them.
template <class V, class S, read_mode mode>
inline void widen_stereo(const tables &t, double *wave, double *right,
                         double *window) {
  const int32_t L = static_cast<int32_t>(t.L), W = static_cast<int32_t>(t.W);
  widen_periodic<V, S>(t.right, L, right);
  if constexpr (mode != READ_CUBIC) return widen_samples<V, S>(t, wave, window);
  widen_periodic<V, S>(t.wave, L, wave);
  double *samples = window + 4 * (W + 1) + WIDE_BEFORE;
  widen_table<V, S>(t.window, W, samples);
  samples[-1] = samples[0];
  for (int32_t i = 0; i < WIDE_AFTER; i++) samples[W + i] = samples[W - 1];
  widen_terms<V, S>(samples, W + 1, window);
}

// The samples widened behind the rows first, then the rows from them.
template <class V, class S>
inline void widen_cubic(const tables &t, double *wave, double *window) {
  const int64_t L = static_cast<int64_t>(t.L), W = static_cast<int64_t>(t.W);
  const wide_layout samples = wide_layout_of(READ_LINEAR, L, W);
  double *scratch = window + 4 * (W + 1);
  widen_samples<V, S>(t, scratch + samples.wave, scratch + samples.window);
  widen_terms<V, S>(scratch + samples.wave, static_cast<int32_t>(L), wave);
  widen_terms<V, S>(scratch + samples.window, static_cast<int32_t>(W + 1),
                    window);
}

// The kernels of one read mode for V (the rest of each with S, one lane).
template <class V, class S, read_mode mode>
constexpr mode_kernels kernels_of_mode(kernel_fn words,
                                       void (*widen)(const tables &, double *,
                                                     double *)) {
  return {words,
          render_kernel<V, S, mode, table_reads::wide>,
          render_kernel<V, S, mode, table_reads::window_pairs>,
          render_two_kernel<V, S, mode>,
          render_two_apart_kernel<V, S, mode>,
          render_kernel<V, S, mode, table_reads::long_wave>,
          render_kernel<V, S, mode, table_reads::long_wave_pairs>,
          render_kernel<V, S, READ_CUBIC, table_reads::level>,
          render_kernel<V, S, READ_CUBIC, table_reads::level_pairs>,
          widen,
          widen_stereo<V, S, mode>,
          mode == READ_TRUNCATED
              ? render_stereo_kernel<V, S, READ_TRUNCATED, table_reads::words>
              : nullptr,
          render_stereo_kernel<V, S, mode, table_reads::wide>,
          render_stereo_kernel<V, S, mode, table_reads::window_pairs>,
          render_stereo_kernel<V, S, mode, table_reads::long_wave>,
          render_stereo_kernel<V, S, mode, table_reads::long_wave_pairs>};
}

template <class V, class S>
constexpr path_kernels kernels_for() {
  return {V::lanes,
          {kernels_of_mode<V, S, READ_TRUNCATED>(
               render_kernel<V, S, READ_TRUNCATED, table_reads::words>,
               widen_samples<V, S>),
           kernels_of_mode<V, S, READ_LINEAR>(nullptr, widen_samples<V, S>),
           kernels_of_mode<V, S, READ_CUBIC>(nullptr, widen_cubic<V, S>)}};
}

}  // namespace
