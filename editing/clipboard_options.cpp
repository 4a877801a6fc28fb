#include "editing/clipboard_options.h"

#include "core/dialog_globals.h"

namespace vx {

bool CopyEvents = true, CopyTempo = false, CopyMarkers = false, CopyChords = false, CopyPartMarkers = false,
     CopyNodes = false, CopyUseFilter = false;
bool CutEvents = true, CutTempo = false, CutMarkers = false, CutChords = false, CutPartMarkers = false,
     CutNodes = false;
uint8_t CutGapMode = 1;
bool PasteEvents = true, PasteTempo = false, PasteMarkers = false, PasteChords = false, PasteNodes = false,
     PastePartMarkers = true;
uint8_t PasteMode = 1;
int32_t PasteRepetitions = 1;
int32_t SlideAmount = 0;
uint8_t SlideUnits = 0;
bool SlideUseFilter = false;
uint8_t DragDropMode = 1;
bool DragDropEvents = true, DragDropNodes = false;
bool CopyChordsSaved = false, PasteChordsSaved = false, CutChordsSaved = false;

TRecentRange RecentRanges[kMaxRecentRanges];
uint8_t RecentRangeCount = 0;

void PushRecentFromThru() {
  if (FromValue == ThruValue) return;
  if (RecentRangeCount > 0) {
    const TRecentRange& newest = RecentRanges[RecentRangeCount - 1];
    if (newest.From == FromValue && newest.Thru == ThruValue) return;
  }
  if (RecentRangeCount == kMaxRecentRanges) {
    for (int i = 1; i < kMaxRecentRanges; ++i) RecentRanges[i - 1] = RecentRanges[i];
    --RecentRangeCount;
  }
  RecentRanges[RecentRangeCount++] = TRecentRange{FromValue, ThruValue};
}

}  // namespace vx
