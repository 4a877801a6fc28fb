#include "editing/audio_undo_install.h"

#include <algorithm>

#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/saved_song_binding.h"
#include "audiowork/editing/undo_overviews.h"
#include "editing/undo_history.h"
#include "song/event_list.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

void StoreSlotList(int32_t level, int32_t slot, EvPntr first, EvPntr last, uint8_t kind, int32_t count) {
  if (level < 1 || level > kMaxUndoLevels || slot < 1 || slot > kTrackSlotCount) return;
  if (UndoLevelSaved[level][slot]) {
    // The level already holds the slot as it was before the edit.
    if (first) {
      EvPntr walk = nullptr;
      FreeEventRange(walk, first, last, true);
    }
    return;
  }
  UndoLevelHeads[level][slot] = first;
  UndoLevelTails[level][slot] = last;
  UndoLevelCursors[level][slot] = first;
  UndoLevelSaved[level][slot] = 1;
  UndoLevelTrackKinds[level][slot] = kind;
  UndoLevelEventCount[level] += count;
  if (slot <= kSongTrackCount) UndoHighestTrack = std::max(UndoHighestTrack, slot);
}

}  // namespace

bool KeepUndoAndClipboardRegionsOutsideFile(const std::string& fileName) {
  for (int l = 1; l <= kMaxUndoLevels; ++l)
    for (int s = 1; s <= kTrackSlotCount; ++s)
      if (UndoLevelHeads[l][s] && !GiveRegionsOwnFiles(UndoLevelHeads[l][s], UndoLevelTails[l][s], fileName))
        return false;
  return GiveClipboardRegionsOwnFiles(fileName);
}

void InstallAudioUndo() {
  AudioUndoHooks.OpenUndoLevel = [] { return int32_t(GetCurrentUndoLevel()); };
  AudioUndoHooks.StoreSlotList = &StoreSlotList;
  AudioUndoHooks.TakeBackFailedLevel = [] {
    if (!UndoHistory || UndoHistory->Head == 0) return;
    UndoHistory->RestoreSongToUndoLevel(UndoHistory->Head);
    UndoHistory->ClearCurrentUndoLevel();
  };
  AudioUndoHooks.SizeOfAudioUndoBuffers = [] { return UndoHistory ? UndoHistory->SizeOfAudioUndoBuffers() : int64_t(0); };
  AudioUndoHooks.AttemptToClearOutThisMuchSpace = [](int64_t bytes) {
    if (UndoHistory) UndoHistory->AttemptToClearOutThisMuchSpace(bytes);
  };
}

}  // namespace vx
