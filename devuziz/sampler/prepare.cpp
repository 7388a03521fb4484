// Keeping the band-limited levels (levels.h) current: they are made from a
// clock, a bounded piece of work per tick, so that neither a message nor
// the per-block routine waits for them; until they are ready,
// band-limited reads read as cubic.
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

void stop_work(devuziz_object *x) {
  levels_builder_retire(&x->levels.retired, x->levels.work);
  x->levels.work = nullptr;
  if (x->levels.retired) clock_delay(x->levels.clock, LEVELS_TICK_MS);
}

// Starts making levels from the bound waveform.
void start_work(devuziz_object *x) {
  stop_work(x);
  if (x->wavetable.length <= 0) return;
  x->levels.work =
      levels_builder_new(x->wavetable.samples, x->wavetable.length);
  if (!x->levels.work) {
    pd_error(x,
             "devuziz~: %s: %d samples, %s for band-limited reads, which read "
             "it as cubic",
             x->wavename->s_name, x->wavetable.length,
             x->wavetable.length < 4 ? "too short" : "too long");
    return;
  }
  clock_delay(x->levels.clock, LEVELS_TICK_MS);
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
  if (!anew &&
      (levels_match(x->levels.ready, x->wavetable) || x->levels.work)) {
    // the work under way is for the bound table (the tick checks again)
    return;
  }
  // levels of another table only hold memory
  if (!levels_match(x->levels.ready, x->wavetable)) devuziz_levels_drop(x);
  start_work(x);
}

void devuziz_levels_drop(devuziz_object *x) {
  levels_retire(&x->levels.retired, x->levels.ready);
  x->levels.ready = nullptr;
  stop_work(x);
}

void devuziz_levels_free(devuziz_object *x) {
  devuziz_levels_drop(x);
  while (levels_release(&x->levels.retired, SIZE_MAX)) {
  }
}

void devuziz_levels_tick(devuziz_object *x) {
  const bool more = levels_release(&x->levels.retired, RELEASE_BYTES);
  level_builder *b = x->levels.work;
  if (!b) {
    if (more) clock_delay(x->levels.clock, LEVELS_TICK_MS);
    return;
  }
  // the table was rebound, resized or freed under the work: anew
  if (!levels_builder_reads(b, x->wavetable.samples, x->wavetable.length)) {
    devuziz_levels_update(x, true);
    return;
  }
  if (!levels_builder_run(b, LEVELS_BUDGET)) {
    clock_delay(x->levels.clock, LEVELS_TICK_MS);
    return;
  }
  levels_retire(&x->levels.retired, x->levels.ready);
  x->levels.ready = levels_builder_take(b);
  stop_work(x);
}

void devuziz_levels_info(const devuziz_object *x) {
  if (levels_match(x->levels.ready, x->wavetable) && !x->levels.work) {
    const wave_levels *l = x->levels.ready;
    post("band-limited levels ready: %d, %.1f MB", l->count,
         l->words * sizeof(double) / 1e6);
  } else if (x->levels.work) {
    post("band-limited levels being prepared: %d%%",
         levels_builder_progress(x->levels.work));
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
