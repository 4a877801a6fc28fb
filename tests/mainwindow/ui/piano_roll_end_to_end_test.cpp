// The piano roll as a user meets it: the program's own start-up offscreen,
// a two-track MIDI file opened from the File menu, the roll opened from the
// Window menu, notes inserted, dragged, reshaped in the velocity lane and
// deleted with the mouse and keys,
// heard on the capture device, undone from the Edit menu and saved as MIDI.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <tuple>

#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "settings/track_services.h"
#include "platform/devices/midi.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "tests/views/midi/ui/piano_roll_driver.h"
#include "views/midi/ui/piano_roll.h"

namespace vx {
namespace {

using TEvent = std::tuple<int, int32_t, int, int, int, int>;

std::vector<TEvent> RollEvents() {
  std::vector<TEvent> out;
  for (int t = 1; t <= kTrackSlotCount; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      out.emplace_back(t, e->TimeStamp, e->EventType, e->ByteB, e->ByteC, e->EventType == 127 ? 0 : e->Dur);
  return out;
}

// A format-1 file at 480 ticks per quarter: a tempo track, then two tracks
// of quarter notes (channel 1: 60, 64, 67 on beats 1 to 3; channel 2: 48).
std::string RollTwoTrackFile() {
  auto chunk = [](std::vector<uint8_t> body) {
    std::string s = "MTrk";
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<char>(n >> sh));
    s.append(body.begin(), body.end());
    return s;
  };
  std::string f = std::string("MThd\0\0\0\6\0\1\0\3\1\xE0", 14);
  f += chunk({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00});
  f += chunk({0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0x90, 64, 100, 0x83, 0x60, 0x80, 64, 0,
              0x00, 0x90, 67, 100, 0x83, 0x60, 0x80, 67, 0, 0x00, 0xFF, 0x2F, 0x00});
  f += chunk({0x00, 0x91, 48, 90, 0x8F, 0x00, 0x81, 48, 0, 0x00, 0xFF, 0x2F, 0x00});
  return f;
}

// Every note-on the capture outputs received, as (status, pitch, velocity).
std::vector<std::tuple<int, int, int>> HeardNotes() {
  std::vector<std::tuple<int, int, int>> out;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d))
      if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90) out.emplace_back(r.Bytes[0], r.Bytes[1], r.Bytes[2]);
  return out;
}
void ForgetHeard() {
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
}

class PianoRollEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, mods);
    QApplication::sendEvent(w, &e);
    Pump();
  }
  static void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Mouse(w, QEvent::MouseButtonPress, from, mods);
    Mouse(w, QEvent::MouseMove, to, mods);
    Mouse(w, QEvent::MouseButtonRelease, to, mods);
  }
  // The point inside a note: third 1..3 of its length, in its row's middle.
  static QPoint At(TPianoRoll* roll, int32_t tick, uint16_t dur, int pitch, int third) {
    const int x0 = roll->TickToHorzPixel(tick), x1 = roll->TickToHorzPixel(static_cast<double>(tick) + dur);
    return {x0 + (x1 - x0) * (2 * third - 1) / 6, roll->PitchToVertPos(pitch) + roll->VertPixelsPerNote / 2};
  }
  static EvPntr FindNote(int slot, int pitch, int32_t tick = -1) {
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90 && e->ByteB == pitch && (tick < 0 || e->TimeStamp == tick)) return e;
    return nullptr;
  }
};

TEST_F(PianoRollEndToEnd, InsertDragDeleteUndoAndSaveAsMidi) {
  const std::string dir = test::MakeTempDir("piano_roll_e2e");
  const std::string midi = dir + "two.mid";
  test::WriteFileBytes(midi, RollTwoTrackFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  const std::vector<TEvent> opened = RollEvents();
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    if (Song.TrackEventHeads[t] && FindNote(t, 60)) slot = t;
  ASSERT_GT(slot, 0);

  Trigger(form->MenuPianoRollWindow);
  auto* roll = form->findChild<TPianoRoll*>();
  ASSERT_NE(roll, nullptr);
  roll->TrackCombo->setCurrentIndex(slot - 1);
  test::ChoosePianoRollDuration(*roll, true, 8);  // quarter notes
  Pump();
  ASSERT_EQ(roll->TrackNumber, slot);
  ASSERT_GE(roll->PitchToVertPos(69), 0);
  ASSERT_GE(roll->PitchToVertPos(62), 0);
  QWidget* pane = roll->NotesPB;

  // Shift+Ctrl+click on an empty row inserts one selected quarter note, heard at 100.
  ForgetHeard();
  const QPoint empty(roll->TickToHorzPixel(1440) + 1, roll->PitchToVertPos(62) + 2);
  Mouse(pane, QEvent::MouseButtonPress, empty, Qt::ShiftModifier | Qt::ControlModifier);
  Mouse(pane, QEvent::MouseButtonRelease, empty, Qt::ShiftModifier | Qt::ControlModifier);
  EvPntr added = FindNote(slot, 62);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->TimeStamp, 1440);
  EXPECT_EQ(added->Dur, 480);
  EXPECT_EQ(added->ByteC, 100);
  int selected = 0;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    selected += TPianoRollCore::IsSelected(*e);
  EXPECT_EQ(selected, 1);
  // The engine sends what it queued on its own timer.
  QElapsedTimer waited;
  waited.start();
  while (HeardNotes().size() < 2 && waited.elapsed() < 5000) Pump();
  const auto heard = HeardNotes();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(std::get<1>(heard[0]), 62);
  EXPECT_EQ(std::get<2>(heard[0]), 100);
  EXPECT_EQ(std::get<1>(heard[1]), 62);
  EXPECT_EQ(std::get<2>(heard[1]), 0);
  EXPECT_TRUE(Song.SongModified);

  // Shift+click adds the note at 960; dragging the new note's middle third
  // two rows up with Shift held (a plain press would select it alone)
  // transposes both.
  Mouse(pane, QEvent::MouseButtonPress, At(roll, 960, 480, 67, 2), Qt::ShiftModifier);
  Mouse(pane, QEvent::MouseButtonRelease, At(roll, 960, 480, 67, 2), Qt::ShiftModifier);
  const QPoint mid = At(roll, 1440, 480, 62, 2);
  Drag(pane, mid, mid - QPoint(0, 2 * roll->VertPixelsPerNote), Qt::ShiftModifier);
  EXPECT_NE(FindNote(slot, 64, 1440), nullptr);
  EXPECT_NE(FindNote(slot, 69, 960), nullptr);
  EXPECT_EQ(FindNote(slot, 62), nullptr);
  EXPECT_EQ(FindNote(slot, 67), nullptr);
  EXPECT_NE(FindNote(slot, 64, 480), nullptr);  // not selected: stays
  EXPECT_EQ(FindNote(slot, 60)->Dur, 480);

  // Its right third dragged one quarter on lengthens both selected notes.
  const QPoint right = At(roll, 1440, 480, 64, 3);
  Drag(pane, right, QPoint(roll->TickToHorzPixel(1440 + 960), right.y()), Qt::ShiftModifier);
  for (int pitch : {64, 69}) {
    int32_t dur = -1;
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90 && e->ByteB == pitch && TPianoRollCore::IsSelected(*e)) dur = e->Dur;
    EXPECT_EQ(dur, 960) << pitch;
  }

  // A line in the velocity lane from full height at the first note down to
  // the bottom at the last reshapes the velocities between.
  QWidget* lane = roll->CtrlPB;
  Drag(lane, QPoint(roll->TickToHorzPixel(0), 0), QPoint(roll->TickToHorzPixel(1440) + 1, lane->height()));
  EXPECT_EQ(FindNote(slot, 60, 0)->ByteC, 127);
  EXPECT_NEAR(FindNote(slot, 64, 480)->ByteC, 85, 2);
  EXPECT_NEAR(FindNote(slot, 69, 960)->ByteC, 43, 2);
  EXPECT_LE(FindNote(slot, 64, 1440)->ByteC, 6);  // the line ends a pixel past the note
  EXPECT_GE(FindNote(slot, 64, 1440)->ByteC, 1);
  // The press on the lane deselected everything; a click selects the new note again.
  Mouse(pane, QEvent::MouseButtonPress, At(roll, 1440, 960, 64, 2));
  Mouse(pane, QEvent::MouseButtonRelease, At(roll, 1440, 960, 64, 2));
  EXPECT_TRUE(TPianoRollCore::IsSelected(*FindNote(slot, 64, 1440)));
  EXPECT_FALSE(TPianoRollCore::IsSelected(*FindNote(slot, 69, 960)));

  // What the user sees now: the notes, the selected one red, the lane's slope.
  const QImage shot = test::RenderWidget(roll);
  const QPoint sel = roll->NotesPB->mapTo(roll, At(roll, 1440, 960, 64, 2));
  EXPECT_EQ(shot.pixel(sel), QColor(Qt::red).rgb());
  test::SaveScreenshot(roll, "piano_roll");

  // Save As .MID: the edits are in the file.
  const std::string saved = dir + "edited.mid";
  AnswerFile(saved);
  Trigger(form->MenuSaveAs);
  ASSERT_TRUE(std::filesystem::exists(saved));
  std::string csv;
  if (FILE* p = popen(("midicsv '" + saved + "'").c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) csv += buf;
    pclose(p);
  }
  EXPECT_NE(csv.find(", 0, Note_on_c, 0, 60, 127"), std::string::npos) << csv;
  EXPECT_NE(csv.find(", 960, Note_on_c, 0, 69, " + std::to_string(FindNote(slot, 69, 960)->ByteC)), std::string::npos) << csv;
  EXPECT_NE(csv.find(", 1440, Note_on_c, 0, 64, " + std::to_string(FindNote(slot, 64, 1440)->ByteC)), std::string::npos) << csv;
  EXPECT_EQ(csv.find("Note_on_c, 0, 67, "), std::string::npos) << csv;

  // Delete removes the selection.
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(roll, &del);
  Pump();
  EXPECT_EQ(FindNote(slot, 64, 1440), nullptr);
  EXPECT_NE(FindNote(slot, 69, 960), nullptr);
  EXPECT_NE(FindNote(slot, 60), nullptr);
  EXPECT_NE(FindNote(slot, 64, 480), nullptr);

  // Five edits, five levels: Undo gives back the song event for event.
  for (int i = 0; i < 5; ++i) Trigger(form->MenuUndo);
  EXPECT_EQ(RollEvents(), opened);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A format-1 file at 480 ticks per quarter: a tempo track (120 bpm) and one
// track with notes 60 and 64 sounding together for thirty-two bars.
std::string LongChordFile() {
  std::string f = std::string("MThd\0\0\0\6\0\1\0\2\1\xE0", 14);
  f += std::string("MTrk\0\0\0\x0B", 8) + std::string("\0\xFF\x51\x03\x07\xA1\x20\0\xFF\x2F\0", 11);
  const std::string body = std::string("\0\x90\x3C\x64\0\x90\x40\x64", 8) +
                           std::string("\x83\xE0\0\x80\x3C\0\0\x80\x40\0\0\xFF\x2F\0", 14);
  f += std::string("MTrk\0\0\0", 7) + static_cast<char>(body.size()) + body;
  return f;
}

// The notes the song plays light lime in the piano roll on their track; the
// transport's clearing of the lit notes and a stop draw them unlit again.
TEST_F(PianoRollEndToEnd, PlayedNotesLightUntilTheyAreClearedOrTheSongStops) {
  const std::string dir = test::MakeTempDir("piano_roll_lit");
  const std::string midi = dir + "chord.mid";
  test::WriteFileBytes(midi, LongChordFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    if (FindNote(t, 60)) slot = t;
  ASSERT_GT(slot, 0);
  Trigger(form->MenuPianoRollWindow);
  auto* roll = form->findChild<TPianoRoll*>();
  ASSERT_NE(roll, nullptr);
  roll->TrackCombo->setCurrentIndex(slot - 1);
  Pump();
  ASSERT_EQ(roll->TrackNumber, slot);
  EvPntr c = FindNote(slot, 60), e = FindNote(slot, 64);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(e, nullptr);
  ASSERT_GE(roll->PitchToVertPos(60), 0);
  const QPoint inC = roll->NotesPB->mapTo(roll, QPoint(roll->TickToHorzPixel(240), roll->PitchToVertPos(60) + 3));
  EXPECT_EQ(test::RenderWidget(roll).pixel(inC), QColor(159, 159, 159).rgb());

  auto waitFor = [](const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000) Pump();
    return done();
  };
  Trigger(form->MenuPlay);
  ASSERT_TRUE(waitFor([&] { return roll->LitNotes().size() == 2; })) << "the played notes never lit";
  EXPECT_TRUE(roll->LitNotes().count(c));
  EXPECT_TRUE(roll->LitNotes().count(e));
  EXPECT_EQ(test::RenderWidget(roll).pixel(inC), QColor(Qt::green).rgb());
  // The transport's clearing reaches the piano roll through the program's hook.
  ClearPianoNotes();
  EXPECT_TRUE(roll->LitNotes().empty());
  EXPECT_EQ(test::RenderWidget(roll).pixel(inC), QColor(159, 159, 159).rgb());

  // Played again from the start, the notes light; Stop puts them out.
  Trigger(form->MenuStop);
  ASSERT_TRUE(waitFor([] { return !Song.Switches->ClockRunning.load(); }));
  Song.TimeVars->CurrentTick = 0;
  Trigger(form->MenuPlay);
  ASSERT_TRUE(waitFor([&] { return roll->LitNotes().size() == 2; })) << "the notes did not light again";
  Trigger(form->MenuStop);
  ASSERT_TRUE(waitFor([] { return !Song.Switches->ClockRunning.load(); }));
  Pump();
  EXPECT_TRUE(roll->LitNotes().empty());
  EXPECT_EQ(test::RenderWidget(roll).pixel(inC), QColor(159, 159, 159).rgb());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A format-1 file at 480 ticks per quarter: a tempo track and one track on
// channel 1 with volume 100, 50 and 30 at ticks 0, 960 and 1920, an eighth
// note 60 at 1440 and a last note 62 at 90000.
std::string VolumeAndFarNoteFile() {
  auto vlq = [](uint32_t v) {
    std::vector<uint8_t> out{static_cast<uint8_t>(v & 0x7F)};
    while (v >>= 7) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
    return out;
  };
  std::vector<uint8_t> body;
  uint32_t now = 0;
  auto at = [&](uint32_t tick, std::initializer_list<uint8_t> bytes) {
    const auto d = vlq(tick - now);
    body.insert(body.end(), d.begin(), d.end());
    body.insert(body.end(), bytes);
    now = tick;
  };
  at(0, {0xB0, 7, 100});
  at(960, {0xB0, 7, 50});
  at(1440, {0x90, 60, 90});
  at(1680, {0x80, 60, 0});
  at(1920, {0xB0, 7, 30});
  at(90000, {0x90, 62, 90});
  at(90480, {0x80, 62, 0});
  at(90480, {0xFF, 0x2F, 0x00});
  std::string f = std::string("MThd\0\0\0\6\0\1\0\2\1\xE0", 14);
  f += std::string("MTrk\0\0\0\x0B", 8) + std::string("\0\xFF\x51\x03\x07\xA1\x20\0\xFF\x2F\0", 11);
  const uint32_t n = static_cast<uint32_t>(body.size());
  f += "MTrk";
  for (int sh = 24; sh >= 0; sh -= 8) f.push_back(static_cast<char>(n >> sh));
  f.append(body.begin(), body.end());
  return f;
}

// What the window shows follows the song: the lane holds a volume set long
// before the view, the scroll range grows with an edit past the song end, a
// plain press selects one note alone, the control ruler extends from the
// lane's own selection, the chord strip's right button moves the position,
// and a scroll re-applies the audio-track rules of the lane.
TEST_F(PianoRollEndToEnd, WindowFollowsTheSongAndTheLaneKeepsToItsEvents) {
  const std::string dir = test::MakeTempDir("piano_roll_follow");
  const std::string midi = dir + "volume.mid";
  test::WriteFileBytes(midi, VolumeAndFarNoteFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    if (FindNote(t, 60)) slot = t;
  ASSERT_GT(slot, 0);
  Trigger(form->MenuPianoRollWindow);
  auto* roll = form->findChild<TPianoRoll*>();
  ASSERT_NE(roll, nullptr);
  roll->TrackCombo->setCurrentIndex(slot - 1);
  test::ChoosePianoRollDuration(*roll, true, 0);  // no snap
  Pump();
  ASSERT_EQ(roll->TrackNumber, slot);
  auto volumeAt = [&](int32_t tick) -> EvPntr {
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0xB0 && e->ByteB == 7 && e->TimeStamp == tick) return e;
    return nullptr;
  };
  ASSERT_NE(volumeAt(1920), nullptr);

  // The lane shows controller 7; scrolled far past the last volume event,
  // the blue hold line still stands at its value (30) across the lane.
  roll->DispTypeCombo->setCurrentIndex(1);
  emit roll->DispTypeCombo->activated(1);
  Pump();
  ASSERT_EQ(roll->DispType, 1);
  ASSERT_EQ(roll->CtrlType, 7);
  roll->HorzScroll->setValue(80000);
  Pump();
  ASSERT_EQ(roll->LeftSideTick, 80000);
  const int holdY = RoundEven(roll->CtrlBot - roll->CtrlBot * (30 / 128.0));
  const QImage laneShot = test::RenderWidget(roll->CtrlPB);
  int blue = 0;
  for (int x = 2; x < laneShot.width() - 2; x += 7) blue += laneShot.pixel(x, holdY) == QColor(Qt::blue).rgb();
  EXPECT_GT(blue, 0) << "no hold line at the value held into the view";
  test::SaveScreenshot(roll, "piano_roll_volume_lane");

  // Shift+Ctrl+click right of the song end inserts a note there: the scroll
  // range grows with the song.
  roll->HorzScroll->setValue(roll->HorzScroll->maximum());
  Pump();
  const int oldMax = roll->HorzScroll->maximum();
  const QPoint beyond(roll->NotesPB->width() - 30, roll->PitchToVertPos(62) + 2);
  ASSERT_GE(roll->PitchToVertPos(62), 0);
  ASSERT_GT(roll->HorzPixelToTick(beyond.x(), false), oldMax);
  Mouse(roll->NotesPB, QEvent::MouseButtonPress, beyond, Qt::ShiftModifier | Qt::ControlModifier);
  Mouse(roll->NotesPB, QEvent::MouseButtonRelease, beyond, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_GT(Song.TimeVars->EndTick, oldMax);
  EXPECT_EQ(roll->HorzScroll->maximum(), Song.TimeVars->EndTick);

  // Back at the start: a press on the volume bar at 0 selects it alone;
  // Shift+click adds the note at 1440.
  roll->HorzScroll->setValue(0);
  Pump();
  ASSERT_EQ(roll->LeftSideTick, 0);
  const QPoint bar0(roll->TickToHorzPixel(0), roll->CtrlBot - 3);
  Mouse(roll->CtrlPB, QEvent::MouseButtonPress, bar0);
  Mouse(roll->CtrlPB, QEvent::MouseButtonRelease, bar0);
  ASSERT_TRUE(TPianoRollCore::IsSelected(*volumeAt(0)));
  EvPntr note = FindNote(slot, 60);
  Mouse(roll->NotesPB, QEvent::MouseButtonPress, At(roll, 1440, 240, 60, 2), Qt::ShiftModifier);
  Mouse(roll->NotesPB, QEvent::MouseButtonRelease, At(roll, 1440, 240, 60, 2), Qt::ShiftModifier);
  ASSERT_TRUE(TPianoRollCore::IsSelected(*note));
  // Shift+click on the control ruler at 1800 grows the lane's selection from
  // its own selected bar (at 0), not from the nearer selected note.
  const QPoint onRuler(roll->TickToHorzPixel(1800), roll->CtrlTimeLinePB->height() / 2);
  Mouse(roll->CtrlTimeLinePB, QEvent::MouseButtonPress, onRuler, Qt::ShiftModifier);
  Mouse(roll->CtrlTimeLinePB, QEvent::MouseButtonRelease, onRuler, Qt::ShiftModifier);
  EXPECT_TRUE(TPianoRollCore::IsSelected(*volumeAt(960)));
  EXPECT_FALSE(TPianoRollCore::IsSelected(*volumeAt(1920)));
  // A plain press on the selected note selects it alone.
  Mouse(roll->NotesPB, QEvent::MouseButtonPress, At(roll, 1440, 240, 60, 2));
  Mouse(roll->NotesPB, QEvent::MouseButtonRelease, At(roll, 1440, 240, 60, 2));
  EXPECT_TRUE(TPianoRollCore::IsSelected(*note));
  EXPECT_FALSE(TPianoRollCore::IsSelected(*volumeAt(0)));
  EXPECT_FALSE(TPianoRollCore::IsSelected(*volumeAt(960)));
  EXPECT_EQ(FromValue, 1440);
  EXPECT_EQ(ThruValue, 1440);

  // The chord strip's right button moves the song position before its menu opens.
  const QPoint onStrip(roll->TickToHorzPixel(960), 5);
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(onStrip), roll->ChordPB->mapToGlobal(QPointF(onStrip)),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(roll->ChordPB, &right);
  Pump();
  EXPECT_NEAR(Song.TimeVars->CurrentTick.load(), 960, roll->TicksPerPixel + 1);
  EXPECT_TRUE(roll->ContextPopMenu->isVisible());
  roll->ContextPopMenu->hide();
  Pump();

  // The track became an audio track elsewhere: the next scroll puts the lane
  // on its controllers.
  roll->DispTypeCombo->setCurrentIndex(0);
  emit roll->DispTypeCombo->activated(0);
  Pump();
  ASSERT_EQ(roll->DispType, 0);
  const uint8_t type = Song.TrackVars->TrackType[slot];
  Song.TrackVars->TrackType[slot] = 2;
  roll->HorzScroll->setValue(480);
  Pump();
  EXPECT_EQ(roll->DispType, 1);
  EXPECT_EQ(roll->DispTypeCombo->currentIndex(), 1);
  EXPECT_FALSE(roll->AudioCtrlTypeCombo->isHidden());
  EXPECT_TRUE(roll->CtrlTypeCombo->isHidden());
  Song.TrackVars->TrackType[slot] = type;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
