// Keeping the band-limited levels (levels.h) current: they are made from a
// clock, a bounded piece of work per tick, so that neither a message nor
// the per-block routine waits for them; until they are ready,
// band-limited reads read as cubic. A stereo source's two arrays have a set
// each, made one after the other and put in use together.
#include "routines.h"
#include "sampler/levels.h"

namespace {

// Units of work per tick (levels.cpp): about 0.05 ms on the machine of
// docs/benchmarks.md, well inside the bound of every message.
constexpr long LEVELS_BUDGET = 50000;
// Bytes of retired memory given back per tick.
constexpr size_t RELEASE_BYTES = size_t{1} << 18;
// Pd's clocks at 0 ms would run again within the same tick.
constexpr double LEVELS_TICK_MS = 0.5;

// The right array as its levels read it: up to the waveform's length, the
// shorter of the two; length 0 for a mono source.
table_ref right_source(const devuziz_object *x) {
  return x->stereo.table.length > 0
             ? table_ref{x->stereo.table.samples, x->wavetable.length}
             : table_ref{nullptr, 0};
}

// Whether the levels in use were made from the bound source: the waveform,
// and for a stereo source the right array too (a mono source's are never
// beside right levels: those came with a waveform planned for two).
bool ready_current(const devuziz_object *x) {
  const table_ref right = right_source(x);
  return levels_match(x->levels.ready, x->wavetable) &&
         (right.length > 0 ? levels_match(x->levels.right_ready, right)
                           : !x->levels.right_ready);
}

// Whether the work under way reads the bound source.
bool work_current(const devuziz_object *x) {
  const table_ref right = right_source(x);
  return levels_builder_reads(x->levels.work, x->wavetable.samples,
                              x->wavetable.length) &&
         (right.length > 0
              ? x->levels.right_work &&
                    levels_builder_reads(x->levels.right_work, right.samples,
                                         right.length)
              : !x->levels.right_work);
}

void stop_work(devuziz_object *x) {
  levels_builder_retire(&x->levels.retired, x->levels.work);
  levels_builder_retire(&x->levels.retired, x->levels.right_work);
  x->levels.work = nullptr;
  x->levels.right_work = nullptr;
  if (x->levels.retired) clock_delay(x->levels.clock, LEVELS_TICK_MS);
}

// Starts making levels from the bound waveform (and right array).
void start_work(devuziz_object *x) {
  stop_work(x);
  if (x->wavetable.length <= 0) return;
  const table_ref right = right_source(x);
  const int sources = right.length > 0 ? 2 : 1;
  x->levels.work =
      levels_builder_new(x->wavetable.samples, x->wavetable.length, sources);
  if (x->levels.work && sources == 2) {
    x->levels.right_work =
        levels_builder_new(right.samples, right.length, sources);
    if (!x->levels.right_work) stop_work(x);
  }
  if (!x->levels.work) {
    const char *why = x->wavetable.length < 4 ? "too short" : "too long";
    if (sources == 2)
      pd_error(x,
               "devuziz~: %s and %s: %d samples, %s for band-limited reads of "
               "a stereo source, which read them as cubic",
               x->wavename->s_name, x->stereo.name->s_name, x->wavetable.length,
               why);
    else
      pd_error(x,
               "devuziz~: %s: %d samples, %s for band-limited reads, which "
               "read it as cubic",
               x->wavename->s_name, x->wavetable.length, why);
    return;
  }
  clock_delay(x->levels.clock, LEVELS_TICK_MS);
}

void drop_ready(devuziz_object *x) {
  levels_retire(&x->levels.retired, x->levels.ready);
  levels_retire(&x->levels.retired, x->levels.right_ready);
  x->levels.ready = nullptr;
  x->levels.right_ready = nullptr;
}

}  // namespace

void devuziz_levels_update(devuziz_object *x, bool anew) {
  if (x->interpolation != READ_BANDLIMITED && !x->levels.ready &&
      !x->levels.work)
    return;
  // a take being written has no levels (live.cpp): cubic reads till it ends
  if (x->live.recording) {
    devuziz_levels_drop(x);
    return;
  }
  if (!anew && (ready_current(x) || x->levels.work)) {
    // the work under way is for the bound source (the tick checks again)
    return;
  }
  // levels of another table only hold memory; those of the bound waveform
  // stay in use for it (a mono source) till the new ones are ready
  if (!levels_match(x->levels.ready, x->wavetable)) drop_ready(x);
  start_work(x);
}

void devuziz_levels_drop(devuziz_object *x) {
  drop_ready(x);
  stop_work(x);
}

void devuziz_levels_free(devuziz_object *x) {
  devuziz_levels_drop(x);
  while (levels_release(&x->levels.retired, SIZE_MAX)) {
  }
}

void devuziz_levels_tick(devuziz_object *x) {
  const bool more = levels_release(&x->levels.retired, RELEASE_BYTES);
  if (!x->levels.work) {
    if (more) clock_delay(x->levels.clock, LEVELS_TICK_MS);
    return;
  }
  // either array was rebound, resized or freed under the work, or the
  // source turned mono or stereo: anew
  if (!work_current(x)) {
    devuziz_levels_update(x, true);
    return;
  }
  // the waveform's first, then the right array's
  level_builder *const b = x->levels.work;
  level_builder *const r = x->levels.right_work;
  if (!levels_builder_run(b, LEVELS_BUDGET) ||
      (r && !levels_builder_run(r, LEVELS_BUDGET))) {
    clock_delay(x->levels.clock, LEVELS_TICK_MS);
    return;
  }
  drop_ready(x);
  x->levels.ready = levels_builder_take(b);
  if (r) x->levels.right_ready = levels_builder_take(r);
  stop_work(x);
}

void devuziz_levels_info(const devuziz_object *x) {
  if (ready_current(x) && !x->levels.work) {
    const wave_levels *l = x->levels.ready, *r = x->levels.right_ready;
    if (r)
      post("band-limited levels ready: %d of each array, %.1f MB", l->count,
           (l->words + r->words) * sizeof(double) / 1e6);
    else
      post("band-limited levels ready: %d, %.1f MB", l->count,
           l->words * sizeof(double) / 1e6);
  } else if (x->levels.work) {
    const int done = levels_builder_progress(x->levels.work);
    post("band-limited levels being prepared: %d%%",
         x->levels.right_work
             ? (done + levels_builder_progress(x->levels.right_work)) / 2
             : done);
  } else {
    post("band-limited levels: none, the waveform reads as cubic");
  }
}

void devuziz_prepare(devuziz_object *x) {
  if (x->wavetable.length <= 0) {
    pd_error(x, "devuziz~: prepare: no waveform is bound");
    return;
  }
  devuziz_levels_update(x, true);
}
