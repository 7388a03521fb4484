// What the per-block routine hands a kernel, and the kernels one
// instruction set offers: the seam between renderer.cpp and the files that
// compile the kernels (kernels_generic.cpp, kernels_x86.cpp,
// kernels_avx512.cpp, kernels_arm.cpp).
#pragma once

#include <cstdint>

#include "devuziz.h"

// One grain's fields, loaded once per block: as far as the compiler knows
// the outlets may alias the pool, so fields read through the pool pointer
// would be reloaded after every outlet store.
struct voice {
  double p, e;          // read positions
  double step, e_step;  // increment, env_increment
  double amplitude, left_gain, right_gain;
};

struct tables {
  const t_word *wave;
  const t_word *window;
  double L, W;  // the two lengths
  // The two tables widened to double for this block, or null (see
  // wide_layout).
  const double *wave_wide;
  const double *window_wide;
  // For band-limited reads, the level read in place of the waveform (L its
  // length), or null.
  const double *level;
  // A stereo source's right array (at least L samples), or null: read at
  // the waveform's positions by the same rule; widened beside the others
  // where they all fit (wide_layout), or null.
  const t_word *right;
  const double *right_wide;
};

// How a stereo grain's two reads xl and xr (the waveform and the right
// array) mix into its two sides: l = own xl + cross xr, r = cross xl + own
// xr, from its width w: own = (1 + w) / 2, cross = (1 - w) / 2. At width 1
// each side reads its own array alone, at 0 both read the mean.
struct stereo_mix {
  double own, cross;
};
inline stereo_mix stereo_mix_of(float width) {
  const double w = width;
  return {(1.0 + w) * 0.5, (1.0 - w) * 0.5};
}

// The widened tables, one after the other in one buffer aligned to 32
// bytes. For truncated and linear reads each is its samples, with
// WIDE_BEFORE elements before and WIDE_AFTER after that hold what the read
// rules give there, so that every neighbour is a plain load: before the
// waveform its last sample, after it samples 0 to 3 (periodic, modulo its
// length); before the window its first sample, after it its last (a read
// by pairs, kernels.h, loads up to index k + 4 for k < W). For cubic reads
// each is a row of four doubles per index, the cubic terms of its
// neighbours (read_rules.h), the window with one more row after its end;
// behind them both tables once more as samples, from which the rows are
// made. The layout for a waveform length of 0 holds the window alone. A
// stereo source's right array follows for truncated and linear reads, as
// the waveform is. For cubic reads rows of both arrays would not fit beside
// the dense cloud's window: both arrays are their samples with the guards
// (read as a band-limited level is, read_level), then the window's rows
// (at a multiple of 4 doubles, for the rows' aligned loads) and the window
// once more as samples, from which they are made.
constexpr int WIDE_BEFORE = 1;
constexpr int WIDE_AFTER = 4;
struct wide_layout {
  // in doubles: the whole, where each starts (right: 0 if not widened)
  int64_t size, wave, window, right;
};
inline wide_layout wide_layout_of(int mode, int64_t L, int64_t W,
                                  bool stereo = false) {
  constexpr int64_t guards = WIDE_BEFORE + WIDE_AFTER;
  const int64_t samples = L + W + 2 * guards;
  stereo = stereo && L > 0;
  if (mode == READ_CUBIC && stereo) {
    const int64_t window = (2 * (L + guards) + 3) / 4 * 4;
    return {window + 4 * (W + 1) + W + guards, WIDE_BEFORE, window,
            L + guards + WIDE_BEFORE};
  }
  if (mode == READ_CUBIC) return {4 * (L + W + 1) + samples, 0, 4 * L, 0};
  return {samples + (stereo ? L + guards : 0), WIDE_BEFORE,
          L + WIDE_AFTER + 2 * WIDE_BEFORE, stereo ? samples + WIDE_BEFORE : 0};
}

// How a kernel renders `count` samples of a grain in an exact block: both
// positions step without end test (the caller made sure the window stays
// below its length) and the waveform wraps by one subtraction (the caller
// made sure 0 <= lanes * step < length, path_kernels). Returns the
// waveform position reached.
using kernel_fn = double (*)(float *left, float *right, int count,
                             const voice &v, const tables &t);
// Two grains, the first before the second in slot order, over the same
// samples, with window pairs; stores the waveform positions reached.
using two_kernel_fn = void (*)(float *left, float *right, int count,
                               const voice &a, const voice &b, const tables &t,
                               double *p_reached);
// The same for two grains that sound in other outlet channels (which may
// share one): each sample gets a's value before b's.
using two_apart_kernel_fn = void (*)(float *a_left, float *a_right,
                                     float *b_left, float *b_right, int count,
                                     const voice &a, const voice &b,
                                     const tables &t, double *p_reached);

// One stereo grain (tables.right set) over `count` samples, as kernel_fn:
// both arrays read at every position, mixed into the two sides by m.
using stereo_kernel_fn = double (*)(float *left, float *right, int count,
                                    const voice &v, const tables &t,
                                    stereo_mix m);

// The kernels of one read mode. Null: none, the grain takes a slower way.
struct mode_kernels {
  kernel_fn words;    // reads Pd's element words (truncated reads only)
  kernel_fn wide;     // reads the widened tables
  kernel_fn pairs;    // the same, for window steps below 1/3
  two_kernel_fn two;  // two grains of `pairs` in one pass
  two_apart_kernel_fn two_apart;  // the same in other channels
  // wide and pairs for a waveform too long to widen: it is read from its
  // words, the window widened alone
  kernel_fn long_wide;
  kernel_fn long_pairs;
  // wide and pairs reading a band-limited level (cubic reads; levels.h)
  kernel_fn level;
  kernel_fn level_pairs;
  // writes the widened tables at wave and window (wide_layout); with a
  // waveform length of 0 in t the window alone
  void (*widen)(const tables &t, double *wave, double *window);
  // stereo grains, one at a time, for `words`, `wide`, `pairs`,
  // `long_wide` and `long_pairs`: both arrays read widened, as
  // widen_stereo widens them with the window (the stereo layout of
  // wide_layout), or from their words (of 4 samples or more)
  void (*widen_stereo)(const tables &t, double *wave, double *right,
                       double *window);
  stereo_kernel_fn stereo_words;
  stereo_kernel_fn stereo_wide;
  stereo_kernel_fn stereo_pairs;
  stereo_kernel_fn stereo_long_wide;
  stereo_kernel_fn stereo_long_pairs;
};

// Every kernel one instruction set offers.
struct path_kernels {
  // samples a kernel step makes: an exact block wraps each lane's waveform
  // position by one subtraction, so it takes steps below length / lanes
  // (below length / 4 for paths of fewer lanes)
  int lanes;
  mode_kernels modes[READ_MODE_COUNT];
};

extern const path_kernels devuziz_kernels_generic;
#if defined(__x86_64__) || defined(__i386__)
extern const path_kernels devuziz_kernels_avx2;
extern const path_kernels devuziz_kernels_avx512;
#endif
#if defined(__aarch64__)
extern const path_kernels devuziz_kernels_neon;
#endif

// The kernels of the chosen code path (render_paths.cpp); null for the
// plain rules alone.
const path_kernels *devuziz_path_kernels();
