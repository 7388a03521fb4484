// "watch": the sounding grains and the scan head written into arrays that a
// patch draws, from a clock, never from the audio routine.
#include "audio/slot_map.h"
#include "routines.h"

// The array of that name, or null; its words and size through the pointers.
static t_garray *watched_array(t_symbol *name, t_word **words, int *size) {
  if (!name || !*name->s_name) return nullptr;
  auto *array =
      reinterpret_cast<t_garray *>(pd_findbyclass(name, garray_class));
  if (!array || !garray_getfloatwords(array, size, words) || *size < 1)
    return nullptr;
  return array;
}

// Index of a fraction of the waveform in an array of `size` points.
static int watch_index(double fraction, int size) {
  const int i = static_cast<int>(fraction * size);
  return i < 0 ? 0 : i >= size ? size - 1 : i;
}

// Fills the arrays once. Only the record's own numbers are read (never
// the tables' words, which may have moved while DSP is off), and each
// array is looked up again, so one deleted meanwhile is skipped.
void devuziz_watch_tick(devuziz_object *x) {
  t_word *words = nullptr;
  int size = 0;
  const int32_t length = x->wavetable.length;
  if (t_garray *array = watched_array(x->watch.grains, &words, &size)) {
    for (int i = 0; i < size; i++) words[i].w_float = 0;
    if (length > 0)
      slot_map_for_each_busy(x->slots, [&](int32_t slot) {
        const grain &g = x->grains[slot];
        // one waiting for the head signal has no place yet
        if (g.delay > 0 || g.from_head) return;
        double fraction = static_cast<double>(g.phase) / length;
        if (!std::isfinite(fraction)) return;
        fraction -= std::floor(fraction);
        const int i = watch_index(fraction, size);
        const float level = std::fabs(g.amplitude);
        if (level > words[i].w_float) words[i].w_float = level;
      });
    garray_redraw(array);
  }
  if (t_garray *array = watched_array(x->watch.head, &words, &size)) {
    for (int i = 0; i < size; i++) words[i].w_float = 0;
    // While recording the head is the write head.
    const double head = x->live.recording && length > 0
                            ? static_cast<double>(x->live.write_index) / length
                            : devuziz_scan_head(x, 0);
    words[watch_index(head, size)].w_float = 1;
    garray_redraw(array);
  }
  clock_delay(x->watch.clock, WATCH_PERIOD_MS);
}

void devuziz_watch(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  if (argc == 0) {  // stops
    clock_unset(x->watch.clock);
    x->watch.grains = x->watch.head = nullptr;
    return;
  }
  if (argc > 2 || argv[0].a_type != A_SYMBOL ||
      (argc == 2 && argv[1].a_type != A_SYMBOL)) {
    pd_error(x, "devuziz~: watch takes the names of one or two arrays");
    return;
  }
  x->watch.grains = argv[0].a_w.w_symbol;
  x->watch.head = argc == 2 ? argv[1].a_w.w_symbol : nullptr;
  devuziz_watch_tick(x);  // at once, then every WATCH_PERIOD_MS
}
