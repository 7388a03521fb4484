// The band-limited copies of the waveform that "interpolate 3" reads: the
// rule that picks one for a grain's step, and their preparation in small
// pieces of work, off the per-block routine (levels.cpp; the clock that
// runs the pieces is in prepare.cpp).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "devuziz.h"

// Level j serves steps s (samples of the waveform per output sample) with
// 2^(j/4) <= s < 2^((j+1)/4): it holds the waveform with every partial at
// or above 0.5 / 2^((j+1)/4) cycles per sample removed (none of the others
// changed), so none lands at or beyond Nyquist while the partials that land
// below 0.5 · 2^(-1/4) = 0.42 of the sample rate keep their level. It is
// stored at 2^shift samples per waveform sample, so that the 4-point cubic
// read of it finds its partials at least 2^(levels_oversampling + 1/4)
// times oversampled, where the cubic rule's images lie far below them.
constexpr int LEVELS_PER_OCTAVE = 4;
constexpr int MAX_LEVELS = 4 * 32;

// A level's samples in double precision, with LEVEL_BEFORE guards before
// and LEVEL_AFTER after them that repeat the other end (samples[-1] is the
// last, samples[length] and [length + 1] the first two): every neighbour
// of a cubic read is a plain load.
constexpr int LEVEL_BEFORE = 1;
constexpr int LEVEL_AFTER = 2;
struct wave_level {
  double *samples;
  int32_t length;  // the waveform's length times 2^shift
  int shift;
  float up, down;  // 2^shift and 2^-shift
};

struct wave_levels {
  const t_word *source;  // the table they were made from, and its length
  int32_t length;
  int count;
  int oversampling;  // the exponent m of the plan (levels.cpp)
  wave_level level[MAX_LEVELS];
  double *memory;  // every level's samples and guards, one block
  size_t words;    // doubles
};

// The level a grain of step `step` reads, or -1 for a step of at most 1
// sample (read as cubic): floor(4 · log2 |step|), at most count - 1. The
// quarter-octave bounds are the doubles nearest to 2^(1/4), 2^(1/2) and
// 2^(3/4); not-a-number and infinite steps read no level.
inline int levels_index(double step, int count) {
  const double s = std::fabs(step);
  if (!(s > 1) || !(s < INFINITY) || count <= 0) return -1;
  const int exponent = std::ilogb(s);  // s = m · 2^exponent, 1 <= m < 2
  const double m = std::ldexp(s, -exponent);
  const int quarter = m >= 1.6817928305074290   ? 3
                      : m >= 1.4142135623730951 ? 2
                      : m >= 1.1892071150027210 ? 1
                                                : 0;
  const int j = LEVELS_PER_OCTAVE * exponent + quarter;
  return j < count ? j : count - 1;
}

// Whether the levels were made from this table and may be read for it
// (the per-block routine, and the reference renderer of the tests).
inline bool levels_match(const wave_levels *levels, const table_ref &table) {
  return levels && levels->source == table.samples &&
         levels->length == table.length;
}

// The work that makes the levels of one table, in pieces.
struct level_builder;

// A builder for the table's current contents, or null when the table is
// too short (under 4 samples), too long for the memory the levels may
// take, or the memory cannot be had. Allocates; reads nothing yet. The
// memory bound is shared by `sources` sets of levels (a stereo source's
// two arrays: 2), each planned within its part.
level_builder *levels_builder_new(const t_word *table, int32_t length,
                                  int sources = 1);
// Does about `budget` units of work (levels.cpp: a unit is a few
// nanoseconds); true once the levels are complete.
bool levels_builder_run(level_builder *b, long budget);
// Whether the builder reads this table (rebound, resized or freed: not).
bool levels_builder_reads(const level_builder *b, const t_word *table,
                          int32_t length);
// How much of the work is done, in percent.
int levels_builder_progress(const level_builder *b);
// The levels, once complete; the builder keeps nothing of them.
wave_levels *levels_builder_take(level_builder *b);
void levels_builder_free(level_builder *b);
void levels_free(wave_levels *levels);
// Memory given back a piece at a time: the system takes milliseconds to
// take back hundreds of megabytes at once. The builder's buffers and the
// levels' samples go onto the list; each call gives back about `bytes` of
// it and tells whether any is left.
struct retired_memory;
void levels_builder_retire(retired_memory **list, level_builder *b);
void levels_retire(retired_memory **list, wave_levels *levels);
bool levels_release(retired_memory **list, size_t bytes);
// The doubles the levels of a table of this length would take (0: none),
// one of `sources` sets.
size_t levels_words(int32_t length, int sources = 1);
