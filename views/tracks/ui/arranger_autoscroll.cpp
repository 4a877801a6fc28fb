// Auto-scroll while a highlight is dragged past the lanes: beyond the left
// or right edge the window turns one page back or on every 1,100 ms and
// widens From/Thru with it; above or below the lanes it scrolls a screen of
// tracks every 1,000 ms. Timer steps stand in for waits, so the window keeps
// painting and taking moves between steps.
#include <QTimer>
#include <algorithm>

#include "core/dialog_globals.h"
#include "song/shared_globals.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

constexpr int kHorizontalStepMs = 1100;
constexpr int kVerticalStepMs = 1000;

bool EnginePlays() { return Song.Switches && Song.Switches->ClockRunning.load(); }

}  // namespace

void TArrangerWindow::UpdateAutoScroll(Qt::KeyboardModifiers mods, int32_t x, int32_t y) {
  HDirectionBeyondClient = x < OVULeftMargin ? -1 : x > AdjustedClientWidth() ? 1 : 0;
  VDirectionBeyondClient = y < TopMargin ? -1 : y > LanesBottom() ? 1 : 0;
  AutoScrollAltHeld = (mods & Qt::AltModifier) != 0;
  if (!AutoScrollTimer) {
    AutoScrollTimer = new QTimer(this);
    connect(AutoScrollTimer, &QTimer::timeout, this, [this] { AutoScrollStep(); });
  }
  const bool wanted = CurrentlyHighlighting && (HDirectionBeyondClient != 0 || VDirectionBeyondClient != 0);
  if (!wanted) {
    AutoScrollTimer->stop();
    return;
  }
  if (!AutoScrollTimer->isActive())
    AutoScrollTimer->start(HDirectionBeyondClient != 0 ? kHorizontalStepMs : kVerticalStepMs);
}

void TArrangerWindow::StopAutoScroll() {
  HDirectionBeyondClient = VDirectionBeyondClient = 0;
  if (AutoScrollTimer) AutoScrollTimer->stop();
}

bool TArrangerWindow::AutoScrollStep() {
  if (!CurrentlyHighlighting || EnginePlays() || !Song.TrackVars) {
    StopAutoScroll();
    return false;
  }
  if (HDirectionBeyondClient != 0 && !AutoScrollAltHeld && !Arranger.FromThruLocked) {
    AutoScrollTimer->setInterval(kHorizontalStepMs);
    const int32_t oldHPos = HPos;
    if (HDirectionBeyondClient < 0) {
      ScrollToHPos(std::max(HPosOfTime(ScreenFrom) - HScrollPerScreen, 0));
      FromValue = std::min(FromValue, ScreenFrom);
      ThruValue = std::max(0, std::max(std::min(ThruValue, ScreenFrom - 1), OriginalThruHighlightTime));
      HighlightStartXLoc = ThruValue < ScreenFrom ? -5000000 : 5000000;
      LastXLoc = 0;
    } else {
      ScrollToHPos(HPosOfTime(ScreenFrom) + HScrollPerScreen);
      ThruValue = std::max(ThruValue, ScreenThru);
      FromValue = std::max(0, std::min(std::max(FromValue, ScreenThru + 1), OriginalFromHighlightTime));
      HighlightStartXLoc = ScreenThru < FromValue ? 5000000 : -5000000;
      LastXLoc = AdjustedClientWidth();
    }
    if (HPos != oldHPos) {
      SyncScrollBars();
      RowHighlightRect.fill(QRect());
      RepaintLanes();
    }
    return true;
  }
  if (VDirectionBeyondClient != 0 && !Arranger.IgnoreMouseDown) {
    AutoScrollTimer->setInterval(kVerticalStepMs);
    const int32_t top = VDirectionBeyondClient > 0 ? TopTrackOfNextScreen() : TopTrackOfPriorScreen();
    if (SetTopTrack(top)) {
      // The rows under the highlight are selected again on the new screen.
      const int32_t y = VDirectionBeyondClient > 0 ? LanesBottom() - 1 : TopMargin;
      UpdateSelectedTracksDuringHighlight(std::min(y, HighlightStartYLoc), std::max(y, HighlightStartYLoc));
      SyncScrollBars();
      AdjustTrackInfoSpacing(false);
      RowHighlightRect.fill(QRect());
      RepaintLanes();
    }
    return true;
  }
  StopAutoScroll();
  return false;
}

}  // namespace vx
