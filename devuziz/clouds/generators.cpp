// Where random draws come from: the C library's shared rand(), or the
// object's own PCG32 generators once it is seeded ("seed").
#include <cstdlib>

#include "routines.h"

namespace {

// pcg32_random_r: the output is taken from the state before the step.
uint32_t pcg32_next(pcg32 *g) {
  const uint64_t old = g->state;
  g->state = old * 6364136223846793005ULL + g->increment;
  const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
  const uint32_t rotation = static_cast<uint32_t>(old >> 59);
  return (xorshifted >> rotation) | (xorshifted << ((32 - rotation) & 31));
}

// pcg32_srandom_r.
void pcg32_seed(pcg32 *g, uint64_t seed, uint64_t stream) {
  g->state = 0;
  g->increment = (stream << 1) | 1;
  pcg32_next(g);
  g->state += seed;
  pcg32_next(g);
}

}  // namespace

double devuziz_boundrand(pcg32 *source, float lower, float upper) {
  // The own generator's top 31 bits: 0 to 2^31 - 1, the range of glibc's
  // rand(), so that both go through the same formula alike.
  const uint32_t r =
      source ? pcg32_next(source) >> 1 : static_cast<uint32_t>(rand());
  const int m = static_cast<int>(r % 32767);
  // 32767.0 as a float constant, but the quotient in double precision.
  const double f = m / static_cast<double>(32767.0f);
  double span = static_cast<float>(static_cast<double>(upper) - lower);
  // Finite bounds far apart overflow the float span: the draw would be
  // infinite or not a number; the double span keeps it between them.
  if (std::isinf(span)) span = static_cast<double>(upper) - lower;
  return lower + f * span;
}

void devuziz_seed_trigger_generator(devuziz_object *x, uint32_t seed) {
  pcg32_seed(&x->generators.trigger, seed, TRIGGER_STREAM);
}

pcg32 *devuziz_cloud_source(devuziz_object *x) {
  return x->generators.seeded ? &x->generators.cloud : nullptr;
}

void devuziz_seed_generators(devuziz_object *x, uint32_t seed) {
  pcg32_seed(&x->generators.cloud, seed, CLOUD_STREAM);
  devuziz_seed_trigger_generator(x, seed);
  x->generators.seeded = 1;
}

bool devuziz_seed_value(const t_atom *a, uint32_t *seed) {
  const double n = a->a_type == A_FLOAT ? a->a_w.w_float : -1;
  if (!(n >= 0 && n < 4294967296.0 && n == std::floor(n))) return false;
  *seed = static_cast<uint32_t>(n);
  return true;
}

// "seed n": the object's own generator from seed n, for clouds that are
// the same whatever else draws from rand(); "seed" alone: rand() again.
void devuziz_seed(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  if (argc == 0) {
    x->generators.seeded = 0;
    return;
  }
  uint32_t seed = 0;
  if (argc > 1 || !devuziz_seed_value(argv, &seed)) {
    pd_error(x,
             "devuziz~: seed takes a whole number from 0 to 4294967295, or "
             "nothing for the shared generator");
    return;
  }
  devuziz_seed_generators(x, seed);
}
