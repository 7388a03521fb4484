// Binding the two tables by name, and the DSP chain hook.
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

static void bind_tables(devuziz_object *x, t_symbol *wavename,
                        t_symbol *windowname) {
  x->buffers_invalid = 0;
  x->wavetable.length = 0;
  x->windowtable.length = 0;
  if (!bind_table(x, &x->wavetable, wavename)) x->buffers_invalid = 1;
  if (!bind_table(x, &x->windowtable, windowname)) x->buffers_invalid = 1;
  // A new length changes the head's speed from here on.
  const int32_t length = x->wavetable.length;
  if (length > 0 && length != x->scan_length) devuziz_scan_rebase(x);
  devuziz_live_rebound(x, wavename);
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

t_int *devuziz_performhose(t_int *w) {
  auto *left = reinterpret_cast<t_sample *>(w[3]);
  auto *right = reinterpret_cast<t_sample *>(w[4]);
  int n = static_cast<int>(w[5]);
  for (int j = 0; j < n; j++) left[j] = right[j] = 0;
  return w + 6;
}

void devuziz_dsp(devuziz_object *x, t_signal **sp) {
  devuziz_reload(x);
  t_int n = sp[0]->s_n;
  if (x->buffers_invalid) {
    post("You need some valid buffers");
    dsp_add(devuziz_performhose, 5, x, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec,
            n);
    return;
  }
  x->live_block = static_cast<int32_t>(n);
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
  dsp_add(devuziz_perform, 5, x, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec, n);
}
