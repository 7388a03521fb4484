// The live buffer: "record" writes the main inlet into the waveform,
// circularly, one sample per sample, and every grain started while it does
// is placed so that it never reads across the write head; after a freeze,
// so that it never reads across the place where writing stopped.
//
// The rule. In each block the input is written first, then the grains are
// rendered, so at output sample j of a block that began writing at w, the
// samples up to w + n - 1 are written and the current input sample is
// H = w + j. A grain at position p reads floor(p) - 1 .. floor(p) + 2 at
// most (cubic; any grain may be switched to cubic reads while it sounds).
// With delta = H - p (how far it is behind the head):
// - nothing newer than the current sample is read while delta >= 2
//   (LIVE_AHEAD);
// - nothing the block's write has already replaced is read while
//   delta <= L - n - 2 (LIVE_BEHIND beyond the block);
// - until the take has filled the buffer, nothing older than the take is
//   read while delta <= filled - 2.
// A grain reading at s positions per sample is delta + (1 - s) t behind t
// samples after its onset, a line, so the rule holds over its whole life
// when it holds at both ends. Frozen (record 0), the take's newest sample
// is the head and stands still: delta - s t, no block ahead; the seam
// between the newest and the oldest sample is never read across. Positions are
// stored as floats at every block end: each rounding moves a grain by at most
// half a float step below L, so the margins grow by that for every block of its
// life. In a waveform longer than PRECISE_LENGTH positions are carried in
// double from the grain's start (renderer.cpp): they stray from the line by a
// few roundings of a double below 2L per sample of one block, whatever the
// grain's life, and the margins grow by a bound of those instead.
#include <cmath>

#include "audio/slot_map.h"
#include "routines.h"

namespace {

// Samples a grain sounds at most while it reads `span` window positions
// with this step, with every block end's rounding of the window position
// against it.
double window_run(double span, double step, int32_t window_length,
                  double block) {
  if (!(step > 0)) return INFINITY;
  const double reads = std::ceil(span / step) + 1;  // 1 for a step of infinity
  const double ulp = std::ldexp(1.0, std::ilogb(window_length) - 23);
  return reads + (std::floor(reads / block) + 2) * (0.5 * ulp / step) + 1;
}

// Samples a grain sounds at most: its window read through once. A skewed
// grain reads the first half with one step and the rest with the other;
// its switch stores the window position as a block end does.
double grain_life(const grain *g, int32_t window_length, double block) {
  const double W = window_length, early = g->env_increment;
  if (g->late_increment == early)
    return window_run(W, early, window_length, block);
  const double half = 0.5 * W;
  // a first half of under one sample is skipped
  const double first =
      early > half ? 0 : window_run(half, early, window_length, block);
  return first + window_run(half, g->late_increment, window_length, block);
}

// delta wrapped into [0, length).
double wrap_samples(double v, double length) {
  v = std::fmod(v, length);
  if (v < 0) v += length;
  return v < length ? v + 0.0 : 0.0;
}

}  // namespace

bool devuziz_live_phase(const devuziz_object *x, grain *g, double start,
                        int32_t onset) {
  const int32_t length = x->wavetable.length;
  const double L = length, s = g->increment;
  const double n = x->live.block > 0 ? x->live.block : 1;
  if (length <= 0 || !std::isfinite(start) || !std::isfinite(s)) return false;
  const double life = grain_life(g, x->windowtable.length, n);
  if (!std::isfinite(life)) return false;
  // Recording, the head moves on with the writing and the block's write
  // runs n samples ahead; frozen, the head is the newest sample and stands.
  const bool moving = x->live.recording;
  const double head = moving ? static_cast<double>(x->live.write_index) + onset
                             : static_cast<double>(x->live.write_index) - 1;
  const double filled = moving ? static_cast<double>(x->live.filled) + onset
                               : static_cast<double>(x->live.filled) - 1;
  // Half the float step of the largest position below L, at the start and
  // at every block end of the grain's life.
  const double ulp = std::ldexp(1.0, std::ilogb(L > 1 ? L - 1 : 1.0) - 23);
  const double drift = length > PRECISE_LENGTH
                           ? (n + 8) * std::ldexp(1.0, std::ilogb(L) - 50)
                           : (std::floor(life / n) + 2) * (0.5 * ulp);
  // how much further behind the head the grain is at its end
  const double travel = ((moving ? 1 : 0) - s) * life;
  const double lowest = LIVE_AHEAD + drift + (travel < 0 ? -travel : 0);
  double highest =
      L - (moving ? n : 0) - LIVE_BEHIND - drift - (travel > 0 ? travel : 0);
  // A grain reading backwards reaches further into the past at its end.
  if (filled < L)
    highest = std::fmin(highest,
                        filled - LIVE_BEHIND - drift - (s < 0 ? -s * life : 0));
  if (!(lowest <= highest)) return false;
  double delta = wrap_samples(head - start, L);
  // The nearest safe start on the circle; a tie goes to the fresher sound.
  if (delta < lowest || delta > highest) {
    const double to_lowest =
        delta < lowest ? lowest - delta : L - delta + lowest;
    const double to_highest =
        delta > highest ? delta - highest : delta + L - highest;
    delta = to_lowest <= to_highest ? lowest : highest;
  }
  devuziz_set_start(x, g, wrap_samples(head - delta, L));
  return true;
}

void devuziz_live_report(devuziz_object *x, const char *selector) {
  if (x->live.refused > 0)
    pd_error(x,
             "devuziz~: %s: %d grain%s refused: no start keeps %s clear of "
             "the write head",
             selector, x->live.refused, x->live.refused == 1 ? "" : "s",
             x->live.refused == 1 ? "it" : "them");
  x->live.refused = 0;
}

void devuziz_live_forget(devuziz_object *x) {
  x->live.samples = nullptr;
  x->live.length = 0;
}

void devuziz_live_rebound(devuziz_object *x, t_symbol *wavename) {
  x->live.name = wavename;
  const table_ref &t = x->wavetable;
  if (t.samples == x->live.samples && t.length == x->live.length) return;
  x->live.samples = t.samples;
  x->live.length = t.length;
  x->live.filled = 0;
  // recording goes on into the new table; a frozen take is gone
  x->live.take = x->live.recording;
  if (t.length > 0) x->live.write_index %= t.length;
}

// From the clock, never from the audio routine: at most one redraw of the
// written array every REDRAW_MS, and one more once writing stops.
void devuziz_live_redraw(devuziz_object *x) {
  if (x->live.written && x->live.name) {
    x->live.written = 0;
    if (auto *array = reinterpret_cast<t_garray *>(
            pd_findbyclass(x->live.name, garray_class)))
      garray_redraw(array);
    if (x->stereo.table.length > 0)
      if (auto *array = reinterpret_cast<t_garray *>(
              pd_findbyclass(x->stereo.name, garray_class)))
        garray_redraw(array);
  }
  if (x->live.recording) clock_delay(x->live.redraw_clock, REDRAW_MS);
}

void devuziz_record(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  const bool number = argc >= 1 && argv[0].a_type == A_FLOAT;
  const double on = number ? argv[0].a_w.w_float : -1;
  if (!(on == 0 || on == 1)) {
    pd_error(x, "devuziz~: record takes 0 (freeze) or 1 (record)");
    return;
  }
  const int32_t length = x->wavetable.length;
  if (on == 1) {
    if (x->live.recording) return;  // the take goes on
    // Writing starts at the head, from the next block on.
    int32_t w = 0;
    if (length > 0) {
      w = static_cast<int32_t>(devuziz_scan_head(x, 0) * length);
      if (w >= length) w = 0;
    }
    x->live.recording = 1;
    x->live.recorded = 1;
    x->live.take = 1;
    x->live.write_index = w;
    x->live.filled = 0;
    x->live.samples = x->wavetable.samples;
    x->live.length = length;
    clock_delay(x->live.redraw_clock, REDRAW_MS);
    // the levels hold what the take overwrites: cubic reads until it ends
    devuziz_levels_drop(x);
    return;
  }
  if (!x->live.recording) return;
  // A freeze: the head stands where writing stopped until a scan moves it.
  x->live.recording = 0;
  devuziz_levels_update(x, true);  // of the take as it stands
  devuziz_scan_rebase(x);
  x->scan.rate = 0;
  if (length <= 0) return;
  x->scan.anchor = static_cast<double>(x->live.write_index) / length;
  // A grain that has not sounded yet was placed for a head that moves on
  // until its onset (the current sample then, `delay` samples on, at
  // least the next block's first): it keeps its distance behind the head
  // where writing stopped instead, and the frozen take's rule.
  // (Those waiting for the head signal are placed when they sound.)
  slot_map_for_each_busy(x->slots, [x](int32_t slot) {
    grain *g = &x->grains[slot];
    const bool waiting = g->delay > 0 || g->env_phase == 0;
    if (!waiting || g->from_head) return;
    const int32_t ahead = g->delay > 1 ? g->delay : 1;
    if (!devuziz_live_phase(
            x, g, devuziz_start_of(x, g, x->wavetable.length) - ahead, 0)) {
      g->env_phase = window_end_marker(x->windowtable.length);
      slot_map_set_free(x->slots, slot);
      x->live.refused++;
    }
  });
  devuziz_live_report(x, "record");
}

void devuziz_lag(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  static const char *const names[] = {"min", "max"};
  if (!devuziz_finite_args(x, "lag", argc, argv, 2, names)) return;
  x->cloud.minlag = argv[0].a_w.w_float;
  x->cloud.maxlag = argv[1].a_w.w_float;
}
