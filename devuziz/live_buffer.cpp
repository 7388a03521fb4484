// The audio side of the live buffer: one block of the main inlet written
// into the waveform, called by the per-block routine before any grain reads
// it. Nothing here allocates, locks, prints or calls Pd.
#include <cmath>

#include "routines.h"

void devuziz_record_block(devuziz_object *x, const t_sample *in, int n) {
  const int32_t length = x->wavetable.length;
  if (length <= 0 || n <= 0) return;
  t_word *const samples = x->wavetable.samples;
  int32_t w = x->write_index;
  if (w < 0 || w >= length) w = 0;
  int64_t replaced = 0;
  for (int j = 0; j < n;) {
    const int span = n - j < length - w ? n - j : length - w;
    t_word *out = samples + w;
    const t_sample *from = in + j;
    for (int k = 0; k < span; k++) {
      const float v = from[k];
      // not-a-number and the infinities fail this test
      const bool finite = std::fabs(v) <= 3.40282347e38f;
      replaced += !finite;
      out[k].w_float = finite ? v : 0.0f;
    }
    j += span;
    w += span;
    if (w == length) w = 0;
  }
  x->write_index = w;
  x->nonfinite_inputs += replaced;
  const int64_t filled = static_cast<int64_t>(x->live_filled) + n;
  x->live_filled = filled < length ? static_cast<int32_t>(filled) : length;
  x->live_written = 1;
}
