// The audio region under the last right-click (or Ctrl-click) point of the
// Tracks window becomes the From/Thru range.
#include <algorithm>
#include <climits>

#include "core/dialog_globals.h"
#include "core/window_handles.h"
#include "song/shared_globals.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

void TArrangerWindow::PossiblyHighlightCurrentAudioEvent() {
  if (!Song.TrackVars) return;
  // The rectangles are those of the last paint: a pending paint runs first.
  if (isVisible()) repaint();
  const auto hit = std::find_if(PaintState.AudioRectArray.begin(), PaintState.AudioRectArray.end(),
                                [this](const AudioRectRec& a) { return a.Rect.contains(LastXlocR, LastYLocR); });
  if (hit == PaintState.AudioRectArray.end() || !hit->Ptr) return;
  const AudioRectRec region = *hit;
  FromValue = region.Ptr->TimeStamp;
  ThruValue = static_cast<int32_t>(std::min<int64_t>(RegionEndTick(region.Ptr), INT32_MAX));
  const int32_t track = region.TrNum > 48 ? region.TrNum - 48 : region.TrNum;
  if (region.TrNum == Song.TrackVars->CurrentTrack) {
    CalcWindowSizes();
    CalcThruValues();
    update();
  } else {
    SetCurrentTrack(track);
  }
  AfterRangeChange();
  if (ArrangerServices.RefreshTrackSheet) ArrangerServices.RefreshTrackSheet();
  if (MixerHandle != NullWindow) SendMessage(MixerHandle, WM_USER + 6, 0, 0);
}

}  // namespace vx
