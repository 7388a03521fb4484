// Preloaded into a sanitized pd in place of libfaketime, whose lazy symbol
// lookup deadlocks inside ASan's allocator and whose timed waits break
// LeakSanitizer's stop-the-world. Only time() is pinned: it is all that
// seeds the object's generator.
#include <cstdlib>
#include <ctime>

extern "C" __attribute__((visibility("default"))) time_t time(time_t *out) {
  static const time_t fixed = [] {
    const char *text = std::getenv("DEVUZIZ_FIXED_TIME");
    return static_cast<time_t>(text ? std::strtoll(text, nullptr, 10) : 0);
  }();
  if (out) *out = fixed;
  return fixed;
}
