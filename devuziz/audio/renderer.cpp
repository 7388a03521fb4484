// The per-block grain renderer.
//
// The rules, one sample at a time: delay count-down, reads of both tables
// by the object's read rule (read_rules.h), double-precision sample value
// and gains, each outlet sample rounded to float after each grain, both
// read positions carried in double precision and wrapped or ended at every
// sample. render_plain does exactly that, for every grain the kernels
// cannot take. The kernels (kernels.h, one compiled set per instruction
// set, chosen in render_paths.cpp) give the same bits with less work per
// sample: the delay is turned into a start index, the end of the grain
// into a sample count, and the positions of a block in which every
// addition is exact are produced by kernels that may step several samples
// at once (exact sums do not depend on their grouping).
#include <cmath>
#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "audio/kernel_api.h"
#include "audio/read_rules.h"
#include "audio/slot_map.h"
#include "audio/vector_ops_scalar.h"
#include "routines.h"
#include "sampler/levels.h"

namespace {

// Brings a waveform position back into [0, length) when adding or taking
// away one length does not: a step of many lengths, a negative step, or a
// stored position past a shorter table's end. Not-a-number and infinities
// restart at 0. For positions below 2^53 the remainder equals repeated
// subtraction, so results match the plain loop wherever it would end.
double wrap_position(double p, double length) {
  if (!std::isfinite(p)) return 0;
  p = std::fmod(p, length);
  // A tiny negative plus length can round up to length; a zero remainder,
  // -0 included, also comes out as +0 this way.
  if (p <= 0) p += length;
  return p < length ? p : 0;
}

// The rules, sample by sample from `start` to n-1, for a grain whose delay
// has run out. Returns true when the grain ended (v.e is then its end
// position); otherwise v.p and v.e are the positions reached. A stereo
// grain reads the right array at the same positions, and its two reads
// mix into its two sides by m.
// A source array at p by the rule, or for a band-limited read its level.
template <read_mode mode>
inline double read_source(const double *level, const t_word *table, int32_t L,
                          double p) {
  if constexpr (mode == READ_CUBIC)
    if (level) return read_level<ops_scalar>(level, p);
  return read_table<ops_scalar, mode, true>(table, L, p);
}

template <read_mode mode, bool stereo = false>
bool render_plain(float *left, float *right, int start, int n, voice &v,
                  const tables &t, stereo_mix m = {}) {
  const int32_t L = static_cast<int32_t>(t.L), W = static_cast<int32_t>(t.W);
  double p = v.p, e = v.e;
  for (int j = start; j < n; j++) {
    const double x = read_source<mode>(t.level, t.wave, L, p);
    const double aw =
        v.amplitude * read_table<ops_scalar, mode, false>(t.window, W, e);
    if constexpr (stereo) {
      // a band-limited read: the right array's level of the same step
      const double xr =
          read_source<mode>(t.level ? t.right_wide : nullptr, t.right, L, p);
      const double sl = aw * (m.own * x + m.cross * xr);
      const double sr = aw * (m.cross * x + m.own * xr);
      left[j] = static_cast<float>(left[j] + v.left_gain * sl);
      right[j] = static_cast<float>(right[j] + sr * v.right_gain);
    } else {
      const double s = aw * x;
      left[j] = static_cast<float>(left[j] + v.left_gain * s);
      right[j] = static_cast<float>(right[j] + s * v.right_gain);
    }
    p += v.step;
    if (p >= t.L) {
      p -= t.L;
      if (p >= t.L) p = wrap_position(p, t.L);
    } else if (!(p >= 0)) {
      const double q = p + t.L;
      p = (q >= 0 && q < t.L) ? q : wrap_position(p, t.L);
    }
    e += v.e_step;
    if (e >= t.W) {
      v.e = e;
      return true;
    }
  }
  v.p = p;
  v.e = e;
  return false;
}

// ---- exact blocks
//
// p0 + k*step is computed exactly in double precision when p0, step and the
// waveform length are all whole multiples of one power of two q and every
// value met stays below 2^53 q. Then the running sum, its wrap by one
// subtraction and any regrouping of the additions all give the exact value,
// so every way of stepping yields the same bits.

inline uint32_t float_bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The smallest float at or above a value.
inline float float_at_or_above(double v) {
  const float f = static_cast<float>(v);
  return f >= v ? f : std::nextafter(f, INFINITY);
}

// The test of a grain's phase, env_phase, increment and env_increment (in
// that order in the record) for the exact blocks: each must be +0 or lie
// in [low, high) of its lane. The bounds are bit patterns of non-negative
// floats, which order as their values; negative values, -0 and
// not-a-number lie outside every range.
struct exact_bounds {
  uint32_t low[4], high[4];
};

inline bool exact_fields(const grain *g, const exact_bounds &b) {
  static_assert(
      offsetof(grain, env_phase) == offsetof(grain, phase) + 4 &&
          offsetof(grain, increment) == offsetof(grain, phase) + 8 &&
          offsetof(grain, env_increment) == offsetof(grain, phase) + 12,
      "the four tested fields follow one another");
  uint32_t u[4];
  std::memcpy(u, &g->phase, sizeof u);
#ifdef __SSE2__
  // one unsigned range test per lane: signed compare of sign-flipped values
  const __m128i flip = _mm_set1_epi32(INT32_MIN);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u));
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b.low));
  const __m128i high =
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(b.high));
  const __m128i within =
      _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(v, low), flip),
                      _mm_xor_si128(_mm_sub_epi32(high, low), flip));
  const __m128i zero = _mm_cmpeq_epi32(v, _mm_setzero_si128());
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(within, zero))) == 0xf;
#else
  bool all = true;
  for (int i = 0; i < 4; i++)
    all &= (u[i] - b.low[i] < b.high[i] - b.low[i]) | (u[i] == 0);
  return all;
#endif
}

// floor(log2(length)) for a length of 1 or more.
inline int length_exponent(int32_t length) {
  return 31 - __builtin_clz(static_cast<uint32_t>(length));
}

// The window position stored at a block's end. An advance below half a
// float step of the position would be lost at every block end and the grain
// would never end, so a grain that moved at all moves at least one step.
inline float block_end_env(float before, double e) {
  const float stored = static_cast<float>(e);
  return stored <= before && e > before ? std::nextafter(before, INFINITY)
                                        : stored;
}

// ---- precise positions
//
// In a waveform longer than PRECISE_LENGTH a grain reads at start + elapsed
// * increment (precise_position), computed anew at every block's end, so no
// rounding adds up over its life. Within a block its positions run from
// there as in any other, from the block's start position rounded to a
// multiple of 2^(e - 51), e = floor(log2 L): on that grid the exact blocks'
// sums are exact (a shift of at most 2^(e - 52), below 2^-21 sample).

// The record stands while phase is its position as a float; otherwise the
// grain's position is its phase (written where the record was not kept).
inline bool record_stands(const precise_position &r, const grain *g, double L) {
  return devuziz_phase_of(r.position, L) == g->phase;
}

inline double phase_in_table(float phase, double L) {
  return phase >= 0 && phase < L ? phase : wrap_position(phase, L);
}

// A precise position into [0, L), never -0, as wrap_position gives it. A
// position past the end below 2^52 (every block of a grain that has gone
// round) needs no fmod: k = trunc(p / L) is the quotient or one above it,
// and p - k L and its correction by L are exact (multiples of p's step, not
// above p).
inline double precise_in_table(double p, double L) {
  if (p > 0 && p < L) return p;
  if (p >= L && p < 0x1p52) {
    const double r = p - static_cast<double>(static_cast<int64_t>(p / L)) * L;
    return r < 0 ? r + L : r;
  }
  return wrap_position(p, L);
}

// Where a precise grain starts the block, on the grid.
inline double precise_start(const precise_position *records, const grain *g,
                            const grain *grains, double L, double grid) {
  const precise_position &r = records[g - grains];
  double p =
      precise_in_table(record_stands(r, g, L) ? r.position : g->phase, L);
  // grid = 2^(e + 1) > L: the sum is rounded to a multiple of 2^(e - 51)
  p = (p + grid) - grid;
  return p < L ? p : 0;
}

// The record of a precise grain that sounded `count` samples of the block
// and sounds on, and its phase.
inline void precise_advance(precise_position *records, grain *g,
                            const grain *grains, double L, int count) {
  precise_position &r = records[g - grains];
  if (!record_stands(r, g, L)) {
    const double p = precise_in_table(g->phase, L);
    r = {p, p, 0};
  }
  r.elapsed += count;
  const double p = precise_in_table(r.start + r.elapsed * g->increment, L);
  r.position = p;
  g->phase = devuziz_phase_of(p, L);
}

// Reading tables widened to double saves a conversion per read and gives
// interpolated reads their neighbours without a wrap test; widening costs
// one pass over both, worth it once a few grains sound in the block (at
// once for interpolated reads, which have no kernel on Pd's words). The
// copy lives on the stack (128 KB), so it is taken for tables that fit:
// room for the cubic terms of the dense cloud's tables (2048 and 1024
// samples).
constexpr int WIDE_ROOM = 16384;
constexpr int WIDEN_AFTER = 16;

// What the grains of one block share.
struct block {
  float *const *channels;  // by outlet index, the spare of mono last
  int n;
  read_mode mode;
  tables t;
  // The smallest float at or above the window length: a slot's env_phase
  // reaches the length exactly when it reaches this, so the free test needs
  // no conversion.
  float window_end;
  exact_bounds bounds;
  // the records of a waveform longer than PRECISE_LENGTH, or null; the
  // grid constant of precise_start
  precise_position *precise;
  double grid;
  const mode_kernels *kernels;  // null: every grain the plain way
  kernel_fn kernel;  // for exact grains that do not read window pairs
  stereo_kernel_fn stereo_kernel;  // the same for stereo grains
  double *wide;                    // room for the widened tables, or null
  wide_layout layout;
  bool wave_fits;  // else the window is widened alone
  // exact grains still to come before the tables are widened; 0: never,
  // or done
  int widen_in;
  // A grain that sounds through the whole block with window pairs waits
  // here for the next such grain, and the two render in one pass; any
  // other grain that sounds renders the held one alone first, so every
  // outlet sample still gets the grains in slot order.
  grain *held;
  voice held_voice;
  double held_e_end;
  float *held_left, *held_right;
  grain *grains;
  slot_map *slots;
  // band-limited reads: the waveform's levels, or null (cubic reads); a
  // stereo source's right array's beside them
  const wave_levels *levels;
  const wave_levels *right_levels;
};

// The two outlet channels a grain sounds in.
inline float *left_of(const block &b, const grain *g) {
  return b.channels[g->first_outlet];
}
inline float *right_of(const block &b, const grain *g) {
  return b.channels[g->second_outlet];
}

// A grain that sounds on past the block, `count` samples of it: its end
// position can still round up to the window length, which frees the slot.
inline void write_back(block &b, grain *g, double p, double e_end, int count) {
  if (b.precise)
    precise_advance(b.precise, g, b.grains, b.t.L, count);
  else
    g->phase = static_cast<float>(p);
  g->env_phase = block_end_env(g->env_phase, e_end);
  if (g->env_phase >= b.window_end)
    slot_map_set_free(*b.slots, static_cast<int32_t>(g - b.grains));
}

inline void release_held(block &b) {
  if (!b.held) return;
  write_back(
      b, b.held,
      b.kernels->pairs(b.held_left, b.held_right, b.n, b.held_voice, b.t),
      b.held_e_end, b.n);
  b.held = nullptr;
}

// A grain the kernels cannot take: the rules, sample by sample.
template <bool stereo>
inline void render_plain_grain(block &b, grain *g) {
  const float env_phase = g->env_phase;
  const float e_step = g->env_increment;
  const float phase = g->phase;
  const tables &t = b.t;
  // A window position that could run below 0 or become not-a-number
  // would read outside the window: such a grain is over at once.
  if (!(env_phase >= 0) || !(e_step >= 0)) {
    g->env_phase = b.window_end;
    return;
  }
  voice v = {b.precise ? precise_start(b.precise, g, b.grains, t.L, b.grid)
                       : phase_in_table(phase, t.L),
             env_phase,
             g->increment,
             e_step,
             g->amplitude,
             g->left_gain,
             g->right_gain};
  int32_t d = g->delay;
  int start = 0;
  if (d > 0) {
    if (d > b.n) {  // waits the whole block
      g->delay = d - b.n;
      if (!b.precise) g->phase = static_cast<float>(v.p);
      return;
    }
    start = d - 1;
    d = 0;
  }
  float *left = left_of(b, g), *right = right_of(b, g);
  const stereo_mix m = stereo ? stereo_mix_of(g->width) : stereo_mix{};
  const bool over =
      stereo ? (b.mode == READ_LINEAR ? render_plain<READ_LINEAR, true>(
                                            left, right, start, b.n, v, t, m)
                : b.mode == READ_CUBIC ? render_plain<READ_CUBIC, true>(
                                             left, right, start, b.n, v, t, m)
                                       : render_plain<READ_TRUNCATED, true>(
                                             left, right, start, b.n, v, t, m))
      : b.mode == READ_LINEAR
          ? render_plain<READ_LINEAR>(left, right, start, b.n, v, t)
      : b.mode == READ_CUBIC
          ? render_plain<READ_CUBIC>(left, right, start, b.n, v, t)
          : render_plain<READ_TRUNCATED>(left, right, start, b.n, v, t);
  if (over) {
    const float stored = static_cast<float>(v.e);
    g->env_phase = stored >= t.W ? stored : b.window_end;
  } else {
    if (b.precise)
      precise_advance(b.precise, g, b.grains, t.L, b.n - start);
    else
      g->phase = static_cast<float>(v.p);
    g->env_phase = block_end_env(env_phase, v.e);
    g->delay = d;
  }
}

// The bound tables widened for the block's kernels.
inline void widen_tables(block &b) {
  tables &t = b.t;
  double *wave = b.wide + b.layout.wave, *window = b.wide + b.layout.window;
  tables which = t;
  if (!b.wave_fits) which.L = 0;
  if (b.layout.right) {  // a stereo source's layout
    b.kernels->widen_stereo(t, wave, b.wide + b.layout.right, window);
    t.right_wide = b.wide + b.layout.right;
  } else {
    b.kernels->widen(which, wave, window);
  }
  t.wave_wide = b.wave_fits ? wave : nullptr;
  t.window_wide = window;
  b.kernel = b.wave_fits ? b.kernels->wide : b.kernels->long_wide;
  b.stereo_kernel =
      b.wave_fits ? b.kernels->stereo_wide : b.kernels->stereo_long_wide;
}

// The first count k >= 1 at which the (exact) window position e + k * step
// reaches `to`, for a grain that reaches it within `count` samples.
inline int samples_to_reach(double e, double step, int count, double to) {
  const double guess = std::ceil((to - e) / step);
  int k = guess < 1 ? 1 : guess > count ? count : static_cast<int>(guess);
  while (k > 1 && e + (k - 1) * step >= to) k--;
  while (e + k * step < to) k++;
  return k;
}

// The samples a grain sounds before it ends in this block.
inline int samples_to_end(const voice &v, int count, double W) {
  return samples_to_reach(v.e, v.e_step, count, W);
}

// A stereo grain of an exact block, as render_exact_grain, one at a time.
inline void render_exact_stereo(block &b, grain *g, const voice &v, int start,
                                int32_t d, bool pairs) {
  const tables &t = b.t;
  const int count = b.n - start;
  const stereo_kernel_fn render = !pairs        ? b.stereo_kernel
                                  : t.wave_wide ? b.kernels->stereo_pairs
                                                : b.kernels->stereo_long_pairs;
  const stereo_mix m = stereo_mix_of(g->width);
  float *left = left_of(b, g) + start, *right = right_of(b, g) + start;
  const double e_end = v.e + count * v.e_step;
  if (e_end < t.W) {
    write_back(b, g, render(left, right, count, v, t, m), e_end, count);
    g->delay = d;
    return;
  }
  const int k = samples_to_end(v, count, t.W);
  render(left, right, k, v, t, m);
  const float stored = static_cast<float>(v.e + k * v.e_step);
  g->env_phase = stored >= t.W ? stored : b.window_end;
}

// A grain of an exact block: its delay becomes a start index, its end a
// sample count, and a kernel renders the samples between.
template <bool stereo>
inline void render_exact_grain(block &b, grain *g) {
  const float env_phase = g->env_phase;
  const float e_step = g->env_increment;
  int32_t d = g->delay;
  int start = 0;
  if (d > 0) {
    if (d > b.n) {  // waits the whole block
      g->delay = d - b.n;
      return;
    }
    start = d - 1;
    d = 0;
  }
  tables &t = b.t;
  if (b.widen_in && --b.widen_in == 0) widen_tables(b);
  const double p0 =
      b.precise ? precise_start(b.precise, g, b.grains, t.L, b.grid) : g->phase;
  const voice v = {p0,           env_phase,    g->increment, e_step,
                   g->amplitude, g->left_gain, g->right_gain};
  const int count = b.n - start;
  // e_step < 1/3: a float below 1/3 is below the float 1/3 rounds up to
  const bool pairs = t.window_wide && e_step < static_cast<float>(1.0 / 3.0);
  if constexpr (stereo) return render_exact_stereo(b, g, v, start, d, pairs);
  const kernel_fn render = !pairs        ? b.kernel
                           : t.level     ? b.kernels->level_pairs
                           : t.wave_wide ? b.kernels->pairs
                                         : b.kernels->long_pairs;
  // count * e_step is exact (a 12-bit by 24-bit product), and rounding is
  // monotonic, so the rounded end position reaches W exactly when the
  // exact one does.
  const double e_end = v.e + count * v.e_step;
  if (e_end < t.W && start == 0 && pairs && t.wave_wide) {
    // the delay of 0 or 1 (now 0) or less is stored as it stands
    g->delay = d;
    float *left = left_of(b, g), *right = right_of(b, g);
    if (!b.held) {
      b.held = g;
      b.held_voice = v;
      b.held_e_end = e_end;
      b.held_left = left;
      b.held_right = right;
      return;
    }
    double p[2];
    if (left == b.held_left && right == b.held_right)
      b.kernels->two(left, right, b.n, b.held_voice, v, t, p);
    else
      b.kernels->two_apart(b.held_left, b.held_right, left, right, b.n,
                           b.held_voice, v, t, p);
    write_back(b, b.held, p[0], b.held_e_end, b.n);
    write_back(b, g, p[1], e_end, b.n);
    b.held = nullptr;
    return;
  }
  release_held(b);
  float *left = left_of(b, g) + start, *right = right_of(b, g) + start;
  if (e_end < t.W) {
    write_back(b, g, render(left, right, count, v, t), e_end, count);
    g->delay = d;
    return;
  }
  // The grain ends in this block: after k samples, k the first count at
  // which the (exact) window position reaches W. Only env_phase is
  // stored then: delay and phase keep their values from the block's start.
  const int k = samples_to_end(v, count, t.W);
  render(left, right, k, v, t);
  const float stored = static_cast<float>(v.e + k * v.e_step);
  g->env_phase = stored >= t.W ? stored : b.window_end;
}

// A band-limited read: the grain is read as cubic from the level of its
// step, a table of 2^shift samples per waveform sample, so its phase and
// increment count in the level's samples for the block. The scale is a
// power of two, exact both ways for every normal float, and so is the
// test for exact blocks, made on the grain's own fields. One grain at a
// time, never held for a pair. A stereo grain reads the same level of the
// right array's levels: both levels are read as the stereo kernels read
// both arrays widened as samples (wave_wide and right_wide; level too, and
// right_wide, for the plain rules). (Not inlined: the real-time safety
// test sees it run.)
template <bool stereo>
inline void render_level_grain_of(block &b, grain *g, int index) {
  const wave_level &level = b.levels->level[index];
  release_held(b);
  const bool exact = b.kernels && exact_fields(g, b.bounds);
  if (exact && b.widen_in) {
    b.widen_in = 0;
    widen_tables(b);
  }
  const tables bound = b.t;
  const kernel_fn kernel = b.kernel;
  const stereo_kernel_fn stereo_kernel = b.stereo_kernel;
  b.t.level = level.samples;
  b.t.L = level.length;
  if constexpr (stereo) {
    b.t.wave_wide = level.samples;
    b.t.right_wide = b.right_levels->level[index].samples;
    b.stereo_kernel = b.kernels ? b.kernels->stereo_wide : nullptr;
  } else {
    b.t.wave_wide = nullptr;
    b.kernel = b.kernels ? b.kernels->level : nullptr;
  }
  const float increment = g->increment;
  // one rounding, as ldexp's: the same bits
  g->phase *= level.up;
  g->increment = increment * level.up;
  // A precise record (and the grid) scales by the same power of two: every
  // sum, product, wrap and rounding of the precise rule scales with it, so
  // the grain keeps the positions of a cubic read exactly.
  const double grid = b.grid;
  precise_position *const record =
      b.precise ? b.precise + (g - b.grains) : nullptr;
  if (record) {
    b.grid = grid * level.up;
    record->position *= level.up;
    record->start *= level.up;
  }
  if (exact)
    render_exact_grain<stereo>(b, g);
  else
    render_plain_grain<stereo>(b, g);
  if (record) {
    record->position *= level.down;
    record->start *= level.down;
    b.grid = grid;
  }
  g->phase *= level.down;
  g->increment = increment;
  b.t = bound;
  b.kernel = kernel;
  b.stereo_kernel = stereo_kernel;
}
__attribute__((noinline)) void render_level_grain(block &b, grain *g, int index,
                                                  bool stereo) {
  if (stereo)
    render_level_grain_of<true>(b, g, index);
  else
    render_level_grain_of<false>(b, g, index);
}

// One grain through the path its fields allow.
template <bool stereo>
inline void render_grain(block &b, grain *g) {
  const int level = b.levels ? levels_index(g->increment, b.levels->count) : -1;
  // phase and increment in [2^(k + 23), L) and [.., L / lanes), env_phase and
  // env_increment in [2^(k' + 23), W) and [.., infinity), or 0
  if (level >= 0) {
    render_level_grain(b, g, level, stereo);
  } else if (b.kernels && exact_fields(g, b.bounds)) {
    render_exact_grain<stereo>(b, g);
  } else {
    release_held(b);
    render_plain_grain<stereo>(b, g);
  }
}

// A skewed grain, whose window steps differ ("skew"): it reads with
// env_increment up to the first sample whose window position is at or past
// the middle, W / 2, and from that sample on with late_increment. There the
// block is cut in two for it: the samples before render as a block of
// their own, which stores both positions as every block's end does, and the
// rest as a block that begins at that sample, the late step written into
// env_increment, so that from then on it is an ordinary grain. A grain
// whose first step would carry it past the middle at once (a first half of
// under one sample; skew 0 gives an infinite step) starts at the middle.
template <bool stereo>
__attribute__((noinline)) void render_skewed_grain(block &b, grain *g) {
  const double half = 0.5 * b.t.W;
  const double e0 = g->env_phase, early = g->env_increment;
  if (e0 >= half) {  // the switch falls before this block
    g->env_increment = g->late_increment;
    render_grain<stereo>(b, g);
    return;
  }
  if (!(e0 >= 0) || !(early >= 0)) {  // over at once, as for any grain
    render_grain<stereo>(b, g);
    return;
  }
  if (early > half) {
    g->env_phase = float_at_or_above(half);
    g->env_increment = g->late_increment;
    render_grain<stereo>(b, g);
    return;
  }
  const int32_t d = g->delay;
  const int start = d > 0 ? d - 1 : 0;
  if (start >= b.n) {  // waits the whole block
    render_grain<stereo>(b, g);
    return;
  }
  // k: the samples read before the switch. Where the kernels take the grain
  // its window positions e0 + k * early are exact (see the exact blocks);
  // elsewhere they are the running sum of the plain rules.
  const int count = b.n - start;
  int k = 0;
  if (b.kernels && exact_fields(g, b.bounds)) {
    k = e0 + count * early < half ? count
                                  : samples_to_reach(e0, early, count, half);
  } else {
    double e = e0;
    while (k < count && e < half) {
      e += early;
      k++;
    }
    if (e < half) k = count;
  }
  if (k >= count) {  // the switch falls after this block
    render_grain<stereo>(b, g);
    return;
  }
  const int n = b.n, s = start + k;
  release_held(b);
  b.n = s;
  render_grain<stereo>(b, g);
  release_held(b);
  b.n = n;
  if (g->env_phase >= b.window_end) return;
  g->env_increment = g->late_increment;
  // the rest of the block, from sample s, for this grain's two channels
  float *const *channels = b.channels;
  float *from_switch[MAX_CHANNELS + 1];
  from_switch[g->first_outlet] = channels[g->first_outlet] + s;
  from_switch[g->second_outlet] = channels[g->second_outlet] + s;
  b.channels = from_switch;
  b.n = n - s;
  render_grain<stereo>(b, g);
  release_held(b);
  b.channels = channels;
  b.n = n;
}

// Every grain of the block into the float outlets `channels`, all of them
// mono or all stereo (a stereo source bound), chosen once per block.
template <bool stereo>
void render_block(devuziz_object *x, float *const *channels, int vectors,
                  int n) {
  for (int c = 0; c < vectors; c++)
    for (int j = 0; j < n; j++) channels[c][j] = 0;

  const int32_t wave_length = x->wavetable.length;
  const int32_t window_length = x->windowtable.length;
  // A "setbuf" can unbind a table under a running chain: stay silent then,
  // and hold every grain where it stands, like the silence routine. Muted
  // grains go on moving while recording, or the head would overtake them.
  if ((x->mute && !x->live.recording) || wave_length <= 0 || window_length <= 0)
    return;

  // Aligned to 32 bytes by hand, for the aligned loads of the cubic rows
  // (vector_ops_*.h, rows): mingw does not realign the stack, so
  // alignas(32) would give only 16 bytes there.
  double wide_room[WIDE_ROOM + 4];
  double *const wide = reinterpret_cast<double *>(
      (reinterpret_cast<uintptr_t>(wide_room) + 31) & ~uintptr_t{31});
  block b{};
  b.channels = channels;
  b.n = n;
  const bool bandlimited = x->interpolation == READ_BANDLIMITED;
  b.mode = x->interpolation == READ_LINEAR                 ? READ_LINEAR
           : x->interpolation == READ_CUBIC || bandlimited ? READ_CUBIC
                                                           : READ_TRUNCATED;
  // while a take is written its levels are gone (prepare.cpp); and
  // levels of another table are never read; a stereo source reads levels
  // while both arrays' are ready
  if (bandlimited && !x->live.recording &&
      levels_match(x->levels.ready, x->wavetable) &&
      (!stereo || levels_match(x->levels.right_ready,
                               {x->stereo.table.samples, wave_length}))) {
    b.levels = x->levels.ready;
    b.right_levels = x->levels.right_ready;
  }
  b.t = {x->wavetable.samples, x->windowtable.samples,
         static_cast<double>(wave_length), static_cast<double>(window_length),
         nullptr, nullptr, nullptr,
         // both arrays read at every position (bound with the waveform,
         // so never shorter than it)
         stereo ? x->stereo.table.samples : nullptr, nullptr};
  b.window_end = window_end_marker(window_length);
  // A nonzero float at or above 2^(k + 23) is a whole multiple of 2^k. The
  // positions of a grain whose position and step are such multiples, with k
  // the exponent of the wave length minus 51 (window length minus 52), stay
  // exact in double precision below twice the wave length (below the window
  // length): see the kernels.
  const uint32_t p_min =
      float_bits(std::ldexp(1.0f, length_exponent(wave_length) - 28));
  const uint32_t e_min =
      float_bits(std::ldexp(1.0f, length_exponent(window_length) - 29));
  // a stereo grain reads the right array's neighbours from its words,
  // which wrap once in a waveform of 4 samples or more
  const path_kernels *kernels =
      stereo && wave_length < 4 ? nullptr : devuziz_path_kernels();
  const double lanes = kernels && kernels->lanes > 4 ? kernels->lanes : 4;
  b.bounds = {
      {p_min, e_min, p_min, e_min},
      {float_bits(float_at_or_above(b.t.L)), float_bits(b.window_end),
       float_bits(float_at_or_above(b.t.L / lanes)), float_bits(INFINITY)}};
  if (wave_length > PRECISE_LENGTH && x->positions) {
    b.precise = x->positions;
    b.grid = std::ldexp(1.0, length_exponent(wave_length) + 1);
    // the position comes from the record, on the grid: phase is not read
    b.bounds.low[0] = 0;
    b.bounds.high[0] = UINT32_MAX;
  }
  if (kernels) {
    b.kernels = &kernels->modes[b.mode];
    b.kernel = b.kernels->words;
    b.stereo_kernel = b.kernels->stereo_words;
    b.layout = wide_layout_of(b.mode, wave_length, window_length, stereo);
    b.wave_fits = b.layout.size <= WIDE_ROOM;
    // a waveform too long to widen is read from its words (4 samples or
    // more: its neighbours wrap once), the window widened alone
    if (!b.wave_fits && wave_length >= 4)
      b.layout = wide_layout_of(b.mode, 0, window_length);
    if (b.layout.size <= WIDE_ROOM && (b.wave_fits || wave_length >= 4)) {
      b.wide = wide;
      b.widen_in = b.kernel ? WIDEN_AFTER : 1;
    }
    // no kernel for these reads on tables too long to widen
    if (!b.kernel && !b.wide) b.kernels = nullptr;
  }

  grain *const grains = x->grains;
  slot_map &slots = x->slots;
  b.grains = grains;
  b.slots = &slots;
  // Grains are tested for skew only while one may be busy (x->skewed): at
  // skew 0.5 the walk is as it was.
  if (x->skewed) {
    bool skewed = false;
    slot_map_for_each_busy(slots, [&](int32_t slot) {
      grain *g = grains + slot;
      if (g->late_increment != g->env_increment)
        render_skewed_grain<stereo>(b, g);
      else
        render_grain<stereo>(b, g);
      if (g->env_phase >= b.window_end)
        slot_map_set_free(slots, slot);
      else
        skewed |= g->late_increment != g->env_increment;
    });
    x->skewed = skewed;
  } else {
    slot_map_for_each_busy(slots, [&](int32_t slot) {
      grain *g = grains + slot;
      render_grain<stereo>(b, g);
      // a grain that ended in the block (a held one is checked at its
      // write-back)
      if (g->env_phase >= b.window_end) slot_map_set_free(slots, slot);
    });
  }
  release_held(b);
  if (x->mute)
    for (int c = 0; c < vectors; c++)
      for (int j = 0; j < n; j++) channels[c][j] = 0;
}

void render_source(devuziz_object *x, float *const *channels, int vectors,
                   int n) {
  if (x->stereo.table.length > 0)
    render_block<true>(x, channels, vectors, n);
  else
    render_block<false>(x, channels, vectors, n);
}

}  // namespace

t_int *devuziz_perform(t_int *w) {
  auto *x = reinterpret_cast<devuziz_object *>(w[1]);
  const int vectors = devuziz_vector_count(x);
  const int n = static_cast<int>(w[3 + vectors]);
  t_sample *outlets[MAX_CHANNELS + 1];
  for (int c = 0; c < vectors; c++)
    outlets[c] = reinterpret_cast<t_sample *>(w[3 + c]);
  // The input first: Pd may hand the inlet's storage to an outlet, and the
  // grains then read the block as written.
  if (x->live.recording) {
    // a right array records -right's inlet, or the main one without it
    const auto *in = reinterpret_cast<const t_sample *>(w[2]);
    devuziz_record_block(x, in, x->inlets.right_in ? x->inlets.right_in : in,
                         n);
  }
#if PD_FLOATSIZE == 64
  // Pd64's outlets carry doubles: the grains add into float outlets, each
  // sum rounded to float as in 32-bit Pd, copied out whole.
  float *channels[MAX_CHANNELS + 1];
  for (int c = 0; c < vectors; c++)
    channels[c] = x->outlets.float_outlets + static_cast<size_t>(c) * n;
  render_source(x, channels, vectors, n);
  for (int c = 0; c < vectors; c++)
    for (int j = 0; j < n; j++) outlets[c][j] = channels[c][j];
#else
  render_source(x, outlets, vectors, n);
#endif
  return w + 4 + vectors;
}
