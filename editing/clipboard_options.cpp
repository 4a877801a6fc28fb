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

void PushRecentFromThru() {
  if (FromValue == ThruValue) return;
  if (ClipOpts.RecentRangeCount > 0) {
    const TRecentRange& newest = ClipOpts.RecentRanges[ClipOpts.RecentRangeCount - 1];
    if (newest.From == FromValue && newest.Thru == ThruValue) return;
  }
  if (ClipOpts.RecentRangeCount == kMaxRecentRanges) {
    for (int i = 1; i < kMaxRecentRanges; ++i) ClipOpts.RecentRanges[i - 1] = ClipOpts.RecentRanges[i];
    --ClipOpts.RecentRangeCount;
  }
  ClipOpts.RecentRanges[ClipOpts.RecentRangeCount++] = TRecentRange{FromValue, ThruValue};
}

}  // namespace vx
