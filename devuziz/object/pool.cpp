// The grain pool: its slots and their map, allocated at creation, and the
// slot search.
#include "audio/slot_map.h"
#include "routines.h"

// Allocates the grains, their precise positions and a bitmap of busy slots, and finds free slots
// through that bitmap. The map mirrors the grains, so code that changes a grain's env_phase or the
// window length has to update it by devuziz_slot_written or devuziz_pool_rescan.
bool devuziz_pool_new(devuziz_object *x, int32_t size) {
  slot_map &m = x->slots;
  // Rounds up to whole 64-bit words: 100 slots take 2 words, and those 2 take 1 summary word.
  m.words = (size + 63) >> 6;
  m.summary_words = (m.words + 63) >> 6;
  x->grains = static_cast<grain *>(getbytes(size * sizeof(grain)));
  x->positions = static_cast<precise_position *>(
      getbytes(size * sizeof(precise_position)));
  // One block holds busy, occupied and full in that order, so only busy is ever freed.
  m.busy = static_cast<uint64_t *>(
      getbytes((m.words + 2 * m.summary_words) * sizeof(uint64_t)));
  if (x->grains && x->positions && m.busy) {
    m.occupied = m.busy + m.words;
    m.full = m.occupied + m.summary_words;
    return true;
  }
  devuziz_pool_free(x);
  return false;
}

// The sizes come from settings.pool_size, which must equal the size given to devuziz_pool_new.
// Nulling the pointers lets a second call do nothing.
void devuziz_pool_free(devuziz_object *x) {
  slot_map &m = x->slots;
  if (x->grains) freebytes(x->grains, x->settings.pool_size * sizeof(grain));
  if (x->positions)
    freebytes(x->positions, x->settings.pool_size * sizeof(precise_position));
  if (m.busy)
    freebytes(m.busy, (m.words + 2 * m.summary_words) * sizeof(uint64_t));
  x->grains = nullptr;
  x->positions = nullptr;
  m = slot_map{nullptr, nullptr, nullptr, 0, 0};
}

void devuziz_pool_rescan(devuziz_object *x) {
  slot_map_rescan(x->slots, x->grains, x->settings.pool_size,
                  x->windowtable.length);
}

void devuziz_slot_written(devuziz_object *x, int32_t slot) {
  slot_map_set(x->slots, slot, x->grains[slot], x->windowtable.length);
}

int32_t devuziz_busy_slots(const devuziz_object *x) {
  int32_t count = 0;
  for (int32_t w = 0; w < x->slots.words; w++)
    count += __builtin_popcountll(x->slots.busy[w]);
  return count;
}

int devuziz_findslot(devuziz_object *x) { return devuziz_findslot_from(x, 0); }

// A cloud knows that every slot below `first` is busy (nothing frees a slot
// within one message), so it resumes there.
int devuziz_findslot_from(devuziz_object *x, int first) {
  const int slot = devuziz_free_slot(x, first);
  if (slot < 0) pd_error(nullptr, "could not insert grain");
  return slot;
}

int devuziz_free_slot(const devuziz_object *x, int first) {
  return slot_map_first_free(x->slots, first, x->settings.pool_size);
}
