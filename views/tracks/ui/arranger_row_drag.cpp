// The number label's row drag: a track pressed on its number and dragged
// within the window moves to the row border nearest the pointer (with Ctrl
// held at the release it is copied there); dragged farther with dragging
// out allowed, it leaves the program as a file instead.
#include <QCursor>
#include <QPointer>
#include <algorithm>
#include <cstdlib>

#include "core/flash_messages.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/ui/controls/pointer_move.h"
#include "core/ui/vx_form.h"
#include "core/ui_services.h"
#include "editing/channel_transforms.h"
#include "editing/track_operations.h"
#include "platform/messages.h"
#include "settings/main_options.h"
#include "setup/ui/preferences_dialog.h"
#include "song/shared_globals.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

// More than this many pixels from the press in x or y makes a drag-out.
constexpr int32_t kDragOutThreshold = 19;
constexpr int32_t kFlashMs = 7000;

// A QPointer turns null by itself when the label is destroyed, so the tests on it below also cover
// a label that vanished during the drag.
QPointer<QWidget> RowDragLabel;
// Held in the label's own coordinates, the same as the points the mouse moves bring.
QPoint RowDragPressAt;

bool ClockRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }

// MoveTrackToRow compares this count with 48 to learn whether a blank row can still be put in.
int32_t TracksHoldingEvents() {
  int32_t n = 0;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackVars->EventCount[t] > 0) ++n;
  return n;
}

}  // namespace

// A RowDragTrack other than 0 means that a drag is under way; a RowDropTrack of 0 means no target
// has been found yet.
void TArrangerWindow::TrackNumberLabelPress(int32_t track, QWidget* label, QPoint at) {
  Arranger.RowDragTrack = track;
  RowDragLabel = label;
  RowDragPressAt = at;
  Arranger.RowDropTrack = 0;
}

// The drag-out test comes first and ends the call, so beyond the threshold the drop row is no
// longer updated. With dragging out allowed, 19 pixels from the press still move the row and 20
// start the drag-out.
void TArrangerWindow::TrackNumberLabelMouseMove(int32_t track, QPoint at, Qt::MouseButtons buttons,
                                                Qt::KeyboardModifiers mods) {
  const QPoint d = at - RowDragPressAt;
  if (MainOptions.GetBool(MainOpt::AllowDragDrop) &&
      (std::abs(d.x()) > kDragOutThreshold || std::abs(d.y()) > kDragOutThreshold)) {
    PossiblyInitDragDrop(track, buttons, mods);
    return;
  }
  if (Arranger.RowDragTrack == 0 || !RowDragLabel) return;
  // The point is relative to the label, so it goes through screen coordinates to reach the
  // window's.
  const QPoint global = RowDragLabel->mapToGlobal(at);
  const int32_t y = mapFromGlobal(global).y();
  // Past the bottom or the top the rows scroll and the pointer comes back to
  // the middle of the window.
  if (y > height() || y < 0) {
    NewTopTrack(y > height() ? std::min(TopTrackOfNextScreen(), 48) : std::max(TopTrackOfPriorScreen(), 0));
    MovePointerTo(QPoint(global.x(), mapToGlobal(QPoint(0, height() / 2)).y()));
    return;
  }
  Arranger.RowDropTrack = WindowYPosToNearestTrackTop(y, true);
}

// Pressing or releasing Ctrl sends no mouse move, so one is made up at the pointer's present place
// with the left button given as held.
void TArrangerWindow::RowDragCtrlChanged() {
  if (Arranger.RowDragTrack <= 0 || !RowDragLabel) return;
  TrackNumberLabelMouseMove(Arranger.RowDragTrack, RowDragLabel->mapFromGlobal(QCursor::pos()), Qt::LeftButton,
                            CtrlIsDown() ? Qt::ControlModifier : Qt::NoModifier);
}

// With RowDragTrack at 0, the button release that follows finds no drag and moves nothing.
void TArrangerWindow::CancelRowDrag() {
  Arranger.RowDragTrack = 0;
  Arranger.RowDropTrack = 0;
  RowDragLabel = nullptr;
  setWindowTitle(QString::fromStdString(PS(62) + " (Ctrl-1)"));
  unsetCursor();
}

void TArrangerWindow::TrackNumberLabelMouseUp(QPoint global, Qt::KeyboardModifiers mods) {
  if (Arranger.RowDragTrack <= 0) return;
  unsetCursor();
  SetWaitCursor(true);
  const QWidget* main = MainFormWidget();
  // The target row is worked out anew from the release point, not taken from RowDropTrack. A
  // release outside the main window just ends the drag.
  if (main && main->frameGeometry().contains(global)) {
    const int32_t dest = WindowYPosToNearestTrackTop(mapFromGlobal(global).y(), false);
    MoveTrackToRow(Arranger.RowDragTrack, std::clamp(dest, 1, 48), mods.testFlag(Qt::ControlModifier));
  }
  SetWaitCursor(false);
  Arranger.RowDragTrack = 0;
  Arranger.RowDropTrack = 0;
  RowDragLabel = nullptr;
  setWindowTitle(QString::fromStdString(PS(62) + " (Ctrl-1)"));
}

// Works by opening a blank row at the target, swapping the source into it, and then removing the
// emptied source row or, for a copy, filling it again from the moved track.
void TArrangerWindow::MoveTrackToRow(int32_t source, int32_t dest, bool copy) {
  if (!Song.TrackVars || source < 1 || source > 48 || dest == source) return;
  // The source number may go up below, while the row heights are still to be set by the row that
  // was pressed.
  const int32_t pressed = source;
  const int32_t pressedHeight = TrackRowHeight[pressed], destHeightBefore = TrackRowHeight[dest];
  // Tracks up to this number can neither be moved nor have a row put among them.
  const int32_t generated = LastAccompTrack();
  if (source <= generated) {
    ShowFlashMessage(kFlashMs, PS(4118));
    return;
  }
  if (dest <= generated) {
    ShowFlashMessage(kFlashMs, PS(4119));
    return;
  }
  if (TracksHoldingEvents() < 48) {
    // A blank row put in above the source pushes it one down. Moving 5 to 2: the blank comes in at
    // 2, the source is now 6, the two are swapped and the emptied 6 is removed.
    if (dest < source && source < 48) ++source;
    if (dest == 48 && Song.TrackVars->EventCount[48] > 0 && !AskYesNoQuestion(PS(4120))) return;
    InsertBlankTrack(dest, true);
  }
  // After an insertion the target is blank. With 48 tracks holding events nothing was inserted, so
  // an occupied target ends in the message further down.
  if (Song.TrackVars->EventCount[dest] == 0) {
    SwapTracks(source, dest);
    // The slot kSongTrackCount higher belongs to the same track and has to travel with it.
    SwapTracks(source + kSongTrackCount, dest + kSongTrackCount);
    int32_t finalRow = dest;
    if (copy) {
      EraseTrack(source, false);
      EraseTrack(source + kSongTrackCount, false);
      DuplicateTrack(dest, source);
    } else {
      // Removing a source that lay above the target pulls the later rows up by one: 2 moved to 5
      // ends in row 4, just above the old track 5.
      if (source < dest) finalRow = dest - 1;
      RemoveTrack(source, true);
      if (dest == 48) InsertBlankTrack(47, true);
    }
    if (ArrangerServices.RefreshTrackSheet) ArrangerServices.RefreshTrackSheet();
    if (ArrangerServices.RefreshBarsWindow) ArrangerServices.RefreshBarsWindow();
    SendMessage(Handle(), WM_USER + 1, 0, 0);
    MainMessage(WM_USER + 10, 1, false);
    // The rows keep their heights with the track that moved.
    TrackRowHeight[finalRow] = RowHeights[finalRow] = pressedHeight;
    // Both arrays are written because AdjustTrackInfoSpacing starts by copying RowHeights over
    // TrackRowHeight; a height put in the latter alone would be lost at once.
    TrackRowHeight[pressed] = RowHeights[pressed] = destHeightBefore;
    AdjustTrackInfoSpacing(true);
    update();
  } else if (TracksHoldingEvents() == 48) {
    ShowFlashMessage(kFlashMs, PS(4121));
  }
  if (!ClockRunning() && PreferencesHooks.ApplyAudioFormatChange) PreferencesHooks.ApplyAudioFormatChange();
}

}  // namespace vx
