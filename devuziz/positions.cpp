// Where grains start reading the waveform: the position bounds of clouds,
// and the scan head that moves through the waveform over logical time.
#include <cstring>

#include "routines.h"

double devuziz_scan_head(const devuziz_object *x, int32_t onset) {
  if (x->scan_rate == 0 || x->scan_length <= 0) return x->scan_anchor;
  // Whole samples: logical time in ms is not exact in samples, and the
  // rounding keeps a head moved by block-aligned messages exact.
  const double elapsed = std::round(clock_gettimesince(x->scan_time) *
                                    (MS_FACTOR * x->scan_sample_rate)) +
                         onset;
  return wrap_fraction(x->scan_anchor +
                       (x->scan_rate * elapsed) / x->scan_length);
}

void devuziz_scan_rebase(devuziz_object *x) {
  x->scan_anchor = devuziz_scan_head(x, 0);
  x->scan_time = clock_getlogicaltime();
  if (x->wavetable.length > 0) x->scan_length = x->wavetable.length;
  x->scan_sample_rate = x->sample_rate;
}

double devuziz_position_offset(devuziz_object *x, pcg32 *source) {
  return x->minpos == x->maxpos
             ? x->minpos
             : devuziz_boundrand(source, x->minpos, x->maxpos);
}

// The start of a cloud grain, drawn after all its other values: the head
// at the grain's first sample plus a position between the bounds, with no
// draw while they are equal (so the default clouds draw as they always
// did). With a head signal the head is known only once the grain sounds.
void devuziz_cloud_position(devuziz_object *x, pcg32 *source, grain *g) {
  const double offset = devuziz_position_offset(x, source);
  g->from_head = x->settings.head;
  if (g->from_head) {
    g->phase = static_cast<float>(offset);
    return;
  }
  // A delay of d first sounds d - 1 samples into the block.
  const int32_t onset = g->delay > 1 ? g->delay - 1 : 0;
  g->phase = devuziz_start_phase(x, devuziz_scan_head(x, onset) + offset);
}

// True when the first `count` arguments are finite numbers; otherwise one
// line saying what the message takes (or which argument is not finite).
bool devuziz_finite_args(const devuziz_object *x, const char *selector,
                         int argc, const t_atom *argv, int count,
                         const char *const *names) {
  bool numbers = argc >= count;
  for (int i = 0; numbers && i < count; i++)
    numbers = argv[i].a_type == A_FLOAT;
  if (!numbers) {
    char usage[80] = "";
    for (int i = 0; i < count; i++) {
      strncat(usage, " ", sizeof usage - strlen(usage) - 1);
      strncat(usage, names[i], sizeof usage - strlen(usage) - 1);
    }
    pd_error(x, "devuziz~: %s takes %d number%s:%s", selector, count,
             count == 1 ? "" : "s", usage);
    return false;
  }
  for (int i = 0; i < count; i++) {
    if (!std::isfinite(argv[i].a_w.w_float)) {
      pd_error(x, "devuziz~: %s: %s is not a finite number", selector,
               names[i]);
      return false;
    }
  }
  return true;
}

void devuziz_position(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  static const char *const names[] = {"min", "max"};
  if (!devuziz_finite_args(x, "position", argc, argv, 2, names)) return;
  x->minpos = argv[0].a_w.w_float;
  x->maxpos = argv[1].a_w.w_float;
}

void devuziz_scan(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  static const char *const names[] = {"rate"};
  if (!devuziz_finite_args(x, "scan", argc, argv, 1, names)) return;
  devuziz_scan_rebase(x);  // the head so far moved at the old rate
  x->scan_rate = argv[0].a_w.w_float;
}

void devuziz_seek(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  static const char *const names[] = {"position"};
  if (!devuziz_finite_args(x, "seek", argc, argv, 1, names)) return;
  devuziz_scan_rebase(x);
  x->scan_anchor = wrap_fraction(argv[0].a_w.w_float);
}
