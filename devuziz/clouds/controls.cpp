// The cloud parameters, the switches and the "info" report.
#include "routines.h"

// In the order of the message's arguments: the check in devuziz_grist names argument i by entry i,
// so both orders must change together.
static const char *const grist_names[10] = {
    "events", "horizon", "minfreq", "maxfreq", "minpan",
    "maxpan", "minamp",  "maxamp",  "mindur",  "maxdur"};

// Sets all ten bounds or none: the argument count and every value are checked before the first
// field is written. Arguments past the tenth are ignored.
void devuziz_grist(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  if (argc < 10) {
    pd_error(nullptr, "grist takes 10 arguments:");
    post(
        "events horizon minfreq maxfreq minpan maxpan minamp maxamp mindur "
        "maxdur");
    return;
  }
  // A bound that is not a finite number would make every later cloud
  // undefined, so such a message changes nothing.
  for (int i = 0; i < 10; i++) {
    if (!std::isfinite(atom_getfloatarg(i, argc, argv))) {
      pd_error(nullptr, "grist: %s is not a finite number", grist_names[i]);
      return;
    }
  }
  x->cloud.events = saturate_int32(atom_getfloatarg(0, argc, argv));
  x->cloud.horizon = atom_getfloatarg(1, argc, argv);
  x->cloud.minfreq = atom_getfloatarg(2, argc, argv);
  x->cloud.maxfreq = atom_getfloatarg(3, argc, argv);
  x->cloud.minpan = atom_getfloatarg(4, argc, argv);
  x->cloud.maxpan = atom_getfloatarg(5, argc, argv);
  x->cloud.minamp = atom_getfloatarg(6, argc, argv);
  x->cloud.maxamp = atom_getfloatarg(7, argc, argv);
  x->cloud.mindur = atom_getfloatarg(8, argc, argv);
  x->cloud.maxdur = atom_getfloatarg(9, argc, argv);
  x->cloud.speed_bounds = 0;  // the frequency bounds are in force again
  // k first, then the products: the creation conversion multiplies in the
  // other order, and for some inputs the integers differ.
  const double k = MS_FACTOR * x->sample_rate;
  // At 44100 Hz k is about 44.1, so a maxdur of 100 ms becomes about 4410 samples. The values in
  // ms are kept beside the products, which hold for this sample rate only.
  x->cloud.maxdur_samples = static_cast<float>(x->cloud.maxdur * k);
  x->cloud.mindur_samples = static_cast<float>(x->cloud.mindur * k);
  x->cloud.horizon_samples = saturate_int32(x->cloud.horizon * k);
  // A negative bound is mirrored, not clamped, which can leave the minimum above the maximum: -300
  // to 200 becomes 300 to 200. devuziz_boundrand still draws between them, with a negative span.
  if (x->cloud.minfreq < 0) x->cloud.minfreq = -x->cloud.minfreq;
  if (x->cloud.maxfreq < 0) x->cloud.maxfreq = -x->cloud.maxfreq;
  if (x->cloud.minpan < 0) x->cloud.minpan = 0;
  if (x->cloud.maxpan > 1) x->cloud.maxpan = 1;
  if (x->cloud.events < 0) x->cloud.events = 0;
}

// Written as !(f > 0) so that not-a-number is refused along with 0 and negative counts.
void devuziz_events(devuziz_object *x, t_floatarg f) {
  if (!(f > 0)) {
    post("events must be positive!");
    return;
  }
  x->cloud.events = saturate_int32(f);
}

// The factor is multiplied in when a cloud grain's step is drawn, so a new one leaves the grains
// already drawn as they are.
void devuziz_transpose(devuziz_object *x, t_floatarg f) {
  if (!(f > 0)) {
    pd_error(nullptr, "transpose factor must be greater than zero!");
    return;
  }
  x->cloud.transpose = f;
}

void devuziz_mute(devuziz_object *x, t_floatarg f) {
  x->mute = saturate_flag(f);
}

// While set, onsets are evenly spaced instead of drawn: 4 events over 1000 samples start at 0,
// 250, 500 and 750.
void devuziz_steady(devuziz_object *x, t_floatarg f) {
  x->cloud.steady = saturate_flag(f);
}

void devuziz_info(devuziz_object *x) {
  post("%d active grains", devuziz_busy_slots(x));
  post("wavename %s", x->wavename->s_name);
  post("windowname %s", x->windowname->s_name);
  if (x->cloud.speed_bounds)
    post("cloud speeds %g to %g, in place of minfreq and maxfreq",
         x->cloud.minspeed, x->cloud.maxspeed);
  if (x->live.recorded)
    post(
        "record %d: write head at %d of %d, %lld non-finite input samples "
        "written as 0",
        x->live.recording, x->live.write_index, x->wavetable.length,
        static_cast<long long>(x->live.nonfinite_inputs));
  if (x->interpolation == READ_BANDLIMITED) devuziz_levels_info(x);
  if (x->skew != 0.5f) post("skew %g", x->skew);
}

void devuziz_interpolate(devuziz_object *x, t_symbol *, int argc,
                         t_atom *argv) {
  // A missing or non-number argument becomes -1, which matches no mode and so ends in the error
  // below.
  const bool number = argc >= 1 && argv[0].a_type == A_FLOAT;
  const double mode = number ? atom_getfloat(argv) : -1;
  // Compared before the cast to an integer, so 1.5 is refused, not cut to 1.
  if (!(mode == READ_TRUNCATED || mode == READ_LINEAR || mode == READ_CUBIC ||
        mode == READ_BANDLIMITED)) {
    pd_error(x,
             "devuziz~: interpolate takes 0 (truncated), 1 (linear), 2 "
             "(cubic) or 3 (band-limited)");
    return;
  }
  x->interpolation = static_cast<int16_t>(mode);
  devuziz_levels_update(x, false);
}
