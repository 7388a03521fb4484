#include "reference_renderer.h"

#include <cmath>

#include "sampler/levels.h"

// A waveform position outside [0, L) (a huge or negative step, a stored
// position past a shorter table, not-a-number) comes back as its remainder
// by L; what has no remainder starts again at 0.
static double into_table(double p, double L) {
  if (!std::isfinite(p)) return 0;
  double r = std::fmod(p, L);
  if (r < 0) r += L;
  if (!(r < L)) r = 0;
  return r == 0 ? 0.0 : r;
}

// The read rules, each stated once. A position pos in [0, length) reads
// around index i = (int32_t)pos with fraction f = pos - i (exact in double).
// at(k) is sample k of the table widened to double: the waveform is
// periodic (index -1 is the last sample, index length is sample 0), the
// window is not (indices below 0 read sample 0, beyond the end the last).
//   truncated: at(i)
//   linear:    a + f * (b - a), with a = at(i), b = at(i + 1)
//   cubic:     b + f * (cb - (1.0 / 6.0) * (1.0 - f) * ((d - a - 3.0 * cb)
//              * f + (d + 2.0 * a - 3.0 * b))), with cb = c - b and a, b,
//              c, d = at(i - 1), at(i), at(i + 1), at(i + 2): the 4-point
//              Lagrange formula of Pd's tabread4~
// Every operation in double precision, in the order written.
//   band-limited (3): the window as cubic; the waveform as cubic too, from
//              the level of the grain's increment (levels_index) while
//              levels made from the bound waveform are ready and nothing is
//              recorded. Level j holds 2^shift samples per waveform
//              sample, in double precision: for the block the grain's
//              phase and increment, as floats, are multiplied by 2^shift
//              and its phase divided by it at the block's end, and it is
//              read as a cubic grain of the level, a periodic table of its
//              own length.
//   a stereo source: the right array is read at the waveform's positions
//              by the same rule (band-limited: as cubic; no levels), xl
//              and xr; with own = (1 + width) / 2 and cross = (1 - width)
//              / 2 of the grain's width, the left side takes own * xl +
//              cross * xr and the right side cross * xl + own * xr, each
//              times amplitude x window and its gain.
static double sample_at(const t_word *table, int32_t length, int64_t k,
                        bool periodic) {
  if (periodic) {
    k %= length;
    if (k < 0) k += length;
  } else {
    k = k < 0 ? 0 : k >= length ? length - 1 : k;
  }
  // the float 32-bit Pd holds: a word of Pd64 is a double
  return static_cast<float>(table[k].w_float);
}

static double read_table(const t_word *table, const double *level,
                         int32_t length, double pos, bool periodic, int mode) {
  const int32_t i = static_cast<int32_t>(pos);
  const auto at = [&](int64_t k) {
    if (level) {
      k %= length;
      return level[k < 0 ? k + length : k];
    }
    return sample_at(table, length, k, periodic);
  };
  if (mode == READ_TRUNCATED) return at(i);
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

// A waveform longer than PRECISE_LENGTH carries each grain's position in
// double: the grain reads at start + elapsed * increment (into_table), with
// elapsed the samples it has sounded, from the slot's record while phase is
// the float of the record's position (at the length: 0), else from phase
// (start = phase, elapsed 0). In a block it starts from that position
// rounded to the nearest multiple of 2^(e - 51), e = floor(log2 L) (ties to
// even; the length itself is 0), and steps as every grain does.
static float phase_of(double p, double L) {
  const float f = static_cast<float>(p);
  return f < L ? f : 0.0f;
}

static precise_position record_of(const devuziz_object *x, const grain *g,
                                  float phase, double L) {
  const precise_position r = x->positions[g - x->grains];
  if (phase_of(r.position, L) == phase) return r;
  const double p = into_table(phase, L);
  return {p, p, 0};
}

static double on_grid(double p, double L) {
  const double q = std::ldexp(1.0, std::ilogb(L) - 51);
  const double r = std::nearbyint(p / q) * q;
  return r < L ? r : 0;
}

// The smallest float at or above the window length: marks the slot free.
static float end_marker(double W) {
  float f = static_cast<float>(W);
  while (f < W) f = std::nextafter(f, INFINITY);
  return f;
}

// The skew rule. A grain whose two window steps differ (env_increment,
// late_increment) reads with env_increment while its window position is
// below the middle, half = W / 2. At a block's start, one at or past the
// middle takes the late step (env_increment = late_increment), and one
// whose step exceeds half (a first half of under one sample) is placed at
// the middle (env_phase = the smallest float at or above half) and takes
// the late step. Within a block, the first sample it would read at or past
// the middle ends the block for it: it stores its positions as at a
// block's end, takes the late step, and renders the rest of the block as a
// block that begins at that sample. Unskewed grains never switch.
static void skew_at_block_start(grain *g, double W) {
  if (g->late_increment == g->env_increment) return;
  const double half = 0.5 * W;
  if (g->env_phase >= half) {
    g->env_increment = g->late_increment;
  } else if (g->env_phase >= 0 && g->env_increment > half) {
    float f = static_cast<float>(half);
    while (f < half) f = std::nextafter(f, INFINITY);
    g->env_phase = f;
    g->env_increment = g->late_increment;
  }
}

// One grain from sample `from` of the block up to n, or up to its switch
// to the late step: returns the sample it stopped at, n when it rendered
// the block through (or ended).
static int render_grain(devuziz_object *x, grain *g, t_sample *const *vectors,
                        int from, int n, const wave_levels *levels, int mode) {
  const double W = x->windowtable.length;
  const t_word *window = x->windowtable.samples;
  // a grain sounds in two outlet channels, each sample rounded to float
  // after each grain: first_outlet at left_gain, second_outlet at
  // right_gain
  t_sample *left = vectors[g->first_outlet];
  t_sample *right = vectors[g->second_outlet];
  const t_word *wave = x->wavetable.samples;
  const t_word *stereo =
      x->stereo.table.length > 0 ? x->stereo.table.samples : nullptr;
  const double *level = nullptr;
  int32_t length = x->wavetable.length;
  const int j = levels ? levels_index(g->increment, levels->count) : -1;
  const int shift = j >= 0 ? levels->level[j].shift : 0;
  if (j >= 0) {
    level = levels->level[j].samples;
    length = levels->level[j].length;
  }
  const double L = length;
  const float increment = std::ldexp(g->increment, shift);
  const float phase = g->phase;
  g->phase = std::ldexp(g->phase, shift);
  // a window position that would go below 0 or is not a number: over
  if (!(g->env_phase >= 0) || !(g->env_increment >= 0)) {
    g->env_phase = end_marker(W);
    g->phase = std::ldexp(g->phase, -shift);
    return n;
  }
  const bool skewed = g->late_increment != g->env_increment;
  const double half = 0.5 * W;
  int32_t d = g->delay;
  double p = g->phase;
  double e = g->env_phase;
  const bool precise = x->wavetable.length > PRECISE_LENGTH;
  precise_position record{};
  // the record counts in waveform samples, a level's read too: its
  // position at the block's start, on the grid, times 2^shift
  const double wave_length = x->wavetable.length;
  if (precise) {
    record = record_of(x, g, phase, wave_length);
    p = std::ldexp(
        on_grid(into_table(record.position, wave_length), wave_length), shift);
  }
  if (!(p >= 0 && p < L)) p = into_table(p, L);
  bool over = false;
  int sounded = 0;
  int stop = n;
  for (int j = from; j < n && !over; j++) {
    if (d > 0) {
      d = d - 1;
      if (d > 0) continue;
    }
    if (skewed && e >= half) {
      stop = j;
      break;
    }
    sounded++;
    const double wv =
        read_table(window, nullptr, x->windowtable.length, e, false, mode);
    const double sv = read_table(wave, level, length, p, true, mode);
    const double aw = static_cast<double>(g->amplitude) * wv;
    double vl = aw * sv, vr = vl;
    if (stereo) {
      const double xr = read_table(stereo, nullptr, length, p, true, mode);
      const double w = g->width, own = (1.0 + w) * 0.5, cross = (1.0 - w) * 0.5;
      vl = aw * (own * sv + cross * xr);
      vr = aw * (cross * sv + own * xr);
    }
    double l = left[j] + g->left_gain * vl;
    double r = right[j] + vr * g->right_gain;
    left[j] = static_cast<float>(l);
    right[j] = static_cast<float>(r);
    p = p + increment;
    if (p >= L) p = p - L;
    if (!(p >= 0 && p < L)) p = into_table(p, L);
    e = e + g->env_increment;
    if (e >= W) {
      float stored = static_cast<float>(e);
      g->env_phase = stored >= W ? stored : end_marker(W);
      over = true;
    }
  }
  if (!over) {
    if (!precise) {
      g->phase = static_cast<float>(p);
    } else if (sounded > 0) {
      record.elapsed += sounded;
      record.position =
          into_table(record.start + record.elapsed * g->increment, wave_length);
      x->positions[g - x->grains] = record;
      g->phase = std::ldexp(phase_of(record.position, wave_length), shift);
    }
    // a grain that moved keeps moving: a lost advance would never end it
    float stored = static_cast<float>(e);
    if (stored <= g->env_phase && e > g->env_phase)
      stored = std::nextafter(g->env_phase, INFINITY);
    g->env_phase = stored;
    g->delay = d;
  }
  g->phase = std::ldexp(g->phase, -shift);
  return stop;
}

void reference_perform(devuziz_object *x, t_sample *const *vectors, int n) {
  const int channels = x->settings.channels;
  for (int c = 0; c < (channels > 1 ? channels : 2); c++)
    for (int j = 0; j < n; j++) vectors[c][j] = 0;
  if (x->mute) return;
  if (x->wavetable.length <= 0 || x->windowtable.length <= 0) return;
  const double W = x->windowtable.length;
  const bool bandlimited = x->interpolation == READ_BANDLIMITED;
  const int mode = bandlimited ? int{READ_CUBIC} : x->interpolation;
  // a stereo source has no levels
  const wave_levels *levels =
      bandlimited && !x->live.recording && x->stereo.table.length <= 0 &&
              levels_match(x->levels.ready, x->wavetable)
          ? x->levels.ready
          : nullptr;

  for (int slot = 0; slot < x->settings.pool_size; slot++) {
    grain *g = &x->grains[slot];
    if (g->env_phase >= W) continue;
    skew_at_block_start(g, W);
    int from = render_grain(x, g, vectors, 0, n, levels, mode);
    if (from < n && g->env_phase < W) {  // the switch
      g->env_increment = g->late_increment;
      render_grain(x, g, vectors, from, n, levels, mode);
    }
  }
}
