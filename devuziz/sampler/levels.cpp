// The band-limited levels of a waveform (levels.h), made by the discrete
// Fourier transform of the whole table: the waveform is periodic for the
// object, so its partials are the transform's bins, and a level keeps the
// bins below its cutoff exactly and drops the others exactly (no transition
// band, no ripple). A level stored at r = 2^shift samples per waveform
// sample is made as r phases: phase q is the inverse transform of the kept
// bins turned by e^(2 pi i f q / (r L)), which gives the band-limited
// waveform at positions m + q / r. Two real phases go through one complex
// transform. Transforms of any length go through Bluestein's chirp
// convolution on a power of two; the power-of-two transform is a radix-2
// one. All of it runs as a list of operations over element ranges, so that
// the clock that drives it (prepare.cpp) can stop after any element.
#include "sampler/levels.h"

#include <cstdlib>
#include <cstring>

namespace {

// The levels may take at most this many doubles (512 MB), which plan_for
// keeps (a stereo source's two sets half each) (docs/renderer.md has the
// lengths each plan takes).
constexpr size_t LEVEL_BUDGET = size_t{1} << 26;
// Levels up to a step of 2^(CAPPED_LEVELS / 4) when the whole set would not
// fit.
constexpr int CAPPED_LEVELS = 24;
constexpr double TWO_PI = 6.283185307179586476925286766559;
constexpr double PI = 3.14159265358979323846264338327950;

struct plan {
  int oversampling;  // m: levels below octave m are stored at 2^(m - octave)
  int count;
  size_t words;
};

inline int shift_of(int level, int oversampling) {
  const int octave = level / LEVELS_PER_OCTAVE;
  return octave < oversampling ? oversampling - octave : 0;
}

// 2^((j + 1) / 4): the top of level j's steps.
inline double level_top(int j) {
  return std::pow(2.0, (j + 1) / static_cast<double>(LEVELS_PER_OCTAVE));
}

// Frequency f (bins, signed) passes level j: below 0.5 / top cycles per
// sample.
inline bool kept(int64_t f, int j, int32_t L) {
  const double a = static_cast<double>(f < 0 ? -f : f);
  return 2 * a * level_top(j) < L;
}

size_t words_for(int32_t L, int oversampling, int count) {
  size_t words = 0;
  for (int j = 0; j < count; j++)
    words += (static_cast<size_t>(L) << shift_of(j, oversampling)) +
             LEVEL_BEFORE + LEVEL_AFTER;
  return words;
}

plan plan_for(int32_t L, int sources) {
  if (L < 4 || sources < 1) return {0, 0, 0};
  // The levels up to the first one that keeps the mean alone: every higher
  // step reads that one.
  int full = 1;
  while (full < MAX_LEVELS && kept(1, full - 1, L)) full++;
  for (int capped = 0; capped < 2; capped++)
    for (int m = 4; m >= 2; m--) {
      const int count = capped && full > CAPPED_LEVELS ? CAPPED_LEVELS : full;
      const size_t words = words_for(L, m, count);
      if (words <= LEVEL_BUDGET / sources) return {m, count, words};
    }
  return {0, 0, 0};
}

enum op_kind : int {
  TOUCH,         // one write per page of block a: its memory mapped
  SNAPSHOT,      // in = the table
  TWIDDLES,      // twiddle[k] = e^(-2 pi i k / M)
  CHIRP,         // chirp[n] = e^(-pi i n^2 / L)
  KERNEL_LOAD,   // work = the chirp's conjugate, wrapped around M
  KERNEL_STORE,  // kernel = work
  PERMUTE,       // work in bit-reversed order
  STAGE,         // one radix-2 stage of butterflies of half size a
  PRE,           // work = source a (conjugated if b) times the chirp
  MID,           // work = conj(work * kernel)
  POST,          // buffer a = the transform (conjugated if b)
  SPECTRUM,      // in = the turned bins of items 2a and 2a + 1
  EXTRACT,       // the phases of items 2a and 2a + 1 from out
  GUARDS         // every level's guards, one level an element
};

struct op {
  op_kind kind;
  int a, b;
};

// One phase of one level.
struct item {
  int level, phase;
};

}  // namespace

struct level_builder {
  const t_word *table;
  int32_t L;
  plan p;
  int64_t M;  // the power-of-two transform length
  int bits;   // log2 M
  bool bluestein;
  double *in, *out, *spectrum;  // L complex values each, re and im
  double *work, *kernel, *chirp, *twiddle;
  item *items;
  int item_count;
  op *ops;
  int op_count, op_at;
  int64_t at;               // the next element of ops[op_at]
  int64_t cut[MAX_LEVELS];  // level j keeps the bins |f| < cut[j]
  wave_levels *levels;
  // the large allocations, each first written a page at a time (TOUCH):
  // the system maps a page when it is first written, and a tick that
  // wrote thousands of new pages would take milliseconds
  struct {
    char *p;
    size_t bytes;
  } blocks[9];
  int block_count;
};

namespace {

enum buffer_id { IN, OUT, SPECTRUM_BUFFER };

double *buffer_of(level_builder *b, int id) {
  return id == IN ? b->in : id == OUT ? b->out : b->spectrum;
}

constexpr size_t PAGE = 4096;

int64_t op_length(const level_builder *b, const op &o) {
  switch (o.kind) {
    case TOUCH:
      return static_cast<int64_t>((b->blocks[o.a].bytes + PAGE - 1) / PAGE);
    case TWIDDLES:
    case STAGE:
      return b->M / 2;
    case KERNEL_LOAD:
    case KERNEL_STORE:
    case PERMUTE:
    case PRE:
    case MID:
      return b->M;
    case GUARDS:
      return b->levels->count;
    default:
      return b->L;
  }
}

// Units of work per element, about a nanosecond each where measured
// (docs/benchmarks.md has the ticks).
int op_weight(op_kind kind) {
  switch (kind) {
    case TOUCH:
      return 3000;  // a page mapped and cleared by the system
    case TWIDDLES:
    case CHIRP:
      return 40;  // a sine and a cosine
    case SPECTRUM:
      return 48;  // two of each, at most
    case EXTRACT:
      return 10;  // two stores a cache line apart
    case PERMUTE:
      return 6;  // far apart in memory
    case STAGE:
      return 4;
    case SNAPSHOT:
    case KERNEL_STORE:
      return 2;
    default:
      return 3;
  }
}

uint32_t reversed(uint32_t i, int bits) {
  i = ((i >> 1) & 0x55555555u) | ((i & 0x55555555u) << 1);
  i = ((i >> 2) & 0x33333333u) | ((i & 0x33333333u) << 2);
  i = ((i >> 4) & 0x0f0f0f0fu) | ((i & 0x0f0f0f0fu) << 4);
  i = ((i >> 8) & 0x00ff00ffu) | ((i & 0x00ff00ffu) << 8);
  i = (i >> 16) | (i << 16);
  return i >> (32 - bits);
}

// The operations of one transform of length L from buffer `from` into
// buffer `to`, forward, or inverse (unnormalised) by conjugation.
int add_transform(level_builder *b, op *ops, int n, int from, int to,
                  bool inverse) {
  const int conj = inverse ? 1 : 0;
  ops[n++] = {PRE, from, conj};
  ops[n++] = {PERMUTE, 0, 0};
  for (int half = 1; half < b->M; half *= 2) ops[n++] = {STAGE, half, 0};
  if (b->bluestein) {
    ops[n++] = {MID, 0, 0};
    ops[n++] = {PERMUTE, 0, 0};
    for (int half = 1; half < b->M; half *= 2) ops[n++] = {STAGE, half, 0};
  }
  ops[n++] = {POST, to, conj};
  return n;
}

int transform_ops(const level_builder *b) {
  return 3 + (b->bluestein ? 2 * b->bits + 2 : b->bits);
}

void run_elements(level_builder *b, const op &o, int64_t from, int64_t to) {
  const int64_t L = b->L, M = b->M;
  double *w = b->work;
  switch (o.kind) {
    case TOUCH: {
      volatile char *p = b->blocks[o.a].p;
      for (int64_t page = from; page < to; page++)
        p[static_cast<size_t>(page) * PAGE] = 0;
      break;
    }
    case SNAPSHOT:
      for (int64_t n = from; n < to; n++) {
        b->in[2 * n] = b->table[n].w_float;
        b->in[2 * n + 1] = 0;
      }
      break;
    case TWIDDLES:
      for (int64_t k = from; k < to; k++) {
        const double angle = -TWO_PI * static_cast<double>(k) / M;
        b->twiddle[2 * k] = std::cos(angle);
        b->twiddle[2 * k + 1] = std::sin(angle);
      }
      break;
    case CHIRP:
      for (int64_t n = from; n < to; n++) {
        // n^2 mod 2L keeps the angle exact for long tables
        const int64_t sq = static_cast<int64_t>(
            (static_cast<uint64_t>(n) * static_cast<uint64_t>(n)) %
            static_cast<uint64_t>(2 * L));
        const double angle = -PI * static_cast<double>(sq) / L;
        b->chirp[2 * n] = std::cos(angle);
        b->chirp[2 * n + 1] = std::sin(angle);
      }
      break;
    case KERNEL_LOAD:
      for (int64_t n = from; n < to; n++) {
        const int64_t k = n < L ? n : M - n < L ? M - n : -1;
        w[2 * n] = k >= 0 ? b->chirp[2 * k] : 0;
        w[2 * n + 1] = k >= 0 ? -b->chirp[2 * k + 1] : 0;
      }
      break;
    case KERNEL_STORE:
      std::memcpy(b->kernel + 2 * from, w + 2 * from,
                  static_cast<size_t>(to - from) * 2 * sizeof(double));
      break;
    case PERMUTE:
      for (int64_t i = from; i < to; i++) {
        const int64_t j = reversed(static_cast<uint32_t>(i), b->bits);
        if (i < j) {
          const double re = w[2 * i], im = w[2 * i + 1];
          w[2 * i] = w[2 * j];
          w[2 * i + 1] = w[2 * j + 1];
          w[2 * j] = re;
          w[2 * j + 1] = im;
        }
      }
      break;
    case STAGE: {
      const int64_t half = o.a, stride = M / (2 * half);
      for (int64_t f = from; f < to; f++) {
        const int64_t k = f % half, i = (f / half) * 2 * half + k, j = i + half;
        const double cr = b->twiddle[2 * k * stride],
                     ci = b->twiddle[2 * k * stride + 1];
        const double tr = cr * w[2 * j] - ci * w[2 * j + 1];
        const double ti = cr * w[2 * j + 1] + ci * w[2 * j];
        w[2 * j] = w[2 * i] - tr;
        w[2 * j + 1] = w[2 * i + 1] - ti;
        w[2 * i] += tr;
        w[2 * i + 1] += ti;
      }
      break;
    }
    case PRE: {
      const double *src = buffer_of(b, o.a);
      const double sign = o.b ? -1 : 1;
      for (int64_t n = from; n < to; n++) {
        if (n >= L) {
          w[2 * n] = w[2 * n + 1] = 0;
          continue;
        }
        const double re = src[2 * n], im = sign * src[2 * n + 1];
        if (b->bluestein) {
          const double cr = b->chirp[2 * n], ci = b->chirp[2 * n + 1];
          w[2 * n] = re * cr - im * ci;
          w[2 * n + 1] = re * ci + im * cr;
        } else {
          w[2 * n] = re;
          w[2 * n + 1] = im;
        }
      }
      break;
    }
    case MID:
      for (int64_t n = from; n < to; n++) {
        const double re = w[2 * n], im = w[2 * n + 1];
        const double kr = b->kernel[2 * n], ki = b->kernel[2 * n + 1];
        w[2 * n] = re * kr - im * ki;
        w[2 * n + 1] = -(re * ki + im * kr);
      }
      break;
    case POST: {
      double *dst = buffer_of(b, o.a);
      const double sign = o.b ? -1 : 1;
      for (int64_t k = from; k < to; k++) {
        double re = w[2 * k], im = w[2 * k + 1];
        if (b->bluestein) {
          // the inverse of the convolution's transform: conj(work) / M
          const double r = re / M, i = -im / M;
          const double cr = b->chirp[2 * k], ci = b->chirp[2 * k + 1];
          re = r * cr - i * ci;
          im = r * ci + i * cr;
        }
        dst[2 * k] = re;
        dst[2 * k + 1] = sign * im;
      }
      break;
    }
    case SPECTRUM:
      for (int64_t k = from; k < to; k++) {
        const int64_t f = k <= L / 2 ? k : k - L;
        double zr = 0, zi = 0;
        for (int half = 0; half < 2; half++) {
          const int at = 2 * o.a + half;
          if (at >= b->item_count) break;
          const item &it = b->items[at];
          if ((f < 0 ? -f : f) >= b->cut[it.level]) continue;
          const int64_t period = L << shift_of(it.level, b->p.oversampling);
          int64_t turn = (f * it.phase) % period;
          if (turn < 0) turn += period;
          const double angle = TWO_PI * static_cast<double>(turn) / period;
          const double c = std::cos(angle), s = std::sin(angle);
          const double xr = b->spectrum[2 * k], xi = b->spectrum[2 * k + 1];
          const double yr = xr * c - xi * s, yi = xr * s + xi * c;
          // item 2a is the real part of the result, 2a + 1 the imaginary
          if (half == 0) {
            zr += yr;
            zi += yi;
          } else {
            zr -= yi;
            zi += yr;
          }
        }
        b->in[2 * k] = zr;
        b->in[2 * k + 1] = zi;
      }
      break;
    case EXTRACT:
      for (int half = 0; half < 2; half++) {
        const int at = 2 * o.a + half;
        if (at >= b->item_count) break;
        const item &it = b->items[at];
        const wave_level &level = b->levels->level[it.level];
        for (int64_t m = from; m < to; m++)
          level.samples[(m << level.shift) + it.phase] =
              b->out[2 * m + half] / L;
      }
      break;
    case GUARDS:
      for (int64_t j = from; j < to; j++) {
        const wave_level &level = b->levels->level[j];
        double *s = level.samples;
        s[-1] = s[level.length - 1];
        s[level.length] = s[0];
        s[level.length + 1] = s[1];
      }
      break;
  }
}

template <class T>
T *allocate(int64_t count) {
  return static_cast<T *>(std::calloc(static_cast<size_t>(count), sizeof(T)));
}

// The large buffers, every element written before it is read: calloc
// would clear those the heap gives (below the allocator's threshold for
// mappings of their own) in the message that asks for them.
double *allocate_doubles(int64_t count) {
  return static_cast<double *>(
      std::malloc(static_cast<size_t>(count) * sizeof(double)));
}

}  // namespace

size_t levels_words(int32_t length, int sources) {
  return plan_for(length, sources).words;
}

level_builder *levels_builder_new(const t_word *table, int32_t length,
                                  int sources) {
  const plan p = plan_for(length, sources);
  if (p.count == 0) return nullptr;
  auto *b = allocate<level_builder>(1);
  auto *levels = allocate<wave_levels>(1);
  if (!b || !levels) {
    std::free(b);
    std::free(levels);
    return nullptr;
  }
  b->levels = levels;
  b->table = table;
  b->L = length;
  b->p = p;
  b->bluestein = (length & (length - 1)) != 0;
  const int64_t least = b->bluestein ? 2 * static_cast<int64_t>(length) - 1
                                     : static_cast<int64_t>(length);
  b->M = 1;
  b->bits = 0;
  while (b->M < least) {
    b->M *= 2;
    b->bits++;
  }
  for (int j = 0; j < p.count; j++) {
    b->item_count += 1 << shift_of(j, p.oversampling);
    int64_t cut = static_cast<int64_t>(std::ceil(length / (2 * level_top(j))));
    while (cut > 1 && !kept(cut - 1, j, length)) cut--;
    while (kept(cut, j, length)) cut++;
    b->cut[j] = cut;
  }
  b->items = allocate<item>(b->item_count);
  int n = 0;
  for (int j = 0; j < p.count && b->items; j++)
    for (int q = 0; q < 1 << shift_of(j, p.oversampling); q++)
      b->items[n++] = {j, q};
  const int pairs = (b->item_count + 1) / 2;
  const int most = 16 + b->bits + (1 + pairs) * (transform_ops(b) + 2);
  b->ops = allocate<op>(most);
  b->in = allocate_doubles(2 * static_cast<int64_t>(length));
  b->out = allocate_doubles(2 * static_cast<int64_t>(length));
  b->spectrum = allocate_doubles(2 * static_cast<int64_t>(length));
  b->work = allocate_doubles(2 * b->M);
  b->twiddle = allocate_doubles(b->M);
  if (b->bluestein) {
    b->kernel = allocate_doubles(2 * b->M);
    b->chirp = allocate_doubles(2 * static_cast<int64_t>(length));
  }
  levels->memory = allocate_doubles(static_cast<int64_t>(p.words));
  if (!b->items || !b->ops || !b->in || !b->out || !b->spectrum || !b->work ||
      !b->twiddle || (b->bluestein && (!b->kernel || !b->chirp)) ||
      !levels->memory) {
    levels_builder_free(b);
    return nullptr;
  }
  levels->source = table;
  levels->length = length;
  levels->count = p.count;
  levels->oversampling = p.oversampling;
  levels->words = p.words;
  double *at = levels->memory;
  for (int j = 0; j < p.count; j++) {
    const int shift = shift_of(j, p.oversampling);
    levels->level[j] = {at + LEVEL_BEFORE, length << shift, shift,
                        std::ldexp(1.0f, shift), std::ldexp(1.0f, -shift)};
    at += (static_cast<size_t>(length) << shift) + LEVEL_BEFORE + LEVEL_AFTER;
  }
  const auto block = [b](void *p, int64_t bytes) {
    if (p)
      b->blocks[b->block_count++] = {static_cast<char *>(p),
                                     static_cast<size_t>(bytes)};
  };
  block(levels->memory, static_cast<int64_t>(p.words * sizeof(double)));
  block(b->in, 16 * static_cast<int64_t>(length));
  block(b->out, 16 * static_cast<int64_t>(length));
  block(b->spectrum, 16 * static_cast<int64_t>(length));
  block(b->work, 16 * b->M);
  block(b->twiddle, 8 * b->M);
  block(b->kernel, 16 * b->M);
  block(b->chirp, 16 * static_cast<int64_t>(length));
  // the program
  op *ops = b->ops;
  n = 0;
  for (int i = 0; i < b->block_count; i++) ops[n++] = {TOUCH, i, 0};
  ops[n++] = {SNAPSHOT, 0, 0};
  ops[n++] = {TWIDDLES, 0, 0};
  if (b->bluestein) {
    ops[n++] = {CHIRP, 0, 0};
    ops[n++] = {KERNEL_LOAD, 0, 0};
    ops[n++] = {PERMUTE, 0, 0};
    for (int half = 1; half < b->M; half *= 2) ops[n++] = {STAGE, half, 0};
    ops[n++] = {KERNEL_STORE, 0, 0};
  }
  n = add_transform(b, ops, n, IN, SPECTRUM_BUFFER, false);
  for (int pair = 0; pair < pairs; pair++) {
    ops[n++] = {SPECTRUM, pair, 0};
    n = add_transform(b, ops, n, IN, OUT, true);
    ops[n++] = {EXTRACT, pair, 0};
  }
  ops[n++] = {GUARDS, 0, 0};
  b->op_count = n;
  return b;
}

bool levels_builder_run(level_builder *b, long budget) {
  while (b->op_at < b->op_count && budget > 0) {
    const op &o = b->ops[b->op_at];
    const int64_t length = op_length(b, o);
    const int weight = op_weight(o.kind);
    int64_t to = b->at + budget / weight + 1;
    if (to > length) to = length;
    run_elements(b, o, b->at, to);
    budget -= (to - b->at) * weight;
    b->at = to;
    if (b->at == length) {
      b->op_at++;
      b->at = 0;
    }
  }
  return b->op_at == b->op_count;
}

bool levels_builder_reads(const level_builder *b, const t_word *table,
                          int32_t length) {
  return b->table == table && b->L == length;
}

int levels_builder_progress(const level_builder *b) {
  return static_cast<int>(100LL * b->op_at / b->op_count);
}

wave_levels *levels_builder_take(level_builder *b) {
  wave_levels *levels = b->levels;
  b->levels = nullptr;
  return levels;
}

void levels_builder_free(level_builder *b) {
  if (!b) return;
  levels_free(b->levels);
  std::free(b->items);
  std::free(b->ops);
  std::free(b->in);
  std::free(b->out);
  std::free(b->spectrum);
  std::free(b->work);
  std::free(b->kernel);
  std::free(b->chirp);
  std::free(b->twiddle);
  std::free(b);
}

struct retired_memory {
  void *p;
  size_t bytes;
  retired_memory *next;
};

namespace {

void retire(retired_memory **list, void *p, size_t bytes) {
  if (!p) return;
  auto *r = static_cast<retired_memory *>(std::malloc(sizeof(retired_memory)));
  if (!r) {
    std::free(p);
    return;
  }
  *r = {p, bytes, *list};
  *list = r;
}

}  // namespace

void levels_retire(retired_memory **list, wave_levels *levels) {
  if (!levels) return;
  retire(list, levels->memory, levels->words * sizeof(double));
  std::free(levels);
}

void levels_builder_retire(retired_memory **list, level_builder *b) {
  if (!b) return;
  // Only the pages written so far cost time to give back (block i is
  // written by op i, TOUCH): the rest goes at once, so that prepare after
  // prepare leaves nothing waiting.
  for (int i = 0; i < b->block_count; i++) {
    if (i == 0 && !b->levels) continue;  // the levels' samples, taken
    char *p = b->blocks[i].p;
    const size_t written = b->op_at > i    ? b->blocks[i].bytes
                           : b->op_at == i ? static_cast<size_t>(b->at) * PAGE
                                           : 0;
    if (written >= b->blocks[i].bytes) {
      retire(list, p, b->blocks[i].bytes);
    } else if (written == 0) {
      std::free(p);
    } else {
      void *q = std::realloc(p, written);
      retire(list, q ? q : p, q ? written : b->blocks[i].bytes);
    }
  }
  std::free(b->levels);  // its samples were blocks[0]
  std::free(b->items);
  std::free(b->ops);
  std::free(b);
}

bool levels_release(retired_memory **list, size_t bytes) {
  while (*list && bytes > 0) {
    retired_memory *r = *list;
    if (r->bytes <= bytes) {
      bytes -= r->bytes;
      std::free(r->p);
      *list = r->next;
      std::free(r);
      continue;
    }
    // the tail given back: a shrinking reallocation stays in place
    void *q = std::realloc(r->p, r->bytes - bytes);
    if (!q) break;
    r->p = q;
    r->bytes -= bytes;
    bytes = 0;
  }
  return *list != nullptr;
}

void levels_free(wave_levels *levels) {
  if (!levels) return;
  std::free(levels->memory);
  std::free(levels);
}
