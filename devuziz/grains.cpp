// The slot search and the "grain" message.
#include "routines.h"

int devuziz_findslot(devuziz_object *x) { return devuziz_findslot_from(x, 0); }

// A cloud knows that every slot below `first` is busy (nothing frees a slot
// within one message), so it resumes there: a cloud's search is linear in
// the pool, not quadratic.
int devuziz_findslot_from(devuziz_object *x, int first) {
  const double window_length = x->windowtable.length;
  for (int slot = first; slot < POOL_SIZE; slot++)
    if (x->grains[slot].env_phase >= window_length) return slot;
  pd_error(nullptr, "could not insert grain");
  return -1;
}

// With a table unbound every slot looks free and a grain written then would
// never end once tables are bound, so grain-starting messages refuse.
bool devuziz_tables_bound(const devuziz_object *x, const char *selector) {
  if (x->wavetable.length > 0 && x->windowtable.length > 0) return true;
  pd_error(x, "devuziz~: %s: no grains while the tables are not bound",
           selector);
  return false;
}

void devuziz_grain(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  if (argc < 4) {
    pd_error(nullptr, "grain takes 4 arguments, not %d", argc);
    post("duration frequency amplitude pan");
    return;
  }
  // Whole milliseconds, as Pd's integer reading gives them, without its
  // undefined conversion of huge or non-finite numbers.
  const double ms = std::trunc(atom_getfloatarg(0, argc, argv)) + 0.0;  // no -0
  const double frequency = atom_getfloatarg(1, argc, argv);
  const double amplitude = atom_getfloatarg(2, argc, argv);
  const double pan = atom_getfloatarg(3, argc, argv);
  const double samples = (MS_FACTOR * x->sample_rate) * ms;
  if (!(ms > 0 && samples < 2147483648.0)) {
    pd_error(nullptr, "illegal duration:%f", ms);
    return;
  }
  if (!(frequency > 0 && std::isfinite(frequency))) {
    pd_error(nullptr, "illegal frequency:%f", frequency);
    return;
  }
  if (!(pan >= 0 && pan <= 1)) {
    pd_error(nullptr, "illegal pan:%f", pan);
    return;
  }
  if (!std::isfinite(amplitude)) {
    pd_error(nullptr, "illegal amplitude:%f", amplitude);
    return;
  }
  if (!devuziz_tables_bound(x, "grain")) return;
  const int slot = devuziz_findslot(x);
  if (slot < 0) return;
  grain *g = &x->grains[slot];
  g->delay = 0;
  g->duration = static_cast<int32_t>(samples);
  g->phase = 0;
  g->env_phase = 0;
  pan_gains(g, pan);
  g->amplitude = static_cast<float>(amplitude);
  g->env_increment = window_step(x->windowtable.length, g->duration);
  g->increment = static_cast<float>(
      (static_cast<double>(x->wavetable.length) * frequency) / x->sample_rate);
}
