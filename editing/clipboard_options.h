#pragma once
// The remembered options of the range commands (Copy, Cut, Paste, Slide and
// the drag-and-drop dialog), and the list of recently used From/Thru ranges.
// They keep their values for the rest of the run.
#include <cstdint>

namespace vx {

extern bool CopyEvents, CopyTempo, CopyMarkers, CopyChords, CopyPartMarkers, CopyNodes, CopyUseFilter;
extern bool CutEvents, CutTempo, CutMarkers, CutChords, CutPartMarkers, CutNodes;
// SmoothAudioCuts is an INI setting (settings/ini_variables.h).
extern bool PasteEvents, PasteTempo, PasteMarkers, PasteChords, PasteNodes, PastePartMarkers;

// Recently used song-wide ranges, newest last.
constexpr int kMaxRecentRanges = 15;
struct TRecentRange {
  int32_t From = 0;
  int32_t Thru = 0;
};

struct TClipboardOptions {
  // 1 keep the gap, 2 close the gap, 3 use the data filter (the range stays).
  uint8_t CutGapMode = 1;
  // 1 overwrite, 2 gap on the selected tracks, 3 gap on all tracks, 4 merge.
  uint8_t PasteMode = 1;
  int32_t PasteRepetitions = 1;  // 1..65,535
  int32_t SlideAmount = 0;       // -32,767..32,767
  uint8_t SlideUnits = 0;        // 0 ticks, 1 milliseconds
  bool SlideUseFilter = false;
  // 1 move and overwrite, 2 move and merge, 3 copy and overwrite, 4 copy and merge.
  uint8_t DragDropMode = 1;
  bool DragDropEvents = true, DragDropNodes = false;
  // The chord flags kept while the chords window offers chord symbols.
  bool CopyChordsSaved = false, PasteChordsSaved = false, CutChordsSaved = false;
  TRecentRange RecentRanges[kMaxRecentRanges]{};
  uint8_t RecentRangeCount = 0;
};
extern TClipboardOptions ClipOpts;

// A recent range chosen in the list is shown at once: the bar numbers of
// From and Thru, the chords, bars and Tracks windows and the main window's
// displays follow (unset: the position displays only).
extern void (*RecentRangePreviewed)();

// The main window's active child is the chords window (unset: never).
extern bool (*IsChordsWindowActive)();

// While the chords window is active, the Copy, Cut and Paste dialogs offer
// chord symbols checked: each keeps its remembered flag aside when it opens
// and the command puts it back when done, so the choice made elsewhere stays.
bool SaveCopyChords();
bool SaveCutChords();
bool SavePasteChords();
void RestoreCopyChords();
void RestoreCutChords();
void RestorePasteChords();

// Records FromValue..ThruValue as the newest range: never an empty range, never
// the newest one twice; the sixteenth drops the oldest.
void PushRecentFromThru();

}  // namespace vx
