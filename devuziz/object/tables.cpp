// Binding the tables by name (the waveform, the window and a stereo
// source's right array), "right" and "width", and the DSP chain hook.
#include "routines.h"

// Binds one table; false (with the diagnostic, if any) when it cannot.
static bool bind_table(devuziz_object *x, table_ref *table, t_symbol *name) {
  auto *array =
      reinterpret_cast<t_garray *>(pd_findbyclass(name, garray_class));
  if (!array) {
    if (*name->s_name) pd_error(x, "devuziz~: %s: no such array", name->s_name);
    return false;
  }
  int size = 0;
  t_word *words = nullptr;
  // garray_getfloatarray would hand back Pd's 8-byte words as packed floats
  // on 64-bit machines; the word accessor keeps the elements as they are.
  if (!garray_getfloatwords(array, &size, &words) || size < 1) {
    pd_error(x, "%s: bad template for devuziz~", name->s_name);
    return false;
  }
  table->samples = words;
  table->length = size;
  garray_usedindsp(array);
  return true;
}

// The right array beside a bound waveform: the shorter of the two sets
// the length every grain wraps at. A right array that cannot be bound
// leaves the source mono (its line printed) until the next binding finds
// it: the object goes on sounding.
static void bind_right(devuziz_object *x) {
  stereo_source &s = x->stereo;
  s.table = table_ref{nullptr, 0};
  if (!s.name || x->wavetable.length <= 0) return;
  table_ref right{nullptr, 0};
  if (!bind_table(x, &right, s.name)) return;
  s.table = right;
  if (right.length < x->wavetable.length) x->wavetable.length = right.length;
}

static void bind_tables(devuziz_object *x, t_symbol *wavename,
                        t_symbol *windowname) {
  const int32_t window_before = x->windowtable.length;
  x->buffers_invalid = 0;
  x->wavetable.length = 0;
  x->windowtable.length = 0;
  x->bound_window = windowname;
  if (!bind_table(x, &x->wavetable, wavename)) x->buffers_invalid = 1;
  bind_right(x);
  if (!bind_table(x, &x->windowtable, windowname)) x->buffers_invalid = 1;
  // A new length changes the head's speed from here on.
  const int32_t length = x->wavetable.length;
  if (length > 0 && length != x->scan.length) devuziz_scan_rebase(x);
  devuziz_live_rebound(x, wavename);
  // which slots are free depends on the window length
  if (x->windowtable.length != window_before) devuziz_pool_rescan(x);
  devuziz_levels_update(x, false);
}

// Asked for by name, even the same array: the sound in it is another one
// now, so a take held in it ends (or, recording, starts anew).
void devuziz_setbuf(devuziz_object *x, t_symbol *wavename,
                    t_symbol *windowname) {
  devuziz_live_forget(x);
  bind_tables(x, wavename, windowname);
}

static void devuziz_reload(devuziz_object *x) {
  bind_tables(x, x->wavename, x->windowname);
}

// Binds at once beside the waveform last bound, by its name, as a binding
// at the next DSP start would; before the first binding only the name is
// kept.
void devuziz_right(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  if (argc > 1 || (argc == 1 && argv[0].a_type != A_SYMBOL)) {
    pd_error(x, "devuziz~: right takes the name of an array, or nothing");
    return;
  }
  x->stereo.name = argc == 1 ? argv[0].a_w.w_symbol : nullptr;
  if (x->live.name) bind_tables(x, x->live.name, x->bound_window);
}

// Fixed in each grain at its start, like its pan: a grain keeps the image
// it began with while the control moves.
void devuziz_width(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  const float w = argc == 1 && argv[0].a_type == A_FLOAT
                      ? static_cast<float>(argv[0].a_w.w_float)
                      : -1;
  if (!(w >= 0 && w <= 1)) {
    char text[MAXPDSTRING] = "";
    if (argc == 1) atom_string(&argv[0], text, sizeof text);
    pd_error(x, "devuziz~: width takes one number from 0 to 1%s%s; it stays %g",
             argc == 1 ? ", not " : "", text, x->stereo.width);
    return;
  }
  x->stereo.width = w;
}

t_int *devuziz_performhose(t_int *w) {
  auto *x = reinterpret_cast<devuziz_object *>(w[1]);
  const int vectors = devuziz_vector_count(x);
  const int n = static_cast<int>(w[3 + vectors]);
  for (int c = 0; c < vectors; c++) {
    auto *out = reinterpret_cast<t_sample *>(w[3 + c]);
    for (int j = 0; j < n; j++) out[j] = 0;
  }
  return w + 4 + vectors;
}

void devuziz_dsp(devuziz_object *x, t_signal **sp) {
  devuziz_reload(x);
  const int n = sp[0]->s_n;
  devuziz_signal_inlets_dsp(x, sp + 1);
  t_signal **outlets = sp + 1 + devuziz_extra_inlets(x);
  t_sample *channels[MAX_CHANNELS + 1];
  if (!devuziz_channel_vectors(x, outlets, n, channels)) {
    dsp_add_zero(channels[0], n);  // a mono object without its spare
    return;
  }
  // the object, the main inlet, the vectors the grains write, n
  t_int args[3 + MAX_CHANNELS + 1];
  const int vectors = devuziz_vector_count(x);
  args[0] = reinterpret_cast<t_int>(x);
  args[1] = reinterpret_cast<t_int>(sp[0]->s_vec);
  for (int c = 0; c < vectors; c++)
    args[2 + c] = reinterpret_cast<t_int>(channels[c]);
  args[2 + vectors] = n;
  if (x->buffers_invalid) {
    post("You need some valid buffers");
    dsp_addv(devuziz_performhose, 3 + vectors, args);
    return;
  }
  x->live.block = static_cast<int32_t>(n);
  float rate = sp[0]->s_sr;
  if (!(x->sample_rate == rate)) {
    x->sample_rate = rate;
    if (rate == 0) {
      post("warning: zero sampling rate!");
      x->sample_rate = FALLBACK_SAMPLE_RATE;
    }
    devuziz_scan_rebase(x);
    devuziz_init(x, 1);
  }
  if (x->inlets.trigger_in || x->inlets.head_in)
    dsp_add(devuziz_perform_inlets, 2, x, static_cast<t_int>(n));
  dsp_addv(devuziz_perform, 3 + vectors, args);
}
