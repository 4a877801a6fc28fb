// The notation window's mouse: the song position, note insertion at the peg
// and pitch clicked, dragging notes in time and pitch, Delete-click removal,
// re-channelling and note kinds with a key held, hard rests, duration and
// velocity drags of the staff roll, and the pixel-to-pitch mapping.
#include <QTimer>
#include <QMenu>
#include <QCheckBox>
#include <QLabel>
#include <QThread>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "song/event_list.h"
#include "song/event_text_lines.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "core/ui/message_boxes.h"
#include "core/window_handles.h"
#include "editing/clipboard_options.h"
#include "editing/undo_history.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/pitch_spelling.h"
#include "notation/engine/print_settings.h"
#include "notation/windows/ui/staff_window.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "settings/main_options.h"
#include "settings/ini_variables.h"

namespace vx {

namespace {

int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }

// The keypad digit held (1..6), 0 when none.
int HeldKeypadChannel(const std::set<int>& held) {
  int c = 0;
  for (int k = 1; k <= 6; ++k)
    if (held.count(static_cast<int>(Qt::KeypadModifier) | (Qt::Key_0 + k))) c = k;
  return c;
}

}  // namespace

// ---------------------------------------------------------------- mapping

int32_t TStaffWindow::YPosToStaffPos(int32_t y, bool* onTreble) const {
  const double q = StaffHeight / 4.0;
  const int32_t t = Round(3 * q) + StaffTop[0] + StaffHeight;
  const int32_t b = StaffTop[1] - Round(3 * q);
  const int32_t n = Round(NoteDistance / 4);
  int32_t step = -99;
  bool treble = false;
  if (y <= t + 3) {
    const int32_t g = Round((t - y) / q);
    const int32_t l = t - Round(q * g);
    int32_t r;
    if (std::abs(l - y) > n && y < t + 2) r = y > l ? 2 * g - 1 : 2 * g + 1;
    else r = 2 * g;
    if (r != 0) {
      step = r - 4;
      treble = true;
    }
  }
  if (y > b) {
    const int32_t g = Round((y - b) / q);
    const int32_t l = Round(q * g) + b;
    int32_t r;
    if (std::abs(l - y) > n) r = y > l ? 2 * g + 1 : 2 * g - 1;
    else r = 2 * g;
    step = r == -2 ? 5 : 4 - r;
    treble = false;
  }
  if (onTreble) *onTreble = treble;
  return step;
}

int32_t TStaffWindow::YPosToNoteNum(int32_t y, bool useKeySig, bool* onTreble) const {
  const int32_t step = YPosToStaffPos(y, onTreble);
  if (step == -99) return -1;
  int32_t note = WhiteNoteOfStep(step);
  if (useKeySig) {
    const int32_t key = CurrentKeySig();
    if (key != 0 && NoteUnalteredByKeySig(note, key) == 0) note += key < 0 ? -1 : 1;
  }
  return std::clamp(note, -1, 127);
}

int32_t TStaffWindow::TimeFromX(int32_t x) const {
  return Round(std::max(x - SignatureWidth, 0) / static_cast<double>(std::max(NoteRollWidth, 1)) * TicksPerScreen) +
         FirstQNoteTime;
}

int32_t TStaffWindow::DragNoteAt(int32_t ly) const {
  // On engraved staves the pitch is the staff step under the pointer; the
  // staff roll spaces half steps evenly.
  return CanShowNotation() ? YPosToNoteNum(ly, true) : YHalfStepPosToNoteNum(ly);
}

bool TStaffWindow::ValidateDragPosition(int32_t x, int32_t y) const {
  if (NoteToDragDurVel) return true;
  return y >= HeaderH && y <= HClient && x >= SignatureWidth && x <= WClient && DragNoteAt(y + VPos) != -1;
}

int32_t TStaffWindow::NearestPegTime(int32_t x) {
  if (!CanShowNotation()) return TimeFromX(x);
  const int clef = CurrentClef & 1;
  if (GridArrayCounter[clef] == 0) return TimeFromX(x);
  return GridArrayTime[clef][FindNearestPeg(x)];
}

std::vector<int32_t> TStaffWindow::NotesAt(int32_t x, int32_t y) const {
  // Hit rectangles of the drawn heads; y in line coordinates.
  std::vector<int32_t> found;
  for (int32_t i = 1; i <= NumberOfNotes && found.size() < 20; ++i) {
    const NoteRec& n = NoteArray[i];
    if (!n.SeqPtr) continue;
    const int32_t top = n.YPosition - Round(StaffHeight / 8.0);
    const int32_t bottom = top + Round(StaffHeight / 4.0);
    const int32_t left = n.XPosition - HalfofNoteWidth;
    const int32_t right = left + NoteCharWidth - 1;
    if (x >= left && x <= right && y >= top && y <= bottom) found.push_back(i);
  }
  return found;
}

int32_t TStaffWindow::TabNoteAt(int32_t x, int32_t y) const {
  if (!FNShowTablature()) return 0;
  int32_t found = 0;
  for (int32_t i = 1; i <= NumberOfNotes; ++i) {
    const NoteRec& n = NoteArray[i];
    if (!n.SeqPtr || n.TabYPos == -30000) continue;
    const int32_t top = n.TabYPos - Round(StaffHeight / 6.0);
    const int32_t bottom = top + Round(StaffHeight / 3.0);
    const int32_t left = n.XPosition - HalfofNoteWidth;
    const int32_t right = left + NoteCharWidth - 1;
    if (x >= left && x <= right && y >= top && y <= bottom) found = i;
  }
  return found;
}

bool TStaffWindow::InKeySignatureArea(int32_t x, int32_t y) const {
  if (x < NumWidth + TrebleClefWidth - HalfofNoteWidth || x > SignatureWidth - 2 * HalfofNoteWidth) return false;
  const int clef = CurrentClef & 1;
  return y >= StaffTop[clef] && y <= StaffTop[clef] + StaffHeight;
}

void TStaffWindow::ExtendRegion(int32_t x, int32_t y) {
  uint8_t& high = StaffDraw.FromThruHighNote;
  uint8_t& low = StaffDraw.FromThruLowNote;
  // With no region shown, the region starts at the song position.
  if (high == 255 || low == 255) FromValue = ThruValue = Now;
  const int32_t t = NearestPegTime(x);
  if (t > ThruValue) ThruValue = t;
  else if (t < FromValue) FromValue = t;
  else if (ThruValue - t < t - FromValue) ThruValue = t;
  else FromValue = t;
  // The pitch range: two octaves around middle C when none was set, widened
  // to the note clicked, or its nearer bound moved to it when inside.
  if (high == 255) high = 84;
  if (low == 255) low = 36;
  const int32_t g = YPosToNoteNum(y, true);
  if (g != -1) {
    const auto n = static_cast<uint8_t>(std::clamp(TransposeVisualToActual(g), 0, 127));
    if (n > high) high = n;
    else if (n < low) low = n;
    else if (high - n < n - low) high = n;
    else low = n;
  }
  high = std::max(high, low);
  RecalcFromThruY();
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(Handle));
  if (StaffEditHooks.RegionChanged) StaffEditHooks.RegionChanged();
  ExtendedRegion = true;
  RedrawScreen();
}

void TStaffWindow::DropTabNote(int32_t index, int32_t string) {
  EvPntr e = index >= 1 && index <= NumberOfNotes ? NoteArray[index].SeqPtr : nullptr;
  if (!e || string < 1 || Playing()) {
    RedrawScreen();
    return;
  }
  const auto channel = static_cast<uint8_t>(std::clamp(Ini.BaseChannel + string - 1, 1, 16));
  int32_t fret = 0, at = 0;
  if (!TabFretOfNote(NoteArray[index].NoteNumber, channel, GuitarPosition, fret, at)) {
    // The string cannot play the note: it stays where it was.
    ShowFlashMessage(10000, PS(5941));
    RedrawScreen();
    return;
  }
  if ((e->EventType & 0x0F) == channel - 1 && (e->EventType & 0xF0) == 0x90) {
    RedrawScreen();
    return;
  }
  if (!RequestUndo()) return;
  e->EventType = static_cast<uint8_t>(0x90 | (channel - 1));
  AfterEdit();
}

// ---------------------------------------------------------------- edits

void TStaffWindow::SetSongPosition(int32_t tick) {
  if (Playing()) return;
  Now = std::max(tick, 0);
  if (Song.TimeVars) Song.TimeVars->CurrentTick = Now;
  ChaseTempoToTick(Now);
  ChaseMeterToTick(Now);
  if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 4, 0, static_cast<LPARAM>(Handle));
}

void TStaffWindow::AfterEdit() {
  Song.SongModified = true;
  UpdateSongEnd();
  UpdateHighestMidiTrack();
  RecountMidiTracks();
  UpdateStaffTrackPointers();
  if (MainWindowHandle != NullWindow) {
    SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
    SendMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(Handle));
  }
  RedrawScreen();
}

void TStaffWindow::Audition(const EvRec& e, bool always) {
  if ((!always && !NotationSet.PlayInsertedNotes) || !StaffWindowHooks.SendNote) return;
  StaffWindowHooks.SendNote(TrackNumber, e.EventType, e.ByteB, e.ByteC);
  QThread::msleep(120);
  StaffWindowHooks.SendNote(TrackNumber, e.EventType, e.ByteB, 0);
}

uint8_t TStaffWindow::InsertChannel(bool treble) const {
  if (HandSplitting) return treble ? 9 : 8;
  uint8_t ch = NotationSet.NotationInsertChannel >= 1 && NotationSet.NotationInsertChannel <= 16 ? NotationSet.NotationInsertChannel : 1;
  // "Use Existing Channel": the track's channel, else the channel of the
  // track's last event before the insertion point.
  if (MainOptions.GetByte(MainOpt::UseExistingChannel) != 0) {
    const int t = TrackNumber;
    const uint8_t own = Song.TrackVars && t >= 1 && t <= kTrackSlotCount ? Song.TrackVars->Channel[t] : 0;
    if (own >= 1 && own <= 16) {
      ch = own;
    } else if (t >= 1 && t <= kTrackSlotCount) {
      const EvRec* last = nullptr;
      for (EvPntr e = Song.TrackEventHeads[t]; e && e->TimeStamp < Now; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
        if (e->EventType >= 0x80 && e->EventType < 0xF0) last = e;
      if (last) ch = static_cast<uint8_t>((last->EventType & 0x0F) + 1);
    }
  }
  // A string chosen on the tablature staff takes its channel.
  if (StaffWin.ChosenGuitarString >= 1 && FNShowTablature())
    ch = static_cast<uint8_t>(std::clamp(Ini.BaseChannel + StaffWin.ChosenGuitarString - 1, 1, 16));
  if (const int k = HeldKeypadChannel(HeldKeys)) ch = static_cast<uint8_t>(std::clamp(Ini.BaseChannel + k - 1, 1, 16));
  return ch;
}

int32_t TStaffWindow::SnapStaffRollTime(int32_t tick, int32_t x) {
  if (!SnapTo) return tick;
  // With micro engraving the pegs drawn are the grid.
  const int clef = CurrentClef & 1;
  if (NotationVars.MicroEngravingActive && GridArrayCounter[clef] > 0) return GridArrayTime[clef][FindNearestPeg(x)];
  const double beat = NTicksPerBeat > 0 ? NTicksPerBeat : PPQ();
  const int32_t s = std::max(1, Round(beat / std::max<int>(PrintSet.NotationResolution, 1)));
  const int32_t step = Round(beat / std::max<int>(CurrentDivisionsPerBeat, 1));
  const int32_t meterTick = NMeterPTR ? NMeterPTR->Time : 0;
  return Round(static_cast<double>(tick - meterTick) / s) * step + meterTick;
}

bool TStaffWindow::InsertNoteAt(int32_t tick, int32_t note, uint8_t channel, uint8_t kind) {
  if (Playing() || note < 0 || note > 127) return false;
  const int t = TrackNumber;
  if (Song.TrackVars && (Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3)) {
    ErrorMessageBox(PS(1460));
    return false;
  }
  if (!InsertEvent(std::max(tick, 0), static_cast<uint8_t>(note), channel, kind, true)) return false;
  AfterEdit();
  return true;
}

bool TStaffWindow::DeleteNoteEvent(EvPntr e) {
  if (Playing() || !e) return false;
  // The engine takes the note's kind marker with it and silences the note.
  if (!DeleteEvent(e, true)) return false;
  ChaseAllTracks(Now);
  AfterEdit();
  return true;
}

bool TStaffWindow::MoveNoteEvent(EvPntr e, int32_t tick, int32_t note, uint8_t channel) {
  if (Playing() || !e || note < 0 || note > 127) return false;
  const int t = TrackNumber;
  EvRec copy = *e;
  copy.next = nullptr;
  copy.ByteB = static_cast<uint8_t>(note);
  copy.TimeStamp = std::max(tick, 0);
  if (channel >= 1 && channel <= 16) copy.EventType = static_cast<uint8_t>(0x90 | (channel - 1));
  // The kind the note carries (2..4) goes with it to its new place.
  const uint8_t kind = IsFollowedByPseudoController(e, Song.TrackEventTails[t]) ? static_cast<uint8_t>(e->next->ByteC - 31) : 0;
  const int32_t keptNow = Now;
  if (!DeleteEvent(e, true)) return false;
  Now = keptNow;
  EvPntr added = ::vx::InsertEvent(t, copy.EventType, copy.ByteB, copy.ByteC, copy.TimeStamp, copy.Dur, false);
  if (added) {
    added->ScoreBits = copy.ScoreBits;
    if (kind >= 2 && kind <= 4) SetPseudoControllerAfter(added, t, kind, false);
  }
  AfterEdit();
  return added != nullptr;
}

// ---------------------------------------------------------------- buttons

void TStaffWindow::LButtonDown(int32_t x, int32_t y, Qt::KeyboardModifiers mods) {
  MouseMoved = false;
  JustDeletedNote = false;
  NoteToDrag = 0;
  TabNoteToDrag = 0;
  ExtendedRegion = false;
  MostRecentDraggedNote = -1;
  OldNoteXPos = x;
  OldNoteYPos = y;
  MouseLBIsDown = y > HeaderH;
  CurrentlyHighlighting = false;
  // A plain click in editable notation forgets the region's pitch range.
  if (FnNotationMode() == 2 && !(mods & Qt::ShiftModifier)) StaffDraw.FromThruHighNote = StaffDraw.FromThruLowNote = 255;
  // Scrubbing plays on the moves that follow the press.
  if (ScrubMode) return;
  if (CanShowNotation() && x > NoteWindowWidth - ExtraMeasureWidth) return;
  const int32_t ly = y + VPos;
  CurrentClef = ly > StaffTop[1] - Round((StaffDistance - StaffHeight) / 2.0) ? 1 : 0;
  // A click on a clef or key signature opens the key signature editor (after
  // this click is done with).
  if (InKeySignatureArea(x, ly) && MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 100, 0, 0);
  if (!Playing() && (mods & Qt::ShiftModifier)) {
    ExtendRegion(x, ly);
    return;
  }
  SetSongPosition(TimeFromX(x));
  if (y <= HeaderH || x < SignatureWidth - HalfofNoteWidth || FnNotationMode() == 1) {
    RedrawScreen();
    return;
  }
  if (Playing()) {
    // While playing only a region can be dragged; it is kept, not shown.
    if (FnNotationMode() == 2) {
      StartedHighlighting = CurrentlyHighlighting = true;
      FinishedVScrolling = false;
      MovedMouse = false;
      LastXLoc = LastYLoc = -100000;
    }
    return;
  }
  const std::vector<int32_t> hits = NotesAt(x, ly);
  const int channelKey = HeldKeypadChannel(HeldKeys);
  if (HeldKeys.count(Qt::Key_Delete)) {
    JustDeletedNote = true;
    if (hits.empty()) {
      // No note here: the hard rest at the clicked peg goes.
      if (DeleteHardRest(x, kHardRestValue, true)) AfterEdit();
      return;
    }
    // Several notes under the point: the user picks the one to delete.
    ClickedNotes.assign(hits.begin(), hits.begin() + std::min<size_t>(hits.size(), 20));
    const int32_t chosen = ChooseClickedNote(2);
    if (chosen > 0) DeleteNoteEvent(NoteArray[chosen].SeqPtr);
    return;
  }
  if (HeldKeys.count(Qt::Key_A) && HandSplitting && !hits.empty()) {
    // The hand of a note swaps (channel 8 bass, 9 treble), and the rest of
    // its chord follows onto the side it now belongs to.
    for (int32_t i : hits) {
      EvPntr e = NoteArray[i].SeqPtr;
      if (!e || !IsNoteOnEvent(e)) continue;
      const uint8_t nibble = e->EventType & 0x0F;
      if (nibble != 7 && nibble != 8) continue;
      const uint8_t swapped = nibble == 7 ? 8 : 7;
      e->EventType = static_cast<uint8_t>(0x90 | swapped);
      ChangeChannelOfOtherNotesInChord(swapped, e);
    }
    Song.SongModified = true;
    JustDeletedNote = true;
    AfterEdit();
    return;
  }
  if (channelKey > 0 && !hits.empty()) {
    // Re-channelling marks the song changed and takes no undo level.
    for (int32_t i : hits)
      if (EvPntr e = NoteArray[i].SeqPtr)
        e->EventType = static_cast<uint8_t>((e->EventType & 0xF0) | ((Ini.BaseChannel + channelKey - 2) & 15));
    JustDeletedNote = true;
    AfterEdit();
    return;
  }
  const bool z = HeldKeys.count(Qt::Key_Z) > 0, b = HeldKeys.count(Qt::Key_B) > 0;
  if ((z || b) && !hits.empty()) {
    const uint8_t value = static_cast<uint8_t>((z ? 3 : 4) + 31);
    const int t = TrackNumber;
    for (int32_t i : hits) {
      EvPntr e = NoteArray[i].SeqPtr;
      if (!e) continue;
      // The same kind again takes the mark off; another kind replaces it.
      if (IsFollowedByPseudoController(e, Song.TrackEventTails[t]) && e->next->ByteC == value) DeletePseudoControllerAfter(e, t);
      else SetPseudoControllerAfter(e, t, static_cast<uint8_t>(value - 31), false);
    }
    JustDeletedNote = true;
    AfterEdit();
    return;
  }
  // A tablature number under the point drags to another string.
  TabNoteToDrag = TabNoteAt(x, ly);
  if (!hits.empty()) {
    NoteToDrag = hits.back();
    setCursor(Qt::ClosedHandCursor);
  } else if (TabNoteToDrag) {
    setCursor(Qt::ClosedHandCursor);
  } else if (FnNotationMode() != 1) {
    // A drag over empty staff sets the From/Thru region.
    StartedHighlighting = CurrentlyHighlighting = true;
    FinishedVScrolling = false;
    MovedMouse = false;
    LastXLoc = LastYLoc = -100000;  // the first step always draws
  }
}

QRect TStaffWindow::RegionOnScreen() const {
  if (FnNotationMode() == 1 || Playing()) return {};
  return FromThruRect();
}

void TStaffWindow::ScrubStep(int32_t x, int32_t y) {
  const int turn = ScrubModeRoutine(x, y);
  if (turn == 0) {
    // The time marker follows the pointer's tick.
    if (!buffer_.isNull()) {
      QPainter p(&buffer_);
      DrawCurrentTimeIndicator(&p);
    }
    if (Canvas) Canvas->update();
    return;
  }
  // The page turns; the pointer goes back to the other edge where the platform allows it.
  const int32_t ppq = std::max(PPQ(), 1);
  if (turn > 0) {
    HorizontalScroll(HPos + Round(static_cast<double>(TicksPerScreen) / ppq));
    RenderBackBuffer();
    if (GridArrayCounter[0] > 0) WarpPointer(GridArray[0][1], y);
  } else {
    HorizontalScroll(std::max(0, HPos - Round(static_cast<double>(TicksOfPriorScreen(CalcCurrentMeasure())) / ppq)));
    RenderBackBuffer();
    WarpPointer(NoteRollWidth + SignatureWidth - 3, y);
    AdjustNowToX(NoteRollWidth + SignatureWidth - 4);
  }
  PossiblyPlayScrubbedNotes(Now);
}

void TStaffWindow::WarpPointer(int32_t x, int32_t y) {
  // Pointer warping is skipped where the platform does not allow it.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
      platform.startsWith(QLatin1String("wayland")))
    return;
  QCursor::setPos(Canvas->mapToGlobal(QPoint(x, y)));
}

void TStaffWindow::MouseMove(int32_t x, int32_t y, Qt::KeyboardModifiers) {
  // A mouse that left the hint's place in both directions starts the hint
  // delay again; after 500 ms of rest the hint follows the note under it.
  LastMousePos = QPoint(x, y);
  if (x != LastHintPos.x() && y + VPos != LastHintPos.y() && MainOptions.GetByte(MainOpt::ShowNoteHint) != 0 && NoteHintTimer)
    NoteHintTimer->start(500);
  if (std::abs(x - OldNoteXPos) > 0 || std::abs(y - OldNoteYPos) > 0) MouseMoved = true;
  if (ScrubMode) {
    setCursor(y <= HeaderH ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (MouseLBIsDown) ScrubStep(x, y);
    return;
  }
  if (CurrentlyHighlighting && MouseLBIsDown &&
      (std::abs(x - OldNoteXPos) > 2 || std::abs(y - OldNoteYPos) > 2 || !StartedHighlighting)) {
    // The drag starts where the button went down.
    if (StartedHighlighting) PossiblyHighlightANewSection(OldNoteXPos, OldNoteYPos);
    PossiblyHighlightANewSection(x, y);
    // Outside the client area the window scrolls after a second.
    if ((HDirectionBeyondClient != 0 || VDirectionBeyondClient != 0) && !AutoScrollTimer->isActive())
      AutoScrollTimer->start(1000);
    return;
  }
  if (y <= HeaderH) return;
  const int32_t ly = y + VPos;
  if (TabNoteToDrag && MouseLBIsDown) {
    // Only a string of the tablature takes the number.
    setCursor(YPosToGuitarString(ly) >= 0 ? Qt::ClosedHandCursor : Qt::ForbiddenCursor);
    return;
  }
  if (NoteToDrag && MouseLBIsDown) {
    const int32_t g = DragNoteAt(ly);
    UpdateCurrentNote(g);
    setCursor(ValidateDragPosition(x, y) ? Qt::ClosedHandCursor : Qt::ForbiddenCursor);
    const int32_t sounding = g < 0 ? -1 : TransposeVisualToActual(g);
    if (sounding != MostRecentDraggedNote && sounding != -1 && NoteArray[NoteToDrag].SeqPtr) {
      EvRec copy = *NoteArray[NoteToDrag].SeqPtr;
      copy.ByteB = static_cast<uint8_t>(sounding);
      // The pitch under the pointer is heard while dragging, whatever the insert option.
      Audition(copy, true);
      MostRecentDraggedNote = sounding;
    }
  } else {
    UpdateCurrentNote(DragNoteAt(ly));
  }
}

void TStaffWindow::HideNoteHint() {
  if (NoteHintWindow) NoteHintWindow->hide();
  if (NoteHintHideTimer) NoteHintHideTimer->stop();
}

std::string TStaffWindow::NoteHintText(int32_t index) const {
  const NoteRec& n = NoteArray[index];
  const EvRec* e = n.SeqPtr;
  if (!e) return {};
  uint16_t measure = 0;
  uint8_t beat = 0;
  int32_t ticks = 0;
  TickToMBT(e->TimeStamp, measure, beat, ticks);
  const int32_t ppq = std::max(PPQ(), 1);
  const std::string lines[5] = {
      PS(2489) + " " + NoteNameWithOctave(e->ByteB),
      PS(2490) + " " + std::to_string((e->EventType & 0x0F) + 1),
      PS(2491) + " " + std::to_string(e->ByteC),
      PS(2492) + " " + std::to_string(measure) + ":" + std::to_string(beat) + ":" + std::to_string(ticks),
      PS(2493) + " " + std::to_string(e->Dur / ppq) + ":" + std::to_string(e->Dur % ppq)};
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
  return text;
}

void TStaffWindow::PossiblyDisplayNoteHintWindow() {
  if (MainOptions.GetByte(MainOpt::ShowNoteHint) == 0 || Playing() || !NotationVars.EditableNotationMode || CurrentlyHighlighting || MouseLBIsDown) return;
  const std::vector<int32_t> hits = NotesAt(LastMousePos.x(), LastMousePos.y() + VPos);
  if (hits.empty()) {
    HideNoteHint();
    return;
  }
  const int32_t i = hits.front();
  if (!NoteHintWindow) {
    NoteHintWindow = new QLabel(this, Qt::ToolTip);
    NoteHintWindow->setObjectName("NoteHintWindow");
    NoteHintWindow->setFrameShape(QFrame::Box);
    NoteHintWindow->setStyleSheet(QStringLiteral("background: #ffffe1; color: black; padding: 2px;"));
  }
  NoteHintWindow->setText(QString::fromStdString(NoteHintText(i)));
  NoteHintWindow->adjustSize();
  // Above the note and to its right, clear of the pointer.
  const NoteRec& n = NoteArray[i];
  const QPoint at(n.XPosition - HalfofNoteWidth + 2 * HalfofNoteWidth, n.YPosition - VPos - Round(StaffHeight / 8.0) - 120);
  QWidget* canvas = Canvas ? static_cast<QWidget*>(Canvas) : static_cast<QWidget*>(this);
  NoteHintWindow->move(canvas->mapToGlobal(at));
  NoteHintWindow->show();
  NoteHintHideTimer->start(1500);
  LastHintPos = QPoint(LastMousePos.x(), LastMousePos.y() + VPos);
}

void TStaffWindow::AutoScrollTick() {
  if (!CurrentlyHighlighting || !MouseLBIsDown || Playing() || (HDirectionBeyondClient == 0 && VDirectionBeyondClient == 0))
    return;
  const bool horizontal = HDirectionBeyondClient != 0;
  if (AutoScrollStep()) RedrawScreen();
  // The next step after the same pause as a user's hold: two seconds a screen, 1.5 s a third of the height.
  AutoScrollTimer->start(horizontal ? 2000 : 1500);
}

int32_t TStaffWindow::YPosToGuitarString(int32_t ly) const {
  if (!FNShowTablature()) return -1;
  const int tabClef = FnTabClef();
  // A click on the note staff is no string.
  bool treble = false;
  YPosToNoteNum(ly, false, &treble);
  if (treble != (tabClef == 0)) return -1;
  const int32_t top = StaffTop[tabClef];
  if (tabClef == 1 && ly < top - 2 * HalfofNoteWidth) return -1;
  const int32_t strings = NumGtrStrings();
  const double height = StaffHeight * TabHeightRatio();
  if (strings < 1 || height <= 0) return -1;
  const double f = std::min(std::max(ly - top, 0) / height, 1.0);
  return Round((strings - 1) * f);
}

void TStaffWindow::TabStringClick(int32_t x, int32_t string) {
  const int t = TrackNumber;
  EvPntr only = nullptr;
  int sounding = 0;
  for (EvPntr e : SustainedNoteArray[t])
    if (e) {
      only = e;
      ++sounding;
    }
  const auto step = [t](uint32_t message, int32_t lParam) {
    if (StaffWindowHooks.GuitarStep) StaffWindowHooks.GuitarStep(message, t, lParam);
  };
  if (sounding == 1) {
    // The string's channel counts from the base channel (string 1 on it).
    const bool first = only == Song.TrackEventHeads[t];
    AdjustHighlightedNotes(static_cast<uint8_t>(100 + std::clamp(string, 1, 6) - 1));
    if (first) Song.SongModified = true;
    Song.TrackEventCursors[t] = only;
    step(WM_USER + 801, 0);
  } else if (sounding > 1) {
    step(WM_USER + 804, 1);
    step(WM_USER + 801, 0);
  } else {
    Now = NearestPegTime(x);
    StaffWin.ChosenGuitarString = static_cast<int8_t>(string);
    RepaintNoteArea();
  }
}

void TStaffWindow::LButtonUp(int32_t x, int32_t y, Qt::KeyboardModifiers mods) {
  PushRecentFromThru();
  MouseLBIsDown = false;
  AutoScrollTimer->stop();
  if (ScrubMode) {
    // The scrubbed notes stop and their note-offs go out before anything else.
    if (!Playing()) {
      ShutOffScrubbedNotes();
      if (StaffWindowHooks.WaitForOutput) StaffWindowHooks.WaitForOutput();
    }
    return;
  }
  if (ExtendedRegion) {
    ExtendedRegion = false;
    return;
  }
  if (CurrentlyHighlighting) {
    CurrentlyHighlighting = false;
    if (Playing() && FnNotationMode() == 2 && MovedMouse) {
      ShowFlashMessage(6000, PS(5498));
      StartedHighlighting = MovedMouse = false;
      RedrawScreen();
      return;
    }
    // A drag ends the region; a click without one goes on as an insert.
    if (MovedMouse && !StartedHighlighting) {
      MovedMouse = false;
      return;
    }
    StartedHighlighting = false;
  }
  if (CanShowNotation() && x > NoteWindowWidth - ExtraMeasureWidth) return;
  const int32_t ly = y + VPos;
  CurrentClef = ly > StaffTop[1] - Round((StaffDistance - StaffHeight) / 2.0) ? 1 : 0;
  const int32_t dragged = NoteToDrag;
  if (dragged) {
    unsetCursor();
    MostRecentDraggedNote = -1;
  }
  const bool moved = MouseMoved && (std::abs(x - OldNoteXPos) > 2 || std::abs(y - OldNoteYPos) > 2);
  if (const int32_t tabNote = TabNoteToDrag) {
    // A tablature number taken with the button ends on the string it is let
    // go over (the same string leaves it as it was); nothing else happens.
    TabNoteToDrag = 0;
    NoteToDrag = 0;
    unsetCursor();
    DropTabNote(tabNote, YPosToGuitarString(ly) + 1);
    return;
  }
  const uint8_t mode = FnNotationMode();
  if ((!dragged || !moved) && !JustDeletedNote && y > HeaderH && x > SignatureWidth - HalfofNoteWidth &&
      StaffWindowClockMs() - ActivationTime > 200) {
    NoteToDrag = 0;
    if (mode == 1 || Playing()) return;
    if (Song.TrackVars && (Song.TrackVars->TrackType[TrackNumber] == 2 || Song.TrackVars->TrackType[TrackNumber] == 3)) {
      ErrorMessageBox(PS(1460));
      return;
    }
    if (mode == 2) {
      if (const int32_t string = YPosToGuitarString(ly); string >= 0) {
        TabStringClick(x, string + 1);
        return;
      }
    }
    if (mode == 2 && RestCheckBox->isChecked()) {
      // A hard rest at the peg (none twice); notes on the peg go when the
      // musician agrees, and notes before it stop at it.
      if (InsertHardRest(x, kHardRestValue)) AfterEdit();
      RestCheckBox->setChecked(false);
      return;
    }
    HideNoteHint();
    const int offset = (mods & Qt::ControlModifier) ? -1 : (mods & Qt::ShiftModifier) ? 1 : 0;
    const bool plain = !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    bool treble = false;
    int32_t note = CanShowNotation() ? YPosToNoteNum(ly, plain, &treble) : YHalfStepPosToNoteNum(ly);
    if (!CanShowNotation()) treble = note >= FnBassTrebleClefSplitAt();
    if (note == -1) return;
    note = std::clamp(TransposeVisualToActual(note) + offset, 0, 127);
    int32_t tick;
    if (CanShowNotation()) {
      tick = NearestPegTime(x);
    } else {
      tick = SnapStaffRollTime(TimeFromX(OldNoteXPos), x);
    }
    // A click on a note that inserts its own pitch again asks first.
    if (dragged && NoteArray[dragged].SeqPtr && NoteArray[dragged].SeqPtr->ByteB == note && !OKCancelMessageBox(PS(490)))
      return;
    const uint8_t kind = HeldKeys.count(Qt::Key_Z) ? 3 : HeldKeys.count(Qt::Key_B) ? 4 : 1;
    const uint8_t channel = InsertChannel(treble);
    // A note the string chosen on the tablature cannot play still goes in, with a
    // warning (the check takes the note as written).
    int32_t fret = 0, string = 0;
    if (StaffWin.ChosenGuitarString >= 1 && FNShowTablature() && channel == Ini.BaseChannel + StaffWin.ChosenGuitarString - 1 &&
        !TabFretOfNote(note + StaffTranspose(), channel, GuitarPosition, fret, string))
      ShowFlashMessage(10000, PS(5942));
    // The note takes the place of a hard rest on its peg.
    if (CanShowNotation() && HardRestAtPeg(x, kHardRestValue)) DeleteHardRest(x, kHardRestValue, false);
    InsertNoteAt(tick, note, channel, kind);
    return;
  }
  if (dragged && moved && !JustDeletedNote && !Playing() && ValidateDragPosition(x, y)) {
    EvPntr e = NoteArray[dragged].SeqPtr;
    bool treble = false;
    const int32_t g = DragNoteAt(ly);
    if (CanShowNotation()) YPosToNoteNum(ly, true, &treble);
    else treble = g >= FnBassTrebleClefSplitAt();
    if (e && g != -1) {
      int dragMode = 0;
      const int32_t p = std::clamp(TransposeVisualToActual(g), 0, 127);
      if (!(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) && e->ByteB == p) dragMode = 1;
      else if (mods & Qt::ShiftModifier) dragMode = std::abs(y - OldNoteYPos) > std::abs(x - OldNoteXPos) ? 2 : 1;
      // The drop's time is the new song position; Shift with a mostly
      // vertical drag keeps the note's own time.
      const int32_t dropTick = CanShowNotation() ? NearestPegTime(x) : SnapStaffRollTime(TimeFromX(x), x);
      const int32_t tick = dragMode == 2 ? e->TimeStamp : dropTick;
      // With hand splitting a note moved in pitch goes to the hand of its staff.
      const uint8_t channel = HandSplitting && dragMode != 1 ? InsertChannel(treble) : 0;
      EvRec heard = *e;
      heard.ByteB = static_cast<uint8_t>(p);
      if (channel) heard.EventType = static_cast<uint8_t>(0x90 | (channel - 1));
      if (MoveNoteEvent(e, tick, p, channel)) {
        if (dragMode != 1) Audition(heard);
        SetSongPosition(dropTick);
      }
    }
  }
  NoteToDrag = 0;
}

void TStaffWindow::RButtonDown(int32_t x, int32_t y) {
  MouseMoved = false;
  RightDown = true;
  OldNoteXPos = x;
  OldNoteYPos = y;
  Now = TimeFromX(x);
  PopupClickTime = Now;
  ClickedNotes.clear();
  NoteToDragDurVel = 0;
  if (FnNotationMode() == 1 || Playing()) return;
  if (y <= HeaderH) {
    SetSongPosition(Now);
    // A right click in the header edits the resolution of the beat there.
    BeatResPending = CanShowNotation();
    return;
  }
  ClickedNotes = NotesAt(x, y + VPos);
  if (FnNotationMode() == 3 && !ClickedNotes.empty()) NoteToDragDurVel = ClickedNotes.back();
}

void TStaffWindow::RButtonUp(int32_t x, int32_t y, const QPoint& globalPos) {
  RightDown = false;
  LastHintPos = QPoint(x, y + VPos);
  // The note hint goes, and does not come back while the menu is open.
  HideNoteHint();
  if (NoteHintTimer) NoteHintTimer->stop();
  if (BeatResPending) {
    BeatResPending = false;
    if (y <= HeaderH) BeatResDialog(TimeFromX(x));
    return;
  }
  const uint8_t mode = FnNotationMode();
  const bool moved = MouseMoved && (x != OldNoteXPos || y != OldNoteYPos);
  // In the editing modes a right drag that started off every note is no click: no menu.
  if (mode != 1 && moved && !NoteToDragDurVel) return;
  if (mode != 1 && NoteToDragDurVel && moved) {
    // A duration or velocity drag of the staff roll.
    NoteRec& n = NoteArray[NoteToDragDurVel];
    const int32_t ly = y + VPos;
    const bool velocity = std::abs(x - n.XPosition) < std::abs(ly - n.YPosition);
    const int32_t full = Round(NoteDistance * 8);
    const int32_t h = velocity ? std::clamp(n.YPosition - ly, 0, full) : std::max(x - n.XPosition, 0);
    NoteToDragDurVel = 0;
    if (h >= 7) {
      EvPntr e = n.SeqPtr;
      if (e && ((velocity && NotationSet.ShowVelLines) || (!velocity && NotationSet.ShowDurLines)) &&
          RequestUndo()) {
        if (velocity) e->ByteC = static_cast<uint8_t>(std::clamp(Round(static_cast<double>(h) / full * 127), 1, 127));
        else
          e->Dur = static_cast<uint16_t>(std::min(32766, Round(static_cast<double>(h) / std::max(NoteWindowWidth - SignatureWidth, 1) *
                                                                TotalTicksPerWindow)));
        AfterEdit();
      }
      return;
    }
  }
  NoteToDragDurVel = 0;
  EditNote1->setVisible(!ClickedNotes.empty());
  DeleteNote1->setVisible(!ClickedNotes.empty());
  PopupClickY = y;
  CurrentClef = 0;
  PopupClickTime = NearestPegTime(x);
  Now = PopupClickTime;
  RightClickTime = PopupClickTime;
  NotationMode1->setChecked(mode == 1);
  EditableMode1->setChecked(mode == 2);
  StaffRollMode1->setChecked(mode == 3);
  PopupMenu1->popup(globalPos);
}

}  // namespace vx
