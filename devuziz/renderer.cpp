// The per-block grain renderer.
//
// The rules, one sample at a time: delay count-down, truncated reads of
// both tables, double-precision sample value and gains, each outlet sample
// rounded to float after each grain, both read positions carried in double
// precision and wrapped or ended at every sample. render_plain does exactly
// that, for every grain the fast path cannot take. The fast path gives the same
// bits with less work per sample: the delay is turned into a start index, the
// end of the grain into a sample count, and the positions of a block in
// which every addition is exact are produced by kernels that may step
// several samples at once (exact sums do not depend on their grouping).
#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DEVUZIZ_X86 1
#endif

#include "read_rules.h"
#include "routines.h"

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
  // The two tables widened to double for this block, or null: see
  // devuziz_perform.
  const double *wave_wide;
  const double *window_wide;
};

// The rules, sample by sample from `start` to n-1, for a grain whose delay
// has run out. Returns true when the grain ended (v.e is then its end
// position); otherwise v.p and v.e are the positions reached.
template <read_mode mode>
bool render_plain(float *left, float *right, int start, int n, voice &v,
                  const tables &t) {
  const int32_t L = static_cast<int32_t>(t.L), W = static_cast<int32_t>(t.W);
  double p = v.p, e = v.e;
  for (int j = start; j < n; j++) {
    const double s = (v.amplitude * read_table<mode, false>(t.window, W, e)) *
                     read_table<mode, true>(t.wave, L, p);
    left[j] = static_cast<float>(left[j] + v.left_gain * s);
    right[j] = static_cast<float>(right[j] + s * v.right_gain);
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

// The first slot from g on that is not free, or end: a loop of its own, so
// that passing over free slots keeps its few values in registers.
inline grain *next_active(grain *g, grain *end, float window_end) {
  while (g != end && g->env_phase >= window_end) g++;
  return g;
}

// floor(log2(length)) for a length of 1 or more.
inline int length_exponent(int32_t length) {
  return 31 - __builtin_clz(static_cast<uint32_t>(length));
}

// How a kernel renders `count` samples of a grain in an exact block: both
// positions step without end test (the caller made sure the window stays
// below its length) and the waveform wraps by one subtraction (the caller
// made sure 0 <= 4 * step < length). Returns the waveform position reached.
using kernel_fn = double (*)(float *left, float *right, int count,
                             const voice &v, const tables &t);
// Two grains, the first before the second in slot order, over the same
// samples; stores the waveform positions reached.
using two_kernel_fn = void (*)(float *left, float *right, int count,
                               const voice &a, const voice &b, const tables &t,
                               double *p_reached);

double kernel_scalar(float *left, float *right, int count, const voice &v,
                     const tables &t) {
  const t_word *wave = t.wave, *window = t.window;
  const double L = t.L, step = v.step, e_step = v.e_step;
  const double amplitude = v.amplitude, lg = v.left_gain, rg = v.right_gain;
  double p = v.p, e = v.e;
  for (int j = 0; j < count; j++) {
    const double s = (amplitude * window[static_cast<int32_t>(e)].w_float) *
                     wave[static_cast<int32_t>(p)].w_float;
    left[j] = static_cast<float>(left[j] + lg * s);
    right[j] = static_cast<float>(right[j] + s * rg);
    p += step;
    if (p >= L) p -= L;
    e += e_step;
  }
  return p;
}

#ifdef DEVUZIZ_X86
// Four samples per step: lane i holds the positions of sample j + i, each
// lane advancing by 4 * step. With wide tables the reads gather doubles;
// otherwise floats from Pd's element words (8 bytes on 64-bit Pd, the float
// in the first 4), widened after the gather. The waveform wrap subtracts L
// and keeps the difference unless it is negative (sign-bit blend): exact,
// and +0 when the position is exactly L, as with the plain subtraction.
//
// With `window_pairs` (wide tables, and 3 * env step below 1) the four
// window positions of a step lie below k + 2, k the first one's index, so
// each lane reads window[k] or window[k + 1], by whether it has reached
// k + 1: two broadcast loads and a blend in place of a gather. The wide
// window has one more element after its end, so k + 1 is always readable;
// it is chosen only by a lane inside the window.
// The running state of one grain in the vector kernel.
struct lanes_avx2 {
  __m256d vp, ve;           // positions of the next four samples
  __m256d vstep, ve_step;   // four steps
  __m256d vL, amp, lg, rg;  // wave length, amplitude, gains
  const double *wave_wide, *window_wide;
  const float *wave, *window;
};

// The values (amplitude x window x waveform) of a grain's next four
// samples; advances its positions.
template <bool wide, bool window_pairs>
__attribute__((target("avx2"), always_inline)) inline __m256d values_avx2(
    lanes_avx2 &g) {
  constexpr int scale = sizeof(t_word);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m128i si = _mm256_cvttpd_epi32(g.vp);
  __m256d w, x;
  if (window_pairs) {
    const int32_t k = _mm_cvttsd_si32(_mm256_castpd256_pd128(g.ve));
    const __m256d next = _mm256_cmp_pd(
        g.ve, _mm256_set1_pd(static_cast<double>(k + 1)), _CMP_GE_OQ);
    w = _mm256_blendv_pd(_mm256_broadcast_sd(g.window_wide + k),
                         _mm256_broadcast_sd(g.window_wide + k + 1), next);
    x = _mm256_mask_i32gather_pd(zero, g.wave_wide, si, all, 8);
  } else if (wide) {
    // the masked gathers with an explicit source: the plain ones read an
    // undefined register as far as the compiler can tell
    const __m128i wi = _mm256_cvttpd_epi32(g.ve);
    w = _mm256_mask_i32gather_pd(zero, g.window_wide, wi, all, 8);
    x = _mm256_mask_i32gather_pd(zero, g.wave_wide, si, all, 8);
  } else {
    const __m128i wi = _mm256_cvttpd_epi32(g.ve);
    w = _mm256_cvtps_pd(_mm_i32gather_ps(g.window, wi, scale));
    x = _mm256_cvtps_pd(_mm_i32gather_ps(g.wave, si, scale));
  }
  const __m256d vp = _mm256_add_pd(g.vp, g.vstep);
  const __m256d wrapped = _mm256_sub_pd(vp, g.vL);
  g.vp = _mm256_blendv_pd(wrapped, vp, wrapped);
  g.ve = _mm256_add_pd(g.ve, g.ve_step);
  return _mm256_mul_pd(_mm256_mul_pd(g.amp, w), x);
}

// Adds four values of one grain into four outlet samples, each rounded to
// float.
__attribute__((target("avx2"), always_inline)) inline void add_avx2(
    const lanes_avx2 &g, __m256d s, float *left, float *right) {
  const __m256d l = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(left)),
                                  _mm256_mul_pd(g.lg, s));
  const __m256d r = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(right)),
                                  _mm256_mul_pd(s, g.rg));
  _mm_storeu_ps(left, _mm256_cvtpd_ps(l));
  _mm_storeu_ps(right, _mm256_cvtpd_ps(r));
}

// Adds four values of two grains, the first one's rounded to float before
// the second one's is added, as two passes would.
__attribute__((target("avx2"), always_inline)) inline void add_two_avx2(
    const lanes_avx2 &a, __m256d sa, const lanes_avx2 &b, __m256d sb,
    float *left, float *right) {
  __m256d l = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(left)),
                            _mm256_mul_pd(a.lg, sa));
  __m256d r = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(right)),
                            _mm256_mul_pd(sa, a.rg));
  l = _mm256_add_pd(_mm256_cvtps_pd(_mm256_cvtpd_ps(l)),
                    _mm256_mul_pd(b.lg, sb));
  r = _mm256_add_pd(_mm256_cvtps_pd(_mm256_cvtpd_ps(r)),
                    _mm256_mul_pd(sb, b.rg));
  _mm_storeu_ps(left, _mm256_cvtpd_ps(l));
  _mm_storeu_ps(right, _mm256_cvtpd_ps(r));
}

// Lane i at sample i: positions p + i * step (wrapped once) and e + i *
// env step.
__attribute__((target("avx2"), always_inline)) inline lanes_avx2 start_avx2(
    const voice &v, const tables &t) {
  const __m256d lanes = _mm256_set_pd(3, 2, 1, 0);
  lanes_avx2 g;
  g.vL = _mm256_set1_pd(t.L);
  const __m256d vp = _mm256_add_pd(
      _mm256_set1_pd(v.p), _mm256_mul_pd(lanes, _mm256_set1_pd(v.step)));
  const __m256d wrapped = _mm256_sub_pd(vp, g.vL);
  g.vp = _mm256_blendv_pd(wrapped, vp, wrapped);
  g.ve = _mm256_add_pd(_mm256_set1_pd(v.e),
                       _mm256_mul_pd(lanes, _mm256_set1_pd(v.e_step)));
  g.vstep = _mm256_set1_pd(4 * v.step);
  g.ve_step = _mm256_set1_pd(4 * v.e_step);
  g.amp = _mm256_set1_pd(v.amplitude);
  g.lg = _mm256_set1_pd(v.left_gain);
  g.rg = _mm256_set1_pd(v.right_gain);
  g.wave_wide = t.wave_wide;
  g.window_wide = t.window_wide;
  g.wave = &t.wave[0].w_float;
  g.window = &t.window[0].w_float;
  return g;
}

// Samples j to count - 1 one at a time, from positions p and e.
inline double tail(float *left, float *right, int j, int count, double p,
                   double e, const voice &v, const tables &t) {
  for (; j < count; j++) {
    const double s = (v.amplitude * t.window[static_cast<int32_t>(e)].w_float) *
                     t.wave[static_cast<int32_t>(p)].w_float;
    left[j] = static_cast<float>(left[j] + v.left_gain * s);
    right[j] = static_cast<float>(right[j] + s * v.right_gain);
    p += v.step;
    if (p >= t.L) p -= t.L;
    e += v.e_step;
  }
  return p;
}

template <bool wide, bool window_pairs>
__attribute__((target("avx2"))) double kernel_avx2(float *left, float *right,
                                                   int count, const voice &v,
                                                   const tables &t) {
  static_assert(sizeof(t_word) == 8 || sizeof(t_word) == 4,
                "gather scale is the element word's size");
  if (count < 4) return tail(left, right, 0, count, v.p, v.e, v, t);
  lanes_avx2 g = start_avx2(v, t);
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    add_avx2(g, values_avx2<wide, window_pairs>(g), left + j, right + j);
    add_avx2(g, values_avx2<wide, window_pairs>(g), left + j + 4,
             right + j + 4);
  }
  if (j + 4 <= count) {
    add_avx2(g, values_avx2<wide, window_pairs>(g), left + j, right + j);
    j += 4;
  }
  return tail(left, right, j, count, _mm256_cvtsd_f64(g.vp),
              _mm256_cvtsd_f64(g.ve), v, t);
}

// Two grains, a before b in slot order, both with window pairs, over the
// same samples: one pass over the outlets instead of two.
__attribute__((target("avx2"))) void kernel_two_avx2(float *left, float *right,
                                                     int count, const voice &a,
                                                     const voice &b,
                                                     const tables &t,
                                                     double *p_reached) {
  if (count < 4) {
    p_reached[0] = tail(left, right, 0, count, a.p, a.e, a, t);
    p_reached[1] = tail(left, right, 0, count, b.p, b.e, b, t);
    return;
  }
  lanes_avx2 ga = start_avx2(a, t), gb = start_avx2(b, t);
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m256d sa = values_avx2<true, true>(ga);
    const __m256d sb = values_avx2<true, true>(gb);
    add_two_avx2(ga, sa, gb, sb, left + j, right + j);
  }
  // each sample of the rest still gets a's value before b's
  p_reached[0] = tail(left, right, j, count, _mm256_cvtsd_f64(ga.vp),
                      _mm256_cvtsd_f64(ga.ve), a, t);
  p_reached[1] = tail(left, right, j, count, _mm256_cvtsd_f64(gb.vp),
                      _mm256_cvtsd_f64(gb.ve), b, t);
}

// Widens the waveform into `wide`, then the window followed by a 0 (room
// for both lengths and one more element).
__attribute__((target("avx2"))) void widen_avx2(const tables &t, double *wide) {
  const int32_t lengths[2] = {static_cast<int32_t>(t.L),
                              static_cast<int32_t>(t.W)};
  const t_word *from[2] = {t.wave, t.window};
  for (int k = 0; k < 2; k++) {
    for (int32_t i = 0; i < lengths[k]; i++) wide[i] = from[k][i].w_float;
    wide += lengths[k];
  }
  *wide = 0;
}
#endif

struct path_entry {
  const char *name;
  kernel_fn kernel;  // null: every grain through render_plain
  bool (*supported)();
  kernel_fn wide_kernel;     // reads widened tables; null: none
  kernel_fn pairs_kernel;    // the same for env steps below 1/3
  two_kernel_fn two_kernel;  // two grains of pairs_kernel in one pass
  void (*widen)(const tables &t, double *wide);
};

bool always() { return true; }
#ifdef DEVUZIZ_X86
bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

const path_entry paths[] = {
    {"plain", nullptr, always, nullptr, nullptr, nullptr, nullptr},
    {"scalar", kernel_scalar, always, nullptr, nullptr, nullptr, nullptr},
#ifdef DEVUZIZ_X86
    {"avx2", kernel_avx2<false, false>, has_avx2, kernel_avx2<true, false>,
     kernel_avx2<true, true>, kernel_two_avx2, widen_avx2},
#endif
};
constexpr int path_count = sizeof paths / sizeof paths[0];

int best_path() {
  for (int i = path_count - 1; i > 0; i--)
    if (paths[i].supported()) return i;
  return 0;
}

int current_path = best_path();

}  // namespace

int devuziz_render_path_count() { return path_count; }

const char *devuziz_render_path_name(int path) {
  return path >= 0 && path < path_count ? paths[path].name : nullptr;
}

bool devuziz_render_path_supported(int path) {
  return path >= 0 && path < path_count && paths[path].supported();
}

int devuziz_render_path() { return current_path; }

bool devuziz_select_render_path(int path) {
  if (!devuziz_render_path_supported(path)) return false;
  current_path = path;
  return true;
}

// The window position stored at a block's end. An advance below half a
// float step of the position would be lost at every block end and the grain
// would never end, so a grain that moved at all moves at least one step.
static inline float block_end_env(float before, double e) {
  const float stored = static_cast<float>(e);
  return stored <= before && e > before ? std::nextafter(before, INFINITY)
                                        : stored;
}

t_int *devuziz_perform(t_int *w) {
  auto *x = reinterpret_cast<devuziz_object *>(w[1]);
  auto *left = reinterpret_cast<t_sample *>(w[3]);
  auto *right = reinterpret_cast<t_sample *>(w[4]);
  int n = static_cast<int>(w[5]);
  for (int j = 0; j < n; j++) left[j] = right[j] = 0;

  const int32_t wave_length = x->wavetable.length;
  const int32_t window_length = x->windowtable.length;
  // A "setbuf" can unbind a table under a running chain: stay silent then,
  // and hold every grain where it stands, like the silence routine.
  if (x->mute || wave_length <= 0 || window_length <= 0) return w + 6;

  tables t = {x->wavetable.samples,
              x->windowtable.samples,
              static_cast<double>(wave_length),
              static_cast<double>(window_length),
              nullptr,
              nullptr};
  // The smallest float at or above the window length: a slot's env_phase
  // reaches the length exactly when it reaches this, so the free test needs
  // no conversion.
  const float window_end = window_end_marker(window_length);
  const path_entry &path = paths[current_path];
  const int mode = x->interpolation;
  // The kernels read truncated only: other reads go the plain way.
  kernel_fn kernel = mode == READ_TRUNCATED ? path.kernel : nullptr;
  // Reading tables widened to double saves a conversion per read; widening
  // costs one pass over both, worth it once a few grains sound in the
  // block. The copy lives on the stack, so it is taken for tables that fit.
  constexpr int wide_room = 4096;
  constexpr int widen_after = 16;
  alignas(32) double wide[wide_room];
  int exact_grains = 0;
  const bool can_widen =
      path.widen != nullptr &&
      static_cast<int64_t>(wave_length) + window_length < wide_room;
  // A nonzero float at or above 2^(k + 23) is a whole multiple of 2^k. The
  // positions of a grain whose position and step are such multiples, with k
  // the exponent of the wave length minus 51 (window length minus 52), stay
  // exact in double precision below twice the wave length (below the window
  // length): see the kernels.
  const uint32_t p_min =
      float_bits(std::ldexp(1.0f, length_exponent(wave_length) - 28));
  const uint32_t e_min =
      float_bits(std::ldexp(1.0f, length_exponent(window_length) - 29));
  const exact_bounds bounds = {
      {p_min, e_min, p_min, e_min},
      {float_bits(float_at_or_above(t.L)), float_bits(window_end),
       float_bits(float_at_or_above(0.25 * t.L)), float_bits(INFINITY)}};
  grain *pool = x->grains;

  // A grain that sounds through the whole block with window pairs waits
  // here for the next such grain, and the two render in one pass; any
  // other grain that sounds renders the held one alone first, so every
  // outlet sample still gets the grains in slot order.
  grain *held = nullptr;
  voice held_voice{};
  double held_e_end = 0;
  const auto write_back = [](grain *g, double p, double e_end) {
    g->phase = static_cast<float>(p);
    g->env_phase = block_end_env(g->env_phase, e_end);
  };
  const auto release_held = [&] {
    if (!held) return;
    write_back(held, path.pairs_kernel(left, right, n, held_voice, t),
               held_e_end);
    held = nullptr;
  };

  grain *const pool_end = pool + POOL_SIZE;
  for (grain *g = pool;; g++) {
    g = next_active(g, pool_end, window_end);
    if (g == pool_end) break;
    const float env_phase = g->env_phase;
    const float e_step = g->env_increment;
    const float phase = g->phase;
    const float step = g->increment;
    int32_t d = g->delay;
    // phase and increment in [2^(k + 23), L) and [.., L / 4), env_phase and
    // env_increment in [2^(k' + 23), W) and [.., infinity), or 0
    const bool exact = kernel != nullptr && exact_fields(g, bounds);
    if (!exact) {
      release_held();
      // A window position that could run below 0 or become not-a-number
      // would read outside the window: such a grain is over at once.
      if (!(env_phase >= 0) || !(e_step >= 0)) {
        g->env_phase = window_end;
        continue;
      }
      voice v = {phase >= 0 && phase < t.L ? phase : wrap_position(phase, t.L),
                 env_phase,
                 step,
                 e_step,
                 g->amplitude,
                 g->left_gain,
                 g->right_gain};
      int start = 0;
      if (d > 0) {
        if (d > n) {  // waits the whole block
          g->delay = d - n;
          g->phase = static_cast<float>(v.p);
          continue;
        }
        start = d - 1;
        d = 0;
      }
      const bool over =
          mode == READ_LINEAR
              ? render_plain<READ_LINEAR>(left, right, start, n, v, t)
          : mode == READ_CUBIC
              ? render_plain<READ_CUBIC>(left, right, start, n, v, t)
              : render_plain<READ_TRUNCATED>(left, right, start, n, v, t);
      if (over) {
        const float stored = static_cast<float>(v.e);
        g->env_phase = stored >= t.W ? stored : window_end;
      } else {
        g->phase = static_cast<float>(v.p);
        g->env_phase = block_end_env(env_phase, v.e);
        g->delay = d;
      }
      continue;
    }

    int start = 0;
    if (d > 0) {
      if (d > n) {  // waits the whole block
        g->delay = d - n;
        continue;
      }
      start = d - 1;
      d = 0;
    }
    if (can_widen && ++exact_grains == widen_after) {
      path.widen(t, wide);
      t.wave_wide = wide;
      t.window_wide = wide + wave_length;
      kernel = path.wide_kernel;
    }
    const voice v = {phase,        env_phase,    step,         e_step,
                     g->amplitude, g->left_gain, g->right_gain};
    const int count = n - start;
    const kernel_fn render =
        t.window_wide && 3.0 * e_step < 1 ? path.pairs_kernel : kernel;
    // count * e_step is exact (a 12-bit by 24-bit product), and rounding is
    // monotonic, so the rounded end position reaches W exactly when the
    // exact one does.
    const double e_end = v.e + count * v.e_step;
    if (e_end < t.W && start == 0 && render == path.pairs_kernel &&
        path.two_kernel) {
      // the delay of 0 or 1 (now 0) or less is stored as it stands
      g->delay = d;
      if (!held) {
        held = g;
        held_voice = v;
        held_e_end = e_end;
        continue;
      }
      double p[2];
      path.two_kernel(left, right, n, held_voice, v, t, p);
      write_back(held, p[0], held_e_end);
      write_back(g, p[1], e_end);
      held = nullptr;
      continue;
    }
    release_held();
    if (e_end < t.W) {
      const double p = render(left + start, right + start, count, v, t);
      g->phase = static_cast<float>(p);
      g->env_phase = block_end_env(env_phase, e_end);
      g->delay = d;
      continue;
    }
    // The grain ends in this block: after k samples, k the first count at
    // which the (exact) window position reaches W. Only env_phase is
    // stored then: delay and phase keep their values from the block's start.
    const double guess = std::ceil((t.W - v.e) / v.e_step);
    int k = guess < 1 ? 1 : guess > count ? count : static_cast<int>(guess);
    while (k > 1 && v.e + (k - 1) * v.e_step >= t.W) k--;
    while (v.e + k * v.e_step < t.W) k++;
    render(left + start, right + start, k, v, t);
    const float stored = static_cast<float>(v.e + k * v.e_step);
    g->env_phase = stored >= t.W ? stored : window_end;
  }
  release_held();
  return w + 6;
}
