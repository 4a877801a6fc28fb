// The notation window's keyboard (seen before the focused control), chord
// typing into the song's chord track, the position steps of the arrows and
// the wheel, and the scroll bars.
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "song/meter_map.h"
#include "song/tempo_map.h"
#include "editing/data_filter.h"
#include "editing/refresh_after_edit.h"
#include "editing/time_edits.h"
#include "song/shared_globals.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "notation/engine/pitch_spelling.h"
#include "notation/windows/ui/staff_window.h"
#include "notation/engine/notation_settings.h"
#include "settings/ini_variables.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"

namespace vx {

namespace {

bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }
constexpr size_t kChordTextLimit = 16;
// Duration hot keys when a caption has no accelerator: Whole, Half, Qt, 8th,
// 16th, Auto, 32nd, 64th, 128th.
const int kDurHotKeys[9] = {Qt::Key_O, Qt::Key_H, Qt::Key_Q, Qt::Key_8, Qt::Key_6, Qt::Key_A, Qt::Key_3, Qt::Key_4, Qt::Key_1};

// The duration's hot key: the upper-cased letter or digit after "&" in its
// caption, so a translated caption moves the key with it.
int DurHotKey(int d) {
  const std::string caption = PS(kDurationCaptionIds[d]);
  const size_t amp = caption.find('&');
  if (amp == std::string::npos || amp + 1 >= caption.size()) return kDurHotKeys[d];
  const unsigned char c = static_cast<unsigned char>(caption[amp + 1]);
  if (!std::isalnum(c)) return kDurHotKeys[d];
  return std::toupper(c);
}

int KeyCode(const QKeyEvent* k) {
  return (k->modifiers() & Qt::KeypadModifier) ? (static_cast<int>(Qt::KeypadModifier) | k->key()) : k->key();
}

}  // namespace

bool TStaffWindow::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    HeldKeys.insert(KeyCode(k));
    if (FormKeyDown(k->key(), k->modifiers())) return true;
  } else if (e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (!k->isAutoRepeat()) HeldKeys.erase(KeyCode(k));
  }
  return QWidget::eventFilter(watched, e);
}

void TStaffWindow::keyPressEvent(QKeyEvent* k) {
  HeldKeys.insert(KeyCode(k));
  if (!FormKeyDown(k->key(), k->modifiers())) QWidget::keyPressEvent(k);
}

void TStaffWindow::keyReleaseEvent(QKeyEvent* k) {
  if (!k->isAutoRepeat()) HeldKeys.erase(KeyCode(k));
  QWidget::keyReleaseEvent(k);
}

bool TStaffWindow::DeleteHighlightedRegion() {
  if (Playing() || FromValue == ThruValue) return false;
  if (StaffDraw.FromThruHighNote == 255 || StaffDraw.FromThruLowNote == 255) return false;
  if (ThruValue < FirstQNoteTime || FromValue > FirstQNoteTime + TicksPerScreen) return false;
  // The notation filter keeps the deletion to the region's pitch range; the
  // selected tracks keep their time line.
  const double ms = MsAtTick(ThruValue + 1) - MsAtTick(FromValue);
  FilterVars.UseNotationDataFilter = true;
  if (FilterVars.NotationDataFilter) ResetDataFilter(*FilterVars.NotationDataFilter);
  const bool deleted = DeleteTimeSection(FromValue, true, false, ms, false, true, true);
  FilterVars.UseNotationDataFilter = false;
  if (!deleted) return true;
  UpdateStaffTrackPointers();
  RefreshAfterEdit();
  RedrawScreen();
  return true;
}

void TStaffWindow::ValidateTheChords() {
  if (StaffWin.ChordEntryActive && !StaffWin.ChordEntryText.empty()) {
    // The text names the chords of the beat pair at the position.
    uint16_t first = 0, second = 0;
    const int32_t at = SnapToOddBeat(Now);
    int32_t slot = ChordSlotOfTime(at);
    const int32_t beat = CurrentBeatInMeasure(at);
    if (beat % 2 == 0 && slot > 0) --slot;
    if (ParseChordText(StaffWin.ChordEntryText, first, second) && slot >= 0 && slot <= kLastChordSlotIndex) {
      SongChords[slot] = first;
      // The last slot has no even partner.
      if (slot + 1 <= kLastChordSlotIndex) SongChords[slot + 1] = second;
      // A single chord typed over the last pair empties its even beat.
      UpdateLastChordSlot();
      Song.SongModified = true;
      if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(Handle));
      if (StaffWindowHooks.ChordsChanged) StaffWindowHooks.ChordsChanged();
      RedrawScreen();
    }
  }
  StaffWin.ChordEntryText.clear();
  StaffWin.ChordEntryActive = false;
}

void TStaffWindow::StepPosition(int direction, bool byPeg) {
  if (StaffWin.ChordEntryActive) ValidateTheChords();
  int32_t t = Now;
  const int8_t dir = direction > 0 ? 1 : -1;
  // By peg of the treble staff; past the line's last peg the step goes to
  // the next line's start; with no peg to step to otherwise (before the
  // first, or a view without pegs) it is a beat step.
  bool stepped = byPeg && MoveNowToNextOrLastPeg(t, dir);
  if (!stepped && byPeg && dir > 0 && GridArrayCounter[0] >= 1) {
    t = FirstQNoteTime + TicksPerScreen;
    stepped = true;
  }
  if (!stepped) MoveNowToNextOrLastBeat(t, static_cast<int8_t>(direction > 0 ? 2 : -2));
  SetSongPosition(std::max(t, 0));
  // The line follows the position.
  if (Now < FirstQNoteTime || Now >= FirstQNoteTime + TicksPerScreen) HorizontalScroll(Now / std::max(PPQ(), 1));
  else RedrawScreen();
}

bool TStaffWindow::FormKeyDown(int key, Qt::KeyboardModifiers mods) {
  StaffWin.ChosenGuitarString = -1;
  const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier;
  const bool keypad = mods & Qt::KeypadModifier;
  // The character chord typing sees.
  char ch = 0;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) ch = static_cast<char>('A' + (key - Qt::Key_A));
  else if (key >= Qt::Key_0 && key <= Qt::Key_9) ch = static_cast<char>('0' + (key - Qt::Key_0));
  else if (key == Qt::Key_Comma) ch = ',';
  else if (key == Qt::Key_Slash) ch = '/';
  // Minus and plus come from the numeric keypad only.
  else if (key == Qt::Key_Minus && keypad) ch = '-';
  else if (key == Qt::Key_Plus && keypad) ch = '+';
  if (StaffWin.ChordEntryActive && ch >= 'A' && ch <= 'Z' && !shift) ch = static_cast<char>(ch - 'A' + 'a');

  if (key == Qt::Key_L && ctrl) {
    LaunchLyrics();
    return true;
  }
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (StaffWin.ChordEntryActive) ValidateTheChords();
      return true;
    case Qt::Key_PageUp:
    case Qt::Key_Up: {
      // Nothing while the song plays: the sounding notes stay as they are.
      if (Playing()) return true;
      // Sustained notes move a semitone first; otherwise back one line.
      if (key == Qt::Key_Up && AdjustHighlightedNotes(1)) return true;
      const double ppq = std::max(PPQ(), 1);
      HorizontalScroll(std::max(0, HPos - Round(TicksOfPriorScreen(CalcCurrentMeasure()) / ppq)));
      return true;
    }
    case Qt::Key_PageDown:
    case Qt::Key_Down:
      if (Playing()) return true;
      if (key == Qt::Key_Down && AdjustHighlightedNotes(2)) return true;
      HorizontalScroll((FirstQNoteTime + TicksPerScreen) / std::max(PPQ(), 1));
      return true;
    case Qt::Key_Left:
      StepPosition(-1, alt);
      return true;
    case Qt::Key_Right:
      StepPosition(1, alt);
      return true;
    case Qt::Key_Delete:
      if (StaffWin.ChordEntryMode) {
        if (ctrl && !Playing()) {
          // The beat pair the typed chords go to (a time just before an odd beat counts as on it).
          const int32_t at = SnapToOddBeat(Now);
          int32_t slot = ChordSlotOfTime(at);
          if (CurrentBeatInMeasure(at) % 2 == 0 && slot > 0) --slot;
          if (slot >= 0 && slot + 1 <= kLastChordSlotIndex) {
            SongChords[slot] = SongChords[slot + 1] = 0;
            UpdateLastChordSlot();
            Song.SongModified = true;
            if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(Handle));
            RedrawScreen();
          }
        }
        return true;
      }
      if (DeleteHighlightedRegion()) return true;
      return false;  // held for Delete-click
    default: break;
  }
  if (key == Qt::Key_N && ctrl && shift) {
    SetToNotationMode(static_cast<uint8_t>(FnNotationMode() % 3 + 1));
    return true;
  }
  // Keypad 0 and the keypad's decimal point step the guitar view (or, without
  // one, the position) back or on by a note group of the track.
  if (keypad && !ctrl && !alt && (key == Qt::Key_0 || key == Qt::Key_Period || key == Qt::Key_Comma)) {
    if (MainWindowHandle != NullWindow)
      SendMessage(MainWindowHandle, key == Qt::Key_0 ? WM_USER + 24 : WM_USER + 23, static_cast<WPARAM>(TrackNumber), 0);
    return true;
  }
  // The keypad's minus and plus type into a chord; its other keys are held
  // for clicks (channel keys).
  if (ctrl || alt || (keypad && !(StaffWin.ChordEntryActive && (ch == '-' || ch == '+')))) return false;

  // Chord typing.
  if (ch) {
    const bool starter = ch == ',' || (ch >= 'A' && ch <= 'G') || (ch >= 'a' && ch <= 'g');
    if (StaffWin.ChordEntryMode && !StaffWin.ChordEntryActive && starter) {
      StaffWin.ChordEntryActive = true;
      StaffWin.ChordEntryText.clear();
    }
    if (StaffWin.ChordEntryActive) {
      if (StaffWin.ChordEntryText.size() < kChordTextLimit) StaffWin.ChordEntryText.push_back(ch);
      if (!StaffWin.ChordEntryText.empty() && StaffWin.ChordEntryText[0] == ',') StaffWin.ChordEntryText.insert(StaffWin.ChordEntryText.begin(), ' ');
      if (StaffWin.ChordEntryText.size() > kChordTextLimit) StaffWin.ChordEntryText.resize(kChordTextLimit);
      return true;
    }
  }
  // Duration hot keys.
  for (int d = 0; d <= 8; ++d)
    if (key == DurHotKey(d)) {
      ChooseDuration(static_cast<uint8_t>(d));
      return true;
    }
  return false;
}

void TStaffWindow::HorizontalScroll(int32_t x) {
  hScrollBusy_ = true;
  ScrollAheadOccurred = false;
  HPos = std::max(x, 0);
  const int32_t ppq = std::max(PPQ(), 1);
  AdjustToMeasureBoundary(HPos * ppq);
  const int32_t s = FirstQNoteTime;
  const int32_t nowBefore = Now;
  if ((Now < s || Now > s + TicksPerScreen - 1) && !Playing()) {
    Now = s;
    if (Song.TimeVars) Song.TimeVars->CurrentTick = Now;
    ChaseTempoToTick(Now);
    ChaseMeterToTick(Now);
  }
  LineXOffset = 0;
  RedrawScreen();
  syncing_ = true;
  HorzScrollBar->setValue(std::min(32766, HPos));
  syncing_ = false;
  if (Now != nowBefore && MainWindowHandle != NullWindow)
    PostMessage(MainWindowHandle, WM_USER + 4, 0, static_cast<LPARAM>(Handle));
  hScrollBusy_ = false;
}

void TStaffWindow::VerticalScroll(int32_t y) {
  // A page drawn ahead is drawn again at the new height.
  ScrollAheadOccurred = false;
  const int32_t a = std::clamp(y, 0, VRange);
  CurY += VPos - a;
  VPos = a;
  RedrawScreen();
}

}  // namespace vx

#include "notation/engine/ui/lyric_edit.h"
#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include <QTextCursor>

namespace vx {

void TStaffWindow::LaunchLyrics() {
  if (LyricEdit) {
    // A button may be the one being clicked: it goes once its click is done.
    for (QPushButton** b : {&LineBreakBtn, &ParagraphBreakBtn, &EnterBtn, &CloseBtn}) {
      if (*b) {
        (*b)->hide();
        (*b)->deleteLater();
      }
      *b = nullptr;
    }
    delete LyricEdit;
    LyricEdit = nullptr;
    CurrentlyEnteringLyrics = false;
    RedrawScreen();
    if (Canvas) Canvas->setFocus();
    return;
  }
  if (Song.TrackVars && (Song.TrackVars->TrackType[TrackNumber] == 2 || Song.TrackVars->TrackType[TrackNumber] == 3)) {
    ErrorMessageBox(PS(1461));
    return;
  }
  auto* box = new TLyricEdit(Canvas, this, TrackNumber);
  LyricEdit = box;
  CurrentlyEnteringLyrics = true;
  // The box stands centred near the top of the window, the buttons in a row to its right.
  box->setGeometry(static_cast<int>(std::lround(NoteWindowWidth / 2.0)) - 62, 40, 125, 25);
  box->show();
  constexpr int kButtonW = 75, kGap = 20, kTop = 40;
  int bx = box->geometry().right() + 1;
  const struct {
    QPushButton** slot;
    const char* name;
    int caption, hint;
  } buttons[] = {{&LineBreakBtn, "LineBreakBtn", 2487, 4935},
                 {&ParagraphBreakBtn, "ParagraphBreakBtn", 2488, 4936},
                 {&EnterBtn, "EnterBtn", 2496, 4937},
                 {&CloseBtn, "CloseBtn", 2497, 4938}};
  for (const auto& b : buttons) {
    auto* button = new QPushButton(QString::fromStdString(PS(b.caption)), Canvas);
    button->setObjectName(b.name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(QString::fromStdString(PSHint(b.hint)));
    bx += kGap;
    button->setGeometry(bx, kTop, kButtonW, 25);
    bx += kButtonW;
    connect(button, &QPushButton::clicked, this, [this, button] { PrintClick(button); });
    button->installEventFilter(this);
    button->show();
    *b.slot = button;
  }
  box->setFocus();
  RedrawScreen();
}

void TStaffWindow::ToggleLyricBreak(char mark) {
  auto* box = qobject_cast<TLyricEdit*>(LyricEdit);
  if (!box) return;
  QString text = box->toPlainText();
  const int at = text.indexOf(QLatin1Char(mark));
  if (at >= 0) text.remove(at, 1);
  else text += QLatin1Char(mark);
  box->setPlainText(text);
  box->moveCursor(QTextCursor::End);
  box->setFocus();
  box->update();
}

}  // namespace vx
