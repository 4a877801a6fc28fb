/*
 * Copies interpreted chord words over the song's slots, then has the last used slot worked out
 * again.
 */
#include "chords/chord_wizard_apply.h"

#include <algorithm>

#include "song/song_chords.h"

namespace vx {

bool ApplyInterpretedChords(const TInterpretResult& result, bool wholeSong, int32_t fromSlot, int32_t thruSlot) {
  if (result.Result != 1) return false;
  const int32_t words = std::min<int32_t>(static_cast<int32_t>(result.Chords.size()), kChordSlotCount);
  int32_t from = wholeSong ? 0 : std::clamp<int32_t>(fromSlot, 0, kLastChordSlotIndex);
  int32_t thru = wholeSong ? words : std::clamp<int32_t>(thruSlot, 0, kChordSlotCount);
  // When this leaves thru at or below from, no slot is copied, yet the call still returns true.
  thru = std::min({thru, words, result.ValidWords});
  for (int32_t s = from; s < thru; ++s) SongChords[s] = result.Chords[s];
  UpdateLastChordSlot();
  return true;
}

}  // namespace vx
