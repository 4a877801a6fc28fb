/*
 * Defines the option state shared by the range commands and maintains the recent-range list. While
 * the chords window is active, a Save call stores a command's chord flag in ClipOpts and returns
 * true, and the matching Restore call copies the stored flag back; otherwise both leave the flags
 * alone. PushRecentFromThru appends the current From/Thru pair to a fixed array kept oldest first.
 */
#include "editing/clipboard_options.h"

#include "core/dialog_globals.h"
#include "platform/static_init.h"

namespace vx {

bool CopyEvents = true, CopyTempo = false, CopyMarkers = false, CopyChords = false, CopyPartMarkers = false,
     CopyNodes = false, CopyUseFilter = false;
bool CutEvents = true, CutTempo = false, CutMarkers = false, CutChords = false, CutPartMarkers = false,
     CutNodes = false;
VX_CONSTINIT TClipboardOptions ClipOpts;
bool PasteEvents = true, PasteTempo = false, PasteMarkers = false, PasteChords = false, PasteNodes = false,
     PastePartMarkers = true;

bool (*IsChordsWindowActive)() = nullptr;
void (*RecentRangePreviewed)() = nullptr;

namespace {

bool ChordsWindowActive() { return IsChordsWindowActive && IsChordsWindowActive(); }

// The state the dialog's Chord Symbols box shows.
bool SaveChords(bool flag, bool& saved) {
  if (!ChordsWindowActive()) return flag;
  saved = flag;
  return true;
}

void RestoreChords(bool& flag, bool saved) {
  if (ChordsWindowActive()) flag = saved;
}

}  // namespace

bool SaveCopyChords() { return SaveChords(CopyChords, ClipOpts.CopyChordsSaved); }
bool SaveCutChords() { return SaveChords(CutChords, ClipOpts.CutChordsSaved); }
bool SavePasteChords() { return SaveChords(PasteChords, ClipOpts.PasteChordsSaved); }
void RestoreCopyChords() { RestoreChords(CopyChords, ClipOpts.CopyChordsSaved); }
void RestoreCutChords() { RestoreChords(CutChords, ClipOpts.CutChordsSaved); }
void RestorePasteChords() { RestoreChords(PasteChords, ClipOpts.PasteChordsSaved); }

void PushRecentFromThru() {
  if (FromValue == ThruValue) return;
  // Only the newest entry is compared, so a range used earlier can come back: A, B, A gives three
  // entries.
  if (ClipOpts.RecentRangeCount > 0) {
    const TRecentRange& newest = ClipOpts.RecentRanges[ClipOpts.RecentRangeCount - 1];
    if (newest.From == FromValue && newest.Thru == ThruValue) return;
  }
  // A full array moves down one place and loses entry 0, so the append below writes index 14 and
  // the count returns to 15.
  if (ClipOpts.RecentRangeCount == kMaxRecentRanges) {
    for (int i = 1; i < kMaxRecentRanges; ++i) ClipOpts.RecentRanges[i - 1] = ClipOpts.RecentRanges[i];
    --ClipOpts.RecentRangeCount;
  }
  ClipOpts.RecentRanges[ClipOpts.RecentRangeCount++] = TRecentRange{FromValue, ThruValue};
}

}  // namespace vx
