// The trigger signal, whose rises start grains inside the per-block
// routine, and the head signal, which places every cloud grain.
#include <cstdlib>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "routines.h"

namespace {

// True when some sample is above 0 (not-a-number never is): all that a
// trigger staying at or below 0 costs, one pass of four-lane maxima.
bool any_positive(const t_sample *in, int n) {
  int j = 0;
  bool positive = false;
#ifdef __SSE2__
  static_assert(sizeof(t_sample) == sizeof(float), "32-bit samples");
  // max(sample, m) is m where the sample is not a number
  __m128 m0 = _mm_setzero_ps(), m1 = m0, m2 = m0, m3 = m0;
  for (; j + 16 <= n; j += 16) {
    m0 = _mm_max_ps(_mm_loadu_ps(in + j), m0);
    m1 = _mm_max_ps(_mm_loadu_ps(in + j + 4), m1);
    m2 = _mm_max_ps(_mm_loadu_ps(in + j + 8), m2);
    m3 = _mm_max_ps(_mm_loadu_ps(in + j + 12), m3);
  }
  const __m128 m = _mm_max_ps(_mm_max_ps(m0, m1), _mm_max_ps(m2, m3));
  positive = _mm_movemask_ps(_mm_cmpgt_ps(m, _mm_setzero_ps())) != 0;
#endif
  for (; j < n; j++) positive |= in[j] > 0;
  return positive;
}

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
  // a rise needs a positive sample
  if (playing && any_positive(in, n)) {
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
