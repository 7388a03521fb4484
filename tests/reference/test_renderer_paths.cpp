// Renders random pools through every code path of the shipped per-block
// routine that this processor supports and through the reference renderer,
// and requires the same bits in both outlets and in every slot field. Runs
// in-process: real Pd cannot choose the renderer's code path.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "audio/slot_map.h"
#include "reference/reference_renderer.h"
#include "routines.h"
#include "sampler/levels.h"

namespace {

std::mt19937 rng(20260301);
// Skewed grains draw from a generator of their own, so that the pools of
// unskewed grains stay as they were.
std::mt19937 skew_rng(20261231);

double uniform(double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}
int pick(int count) {
  return std::uniform_int_distribution<int>(0, count - 1)(rng);
}
bool chance(double p) { return uniform(0, 1) < p; }
template <class T, size_t N>
T pick_from(const T (&list)[N]) {
  return list[pick(N)];
}

// How the outlets stand: 1 (mono), 2 (stereo) or more, on a line or a ring.
struct speakers {
  int channels;
  bool ring;
};
const speakers layouts[] = {
    {2, false}, {1, false}, {3, false}, {8, false}, {8, true}};

struct fixture {
  std::vector<t_word> wave, window, right;
  std::vector<grain> pool;
  std::vector<precise_position> records;
  std::vector<uint64_t> map;         // the slot map's words
  std::vector<float> float_outlets;  // Pd64's, which the routine adds into
  devuziz_object x;
  speakers layout = {2, false};

  fixture(int wave_length, int window_length)
      : wave(wave_length > 0 ? wave_length : 1),
        window(window_length > 0 ? window_length : 1),
        right(wave.size()),
        pool(DEFAULT_POOL_SIZE),
        records(DEFAULT_POOL_SIZE) {
    std::memset(&x, 0, sizeof x);
    // floats in 32-bit Pd; in Pd64 doubles that no float holds, which
    // every path reads as the floats 32-bit Pd would hold
    for (auto &w : wave) w.w_float = static_cast<t_float>(uniform(-1, 1));
    for (auto &w : window) w.w_float = static_cast<t_float>(uniform(0, 1));
    for (auto &w : right) w.w_float = static_cast<t_float>(uniform(-1, 1));
    x.wavetable = {wave.data(), wave_length};
    x.windowtable = {window.data(), window_length};
    x.grains = pool.data();
    x.positions = records.data();
    x.settings = {2, 0, 0, DEFAULT_POOL_SIZE, 0, 0, 0, 0, 0, nullptr};
    x.slots.words = (DEFAULT_POOL_SIZE + 63) / 64;
    x.slots.summary_words = (x.slots.words + 63) / 64;
    map.resize(x.slots.words + 2 * x.slots.summary_words);
    x.slots.busy = map.data();
    x.slots.occupied = x.slots.busy + x.slots.words;
    x.slots.full = x.slots.occupied + x.slots.summary_words;
  }
  ~fixture() { levels_free(x.levels.ready); }
  // A stereo source: the right array read beside the waveform, or mono.
  void stereo(bool on) {
    x.stereo.table = on ? table_ref{right.data(), x.wavetable.length}
                        : table_ref{nullptr, 0};
  }
  // The band-limited levels of the waveform, made at once (the object makes
  // them from a clock): none for tables too short or too long for them.
  void make_levels() {
    if (x.levels.ready || x.wavetable.length <= 0) return;
    level_builder *b =
        levels_builder_new(x.wavetable.samples, x.wavetable.length);
    if (!b) return;
    while (!levels_builder_run(b, 1L << 30)) {
    }
    x.levels.ready = levels_builder_take(b);
    levels_builder_free(b);
  }
  // The slots as messages leave them: the map follows the pool.
  void map_pool() {
    slot_map_rescan(x.slots, x.grains, DEFAULT_POOL_SIZE, x.windowtable.length);
  }
  // Every slot into two neighbouring outlet channels of the layout, as the
  // pan law picks them: the spare second for mono, the last and the first
  // among a ring's.
  void spread(speakers s) {
    layout = s;
    x.settings.channels = s.channels;
    x.settings.ring = s.ring;
    const int n = s.channels;
    for (grain &g : pool) {
      const int k = n == 1 ? 0 : pick(s.ring ? n : n - 1);
      g.first_outlet = static_cast<int16_t>(k);
      g.second_outlet = static_cast<int16_t>(n == 1 ? 1 : (k + 1) % n);
    }
  }
};

grain free_grain() {
  grain g{};
  g.env_phase = FREE_MARKER;
  return g;
}

const float inf = INFINITY;
const float nan = NAN;

// A late step for a grain of window step `step` ("skew"): mostly none (the
// same step), else a skew between 0 and 1 or an odd step.
float late_step(float step, double W, double odd) {
  const double u = std::uniform_real_distribution<double>(0, 1)(skew_rng);
  if (u < 0.6) return step;
  if (u < 1 - odd) {
    // the duration this step gives, split at a skew s: half / (s D) was
    // drawn as step, so the late step is step * s / (1 - s)
    const double skew =
        std::uniform_real_distribution<double>(0.02, 0.98)(skew_rng);
    return static_cast<float>(step * skew / (1 - skew));
  }
  const float Wf = static_cast<float>(W);
  const float odd_steps[] = {inf,      nan,      -1.0f,     0.0f,
                             Wf,       Wf / 2,   Wf / 3,    1e-30f,
                             step * 2, step / 2, 1.0f / 64, -inf};
  return odd_steps[std::uniform_int_distribution<int>(0, 11)(skew_rng)];
}

// One slot in one of the states a pool can hold, typical values mostly,
// with the odd ones the routine must survive mixed in.
grain random_grain(double L, double W, int n) {
  grain g{};
  g.amplitude = static_cast<float>(uniform(-1, 1));
  g.left_gain = static_cast<float>(uniform(0, 1));
  g.right_gain = static_cast<float>(uniform(0, 1));
  g.width = pick_from({0.0f, 1.0f, 0.5f, static_cast<float>(uniform(0, 1))});
  if (chance(0.02)) g.amplitude = pick_from({inf, nan, 1e30f, 0.0f});
  g.duration = pick(100000);

  const int state = pick(10);
  if (state < 2) {  // free
    const float frees[] = {static_cast<float>(W), FREE_MARKER, inf,
                           static_cast<float>(W) + 0.5f,
                           std::nextafter(static_cast<float>(W), inf)};
    g.env_phase = pick_from(frees);
  } else if (state < 4) {  // waiting or just written
    g.env_phase = 0;
  } else if (state < 6) {  // ending within about a block
    g.env_phase = static_cast<float>(W - uniform(0, 1) * W * 2 * n / 4410);
    if (g.env_phase < 0) g.env_phase = 0;
  } else {  // sounding
    g.env_phase = static_cast<float>(uniform(0, W));
  }

  g.delay = 0;
  const int delay_kind = pick(8);
  if (delay_kind < 2)
    g.delay = 1 + pick(2 * n + 2);
  else if (delay_kind == 2)
    g.delay = -pick(100);
  else if (delay_kind == 3)
    g.delay = pick_from({INT32_MIN, INT32_MAX, 1, n, n + 1, n - 1});

  g.phase = chance(0.3) ? 0.0f : static_cast<float>(uniform(0, L));
  g.increment = static_cast<float>(L * uniform(200, 800) / 44100);
  const double duration = 1 + pick(20000);
  g.env_increment = static_cast<float>(W / duration);

  if (chance(0.15)) {
    const float Lf = static_cast<float>(L);
    const float odd_phases[] = {
        Lf,     Lf + 5,  -0.0f,  -1.0f,  -Lf,
        nan,    inf,     1e30f,  1e-40f, std::nextafter(Lf, 0.0f),
        3 * Lf, -2 * Lf, 1e-20f, 1e7f};
    g.phase = pick_from(odd_phases);
  }
  if (chance(0.2)) {
    const float Lf = static_cast<float>(L);
    const float odd_steps[] = {
        0.0f,   -0.0f,  1e-30f, 1e-7f,
        1e-3f,  1e-40f, Lf / 4, std::nextafter(Lf / 4, 0.0f),
        Lf / 3, Lf,     2 * Lf, Lf * 0.999999f,
        1e6f,   1e30f,  inf,    -inf,
        nan,    -1.5f,  -Lf,    -3 * Lf,
        -1e-30f};
    g.increment = pick_from(odd_steps);
  }
  if (chance(0.2)) {
    const float Wf = static_cast<float>(W);
    const float odd_env_steps[] = {
        0.0f,  inf,    nan,    -1.0f, 1e-30f, Wf,     2 * Wf,  1e-7f,    -0.0f,
        1e30f, 1e-40f, Wf / 3, -inf,  0.25f,  0.125f, 0.3125f, 1.0f / 3, 0.5f};
    g.env_increment = pick_from(odd_env_steps);
  }
  if (chance(0.05)) {
    const float Wf = static_cast<float>(W);
    const float odd_env_phases[] = {
        -1.0f, nan, -0.0f, std::nextafter(Wf, 0.0f), 1e-40f, -inf};
    g.env_phase = pick_from(odd_env_phases);
  }
  g.late_increment = late_step(g.env_increment, W, 0.15);
  return g;
}

// The record beside a slot in a waveform longer than PRECISE_LENGTH: mostly
// one that stands (a grain some way into its life), else one that does not
// (phase was written without it) or zeros.
void random_record(grain &g, precise_position &r, double L) {
  const int kind = pick(4);
  if (kind == 3) {
    r = {};
    return;
  }
  r.start = chance(0.1) ? 0.0 : uniform(0, L);
  r.elapsed = pick_from({0, 1, 63, 64, 4096, 1 << 20, 123456789});
  double p = std::fmod(r.start + r.elapsed * g.increment, L);
  if (!(p >= 0)) p = std::isfinite(p) ? p + L : 0;
  r.position = p < L ? p : 0;
  if (kind < 2) {
    const float f = static_cast<float>(r.position);
    g.phase = f < L ? f : 0.0f;
  } else {
    r.position = uniform(0, L);
  }
}

// A slot of the dense cloud: the typical grain, nothing odd.
grain cloud_grain(double L, double W) {
  grain g{};
  g.amplitude = 0.01f;
  const double pan = uniform(0, 1) * PAN_ANGLE;
  g.left_gain = static_cast<float>(std::cos(pan));
  g.right_gain = static_cast<float>(std::sin(pan));
  g.width = static_cast<float>(uniform(0, 1));
  g.delay = 0;
  g.duration = 4410;
  g.phase = static_cast<float>(uniform(0, L));
  g.env_phase = static_cast<float>(uniform(0, W));
  g.increment = static_cast<float>(L * uniform(200, 800) / 44100);
  g.env_increment = static_cast<float>(W / 4410);
  g.late_increment = g.env_increment;
  return g;
}

// A slot of a dense cloud of skewed grains, as "skew" writes them: the first
// half over a fraction s of 4410 samples.
grain skewed_cloud_grain(double L, double W) {
  grain g = cloud_grain(L, W);
  const double skew = pick_from({0.0, 0.1, 0.25, 0.3, 0.75, 0.9, 1.0});
  const double early = skew * 4410, late = (1 - skew) * 4410;
  g.env_increment = early > 0 ? static_cast<float>(0.5 * W / early) : inf;
  g.late_increment = late > 0 ? static_cast<float>(0.5 * W / late) : inf;
  if (chance(0.3)) g.env_phase = 0;
  return g;
}

int failures = 0;
// the paths this run compares (all when none is named)
std::vector<bool> wanted;

bool same_bits(const void *a, const void *b, size_t size) {
  return std::memcmp(a, b, size) == 0;
}

// Outlet samples must match bit for bit, except that any not-a-number
// matches any other: C++ leaves the sign and payload of a NaN result open
// (an addition's operands may be swapped), a finite or infinite sum it does
// not.
bool same_samples(const t_sample *a, const t_sample *b, int n) {
  for (int j = 0; j < n; j++)
    if (!same_bits(&a[j], &b[j], sizeof(t_sample)) &&
        !(std::isnan(a[j]) && std::isnan(b[j])))
      return false;
  return true;
}

// Renders `blocks` blocks of n samples from the fixture's current pool with
// every path and the reference, comparing after each block, in one read
// mode.
// n samples in each of `count` vectors, filled with not-a-number.
struct vectors {
  std::vector<std::vector<t_sample>> samples;
  std::vector<t_sample *> at;
  vectors(int count, int n) : samples(count), at(count) {
    for (int c = 0; c < count; c++) {
      samples[c].assign(n, nan);
      at[c] = samples[c].data();
    }
  }
};

void compare_mode(fixture &f, int n, int blocks, const char *what, int mode) {
  const int paths = devuziz_render_path_count();
  static const char *const modes[] = {"truncated", "linear", "cubic",
                                      "band-limited"};
  f.x.interpolation = static_cast<int16_t>(mode);
  if (mode == READ_BANDLIMITED) f.make_levels();
  const int count = devuziz_vector_count(&f.x);
  std::vector<grain> start = f.pool;
  const std::vector<precise_position> start_records = f.records;
  f.float_outlets.assign(static_cast<size_t>(count) * n, 0);
  f.x.outlets.float_outlets = f.float_outlets.data();
  f.x.outlets.float_length = count * n;

  // reference run, block by block, kept to compare each path against
  std::vector<std::vector<grain>> ref_pools;
  std::vector<std::vector<precise_position>> ref_records;
  std::vector<vectors> ref_out;
  f.pool = start;
  for (int b = 0; b < blocks; b++) {
    ref_out.emplace_back(count, n);
    reference_perform(&f.x, ref_out.back().at.data(), n);
    ref_pools.push_back(f.pool);
    ref_records.push_back(f.records);
  }

  for (int path = 0; path < paths; path++) {
    if (!wanted[path] || !devuziz_select_render_path(path)) continue;
    f.pool = start;
    f.records = start_records;
    f.map_pool();
    // as after a message that wrote skewed grains: the renderer clears it
    // once none is left
    f.x.skewed = 1;
    for (int b = 0; b < blocks; b++) {
      vectors out(count, n);
      // the object, the inlet (never read), the vectors, n, the next routine
      std::vector<t_int> w = {0, reinterpret_cast<t_int>(&f.x),
                              reinterpret_cast<t_int>(out.at[0])};
      for (t_sample *v : out.at) w.push_back(reinterpret_cast<t_int>(v));
      w.push_back(n);
      w.push_back(0);
      t_int *next = devuziz_perform(w.data());
      bool ok = next == w.data() + w.size() - 1;
      int bad_channel = -1;
      for (int c = 0; c < count && bad_channel < 0; c++)
        if (!same_samples(out.at[c], ref_out[b].at[c], n)) bad_channel = c;
      ok = ok && bad_channel < 0;
      int bad_slot = -1;
      for (int s = 0; s < DEFAULT_POOL_SIZE && bad_slot < 0; s++)
        if (!same_bits(&f.pool[s], &ref_pools[b][s], sizeof(grain)) ||
            !same_bits(&f.records[s], &ref_records[b][s],
                       sizeof(precise_position)))
          bad_slot = s;
      // the map the block leaves is the one the slots give
      std::vector<uint64_t> map = f.map;
      f.map_pool();
      const bool map_kept = map == f.map;
      if (!ok || bad_slot >= 0 || !map_kept) {
        failures++;
        std::printf(
            "FAIL %s: %s%s reads, path %s, %d channels%s, n %d, block %d", what,
            f.x.stereo.table.length ? "stereo " : "", modes[mode],
            devuziz_render_path_name(path), f.layout.channels,
            f.layout.ring ? " (ring)" : "", n, b);
        if (!map_kept) {
          std::printf(", the slot map is not the pool's");
          for (size_t i = 0; i < map.size(); i++)
            if (map[i] != f.map[i])
              std::printf(" word %zu %llx want %llx", i,
                          (unsigned long long)map[i],
                          (unsigned long long)f.map[i]);
        }
        if (bad_slot >= 0) {
          const grain &a = start[bad_slot], &g = f.pool[bad_slot],
                      &e = ref_pools[b][bad_slot];
          std::printf(
              ", slot %d (was phase %a env %a step %a env step %a delay %d):"
              " phase %a/%a env %a/%a delay %d/%d",
              bad_slot, a.phase, a.env_phase, a.increment, a.env_increment,
              a.delay, g.phase, e.phase, g.env_phase, e.env_phase, g.delay,
              e.delay);
          const precise_position &ra = start_records[bad_slot],
                                 &rg = f.records[bad_slot],
                                 &re = ref_records[b][bad_slot];
          std::printf(" record (was %a %a %a) %a/%a %a/%a %a/%a", ra.position,
                      ra.start, ra.elapsed, rg.position, re.position, rg.start,
                      re.start, rg.elapsed, re.elapsed);
        } else if (bad_channel >= 0) {
          const t_sample *got = out.at[bad_channel];
          const t_sample *want = ref_out[b].at[bad_channel];
          for (int j = 0; j < n; j++)
            if (!same_samples(&got[j], &want[j], 1)) {
              std::printf(", channel %d sample %d: %a, want %a", bad_channel, j,
                          got[j], want[j]);
              break;
            }
        }
        std::printf("\n");
        return;
      }
    }
  }
}

// The same in every read mode, each from the same pool, from a mono
// source and then from a stereo one; the pool is left as the last mode's
// blocks leave it.
void compare(fixture &f, int n, int blocks, const char *what) {
  const std::vector<grain> start = f.pool;
  const std::vector<precise_position> start_records = f.records;
  for (bool stereo : {false, true}) {
    f.stereo(stereo);
    for (int mode = 0; mode <= READ_BANDLIMITED; mode++) {
      f.pool = start;
      f.records = start_records;
      compare_mode(f, n, blocks, what, mode);
    }
  }
  f.stereo(false);
}

struct table_sizes {
  int wave, window;
};

}  // namespace

// "test_renderer_paths K/N" runs share K of N (block lengths n with n % N
// == K; share 0 also the fixed pools), so that an emulated run spreads over
// the cores; the random pools are drawn alike in every share. Paths named
// after it are the only ones compared, and paths named with a '-' before
// them are left out of all (or of those named); when none of those left
// runs on this processor the exit status is 77, which ctest reports as
// skipped.
int main(int argc, char **argv) {
  int share = 0, shares = 1;
  const int paths = devuziz_render_path_count();
  std::vector<bool> named(paths, false), left_out(paths, false);
  bool usage = false, any_named = false;
  for (int a = 1; a < argc; a++) {
    if (std::strchr(argv[a], '/')) {
      usage |= std::sscanf(argv[a], "%d/%d", &share, &shares) != 2 ||
               shares < 1 || share < 0 || share >= shares;
      continue;
    }
    const bool out = argv[a][0] == '-';
    const char *name = argv[a] + out;
    int path = 0;
    while (path < paths && std::strcmp(name, devuziz_render_path_name(path)))
      path++;
    usage |= path == paths;
    if (path == paths) continue;
    (out ? left_out : named)[path] = true;
    any_named |= !out;
  }
  if (usage) {
    std::printf("usage: test_renderer_paths [share/shares] [[-]path ...]\n");
    return 2;
  }
  wanted.assign(paths, false);
  for (int path = 0; path < paths; path++)
    wanted[path] = (named[path] || !any_named) && !left_out[path];
  const int chosen = devuziz_render_path();
  bool any = false;
  for (int path = 0; path < paths; path++) {
    if (!wanted[path]) continue;
    const bool supported = devuziz_render_path_supported(path);
    any |= supported;
    std::printf("path %s: %s%s\n", devuziz_render_path_name(path),
                supported ? "tested" : "SKIPPED: not supported here",
                path == chosen ? " (chosen at load)" : "");
  }
  if (!any) return 77;

  const table_sizes sizes[] = {{2048, 1024},   {1, 1},      {2, 3},
                               {3, 1024},      {4, 4},      {7, 5},
                               {64, 64},       {1000, 441}, {4096, 2},
                               {100003, 4096}, {2048, 1},   {1 << 20, 1024}};
  std::vector<fixture *> fixtures;
  for (auto s : sizes) fixtures.push_back(new fixture(s.wave, s.window));

  // every block length, random pools of all slot states
  for (int n = 1; n <= 2048; n++) {
    fixture &f = *fixtures[n % fixtures.size()];
    const double L = f.x.wavetable.length, W = f.x.windowtable.length;
    const int active = n <= 128 ? DEFAULT_POOL_SIZE : 24 + pick(48);
    for (int s = 0; s < DEFAULT_POOL_SIZE; s++)
      f.pool[s] = s < active ? random_grain(L, W, n) : free_grain();
    std::shuffle(f.pool.begin(), f.pool.end(), rng);
    if (L > PRECISE_LENGTH)
      for (int s = 0; s < DEFAULT_POOL_SIZE; s++)
        random_record(f.pool[s], f.records[s], L);
    f.spread(layouts[n % (sizeof layouts / sizeof layouts[0])]);
    if (n % shares == share) compare(f, n, 3, "random pool");
  }
  if (share != 0) {
    for (auto *f : fixtures) delete f;
    std::printf("%s\n", failures ? "FAILED" : "all paths match the reference");
    return failures ? 1 : 0;
  }

  // the dense cloud's own pool at Pd's usual block lengths, in every layout
  for (int n : {1, 8, 64, 128, 1024, 2048}) {
    for (speakers s : layouts) {
      fixture &f = *fixtures[0];
      for (auto &g : f.pool) g = cloud_grain(2048, 1024);
      f.spread(s);
      compare(f, n, 4, "dense cloud");
    }
  }

  // a dense cloud of skewed grains: switches within and at the edges of
  // blocks, grains that start at the middle or end there
  for (int n : {1, 8, 64, 100, 1024}) {
    fixture &f = *fixtures[0];
    for (auto &g : f.pool) g = skewed_cloud_grain(2048, 1024);
    f.spread(layouts[n % (sizeof layouts / sizeof layouts[0])]);
    compare(f, n, 6, "skewed cloud");
  }

  // tiny steps from just below the wave's end: the running sum rounds and
  // wraps where a closed form p0 + j * step would not
  for (int n : {4, 64, 256}) {
    fixture &f = *fixtures[0];
    for (auto &g : f.pool) {
      g = cloud_grain(2048, 1024);
      g.phase = static_cast<float>(2048 - uniform(0, 1e-4));
      g.increment =
          static_cast<float>(std::ldexp(uniform(1, 2), -pick(16) - 14));
    }
    f.spread(layouts[0]);
    compare(f, n, 3, "tiny steps");
  }

  // interpolated reads at the tables' edges: positions just below the end
  // and at whole indices, fractions 0 and near 1, the shortest tables and
  // windows (the neighbours wrap or hold more than once)
  const table_sizes edges[] = {{1, 1}, {2, 1}, {3, 2},   {4, 1},
                               {4, 4}, {5, 3}, {2048, 1}};
  for (auto s : edges) {
    fixture f(s.wave, s.window);
    const float Lf = static_cast<float>(s.wave);
    const float Wf = static_cast<float>(s.window);
    const float below = std::nextafter(1.0f, 0.0f);
    for (auto &g : f.pool) {
      g = cloud_grain(s.wave, s.window);
      const float whole = std::floor(static_cast<float>(uniform(0, Lf)));
      const float phases[] = {0.0f,          std::nextafter(Lf, 0.0f),
                              Lf - 0.5f,     whole,
                              whole + below, whole + 0.5f};
      const float steps[] = {0.0f,       1.0f,         0.5f,
                             0.25f,      below,        1.0f / 64,
                             Lf / 8,     Lf * 0.2499f, Lf - 1.0f / 1024,
                             Lf + 0.125f};
      const float env_phases[] = {0.0f, std::nextafter(Wf, 0.0f), Wf - 0.5f,
                                  Wf * 0.5f, below};
      const float env_steps[] = {
          Wf / 4410, 0.25f, std::nextafter(1.0f / 3, 0.0f), 1.0f / 3, below,
          1.0f,      Wf};
      g.phase = pick_from(phases);
      g.increment = pick_from(steps);
      g.env_phase = pick_from(env_phases);
      g.env_increment = pick_from(env_steps);
      g.late_increment = late_step(g.env_increment, s.window, 0.3);
      if (chance(0.1)) g.delay = 1 + pick(8);
    }
    for (int n : {1, 3, 4, 5, 8, 64}) {
      f.spread(layouts[n % (sizeof layouts / sizeof layouts[0])]);
      compare(f, n, 3, "table edges");
    }
  }

  // a ten-minute sound read at speeds about 1, forwards and backwards, by
  // grains far into their lives (precise positions, the waveform read from
  // Pd's words)
  {
    fixture f(26460000, 1024);
    for (int s = 0; s < DEFAULT_POOL_SIZE; s++) {
      grain &g = f.pool[s];
      g = cloud_grain(26460000, 1024);
      g.increment =
          static_cast<float>(uniform(0.25, 2) * (chance(0.2) ? -1 : 1) *
                             (chance(0.2) ? std::ldexp(1.0, -pick(12)) : 1.0));
      random_record(g, f.records[s], 26460000);
      if (chance(0.1)) g.delay = 1 + pick(80);
      g.late_increment = late_step(g.env_increment, 1024, 0);
    }
    for (int n : {1, 64, 100}) {
      f.spread(layouts[n % (sizeof layouts / sizeof layouts[0])]);
      compare(f, n, 3, "long sound");
    }
  }

  // muted or unbound: silence, and no slot changes
  for (int state = 0; state < 3; state++) {
    fixture &f = *fixtures[0];
    for (auto &g : f.pool) g = random_grain(2048, 1024, 64);
    f.spread(layouts[3]);
    f.x.mute = state == 0;
    if (state == 1) f.x.wavetable.length = 0;
    if (state == 2) f.x.windowtable.length = 0;
    std::vector<grain> before = f.pool;
    compare(f, 64, 2, "muted or unbound");
    if (!same_bits(before.data(), f.pool.data(),
                   before.size() * sizeof(grain))) {
      failures++;
      std::printf("FAIL: a muted or unbound object changed a slot\n");
    }
    f.x.mute = 0;
    f.x.wavetable.length = 2048;
    f.x.windowtable.length = 1024;
  }

  for (auto *f : fixtures) delete f;
  std::printf("%s\n", failures ? "FAILED" : "all paths match the reference");
  return failures ? 1 : 0;
}
