// The pitch scale, its frequency window and the "pitchspray" cloud.
#include "routines.h"

void devuziz_setscale(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  if (argc > SCALE_CAPACITY) {
    pd_error(nullptr, "%d is the maximum size scale", SCALE_CAPACITY);
    return;
  }
  if (argc < 2) {
    pd_error(nullptr, "there must be at least 2 members in scale");
    return;
  }
  for (int i = 0; i < argc; i++)
    x->pitch.scale[i] = atom_getfloatarg(i, argc, argv);
  x->pitch.scale_length = argc;
}

// The members within lo..hi as a window of member indices, scanned in
// storage order; fewer than two members inside gives the whole scale.
static void devuziz_constrain(int32_t *lower, int32_t *upper, float lo,
                              float hi, const float *s, int32_t count) {
  const int32_t n = count - 1;
  int32_t i = 0;
  while (i < n && lo > s[i]) i++;
  int32_t j = n;
  if (i != n)
    while (j > 0 && s[j] > hi) j--;
  if (i != n && j > i) {
    *lower = i;
    *upper = j;
  } else {
    *lower = 0;
    *upper = n;
  }
}

void devuziz_pitchspray(devuziz_object *x) {
  if (x->pitch.scale_length < 2) {
    pd_error(nullptr, "scale is undefined");
    return;
  }
  float high_factor = 0, low_factor = 0;
  if (x->pitch.pitchdev != 0) {
    high_factor = static_cast<float>(1.0 + x->pitch.pitchdev);
    low_factor = static_cast<float>(1.0 / (1.0 + x->pitch.pitchdev));
  }
  if (x->cloud.events <= 0) return;
  if (!devuziz_tables_bound(x, "pitchspray")) return;
  const int32_t wave_length = x->wavetable.length;
  const double L = wave_length;
  const float window_end = window_end_marker(x->windowtable.length);
  // Nothing below changes within the cloud: the window and the factor from a
  // stored step back to the frequency it plays.
  int32_t lower = 0, upper = x->pitch.scale_length - 1;
  if (x->pitch.constrain_scale)
    devuziz_constrain(&lower, &upper, x->cloud.minfreq, x->cloud.maxfreq,
                      x->pitch.scale, x->pitch.scale_length);
  const float lower_bound = static_cast<float>(lower);
  const float upper_bound = static_cast<float>(upper);
  const double played =
      x->sample_rate / static_cast<double>(static_cast<float>(wave_length));
  pcg32 *source = devuziz_cloud_source(x);
  int32_t dropped = 0;
  int hint = 0;  // every slot below it is busy
  for (int32_t k = 0; k < x->cloud.events; k++) {
    if (devuziz_cloud_gives_up(x, "pitchspray", dropped)) break;
    const int slot = devuziz_findslot_from(x, hint);
    if (slot < 0) break;
    grain *g = &x->grains[slot];
    const bool kept = devuziz_cloud_grain(x, g, k);
    // Never reaches upper: the window's top member is never chosen.
    const int32_t member = static_cast<int32_t>(
        devuziz_boundrand(source, lower_bound, upper_bound));
    g->increment = static_cast<float>(
        L * (x->cloud.transpose * static_cast<double>(x->pitch.scale[member])) /
        x->sample_rate);
    if (x->pitch.pitchdev != 0)
      g->increment = static_cast<float>(
          g->increment * devuziz_boundrand(source, low_factor, high_factor));
    // The frequency the stored step really plays.
    const double F = played * g->increment;
    const bool below = x->pitch.lowblock > 0 && F < x->pitch.lowblock;
    const bool above = x->pitch.highblock > 0 && F > x->pitch.highblock;
    if (below) post("lowblock: aborted grain with %f frequency", F);
    if (above)
      post("highblock: aborted grain with %f frequency, greater than %f", F,
           x->pitch.highblock);
    const bool placed = devuziz_cloud_position(x, source, g);
    if (below || above) g->env_phase = window_end;
    devuziz_slot_written(x, slot);
    if (kept && !below && !above && !placed) x->live.refused++;
    const bool sounds = kept && !below && !above && placed;
    if (!sounds) dropped++;
    hint = sounds ? slot + 1 : slot;  // a dropped grain left its slot free
  }
  devuziz_live_report(x, "pitchspray");
}

void devuziz_pitchdev(devuziz_object *x, t_floatarg f) {
  if (!(f >= 0)) {  // not-a-number is refused too
    pd_error(nullptr, "pitch deviation must be positive");
    return;
  }
  x->pitch.pitchdev = f;
}

void devuziz_lowblock(devuziz_object *x, t_floatarg f) {
  if (f > 0) x->pitch.lowblock = f;
}

void devuziz_highblock(devuziz_object *x, t_floatarg f) {
  if (f > 0) x->pitch.highblock = f;
}

void devuziz_constrain_scale(devuziz_object *x, t_floatarg f) {
  x->pitch.constrain_scale = saturate_flag(f);
}
