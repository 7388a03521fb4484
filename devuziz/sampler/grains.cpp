// The "grain" and "grainpos" messages.
#include "routines.h"

// With a table unbound every slot looks free and a grain written then would
// never end once tables are bound, so grain-starting messages refuse.
bool devuziz_tables_bound(const devuziz_object *x, const char *selector) {
  if (x->wavetable.length > 0 && x->windowtable.length > 0) return true;
  pd_error(x, "devuziz~: %s: no grains while the tables are not bound",
           selector);
  return false;
}

// The four values "grain" and "grainpos" share, checked in this order with
// one line for the first that is refused.
struct grain_args {
  double samples, frequency, amplitude, pan;
};

static bool read_grain_args(const devuziz_object *x, int argc, t_atom *argv,
                            grain_args *a) {
  // Whole milliseconds, as Pd's integer reading gives them, without its
  // undefined conversion of huge or non-finite numbers.
  const double ms = std::trunc(atom_getfloatarg(0, argc, argv)) + 0.0;  // no -0
  a->frequency = atom_getfloatarg(1, argc, argv);
  a->amplitude = atom_getfloatarg(2, argc, argv);
  a->pan = atom_getfloatarg(3, argc, argv);
  a->samples = (MS_FACTOR * x->sample_rate) * ms;
  if (!(ms > 0 && a->samples < 2147483648.0)) {
    pd_error(nullptr, "illegal duration:%f", ms);
    return false;
  }
  if (!(a->frequency > 0 && std::isfinite(a->frequency))) {
    pd_error(nullptr, "illegal frequency:%f", a->frequency);
    return false;
  }
  if (!(a->pan >= 0 && a->pan <= 1)) {
    pd_error(nullptr, "illegal pan:%f", a->pan);
    return false;
  }
  if (!std::isfinite(a->amplitude)) {
    pd_error(nullptr, "illegal amplitude:%f", a->amplitude);
    return false;
  }
  return true;
}

// One grain of the checked values into the lowest free slot, its waveform
// read starting at `position`, a fraction of the table.
static void write_grain(devuziz_object *x, const char *selector,
                        const grain_args &a, double position) {
  if (!devuziz_tables_bound(x, selector)) return;
  const int slot = devuziz_findslot(x);
  if (slot < 0) return;
  grain *g = &x->grains[slot];
  g->delay = 0;
  g->from_head = 0;
  g->duration = static_cast<int32_t>(a.samples);
  devuziz_set_start(x, g, devuziz_start_position(x, position));
  g->env_phase = 0;
  devuziz_pan(x, g, a.pan);
  g->amplitude = static_cast<float>(a.amplitude);
  devuziz_window_steps(x, g);
  g->increment = static_cast<float>(
      (static_cast<double>(x->wavetable.length) * a.frequency) /
      x->sample_rate);
  if (x->live.take) {
    const double start = devuziz_wrap_fraction(position) * x->wavetable.length;
    if (!devuziz_live_phase(x, g, start, 0)) {
      g->env_phase = window_end_marker(x->windowtable.length);
      x->live.refused = 1;
      devuziz_live_report(x, selector);
    }
  }
  devuziz_slot_written(x, slot);
}

void devuziz_grain(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  if (argc < 4) {
    pd_error(nullptr, "grain takes 4 arguments, not %d", argc);
    post("duration frequency amplitude pan");
    return;
  }
  grain_args a;
  if (read_grain_args(x, argc, argv, &a)) write_grain(x, "grain", a, 0);
}

// "grainpos" takes its position as given: the scan head is for clouds.
void devuziz_grainpos(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  if (argc < 5) {
    pd_error(nullptr, "grainpos takes 5 arguments, not %d", argc);
    post("duration frequency amplitude pan position");
    return;
  }
  grain_args a;
  if (!read_grain_args(x, argc, argv, &a)) return;
  if (argv[4].a_type != A_FLOAT) {
    pd_error(x, "devuziz~: grainpos: position is not a number");
    return;
  }
  if (!std::isfinite(argv[4].a_w.w_float)) {
    pd_error(x, "devuziz~: grainpos: position is not a finite number");
    return;
  }
  write_grain(x, "grainpos", a, argv[4].a_w.w_float);
}

// "skew": the fraction of each new grain's life over which it reads the
// first half of its window; grains already written keep theirs.
void devuziz_skew(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  const bool number = argc >= 1 && argv[0].a_type == A_FLOAT;
  const double skew = number ? argv[0].a_w.w_float : -1;
  if (!(skew >= 0 && skew <= 1)) {
    pd_error(x, "devuziz~: skew takes a fraction from 0 to 1 (default 0.5)");
    return;
  }
  x->skew = static_cast<float>(skew);
}
