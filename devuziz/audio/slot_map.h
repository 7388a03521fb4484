// The slot map's bit operations: constant work per slot, so that the slot
// search and the per-block routine cost what the busy grains cost, not what
// the pool holds.
#pragma once

#include "devuziz.h"

inline uint64_t slot_bit(int32_t index) { return uint64_t{1} << (index & 63); }

inline void slot_map_set_busy(slot_map &m, int32_t slot) {
  const int32_t w = slot >> 6;
  m.busy[w] |= slot_bit(slot);
  m.occupied[w >> 6] |= slot_bit(w);
  if (m.busy[w] == ~uint64_t{0}) m.full[w >> 6] |= slot_bit(w);
}

inline void slot_map_set_free(slot_map &m, int32_t slot) {
  const int32_t w = slot >> 6;
  m.busy[w] &= ~slot_bit(slot);
  m.full[w >> 6] &= ~slot_bit(w);
  if (m.busy[w] == 0) m.occupied[w >> 6] &= ~slot_bit(w);
}

// The lowest free slot at or above `first`, or -1 when there is none below
// `slots`.
inline int32_t slot_map_first_free(const slot_map &m, int32_t first,
                                   int32_t slots) {
  if (first >= slots) return -1;
  int32_t w = first >> 6;
  uint64_t open = ~m.busy[w] & (~uint64_t{0} << (first & 63));
  if (!open) {
    // the next word with a free bit, by the summary of full words
    int32_t next = w + 1, s = next >> 6;
    if (s >= m.summary_words) return -1;
    uint64_t words = ~m.full[s] & (~uint64_t{0} << (next & 63));
    while (!words) {
      if (++s >= m.summary_words) return -1;
      words = ~m.full[s];
    }
    w = (s << 6) + __builtin_ctzll(words);
    if (w >= m.words) return -1;
    open = ~m.busy[w];
  }
  const int32_t slot = (w << 6) + __builtin_ctzll(open);
  return slot < slots ? slot : -1;
}

// The map from every slot's env_phase: a slot is busy while env_phase is
// below the window length (not-a-number included).
inline void slot_map_set(slot_map &m, int32_t slot, const grain &g,
                         int32_t window_length) {
  if (g.env_phase >= static_cast<double>(window_length))
    slot_map_set_free(m, slot);
  else
    slot_map_set_busy(m, slot);
}

inline void slot_map_rescan(slot_map &m, const grain *grains, int32_t slots,
                            int32_t window_length) {
  const double end = window_length;
  for (int32_t s = 0; s < m.summary_words; s++) m.occupied[s] = m.full[s] = 0;
  for (int32_t w = 0; w < m.words; w++) {
    uint64_t bits = 0;
    const int32_t first = w << 6;
    const int32_t count = slots - first < 64 ? slots - first : 64;
    for (int32_t i = 0; i < count; i++)
      bits |= static_cast<uint64_t>(!(grains[first + i].env_phase >= end)) << i;
    m.busy[w] = bits;
    if (bits) m.occupied[w >> 6] |= slot_bit(w);
    if (bits == ~uint64_t{0}) m.full[w >> 6] |= slot_bit(w);
  }
}

// Calls visit(slot) for every busy slot in slot order; visit may free the
// slot it is given.
template <class Visit>
inline void slot_map_for_each_busy(const slot_map &m, Visit visit) {
  for (int32_t s = 0; s < m.summary_words; s++) {
    for (uint64_t words = m.occupied[s]; words; words &= words - 1) {
      const int32_t w = (s << 6) + __builtin_ctzll(words);
      for (uint64_t bits = m.busy[w]; bits; bits &= bits - 1)
        visit((w << 6) + __builtin_ctzll(bits));
    }
  }
}
