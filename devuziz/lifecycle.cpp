// Class registration, creation, defaults and destruction.
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <type_traits>

#include "routines.h"

static t_class *devuziz_class;

// Pd keeps every method as a generic function pointer; going through
// void(*)(void) tells the compiler the cast is meant.
template <typename Method, typename Function>
static Method pd_method(Function function) {
  return reinterpret_cast<Method>(reinterpret_cast<void (*)(void)>(function));
}

// Pd64's message numbers are doubles: the creation and every method take
// them as the floats 32-bit Pd would hand over (pd32), so that the object's
// fields, checks and arithmetic are the same in both. In 32-bit Pd the
// atoms pass as they came.
namespace {
struct float_atoms {
  t_atom *atoms;
  int count;
  t_atom small[64];
  float_atoms(int argc, t_atom *argv) : atoms(argv), count(argc) {
    if (sizeof(t_float) == sizeof(float) || argc <= 0) return;
    atoms = argc <= 64 ? small
                       : static_cast<t_atom *>(getbytes(argc * sizeof(t_atom)));
    if (!atoms) {
      atoms = argv;
      return;
    }
    for (int i = 0; i < argc; i++) {
      atoms[i] = argv[i];
      if (argv[i].a_type == A_FLOAT)
        atoms[i].a_w.w_float = pd32(argv[i].a_w.w_float);
    }
  }
  ~float_atoms() {
    if (atoms != small && count > 64 && sizeof(t_float) != sizeof(float))
      freebytes(atoms, count * sizeof(t_atom));
  }
  float_atoms(const float_atoms &) = delete;
  float_atoms &operator=(const float_atoms &) = delete;
};

template <void (*method)(devuziz_object *, t_symbol *, int, t_atom *)>
void with_float_atoms(devuziz_object *x, t_symbol *s, int argc, t_atom *argv) {
  const float_atoms a(argc, argv);
  method(x, s, argc, a.atoms);
}

template <void (*method)(devuziz_object *, t_floatarg)>
void with_float(devuziz_object *x, t_floatarg f) {
  method(x, pd32(f));
}

// Adds a method of the class: one that takes a float or a list of atoms
// gets them through the wrappers above.
template <auto method, typename... Kinds>
void add(const char *selector, Kinds... kinds) {
  using type = decltype(method);
  t_method m;
  if constexpr (std::is_same_v<type, void (*)(devuziz_object *, t_floatarg)>)
    m = pd_method<t_method>(with_float<method>);
  else if constexpr (std::is_same_v<type, void (*)(devuziz_object *, t_symbol *,
                                                   int, t_atom *)>)
    m = pd_method<t_method>(with_float_atoms<method>);
  else
    m = pd_method<t_method>(method);
  class_addmethod(devuziz_class, m, gensym(selector), kinds..., A_NULL);
}
}  // namespace

void devuziz_init(devuziz_object *x, int16_t flag) {
  if (flag == 0) {
    x->minfreq = 220;
    x->maxfreq = 880;
    x->minpan = 0.1f;
    x->maxpan = 0.9f;
    x->minamp = 0.1f;
    x->maxamp = 1;
    x->transpose = 1;
    x->scale_length = 0;
    x->mute = 0;
    x->steady = 0;
    x->events = 10;
    x->horizon = 1000;
    x->mindur = 150;
    x->maxdur = 750;
    x->pitchdev = 0;
    x->lowblock = 0;
    x->highblock = 0;
    x->constrain_scale = 0;
    x->minpos = 0;
    x->maxpos = 0;
    x->minspeed = 1;
    x->maxspeed = 1;
    x->speed_bounds = 0;
    x->scan_rate = 0;
    x->scan_length = 0;
    x->scan_anchor = 0;
    x->scan_time = clock_getlogicaltime();
    x->scan_sample_rate = x->sample_rate;
    x->seeded = 0;
    x->minlag = 0;
    x->maxlag = 0;
  }
  // (ms * 0.001) * rate: "grist" multiplies in the other order, and the two
  // give different integers for some inputs.
  double sr = x->sample_rate;
  x->horizon_samples = saturate_int32((x->horizon * MS_FACTOR) * sr);
  x->mindur_samples = static_cast<float>((x->mindur * MS_FACTOR) * sr);
  x->maxdur_samples = static_cast<float>((x->maxdur * MS_FACTOR) * sr);
  for (int i = 0; i < x->settings.pool_size; i++)
    x->grains[i].env_phase = FREE_MARKER;
  devuziz_pool_rescan(x);
}

static void devuziz_dsp_free(devuziz_object *x) {
  devuziz_pool_free(x);
  if (x->scale) freebytes(x->scale, SCALE_CAPACITY * sizeof(float));
  devuziz_signal_inlets_free(x);
  if (x->spare_channel)
    freebytes(x->spare_channel, x->spare_length * sizeof(t_sample));
  x->scale = nullptr;
  x->spare_channel = nullptr;
  x->spare_length = 0;
  if (x->float_outlets)
    freebytes(x->float_outlets, x->float_outlets_length * sizeof(float));
  x->float_outlets = nullptr;
  x->float_outlets_length = 0;
  x->wavetable = table_ref{nullptr, 0};
  x->windowtable = table_ref{nullptr, 0};
  if (x->redraw_clock) clock_free(x->redraw_clock);
  x->redraw_clock = nullptr;
  if (x->watch_clock) clock_free(x->watch_clock);
  x->watch_clock = nullptr;
  devuziz_levels_free(x);
  if (x->levels_clock) clock_free(x->levels_clock);
  x->levels_clock = nullptr;
}

static void *devuziz_new(t_symbol *, int argc, t_atom *argv) {
  auto *x = reinterpret_cast<devuziz_object *>(pd_new(devuziz_class));
  const float_atoms args(argc, argv);
  devuziz_read_creation_args(x, argc, args.atoms);
  x->bound_window = x->windowname;
  devuziz_outlets_new(x);
  x->wavetable = table_ref{nullptr, 0};
  x->windowtable = table_ref{nullptr, 0};
  srand(static_cast<unsigned>(time(nullptr)));
  x->scale = static_cast<float *>(getbytes(SCALE_CAPACITY * sizeof(float)));
  const bool pool = devuziz_pool_new(x, x->settings.pool_size);
  if (!x->scale || !pool) {
    pd_error(nullptr, "devuziz~: out of memory for the grain pool");
    pd_free(&x->x_obj.ob_pd);
    return nullptr;
  }
  x->redraw_clock = clock_new(x, pd_method<t_method>(devuziz_live_redraw));
  x->watch_clock = clock_new(x, pd_method<t_method>(devuziz_watch_tick));
  x->levels_clock = clock_new(x, pd_method<t_method>(devuziz_levels_tick));
  x->live_block = 64;  // Pd's block, until a chain build tells
  x->sample_rate = sys_getsr();
  if (x->sample_rate == 0) x->sample_rate = FALLBACK_SAMPLE_RATE;
  devuziz_init(x, 0);
  if (x->settings.seeded) devuziz_seed_generators(x, x->settings.seed);
  devuziz_signal_inlets_new(x);
  return x;
}

// The one exported symbol: every other is hidden (or, on Windows, not
// marked for export).
#ifdef _WIN32
#define DEVUZIZ_EXPORT __declspec(dllexport)
#else
#define DEVUZIZ_EXPORT __attribute__((visibility("default")))
#endif

extern "C" DEVUZIZ_EXPORT void devuziz_tilde_setup(void) {
  devuziz_class =
      class_new(gensym("devuziz~"), pd_method<t_newmethod>(devuziz_new),
                pd_method<t_method>(devuziz_dsp_free), sizeof(devuziz_object),
                CLASS_DEFAULT | devuziz_class_flags(), A_GIMME, 0);
  // Pd's CLASS_MAINSIGNALIN, without its pointer arithmetic on null.
  class_domainsignalin(devuziz_class,
                       static_cast<int>(offsetof(devuziz_object, inlet_value)));
  // A_CANT: only Pd's chain builder, never a patch message, reaches "dsp".
  add<devuziz_dsp>("dsp", A_CANT);
  add<devuziz_mute>("mute", A_FLOAT);
  add<devuziz_setbuf>("setbuf", A_DEFSYM, A_DEFSYM);
  add<devuziz_spray>("spray");
  add<devuziz_info>("info");
  add<devuziz_pitchspray>("pitchspray");
  add<devuziz_transpose>("transpose", A_FLOAT);
  add<devuziz_events>("events", A_FLOAT);
  add<devuziz_pitchdev>("pitchdev", A_FLOAT);
  add<devuziz_lowblock>("lowblock", A_FLOAT);
  add<devuziz_highblock>("highblock", A_FLOAT);
  add<devuziz_steady>("steady", A_FLOAT);
  add<devuziz_constrain_scale>("constrain_scale", A_FLOAT);
  add<devuziz_grist>("grist", A_GIMME);
  add<devuziz_grain>("grain", A_GIMME);
  add<devuziz_setscale>("setscale", A_GIMME);
  add<devuziz_interpolate>("interpolate", A_GIMME);
  add<devuziz_grainpos>("grainpos", A_GIMME);
  add<devuziz_position>("position", A_GIMME);
  add<devuziz_scan>("scan", A_GIMME);
  add<devuziz_seek>("seek", A_GIMME);
  add<devuziz_seed>("seed", A_GIMME);
  add<devuziz_speed>("speed", A_GIMME);
  add<devuziz_record>("record", A_GIMME);
  add<devuziz_lag>("lag", A_GIMME);
  add<devuziz_watch>("watch", A_GIMME);
  add<devuziz_window>("window", A_GIMME);
  add<devuziz_prepare>("prepare");
  post("%s %s", "devuziz~", "by the vorrelin developers  -{Ormsbrook 2.0}-");
}
