// The trigger signal, whose rises start grains inside the per-block
// routine, and the head signal, which places every cloud grain.
#include <cstdlib>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "audio/slot_map.h"
#include "routines.h"

namespace {

// True when some sample is above 0 (not-a-number never is): all that a
// trigger staying at or below 0 costs, one pass of four-lane maxima.
bool any_positive(const t_sample *in, int n) {
  int j = 0;
  bool positive = false;
#if defined(__SSE2__) && PD_FLOATSIZE != 64
  static_assert(sizeof(t_sample) == sizeof(float), "32-bit samples");
  // max(sample, m) is m where the sample is not a number
  __m128 m0 = _mm_setzero_ps(), m1 = m0, m2 = m0, m3 = m0;
  for (; j + 32 <= n; j += 32) {
    m0 = _mm_max_ps(_mm_loadu_ps(in + j), m0);
    m1 = _mm_max_ps(_mm_loadu_ps(in + j + 4), m1);
    m2 = _mm_max_ps(_mm_loadu_ps(in + j + 8), m2);
    m3 = _mm_max_ps(_mm_loadu_ps(in + j + 12), m3);
    m0 = _mm_max_ps(_mm_loadu_ps(in + j + 16), m0);
    m1 = _mm_max_ps(_mm_loadu_ps(in + j + 20), m1);
    m2 = _mm_max_ps(_mm_loadu_ps(in + j + 24), m2);
    m3 = _mm_max_ps(_mm_loadu_ps(in + j + 28), m3);
  }
  for (; j + 4 <= n; j += 4) m0 = _mm_max_ps(_mm_loadu_ps(in + j), m0);
  const __m128 m = _mm_max_ps(_mm_max_ps(m0, m1), _mm_max_ps(m2, m3));
  positive = _mm_movemask_ps(_mm_cmpgt_ps(m, _mm_setzero_ps())) != 0;
#endif
  for (; j < n; j++) positive |= pd32(in[j]) > 0;
  return positive;
}

// The per-block routine only counts the trigger grains a full pool
// dropped: this clock prints them, once a second at most.
constexpr double REPORT_MS = 1000;

void report_drops(devuziz_object *x) {
  const int32_t dropped = x->inlets.trigger_dropped,
                refused = x->inlets.refused;
  if (dropped > 0)
    pd_error(x, "devuziz~: trigger: %d grain%s dropped, the pool was full",
             dropped, dropped == 1 ? "" : "s");
  if (refused > 0)
    pd_error(x,
             "devuziz~: %d grain%s of the inlets refused: no start kept %s "
             "clear of the write head",
             refused, refused == 1 ? "" : "s", refused == 1 ? "it" : "them");
  x->inlets.trigger_dropped = x->inlets.refused = 0;
  clock_delay(x->inlets.report_clock, REPORT_MS);
}

void count(int32_t *counter) {
  if (*counter < INT32_MAX) ++*counter;
}

// The head signal at sample j of the block, as "seek" places the head: a
// fraction, wrapped; not-a-number and the infinities count as 0.
double head_at(const devuziz_object *x, int j) {
  return devuziz_wrap_fraction(pd32(x->inlets.head_in[j]));
}

// A spray grain less its onset, sounding from sample j of the n of this
// block; the search for a slot goes on from *hint (every slot below it is
// busy: nothing frees a slot before the grains render).
void start_grain(devuziz_object *x, int j, int n, int *hint) {
  const int slot = devuziz_free_slot(x, *hint);
  if (slot < 0) {
    *hint = x->settings.pool_size;
    count(&x->inlets.trigger_dropped);
    return;
  }
  grain *g = &x->grains[slot];
  pcg32 *source = &x->generators.trigger;
  bool kept = devuziz_grain_draws(x, source, g);
  g->increment = devuziz_cloud_increment(x, source);
  const double offset = devuziz_position_offset(x, source);
  const double lag = devuziz_lag_samples(x, source);
  g->from_head = 0;
  g->delay = j + 1;  // a delay of d sounds from sample d - 1
  if (x->live.recording) {
    if (!devuziz_live_start(x, g, offset, lag, j)) {
      g->env_phase = window_end_marker(x->windowtable.length);
      if (kept) count(&x->inlets.refused);
      kept = false;
    }
  } else {
    // the scan head's clock stands at the block's end: j - n samples away
    const double head =
        x->inlets.head_in ? head_at(x, j) : devuziz_scan_head(x, j - n);
    if (!devuziz_place_behind(x, g, head + offset, lag, j)) {
      g->env_phase = window_end_marker(x->windowtable.length);
      if (kept) count(&x->inlets.refused);
      kept = false;
    }
  }
  devuziz_slot_written(x, slot);
  *hint = kept ? slot + 1 : slot;  // a skipped grain left its slot free
}

// The trigger grains of a block with a positive sample, at every rise.
__attribute__((noinline)) void start_grains(devuziz_object *x,
                                            const t_sample *in, int n) {
  // not-a-number counts as at or below 0
  float last = x->inlets.trigger_last;
  int hint = 0;
  for (int j = 0; j < n; j++) {
    const float s = pd32(in[j]);
    if (s > 0 && !(last > 0)) start_grain(x, j, n, &hint);
    last = s;
  }
}

// Places the cloud grains that first sound in this block and wait for the
// head signal: at the head of that sample, or clear of the write head
// while recording and of where writing stopped after a freeze (or not at
// all, if no start is).
__attribute__((noinline)) void place_waiting_grains(devuziz_object *x, int n) {
  slot_map_for_each_busy(x->slots, [&](int32_t slot) {
    grain *g = x->grains + slot;
    if (!g->from_head || g->delay > n) return;
    const int j = g->delay > 1 ? g->delay - 1 : 0;
    // less the lag, wrapped into [0, 1)
    const double position = devuziz_start_of(x, g, 1);
    g->from_head = 0;
    if (x->live.recording) {
      const double start = static_cast<double>(x->live.write_index) + j +
                           position * x->wavetable.length;
      if (devuziz_live_phase(x, g, start, j)) return;
    } else if (devuziz_place_behind(x, g, head_at(x, j) + position, 0, j)) {
      return;
    }
    g->env_phase = window_end_marker(x->windowtable.length);
    slot_map_set_free(x->slots, slot);
    count(&x->inlets.refused);
  });
}

}  // namespace

void devuziz_signal_inlets_new(devuziz_object *x) {
  x->inlets.trigger_in = x->inlets.head_in = nullptr;
  x->inlets.trigger_last = 0;
  x->inlets.trigger_dropped = x->inlets.refused = 0;
  x->inlets.report_clock = nullptr;
  x->inlets.right_in = nullptr;
  // -right's inlet comes first: the others stand where they always did
  // on objects without it
  if (x->settings.right) signalinlet_new(&x->x_obj, 0);
  if (x->settings.trigger) {
    signalinlet_new(&x->x_obj, 0);
    if (!x->settings.seeded)
      devuziz_seed_trigger_generator(x, static_cast<uint32_t>(rand()));
  }
  if (x->settings.head) signalinlet_new(&x->x_obj, 0);
  if (x->settings.trigger || x->settings.head) {
    x->inlets.report_clock =
        clock_new(x, reinterpret_cast<t_method>(report_drops));
    clock_delay(x->inlets.report_clock, REPORT_MS);
  }
}

void devuziz_signal_inlets_free(devuziz_object *x) {
  if (x->inlets.report_clock) clock_free(x->inlets.report_clock);
  x->inlets.report_clock = nullptr;
}

void devuziz_signal_inlets_dsp(devuziz_object *x, t_signal **inlets) {
  int i = 0;
  x->inlets.right_in = x->settings.right ? inlets[i++]->s_vec : nullptr;
  x->inlets.trigger_in = x->settings.trigger ? inlets[i++]->s_vec : nullptr;
  x->inlets.head_in = x->settings.head ? inlets[i++]->s_vec : nullptr;
}

// Before the renderer in the chain, so that the inlets are read before any
// outlet is written (Pd may give an outlet an inlet's memory).
t_int *devuziz_perform_inlets(t_int *w) {
  auto *x = reinterpret_cast<devuziz_object *>(w[1]);
  const int n = static_cast<int>(w[2]);
  const bool bound = x->wavetable.length > 0 && x->windowtable.length > 0;
  // where the renderer moves grains (a muted one does while recording)
  if (x->inlets.head_in && bound && (!x->mute || x->live.recording))
    place_waiting_grains(x, n);
  const t_sample *in = x->inlets.trigger_in;
  if (!in || n <= 0) return w + 3;
  // a rise needs a positive sample; no new grains while muted
  if (bound && !x->mute && any_positive(in, n)) start_grains(x, in, n);
  x->inlets.trigger_last = in[n - 1];
  return w + 3;
}
