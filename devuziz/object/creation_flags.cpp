// The creation arguments: two table names, then flags in any order.
#include <cmath>
#include <cstring>

#include "routines.h"

namespace {

// A switch stands alone and sets its field to 1; a count takes the next
// argument, a whole number from low to high; a seed takes the next
// argument as "seed" does and sets its field to 1; a name takes the next
// argument, a symbol, into `symbol` and sets its field to 1.
enum class flag_kind { toggle, count, seed, name };

struct creation_flag {
  const char *name;
  flag_kind kind;
  int32_t creation_settings::*field;
  int32_t low, high;
  t_symbol *creation_settings::*symbol = nullptr;
};

// One entry per flag.
const creation_flag flags[] = {
    {"-channels", flag_kind::count, &creation_settings::channels, 1,
     MAX_CHANNELS},
    {"-ring", flag_kind::toggle, &creation_settings::ring, 0, 1},
    {"-mc", flag_kind::toggle, &creation_settings::multichannel, 0, 1},
    {"-grains", flag_kind::count, &creation_settings::pool_size, 1,
     MAX_POOL_SIZE},
    {"-seed", flag_kind::seed, &creation_settings::seeded, 0, 1},
    {"-trigger", flag_kind::toggle, &creation_settings::trigger, 0, 1},
    {"-head", flag_kind::toggle, &creation_settings::head, 0, 1},
    {"-right", flag_kind::name, &creation_settings::right, 0, 1,
     &creation_settings::right_name},
};

constexpr creation_settings default_settings = {
    2, 0, 0, DEFAULT_POOL_SIZE, 0, 0, 0, 0, 0, nullptr};

const creation_flag *flag_named(const t_atom &a) {
  if (a.a_type != A_SYMBOL) return nullptr;
  for (const creation_flag &f : flags)
    if (std::strcmp(a.a_w.w_symbol->s_name, f.name) == 0) return &f;
  return nullptr;
}

// Reads the flags from argv[i] on into s, one line for each refusal.
void read_flags(const devuziz_object *x, int i, int argc, const t_atom *argv,
                creation_settings *s) {
  char text[MAXPDSTRING];
  while (i < argc) {
    const creation_flag *f = flag_named(argv[i]);
    // other arguments, words without a dash and numbers, were always
    // ignored: a patch that has them loads as it did
    const bool dashed =
        argv[i].a_type == A_SYMBOL && argv[i].a_w.w_symbol->s_name[0] == '-';
    atom_string(&argv[i++], text, sizeof text);
    if (!f) {
      if (dashed) pd_error(x, "devuziz~: unknown creation flag %s", text);
      continue;
    }
    if (f->kind == flag_kind::toggle) {
      s->*f->field = 1;
      continue;
    }
    // the value is the next argument, unless that is a flag itself
    const bool given = i < argc && !flag_named(argv[i]);
    const double v = given ? atom_getfloat(&argv[i]) : 0;
    const bool number = given && argv[i].a_type == A_FLOAT;
    char value[MAXPDSTRING] = "";
    if (given) atom_string(&argv[i++], value, sizeof value);
    if (f->kind == flag_kind::name) {
      if (given && argv[i - 1].a_type == A_SYMBOL) {
        s->*f->field = 1;
        s->*f->symbol = argv[i - 1].a_w.w_symbol;
      } else {
        pd_error(x, "devuziz~: %s takes the name of an array%s%s; %s", text,
                 given ? ", not " : "", value, "the source stays mono");
      }
      continue;
    }
    if (f->kind == flag_kind::seed) {
      if (given && devuziz_seed_value(&argv[i - 1], &s->seed)) {
        s->*f->field = 1;
      } else {
        pd_error(x,
                 "devuziz~: %s takes a whole number from 0 to 4294967295%s%s; "
                 "using the shared generator",
                 text, given ? ", not " : "", value);
      }
      continue;
    }
    if (number && v == std::floor(v) && v >= f->low && v <= f->high) {
      s->*f->field = static_cast<int32_t>(v);
    } else {
      s->*f->field = default_settings.*f->field;
      pd_error(x,
               "devuziz~: %s takes a whole number from %d to %d%s%s; using %d",
               text, f->low, f->high, given ? ", not " : "", value,
               default_settings.*f->field);
    }
  }
}

}  // namespace

void devuziz_read_creation_args(devuziz_object *x, int argc,
                                const t_atom *argv) {
  // The table names are the arguments before the first flag, at most two;
  // a number in their place leaves that name at its default, as it always
  // did.
  int tables = 0;
  while (tables < argc && tables < 2 && !flag_named(argv[tables])) tables++;
  x->wavename = gensym("waveform");
  x->windowname = gensym("window");
  t_symbol *name = atom_getsymbolarg(0, tables, argv);
  if (*name->s_name) x->wavename = name;
  name = atom_getsymbolarg(1, tables, argv);
  if (*name->s_name) x->windowname = name;
  x->settings = default_settings;
  read_flags(x, tables, argc, argv, &x->settings);
}
