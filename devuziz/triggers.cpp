// The trigger signal, whose rises start grains inside the per-block
// routine, and the head signal, which places every cloud grain.
#include <cstdlib>

#include "routines.h"

namespace {

// The per-block routine only counts the trigger grains a full pool
// dropped: this clock prints them, once a second at most.
constexpr double REPORT_MS = 1000;

void report_drops(devuziz_object *x) {
  if (x->trigger_dropped > 0) {
    pd_error(x, "devuziz~: trigger: %d grain%s dropped, the pool was full",
             x->trigger_dropped, x->trigger_dropped == 1 ? "" : "s");
    x->trigger_dropped = 0;
  }
  clock_delay(x->drop_clock, REPORT_MS);
}

// A spray grain less its onset, sounding from sample j of the n of this
// block; the search for a slot goes on from *hint (every slot below it is
// busy: nothing frees a slot before the grains render).
void start_grain(devuziz_object *x, int j, int n, int *hint) {
  const int slot = devuziz_free_slot(x, *hint);
  if (slot < 0) {
    *hint = x->settings.pool_size;
    if (x->trigger_dropped < INT32_MAX) x->trigger_dropped++;
    return;
  }
  grain *g = &x->grains[slot];
  pcg32 *source = &x->trigger_generator;
  const bool kept = devuziz_grain_draws(x, source, g);
  devuziz_spray_frequency(x, source, g);
  const double offset = devuziz_position_offset(x, source);
  g->from_head = 0;
  // the scan head's clock stands at the block's end: j - n samples away
  g->phase = x->settings.head
                 ? devuziz_head_phase(x, j, offset)
                 : devuziz_start_phase(x, devuziz_scan_head(x, j - n) + offset);
  g->delay = j + 1;  // a delay of d sounds from sample d - 1
  devuziz_slot_written(x, slot);
  *hint = kept ? slot + 1 : slot;  // a skipped grain left its slot free
}

}  // namespace

void devuziz_signal_inlets_new(devuziz_object *x) {
  x->trigger_in = x->head_in = x->head_copy = nullptr;
  x->head_copy_length = 0;
  x->trigger_last = 0;
  x->trigger_dropped = 0;
  x->drop_clock = nullptr;
  if (x->settings.trigger) {
    signalinlet_new(&x->x_obj, 0);
    x->drop_clock = clock_new(x, reinterpret_cast<t_method>(report_drops));
    clock_delay(x->drop_clock, REPORT_MS);
    if (!x->settings.seeded)
      devuziz_seed_trigger_generator(x, static_cast<uint32_t>(rand()));
  }
  if (x->settings.head) signalinlet_new(&x->x_obj, 0);
}

void devuziz_signal_inlets_free(devuziz_object *x) {
  if (x->drop_clock) clock_free(x->drop_clock);
  if (x->head_copy)
    freebytes(x->head_copy, x->head_copy_length * sizeof(t_sample));
  x->drop_clock = nullptr;
  x->head_copy = nullptr;
}

void devuziz_signal_inlets_dsp(devuziz_object *x, t_signal **inlets, int n) {
  int i = 0;
  x->trigger_in = x->settings.trigger ? inlets[i++]->s_vec : nullptr;
  x->head_in = x->settings.head ? inlets[i++]->s_vec : nullptr;
  if (x->head_in && x->head_copy_length != n) {
    if (x->head_copy)
      freebytes(x->head_copy, x->head_copy_length * sizeof(t_sample));
    x->head_copy = static_cast<t_sample *>(getbytes(n * sizeof(t_sample)));
    x->head_copy_length = x->head_copy ? n : 0;
  }
}

t_int *devuziz_perform_inlets(t_int *w) {
  auto *x = reinterpret_cast<devuziz_object *>(w[1]);
  const int n = static_cast<int>(w[2]);
  const bool playing =
      !x->mute && x->wavetable.length > 0 && x->windowtable.length > 0;
  if (x->head_in && x->head_copy)
    for (int j = 0; j < n; j++) x->head_copy[j] = x->head_in[j];
  const t_sample *in = x->trigger_in;
  if (!in || n <= 0) return w + 3;
  // The common case, a trigger that stays at or below 0, in one pass that
  // the compiler vectorizes. A rise needs a positive sample.
  int positive = 0;
  for (int j = 0; j < n; j++) positive |= in[j] > 0;
  if (positive && playing) {
    // not-a-number counts as at or below 0
    float last = x->trigger_last;
    int hint = 0;
    for (int j = 0; j < n; j++) {
      if (in[j] > 0 && !(last > 0)) start_grain(x, j, n, &hint);
      last = in[j];
    }
  }
  x->trigger_last = in[n - 1];
  return w + 3;
}
