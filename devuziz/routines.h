// Routines that one source file of devuziz~ offers to the others, and the
// range-checked conversions they share.
#pragma once

#include <cmath>
#include <cstdint>

#include "devuziz.h"

void devuziz_init(devuziz_object *x, int16_t flag);
// Reads the creation arguments: up to two table names, then flags in any
// order. A flag that is unknown or has a bad value prints one line and
// leaves its setting at the default. Sets wavename, windowname, settings.
void devuziz_read_creation_args(devuziz_object *x, int argc,
                                const t_atom *argv);
void devuziz_dsp(devuziz_object *x, t_signal **sp);
void devuziz_setbuf(devuziz_object *x, t_symbol *wavename,
                    t_symbol *windowname);
t_int *devuziz_perform(t_int *w);
t_int *devuziz_performhose(t_int *w);
// The renderer's code paths (plain rules, scalar, vector kernels): all give
// the same bits; the best one the processor supports is chosen at load.
int devuziz_render_path_count();
const char *devuziz_render_path_name(int path);
bool devuziz_render_path_supported(int path);
int devuziz_render_path();
bool devuziz_select_render_path(int path);
// The pool of `size` slots and its map; false, with nothing held, when
// either cannot be allocated.
bool devuziz_pool_new(devuziz_object *x, int32_t size);
void devuziz_pool_free(devuziz_object *x);
// Sets the map from every slot: after the window length changed.
void devuziz_pool_rescan(devuziz_object *x);
// Sets the map for one slot after a message wrote it.
void devuziz_slot_written(devuziz_object *x, int32_t slot);
int32_t devuziz_busy_slots(const devuziz_object *x);
// Where a grain of this pan position sounds: its two outlet channels and
// their gains, by the object's speaker layout.
void devuziz_pan(const devuziz_object *x, grain *g, double pan);
// Looks up Pd's multichannel calls; the flags the class is made with.
int devuziz_class_flags();
// The object's signal outlets by its settings; refuses -mc on a Pd without
// multichannel signals.
void devuziz_outlets_new(devuziz_object *x);
// At DSP time: the outlets' signals made and the vectors the grains write,
// one per channel and a spare for a mono object (its grains' second
// outlet); false when the spare cannot be allocated.
bool devuziz_channel_vectors(devuziz_object *x, t_signal **outlets, int n,
                             t_sample **vectors);
// How many vectors devuziz_channel_vectors gives: the per-block routine's
// arguments are the object, the main inlet, these vectors and the block
// length.
inline int devuziz_vector_count(const devuziz_object *x) {
  return x->settings.channels > 1 ? x->settings.channels : 2;
}
int devuziz_findslot(devuziz_object *x);
int devuziz_findslot_from(devuziz_object *x, int first);
// The first free slot from `first` on, or -1, silently.
int devuziz_free_slot(const devuziz_object *x, int first);
bool devuziz_tables_bound(const devuziz_object *x, const char *selector);
// A uniform draw between two bounds from `source`, the object's own
// generator, or from rand() when null.
double devuziz_boundrand(pcg32 *source, float lower, float upper);
// Where the object's clouds draw: its own generator once seeded.
pcg32 *devuziz_cloud_source(devuziz_object *x);
// Seeds both of the object's generators; clouds draw from theirs from now.
void devuziz_seed_generators(devuziz_object *x, uint32_t seed);
void devuziz_seed_trigger_generator(devuziz_object *x, uint32_t seed);
// True, with the seed, for an atom that "seed" and -seed take: a whole
// number from 0 to 2^32 - 1.
bool devuziz_seed_value(const t_atom *a, uint32_t *seed);
bool devuziz_cloud_grain(devuziz_object *x, grain *g, int32_t k);
bool devuziz_grain_draws(devuziz_object *x, pcg32 *source, grain *g);
// A cloud grain's waveform step, from its frequency or speed draw.
float devuziz_cloud_increment(const devuziz_object *x, pcg32 *source);
bool devuziz_cloud_gives_up(const devuziz_object *x, const char *selector,
                            int32_t dropped);

void devuziz_seed(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
// A stereo source (tables.cpp): "right NAME" binds the right array beside
// the waveform, "right" alone returns to mono; "width" sets how far apart
// the two channels of every grain started from now on stand.
void devuziz_right(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
void devuziz_width(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
void devuziz_grain(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
void devuziz_spray(devuziz_object *x);
void devuziz_setscale(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
void devuziz_pitchspray(devuziz_object *x);
void devuziz_pitchdev(devuziz_object *x, t_floatarg f);
void devuziz_lowblock(devuziz_object *x, t_floatarg f);
void devuziz_highblock(devuziz_object *x, t_floatarg f);
void devuziz_constrain_scale(devuziz_object *x, t_floatarg f);
void devuziz_grist(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
void devuziz_events(devuziz_object *x, t_floatarg f);
void devuziz_transpose(devuziz_object *x, t_floatarg f);
void devuziz_mute(devuziz_object *x, t_floatarg f);
void devuziz_steady(devuziz_object *x, t_floatarg f);
void devuziz_info(devuziz_object *x);
void devuziz_interpolate(devuziz_object *x, t_symbol *s, int argc,
                         t_atom *argv);
// The band-limited levels (prepare.cpp): made anew from the bound waveform
// ("prepare", anew), or only when they were made from another table or none
// (after every binding, and on "interpolate 3"); nothing while band-limited
// reads are off and no levels exist.
void devuziz_prepare(devuziz_object *x);
void devuziz_levels_update(devuziz_object *x, bool anew);
// Frees the levels and stops their work: the waveform's contents change.
void devuziz_levels_drop(devuziz_object *x);
void devuziz_levels_tick(devuziz_object *x);
// Everything of them freed at once: the object goes.
void devuziz_levels_free(devuziz_object *x);
// The line of "info" on them, in band-limited reads.
void devuziz_levels_info(const devuziz_object *x);
void devuziz_grainpos(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
void devuziz_position(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
void devuziz_scan(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
void devuziz_seek(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
void devuziz_speed(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
void devuziz_watch(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
// "window": fills the bound window array with a shape (window_shapes.cpp).
void devuziz_window(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
// "skew": how new grains spread their window over their life.
void devuziz_skew(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
// The clock of "watch": fills its arrays, then sets itself again.
void devuziz_watch_tick(devuziz_object *x);
// Where the scan head is `onset` samples after the current logical time.
double devuziz_scan_head(const devuziz_object *x, int32_t onset);
// Anchors the head where it is now, measuring its speed from now on in
// the current table length and sample rate.
void devuziz_scan_rebase(devuziz_object *x);
// Draws a cloud grain's start position and lag (its last draws) and sets
// its phase, or leaves it to the head signal if the object has one; false (the
// slot freed) when recording leaves it no safe start. The caller counts the
// refusal in live.refused.
bool devuziz_cloud_position(devuziz_object *x, pcg32 *source, grain *g);
// Live recording (live.cpp).
void devuziz_record(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
void devuziz_lag(devuziz_object *x, t_symbol *s, int argc, t_atom *argv);
// Writes one block of the main inlet into the waveform, and of right_in
// into a stereo source's right array; audio routine only.
void devuziz_record_block(devuziz_object *x, const t_sample *in,
                          const t_sample *right_in, int n);
// After every binding: a waveform other than the take's starts a new take.
void devuziz_live_rebound(devuziz_object *x, t_symbol *wavename);
// The next binding counts as another table (setbuf).
void devuziz_live_forget(devuziz_object *x);
void devuziz_live_redraw(devuziz_object *x);
// Starts a grain that should start at `start` (samples, any value)
// `onset` samples after the next block begins at the nearest start that
// keeps it clear of the write head over its whole life (frozen: of where
// writing stopped). False, the grain unchanged, when there is none: it must
// not sound. Only while the waveform holds a take (live.take).
bool devuziz_live_phase(const devuziz_object *x, grain *g, double start,
                        int32_t onset);
// One line for the grains of a message refused for want of a safe start.
void devuziz_live_report(devuziz_object *x, const char *selector);
// A grain's position between the "position" bounds, drawn unless they are
// equal.
double devuziz_position_offset(devuziz_object *x, pcg32 *source);
// A grain's lag behind the head in samples, drawn unless the bounds are
// equal.
double devuziz_lag_samples(devuziz_object *x, pcg32 *source);
// The position of a grain at a head (a fraction) lag_samples behind it, in
// [0, length].
double devuziz_phase_behind(const devuziz_object *x, double head,
                            double lag_samples);
// Places a grain at a head (a fraction) lag_samples behind it, or after a
// freeze where it stays clear of where writing stopped; false when no
// start is (not while recording).
bool devuziz_place_behind(const devuziz_object *x, grain *g, double head,
                          double lag_samples, int32_t onset);
// While recording: places a grain starting `onset` samples after the block
// begins clear of the write head; false when no start is.
bool devuziz_live_start(const devuziz_object *x, grain *g, double offset,
                        double lag_samples, int32_t onset);

// The trigger and head inlets: made at creation, their vectors taken at
// each chain build, and their block handled before the grains render.
void devuziz_signal_inlets_new(devuziz_object *x);
void devuziz_signal_inlets_free(devuziz_object *x);
void devuziz_signal_inlets_dsp(devuziz_object *x, t_signal **inlets);
// In the chain just before the renderer: trigger grains started, waiting
// grains placed by the head signal.
t_int *devuziz_perform_inlets(t_int *w);
// The signal inlets after the main one.
inline int devuziz_extra_inlets(const devuziz_object *x) {
  return (x->settings.right != 0) + (x->settings.trigger != 0) +
         (x->settings.head != 0);
}
bool devuziz_finite_args(const devuziz_object *x, const char *selector,
                         int argc, const t_atom *argv, int count,
                         const char *const *names);

// Truncation toward zero into a 32-bit count: out-of-range values saturate
// and not-a-number gives 0, where a plain cast would be undefined.
inline int32_t saturate_int32(double v) {
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  if (!(v == v)) return 0;
  return static_cast<int32_t>(v);
}

// Truncation into a 16-bit flag, saturating so that every value of
// magnitude 1 or more stays nonzero.
inline int16_t saturate_flag(double v) {
  if (v >= 32767.0) return INT16_MAX;
  if (v <= -32768.0) return INT16_MIN;
  if (!(v == v)) return 0;
  return static_cast<int16_t>(v);
}

// A fraction wrapped into [0, 1), never -0: 1.25 gives 0.25, -0.25 gives
// 0.75. A tiny negative fraction would round up to 1, which is the start
// again.
inline double devuziz_wrap_fraction(double fraction) {
  if (!std::isfinite(fraction)) return 0;
  const double u = fraction - std::floor(fraction);
  return u < 1 ? u + 0.0 : 0.0;  // + 0.0: never -0
}

// The waveform position of a fraction of the table, wrapped into [0, 1).
inline double devuziz_start_position(const devuziz_object *x, double fraction) {
  return devuziz_wrap_fraction(fraction) * x->wavetable.length;
}

// A position in [0, length] as phase holds it: just below the length the
// float rounds up to it, and that is the start.
inline float devuziz_phase_of(double p, double length) {
  const float phase = static_cast<float>(p);
  return phase < length ? phase : 0.0f;
}

// Writes where a grain starts, p in [0, length] (a fraction, length 1, for
// a grain waiting for the head signal): its phase, and its precise position.
inline void devuziz_set_start(const devuziz_object *x, grain *g, double p,
                              double length) {
  g->phase = devuziz_phase_of(p, length);
  if (x->positions) x->positions[g - x->grains] = {p, p, 0};
}
inline void devuziz_set_start(const devuziz_object *x, grain *g, double p) {
  devuziz_set_start(x, g, p, x->wavetable.length);
}

// Where a grain that has not sounded yet starts, as last written (length as
// for devuziz_set_start): in double in a waveform longer than
// PRECISE_LENGTH while its record stands, else its phase.
inline double devuziz_start_of(const devuziz_object *x, const grain *g,
                               double length) {
  if (x->wavetable.length > PRECISE_LENGTH && x->positions) {
    const precise_position &r = x->positions[g - x->grains];
    if (devuziz_phase_of(r.position, length) == g->phase) return r.position;
  }
  return g->phase;
}

// Equal-power gains for a pan position, formed in double precision.
inline void pan_gains(grain *g, double pan) {
  double angle = pan * PAN_ANGLE;
  g->left_gain = static_cast<float>(std::cos(angle));
  g->right_gain = static_cast<float>(std::sin(angle));
}

// The smallest float at or above a window length, stored into env_phase to
// free a slot: above 2^24 the plain conversion can round below the length.
inline float window_end_marker(int32_t window_length) {
  float end = static_cast<float>(window_length);
  return end >= static_cast<double>(window_length)
             ? end
             : std::nextafter(end, INFINITY);
}

// Both window steps of a new grain of `duration` samples: the first half of
// the window, W / 2 positions, read over skew * duration samples, the rest
// over (1 - skew) * duration. A part of no length has an infinite step (a
// grain of duration 0 plays exactly one sample). At a skew of 0.5 both are
// W / D bit for bit: (W / 2) / (D / 2) is W / D, exactly, before its one
// rounding.
inline void devuziz_window_steps(devuziz_object *x, grain *g) {
  const double half = 0.5 * x->windowtable.length;
  const double skew = x->skew;
  const double early = skew * g->duration, late = (1 - skew) * g->duration;
  g->env_increment = early > 0 ? static_cast<float>(half / early) : INFINITY;
  g->late_increment = late > 0 ? static_cast<float>(half / late) : INFINITY;
  if (g->late_increment != g->env_increment) x->skewed = 1;
}
