/*
 * Connects the audio editing code to the undo history by filling AudioUndoHooks with functions
 * that work on UndoVars. Through them an edit asks for the open level, stores a slot's events in
 * it, takes back a level that failed, and measures or frees audio held for undo. A second entry
 * point goes through all stored lists and the clipboard before a file is replaced.
 */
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

// The first list stored for a slot wins, and later ones for the same level are released. The list
// is therefore no longer the caller's after either case, whereas a level or slot out of range
// returns with it untouched.
void StoreSlotList(int32_t level, int32_t slot, EvPntr first, EvPntr last, uint8_t kind, int32_t count) {
  if (level < 1 || level > kMaxUndoLevels || slot < 1 || slot > kTrackSlotCount) return;
  if (UndoVars.UndoLevelSaved[level][slot]) {
    // The level already holds the slot as it was before the edit.
    if (first) {
      EvPntr walk = nullptr;
      FreeEventRange(walk, first, last, true);
    }
    return;
  }
  UndoVars.UndoLevelHeads[level][slot] = first;
  UndoVars.UndoLevelTails[level][slot] = last;
  UndoVars.UndoLevelCursors[level][slot] = first;
  UndoVars.UndoLevelSaved[level][slot] = 1;
  UndoVars.UndoLevelTrackKinds[level][slot] = kind;
  UndoVars.UndoLevelEventCount[level] += count;
  // Slots above kSongTrackCount are stored as well but do not count as tracks here.
  if (slot <= kSongTrackCount) UndoVars.UndoHighestTrack = std::max(UndoVars.UndoHighestTrack, slot);
}

}  // namespace

// Stops at the first list that fails, so after false some lists may already have files of their
// own.
bool KeepUndoAndClipboardRegionsOutsideFile(const std::string& fileName) {
  for (int l = 1; l <= kMaxUndoLevels; ++l)
    for (int s = 1; s <= kTrackSlotCount; ++s)
      if (UndoVars.UndoLevelHeads[l][s] && !GiveRegionsOwnFiles(UndoVars.UndoLevelHeads[l][s], UndoVars.UndoLevelTails[l][s], fileName))
        return false;
  return GiveClipboardRegionsOwnFiles(fileName);
}

void InstallAudioUndo() {
  AudioUndoHooks.OpenUndoLevel = [] { return int32_t(GetCurrentUndoLevel()); };
  AudioUndoHooks.StoreSlotList = &StoreSlotList;
  AudioUndoHooks.TakeBackFailedLevel = [] {
    if (!UndoVars.UndoHistory || UndoVars.UndoHistory->Head == 0) return;
    // The restore reads the level at Head, so it has to come before the level is cleared.
    UndoVars.UndoHistory->RestoreSongToUndoLevel(UndoVars.UndoHistory->Head);
    UndoVars.UndoHistory->ClearCurrentUndoLevel();
  };
  // UndoHistory is tested at each call, not at installation, so the hooks can be installed before
  // a history exists.
  AudioUndoHooks.SizeOfAudioUndoBuffers = [] { return UndoVars.UndoHistory ? UndoVars.UndoHistory->SizeOfAudioUndoBuffers() : int64_t(0); };
  AudioUndoHooks.AttemptToClearOutThisMuchSpace = [](int64_t bytes) {
    if (UndoVars.UndoHistory) UndoVars.UndoHistory->AttemptToClearOutThisMuchSpace(bytes);
  };
}

}  // namespace vx
