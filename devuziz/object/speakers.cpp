// The outlets: how many there are, how a pan position spreads over them,
// and Pd's multichannel signals, which are looked up when the class loads
// so that one binary runs on Pds with and without them.
#include <cmath>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "routines.h"

namespace {

// Pd 0.54's call that gives an outlet its channel count at DSP time; null
// on a Pd without multichannel signals.
using set_multiout_fn = void (*)(t_signal **signal, int channels);
set_multiout_fn set_multiout = nullptr;

// Pd 0.54's class flag for it: a class that sets it makes every outlet's
// signal itself, through set_multiout. Older Pds ignore unknown flags, but
// the flag is only set where the call exists.
constexpr int PD_CLASS_MULTICHANNEL = 0x10;

void *pd_function(const char *name) {
#ifdef _WIN32
  // Windows Pd64's is pd64.dll
  HMODULE pd = GetModuleHandleA(PD_FLOATSIZE == 64 ? "pd64.dll" : "pd.dll");
  if (!pd) pd = GetModuleHandleA(nullptr);
  return pd ? reinterpret_cast<void *>(GetProcAddress(pd, name)) : nullptr;
#else
  return dlsym(RTLD_DEFAULT, name);
#endif
}

}  // namespace

int devuziz_class_flags() {
  set_multiout =
      reinterpret_cast<set_multiout_fn>(pd_function("signal_setmultiout"));
  return set_multiout ? PD_CLASS_MULTICHANNEL : 0;
}

void devuziz_outlets_new(devuziz_object *x) {
  creation_settings &s = x->settings;
  if (s.multichannel && !set_multiout) {
    pd_error(x,
             "devuziz~: -mc: this Pd has no multichannel signals; %d outlets "
             "instead",
             s.channels);
    s.multichannel = 0;
  }
  const int outlets = s.multichannel ? 1 : s.channels;
  for (int i = 0; i < outlets; i++) outlet_new(&x->x_obj, &s_signal);
}

// Grows a buffer of the object's to hold `count` elements at DSP time;
// false, said, when it cannot.
template <class T>
static bool room_for(devuziz_object *x, T *&buffer, int32_t &length, int count,
                     const char *what) {
  if (length >= count) return true;
  if (buffer) freebytes(buffer, length * sizeof(T));
  buffer = static_cast<T *>(getbytes(count * sizeof(T)));
  length = buffer ? count : 0;
  if (!buffer) pd_error(x, "devuziz~: out of memory for %s", what);
  return buffer != nullptr;
}

bool devuziz_channel_vectors(devuziz_object *x, t_signal **outlets, int n,
                             t_sample **vectors) {
  const creation_settings &s = x->settings;
  if (s.multichannel) {
    set_multiout(&outlets[0], s.channels);
    for (int c = 0; c < s.channels; c++)
      vectors[c] = outlets[0]->s_vec + static_cast<size_t>(c) * n;
  } else {
    for (int c = 0; c < s.channels; c++) {
      if (set_multiout) set_multiout(&outlets[c], 1);
      vectors[c] = outlets[c]->s_vec;
    }
  }
#if PD_FLOATSIZE == 64
  if (!room_for(x, x->outlets.float_outlets, x->outlets.float_length,
                devuziz_vector_count(x) * n, "the outlets"))
    return false;
#endif
  if (s.channels > 1) return true;
  if (!room_for(x, x->outlets.spare_channel, x->outlets.spare_length, n,
                "the mono outlet"))
    return false;
  vectors[1] = x->outlets.spare_channel;
  return true;
}

// Equal-power gains on the fraction between two neighbouring channels.
// Line: x = pan * (channels - 1) between channels floor(x) and floor(x) + 1;
// a pan outside 0..1 continues the law of the end pair, as two channels
// always did. Ring: x = pan * channels, pan wrapped into [0, 1), the last
// channel's neighbour the first. Mono: the one channel at gain 1.
void devuziz_pan(const devuziz_object *x, grain *g, double pan) {
  g->width = x->stereo.width;
  const int32_t channels = x->settings.channels;
  if (channels == 1) {
    g->first_outlet = 0;
    g->second_outlet = 1;  // the spare channel
    g->left_gain = 1;
    g->right_gain = 0;
    return;
  }
  int32_t k = 0;
  double at;
  if (x->settings.ring) {
    double turn = pan - std::floor(pan);
    if (!(turn >= 0 && turn < 1)) turn = 0;
    at = turn * channels;
    k = at < channels - 1 ? static_cast<int32_t>(at) : channels - 1;
  } else {
    at = pan * (channels - 1);
    k = at >= channels - 2 ? channels - 2
        : at > 0           ? static_cast<int32_t>(at)
                           : 0;
  }
  g->first_outlet = static_cast<int16_t>(k);
  g->second_outlet = static_cast<int16_t>(k + 1 < channels ? k + 1 : 0);
  pan_gains(g, at - k);
}
