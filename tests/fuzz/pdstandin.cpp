// The stand-in for Pd: classes, objects, symbols, memory, console, arrays
// and the DSP chain, each only as far as devuziz~ uses it.
#include "pdstandin.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

// Acts as the host of one class inside a single process. class_new and class_addmethod record
// function pointers in created_class, and make_object and send call back through them, so
// registration must come first: both dereference created_class untested. dsp_add and dsp_addv
// queue a routine with its arguments in chain for a caller to run, while time stands still until
// logical_time is changed and run_clocks is called. The state is global, and in_perform turns many
// of the calls into an abort through fail.
struct _class {
  t_symbol *name;
  t_newmethod newmethod;
  t_method freemethod;
  size_t size;
  // Stays -1 until class_domainsignalin stores an offset checked against size.
  int signal_onset;
  std::vector<standin::method> methods;
};

struct _outlet {
  int unused;
};

struct _clock {
  void *owner;
  t_method fn;
  double due;  // logical time, or -1 while unset
};

namespace standin {

std::vector<chain_entry> chain;
float sample_rate = 44100;
bool in_perform = false;
long allocation_failures = -1;
long console_lines = 0;
bool echo_console = false;
double logical_time = 0;
long redraws = 0;
static std::vector<_clock *> clocks;

static t_class *created_class;
static std::map<void *, size_t> blocks;  // getbytes results and sizes
static _outlet outlets[2];
static std::vector<array *> arrays;

void fail(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::fputs("devuziz stand-in: ", stderr);
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
  va_end(ap);
  std::abort();
}

t_class *the_class() { return created_class; }

void run_clocks() {
  // Indexing with the size re-read on each pass stays valid when a callback calls clock_new, which
  // may reallocate the vector.
  for (size_t i = 0; i < clocks.size(); i++) {
    _clock *c = clocks[i];
    if (c->due < 0 || c->due > logical_time) continue;
    // Cleared before the call so that the callback can rearm its own clock; clearing afterwards
    // would wipe the new time. The clock is not touched after the call, so the callback may also
    // free it.
    c->due = -1;
    reinterpret_cast<void (*)(void *)>(c->fn)(c->owner);
  }
}

void *make_object(int argc, t_atom *argv) {
  using gimme_new = void *(*)(t_symbol *, int, t_atom *);
  return reinterpret_cast<gimme_new>(created_class->newmethod)(
      created_class->name, argc, argv);
}

// Symbols compare by pointer, which works because gensym returns the same pointer for the same
// text. The first registered match wins, and the result points into the methods vector, so a later
// class_addmethod may invalidate it.
const method *find_method(t_symbol *selector) {
  for (const method &m : created_class->methods)
    if (m.selector == selector) return &m;
  return nullptr;
}

// Pd calls each method in its own declared form; these are the forms that
// devuziz~ registers.
using plain_method = void (*)(t_pd *);
using float_method = void (*)(t_pd *, t_floatarg);
using symbols_method = void (*)(t_pd *, t_symbol *, t_symbol *);
using gimme_method = void (*)(t_pd *, t_symbol *, int, t_atom *);

bool send(t_pd *object, t_symbol *selector, int argc, t_atom *argv) {
  const method *m = find_method(selector);
  if (!m) return false;
  const std::vector<t_atomtype> &k = m->kinds;
  if (k.size() == 1 && k[0] == A_GIMME) {
    reinterpret_cast<gimme_method>(m->function)(object, selector, argc, argv);
  } else if (k.empty()) {
    // Atoms sent to a method without arguments are dropped, not refused.
    reinterpret_cast<plain_method>(m->function)(object);
  } else if (k.size() == 1 && k[0] == A_FLOAT) {
    // A missing or symbol argument is refused by Pd before the method.
    if (argc < 1 || argv[0].a_type != A_FLOAT) return false;
    reinterpret_cast<float_method>(m->function)(object, argv[0].a_w.w_float);
  } else if (k.size() == 2 && k[0] == A_DEFSYM && k[1] == A_DEFSYM) {
    // Absent names stay &s_: one symbol atom gives {name, &s_}. Atoms past the second are ignored,
    // but a non-symbol among the first two refuses the message before the method runs.
    t_symbol *names[2] = {&s_, &s_};
    for (int i = 0; i < 2 && i < argc; i++) {
      if (argv[i].a_type != A_SYMBOL) return false;
      names[i] = argv[i].a_w.w_symbol;
    }
    reinterpret_cast<symbols_method>(m->function)(object, names[0], names[1]);
  } else if (k.size() == 1 && k[0] == A_CANT) {
    return false;  // no message reaches such a method
  } else {
    fail("method %s: argument kinds the stand-in does not know",
         selector->s_name);
  }
  return true;
}

array *array_new(const char *name, int size, bool bad_template) {
  // The words start zeroed and lie outside getbytes, so bytes_outstanding does not count them. The
  // size must not be negative, since the cast would turn it into a huge count.
  auto *a = new array{garray_class, gensym(name),
                      new std::vector<t_word>(static_cast<size_t>(size)),
                      bad_template, false};
  arrays.push_back(a);
  return a;
}

// Takes the array off the list before deleting it, so pd_findbyclass cannot return it afterwards.
// Word pointers obtained earlier from garray_getfloatwords dangle from here on.
void array_free(array *a) {
  for (size_t i = 0; i < arrays.size(); i++)
    if (arrays[i] == a) arrays.erase(arrays.begin() + i);
  delete a->words;
  delete a;
}

// Sums the sizes as requested, so an unreturned block of zero bytes adds nothing to the total.
long bytes_outstanding() {
  long total = 0;
  for (auto &b : blocks) total += static_cast<long>(b.second);
  return total;
}

static void console(const char *kind, const char *fmt, va_list ap) {
  if (in_perform) fail("%s from inside the per-block routine", kind);
  char line[1000];
  // Longer messages are cut to 999 characters; each call counts as one line whatever its text
  // holds.
  std::vsnprintf(line, sizeof line, fmt, ap);
  console_lines++;
  if (echo_console) std::fprintf(stderr, "%s\n", line);
}

}  // namespace standin

using namespace standin;

t_symbol s_signal = {"signal", nullptr, nullptr};
t_symbol s_ = {"", nullptr, nullptr};
static _class garray_standin_class;
t_class *garray_class = &garray_standin_class;

t_symbol *gensym(const char *s) {
  if (in_perform) fail("gensym from inside the per-block routine");
  // The table and its symbols are never freed, so a symbol pointer stays valid for the whole run.
  static auto *table = new std::unordered_map<std::string, t_symbol *>;
  if (!*s) return &s_;
  auto found = table->find(s);
  if (found != table->end()) return found->second;
  auto *sym = new t_symbol{strdup(s), nullptr, nullptr};
  (*table)[s] = sym;
  return sym;
}

void *getbytes(size_t nbytes) {
  if (in_perform)
    fail("getbytes(%zu) from inside the per-block routine", nbytes);
  // A value of 1 fails the next call; 3 lets two succeed and fails the third. The reset to -1 then
  // turns injection off, as 0 or any negative value does.
  if (allocation_failures > 0 && --allocation_failures == 0) {
    allocation_failures = -1;
    return nullptr;  // a fault injected by the fuzzer
  }
  // At least one byte is requested so that a zero-size block still has an address of its own as
  // key; the recorded size remains 0, and freebytes expects that 0.
  void *p = std::calloc(nbytes ? nbytes : 1, 1);
  blocks[p] = nbytes;
  return p;
}

void freebytes(void *x, size_t nbytes) {
  if (in_perform) fail("freebytes from inside the per-block routine");
  auto found = blocks.find(x);
  if (found == blocks.end()) fail("freebytes of a block getbytes never gave");
  if (found->second != nbytes)
    fail("freebytes with %zu bytes of a block of %zu", nbytes, found->second);
  // Dropping the entry makes a second free of the same block fail the lookup above, unless
  // getbytes has handed that address out again.
  blocks.erase(found);
  std::free(x);
}

void post(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  console("post", fmt, ap);
  va_end(ap);
}

void pd_error(const void *, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  console("pd_error", fmt, ap);
  va_end(ap);
}

// Pd's: the number of a float atom, 0 for any other
t_float atom_getfloat(const t_atom *a) {
  return a->a_type == A_FLOAT ? a->a_w.w_float : 0;
}

double clock_getlogicaltime(void) { return standin::logical_time; }

t_clock *clock_new(void *owner, t_method fn) {
  if (in_perform) fail("clock_new from inside the per-block routine");
  auto *c = new _clock{owner, fn, -1};
  clocks.push_back(c);
  return c;
}

void clock_delay(t_clock *c, double ms) {
  if (in_perform) fail("clock_delay from inside the per-block routine");
  // A zero or negative delay is due at the current time, though it still waits for run_clocks. A
  // delay of 10 ms adds 141120 units, and a new call replaces the earlier due time.
  c->due = logical_time + (ms > 0 ? ms : 0) * TIME_UNITS_PER_MS;
}

void clock_unset(t_clock *c) { c->due = -1; }

void clock_free(t_clock *c) {
  if (in_perform) fail("clock_free from inside the per-block routine");
  for (size_t i = 0; i < clocks.size(); i++)
    if (clocks[i] == c) clocks.erase(clocks.begin() + static_cast<long>(i));
  delete c;
}

void garray_redraw(t_garray *) {
  if (in_perform) fail("garray_redraw from inside the per-block routine");
  redraws++;
}

double clock_gettimesince(double prevsystime) {
  return (standin::logical_time - prevsystime) / standin::TIME_UNITS_PER_MS;
}

t_float atom_getfloatarg(int which, int argc, const t_atom *argv) {
  if (which < 0 || which >= argc || argv[which].a_type != A_FLOAT) return 0;
  return argv[which].a_w.w_float;
}

t_symbol *atom_getsymbolarg(int which, int argc, const t_atom *argv) {
  if (which < 0 || which >= argc || argv[which].a_type != A_SYMBOL) return &s_;
  return argv[which].a_w.w_symbol;
}

// Pd's, for the atoms the creation arguments hold (no escaping)
void atom_string(const t_atom *a, char *buf, unsigned int bufsize) {
  if (a->a_type == A_SYMBOL)
    snprintf(buf, bufsize, "%s", a->a_w.w_symbol->s_name);
  else if (a->a_type == A_FLOAT)
    snprintf(buf, bufsize, "%g", a->a_w.w_float);
  else
    snprintf(buf, bufsize, "?");
}

t_class *class_new(t_symbol *name, t_newmethod newmethod, t_method freemethod,
                   size_t size, int, t_atomtype arg1, ...) {
  if (arg1 != A_GIMME) fail("class_new: creation arguments other than A_GIMME");
  // A second call replaces created_class, while objects made earlier keep pointing to their old
  // record.
  created_class = new _class{name, newmethod, freemethod, size, -1, {}};
  return created_class;
}

// The declared form starts the argument list at an enum, which is promoted
// to int; va_start on it works on every ABI Pd runs on.
#pragma clang diagnostic ignored "-Wvarargs"
void class_addmethod(t_class *c, t_method fn, t_symbol *sel, t_atomtype arg1,
                     ...) {
  method m{sel, fn, {}};
  va_list ap;
  va_start(ap, arg1);
  // The caller's list must end with A_NULL, or the loop reads past the arguments. A_NULL as arg1
  // leaves kinds empty, which send treats as a method without arguments.
  for (int kind = arg1; kind != A_NULL; kind = va_arg(ap, int))
    m.kinds.push_back(static_cast<t_atomtype>(kind));
  va_end(ap);
  if (m.kinds.size() > 5) fail("%s: more than 5 arguments", sel->s_name);
  c->methods.push_back(m);
}

void class_domainsignalin(t_class *c, int onset) {
  // The sign is tested first because a cast -1 would wrap in the sum and pass. With a 4-byte
  // t_float and a size of 100, onset 96 is accepted and 97 is not.
  if (onset < 0 || static_cast<size_t>(onset) + sizeof(t_float) > c->size)
    fail("class_domainsignalin: field outside the record");
  c->signal_onset = onset;
}

t_pd *pd_new(t_class *cls) {
  // The record is zeroed and its first word holds the class, which pd_free reads back to find the
  // free method.
  auto *x = static_cast<t_pd *>(std::calloc(1, cls->size));
  *x = cls;
  return x;
}

void pd_free(t_pd *x) {
  t_class *c = *x;
  // Runs while the record is still allocated, since the method may use its fields; a class may
  // have none.
  if (c->freemethod) reinterpret_cast<plain_method>(c->freemethod)(x);
  std::free(x);
}

t_outlet *outlet_new(t_object *, t_symbol *s) {
  if (s != &s_signal) fail("outlet_new: not a signal outlet");
  static int made = 0;
  // Successive calls alternate between the two static records, so a third outlet shares the first
  // one's address.
  return &outlets[made++ % 2];
}

// A signal inlet after the main one: Pd hands its signal to "dsp" in
// order, so nothing needs to be kept.
t_inlet *signalinlet_new(t_object *, t_float) {
  if (in_perform) fail("signalinlet_new from inside the per-block routine");
  return nullptr;
}

t_float sys_getsr(void) { return sample_rate; }

void dsp_add(t_perfroutine f, int n, ...) {
  chain_entry e;
  e.args.push_back(reinterpret_cast<t_int>(f));
  va_list ap;
  va_start(ap, n);
  // Each argument is read as a t_int, so callers must pass values of that width. Three arguments
  // make an entry of four, the routine first.
  for (int i = 0; i < n; i++) e.args.push_back(va_arg(ap, t_int));
  va_end(ap);
  chain.push_back(e);
}

void dsp_addv(t_perfroutine f, int n, t_int *vec) {
  chain_entry e;
  e.args.push_back(reinterpret_cast<t_int>(f));
  // The values are copied, so the caller may release vec after the call.
  e.args.insert(e.args.end(), vec, vec + n);
  chain.push_back(e);
}

// Pd's own zeroing routine, not the object's: done at once here.
void dsp_add_zero(t_sample *out, int n) {
  for (int j = 0; j < n; j++) out[j] = 0;
}

t_pd *pd_findbyclass(t_symbol *s, const t_class *c) {
  if (c != garray_class) return nullptr;
  // Among arrays of the same name, the one created first is found.
  for (array *a : arrays)
    if (a->name == s) return &a->pd;
  return nullptr;
}

int garray_getfloatwords(t_garray *x, int *size, t_word **vec) {
  // On this failure size and vec are left unwritten, so the caller must test the result before
  // using them.
  if (x->bad_template) return 0;
  *size = static_cast<int>(x->words->size());
  *vec = x->words->data();
  return 1;
}

void garray_usedindsp(t_garray *x) { x->used_in_dsp = true; }
