// The audio side of the live buffer: one block of the main inlet written
// into the waveform, called by the per-block routine before any grain reads
// it. Nothing here allocates, locks, prints or calls Pd.
#include <cmath>
#include <cstring>

#include "routines.h"

namespace {

// Writes `count` input samples into `out`, not-a-number and infinities as
// 0; returns how many were replaced. The exponent test (all ones: not
// finite) is plain integer work, so the compiler turns the loop into vector
// operations. Where an element word is a float and four bytes more (64-bit
// Pd), the whole word is stored, its upper half 0 (Pd reads a float array's
// words as floats only): full-width stores vectorize where four-byte stores
// into eight-byte words would not.
int write_span(t_word *out, const t_sample *from, int count) {
  int replaced = 0;
  for (int k = 0; k < count; k++) {
    float v = from[k];
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool finite = (bits & 0x7f800000u) != 0x7f800000u;
    replaced += !finite;
    bits = finite ? bits : 0u;
    if constexpr (sizeof(t_word) == sizeof(uint64_t) &&
                  sizeof(t_float) == sizeof(uint32_t)) {
      const uint64_t word = bits;  // the float in the low half
      std::memcpy(&out[k], &word, sizeof word);
    } else {
      std::memcpy(&v, &bits, sizeof v);
      out[k].w_float = v;
    }
  }
  return replaced;
}

}  // namespace

void devuziz_record_block(devuziz_object *x, const t_sample *in,
                          const t_sample *right_in, int n) {
  const int32_t length = x->wavetable.length;
  if (length <= 0 || n <= 0) return;
  t_word *const samples = x->wavetable.samples;
  // a stereo source: the right array, at the same index (its length is at
  // least the waveform's)
  t_word *const right =
      x->stereo.table.length > 0 ? x->stereo.table.samples : nullptr;
  int32_t w = x->live.write_index;
  if (w < 0 || w >= length) w = 0;
  int64_t replaced = 0;
  for (int j = 0; j < n;) {
    const int span = n - j < length - w ? n - j : length - w;
    replaced += write_span(samples + w, in + j, span);
    if (right) replaced += write_span(right + w, right_in + j, span);
    j += span;
    w += span;
    if (w == length) w = 0;
  }
  x->live.write_index = w;
  x->live.nonfinite_inputs += replaced;
  const int64_t filled = static_cast<int64_t>(x->live.filled) + n;
  x->live.filled = filled < length ? static_cast<int32_t>(filled) : length;
  x->live.written = 1;
}
