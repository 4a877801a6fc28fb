// The guitar view in the program started through its own start-up,
// offscreen, with MIDI capture: Ctrl+7 shows it; a song in 3/4 with notes on
// the string channels 11..16, a hand-position controller and a bend plays onto
// the right strings and frets, the position follows the controller and the
// bend draws its bar; ">" and "->" while stopped sound the notes one by one and
// chord by chord; "Insert Position" stores controller 84 and Save As writes
// it; the settings dialog's "Violin" makes a four-string board.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <cstdio>
#include <filesystem>

#include "core/note_names.h"
#include "core/shared_globals.h"
#include "mainwindow/main_window_state.h"
#include "platform/midi.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "transport/transport.h"
#include "views/performance/guitar_stepping.h"
#include "views/performance/ui/guitar_view.h"
#include "views/performance/ui/realtime_control.h"
#include "vx_test_paths.h"

namespace vx {
namespace guitar_e2e {

const std::string kSong = std::string(VX_FIXTURES_DIR) + "/guitar/fretboard.mid";

std::vector<std::string> MidiCsvLines(const std::string& path) {
  std::vector<std::string> lines;
  if (FILE* p = popen(("midicsv '" + path + "'").c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) lines.emplace_back(buf);
    pclose(p);
  }
  return lines;
}

class GuitarEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    GuitarTuning = {0, 64, 59, 55, 50, 45, 40};
    ProgramTest::TearDown();
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  QAction* Item(const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); }
  // File > Open of the song; its note track becomes the current track.
  int OpenSong() {
    AnswerFile(kSong);
    Trigger(form->MenuOpen);
    for (int t = 1; t <= kSongTrackCount; ++t)
      for (EvPntr e = TrackEventHeads[t]; e; e = e->next)
        if ((e->EventType & 0xF0) == 0x90) {
          ChangeCurrentTrack(t);
          Pump();
          return t;
        }
    return 0;
  }
  // Ctrl+7, as the user presses it on the main window.
  TGuitarView* ShowView() {
    QTest::keyClick(form.get(), Qt::Key_7, Qt::ControlModifier);
    for (int i = 0; i < 5; ++i) Pump();
    TGuitarView* v = TGuitarView::Instance;
    if (!v) return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget())) {
      sub->showNormal();
      sub->resize(700, 260);
    }
    Pump();
    return v;
  }
  void Stop() {
    Trigger(form->MenuStop);
    WaitFor([] { return !Switches->ClockRunning.load(); });
  }
  // The note-ons heard on the string channels, as (channel 11..16, note).
  static std::vector<std::pair<int, int>> Heard() {
    std::vector<std::pair<int, int>> out;
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
      for (const CapturedMidiRec& r : CapturedMidiOut(d))
        if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[2] > 0 && (r.Bytes[0] & 0x0F) >= 10)
          out.push_back({(r.Bytes[0] & 0x0F) + 1, r.Bytes[1]});
    return out;
  }
  static void ClearHeard() {
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  }
  void Click(QPushButton* b) {
    ASSERT_NE(b, nullptr);
    b->click();
    for (int i = 0; i < 3; ++i) Pump();
  }
};

TEST_F(GuitarEndToEnd, PlayingShowsNotesOnTheirStringsFollowsPositionsAndBends) {
  ASSERT_TRUE(std::filesystem::exists(kSong));
  ASSERT_TRUE(StartUp());
  ASSERT_NE(GuitarWindowHandle, NullWindow) << "start-up creates the view with the other standing windows";
  ASSERT_GT(OpenSong(), 0);
  QAction* launcher = Item("WindowLauncher5");
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(launcher->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_7));
  TGuitarView* v = ShowView();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(WaitFor([v] { return v->isVisible(); }, 5000));
  TGuitarWindow* g = v->GuitarWindow;
  EXPECT_EQ(GuitarPosition, -1);
  EXPECT_EQ(g->Board().Strings, 6);

  Trigger(form->MenuRewind);
  Trigger(form->MenuPlay);
  // Channel 11 is string 1 (E 64): note 67 at fret 3; channel 12 string 2 (B 59): 62 at fret 3.
  EXPECT_TRUE(WaitFor([g] { return g->NoteShown(1, 3) && g->NoteShown(2, 3); }, 10000));
  test::SaveScreenshot(v, "guitar_view_playing");
  // The hand-position controller moves the board to position 5.
  EXPECT_TRUE(WaitFor([] { return GuitarPosition == 5; }, 10000));
  // Channel 14 is string 4 (D 50): note 55 at fret 5, bent up a semitone.
  EXPECT_TRUE(WaitFor([g] { return g->NoteShown(4, 5) && g->NoteBent(4, 5); }, 10000));
  const auto bar = g->BendBar(4);
  EXPECT_EQ(bar.first, g->Geometry().FretX[5]);
  EXPECT_EQ(bar.second, g->Geometry().FretX[6]);
  test::SaveScreenshot(v, "guitar_view_bend");
  // The bend ends: the bar goes.
  EXPECT_TRUE(WaitFor([g] { return g->BendBar(4).first == g->BendBar(4).second; }, 10000));
  // A chord on strings 6 and 3 at fret 5.
  EXPECT_TRUE(WaitFor([g] { return g->NoteShown(6, 5) && g->NoteShown(3, 5); }, 10000));
  // Channel 1 names no string: at position 5, note 64 lies on string 2 at fret 5 only.
  EXPECT_TRUE(WaitFor([g] { return g->NoteShown(2, 5); }, 10000));
  EXPECT_FALSE(g->NoteShown(1, 0));
  Stop();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(GuitarEndToEnd, StepsSoundNotesOneByOneAndChordByChord) {
  ASSERT_TRUE(StartUp());
  const int track = OpenSong();
  ASSERT_GT(track, 0);
  TGuitarView* v = ShowView();
  ASSERT_NE(v, nullptr);
  Trigger(form->MenuRewind);
  ClearGuitarStepping();
  TrackEventCursors[track] = TrackEventHeads[track];
  ClearHeard();
  Click(v->ForwardBtn);
  ASSERT_TRUE(WaitFor([] { return Heard().size() >= 1; }, 5000));
  EXPECT_EQ(Heard(), (std::vector<std::pair<int, int>>{{11, 67}}));
  EXPECT_TRUE(v->GuitarWindow->NoteShown(1, 3)) << "a stepped note shows on the board";
  Click(v->ForwardBtn);
  ASSERT_TRUE(WaitFor([] { return Heard().size() >= 2; }, 5000));
  EXPECT_EQ(Heard().back(), (std::pair<int, int>{12, 62}));
  EXPECT_EQ(TimeVars->CurrentTick.load(), 0);

  // "->" from the song's start sounds the first chord (both notes) and moves on by chords.
  Trigger(form->MenuRewind);
  ClearGuitarStepping();
  TrackEventCursors[track] = TrackEventHeads[track];
  ClearHeard();
  Click(v->ForwardGroupBtn);
  ASSERT_TRUE(WaitFor([] { return Heard().size() >= 2; }, 5000));
  EXPECT_EQ(Heard(), (std::vector<std::pair<int, int>>{{11, 67}, {12, 62}}));
  ClearHeard();
  Click(v->ForwardGroupBtn);
  ASSERT_TRUE(WaitFor([] { return Heard().size() >= 1; }, 5000));
  EXPECT_EQ(Heard(), (std::vector<std::pair<int, int>>{{14, 55}}));
  EXPECT_EQ(TimeVars->CurrentTick.load(), 2 * TempoVars->PPQ);
  ClearHeard();
  Click(v->ForwardGroupBtn);
  ASSERT_TRUE(WaitFor([] { return Heard().size() >= 2; }, 5000));
  EXPECT_EQ(Heard(), (std::vector<std::pair<int, int>>{{16, 45}, {13, 60}}));
  ClearHeard();
  Click(v->BackwardGroupBtn);
  ASSERT_TRUE(WaitFor([] { return Heard().size() >= 1; }, 5000));
  EXPECT_EQ(Heard(), (std::vector<std::pair<int, int>>{{14, 55}})) << "one chord back";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(GuitarEndToEnd, InsertPositionWritesController84AndSaveAsKeepsIt) {
  const std::string dir = test::MakeTempDir("guitar_e2e");
  ASSERT_TRUE(StartUp());
  const int track = OpenSong();
  ASSERT_GT(track, 0);
  TGuitarView* v = ShowView();
  ASSERT_NE(v, nullptr);
  // Position "All" (as the controller value 127 sets it) at the song's second beat.
  SendMessage(GuitarWindowHandle, WM_USER + 1, 0, 30);
  EXPECT_EQ(GuitarPosition, -1) << "values 25..126 are ignored";
  SendMessage(GuitarWindowHandle, WM_USER + 1, 0, 7);
  EXPECT_EQ(GuitarPosition, 7);
  SendMessage(GuitarWindowHandle, WM_USER + 1, 0, 127);
  EXPECT_EQ(GuitarPosition, -1);
  TimeVars->CurrentTick.store(TempoVars->PPQ);
  Click(v->InsertPosBtn);
  int found = 0;
  for (EvPntr e = TrackEventHeads[track]; e; e = e->next)
    if (e->EventType == 0xB0 && e->ByteB == 84 && e->ByteC == 127 && e->TimeStamp == TempoVars->PPQ) ++found;
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(SongModified);
  const std::string saved = dir + "POSITION.MID";
  AnswerFile(saved);
  Trigger(form->MenuSaveAs);
  ASSERT_TRUE(std::filesystem::exists(saved));
  bool inFile = false;
  for (const std::string& l : MidiCsvLines(saved))
    inFile |= l.find(", 120, Control_c, 0, 84, 127") != std::string::npos;
  EXPECT_TRUE(inFile) << "midicsv shows the position event";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(GuitarEndToEnd, SettingsViolinMakesAFourStringBoard) {
  ASSERT_TRUE(StartUp());
  TGuitarView* v = ShowView();
  ASSERT_NE(v, nullptr);
  answers.push_back([](QDialog* d) {
    auto* s = dynamic_cast<TGUITARSETTINGS*>(d);
    if (!s) {
      d->reject();
      return;
    }
    s->FretboardCombo->setCurrentIndex(5);
    EXPECT_EQ(s->Tuning[0]->text(), QString::fromStdString(NoteNameWithOctave(76)).trimmed());
    EXPECT_EQ(s->Tuning[3]->text(), QString::fromStdString(NoteNameWithOctave(55)).trimmed());
    EXPECT_FALSE(s->CustomEdit->isVisible());
    test::SaveScreenshot(s, "guitar_settings");
    s->OK->click();
  });
  Click(v->OptionsButton);
  EXPECT_TRUE(answers.empty());
  const TFretboard& b = v->GuitarWindow->Board();
  EXPECT_EQ(b.Strings, 4);
  EXPECT_EQ((std::array<int, 4>{b.Open[1], b.Open[2], b.Open[3], b.Open[4]}), (std::array<int, 4>{76, 69, 62, 55}));
  EXPECT_EQ(MainOptions.GetByte(MainOpt::GuitarTuningType), 5);
  EXPECT_TRUE(v->GuitarWindow->OpenStringText(5).isEmpty());
  EXPECT_EQ(v->GuitarWindow->Geometry().StringY[5], 10000);
  // An octave of 4 is refused and the dialog stays open.
  answers.push_back([this](QDialog* d) {
    auto* s = dynamic_cast<TGUITARSETTINGS*>(d);
    if (!s) {
      d->reject();
      return;
    }
    s->MemoID101->setText("4");
    answers.push_front([](QDialog* box) { box->reject(); });
    s->OK->click();
    EXPECT_TRUE(s->isVisible());
    s->Cancel->click();
  });
  Click(v->OptionsButton);
  EXPECT_EQ(GuitarOctave, 0);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::GuitarTuningType), 5);
  MainOptions.SetByte(MainOpt::GuitarTuningType, 0);
}

// The messages of a channel (status high nibble) the capture devices heard.
std::vector<std::vector<uint8_t>> HeardOf(uint8_t kind) {
  std::vector<std::vector<uint8_t>> out;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d))
      if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == kind) out.push_back(r.Bytes);
  return out;
}

TEST_F(GuitarEndToEnd, RealTimeControlBendsAndModulatesOnTheTracksChannel) {
  ASSERT_TRUE(StartUp());
  TrackVars->Channel[1] = 3;
  TrackVars->Port[1] = 1;
  ChangeCurrentTrack(1);
  Pump();
  Trigger(Item("MenuRealTimeControl"));
  TRealtimeControl* w = TRealtimeControl::Instance;
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitFor([w] { return w->isVisible(); }, 5000));
  test::SaveScreenshot(w, "realtime_control");
  ClearHeard();
  // A drag to the top, then the release: the bend springs back to the centre.
  w->BendScrollBar->setSliderDown(true);
  w->BendScrollBar->setValue(w->BendScrollBar->minimum());
  w->BendScrollBar->setSliderDown(false);
  ASSERT_TRUE(WaitFor([] { return HeardOf(0xE0).size() >= 2; }, 5000));
  EXPECT_EQ(HeardOf(0xE0), (std::vector<std::vector<uint8_t>>{{0xE2, 0x7F, 0x7F}, {0xE2, 0x00, 0x40}}));
  EXPECT_EQ(w->Value(), 8192);
  // The modulation wheel: controller 1, and no spring-back.
  w->ComboBox->setCurrentIndex(1);
  EXPECT_EQ(w->BendScrollBar->maximum(), 127);
  EXPECT_TRUE(HeardOf(0xB0).empty()) << "changing the mode sends nothing";
  w->BendScrollBar->setSliderDown(true);
  w->BendScrollBar->setValue(127 - 100);
  w->BendScrollBar->setSliderDown(false);
  ASSERT_TRUE(WaitFor([] { return !HeardOf(0xB0).empty(); }, 5000));
  EXPECT_EQ(HeardOf(0xB0), (std::vector<std::vector<uint8_t>>{{0xB2, 0x01, 100}}));
  w->ComboBox->setCurrentIndex(0);
  w->ComboBox->setCurrentIndex(1);
  EXPECT_EQ(w->Value(), 100) << "back to the modulation value last sent";
  EXPECT_EQ(HeardOf(0xB0).size(), 1u);
  // A track without a channel sends on channel 1.
  TrackVars->Channel[1] = 0;
  ClearHeard();
  w->BendScrollBar->setValue(127 - 90);
  ASSERT_TRUE(WaitFor([] { return !HeardOf(0xB0).empty(); }, 5000));
  EXPECT_EQ(HeardOf(0xB0).front()[0], 0xB0);
  w->OK->click();
  Pump();
  EXPECT_EQ(TRealtimeControl::Instance, nullptr);
}

}  // namespace guitar_e2e
}  // namespace vx
