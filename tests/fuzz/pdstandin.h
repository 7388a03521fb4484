// A small in-process stand-in for the part of Pd that devuziz~ calls,
// written from the declarations in m_pd.h, for fuzzing the object without
// a Pd process. Besides playing Pd's part it checks what Pd cannot: that
// every block returned to freebytes has the size getbytes gave it, and that
// the per-block routine neither allocates nor prints.
#pragma once

#include <string>
#include <vector>

#include "m_pd.h"

// An array as the object finds it by name.
struct _garray {
  t_pd pd;  // garray_class
  t_symbol *name;
  std::vector<t_word> *words;  // replaced, not resized, by every resize
  bool bad_template;           // elements that are not plain floats
  bool used_in_dsp;
};

namespace standin {

// Stops the run with a message: the fuzzer reports it as a crash.
[[noreturn]] void fail(const char *fmt, ...);

// What Pd keeps for a class: its methods as registered.
struct method {
  t_symbol *selector;
  t_method function;
  std::vector<t_atomtype> kinds;
};

using array = struct _garray;

// One entry of the DSP chain, as dsp_add made it.
struct chain_entry {
  std::vector<t_int> args;  // args[0] is the routine
};

extern std::vector<chain_entry> chain;
extern float sample_rate;         // what sys_getsr answers
extern bool in_perform;           // set around every per-block routine
extern long allocation_failures;  // getbytes fails after this many more
extern long console_lines;        // post and pd_error lines so far
extern bool echo_console;         // also write them to stderr
// Pd's logical time in its own units (14112 per ms); the fuzzer advances it
// by each block it runs.
extern double logical_time;
constexpr double TIME_UNITS_PER_MS = 32.0 * 441.0;

// Runs every clock whose time has come (at the fuzzer's logical time);
// counts the array redraws asked for.
void run_clocks();
extern long redraws;

t_class *the_class();  // the one class devuziz_tilde_setup made
// A new box of that class with its creation arguments, as Pd makes one.
void *make_object(int argc, t_atom *argv);
const method *find_method(t_symbol *selector);

// Sends a message as Pd's typed dispatch does: the atoms become the
// method's declared arguments. Returns false where Pd would refuse.
bool send(t_pd *object, t_symbol *selector, int argc, t_atom *argv);

array *array_new(const char *name, int size, bool bad_template);
void array_free(array *a);
// Bytes still held from getbytes.
long bytes_outstanding();

}  // namespace standin
