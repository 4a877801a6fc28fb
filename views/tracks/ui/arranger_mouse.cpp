// Mouse editing in the Tracks window: the highlight that sets From/Thru and
// the selected tracks, Shift-click extension, moving the song position,
// making a track current, resizing rows, the right-click track menu and the
// start of the Ctrl range drag (arranger_range_drag.cpp does the rest).
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "core/dialog_globals.h"
#include "core/input_state.h"
#include "core/ui/controls/pointer_move.h"
#include "editing/clipboard_options.h"
#include "mixer/mixer_output.h"
#include "platform/mmtime.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_notice.h"
#include "song/tempo_map.h"
#include "transport/position_displays.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

// Presses at or above this y are on the ruler.
constexpr int32_t kLanesTopY = 42;
// SetRowHeightByDrag applies this floor after its upper limit, so a row keeps 22 pixels even when
// the window has no room for it.
constexpr int32_t kMinRowHeight = 22;

bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }
// Either source is enough: the modifiers that came with the event or the key state read at this
// moment.
bool ShiftHeld(Qt::KeyboardModifiers m) { return (m & Qt::ShiftModifier) || ShiftIsDown(); }
bool CtrlHeld(Qt::KeyboardModifiers m) { return (m & Qt::ControlModifier) || CtrlIsDown(); }
bool AltHeld(Qt::KeyboardModifiers m) { return (m & Qt::AltModifier) || KeyIsDown(VK_MENU); }

}  // namespace

void TArrangerWindow::MainMessage(uint32_t msg, WPARAM wParam, bool post) {
  if (ArrangerServices.MainWindowMessage) ArrangerServices.MainWindowMessage(msg, wParam, post);
}

void TArrangerWindow::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  FormMouseDown(e->button(), e->modifiers(), at.x(), at.y());
}

void TArrangerWindow::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  FormMouseMove(e->modifiers(), at.x(), at.y());
}

void TArrangerWindow::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  FormMouseUp(e->button(), e->modifiers(), at.x(), at.y());
}

// Resize zones run across the track strips, which are child widgets with their own mouse events.
// Events in a zone are mapped to window coordinates, passed to the Form handlers and kept from the
// strip. The drop station gets the first look at each event.
bool TArrangerWindow::eventFilter(QObject* watched, QEvent* e) {
  if (DropStationEvent(watched, e)) return true;
  const QEvent::Type type = e->type();
  if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
    return QWidget::eventFilter(watched, e);
  auto* strip = qobject_cast<QWidget*>(watched);
  if (!strip || strip->parentWidget() != this) return QWidget::eventFilter(watched, e);
  auto* m = static_cast<QMouseEvent*>(e);
  const QPoint at = strip->mapTo(this, m->position().toPoint());
  // RowResizing keeps the events coming here once the drag has left the zone. Without it the
  // release could go to a strip and the resize would never end.
  if (at.y() > TopMargin && (MouseInResizeLocation(at.y()) || Arranger.RowResizing)) {
    if (type == QEvent::MouseMove) FormMouseMove(m->modifiers(), at.x(), at.y());
    else if (type == QEvent::MouseButtonPress) FormMouseDown(m->button(), m->modifiers(), at.x(), at.y());
    else FormMouseUp(m->button(), m->modifiers(), at.x(), at.y());
    return true;
  }
  // Over a strip and outside the zone FormMouseMove isn't called, so the hover is cleared here.
  // Left set, it would turn the next left press into a resize.
  if (type == QEvent::MouseMove && Arranger.RowResizeHover) {
    Arranger.RowResizeHover = false;
    unsetCursor();
    for (int i = 1; i <= kMaxStrips; ++i) TrkInfoCompositeFrameAry[i]->unsetCursor();
  }
  return QWidget::eventFilter(watched, e);
}

// Moves the song position. Negative ticks become 0. HPos is worked out from the new Now before the
// scroll bars are synchronised to it, and tempo and meter are chased to the same tick.
void TArrangerWindow::SetNow(int32_t tick) {
  Now = std::max(0, tick);
  UpdateTimeMarker(false);
  HPos = HPosOfTime(Now);
  SyncScrollBars();
  if (Song.TimeVars) Song.TimeVars->CurrentTick.store(Now);
  ChaseTempoToTick(Now);
  ChaseMeterToTick(Now);
  MainMessage(WM_USER + 4, 0, false);
}

// Takes its point from LastXLoc, so a caller must set that first. A point left of OVULeftMargin,
// also one that snapping moved there, leaves the position alone.
void TArrangerWindow::UpdateTheTime(bool nearestBar) {
  int32_t x = LastXLoc;
  if (SnapTo) x = ClosestSnapPoint(x, false);
  if (x < OVULeftMargin) return;
  int32_t t = std::max(0, XToTick(x));
  if (nearestBar) t = ClosestBarTime(t);
  if (SnapTo) t = ClosestBeatTime(t);
  SetNow(t);
}

// Selects the rows between y1 and y2 and deselects the rest, so y1 must be the upper one. The
// current track is skipped and keeps its flag. The result tells whether a flag changed.
bool TArrangerWindow::UpdateSelectedTracksDuringHighlight(int32_t y1, int32_t y2) {
  if (CurrentlyShiftClicking || !Song.TrackVars) return false;
  const int32_t first = WindowYPosToTrackNum(y1), last = WindowYPosToTrackNum(y2);
  bool changed = false;
  for (int t = 1; t <= 48; ++t) {
    if (t == Song.TrackVars->CurrentTrack) continue;
    const bool now = t >= first && t <= last;
    if (Song.TrackVars->Selected[t] != now) changed = true;
    Song.TrackVars->Selected[t] = now;
  }
  return changed;
}

void TArrangerWindow::AfterRangeChange() {
  RefreshFromThruDisplays();
  if (ArrangerServices.RefreshBarsWindow) ArrangerServices.RefreshBarsWindow();
  MainMessage(WM_USER + 10, 2, false);
  update();
}

// Moves the edge nearer to the click and keeps the other. With From 100 and Thru 500, a click at
// 400 moves Thru (100 away against 300), while one at 300 is a tie and moves From. Clicks outside
// the range move the edge on their side.
void TArrangerWindow::ShiftClick(int32_t x) {
  CurrentlyShiftClicking = true;
  const int32_t t = XToTick(x);
  // A click exactly on an edge changes nothing and starts no highlight; CurrentlyShiftClicking
  // stays set until the release clears it.
  if (t == FromValue || t == ThruValue) return;
  const bool inside = t >= FromValue && t <= ThruValue;
  if (t > ThruValue || (inside && ThruValue - t < t - FromValue)) {
    ThruValue = t;
    // The edge that stays becomes the anchor, so HighlightMove stretches the range from there if
    // the button is held. The snapping below moves only the drawn edge: ThruValue keeps the
    // clicked tick.
    HighlightStartXLoc = FromX = FromThruX(FromValue);
    x = ClosestSampleSnapPoint(x, true, true);
    ThruX = LastXLoc = x;
    HDirection = 1;
  } else {
    FromValue = t;
    HighlightStartXLoc = ThruX = FromThruX(ThruValue);
    x = ClosestSampleSnapPoint(x, false, false);
    FromX = LastXLoc = x;
    HDirection = -1;
  }
  AfterRangeChange();
  CurrentlyHighlighting = true;
}

// The tests run in order of priority: ignored presses, row resize, right-click menus, nodes, Ctrl,
// Shift, and last the plain press that arms a highlight and moves the position. Each earlier case
// returns before the later ones can touch the range or the current track.
void TArrangerWindow::FormMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int32_t x, int32_t y) {
  if (!Song.TrackVars) return;
  const int64_t now = timeGetTime();
  if (Arranger.IgnoreMouseDown || now - Arranger.LastDoubleClickTime < 201) return;
  MovedMouse = false;
  // Stored before the activation test below. Node drags measure their offset from this point, and
  // the node menu's Edit and Delete find their track by MouseDownY.
  Arranger.MouseDownY = y;
  Arranger.MouseDownX = x;
  // The click that activated the window does nothing else.
  if (now - ActivationTime < 200) return;
  // A press in a row's resize zone only starts the resize: the position,
  // the current track and the range stay as they are.
  if (button == Qt::LeftButton && Arranger.RowResizeHover) {
    Arranger.RowResizing = true;
    return;
  }
  if (button == Qt::RightButton && y > kLanesTopY) {
    const int32_t t = WindowYPosToTrackNum(y);
    Song.TrackVars->Selected[Song.TrackVars->CurrentTrack] = true;
    SelectNewTrack(t, true, false);
    BlastTheEntireOVUScreen();
    LastXLoc = x;
    LastXlocR = x;
    LastYLocR = y;
    const int32_t cur = Song.TrackVars->CurrentTrack;
    if (!Playing() && IsMouseDirectlyOverANode(*this, NodeBand, t, x, y)) {
      PopupNodeMenu(mapToGlobal(QPoint(x, y)), true);
      return;
    }
    // The lower half of a tall row is the node band: its menu without Edit and Delete.
    if (!Playing() && TrackRowHeight[cur] >= kNodeBandMinRow && y > TrackNumToWindowYPos(cur) + TrackRowHeight[cur] / 2) {
      // With 0 here the Edit and Delete actions do nothing, since both need a node number above 0.
      NodeBandVars.NodeUnderMouse = 0;
      PopupNodeMenu(mapToGlobal(QPoint(x, y)), false);
      return;
    }
    // A right click outside the lanes doesn't move the position, so RightClickTick below then
    // holds the Now from before.
    if (x >= OVULeftMargin && x <= AdjustedClientWidth()) UpdateTheTime(false);
    Arranger.RightClickTick = Now;
    PopupTrackMenu(Song.TrackVars->CurrentTrack, mapToGlobal(QPoint(x, y)));
  }
  if (button == Qt::RightButton) {
    LastXlocR = x;
    LastYLocR = y;
  }
  if (button != Qt::LeftButton) return;
  LastXLoc = x;
  LastYLoc = y;
  if (x < OVULeftMargin) return;
  // Nodes come before the range: a press that starts a node edit neither moves the position nor
  // arms a highlight.
  if (NodeMouseDown(x, y)) return;
  const bool alt = AltHeld(mods);
  // Ctrl does nothing during playback. Inside the range, on a selected track's row, it starts the
  // range drag and returns; other Ctrl presses go on to the tests below.
  if (CtrlHeld(mods) && !StartedHighlighting) {
    if (Playing()) return;
    const int32_t t = XToTick(x);
    if (t < FromValue || t > ThruValue) {
      // Outside the range: the audio region under the point becomes it.
      LastXlocR = x;
      LastYLocR = y;
      UpdateTheTime(false);
      BlastTheEntireOVUScreen();
      PossiblyHighlightCurrentAudioEvent();
    } else {
      BlastTheEntireOVUScreen();
      const int32_t track = WindowYPosToTrackNum(y);
      if (y > kLanesTopY && IsTrackSelected(track)) {
        StartRangeDrag(track, x);
        return;
      }
    }
  }
  if (ShiftHeld(mods) && !Playing()) {
    ShiftClick(x);
    return;
  }
  // 0 stands for a press on the ruler and keeps the row arrays from being read for it.
  const int32_t pressed = y > TopMargin ? WindowYPosToTrackNum(y) : 0;
  const bool inNodeBand = pressed >= 1 && TrackRowHeight[pressed] >= kNodeBandMinRow &&
                          FNCalcNodeWindowRect(*this, pressed).contains(x, y);
  // This only arms the highlight: the range and selected tracks change at the first real move, so
  // a plain click keeps the old range. Alt, a locked range or a press in the node band prevents
  // it.
  if (!alt && !Arranger.FromThruLocked && !inNodeBand) {
    StartedHighlighting = true;
    HighlightStartYLoc = ClosestYSnapPoint(y, false);
    CurrentlyHighlighting = true;
  }
  // Only the local x is snapped. LastXLoc keeps the raw press point, which HighlightMove compares
  // to tell whether the mouse has moved at all.
  if (SnapTo) x = ClosestSnapPoint(x, false);
  if (x < OVULeftMargin || x > AdjustedClientWidth()) return;
  if (!Playing()) {
    int32_t t = std::max(0, XToTick(x));
    if (SnapTo) t = ClosestBeatTime(t);
    SetNow(t);
  }
  if (!alt && !Arranger.FromThruLocked && y > kLanesTopY) {
    const int32_t t = WindowYPosToTrackNum(y);
    DeselectAllTracks();
    Song.TrackVars->CurrentTrack = t;
    NotifyArrangerThatTrkInfoChanged(t, kTrkCurrentTrack);
    if (MixOut.NewMixerView) MixOut.NewMixerView->UpdateATrackGUI(t);
  }
}

// New height is the starting height plus the pointer's travel. From 40 at y 200, a pointer at 215
// gives 55; at 170 it gives 10, raised to 22. Tracks without a visible strip are left alone.
void TArrangerWindow::SetRowHeightByDrag(int32_t y) {
  const int32_t t = Arranger.RowResizeTrack;
  if (t < 1 || t > 48 || t - TopTrack + 1 < 1 || t - TopTrack + 1 > kMaxStrips) return;
  int32_t h = y - Arranger.RowResizeStartY + Arranger.RowResizeStartHeight;
  h = std::min(h, ClientHeight - StatusTopPanel->height() - OvuScrollBar->height() - 5);
  h = std::max(h, kMinRowHeight);
  // Both arrays get the same value before the strips are spaced again.
  RowHeights[t] = h;
  TrackRowHeight[t] = h;
  AdjustTrackInfoSpacing(true);
  update();
}

void TArrangerWindow::FormMouseMove(Qt::KeyboardModifiers mods, int32_t x, int32_t y) {
  if (!Song.TrackVars) return;
  if (NodeMouseMove(x, y)) return;
  if (Playing() && StartedDragging) return;
  const bool alt = AltHeld(mods);
  // Alt or a locked range stops a new gesture from starting, but one already under way goes on to
  // its end.
  if ((alt || Arranger.FromThruLocked) && !StartedDragging && !CurrentlyHighlighting) return;
  if (y < TopMargin && !StartedDragging && !CurrentlyHighlighting) return;
  if (Arranger.RowResizing && Arranger.RowResizeHover) {
    SetRowHeightByDrag(y);
    return;
  }
  if (!StartedDragging) {
    // The zone reaches 4 pixels either side of a row's bottom line, so part of it lies in the next
    // row. Taking off 8 finds the upper row throughout: with the line at 99 the zone is 95 to 103,
    // looked up as 87 to 95.
    const int32_t t = WindowYPosToTrackNum(y - 8);
    const bool inZone = std::abs(y - (TrackNumToWindowYPos(t + 1) - 1)) <= 4 && std::abs(y - kLanesTopY) > 5 &&
                        y > kLanesTopY;
    if (inZone && !Arranger.RowResizeHover && !CurrentlyHighlighting) {
      setCursor(Qt::SizeVerCursor);
      for (int i = 1; i <= kMaxStrips; ++i) TrkInfoCompositeFrameAry[i]->setCursor(Qt::SizeVerCursor);
      // The row, pointer y and height are captured on entering the zone, not at the press.
      // SetRowHeightByDrag measures from these values, and the press only sets RowResizing.
      Arranger.RowResizeHover = true;
      Arranger.RowResizeTrack = t;
      Arranger.RowResizeStartY = y;
      Arranger.RowResizeStartHeight = TrackRowHeight[t];
      Arranger.RowResizing = false;
      return;
    }
    if (!inZone && Arranger.RowResizeHover) {
      unsetCursor();
      for (int i = 1; i <= kMaxStrips; ++i) TrkInfoCompositeFrameAry[i]->unsetCursor();
      Arranger.RowResizeHover = false;
    }
  }
  if (StartedHighlighting || !StartedDragging) HighlightMove(mods, x, y);
  else RangeDragMove(mods, x, y);
}

// The first move after a press clears the old selection and sets the anchor; later moves only
// shift the far edge. Both then share the code that works out the range, the selected rows and the
// drawn rectangle.
void TArrangerWindow::HighlightMove(Qt::KeyboardModifiers mods, int32_t x, int32_t y) {
  const int32_t rawX = x, rawY = y;
  // A move event at the press point itself is no movement and must not wipe the existing
  // selection.
  if (StartedHighlighting && x == LastXLoc && y == LastYLoc) return;
  if (!CurrentlyHighlighting) return;
  MovedMouse = true;
  const bool first = StartedHighlighting;
  if (first) {
    if (ArrangerServices.ClearNotationPitchRange) ArrangerServices.ClearNotationPitchRange();
    bool any = false;
    // Remembered before the deselection, so the track sheet and main window are told only when
    // something was really selected.
    for (int t = 1; t <= 48; ++t) any = any || Song.TrackVars->Selected[t];
    DeselectAllTracks();
    if (any) {
      if (ArrangerServices.RefreshTrackSheet) ArrangerServices.RefreshTrackSheet();
      MainMessage(WM_USER + 10, 1, false);
    }
    Song.TrackVars->CurrentTrack = WindowYPosToTrackNum(std::max(y, TopMargin));
    NotifySong(TSongChange::Position, kNoticeSurfaceDisplay);
    LastTimeXLoc = -1;
    y = ClosestYSnapPoint(y, false);
    x = SnapTo ? ClosestSnapPoint(LastXLoc, false) : ClosestSampleSnapPoint(x, false, false);
    MovePointerTo(mapToGlobal(QPoint(x, y)));
    HighlightStartXLoc = Arranger.MouseDownX;
    FromValue = OriginalFromHighlightTime = std::max(0, XToTick(x));
    OriginalThruHighlightTime = XToTick(x) - 1;
    LastXLoc = x;
    LastYLoc = y;
    HDirection = VDirection = 0;
  } else {
    // The side of the anchor decides whether the pointer is snapped as the range's end or its
    // start.
    const bool thruEdge = x > HighlightStartXLoc;
    x = SnapTo ? ClosestSnapPoint(x, thruEdge) : ClosestSampleSnapPoint(x, thruEdge, true);
    // One pixel off the anchor counts as on it, which gives an empty range instead of a sliver.
    if (std::abs(x - HighlightStartXLoc) == 1) x = HighlightStartXLoc;
  }
  const int32_t rowY = std::max(y, TopMargin);
  // Ordered by min and max because the selection needs the upper y first, also when the drag goes
  // upwards.
  UpdateSelectedTracksDuringHighlight(std::min(rowY, HighlightStartYLoc), std::max(rowY, HighlightStartYLoc));

  // An anchor outside the visible lanes isn't turned back into a tick; its edge keeps the value it
  // already had.
  const bool anchorInLanes = HighlightStartXLoc >= OVULeftMargin && HighlightStartXLoc <= AdjustedClientWidth();
  if (x > HighlightStartXLoc) {
    if (anchorInLanes) FromValue = XToTick(HighlightStartXLoc);
    if (Playing()) FromValue = std::min(FromValue, OriginalFromHighlightTime);
    // Thru is the last tick under the pixel: if x starts at tick 500 and x + 1 at 510, Thru
    // becomes 509.
    ThruValue = XToTick(x + 1) - 1;
    FromX = HighlightStartXLoc;
    ThruX = x;
  } else if (x == HighlightStartXLoc) {
    ThruValue = FromValue;
    FromX = ThruX = HighlightStartXLoc;
    if (Playing()) FromValue = std::min(FromValue, OriginalFromHighlightTime);
  } else {
    FromValue = std::max(0, XToTick(x));
    if (anchorInLanes) ThruValue = XToTick(HighlightStartXLoc + 1) - 1;
    FromValue = std::min(FromValue, ThruValue);
    ThruX = HighlightStartXLoc;
    FromX = x;
  }
  FromValue = std::max(0, FromValue);
  ThruValue = std::max(0, ThruValue);
  // Thru ends one tick before a beat. With beats at 480 and 960, a range of 470 to 965 becomes 480
  // to 959. An empty range is left out, as the subtraction would put Thru before From.
  if (SnapTo && FromValue != ThruValue) {
    FromValue = ClosestBeatTime(FromValue);
    ThruValue = std::max(ClosestBeatTime(ThruValue) - 1, 0);
  }
  RefreshFromThruDisplays();

  FromY = std::min(HighlightStartYLoc, ClosestYSnapPoint(rowY, false));
  ThruY = std::max(HighlightStartYLoc, ClosestYSnapPoint(rowY, false));
  StartedHighlighting = false;
  update();
  // The directions compare with the previous point, so they must be set before LastXLoc and
  // LastYLoc are replaced.
  if (x != LastXLoc) HDirection = x > LastXLoc ? 1 : -1;
  if (y != LastYLoc) VDirection = y > LastYLoc ? 1 : -1;
  if (x >= 0 && x <= AdjustedClientWidth()) LastXLoc = x;
  if (y >= 0 && y <= ClientHeight) LastYLoc = y;
  NotifySong(TSongChange::Position, kNoticeSurfaceDisplay);
  // Auto-scroll gets the pointer as it came in, since x and y may have been snapped by now.
  UpdateAutoScroll(mods, rawX, rawY);
}

// Ends whichever gesture is active: node edit, row resize, range drag or highlight, in that order.
// fromMenu lets a call finish the gesture without the left button.
void TArrangerWindow::FormMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, int32_t, int32_t,
                                  bool fromMenu) {
  if (!Song.TrackVars || (button != Qt::LeftButton && !fromMenu)) return;
  if (NodeMouseUp()) return;
  CurrentlyShiftClicking = false;
  StartedHighlighting = false;
  // A row resize ends with the release; the next move tests the zone afresh.
  if (Arranger.RowResizing) {
    Arranger.RowResizeHover = false;
    Arranger.RowResizing = false;
    unsetCursor();
    for (int i = 1; i <= kMaxStrips; ++i) TrkInfoCompositeFrameAry[i]->unsetCursor();
    return;
  }
  StopAutoScroll();
  // When RangeDrop returns false the release stops here, before the range is added to the recent
  // ones and the highlight state is reset.
  if (StartedDragging && !RangeDrop(mods, fromMenu)) return;
  PushRecentFromThru();
  if (CurrentlyHighlighting) {
    CurrentlyHighlighting = false;
    MovedMouse = false;
    FromY += std::abs(CurY);
    ThruY += std::abs(CurY);
    NotifySong(TSongChange::Position, kNoticeSurfaceDisplay);
    // The strips, the track sheet, the Bars window and the Mixer show the new selection.
    NotifyArrangerThatTrkInfoChanged(Song.TrackVars->CurrentTrack, kTrkSelection);
    // The chord sheet shows the new range.
    if (ArrangerServices.RefreshChordsWindow) ArrangerServices.RefreshChordsWindow();
    MainMessage(WM_USER + 10, 2, false);
    if (MixOut.NewMixerView)
      for (int t = 1; t <= 48; ++t) MixOut.NewMixerView->UpdateATrackGUI(t);
  } else {
    CurrentlyHighlighting = false;
    if (MovedMouse) UpdateTimeMarker(true);
    MovedMouse = false;
  }
}

}  // namespace vx
