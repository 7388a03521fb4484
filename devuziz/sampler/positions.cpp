// Where grains start reading the waveform: the position bounds of clouds,
// and the scan head that moves through the waveform over logical time.
#include <cstring>

#include "routines.h"

double devuziz_scan_head(const devuziz_object *x, int32_t onset) {
  if (x->scan.rate == 0 || x->scan.length <= 0) return x->scan.anchor;
  // Whole samples: logical time in ms is not exact in samples, and the
  // rounding keeps a head moved by block-aligned messages exact.
  const double elapsed = std::round(clock_gettimesince(x->scan.time) *
                                    (MS_FACTOR * x->scan.sample_rate)) +
                         onset;
  return devuziz_wrap_fraction(x->scan.anchor +
                               (x->scan.rate * elapsed) / x->scan.length);
}

void devuziz_scan_rebase(devuziz_object *x) {
  x->scan.anchor = devuziz_scan_head(x, 0);
  x->scan.time = clock_getlogicaltime();
  if (x->wavetable.length > 0) x->scan.length = x->wavetable.length;
  x->scan.sample_rate = x->sample_rate;
}

double devuziz_position_offset(devuziz_object *x, pcg32 *source) {
  return x->cloud.minpos == x->cloud.maxpos
             ? x->cloud.minpos
             : devuziz_boundrand(source, x->cloud.minpos, x->cloud.maxpos);
}

// The start of a cloud grain, drawn after all its other values: the head
// at the grain's first sample, plus a position between the bounds, less a
// lag between its bounds, with no draw while a pair is equal (so the
// default clouds draw as they always did). While recording the head is the
// write head, and the start moves to where the grain stays clear of it;
// after a freeze, clear of where writing stopped. With a head signal (and
// not recording) the head is known only once the grain sounds: the phase
// holds the position less the lag, a fraction of the table wrapped into
// [0, 1), until then.
bool devuziz_cloud_position(devuziz_object *x, pcg32 *source, grain *g) {
  const double offset = devuziz_position_offset(x, source);
  const double lag_samples = devuziz_lag_samples(x, source);
  // A delay of d first sounds d - 1 samples into the block.
  const int32_t onset = g->delay > 1 ? g->delay - 1 : 0;
  g->from_head = 0;
  if (x->live.recording) {
    if (devuziz_live_start(x, g, offset, lag_samples, onset)) return true;
    g->env_phase = window_end_marker(x->windowtable.length);
    return false;
  }
  if (x->settings.head) {
    devuziz_set_start(
        x, g, devuziz_wrap_fraction(offset - lag_samples / x->wavetable.length),
        1);
    g->from_head = 1;
    return true;
  }
  if (devuziz_place_behind(x, g, devuziz_scan_head(x, onset) + offset,
                           lag_samples, onset))
    return true;
  g->env_phase = window_end_marker(x->windowtable.length);
  return false;
}

bool devuziz_place_behind(const devuziz_object *x, grain *g, double head,
                          double lag_samples, int32_t onset) {
  if (x->live.take) {  // frozen: clear of where writing stopped
    const double start =
        devuziz_wrap_fraction(head) * x->wavetable.length - lag_samples;
    return devuziz_live_phase(x, g, start, onset);
  }
  devuziz_set_start(x, g, devuziz_phase_behind(x, head, lag_samples));
  return true;
}

double devuziz_lag_samples(devuziz_object *x, pcg32 *source) {
  const double lag =
      x->cloud.minlag == x->cloud.maxlag
          ? x->cloud.minlag
          : devuziz_boundrand(source, x->cloud.minlag, x->cloud.maxlag);
  // (ms * rate) / 1000: exact for whole samples of whole milliseconds
  return (lag * x->sample_rate) / 1000.0;
}

bool devuziz_live_start(const devuziz_object *x, grain *g, double offset,
                        double lag_samples, int32_t onset) {
  const double start = (static_cast<double>(x->live.write_index) + onset) -
                       lag_samples +
                       devuziz_wrap_fraction(offset) * x->wavetable.length;
  return devuziz_live_phase(x, g, start, onset);
}

double devuziz_phase_behind(const devuziz_object *x, double head,
                            double lag_samples) {
  if (lag_samples == 0) return devuziz_start_position(x, head);
  const double length = x->wavetable.length;
  double p = devuziz_wrap_fraction(head) * length - lag_samples;
  if (!std::isfinite(p)) p = 0;
  p = std::fmod(p, length);
  if (p < 0) p += length;
  return p + 0.0;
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
  x->cloud.minpos = argv[0].a_w.w_float;
  x->cloud.maxpos = argv[1].a_w.w_float;
}

// While recording the head is the write head: scan and seek are accepted
// and change nothing.
void devuziz_scan(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  static const char *const names[] = {"rate"};
  if (!devuziz_finite_args(x, "scan", argc, argv, 1, names)) return;
  if (x->live.recording) return;
  devuziz_scan_rebase(x);  // the head so far moved at the old rate
  x->scan.rate = argv[0].a_w.w_float;
}

// "seek fraction samples": the head that many samples on from the
// fraction, in double, so that a head can be placed on any sample of a long
// sound (a float fraction is exact to a sample only below 2^24 samples).
void devuziz_seek(devuziz_object *x, t_symbol *, int argc, t_atom *argv) {
  static const char *const names[] = {"position", "samples"};
  const int count = argc >= 2 && argv[1].a_type == A_FLOAT ? 2 : 1;
  if (!devuziz_finite_args(x, "seek", argc, argv, count, names)) return;
  if (x->live.recording) return;
  devuziz_scan_rebase(x);
  const double samples = count == 2 ? argv[1].a_w.w_float : 0;
  const double length = x->wavetable.length;
  double fraction = argv[0].a_w.w_float;
  if (samples != 0 && length > 0)
    fraction = (devuziz_wrap_fraction(fraction) * length + samples) / length;
  x->scan.anchor = devuziz_wrap_fraction(fraction);
}
