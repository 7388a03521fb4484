// The draws of a cloud grain and the "spray" message.
#include "routines.h"

// True, with one line, once a cloud has dropped as many grains as it may.
bool devuziz_cloud_gives_up(const devuziz_object *x, const char *selector,
                            int32_t dropped) {
  if (dropped < MAX_DROPPED_GRAINS) return false;
  pd_error(x, "%s: gave up after %d dropped grains", selector, dropped);
  return true;
}

// Draws the onset of grain k of a cloud, then its other values.
bool devuziz_cloud_grain(devuziz_object *x, grain *g, int32_t k) {
  pcg32 *source = devuziz_cloud_source(x);
  if (x->cloud.steady) {
    const int64_t spread = static_cast<int64_t>(k) * x->cloud.horizon_samples;
    g->delay = saturate_int32(static_cast<double>(spread) / x->cloud.events);
  } else {
    g->delay = saturate_int32(devuziz_boundrand(
        source, 0, static_cast<float>(x->cloud.horizon_samples)));
  }
  return devuziz_grain_draws(x, source, g);
}

// Draws the duration, pan and amplitude of a grain into a free slot, in the
// generator order every cloud shares. False when the grain is skipped, its
// slot left free.
bool devuziz_grain_draws(devuziz_object *x, pcg32 *source, grain *g) {
  // A negative duration would run the window position below 0: such a
  // grain plays one sample, as a duration of 0 does.
  const double duration = devuziz_boundrand(source, x->cloud.mindur_samples,
                                            x->cloud.maxdur_samples);
  // One that does not fit 32 bits (or is not a number) is skipped after its
  // draws: clamped to the 32-bit limit, its window step is so small that
  // env_phase, rounded to 32 bits at every block end, stops short of the
  // window's end and the grain would never end.
  const bool fits = duration < 2147483648.0;
  g->duration = duration > 0 && fits ? static_cast<int32_t>(duration) : 0;
  g->phase = 0;
  g->env_phase = 0;
  devuziz_pan(x, g,
              devuziz_boundrand(source, x->cloud.minpan, x->cloud.maxpan));
  g->amplitude = static_cast<float>(
      devuziz_boundrand(source, x->cloud.minamp, x->cloud.maxamp));
  devuziz_window_steps(x, g);
  if (!fits) g->env_phase = window_end_marker(x->windowtable.length);
  return fits;
}

// The waveform step of a cloud grain from its frequency draw: a frequency
// between the Hz bounds, or a speed between the speed bounds that becomes
// the frequency at which the table plays at that speed now.
float devuziz_cloud_increment(const devuziz_object *x, pcg32 *source) {
  const double L = x->wavetable.length;
  const double frequency =
      x->cloud.speed_bounds
          ? devuziz_boundrand(source, x->cloud.minspeed, x->cloud.maxspeed) *
                x->sample_rate / L
          : devuziz_boundrand(source, x->cloud.minfreq, x->cloud.maxfreq);
  return static_cast<float>(L * (frequency * x->cloud.transpose) /
                            x->sample_rate);
}

void devuziz_speed(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  static const char *const names[] = {"min", "max"};
  if (!devuziz_finite_args(x, "speed", argc, argv, 2, names)) return;
  x->cloud.minspeed = argv[0].a_w.w_float;
  x->cloud.maxspeed = argv[1].a_w.w_float;
  x->cloud.speed_bounds = 1;
}

void devuziz_spray(devuziz_object *x) {
  if (x->cloud.events <= 0) return;
  if (!devuziz_tables_bound(x, "spray")) return;
  int32_t dropped = 0;
  int hint = 0;  // every slot below it is busy
  for (int32_t k = 0; k < x->cloud.events; k++) {
    if (devuziz_cloud_gives_up(x, "spray", dropped)) break;
    const int slot = devuziz_findslot_from(x, hint);
    if (slot < 0) break;
    grain *g = &x->grains[slot];
    bool kept = devuziz_cloud_grain(x, g, k);
    g->increment = devuziz_cloud_increment(x, devuziz_cloud_source(x));
    if (!devuziz_cloud_position(x, devuziz_cloud_source(x), g) && kept) {
      kept = false;
      x->live.refused++;
    }
    if (!kept) dropped++;
    hint = kept ? slot + 1 : slot;  // a dropped grain left its slot free
    devuziz_slot_written(x, slot);
  }
  devuziz_live_report(x, "spray");
}
