// The records and constants shared by every source file of devuziz~.
#pragma once

#include <cstdint>

#include "m_pd.h"

// Slots in one object's grain pool unless -grains sets another size: code
// that walks the pool goes by settings.pool_size, or by the slot map.
constexpr int DEFAULT_POOL_SIZE = 512;
// The bounds of -grains and -channels.
constexpr int MAX_POOL_SIZE = 65536;
constexpr int MAX_CHANNELS = 64;
// Members a pitch scale can hold.
constexpr int SCALE_CAPACITY = 8192;
// Written into every env_phase by a pool reset: above any table's length.
constexpr float FREE_MARKER = 1e10f;
// Milliseconds times this, times the sample rate, give samples.
constexpr double MS_FACTOR = 0.001;
// Used whenever Pd reports a sample rate of 0.
constexpr float FALLBACK_SAMPLE_RATE = 44100.0f;
// Grains a cloud may drop (a scale cloud's blocks, a duration too long for
// 32 bits) before it gives up: a dropped grain frees its slot at once, so
// without a bound a huge `events` would loop for ever. Far above what one
// cloud plays.
constexpr int32_t MAX_DROPPED_GRAINS = 4096;
// How often "watch" fills its arrays: about 20 times a second.
constexpr double WATCH_PERIOD_MS = 50;
// Pan position times this is the equal-power pan angle (not exactly pi/2).
constexpr double PAN_ANGLE = 1.5707963268;
// How both tables are read: truncated (the classic read), linear between
// two neighbours, or 4-point cubic; set by "interpolate". Band-limited reads
// (3) read the window as cubic, and the waveform as cubic from a copy
// low-passed for the grain's step (levels.h): the kernels know the first
// three, READ_MODE_COUNT.
enum read_mode : int16_t {
  READ_TRUNCATED = 0,
  READ_LINEAR = 1,
  READ_CUBIC = 2,
  READ_BANDLIMITED = 3
};
constexpr int READ_MODE_COUNT = 3;
// The live buffer (live.cpp): how often an array written by "record" is
// redrawn in an open patch, and the samples a read reaches on each side of
// its position (a cubic read: one behind, two ahead, and the truncation).
constexpr double REDRAW_MS = 100;
constexpr double LIVE_AHEAD = 2;
constexpr double LIVE_BEHIND = 2;
// Waveforms longer than this carry every grain's read position in double
// precision (precise_position). Up to it a float position lies on a grid of
// 1/512 sample or finer, so the rounding at a block's end moves a grain by
// at most 1/1024 sample; beyond it the float's step grows to 2 samples at
// 2^24 and a grain's speed would be quantised to a step per block.
constexpr int32_t PRECISE_LENGTH = 32768;

// The float 32-bit Pd holds for a number: in double-precision Pd (Pd64)
// every array word, signal sample and message number is a double, and the
// object takes each as the float it would be in 32-bit Pd, so that both
// builds give the same samples from the same fields and arithmetic.
inline float pd32(t_float v) { return static_cast<float>(v); }

// PCG32 (O'Neill's pcg32_random_r, "XSH RR"): a 64-bit linear congruential
// state whose output is permuted to 32 bits by a xorshift and a rotation
// the state chooses. Small, fast, and the same bits on every platform.
struct pcg32 {
  uint64_t state;
  uint64_t increment;  // odd; chooses the stream
};
// The streams of one seed: clouds and trigger grains draw apart, so a
// cloud does not depend on how many trigger grains came before it.
constexpr uint64_t CLOUD_STREAM = 0;
constexpr uint64_t TRIGGER_STREAM = 1;

// One bound Pd array: Pd's own element words (on 64-bit Pd each float
// occupies a pointer-sized word) and their count; length 0 means unbound.
struct table_ref {
  t_word *samples;
  int32_t length;
};

// One slot of the pool. Free while env_phase is at or above the current
// window length; the slot map (slot_map.h) mirrors that.
struct grain {
  float amplitude;
  float left_gain;   // the gain into first_outlet
  float right_gain;  // the gain into second_outlet
  // The stereo width ("width") as the grain started: how far apart its
  // two reads stand, if the object has a right array.
  float width;
  // The two outlet channels the grain sounds in (speakers.cpp); the
  // channel count itself names the silent spare channel of a mono object.
  int16_t first_outlet;
  int16_t second_outlet;
  int32_t delay;     // samples still to wait; counted down by the renderer
  int32_t duration;  // length in samples, from which env_increment comes
  float phase;       // waveform read position, loops over the table
  float env_phase;   // window read position, read once over the grain
  float increment;   // waveform positions per output sample
  float env_increment;
  // Set for a cloud grain placed by the head signal: phase then holds its
  // drawn position, added to the head at the grain's first sounding sample.
  int32_t from_head;
  // The window step from the window's middle on ("skew"): env_increment is
  // the step before it, and becomes this one at the first sample that
  // reads at or past the middle. Equal to env_increment for an unskewed
  // grain, which never switches.
  float late_increment;
};

// A grain's read position in double precision, beside its phase, for
// waveforms longer than PRECISE_LENGTH: it reads at start + elapsed *
// increment, wrapped into the table, elapsed counting the samples it has
// sounded; position holds that at the start of its next block. The record
// stands while phase is position as a float (devuziz_phase_of); otherwise
// phase was written without it, and phase is the grain's position.
struct precise_position {
  double position;
  double start;
  double elapsed;
};

// What the creation flags set (creation_flags.cpp); each field starts at
// its default, the object of today.
struct creation_settings {
  int32_t channels;      // -channels: signal outlets, or channels of -mc
  int32_t ring;          // -ring: the outlets stand on a circle
  int32_t multichannel;  // -mc: one outlet carrying every channel
  int32_t pool_size;     // -grains: slots in the pool
  int32_t seeded;        // -seed: clouds draw from the own generator
  uint32_t seed;         // from this seed
  int32_t trigger;       // -trigger: a signal inlet whose rises start grains
  int32_t head;          // -head: a signal inlet that places every cloud grain
  int32_t right;         // -right: a right array, and a signal inlet for it
  t_symbol *right_name;  // -right's array
};

// The busy slots as bits, so that neither the slot search nor the
// per-block routine scans the pool: bit s % 64 of busy[s / 64] is set while
// slot s is busy. Bit w % 64 of occupied[w / 64] tells whether busy[w] has
// a bit set, of full[w / 64] whether busy[w] has every bit set.
struct slot_map {
  uint64_t *busy;
  uint64_t *occupied;
  uint64_t *full;
  int32_t words;          // of busy
  int32_t summary_words;  // of occupied and of full
};

struct wave_levels;  // levels.h
struct level_builder;
struct retired_memory;

// The cloud parameters ("grist", "events", "transpose", "steady",
// "position", "speed", "lag"): the bounds every cloud grain draws between.
struct cloud_bounds {
  int32_t events;
  int32_t horizon_samples;
  float minfreq;
  float maxfreq;
  float minpan;
  float maxpan;
  float minamp;
  float maxamp;
  float mindur_samples;
  float maxdur_samples;
  float transpose;
  int16_t steady;
  float mindur;   // ms
  float maxdur;   // ms
  float horizon;  // ms
  // Start-position bounds, fractions of the waveform.
  float minpos;
  float maxpos;
  // Playback-speed bounds (1: the waveform's own speed), drawn in place of
  // minfreq..maxfreq while speed_bounds is set; "speed" sets them, "grist"
  // returns to the frequency bounds.
  float minspeed;
  float maxspeed;
  int16_t speed_bounds;
  // Grains start between minlag and maxlag ms behind the head.
  float minlag;
  float maxlag;
};

// The pitch scale ("scale") and what its clouds draw from it
// ("pitchspray", "pitchdev", "lowblock", "highblock", "constrain_scale").
struct pitch_scale {
  float *scale;  // SCALE_CAPACITY members, from getbytes
  int32_t scale_length;
  float pitchdev;
  float lowblock;
  float highblock;
  int16_t constrain_scale;
};

// The scan head ("scan", "seek"), a fraction of the waveform that moves at
// `rate` wave lengths per wave length of samples. It is not advanced by the
// audio path: it was at `anchor` at Pd's logical time `time`, and is
// re-anchored whenever its speed changes (rate, table length or sample
// rate, the last two kept as they were at the anchor).
struct scan_head {
  float rate;
  int32_t length;  // 0 while no waveform was bound since the anchor
  float sample_rate;
  double anchor;  // in [0, 1)
  double time;    // Pd's logical time of the anchor
};

// Where random draws come from ("seed", -seed). Clouds draw from rand(),
// the C library's generator that the whole process shares, unless the
// object is seeded: then from `cloud`. Trigger grains are drawn inside the
// per-block routine, where rand() would take the C library's lock: they
// always draw from `trigger`, seeded from rand() at creation unless the
// object is seeded.
struct random_generators {
  int16_t seeded;
  pcg32 cloud;
  pcg32 trigger;
};

// The trigger and head signal inlets (-trigger, -head; triggers.cpp).
struct signal_inlets {
  float trigger_last;       // the trigger's last sample so far
  int32_t trigger_dropped;  // trigger grains that found the pool full
  // Grains placed in the per-block routine that recording left no start.
  int32_t refused;
  t_clock *report_clock;  // reports both counts, once a second at most
  t_sample *trigger_in;   // the inlets' vectors in the current chain
  t_sample *head_in;
  t_sample *right_in;  // -right's, recorded into the right array
};

// Live recording ("record", live.cpp): while recording, the main inlet is
// written into the waveform at write_index, which is then the head.
struct live_buffer {
  int16_t recording;
  int16_t recorded;     // record 1 was accepted once: info reports the input
  int16_t take;         // the waveform holds a take: grains keep off its head
  int16_t written;      // written since the last redraw
  int32_t write_index;  // where the next input sample goes, in [0, length)
  int32_t filled;       // samples written in this take, at most the length
  int32_t block;        // the block length of the last chain build
  int32_t refused;      // grains of one message with no safe start
  int64_t nonfinite_inputs;  // input samples written as 0
  // The table the take is written into: another one starts a new take.
  const t_word *samples;
  int32_t length;
  t_symbol *name;  // the bound waveform's name, for the redraw
  t_clock *redraw_clock;
};

// "watch" (watch.cpp): the arrays that show the sounding grains and the
// head, filled from `clock`; null while nobody watches.
struct watch_arrays {
  t_symbol *grains;
  t_symbol *head;
  t_clock *clock;
};

// The band-limited copies of the waveform that band-limited reads take
// ("interpolate 3"; sampler/levels.h).
struct band_levels {
  // The band-limited levels of the waveform (levels.h): those ready, read
  // by the per-block routine while they were made from the bound table,
  // and those being made, in pieces, from levels.clock (prepare.cpp).
  wave_levels *ready;
  level_builder *work;
  t_clock *clock;
  retired_memory *retired;  // given back a piece per tick
};

// A stereo source (-right, "right", "width"; tables.cpp): the array of the
// waveform's right channel, bound beside it. While it is bound the
// waveform's length is the shorter of the two, so every position rule
// wraps at the shorter array.
struct stereo_source {
  t_symbol *name;   // the right array's name, or null: a mono source
  table_ref table;  // bound at every binding; length 0: mono reads
  float width;      // drawn into each grain at its start
};

// The vectors the grains write besides Pd's outlets (speakers.cpp).
struct outlet_vectors {
  // The silent spare channel a mono object's grains write their second
  // outlet into: one block, from getbytes at DSP time.
  t_sample *spare_channel;
  int32_t spare_length;
  // In Pd64, whose outlets carry doubles, the float outlets the grains add
  // into, as in 32-bit Pd (one block of every vector, from getbytes at DSP
  // time), copied out at the end of each block.
  float *float_outlets;
  int32_t float_length;
};

// One devuziz~ object: at the top what the renderer and nearly every
// message read (the tables, the pool, the rate and the switches), below
// each feature's state in its own record.
struct devuziz_object {
  t_object x_obj;
  t_float inlet_value;  // Pd's scalar behind the main signal inlet
  table_ref wavetable;
  table_ref windowtable;
  t_symbol *wavename;
  t_symbol *windowname;
  // The window array's name as last bound (setbuf, DSP start), before the
  // first binding windowname: the array "window" fills.
  t_symbol *bound_window;
  creation_settings settings;
  float sample_rate;  // the rate the *_samples fields were computed for
  int16_t mute;
  int16_t buffers_invalid;  // the last binding failed for a table
  int16_t interpolation;    // a read_mode, for every grain from the next block
  // "skew": the fraction of a new grain's life over which it reads the
  // first half of its window (0.5: evenly).
  float skew;
  // Set by a message that writes a grain whose two window steps differ,
  // cleared by the renderer after a block that leaves none busy: while it
  // is clear, no busy slot holds one, and the renderer does not look.
  int16_t skewed;
  grain *grains;                // settings.pool_size slots, from getbytes
  precise_position *positions;  // one per slot, from getbytes
  slot_map slots;
  cloud_bounds cloud;
  pitch_scale pitch;
  scan_head scan;
  random_generators generators;
  signal_inlets inlets;
  live_buffer live;
  watch_arrays watch;
  band_levels levels;
  outlet_vectors outlets;
  stereo_source stereo;
};
