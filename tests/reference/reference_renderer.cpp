#include "reference_renderer.h"

#include <cmath>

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

// The smallest float at or above the window length: marks the slot free.
static float end_marker(double W) {
  float f = static_cast<float>(W);
  while (f < W) f = std::nextafter(f, INFINITY);
  return f;
}

void reference_perform(devuziz_object *x, t_sample *left, t_sample *right,
                       int n) {
  for (int j = 0; j < n; j++) left[j] = right[j] = 0;
  if (x->mute) return;
  if (x->wavetable.length <= 0 || x->windowtable.length <= 0) return;
  const double L = x->wavetable.length;
  const double W = x->windowtable.length;
  const t_word *wave = x->wavetable.samples;
  const t_word *window = x->windowtable.samples;

  for (int slot = 0; slot < POOL_SIZE; slot++) {
    grain *g = &x->grains[slot];
    if (g->env_phase >= W) continue;
    // a window position that would go below 0 or is not a number: over
    if (!(g->env_phase >= 0) || !(g->env_increment >= 0)) {
      g->env_phase = end_marker(W);
      continue;
    }
    int32_t d = g->delay;
    double p = g->phase;
    double e = g->env_phase;
    if (!(p >= 0 && p < L)) p = into_table(p, L);
    bool over = false;
    for (int j = 0; j < n && !over; j++) {
      if (d > 0) {
        d = d - 1;
        if (d > 0) continue;
      }
      int32_t wi = static_cast<int32_t>(e);
      int32_t si = static_cast<int32_t>(p);
      double v = (static_cast<double>(g->amplitude) * window[wi].w_float) *
                 wave[si].w_float;
      double l = left[j] + g->left_gain * v;
      double r = right[j] + v * g->right_gain;
      left[j] = static_cast<float>(l);
      right[j] = static_cast<float>(r);
      p = p + g->increment;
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
      g->phase = static_cast<float>(p);
      // a grain that moved keeps moving: a lost advance would never end it
      float stored = static_cast<float>(e);
      if (stored <= g->env_phase && e > g->env_phase)
        stored = std::nextafter(g->env_phase, INFINITY);
      g->env_phase = stored;
      g->delay = d;
    }
  }
}
