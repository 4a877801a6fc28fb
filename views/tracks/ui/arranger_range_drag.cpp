// Moving and copying the From..Thru range of one track to another time and
// track by dragging it with Ctrl held: Shift at the release moves, Alt
// copies, otherwise the Drag/Drop Edit dialog asks for the time and track.
#include <QCursor>
#include <QMessageBox>
#include <algorithm>
#include <unistd.h>

#include "audiowork/editing/audio_regions.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/input_state.h"
#include "core/ui_services.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "editing/audio_drag_drop.h"
#include "editing/clipboard_options.h"
#include "editing/range_helpers.h"
#include "editing/song_range_edits.h"
#include "editing/ui/range_command_dialogs.h"
#include "editing/undo_history.h"
#include "transport/position_displays.h"
#include "settings/track_services.h"
#include "song/mixer_table.h"
#include "song/song_clipboard.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

constexpr int32_t kDragDropHelp = 49320;
constexpr int32_t kFlashMs = 7000;

bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }
bool IsAudioType(uint8_t type) { return type == 2 || type == 3; }

// Free memory as the undo check counts it.
int64_t AvailableMemoryBytes() {
  const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  // sysconf answers -1 for a figure it cannot give; INT64_MAX then keeps the memory test in
  // RangeDrop from asking its question.
  return pages > 0 && size > 0 ? static_cast<int64_t>(pages) * size : INT64_MAX;
}

}  // namespace

// Looks at the current track, which StartRangeDrag has set to the dragged one. A MIDI event counts
// by its start, an audio region by any overlap. With From 480 and Thru 959, a note at 480 counts
// and one at 960 does not; a region starting at 0 counts when it ends at 481 but not when it ends
// at 480.
bool TArrangerWindow::DraggedRangeHasData() {
  const int32_t t = Song.TrackVars->CurrentTrack;
  if (t < 1 || t > 48 || Song.TrackVars->EventCount[t] <= 0) return false;
  const EvPntr last = Song.TrackEventTails[t];
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e->next) {
    // Ending the search here relies on the list being in time order.
    if (e->TimeStamp > ThruValue) break;
    if (Song.TrackVars->TrackType[t] == 1) {
      if (e->TimeStamp >= FromValue) return true;
    } else if (e->EventType == kAudioEventType) {
      // The lock is held for the one conversion and released before the walk goes on to the next
      // event.
      std::lock_guard<std::mutex> lock(TempoLock);
      if (RegionEndTickByBytes(e) > FromValue) return true;
    }
    // The tail recorded for the track ends the walk, whatever its next pointer holds.
    if (e == last) break;
  }
  return false;
}

// The dragged frame starts out equal to From..Thru, so a release without movement is seen as such
// in RangeDrop. Setting the current track matters too, because DraggedRangeHasData reads the track
// from there.
void TArrangerWindow::StartRangeDrag(int32_t track, int32_t x) {
  Song.TrackVars->CurrentTrack = track;
  DeselectAllTracks();
  DragXOrigin = x;
  DraggingRectFrom = FromValue;
  DraggingRectThru = ThruValue;
  StartedDragging = true;
  OriginalDragDropTrack = MostRecentDragDropTrack = track;
  NotifyArrangerThatTrkInfoChanged(track, kTrkCurrentTrack);
}

// Both edges are worked out afresh from FromValue and ThruValue plus the pointer's distance from
// the press, so rounding does not add up over many moves. The two values themselves stay unchanged
// until the drop, which still needs them to find the source data.
void TArrangerWindow::RangeDragMove(Qt::KeyboardModifiers, int32_t x, int32_t y) {
  const int32_t dx = x - DragXOrigin;
  int32_t xL = FromThruX(FromValue) + dx;
  int32_t xR = FromThruX(ThruValue) + dx;
  if (SnapTo) {
    // Snapping is done on the left edge, and the right edge follows by the same number of pixels
    // so the range keeps its width.
    const int32_t snapped = ClosestSnapPoint(xL, false);
    xR += snapped - xL;
    xL = snapped;
  }
  // Nothing is dragged before the song start.
  if (ScreenFrom == 0 && xL < OVULeftMargin) {
    const int32_t d = OVULeftMargin - xL;
    xL += d;
    xR += d;
  }
  // An unmoved range takes its ticks directly. A way through pixels and back could round them, and
  // RangeDrop compares DraggingRectFrom with FromValue exactly to see that nothing moved.
  if (dx == 0 && !SnapTo) {
    DraggingRectFrom = FromValue;
    DraggingRectThru = ThruValue;
  } else {
    DraggingRectFrom = std::max(0, XToTick(xL));
    DraggingRectThru = std::max(DraggingRectFrom, XToTick(xR));
    if (SnapTo) {
      // Thru is the last tick inside the range, hence one less than the beat. Edges that come to
      // the beats 960 and 1920 give 960..1919; if both come to 960, the maximum keeps the range at
      // 960..960 instead of turning it round.
      DraggingRectFrom = ClosestBeatTime(DraggingRectFrom);
      DraggingRectThru = std::max(DraggingRectFrom, ClosestBeatTime(DraggingRectThru) - 1);
    }
  }
  ShowDragFromTime(DraggingRectFrom);
  ShowDragThruTime(DraggingRectThru);
  // Comes after the new range is set, because the scroll to the right is limited by
  // DraggingRectFrom.
  RangeDragAutoScroll(x, y, xL, xR);
  int32_t t = std::clamp(WindowYPosToTrackNum(std::max(y, TopMargin)), 1, 48);
  // Vertically: a destination row reaching under the lanes turns the tracks a
  // screen on, one above the top turns them a screen back.
  const bool down = TrackNumToWindowYPos(t) + TrackRowHeight[t] - 1 > LanesBottom();
  const bool up = !down && (TrackNumToWindowYPos(t) < TopMargin || y < TopMargin) && TopTrack > 1;
  if ((down || up) && SetTopTrack(down ? TopTrackOfNextScreen() : TopTrackOfPriorScreen())) {
    SyncScrollBars();
    AdjustTrackInfoSpacing(false);
    BlastTheEntireOVUScreen();
    // The pointer goes to the row's new place, so the next move stays on it.
    if (t >= TopTrack && t <= BottomTrack)
      QCursor::setPos(QCursor::pos().x(), mapToGlobal(QPoint(0, TrackNumToWindowYPos(t))).y());
  }
  // The row found before a possible page turn stays the destination; RangeDrop reads it from here.
  MostRecentDragDropTrack = t;
  const uint8_t src = Song.TrackVars->TrackType[OriginalDragDropTrack], dst = Song.TrackVars->TrackType[t];
  // This is the rule RangeDrop applies again at the release: audio goes to audio (types 2 and 3),
  // type 1 to type 1, and an empty track takes either.
  const bool fits = (IsAudioType(src) && IsAudioType(dst)) || (src == 1 && dst == 1) || Song.TrackVars->EventCount[t] <= 0;
  setCursor(fits ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
  update();
}

// A range narrower than the lanes scrolls when one of its edges passes the border while the
// pointer moves that way, judged against LastXLoc. A range as wide as the lanes has an edge
// outside nearly wherever it is, so there the pointer's own position decides.
void TArrangerWindow::RangeDragAutoScroll(int32_t x, int32_t, int32_t xL, int32_t xR) {
  // Past an edge the view turns half a screen; the pointer moves with the
  // view so the range stays at its time, and further pushes go on from there.
  const bool wide = xR - xL + 1 >= AdjustedClientWidth() - 2;
  const int32_t half = (ScreenThru - ScreenFrom) / 2;
  // Minus one stands for no scroll, since 0 is a valid page start.
  int32_t newFrom = -1;
  if (ScreenFrom >= 1 && ((xL < OVULeftMargin && !wide && x < LastXLoc) || (wide && x < OVULeftMargin)))
    newFrom = std::max(ScreenFrom - half, 0);
  else if ((xR > AdjustedClientWidth() && !wide && x > LastXLoc) || (wide && x > AdjustedClientWidth()))
    newFrom = std::min(ScreenFrom + half, DraggingRectFrom);
  if (newFrom < 0 || newFrom == ScreenFrom) return;
  const double oldStart = ScreenStartSamples;
  ScreenFrom = newFrom;
  CalcThruValues();
  // The same pixel shift goes to the drag origin and the pointer, so their difference, from which
  // RangeDragMove places the range, does not change. Going right by 44100 samples at 100 samples a
  // pixel gives (-44100 + 1) / 100, cut to -440. The old start has to be read before
  // CalcThruValues for this.
  const int32_t d = static_cast<int32_t>((oldStart - ScreenStartSamples + 1) / SamplesPerPixel);
  DragXOrigin += d;
  QCursor::setPos(QCursor::pos() + QPoint(d, 0));
  HPos = HPosOfTime(ScreenFrom);
  SyncScrollBars();
  RowHighlightRect.fill(QRect());
  BlastTheEntireOVUScreen();
}

// Rules out drops that cannot go on, settles the edit mode and the target, then hands audio to
// DropAudioRange or takes MIDI through an undo level, the clipboard and a paste. The result is
// true also where there was nothing to do, and false when the drop was refused, cancelled or
// failed.
bool TArrangerWindow::RangeDrop(Qt::KeyboardModifiers mods, bool fromMenu) {
  StartedDragging = false;
  const auto finish = [this] {
    RefreshFromThruDisplays();
    BlastTheEntireOVUScreen();
    unsetCursor();
  };
  const int32_t src = OriginalDragDropTrack;
  int32_t dst = MostRecentDragDropTrack;
  // A range released where it was picked up ends quietly here, unless the call came from the menu:
  // then the dialog below still gets its chance to name another time or track.
  if (Playing() || (dst == src && DraggingRectFrom == FromValue && !fromMenu)) {
    finish();
    return true;
  }
  if (!DraggedRangeHasData()) {
    ShowFlashMessage(kFlashMs, PS(3476));
    finish();
    return true;
  }
  const auto compatible = [](int32_t a, int32_t b) {
    const uint8_t ta = Song.TrackVars->TrackType[a], tb = Song.TrackVars->TrackType[b];
    return (IsAudioType(ta) && IsAudioType(tb)) || (ta == 1 && tb == 1) || Song.TrackVars->EventCount[b] <= 0;
  };
  const auto refuse = [&] {
    ShowFlashMessage(kFlashMs, PS(3477));
    finish();
    return false;
  };
  if (!compatible(src, dst)) return refuse();
  const bool shift = (mods & Qt::ShiftModifier) || ShiftIsDown();
  const bool alt = (mods & Qt::AltModifier) || KeyIsDown(VK_MENU);
  if (shift) {
    // The modes pair up: 1 and 2 move, 3 and 4 copy; for MIDI, 1 and 3 clear the target range
    // before the paste while 2 and 4 leave its events in place. The two keys choose 1 or 3, the
    // dialog can give the others.
    Arranger.DragEditMode = 1;
  } else if (alt) {
    Arranger.DragEditMode = 3;
  } else {
    int32_t time = DraggingRectFrom, track = dst;
    if (!RunDragDropTimeDialog(kDragDropHelp, time, track)) {
      finish();
      return false;
    }
    // Thru has to be shifted while the old start is still there. With 960..1919 and 1440 entered,
    // 480 is added and the range becomes 1440..2399.
    DraggingRectThru += time - DraggingRectFrom;
    DraggingRectFrom = time;
    // The dialog's edit type and boxes decide the drop.
    Arranger.DragEditMode = ClipOpts.DragDropMode;
    Arranger.DragIncludeEvents = ClipOpts.DragDropEvents;
    Arranger.DragIncludeNodes = ClipOpts.DragDropNodes;
    dst = MostRecentDragDropTrack = std::clamp(track, 1, 48);
    if (dst == src && DraggingRectFrom == FromValue) {
      finish();
      return true;
    }
    // The dialog may name a track that cannot take the data.
    if (!compatible(src, dst)) return refuse();
  }
  // A Shift or Alt drag of less than 30 pixels keeps the time: only the track changes.
  if (shift || alt) {
    const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 480;
    const int64_t n = static_cast<int64_t>(XToTick(OVULeftMargin + 30)) - ScreenFrom;
    if (std::abs(static_cast<int64_t>(DraggingRectFrom) - FromValue) <= n * ppq / 120) {
      DraggingRectFrom = FromValue;
      DraggingRectThru = ThruValue;
    }
  }
  ShowDragFromTime(DraggingRectFrom);
  if (IsAudioType(Song.TrackVars->TrackType[src])) {
    // Audio moves or copies with its regions cut at the range's edges.
    setCursor(Qt::WaitCursor);
    const bool dropped =
        DropAudioRange(src, dst, Arranger.DragEditMode, DraggingRectFrom, Arranger.DragIncludeEvents, Arranger.DragIncludeNodes);
    if (dropped) {
      if (ArrangerServices.RefreshTrackSheet) ArrangerServices.RefreshTrackSheet();
      if (ArrangerServices.RefreshBarsWindow) ArrangerServices.RefreshBarsWindow();
      MainMessage(WM_USER + 10, 1, false);
    }
    finish();
    return dropped;
  }
  setCursor(Qt::WaitCursor);
  UndoVars.GenericUndoText = PS(3478);
  const bool keptMark = Song.TrackVars->Selected[dst];
  // The mark on the destination lasts for the AddUndoLevel call alone and is put back whether or
  // not a level was opened.
  Song.TrackVars->Selected[dst] = true;
  const bool opened = AddUndoLevel(kUndoGeneric, true, 0);
  Song.TrackVars->Selected[dst] = keptMark;
  // Nothing has been cut or pasted yet, so a failure here can leave without any repair.
  if (!opened) {
    unsetCursor();
    return false;
  }
  const bool copy = Arranger.DragEditMode == 3 || Arranger.DragEditMode == 4;
  // Cut and copy take the source range, so they must run before FromValue and ThruValue are set to
  // the target below.
  if (copy) CopyMidiRangeToClipboard(FromValue, ThruValue, false, Arranger.DragIncludeEvents, Arranger.DragIncludeNodes);
  else CutMidiRangeToClipboard(FromValue, ThruValue, false, Arranger.DragIncludeEvents, Arranger.DragIncludeNodes, false);
  const uint8_t paste = Arranger.DragEditMode == 2 || Arranger.DragEditMode == 4 ? 4 : 1;
  const auto restoreCut = [&] {
    // A refused move puts the cut events back where they were.
    if (copy) return;
    // The cut data goes back to the source track at FromValue, which is right only as long as
    // FromValue still holds the old start. Paste mode 4 is used so nothing is cleared first.
    const int32_t keptCurrent = Song.TrackVars->CurrentTrack;
    Song.TrackVars->CurrentTrack = src;
    PasteMidiClipboard(FromValue, 1, true, 0, 4);
    Song.TrackVars->CurrentTrack = keptCurrent;
  };
  // Only an empty destination can differ in type here, as the fit test has let nothing else
  // through. It takes on the source's type before the events arrive.
  if (Song.TrackVars->TrackType[dst] != Song.TrackVars->TrackType[src]) {
    Song.TrackVars->TrackType[dst] = Song.TrackVars->TrackType[src];
    Song.MixerTable.ExpressionOrAux4Send[dst] = 127;
    Song.MixerTable.ExpressionOrAux4Send[dst + 48] = 127;
    NotifyArrangerThatTrkInfoChanged(dst, kTrkType);
  }
  if (ClipboardEventCount == 0) {
    ShowFlashMessage(kFlashMs, PS(3479));
    finish();
    return true;
  }
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  // Each clipboard event is reckoned at 12 bytes. With 1,200,000 bytes free, 100,000 events pass
  // without a question and 100,001 bring it up. A refusal undoes the cut; a yes gives up the undo
  // levels to make room.
  if (UndoVars.UndoHistory && UndoVars.UndoHistory->Head > 0 && AvailableMemoryBytes() / 12 < ClipboardEventCount) {
    if (!AskYesNoQuestion(PS(320))) {
      restoreCut();
      unsetCursor();
      finish();
      return false;
    }
    UndoVars.UndoHistory->ClearAllUndoLevels();
  }
  // The span cleared is as long as the clipboard's, not the dragged frame's: clipboard times
  // 480..959 dropped at 1920 clear 1920..2399.
  if (paste == 1 && Song.TrackVars->EventCount[dst] > 0)
    DeleteTrackEventsInRange(DraggingRectFrom, DraggingRectFrom + (ClipboardThru - ClipboardFrom), dst, false);
  // From and Thru follow the data to its new place, so the same range can be dragged on.
  FromValue = DraggingRectFrom;
  ThruValue = DraggingRectThru;
  // The paste goes to the current track, so the destination stands in for it during the call and
  // the former current track returns afterwards.
  const int32_t keptCurrent = Song.TrackVars->CurrentTrack;
  Song.TrackVars->CurrentTrack = dst;
  PasteMidiClipboard(DraggingRectFrom, 1, true, 0, paste);
  Song.TrackVars->CurrentTrack = keptCurrent;
  UpdateSongEnd();
  AfterTracksEdit();
  finish();
  return true;
}

}  // namespace vx
