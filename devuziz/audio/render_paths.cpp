// The renderer's code paths and the one table that chooses among them:
// the plain rules alone, the kernels compiled for any processor, and the
// kernels of each instruction set, best last. A new instruction set adds a
// row here and a kernels_<arch>.cpp, not a copy of every kernel.
#include "audio/kernel_api.h"
#include "routines.h"

namespace {

struct path_entry {
  const char *name;
  bool (*supported)();
  const path_kernels *kernels;  // null: every grain through the plain rules
};

bool always() { return true; }
#if defined(__x86_64__) || defined(__i386__)
bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
// AVX-512F (with the registers' state saved by the system, which the check
// includes), except on the Skylake server cores (Skylake-SP, Cascade Lake,
// Cooper Lake): there 512-bit floating-point work lowers the core's clock,
// for the whole program and beyond the kernels, so AVX2 is the better row.
bool has_avx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") &&
         !__builtin_cpu_is("skylake-avx512") &&
         !__builtin_cpu_is("cascadelake") && !__builtin_cpu_is("cooperlake");
}
#endif

const path_entry paths[] = {
    {"plain", always, nullptr},
    {"scalar", always, &devuziz_kernels_generic},
#if defined(__x86_64__) || defined(__i386__)
    {"avx2", has_avx2, &devuziz_kernels_avx2},
    {"avx512", has_avx512, &devuziz_kernels_avx512},
#endif
#if defined(__aarch64__)
    {"neon", always, &devuziz_kernels_neon},
#endif
};
constexpr int path_count = sizeof paths / sizeof paths[0];

int best_path() {
  for (int i = path_count - 1; i > 0; i--)
    if (paths[i].supported()) return i;
  return 0;
}

int current_path = best_path();

}  // namespace

int devuziz_render_path_count() { return path_count; }

const char *devuziz_render_path_name(int path) {
  return path >= 0 && path < path_count ? paths[path].name : nullptr;
}

bool devuziz_render_path_supported(int path) {
  return path >= 0 && path < path_count && paths[path].supported();
}

int devuziz_render_path() { return current_path; }

bool devuziz_select_render_path(int path) {
  if (!devuziz_render_path_supported(path)) return false;
  current_path = path;
  return true;
}

const path_kernels *devuziz_path_kernels() {
  return paths[current_path].kernels;
}
