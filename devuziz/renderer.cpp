// The per-block grain renderer.
#include "routines.h"

// Brings a waveform position back into [0, length) when adding or taking
// away one length does not: a step of many lengths, a negative step, or a
// stored position past a shorter table's end. Not-a-number and infinities
// restart at 0. For positions below 2^53 the remainder equals repeated
// subtraction, so results match the plain loop wherever it would end.
static double wrap_position(double p, double length) {
  if (!std::isfinite(p)) return 0;
  p = std::fmod(p, length);
  if (p < 0) p += length;
  return p < length ? p : 0;  // a tiny negative plus length can round up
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

  const t_word *wave = x->wavetable.samples;
  const t_word *window = x->windowtable.samples;
  const double L = wave_length;
  const double W = window_length;
  const float window_end = window_end_marker(window_length);
  grain *pool = x->grains;

  for (int slot = 0; slot < POOL_SIZE; slot++) {
    grain *g = &pool[slot];
    if (g->env_phase >= W) continue;
    double e = g->env_phase;
    const double env_increment = g->env_increment;
    // A window position that could run below 0 or become not-a-number
    // would read outside the window: such a grain is over at once.
    if (!(e >= 0) || !(env_increment >= 0)) {
      g->env_phase = window_end;
      continue;
    }
    double p = g->phase;
    if (!(p >= 0 && p < L)) p = wrap_position(p, L);
    int32_t d = g->delay;
    const double amplitude = g->amplitude;
    const double left_gain = g->left_gain;
    const double right_gain = g->right_gain;
    const double increment = g->increment;
    bool over = false;
    for (int j = 0; j < n; j++) {
      if (d > 0 && --d > 0) continue;
      const int32_t wi = static_cast<int32_t>(e);
      const int32_t si = static_cast<int32_t>(p);
      const double v = (amplitude * window[wi].w_float) * wave[si].w_float;
      left[j] = static_cast<t_sample>(left[j] + left_gain * v);
      right[j] = static_cast<t_sample>(right[j] + v * right_gain);
      p += increment;
      if (p >= L) {
        p -= L;
        if (p >= L) p = wrap_position(p, L);
      } else if (!(p >= 0)) {
        const double q = p + L;
        p = (q >= 0 && q < L) ? q : wrap_position(p, L);
      }
      e += env_increment;
      if (e >= W) {
        const float stored = static_cast<float>(e);
        g->env_phase = stored >= W ? stored : window_end;
        over = true;
        break;
      }
    }
    if (!over) {
      g->phase = static_cast<float>(p);
      float stored = static_cast<float>(e);
      // A block's advance below half a float step of the position would be
      // lost at every block end, and the grain would never end.
      if (stored <= g->env_phase && e > g->env_phase)
        stored = std::nextafter(g->env_phase, INFINITY);
      g->env_phase = stored;
      g->delay = d;
    }
  }
  return w + 6;
}
