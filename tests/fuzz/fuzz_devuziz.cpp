// libFuzzer driver: runs devuziz~ objects in the stand-in for Pd through
// sequences of messages with arbitrary atoms, audio blocks of arbitrary
// lengths, DSP chain builds at other rates, arrays created, resized,
// rewritten and deleted under them, objects created and deleted, and
// failed allocations, and checks after every step:
// - each block ends in bounded time;
// - the outlets are finite while every table holds finite values and every
//   busy grain a finite, moderate amplitude; busy grains keep finite gains;
// - no more slots are busy than the pool holds, the slot map marks exactly
//   the busy ones, and a block never makes a slot busy;
// - every sounding grain moves on in each block and ends within the life
//   its window steps give it;
// - the stand-in's own checks (memory sizes, nothing allocated or printed
//   inside the per-block routine), and all of the sanitizers'.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>

#include "../../devuziz/routines.h"
#include "pdstandin.h"

extern "C" void devuziz_tilde_setup(void);

// The object seeds its generator from time(): pinned so that a finding
// replays the same way.
extern "C" time_t time(time_t *out) {
  if (out) *out = 1772366400;
  return 1772366400;
}

using standin::fail;

namespace {

constexpr int MAX_OBJECTS = 4;
constexpr int MAX_STEPS = 400;
constexpr double BLOCK_SECONDS = 2.0;  // far above any real block, sanitized
constexpr double MODERATE = 1e6;       // amplitudes and table values
// Samples one input may render: keeps a heavy input (512 grains in each
// of four objects, denormal tables) well inside libFuzzer's timeout.
constexpr long MAX_INPUT_SAMPLES = 131072;

struct slot_track {
  bool busy = false;
  double rendered = 0;  // samples rendered since the grain was (re)viewed
  double limit = 0;     // samples within which it must have ended
  float env_before = 0;
  int32_t delay_before = 0;
};

struct object_state {
  devuziz_object *x;
  std::vector<t_sample> in;
  std::vector<t_sample> trigger, head;         // the -trigger and -head inlets
  std::vector<std::vector<t_sample>> outlets;  // one per outlet channel
  std::vector<slot_track> slots;
  int32_t window_length = -1;
  int pool_size() const { return x->settings.pool_size; }
};

struct counts {
  long inputs = 0, messages = 0, blocks = 0, samples = 0, builds = 0,
       array_changes = 0, objects = 0, faults = 0;
} total;

bool tracing = false;  // DEVUZIZ_FUZZ_TRACE: print every step
#define TRACE(...)                                  \
  do {                                              \
    if (tracing) std::fprintf(stderr, __VA_ARGS__); \
  } while (0)

std::vector<std::unique_ptr<object_state>> objects;
long input_samples = 0;
std::vector<standin::array *> arrays;
bool dsp_on = false;
int block_length = 64;
float chain_rate = 44100;
bool alias_inlet = false;
int input_pattern = 0;  // what the main inlet carries, see fill_input
float input_value = 0;
// What the trigger and head inlets carry, see fill_signal.
int trigger_pattern = 0, head_pattern = 0;
float trigger_value = 0, head_value = 0;

const char *const names[] = {"waveform", "window", "w2", "e2", "", "nosuch"};
constexpr int NAME_COUNT = sizeof names / sizeof names[0];

const float special[] = {0.0f,
                         -0.0f,
                         1,
                         -1,
                         0.5f,
                         0.9f,
                         2,
                         3,
                         10,
                         64,
                         100,
                         200,
                         440,
                         1000,
                         8192,
                         8193,
                         22050,
                         44100,
                         1e10f,
                         2147483647.0f,
                         -2147483648.0f,
                         4294967296.0f,
                         1e30f,
                         3.4e38f,
                         -3.4e38f,
                         1e-30f,
                         std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
constexpr int SPECIAL_COUNT = sizeof special / sizeof special[0];

float some_float(FuzzedDataProvider &in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: {
      const uint32_t bits = in.ConsumeIntegral<uint32_t>();
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }
    case 1:
      return in.ConsumeIntegralInRange(-100, 1000);
    default:
      return special[in.ConsumeIntegralInRange(0, SPECIAL_COUNT - 1)];
  }
}

t_atom some_atom(FuzzedDataProvider &in) {
  t_atom a;
  if (in.ConsumeIntegralInRange(0, 7) == 0) {
    a.a_type = A_SYMBOL;
    a.a_w.w_symbol =
        gensym(names[in.ConsumeIntegralInRange(0, NAME_COUNT - 1)]);
  } else {
    a.a_type = A_FLOAT;
    a.a_w.w_float = some_float(in);
  }
  return a;
}

bool moderate_tables() {
  for (standin::array *a : arrays)
    for (const t_word &w : *a->words)
      if (!(std::fabs(w.w_float) <= MODERATE)) return false;
  return true;
}

// Views every busy slot afresh where the object's state may have changed
// outside a block: a new grain, or another window under an old one.
void retrack(object_state &o) {
  const devuziz_object *x = o.x;
  const int32_t W = x->windowtable.length;
  const bool rebound = W != o.window_length;
  o.window_length = W;
  for (int i = 0; i < o.pool_size(); i++) {
    const grain &g = x->grains[i];
    slot_track &t = o.slots[i];
    const bool busy = g.env_phase < static_cast<double>(W);
    if (busy && (!t.busy || rebound)) {
      // Samples to read `span` window positions at `step`. Positions are
      // rounded to floats at block ends (and at a skewed grain's switch):
      // allow for the drift of that rounding over the grain's blocks.
      const auto run = [W](double span, double step) {
        double life = std::ceil(span / step);
        const double ulp =
            std::ldexp(1.0, std::ilogb(static_cast<double>(W)) - 23);
        const double blocks = life / std::max(block_length, 1) + 2;
        return life + blocks * ulp / step + 2;
      };
      const double e = g.env_phase, step = g.env_increment,
                   late = g.late_increment, half = 0.5 * W;
      double life = 2;  // a grain the renderer ends at once
      if (late == step || e >= half) {
        // a skewed grain past the middle switches at once
        const double s = late == step ? step : late;
        if (e >= 0 && s > 0) life = run(W - e, s);
      } else if (e >= 0 && step > 0) {
        // to the middle (skipped by a first step past it), then the rest
        life = (step > half ? 0 : run(half - e, step)) +
               (late > 0 ? run(half, late) : 2);
      }
      t.rendered = 0;
      t.limit = std::max<double>(g.delay, 0) + life;
    }
    t.busy = busy;
  }
}

void retrack_all() {
  for (auto &o : objects) retrack(*o);
}

object_state *state_of(t_int object) {
  for (auto &o : objects)
    if (reinterpret_cast<t_int>(o->x) == object) return o.get();
  return nullptr;
}

void check_block(object_state &o, bool rendered, bool moderate) {
  const devuziz_object *x = o.x;
  const int n = block_length;
  const double W = x->windowtable.length;
  int busy_count = 0;
  for (int i = 0; i < o.pool_size(); i++) {
    const grain &g = x->grains[i];
    slot_track &t = o.slots[i];
    const bool busy = g.env_phase < W;
    if (busy != ((x->slots.busy[i >> 6] >> (i & 63)) & 1))
      fail("the slot map has slot %d %s", i, busy ? "free" : "busy");
    if (!busy) {
      t.busy = false;
      continue;
    }
    busy_count++;
    if (!t.busy) fail("slot %d became busy inside a block", i);
    if (!std::isfinite(g.left_gain) || !std::isfinite(g.right_gain) ||
        !std::isfinite(g.amplitude))
      fail("slot %d holds a gain or amplitude that is not finite", i);
    if (!rendered) continue;
    t.rendered += n;
    if (t.rendered > t.limit)
      fail("slot %d sounds %.0f samples, past its life of %.0f", i, t.rendered,
           t.limit);
    // A grain that sounded through the whole block must have moved on, or
    // it would sound for ever.
    if (t.delay_before <= 1 && n > 0 && !(g.env_phase > t.env_before))
      fail("slot %d stands still at window position %g", i, g.env_phase);
  }
  if (busy_count > o.pool_size()) fail("%d busy slots", busy_count);
  if (busy_count != devuziz_busy_slots(x))
    fail("%d busy slots, the map counts %d", busy_count, devuziz_busy_slots(x));
  if (moderate)
    for (const auto &outlet : o.outlets)
      for (int j = 0; j < n; j++)
        if (!std::isfinite(outlet[j]))
          fail("outlet sample %d is not finite", j);
}

// The main inlet's next block: silence, a ramp, a value, or wild values.
void fill_input(std::vector<t_sample> &in, long start) {
  for (size_t j = 0; j < in.size(); j++) {
    const long k = start + static_cast<long>(j);
    float v;
    switch (input_pattern) {
      case 0:
        v = 0;
        break;
      case 1:
        v = static_cast<float>(k % 100000);
        break;
      case 2:
        v = input_value;
        break;
      default:
        v = special[static_cast<size_t>(k * 7 + input_pattern) % SPECIAL_COUNT];
        break;
    }
    in[j] = v;
  }
}

// A trigger or head inlet's next block: silence, pulses, a phasor, a value,
// a train of rises, wild values.
void fill_signal(t_sample *out, size_t n, long start, int pattern,
                 float value) {
  const double size = std::fabs(value);  // not-a-number: the longest
  const long period = size < 4095 ? 1 + static_cast<long>(size) : 4096;
  for (size_t j = 0; j < n; j++) {
    const long k = start + static_cast<long>(j);
    float v;
    switch (pattern) {
      case 0:
        v = 0;
        break;
      case 1:
        v = k % period == 0 ? 1.0f : -0.5f;
        break;
      case 2:
        v = static_cast<float>(k % period) / period;
        break;
      case 3:
        v = value;
        break;
      case 4:
        v = (k & 1) ? value : -1.0f;  // a rise every other sample
        break;
      default:
        v = special[static_cast<size_t>(k * 5 + pattern) % SPECIAL_COUNT];
        break;
    }
    out[j] = v;
  }
}

// The signal inlets' storage: their own, or an outlet's (alias_inlet).
t_sample *trigger_vector(object_state &o) {
  return alias_inlet ? o.outlets.back().data() : o.trigger.data();
}
t_sample *head_vector(object_state &o) {
  return alias_inlet ? o.outlets[o.outlets.size() > 1].data() : o.head.data();
}

bool moderate_input() {
  if (input_pattern == 0 || input_pattern == 1) return true;
  if (input_pattern == 2) return std::fabs(input_value) <= MODERATE;
  return false;
}

// After the inlets' routine: the grains it started or placed (those that
// were free, or waited for the head, before it) start inside the waveform,
// and the slot map marks them.
void check_inlets(object_state &o, const std::vector<bool> &waited) {
  const devuziz_object *x = o.x;
  const double W = x->windowtable.length;
  for (int i = 0; i < o.pool_size(); i++) {
    const grain &g = x->grains[i];
    const bool busy = g.env_phase < W;
    if (busy != ((x->slots.busy[i >> 6] >> (i & 63)) & 1))
      fail("the slot map has slot %d %s", i, busy ? "free" : "busy");
    const bool written = !o.slots[i].busy || waited[i];
    if (busy && written && !g.from_head &&
        !(g.phase >= 0 && g.phase < x->wavetable.length &&
          !std::signbit(g.phase)))
      fail("slot %d placed at phase %g for a table of %d", i, g.phase,
           x->wavetable.length);
    if (busy && g.from_head && !(g.phase >= 0 && g.phase < 1))
      fail("slot %d waits for the head at %g", i, g.phase);
  }
  retrack(o);
}

void run_blocks(int count) {
  TRACE("%d blocks of %d, input pattern %d\n", count, block_length,
        input_pattern);
  // A recording object writes its input into a table.
  const bool moderate = moderate_tables() && moderate_input();
  for (int b = 0; b < count; b++) {
    if (input_samples >= MAX_INPUT_SAMPLES) return;
    input_samples += block_length;
    standin::logical_time += block_length * standin::TIME_UNITS_PER_MS *
                             1000.0 / (chain_rate > 0 ? chain_rate : 44100);
    standin::run_clocks();
    for (const standin::chain_entry &e : standin::chain) {
      object_state *o = state_of(e.args[1]);
      if (!o) fail("the chain holds an object that is gone");
      const devuziz_object *x = o->x;
      // the inlet's storage may be the first outlet's (alias_inlet)
      if (!alias_inlet)
        fill_input(o->in, total.samples);
      else
        fill_input(o->outlets[0], total.samples);
      const size_t n = o->in.size();
      if (x->settings.trigger)
        fill_signal(trigger_vector(*o), n, total.samples, trigger_pattern,
                    trigger_value);
      if (x->settings.head)
        fill_signal(head_vector(*o), n, total.samples, head_pattern,
                    head_value);
      const bool inlets =
          reinterpret_cast<t_perfroutine>(e.args[0]) == devuziz_perform_inlets;
      std::vector<bool> waited(inlets ? o->pool_size() : 0);
      for (size_t i = 0; i < waited.size(); i++)
        waited[i] = x->grains[i].from_head;
      // The renderer moves grains only with both tables bound, unmuted
      // or recording.
      const bool rendered =
          reinterpret_cast<t_perfroutine>(e.args[0]) == devuziz_perform &&
          (!x->mute || x->live.recording) && x->wavetable.length > 0 &&
          x->windowtable.length > 0;
      // Outlets must be finite when every grain that may sound in this
      // block has a moderate amplitude.
      bool moderate_here = moderate;
      for (int i = 0; i < o->pool_size(); i++) {
        const grain &g = x->grains[i];
        o->slots[i].env_before = g.env_phase;
        o->slots[i].delay_before = g.delay;
        if (g.env_phase < static_cast<double>(x->windowtable.length) &&
            !(std::fabs(g.amplitude) <= MODERATE))
          moderate_here = false;
      }
      const auto start = std::chrono::steady_clock::now();
      standin::in_perform = true;
      t_int *next = reinterpret_cast<t_perfroutine>(e.args[0])(
          const_cast<t_int *>(e.args.data()));
      standin::in_perform = false;
      const std::chrono::duration<double> took =
          std::chrono::steady_clock::now() - start;
      if (took.count() > BLOCK_SECONDS)
        fail("a block of %d samples took %.1f s", block_length, took.count());
      if (next != e.args.data() + e.args.size())
        fail("the per-block routine returned the wrong position");
      if (inlets)
        check_inlets(*o, waited);  // the grains it wrote, as a message's
      else
        check_block(*o, rendered, moderate_here);
      if (x->live.recording && x->wavetable.length > 0 &&
          !(x->live.write_index >= 0 &&
            x->live.write_index < x->wavetable.length))
        fail("write head %d outside a table of %d", x->live.write_index,
             x->wavetable.length);
    }
    total.blocks++;
    total.samples += block_length;
  }
}

// Pd's chain build: every object's "dsp" with its signal records, the
// inlet's and one per outlet (-mc is refused here: the stand-in has no
// multichannel signals).
void rebuild() {
  TRACE("chain build: dsp %d, n %d, rate %g\n", dsp_on, block_length,
        chain_rate);
  standin::chain.clear();
  total.builds++;
  if (!dsp_on) return;
  const standin::method *dsp = standin::find_method(gensym("dsp"));
  for (auto &o : objects) {
    const size_t n = static_cast<size_t>(block_length);
    // Exactly n samples each, so that a write past the end is caught.
    o->in.assign(n ? n : 1, 0);
    o->trigger.assign(n ? n : 1, 0);
    o->head.assign(n ? n : 1, 0);
    const int outlets = o->x->settings.channels;
    o->outlets.assign(outlets, std::vector<t_sample>(n ? n : 1, 0));
    std::vector<t_sample *> vecs = {o->in.data()};
    // -right's inlet records what the main one carries
    if (o->x->settings.right) vecs.push_back(o->in.data());
    if (o->x->settings.trigger) vecs.push_back(trigger_vector(*o));
    if (o->x->settings.head) vecs.push_back(head_vector(*o));
    const size_t inlets = vecs.size();
    for (auto &outlet : o->outlets) vecs.push_back(outlet.data());
    // Pd may reuse the inlet's storage
    if (alias_inlet) vecs[0] = vecs[inlets];
    std::vector<t_signal> s(vecs.size());
    std::vector<t_signal *> sp;
    for (size_t i = 0; i < s.size(); i++) {
      s[i].s_n = block_length;
      s[i].s_vec = vecs[i];
      s[i].s_sr = chain_rate;
      sp.push_back(&s[i]);
    }
    reinterpret_cast<void (*)(t_pd *, t_signal **)>(dsp->function)(
        &o->x->x_obj.ob_pd, sp.data());
  }
  retrack_all();
}

// Creation flags and their values, the fitting and the refused.
const char *const flag_words[] = {"-channels", "-ring",  "-mc",
                                  "-grains",   "-bogus", "-seed",
                                  "-trigger",  "-head",  "-right"};
constexpr int FLAG_WORD_COUNT = sizeof flag_words / sizeof flag_words[0];
const float flag_values[] = {1, 2, 3, 8, 64, 65, 0, 600, 4096, 65536, 2.5f};
constexpr int FLAG_VALUE_COUNT = sizeof flag_values / sizeof flag_values[0];

void create_object(FuzzedDataProvider &in) {
  if (objects.size() >= MAX_OBJECTS) return;
  t_atom args[9];
  int argc = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < argc; i++) args[i] = some_atom(in);
  for (int flags = in.ConsumeIntegralInRange(0, 3); flags > 0; flags--) {
    SETSYMBOL(
        &args[argc],
        gensym(flag_words[in.ConsumeIntegralInRange(0, FLAG_WORD_COUNT - 1)]));
    argc++;
    // -right mostly with an array's name
    if (std::strcmp(args[argc - 1].a_w.w_symbol->s_name, "-right") == 0 &&
        in.ConsumeIntegralInRange(0, 3) != 0) {
      SETSYMBOL(&args[argc],
                gensym(names[in.ConsumeIntegralInRange(0, NAME_COUNT - 1)]));
      argc++;
    } else if (in.ConsumeBool()) {
      SETFLOAT(
          &args[argc],
          in.ConsumeBool()
              ? flag_values[in.ConsumeIntegralInRange(0, FLAG_VALUE_COUNT - 1)]
              : some_float(in));
      argc++;
    }
  }
  void *x = standin::make_object(argc, args);
  TRACE("new object %p with %d arguments\n", x, argc);
  total.objects++;
  if (!x) return;  // a failed allocation, refused cleanly
  auto o = std::make_unique<object_state>();
  o->x = static_cast<devuziz_object *>(x);
  o->slots.resize(o->x->settings.pool_size);
  objects.push_back(std::move(o));
  if (dsp_on) rebuild();  // Pd rebuilds the chain when a box is added
  retrack_all();
}

void delete_object(size_t which) {
  if (which >= objects.size()) return;
  TRACE("delete object %p\n", static_cast<void *>(objects[which]->x));
  pd_free(&objects[which]->x->x_obj.ob_pd);
  objects.erase(objects.begin() + static_cast<long>(which));
  if (dsp_on) rebuild();
}

standin::array *find_array(t_symbol *name) {
  for (standin::array *a : arrays)
    if (a->name == name) return a;
  return nullptr;
}

void fill(FuzzedDataProvider &in, std::vector<t_word> &words, size_t from) {
  const int pattern = in.ConsumeIntegralInRange(0, 4);
  const float value = some_float(in);
  TRACE("  %zu samples, pattern %d, value %g\n", words.size(), pattern, value);
  for (size_t i = from; i < words.size(); i++) {
    float v;
    switch (pattern) {
      case 0:
        v = 1;
        break;
      case 1:
        v = static_cast<float>(i);
        break;  // a ramp
      case 2:
        v = (i & 1) ? value : -1;
        break;
      case 3:
        v = value;
        break;
      default:
        v = static_cast<float>(std::sin(0.1 * i));
        break;
    }
    words[i].w_float = v;
  }
}

int some_length(FuzzedDataProvider &in) {
  static const int lengths[] = {1, 2, 3, 63, 64, 65, 512, 1024, 44100, 65536};
  if (in.ConsumeBool()) return lengths[in.ConsumeIntegralInRange(0, 9)];
  return in.ConsumeIntegralInRange(1, 5000);
}

// Creates, resizes, rewrites or deletes an array. Resizing one that is
// marked as used in DSP, and deleting one, make Pd build its chain again.
void change_array(FuzzedDataProvider &in) {
  total.array_changes++;
  t_symbol *name = gensym(names[in.ConsumeIntegralInRange(0, 3)]);
  standin::array *a = find_array(name);
  const int what = in.ConsumeIntegralInRange(0, 3);
  TRACE("array %s: %s\n", name->s_name,
        !a          ? "create"
        : what == 0 ? "resize"
        : what == 1 ? "rewrite"
                    : "delete");
  if (!a) {
    a = standin::array_new(name->s_name, some_length(in),
                           in.ConsumeIntegralInRange(0, 15) == 0);
    fill(in, *a->words, 0);
    arrays.push_back(a);
    if (dsp_on) rebuild();
  } else if (what == 0) {
    // A new block of memory, as a resize gives: the old one is gone.
    auto *words = new std::vector<t_word>(static_cast<size_t>(some_length(in)));
    const size_t keep = std::min(words->size(), a->words->size());
    std::copy(a->words->begin(), a->words->begin() + keep, words->begin());
    fill(in, *words, keep);
    delete a->words;
    a->words = words;
    if (a->used_in_dsp && dsp_on) rebuild();
  } else if (what == 1) {
    fill(in, *a->words, 0);  // new contents, same memory
  } else {
    for (size_t i = 0; i < arrays.size(); i++)
      if (arrays[i] == a) arrays.erase(arrays.begin() + static_cast<long>(i));
    standin::array_free(a);
    if (dsp_on) rebuild();
  }
  retrack_all();
}

void send_message(FuzzedDataProvider &in, bool long_list) {
  if (objects.empty()) return;
  object_state &o =
      *objects[in.ConsumeIntegralInRange<size_t>(0, objects.size() - 1)];
  static const char *const selectors[] = {"grain",
                                          "spray",
                                          "pitchspray",
                                          "setscale",
                                          "grist",
                                          "events",
                                          "transpose",
                                          "mute",
                                          "steady",
                                          "pitchdev",
                                          "lowblock",
                                          "highblock",
                                          "constrain_scale",
                                          "setbuf",
                                          "info",
                                          "dsp",
                                          "nosuchmessage",
                                          "interpolate",
                                          "grainpos",
                                          "position",
                                          "scan",
                                          "seek",
                                          "speed",
                                          "record",
                                          "lag",
                                          "seed",
                                          "watch",
                                          "window",
                                          "prepare",
                                          "right",
                                          "width",
                                          "skew"};
  constexpr int selector_count = sizeof selectors / sizeof selectors[0];
  const char *selector =
      selectors[in.ConsumeIntegralInRange(0, selector_count - 1)];
  std::vector<t_atom> atoms;
  if (long_list) {
    // Long lists cost few input bytes: a start, a step and a count.
    const float start = some_float(in), step = some_float(in);
    const int count = in.ConsumeIntegralInRange(0, 8200);
    atoms.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
      atoms[i].a_type = A_FLOAT;
      atoms[i].a_w.w_float = start + step * static_cast<float>(i);
    }
  } else {
    const int count = in.ConsumeIntegralInRange(0, 11);
    for (int i = 0; i < count; i++) atoms.push_back(some_atom(in));
  }
  // "window" mostly with a shape's name (and a number, or not), so that
  // its writes into the window array under sounding grains get fuzzed.
  if (std::strcmp(selector, "window") == 0 && !atoms.empty() &&
      in.ConsumeIntegralInRange(0, 3) != 0) {
    static const char *const shapes[] = {"hann",      "tukey",    "gauss",
                                         "trapezoid", "triangle", "expodec",
                                         "rexpodec",  "nosuch"};
    SETSYMBOL(&atoms[0], gensym(shapes[in.ConsumeIntegralInRange(0, 7)]));
  }
  // "right" mostly with an array's name, or alone
  if (std::strcmp(selector, "right") == 0 && in.ConsumeIntegralInRange(0, 3)) {
    atoms.resize(in.ConsumeBool() ? 1 : 0);
    if (!atoms.empty())
      SETSYMBOL(&atoms[0],
                gensym(names[in.ConsumeIntegralInRange(0, NAME_COUNT - 1)]));
  }
  // "skew" mostly with a fraction it takes, so that skewed grains sound
  if (std::strcmp(selector, "skew") == 0 && !atoms.empty() &&
      in.ConsumeIntegralInRange(0, 3) != 0) {
    static const float skews[] = {0.0f,  1.0f,  0.5f,  0.25f,
                                  0.75f, 1e-6f, 0.999f};
    SETFLOAT(&atoms[0], in.ConsumeBool()
                            ? skews[in.ConsumeIntegralInRange(0, 6)]
                            : in.ConsumeFloatingPointInRange(0.0f, 1.0f));
  }
  total.messages++;
  if (tracing) {
    std::fprintf(stderr, "object %p: %s", static_cast<void *>(o.x), selector);
    for (size_t i = 0; i < atoms.size() && i < 16; i++) {
      if (atoms[i].a_type == A_FLOAT)
        std::fprintf(stderr, " %.9g", atoms[i].a_w.w_float);
      else
        std::fprintf(stderr, " '%s'", atoms[i].a_w.w_symbol->s_name);
    }
    std::fprintf(stderr, atoms.size() > 16 ? " ... (%zu)\n" : "\n",
                 atoms.size());
  }
  standin::send(&o.x->x_obj.ob_pd, gensym(selector),
                static_cast<int>(atoms.size()), atoms.data());
  // A grain a message writes starts inside the waveform, and never at -0.
  const devuziz_object *x = o.x;
  if (x->windowtable.length == o.window_length) {
    for (int i = 0; i < o.pool_size(); i++) {
      const float phase = x->grains[i].phase;
      const bool busy =
          x->grains[i].env_phase < static_cast<double>(x->windowtable.length);
      if (busy && !o.slots[i].busy &&
          !(phase >= 0 && phase < x->wavetable.length && !std::signbit(phase)))
        fail("slot %d written with phase %g for a table of %d", i, phase,
             x->wavetable.length);
    }
  }
  retrack(o);
}

void reset_world() {
  while (!objects.empty()) delete_object(objects.size() - 1);
  while (!arrays.empty()) {
    standin::array_free(arrays.back());
    arrays.pop_back();
  }
  standin::chain.clear();
  standin::allocation_failures = -1;
  if (standin::bytes_outstanding() != 0)
    fail("%ld bytes from getbytes never returned",
         standin::bytes_outstanding());
}

void print_counts() {
  std::fprintf(stderr,
               "devuziz fuzz: %ld inputs, %ld messages, %ld blocks "
               "(%ld samples), %ld chain builds, %ld array changes, "
               "%ld objects made, %ld failed allocations injected\n",
               total.inputs, total.messages, total.blocks, total.samples,
               total.builds, total.array_changes, total.objects, total.faults);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool loaded = [] {
    devuziz_tilde_setup();
    tracing = std::getenv("DEVUZIZ_FUZZ_TRACE") != nullptr;
    standin::echo_console = tracing;
    std::atexit(print_counts);
    return true;
  }();
  (void)loaded;
  FuzzedDataProvider in(data, size);
  total.inputs++;
  input_samples = 0;
  static const float rates[] = {44100, 48000, 22050, 96000, 8000, 1, 0, 192000};
  // A patch to start from: both tables, one object, DSP on.
  standin::sample_rate = rates[in.ConsumeIntegralInRange(0, 7)];
  chain_rate = standin::sample_rate;
  block_length = 64;
  alias_inlet = false;
  input_pattern = trigger_pattern = head_pattern = 0;
  for (int i = 0; i < 2; i++) {
    standin::array *a = standin::array_new(names[i], some_length(in), false);
    fill(in, *a->words, 0);
    arrays.push_back(a);
  }
  dsp_on = true;
  create_object(in);
  for (int step = 0; step < MAX_STEPS && in.remaining_bytes() > 0; step++) {
    switch (in.ConsumeIntegralInRange(0, 16)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
        send_message(in, false);
        break;
      case 6:
        send_message(in, true);
        break;
      case 7:
      case 8:
      case 9:
        run_blocks(in.ConsumeIntegralInRange(1, 16));
        break;
      case 10:
        block_length =
            in.ConsumeBool() ? 64 : in.ConsumeIntegralInRange(0, 4096);
        chain_rate = rates[in.ConsumeIntegralInRange(0, 7)];
        if (in.ConsumeBool()) standin::sample_rate = chain_rate;
        alias_inlet = in.ConsumeBool();
        rebuild();
        break;
      case 16:
        input_pattern = in.ConsumeIntegralInRange(0, 5);
        input_value = some_float(in);
        trigger_pattern = in.ConsumeIntegralInRange(0, 6);
        trigger_value = some_float(in);
        head_pattern = in.ConsumeIntegralInRange(0, 6);
        head_value = some_float(in);
        break;
      case 11:
        dsp_on = !dsp_on;
        TRACE("dsp %d\n", dsp_on);
        rebuild();
        break;
      case 12:
        change_array(in);
        break;
      case 13:
        create_object(in);
        break;
      case 14:
        delete_object(in.ConsumeIntegralInRange<size_t>(0, MAX_OBJECTS - 1));
        break;
      default:
        // the scale, the pool, its slot map
        standin::allocation_failures = in.ConsumeIntegralInRange(1, 3);
        total.faults++;
        create_object(in);
        standin::allocation_failures = -1;
        break;
    }
  }
  reset_world();
  return 0;
}
