// Mouse and keypad gestures of the notation window as a user meets them: the
// program's own start-up offscreen with a fresh home, a MIDI file made here
// opened from the File menu and its track shown from Window > Notation. A
// tablature number dragged to another string, a Shift-click growing the
// From/Thru region with its pitch range (then deleted with Delete), a click
// on the key signature opening its editor and the staff drawing the new key,
// the keypad's group steps and chord characters, the length a click inserts,
// Edit Note's undo, Alt+Right past the line's last peg and a click with
// event-level undo switched off.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/staff_object.h"
#include "notation/windows/ui/staff_window.h"
#include "platform/devices/midi.h"
#include "settings/ini_variables.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Quarter notes at 480 ticks a quarter, one (channel, pitch) pair each.
std::string QuartersFile(const std::vector<std::pair<uint8_t, uint8_t>>& notes) {
  std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  for (const auto& [channel, pitch] : notes) {
    body.insert(body.end(), {0x00, static_cast<uint8_t>(0x90 | channel), pitch, 100});
    body.insert(body.end(), {0x83, 0x60, static_cast<uint8_t>(0x80 | channel), pitch, 0});  // 480 ticks later
  }
  return test::FormatZeroMidiFile(body);
}

// The scale C4..C5 on channel 1.
std::string ScaleFile() {
  std::vector<std::pair<uint8_t, uint8_t>> notes;
  for (uint8_t p : {60, 62, 64, 65, 67, 69, 71, 72}) notes.emplace_back(0, p);
  return QuartersFile(notes);
}

std::vector<std::pair<int32_t, int>> NotesOf(int track) {
  std::vector<std::pair<int32_t, int>> out;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) out.emplace_back(e->TimeStamp, e->ByteB);
  return out;
}

EvPntr NoteEvent(int track, int32_t tick, int pitch) {
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->TimeStamp == tick && e->ByteB == pitch) return e;
  return nullptr;
}

bool Flashed(int message) {
  return std::any_of(FlashMessageLog.begin(), FlashMessageLog.end(),
                     [message](const std::string& line) { return line.find(PS(message)) != std::string::npos; });
}

// The first note-on heard on the capture ports, -1 when none.
int FirstHeardNoteOn() {
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d))
      if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[2] > 0) return r.Bytes[1];
  return -1;
}

class StaffWindowGestures : public test::ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Starts the program, opens the file and the notation window on its track
  // (editable mode); prepare runs on the loaded song before the window opens.
  TStaffWindow* Open(const std::string& bytes, const std::function<void()>& prepare = {}) {
    const std::string midi = test::MakeTempDir("staff_gestures") + "song.mid";
    test::WriteFileBytes(midi, bytes);
    if (!StartUp()) return nullptr;
    AnswerFile(midi);
    // A file of one track on several channels asks whether to split it: no.
    if (channels > 1) AnswerBox(QMessageBox::No);
    Trigger(form->MenuOpen);
    for (int t = 1; t <= kSongTrackCount && !slot; ++t)
      if (!NotesOf(t).empty()) slot = t;
    if (!slot) return nullptr;
    if (prepare) prepare();
    ChangeCurrentTrack(slot);
    Trigger(form->MenuStaffView);
    auto* view = form->findChild<TStaffWindow*>();
    if (view) {
      view->resize(1200, 600);
      Pump();
      view->EButton->click();
      Pump();
      view->RenderBackBuffer();
      view->ActivationTime = 0;  // activated long ago
    }
    return view;
  }
  // A canvas y on the treble side whose staff step gives the pitch (key signature applied).
  static int YOfPitch(TStaffWindow* view, int pitch) {
    for (int y = view->HeaderH + 1; y < view->HClient; ++y) {
      bool treble = false;
      if (view->YPosToNoteNum(y + view->VPos, true, &treble) == pitch && treble) return y;
    }
    return -1;
  }
  static void MoveTo(TStaffWindow* view, QPoint to) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->Canvas->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->Canvas, &move);
  }
  static const NoteRec* Drawn(TStaffWindow* view, int32_t tick, int pitch) {
    view->RenderBackBuffer();
    for (int i = 1; i <= view->NumberOfNotes; ++i) {
      const NoteRec& n = view->NoteArray[i];
      if (n.SeqPtr && n.SeqPtr->ByteB == pitch && n.SeqPtr->TimeStamp == tick) return &n;
    }
    return nullptr;
  }
  int slot = 0;
  int channels = 1;  // of the file opened
};

TEST_F(StaffWindowGestures, TablatureNumberDragsToAStringThatCanPlayItAndStaysOtherwise) {
  // A MIDI guitar part: notes on the string channels 11 and 12, C5 at beat 5 on string 1.
  const std::vector<std::pair<uint8_t, uint8_t>> played = {{10, 64}, {11, 60}, {10, 67}, {11, 62}, {10, 72}, {11, 59}};
  const uint8_t autoTab = NotationVars.AutoTabGuitarTracks;
  NotationVars.AutoTabGuitarTracks = 1;
  channels = 2;
  TStaffWindow* view = Open(QuartersFile(played), [this] { Song.TrackVars->TrackType[slot] = 1; });
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->FNShowTablature());
  const int32_t tick = 4 * 480;
  const NoteRec* c5 = Drawn(view, tick, 72);
  ASSERT_NE(c5, nullptr);
  ASSERT_EQ(c5->TabYPos, view->TabStringY(1)) << "its number stands on string 1";
  const QPoint number(c5->XPosition, c5->TabYPos - view->VPos);
  const auto stringPoint = [view, number](int s) { return QPoint(number.x() + 20, view->TabStringY(s) - view->VPos); };
  const auto before = NotesOf(slot);

  // Over a string the drag cursor shows, off the tablature "drop not allowed";
  // string 6 (E2) cannot reach C5: message 5941 and the note stays on string 1.
  FlashMessageLog.clear();
  QTest::mousePress(view->Canvas, Qt::LeftButton, Qt::NoModifier, number);
  MoveTo(view, stringPoint(6));
  EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
  MoveTo(view, QPoint(number.x() + 20, view->StaffTop[0] + view->StaffHeight / 2 - view->VPos));
  EXPECT_EQ(view->cursor().shape(), Qt::ForbiddenCursor);
  MoveTo(view, stringPoint(6));
  QTest::mouseRelease(view->Canvas, Qt::LeftButton, Qt::NoModifier, stringPoint(6));
  Pump();
  EXPECT_TRUE(Flashed(5941));
  ASSERT_NE(NoteEvent(slot, tick, 72), nullptr);
  EXPECT_EQ(NoteEvent(slot, tick, 72)->EventType, 0x9A);
  EXPECT_EQ(NotesOf(slot), before) << "nothing inserted, nothing moved";

  // To string 2 (B3, fret 13): the note goes onto channel 12 and its number onto string 2.
  FlashMessageLog.clear();
  QTest::mousePress(view->Canvas, Qt::LeftButton, Qt::NoModifier, number);
  MoveTo(view, stringPoint(2));
  QTest::mouseRelease(view->Canvas, Qt::LeftButton, Qt::NoModifier, stringPoint(2));
  Pump();
  EXPECT_FALSE(Flashed(5941));
  ASSERT_NE(NoteEvent(slot, tick, 72), nullptr);
  EXPECT_EQ(NoteEvent(slot, tick, 72)->EventType, 0x9B);
  EXPECT_EQ(NotesOf(slot), before);
  c5 = Drawn(view, tick, 72);
  ASSERT_NE(c5, nullptr);
  EXPECT_EQ(c5->TabYPos, view->TabStringY(2));
  Trigger(form->MenuUndo);
  EXPECT_EQ(NoteEvent(slot, tick, 72)->EventType, 0x9A) << "undo puts it back on string 1";
  NotationVars.AutoTabGuitarTracks = autoTab;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(StaffWindowGestures, ShiftClickGrowsTheRegionAndItsPitchRangeThenDeleteTakesIt) {
  TStaffWindow* view = Open(ScaleFile());
  ASSERT_NE(view, nullptr);
  ASSERT_GE(view->GridArrayCounter[0], 13);
  // The position at beat 3 (Right arrow), then Shift-clicks on the pegs of
  // beats 4 and 1: the region takes the pegs, its pitch range starts at
  // 36..84 and moves its nearer bound to the pitch clicked, or widens to it.
  QTest::keyClick(view->Canvas, Qt::Key_Right);
  ASSERT_EQ(view->Now, 960);
  const auto before = NotesOf(slot);
  struct Case {
    int peg;
    int pitch;
    int32_t from, thru;
    uint8_t high, low;
  };
  const Case cases[] = {
      {13, 69, 960, 1440, 69, 36},  // A4 inside: the high bound (nearer) comes down
      {1, 88, 0, 1440, 88, 36},     // E6 above: the range widens
  };
  for (const Case& c : cases) {
    const int y = YOfPitch(view, c.pitch);
    ASSERT_GE(y, 0) << c.pitch;
    QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::ShiftModifier, QPoint(view->GridArray[0][c.peg], y));
    Pump();
    EXPECT_EQ(FromValue, c.from) << c.pitch;
    EXPECT_EQ(ThruValue, c.thru) << c.pitch;
    EXPECT_EQ(StaffDraw.FromThruHighNote, c.high) << c.pitch;
    EXPECT_EQ(StaffDraw.FromThruLowNote, c.low) << c.pitch;
    EXPECT_FALSE(view->RegionOnScreen().isEmpty()) << "the region is shown";
    EXPECT_EQ(NotesOf(slot), before) << "a Shift-click inserts nothing";
  }
  // Delete takes the region's notes (beats 1 to 4) from the selected track.
  Song.TrackVars->Selected[slot] = true;
  QTest::keyClick(view->Canvas, Qt::Key_Delete);
  Pump();
  const auto after = NotesOf(slot);
  EXPECT_EQ(after.size(), before.size() - 4);
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](auto n) { return n.first < 1920; }));
  Trigger(form->MenuUndo);
  EXPECT_EQ(NotesOf(slot), before);
  Song.TrackVars->Selected[slot] = false;

  // A plain click forgets the pitch range; a Shift-click then starts afresh
  // at the song position.
  QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(view->GridArray[0][9], view->HeaderH / 2));
  EXPECT_EQ(StaffDraw.FromThruHighNote, 255);
  const int32_t position = Song.TimeVars->CurrentTick.load();
  const int y = YOfPitch(view, 60);
  QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::ShiftModifier, QPoint(view->GridArray[0][13], y));
  EXPECT_EQ(FromValue, position);
  EXPECT_EQ(ThruValue, 1440);
  EXPECT_EQ(StaffDraw.FromThruHighNote, 84);
  EXPECT_EQ(StaffDraw.FromThruLowNote, 60) << "C4 is nearer the low bound";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(StaffWindowGestures, ClickOnTheKeySignatureOpensItsEditorAndTheStaffDrawsTheNewKey) {
  TStaffWindow* view = Open(ScaleFile());
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(SongKeySig, 0);
  const int32_t plainWidth = view->SignatureWidth;
  const int left = view->NumWidth + view->TrebleClefWidth - view->HalfofNoteWidth;
  const int right = view->SignatureWidth - 2 * view->HalfofNoteWidth;
  ASSERT_LT(left, right);
  bool asked = false;
  answers.push_back([&asked](QDialog* d) {
    asked = d->objectName() == "KEY";
    auto* key = d->findChild<QComboBox*>("ComboBoxID105");
    ASSERT_NE(key, nullptr);
    key->setCurrentIndex(7 + 2);  // D major: two sharps
    d->findChild<QRadioButton*>("RadioButton1")->setChecked(true);  // no transposition
    d->accept();
  });
  const auto before = NotesOf(slot);
  QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier,
                    QPoint((left + right) / 2, view->StaffTop[0] + view->StaffHeight / 2 - view->VPos));
  for (int i = 0; i < 10 && !asked; ++i) Pump();
  EXPECT_TRUE(asked);
  EXPECT_EQ(SongKeySig, 2);
  EXPECT_EQ(NotesOf(slot), before) << "the click inserted nothing";
  // The window draws again by itself, its line opening wide enough for two sharps.
  for (int i = 0; i < 20 && view->SignatureWidth == plainWidth; ++i) Pump();
  EXPECT_GT(view->SignatureWidth, plainWidth);

  // Over the notes the same click opens nothing.
  QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(view->GridArray[0][5], view->HeaderH / 2));
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(StaffWindowGestures, AltArrowsStepThePositionByPegsOfTheTrebleStaff) {
  TStaffWindow* view = Open(ScaleFile());
  ASSERT_NE(view, nullptr);
  ASSERT_GE(view->GridArrayCounter[0], 14);
  const int32_t p13 = view->GridArrayTime[0][13], p14 = view->GridArrayTime[0][14], p15 = view->GridArrayTime[0][15];
  ASSERT_LT(p13, p14);
  struct Case {
    int32_t from;
    Qt::Key key;
    int32_t to;
  };
  const Case cases[] = {
      {p14, Qt::Key_Right, p15},
      {p14, Qt::Key_Left, p13},
      // A position just before a peg stands at that peg: the step goes on to the next one.
      {p14 - 10, Qt::Key_Right, p15},
      {p14 + 10, Qt::Key_Left, p13},
  };
  for (const Case& c : cases) {
    view->SetSongPosition(c.from);
    Pump();
    view->RenderBackBuffer();
    QTest::keyClick(view->Canvas, c.key, Qt::AltModifier);
    Pump();
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), c.to) << c.from << (c.key == Qt::Key_Right ? " right" : " left");
  }
  // The popup's peg items do the same.
  view->SetSongPosition(p14 - 10);
  Pump();
  view->RenderBackBuffer();
  auto* advance = view->findChild<QAction*>("Advanceby1peg1");
  ASSERT_NE(advance, nullptr);
  Trigger(advance);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), p15);
  view->RenderBackBuffer();
  auto* backup = view->findChild<QAction*>("Backupby1peg1");
  ASSERT_NE(backup, nullptr);
  Trigger(backup);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), p14);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(StaffWindowGestures, KeypadStepsNoteGroupsAndTypesChordSigns) {
  TStaffWindow* view = Open(ScaleFile());
  ASSERT_NE(view, nullptr);
  view->SetSongPosition(0);
  // The keypad's decimal point steps the guitar view on by a note group (the
  // first step sounds the group at the position), its 0 steps back.
  std::vector<std::pair<int32_t, int>> steps;
  for (Qt::Key k : {Qt::Key_Period, Qt::Key_Period, Qt::Key_Period, Qt::Key_0}) {
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
    QTest::keyClick(view->Canvas, k, Qt::KeypadModifier);
    for (int i = 0; i < 5; ++i) Pump();
    steps.emplace_back(Song.TimeVars->CurrentTick.load(), FirstHeardNoteOn());
  }
  const std::vector<std::pair<int32_t, int>> expected = {{0, 60}, {480, 62}, {960, 64}, {480, 62}};
  EXPECT_EQ(steps, expected);

  // While a chord is typed, keypad minus and plus type their signs.
  view->ChordCheckBox->click();
  ASSERT_TRUE(StaffWin.ChordEntryMode);
  QTest::keyClick(view->Canvas, Qt::Key_C);
  QTest::keyClick(view->Canvas, Qt::Key_Minus, Qt::KeypadModifier);
  QTest::keyClick(view->Canvas, Qt::Key_7);
  QTest::keyClick(view->Canvas, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(StaffWin.ChordEntryText, "C-7+");
  StaffWin.ChordEntryActive = false;
  StaffWin.ChordEntryText.clear();
  view->ChordCheckBox->click();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(StaffWindowGestures, ClickInsertsTheChosenLengthEditNoteUndoesAndAltRightLeavesTheLine) {
  TStaffWindow* view = Open(ScaleFile());
  ASSERT_NE(view, nullptr);
  ASSERT_GE(view->GridArrayCounter[0], 9);
  const int yA5 = YOfPitch(view, 81);
  ASSERT_GT(yA5, 0);
  const auto lengthAt = [this](int32_t tick, int pitch) {
    EvPntr e = NoteEvent(slot, tick, pitch);
    return e ? static_cast<int>(e->Dur) : -1;
  };
  // The Half from the duration menu: a click inserts a half note of the
  // notation's length percentage (80 %), not a full one.
  QAction* half = view->findChild<QAction*>("Dur5001");
  ASSERT_NE(half, nullptr);
  half->trigger();
  ASSERT_EQ(view->GridArrayTime[0][5], 480);
  QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(view->GridArray[0][5], yA5));
  Pump();
  EXPECT_EQ(lengthAt(480, 81), 2 * 480 * 80 / 100);
  // Auto: the note lasts up to the track's next note (1440), at 80 %.
  view->findChild<QAction*>("Dur5005")->trigger();
  view->RenderBackBuffer();
  ASSERT_EQ(view->GridArrayTime[0][9], 960);
  QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(view->GridArray[0][9], yA5));
  Pump();
  EXPECT_EQ(lengthAt(960, 81), (1440 - 960) * 80 / 100);

  // Edit Note from the right-click menu changes the velocity; Undo brings the old one back.
  const NoteRec* a5 = Drawn(view, 480, 81);
  ASSERT_NE(a5, nullptr);
  const int oldVelocity = NoteEvent(slot, 480, 81)->ByteC;
  const QPoint at(a5->XPosition, a5->YPosition - view->VPos);
  QTest::mousePress(view->Canvas, Qt::RightButton, Qt::NoModifier, at);
  QTest::mouseRelease(view->Canvas, Qt::RightButton, Qt::NoModifier, at);
  Pump();
  ASSERT_TRUE(view->EditNote1->isVisible());
  view->PopupMenu1->hide();
  answers.push_back([](QDialog* d) {
    d->findChild<QLineEdit*>("MemoID105")->setText("40");
    d->findChild<QPushButton*>("OK")->click();
  });
  view->EditNote1->trigger();
  Pump();
  ASSERT_NE(NoteEvent(slot, 480, 81), nullptr);
  EXPECT_EQ(NoteEvent(slot, 480, 81)->ByteC, 40);
  Trigger(form->MenuUndo);
  ASSERT_NE(NoteEvent(slot, 480, 81), nullptr) << "Undo takes the edit back, not the note";
  EXPECT_EQ(NoteEvent(slot, 480, 81)->ByteC, oldVelocity);

  // Alt+Right on the line's last peg goes on to the next line's first.
  view->RenderBackBuffer();
  const int32_t lastPeg = view->GridArrayTime[0][view->GridArrayCounter[0]];
  const int32_t nextLine = view->FirstQNoteTime + view->TicksPerScreen;
  view->SetSongPosition(lastPeg);
  QTest::keyClick(view->Canvas, Qt::Key_Right, Qt::AltModifier);
  Pump();
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), nextLine);

  // With undo for event-level editing switched off in the Preferences a click
  // still inserts its note (without an undo level).
  view->HorizontalScroll(0);
  view->RenderBackBuffer();
  EventLevelUndo = 0;
  const size_t count = NotesOf(slot).size();
  QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(view->GridArray[0][3], YOfPitch(view, 79)));
  Pump();
  EventLevelUndo = 1;
  EXPECT_EQ(NotesOf(slot).size(), count + 1);
  EXPECT_NE(NoteEvent(slot, view->GridArrayTime[0][3], 79), nullptr);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
