/*
 * Lets the user type lyrics group by group at the song position. Each key handler finds the lyric
 * near CurrentTick, changes it, moves the position through LyricHooks.StepGroup and then shows the
 * lyric found at the new place. The song position is thus the shared state: a store has to come
 * before the step, and the display after it. A lyric is a track event whose Dur field holds the
 * index of its text in the text pool, so event and pool entry must be created and freed together.
 */
#include "notation/engine/ui/lyric_edit.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/window_handles.h"
#include "editing/engine_suspension.h"
#include "editing/undo_history.h"
#include "engine/vxseq32.h"
#include "notation/engine/ui/staff_drawing.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/text_pool.h"

namespace vx {

TLyricHooks LyricHooks;

namespace {

// Halves go to the even neighbour in the default rounding mode: 7.5 gives 8, 2.5 gives 2.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }
// Falls back to 120, which makes the Ppq() / 120 conversions below a factor of 1.
int32_t Ppq() { return Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120; }

void ToMain(uint32_t msg, WPARAM w, LPARAM l) {
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, msg, w, l);
}

}  // namespace

TLyricEdit::TLyricEdit(QWidget* owner, StaffWinObj2* staff, int32_t trackNumber)
    : QPlainTextEdit(owner), TheTrackNumber(trackNumber), StaffParent(staff) {
  setObjectName("LyricEdit");
  hide();
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetupWindow();
}

TLyricEdit::~TLyricEdit() {
  ToMain(WM_USER + 110, 0, 0);
  // Every note the group steps started stops, and the engine has a moment
  // to send the note-offs before anything else plays.
  ::SendNoteOffs(true);
  BusyWait(10);
}

// Takes the finest resolution r found on the screen and allows a little less than half of one such
// step. For r = 6 that is 120 / 12 - 2 = 8; for r = 30 the result 0 is raised to 1. Up to r = 4,
// or without a staff, it is 13, the value the formula gives for 4.
int32_t TLyricEdit::GroupDistance() const {
  int32_t r = 0;
  if (StaffParent)
    for (int q = 0; q <= StaffParent->TheQNotesPerScreen && q < kScreenQNoteEntries; ++q)
      r = std::max<int32_t>(r, StaffParent->MicroResolutionsofScreen[0][q]);
  if (r > 4) return std::max(Round(120.0 / (2 * r)) - 2, 1);
  return 13;
}

namespace {

// The lyric near the song position, within 1.4 group distances either side.
EvPntr NearestLyric(int32_t track, int32_t groupDistance) {
  // The window is in 120ths of a quarter, the span below in song ticks. A distance of 13 gives 18,
  // which at 480 ticks per quarter is 72 ticks to either side; a lyric further off counts as none.
  const int32_t window = Round(1.4 * groupDistance);
  EvPntr e = FindNearestLyricEvent(track, window);
  if (!e || !Song.TimeVars) return e;
  const int32_t span = Round(Ppq() / 120.0 * window);
  return std::llabs(static_cast<int64_t>(e->TimeStamp) - Song.TimeVars->CurrentTick.load()) <= span ? e : nullptr;
}

bool Step(int32_t track, bool forward, int32_t distance) {
  // Without a hook nothing moves and the answer is false.
  return LyricHooks.StepGroup && LyricHooks.StepGroup(track, forward, distance);
}

}  // namespace

void TLyricEdit::ShowNearestLyric() {
  // The box goes along the line with the position.
  if (StaffParent && Song.TimeVars && isVisible()) {
    const int32_t x = StaffParent->TicksToXPos(Song.TimeVars->CurrentTick.load()) - 4;
    // Moves only when the whole box fits between the signature and the right edge; otherwise it
    // stays where it is. During construction the box is hidden, so it is not moved then.
    if (x >= StaffParent->SignatureWidth - 4 && x + width() <= StaffParent->WClient) move(x, y());
  }
  EvPntr e = NearestLyric(TheTrackNumber, GroupDistance());
  const char* text = e ? GetLyricPoolText(e->Dur) : nullptr;
  setPlainText(QString::fromUtf8(text ? text : ""));
  moveCursor(QTextCursor::End);
}

// Turns the main window's shortcuts off, which the destructor reverses, then picks the group to
// start at. It leaves the position alone while the song plays.
void TLyricEdit::SetupWindow() {
  ToMain(WM_USER + 110, 1, 0);
  if (Playing() || !Song.TimeVars) return;
  const int32_t d = GroupDistance();
  const int32_t start = Song.TimeVars->CurrentTick.load();
  const int32_t span = Round(d * Ppq() / 120.0);
  ChaseAllTracks(std::max(start - span, 0));
  if (!Song.TrackEventHeads[TheTrackNumber]) return;
  ToMain(WM_USER + 4, 0, 0);
  // A group that starts at the position is the one to type at.
  for (EvPntr e = Song.TrackEventHeads[TheTrackNumber]; e; e = e == Song.TrackEventTails[TheTrackNumber] ? nullptr : e->next) {
    // Stopping here relies on the events being in time order.
    if (e->TimeStamp >= start + span) break;
    // A note-on with velocity 0 is a MIDI note-off, hence the test of ByteC.
    if (e->TimeStamp >= start && e->EventType >= 0x90 && e->EventType <= 0x9F && e->ByteC > 0) {
      ShowNearestLyric();
      return;
    }
  }
  // The group nearest the starting time: one back, one forward, and back again when that was nearer.
  const bool foundBack = Step(TheTrackNumber, false, d);
  const int32_t back = Song.TimeVars->CurrentTick.load();
  Step(TheTrackNumber, true, d);
  const int32_t ahead = Song.TimeVars->CurrentTick.load();
  // With start 1000, back 960 and ahead 1200 the distances are 40 and 200, so it returns to 960.
  // On a tie the later group stays.
  if (foundBack && std::abs(back - start) < std::abs(ahead - start)) Step(TheTrackNumber, false, d);
  ShowNearestLyric();
}

void TLyricEdit::StoreAndStepBack() {
  // Only an existing lyric is rewritten here, in place; no event is added or removed.
  if (EvPntr e = NearestLyric(TheTrackNumber, GroupDistance())) {
    ReplacePoolText(e->Dur, toPlainText().left(128).toStdString());
    Song.SongModified = true;
  }
  Step(TheTrackNumber, false, GroupDistance());
  ShowNearestLyric();
}

void TLyricEdit::ReplaceAndStepForward() {
  if (EvPntr e = NearestLyric(TheTrackNumber, GroupDistance())) {
    ReplacePoolText(e->Dur, toPlainText().left(128).toStdString());
    Song.SongModified = true;
  }
  Step(TheTrackNumber, true, GroupDistance());
  ShowNearestLyric();
}

void TLyricEdit::StoreAndStepForward() {
  const int t = TheTrackNumber;
  const int32_t d = GroupDistance();
  EvPntr lyric = NearestLyric(t, d);
  const std::string text = toPlainText().left(128).toStdString();
  // Kept now because the event may be removed below; after that the pointer serves only as a yes
  // or no.
  const int32_t lyricTime = lyric ? lyric->TimeStamp : 0;
  if (lyric) {
    UndoVars.GenericUndoText = PS(2494);
    // The undo level has to be taken before the song changes. If that fails, nothing is stored,
    // the position stays and the typed text remains in the box.
    if (!AddUndoLevel(kUndoGeneric, false, t)) {
      QApplication::restoreOverrideCursor();
      return;
    }
    if (!text.empty()) {
      ReplacePoolText(lyric->Dur, text);
    } else {
      // An emptied box deletes the lyric. Without a staff the pool text is freed first, while the
      // event still holds its index.
      TEngineOffLists off;
      if (StaffParent) StaffParent->RemoveTrackEvent(lyric);
      else {
        FreeEventPoolText(lyric);
        UnlinkEvent(t, lyric);
      }
      ChaseAllTracks(Song.TimeVars->CurrentTick.load());
    }
    Song.SongModified = true;
    ToMain(WM_USER + 10, 1, 0);
  } else if (!text.empty() && Song.TrackVars && Song.TrackVars->TrackType[t] == 1) {
    Song.SongModified = true;
    UndoVars.GenericUndoText = PS(2495);
    if (!AddUndoLevel(kUndoGeneric, false, t)) {
      QApplication::restoreOverrideCursor();
      return;
    }
    std::string copy = text;
    const uint16_t index = AddPoolText(copy);
    // Index 0 means the pool took no text, so no event is made. If the event cannot be inserted,
    // the new pool text is released again.
    if (index != 0) {
      TEngineOffLists off;
      const int32_t now = Song.TimeVars->CurrentTick.load();
      const EvPntr cursor = Song.TrackEventCursors[t];
      EvPntr e = InsertEvent(t, kTextEventType, 0, 0, now, 0, false);
      if (e) e->Dur = index;
      else FreePoolText(index);
      ChaseAllTracks(now);
      // Puts back the cursor from before the insertion, unless the new lyric is the track's only
      // event.
      if (Song.TrackVars->EventCount[t] > 1 && cursor) Song.TrackEventCursors[t] = cursor;
      if (StaffParent) StaffParent->UpdateStaffTrackPointers();
    }
    ToMain(WM_USER + 101, 0, 0);
    ToMain(WM_USER + 10, 1, 0);
  }
  Step(t, true, d);
  // When the step landed on a note that belongs with the lyric just handled, a second step goes on
  // to the next group. With d = 13, a lyric at 480 and a cursor at 485 step again.
  if (lyric && Song.TrackEventCursors[t] &&
      std::abs(Song.TrackEventCursors[t]->TimeStamp - lyricTime) < d)
    Step(t, true, d);
  ShowNearestLyric();
}

void TLyricEdit::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const int key = e->key();
  // During playback the stepping keys are plain editing keys; only Ctrl+L is still passed on.
  if (Playing()) {
    if (ctrl && key == Qt::Key_L) {
      // The event queue takes ownership of a posted event, so it must come from new. The staff
      // handles it after this handler has returned.
      if (auto* w = dynamic_cast<QWidget*>(StaffParent)) QApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier));
      return;
    }
    QPlainTextEdit::keyPressEvent(e);
    return;
  }
  if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift)) {
    StoreAndStepBack();
  } else if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter) {
    StoreAndStepForward();
  } else if (ctrl && key == Qt::Key_Left) {
    StoreAndStepBack();
  } else if (ctrl && key == Qt::Key_Right) {
    ReplaceAndStepForward();
  } else if (ctrl && key == Qt::Key_L) {
    if (auto* w = dynamic_cast<QWidget*>(StaffParent)) QApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier));
  } else {
    QPlainTextEdit::keyPressEvent(e);
  }
}

}  // namespace vx
