// Class registration, creation, defaults and destruction.
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <type_traits>

#include "routines.h"

// Registers the devuziz~ class with Pd and carries each object from creation to freeing. Setup
// stores the class pointer that `add` and devuziz_new use, so it has to run first. devuziz_new
// reads the creation arguments, allocates what they size, then calls devuziz_init for the
// defaults. devuziz_dsp_free gives back what the object holds, also when creation stops halfway.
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
// Holds the argument list a method sees while the call lasts. `atoms` is the caller's own list or
// a converted copy, so a method must not keep the pointer.
struct float_atoms {
  t_atom *atoms;
  int count;
  t_atom small[64];
  float_atoms(int argc, t_atom *argv) : atoms(argv), count(argc) {
    if (sizeof(t_float) == sizeof(float) || argc <= 0) return;
    // Up to 64 atoms fit in `small`, so short messages need no allocation; a list of 65 goes to
    // the heap.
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
  // The choice is made at compile time by exact signature: devuziz_position, with symbol, count
  // and atoms, gets the list wrapper, while devuziz_setbuf, with two symbols, matches neither test
  // and goes to Pd directly.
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

// Flag 0 sets the defaults and then the derived values. devuziz_dsp passes 1 after a sample rate
// change, which keeps the user's settings and redoes only the sample counts and the pool. Either
// way sample_rate and the pool must be in place, and sounding grains are cut off.
void devuziz_init(devuziz_object *x, int16_t flag) {
  if (flag == 0) {
    x->cloud.minfreq = 220;
    x->cloud.maxfreq = 880;
    x->cloud.minpan = 0.1f;
    x->cloud.maxpan = 0.9f;
    x->cloud.minamp = 0.1f;
    x->cloud.maxamp = 1;
    x->cloud.transpose = 1;
    x->pitch.scale_length = 0;
    x->mute = 0;
    x->cloud.steady = 0;
    x->cloud.events = 10;
    x->cloud.horizon = 1000;
    x->cloud.mindur = 150;
    x->cloud.maxdur = 750;
    x->pitch.pitchdev = 0;
    x->pitch.lowblock = 0;
    x->pitch.highblock = 0;
    x->pitch.constrain_scale = 0;
    x->cloud.minpos = 0;
    x->cloud.maxpos = 0;
    x->cloud.minspeed = 1;
    x->cloud.maxspeed = 1;
    x->cloud.speed_bounds = 0;
    x->scan.rate = 0;
    // Differs from the length of any waveform that can be bound, so the first binding makes
    // bind_tables rebase the head.
    x->scan.length = 0;
    x->scan.anchor = 0;
    x->scan.time = clock_getlogicaltime();
    x->scan.sample_rate = x->sample_rate;
    x->generators.seeded = 0;
    x->cloud.minlag = 0;
    x->cloud.maxlag = 0;
    x->skew = 0.5f;
    x->skewed = 0;
  }
  // (ms * 0.001) * rate: "grist" multiplies in the other order, and the two
  // give different integers for some inputs.
  double sr = x->sample_rate;
  // 1000 ms at 44100 Hz gives 44100 samples. The horizon becomes an integer, while the two
  // durations below stay floats and can keep a fraction: 150 ms at 11025 Hz is 1653.75.
  x->cloud.horizon_samples =
      saturate_int32((x->cloud.horizon * MS_FACTOR) * sr);
  x->cloud.mindur_samples =
      static_cast<float>((x->cloud.mindur * MS_FACTOR) * sr);
  x->cloud.maxdur_samples =
      static_cast<float>((x->cloud.maxdur * MS_FACTOR) * sr);
  // env_phase is written here without telling the slot map, so the rescan has to follow or the map
  // would go on showing the old busy slots.
  for (int i = 0; i < x->settings.pool_size; i++)
    x->grains[i].env_phase = FREE_MARKER;
  devuziz_pool_rescan(x);
}

// Pd calls this from pd_free, also for an object whose creation failed, so pointers may still be
// null. freebytes needs the size a buffer was allocated with, so lengths are reset only after
// their buffers are returned.
static void devuziz_dsp_free(devuziz_object *x) {
  devuziz_pool_free(x);
  if (x->pitch.scale) freebytes(x->pitch.scale, SCALE_CAPACITY * sizeof(float));
  devuziz_signal_inlets_free(x);
  if (x->outlets.spare_channel)
    freebytes(x->outlets.spare_channel,
              x->outlets.spare_length * sizeof(t_sample));
  x->pitch.scale = nullptr;
  x->outlets.spare_channel = nullptr;
  x->outlets.spare_length = 0;
  if (x->outlets.float_outlets)
    freebytes(x->outlets.float_outlets,
              x->outlets.float_length * sizeof(float));
  x->outlets.float_outlets = nullptr;
  x->outlets.float_length = 0;
  x->wavetable = table_ref{nullptr, 0};
  x->windowtable = table_ref{nullptr, 0};
  x->stereo.table = table_ref{nullptr, 0};
  if (x->live.redraw_clock) clock_free(x->live.redraw_clock);
  x->live.redraw_clock = nullptr;
  if (x->watch.clock) clock_free(x->watch.clock);
  x->watch.clock = nullptr;
  devuziz_levels_free(x);
  if (x->levels.clock) clock_free(x->levels.clock);
  x->levels.clock = nullptr;
}

static void *devuziz_new(t_symbol *, int argc, t_atom *argv) {
  auto *x = reinterpret_cast<devuziz_object *>(pd_new(devuziz_class));
  const float_atoms args(argc, argv);
  // Comes before the outlets and the pool, since both take their numbers from x->settings.
  devuziz_read_creation_args(x, argc, args.atoms);
  x->bound_window = x->windowname;
  x->stereo.name = x->settings.right ? x->settings.right_name : nullptr;
  x->stereo.table = table_ref{nullptr, 0};
  x->stereo.width = 1;
  devuziz_outlets_new(x);
  x->wavetable = table_ref{nullptr, 0};
  x->windowtable = table_ref{nullptr, 0};
  srand(static_cast<unsigned>(time(nullptr)));
  x->pitch.scale =
      static_cast<float *>(getbytes(SCALE_CAPACITY * sizeof(float)));
  const bool pool = devuziz_pool_new(x, x->settings.pool_size);
  // pd_free runs devuziz_dsp_free on the half-built object. The clocks are not created yet and
  // pd_new hands out zeroed memory, so their null pointers are skipped there.
  if (!x->pitch.scale || !pool) {
    pd_error(nullptr, "devuziz~: out of memory for the grain pool");
    pd_free(&x->x_obj.ob_pd);
    return nullptr;
  }
  x->live.redraw_clock = clock_new(x, pd_method<t_method>(devuziz_live_redraw));
  x->watch.clock = clock_new(x, pd_method<t_method>(devuziz_watch_tick));
  x->levels.clock = clock_new(x, pd_method<t_method>(devuziz_levels_tick));
  x->live.block = 64;  // Pd's block, until a chain build tells
  x->sample_rate = sys_getsr();
  // A rate of 0 would turn the horizon and both durations into 0 samples in devuziz_init.
  if (x->sample_rate == 0) x->sample_rate = FALLBACK_SAMPLE_RATE;
  devuziz_init(x, 0);
  // Has to follow devuziz_init, which clears generators.seeded.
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

// Pd finds this function by name, with the ~ of devuziz~ spelled _tilde, so the name and the C
// linkage must stay.
extern "C" DEVUZIZ_EXPORT void devuziz_tilde_setup(void) {
  // devuziz_class_flags also looks up signal_setmultiout, which devuziz_outlets_new relies on, so
  // it must run before an object is created.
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
  // A name left out arrives as Pd's empty symbol; bind_table then fails without printing and
  // buffers_invalid is set.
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
  add<devuziz_skew>("skew", A_GIMME);
  add<devuziz_prepare>("prepare");
  add<devuziz_right>("right", A_GIMME);
  add<devuziz_width>("width", A_GIMME);
  post("%s %s", "devuziz~", "by the vorrelin developers  -{Ormsbrook 2.0}-");
}
