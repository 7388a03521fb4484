// "window SHAPE [PARAM]": the window array the object reads, filled with a
// grain envelope from the message side (never from the audio routine), in
// one pass over the array and one redraw.
//
// Point i of an array of n points lies at t = k / (n - 1), where k is i for
// shapes read from the start, n - 1 - i for those read from the end, and
// min(i, n - 1 - i) for symmetric ones (whose halves then mirror each other
// bit for bit); a one-point array holds the middle, t = 0.5. Each value is
// formed in double precision as written below and rounded to float.
#include <cmath>
#include <cstring>

#include "routines.h"

namespace {

enum class read_from { start, end, nearer_end };

// pi and ln(10) / 20 (dB to nepers), rounded to double.
constexpr double PI = 3.141592653589793;
constexpr double NEPERS_PER_DB = 0.11512925464970229;

// 0.5 - 0.5 cos(2 pi t) as sin(pi t) squared: near the ends the cosine's
// form cancels, and a last-bit difference between two C libraries' cosines
// would reach the float.
double hann(double t, double) {
  const double s = std::sin(PI * t);
  return s * s;
}

// Raised-cosine ramps over r / 2 of the length at each end: 0 a rectangle,
// 1 hann (bit for bit).
double tukey(double t, double r) {
  if (!(t < 0.5 * r)) return 1.0;
  const double s = std::sin(PI * t / r);
  return s * s;
}

// s: the standard deviation, a fraction of the length.
double gauss(double t, double s) {
  const double d = (0.5 - t) / s;
  return std::exp(-0.5 * d * d);
}

// Linear ramps over f of the length at each end: 0.5 the triangle.
double trapezoid(double t, double f) { return t < f ? t / f : 1.0; }

// Falls by `decay` dB from the first point to the last (exp, not pow:
// twice as fast).
double expodec(double t, double decay) {
  return std::exp(-(decay * t) * NEPERS_PER_DB);
}

struct window_shape {
  const char *name;
  read_from from;
  double (*value)(double t, double parameter);
  // What the parameter is (null: the shape takes none), its default, and
  // the values taken: from low (above low if low_open) to high.
  const char *parameter;
  double fallback, low, high;
  bool low_open;
};

const window_shape shapes[] = {
    {"hann", read_from::nearer_end, hann, nullptr, 0, 0, 0, false},
    {"tukey", read_from::nearer_end, tukey, "a ratio from 0 to 1", 0.5, 0, 1,
     false},
    {"gauss", read_from::nearer_end, gauss,
     "a width (the standard deviation) above 0, up to 1", 0.125, 0, 1, true},
    {"trapezoid", read_from::nearer_end, trapezoid,
     "a ramp fraction from 0 to 0.5", 0.25, 0, 0.5, false},
    {"triangle", read_from::nearer_end, trapezoid, nullptr, 0.5, 0, 0, false},
    {"expodec", read_from::start, expodec, "a decay in dB above 0", 60, 0,
     INFINITY, true},
    {"rexpodec", read_from::end, expodec, "a decay in dB above 0", 60, 0,
     INFINITY, true},
};

constexpr const char *SHAPE_NAMES =
    "hann, tukey, gauss, trapezoid, triangle, expodec or rexpodec";

const window_shape *shape_named(const char *name) {
  for (const window_shape &s : shapes)
    if (std::strcmp(name, s.name) == 0) return &s;
  return nullptr;
}

// The shape's parameter from the arguments after its name; false, with one
// line, when they are not what it takes.
bool shape_parameter(const devuziz_object *x, const window_shape &s, int argc,
                     const t_atom *argv, double *parameter) {
  *parameter = s.fallback;
  if (argc == 0) return true;
  if (!s.parameter) {
    pd_error(x, "devuziz~: window %s takes no parameter", s.name);
    return false;
  }
  const double p = argv[0].a_type == A_FLOAT ? argv[0].a_w.w_float : NAN;
  const bool within =
      (s.low_open ? p > s.low : p >= s.low) && p <= s.high && std::isfinite(p);
  if (argc > 1 || !within) {
    pd_error(x, "devuziz~: window %s takes %s (default %g)", s.name,
             s.parameter, s.fallback);
    return false;
  }
  *parameter = p;
  return true;
}

}  // namespace

void devuziz_window(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  const window_shape *s = argc >= 1 && argv[0].a_type == A_SYMBOL
                              ? shape_named(argv[0].a_w.w_symbol->s_name)
                              : nullptr;
  if (!s) {
    if (argc >= 1 && argv[0].a_type == A_SYMBOL)
      pd_error(x, "devuziz~: window: no shape %s (the shapes: %s)",
               argv[0].a_w.w_symbol->s_name, SHAPE_NAMES);
    else
      pd_error(x, "devuziz~: window takes a shape: %s", SHAPE_NAMES);
    return;
  }
  double parameter = 0;
  if (!shape_parameter(x, *s, argc - 1, argv + 1, &parameter)) return;
  // The array by its name, looked up now: the bound words may be gone if
  // it was resized while DSP was off.
  t_symbol *name = x->bound_window;
  if (!name || !*name->s_name) {
    pd_error(x, "devuziz~: window: no window array bound");
    return;
  }
  auto *array =
      reinterpret_cast<t_garray *>(pd_findbyclass(name, garray_class));
  int size = 0;
  t_word *words = nullptr;
  if (!array) {
    pd_error(x, "devuziz~: window: %s: no such array", name->s_name);
    return;
  }
  if (!garray_getfloatwords(array, &size, &words) || size < 1) {
    pd_error(x, "devuziz~: window: %s: bad template", name->s_name);
    return;
  }
  const double last = size - 1;
  for (int i = 0; i < size; i++) {
    const int mirror = size - 1 - i;
    if (s->from == read_from::nearer_end && mirror < i) {
      words[i].w_float = words[mirror].w_float;  // the same value, once
      continue;
    }
    const int k = s->from == read_from::start ? i
                  : s->from == read_from::end ? mirror
                  : i < mirror                ? i
                                              : mirror;
    const double t = size > 1 ? k / last : 0.5;
    words[i].w_float = static_cast<float>(s->value(t, parameter));
  }
  // The renderer widens the window afresh every block: nothing else to
  // renew.
  garray_redraw(array);
}
