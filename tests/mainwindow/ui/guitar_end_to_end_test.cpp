// The guitar view in the program started through its own start-up,
// offscreen, with MIDI capture: Ctrl+7 shows it; a song in 3/4 with notes on
// the string channels 11..16, a hand-position controller and a bend plays onto
// the right strings and frets, the position follows the controller and the
// bend draws its bar; ">" and "->" while stopped sound the notes one by one and
// chord by chord; "Insert Position" stores controller 84 and Save As writes
// it; the settings dialog's "Violin" makes a four-string board, and its guide
// notes draw the key's scale on the board; "Nt+" and "Nt-" move the note the
// notation window shows in red to another string, and a refused undo level
// leaves the song as it was; the main window's group-step messages reach the
// view's chord steps, and a click on the notation window's tablature moves the
// red note to the clicked string and steps the view on.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <cstdio>
#include <set>
#include <filesystem>
#include <fstream>
#include <functional>

#include "song/event_list.h"
#include "song/meter_map.h"
#include "core/event_pool.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "mainwindow/child_windows.h"
#include "notation/engine/notation_model.h"
#include "notation/windows/ui/staff_window.h"
#include "mainwindow/main_window_state.h"
#include "notation/musicxml/ui/musicxml_dialogs.h"
#include "platform/devices/midi.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "transport/transport.h"
#include "views/performance/guitar_stepping.h"
#include "views/performance/fretboard.h"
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
      for (EvPntr e = Song.TrackEventHeads[t]; e; e = e->next)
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
    WaitFor([] { return !Song.Switches->ClockRunning.load(); });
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
  ASSERT_NE(MainWin.GuitarWindowHandle, NullWindow) << "start-up creates the view with the other standing windows";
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

// A bend marker on string 1 (channel 11) shows the bent note in blue and the
// fret it was bent from, when that sounded at most a bar before; one
// sounded long before is not taken for the bend's start.
TEST_F(GuitarEndToEnd, ABendShowsItsStartingFretOnlyWhenItSoundedJustBefore) {
  ASSERT_TRUE(StartUp());
  TGuitarView* v = ShowView();
  ASSERT_NE(v, nullptr);
  TGuitarWindow* g = v->GuitarWindow;
  const int32_t bar = MeasureToTick(2) - MeasureToTick(1);
  const struct {
    int32_t gap;
    bool startShown;
  } cases[] = {{bar / 4, true}, {bar, true}, {bar * 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    SendMessage(MainWin.GuitarWindowHandle, WM_USER + 0, 0, 0);
    EvRec from{}, to{};
    from.EventType = to.EventType = 0x9A;  // channel 11: string 1, E4
    from.ByteB = 67;                        // fret 3
    from.TimeStamp = bar;
    to.ByteB = 69;                          // fret 5
    to.TimeStamp = bar + c.gap;
    g->DrawAGuitarNote(11, 67, &from, 100);
    g->DrawAGuitarNote(11, 67, &from, 0);
    g->DrawAGuitarNote(11, 69, &to, 100);
    SendMessage(MainWin.GuitarWindowHandle, WM_USER + 5, 11, 0);
    EXPECT_TRUE(g->NoteShown(1, 5) && g->NoteBent(1, 5)) << "the bent note";
    EXPECT_EQ(g->NoteShown(1, 3), c.startShown) << "the bend's starting fret";
    EXPECT_FALSE(g->NoteBent(1, 3));
  }
  SendMessage(MainWin.GuitarWindowHandle, WM_USER + 0, 0, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A note that stops ends the bend of its string (channel 12) or of the free
// notes (channel 1): its bar goes, and a note sounded next on that string is
// drawn plain until a new bend arrives.
TEST_F(GuitarEndToEnd, ANoteThatStopsEndsItsBend) {
  ASSERT_TRUE(StartUp());
  TGuitarView* v = ShowView();
  ASSERT_NE(v, nullptr);
  TGuitarWindow* g = v->GuitarWindow;
  const struct {
    int channel, string;
  } cases[] = {{12, 2}, {1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    SendMessage(MainWin.GuitarWindowHandle, WM_USER + 1, 0, 127);
    SendMessage(MainWin.GuitarWindowHandle, WM_USER + 0, 0, 0);
    SendMessage(MainWin.GuitarWindowHandle, WM_USER + 1, 0, 3);  // position 3: note 62 lies on string 2 only
    g->DrawAGuitarNote(c.channel, 62, nullptr, 100);               // string 2 (B 59), fret 3
    SendMessage(MainWin.GuitarWindowHandle, WM_USER + 7, c.channel == 1 ? 0 : c.channel, 4096);
    ASSERT_TRUE(g->NoteBent(c.string, 3));
    ASSERT_NE(g->BendBar(c.string).first, g->BendBar(c.string).second);
    g->DrawAGuitarNote(c.channel, 62, nullptr, 0);
    EXPECT_EQ(g->BendBar(c.string).first, g->BendBar(c.string).second) << "the bar goes with the note";
    g->DrawAGuitarNote(c.channel, 63, nullptr, 100);  // fret 4
    EXPECT_TRUE(g->NoteShown(c.string, 4));
    EXPECT_FALSE(g->NoteBent(c.string, 4)) << "the next note is plain";
  }
  SendMessage(MainWin.GuitarWindowHandle, WM_USER + 0, 0, 0);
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
  Song.TrackEventCursors[track] = Song.TrackEventHeads[track];
  ClearHeard();
  Click(v->ForwardBtn);
  ASSERT_TRUE(WaitFor([] { return Heard().size() >= 1; }, 5000));
  EXPECT_EQ(Heard(), (std::vector<std::pair<int, int>>{{11, 67}}));
  EXPECT_TRUE(v->GuitarWindow->NoteShown(1, 3)) << "a stepped note shows on the board";
  Click(v->ForwardBtn);
  ASSERT_TRUE(WaitFor([] { return Heard().size() >= 2; }, 5000));
  EXPECT_EQ(Heard().back(), (std::pair<int, int>{12, 62}));
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 0);

  // "->" from the song's start sounds the first chord (both notes) and moves on by chords.
  Trigger(form->MenuRewind);
  ClearGuitarStepping();
  Song.TrackEventCursors[track] = Song.TrackEventHeads[track];
  ClearHeard();
  Click(v->ForwardGroupBtn);
  ASSERT_TRUE(WaitFor([] { return Heard().size() >= 2; }, 5000));
  EXPECT_EQ(Heard(), (std::vector<std::pair<int, int>>{{11, 67}, {12, 62}}));
  ClearHeard();
  Click(v->ForwardGroupBtn);
  ASSERT_TRUE(WaitFor([] { return Heard().size() >= 1; }, 5000));
  EXPECT_EQ(Heard(), (std::vector<std::pair<int, int>>{{14, 55}}));
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 2 * Song.TempoVars->PPQ);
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
  SendMessage(MainWin.GuitarWindowHandle, WM_USER + 1, 0, 30);
  EXPECT_EQ(GuitarPosition, -1) << "values 25..126 are ignored";
  SendMessage(MainWin.GuitarWindowHandle, WM_USER + 1, 0, 7);
  EXPECT_EQ(GuitarPosition, 7);
  SendMessage(MainWin.GuitarWindowHandle, WM_USER + 1, 0, 127);
  EXPECT_EQ(GuitarPosition, -1);
  Song.TimeVars->CurrentTick.store(Song.TempoVars->PPQ);
  Click(v->InsertPosBtn);
  int found = 0;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e->next)
    if (e->EventType == 0xB0 && e->ByteB == 84 && e->ByteC == 127 && e->TimeStamp == Song.TempoVars->PPQ) ++found;
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(Song.SongModified);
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
  // A bad octave, base channel or string name is refused with the dialogs'
  // number check (or the note-name message) and the dialog stays open on it.
  const auto range = [](int lo, int hi) {
    return PS(32) + " " + PS(33) + " " + std::to_string(lo) + " " + PS(34) + " " + std::to_string(hi) + ".";
  };
  struct Refusal {
    const char* what;
    std::function<QLineEdit*(TGUITARSETTINGS*)> field;
    const char* typed;
    std::string said;
  };
  const std::vector<Refusal> refusals = {
      {"octave 4", [](TGUITARSETTINGS* s) { return s->MemoID101; }, "4", range(-3, 3)},
      {"base channel 12", [](TGUITARSETTINGS* s) { return s->MemoID105; }, "12", range(1, 11)},
      {"octave x", [](TGUITARSETTINGS* s) { return s->MemoID101; }, "x", PS(31)},
      {"string H4", [](TGUITARSETTINGS* s) { return s->Tuning[0]; }, "H4", PS(35)},
  };
  for (const Refusal& r : refusals) {
    std::string said;
    bool open = false, focused = false;
    answers.push_back([&](QDialog* d) {
      auto* s = dynamic_cast<TGUITARSETTINGS*>(d);
      if (!s) {
        d->reject();
        return;
      }
      QLineEdit* field = r.field(s);
      field->setText(r.typed);
      answers.push_front([&](QDialog* box) {
        said = test::BoxText(box).toStdString();
        box->reject();
      });
      s->OK->click();
      open = s->isVisible();
      focused = s->focusWidget() == field;
      s->Cancel->click();
    });
    Click(v->OptionsButton);
    EXPECT_EQ(said, r.said) << r.what;
    EXPECT_TRUE(open) << r.what;
    EXPECT_TRUE(focused) << r.what;
  }
  EXPECT_EQ(Ini.GuitarOctave, 0);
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
  Song.TrackVars->Channel[1] = 3;
  Song.TrackVars->Port[1] = 1;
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
  // A click on the bar above its handle (a page up) and a key (a step up)
  // bend for as long as they last and spring back with their release.
  const struct {
    const char* what;
    std::function<void()> press, release;
    std::vector<uint8_t> bent;
  } ends[] = {
      {"a click on the bar", [w] { QTest::mousePress(w->BendScrollBar, Qt::LeftButton, {}, QPoint(12, 30)); },
       [w] { QTest::mouseRelease(w->BendScrollBar, Qt::LeftButton, {}, QPoint(12, 30)); }, {0xE2, 0x00, 0x48}},
      {"the up key", [w] { QTest::keyPress(w->BendScrollBar, Qt::Key_Up); },
       [w] { QTest::keyRelease(w->BendScrollBar, Qt::Key_Up); }, {0xE2, 0x01, 0x40}},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.what);
    ClearHeard();
    end.press();
    ASSERT_TRUE(WaitFor([] { return !HeardOf(0xE0).empty(); }, 5000));
    EXPECT_EQ(HeardOf(0xE0).front(), end.bent);
    end.release();
    ASSERT_TRUE(WaitFor([w] { return w->Value() == 8192; }, 5000)) << w->Value();
    ASSERT_TRUE(WaitFor([] { return HeardOf(0xE0).back() == std::vector<uint8_t>{0xE2, 0x00, 0x40}; }, 5000));
  }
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
  Song.TrackVars->Channel[1] = 0;
  ClearHeard();
  w->BendScrollBar->setValue(127 - 90);
  ASSERT_TRUE(WaitFor([] { return !HeardOf(0xB0).empty(); }, 5000));
  EXPECT_EQ(HeardOf(0xB0).front()[0], 0xB0);
  w->OK->click();
  Pump();
  EXPECT_EQ(TRealtimeControl::Instance, nullptr);
}

// Pixels of a colour inside a rectangle of the board's picture.
int PixelsOf(const QImage& img, const TRectI& r, const QColor& c) {
  int n = 0;
  for (int y = std::max(0, r.Top); y < std::min(img.height(), r.Bottom); ++y)
    for (int x = std::max(0, r.Left); x < std::min(img.width(), r.Right); ++x)
      if (img.pixelColor(x, y).rgb() == c.rgb()) ++n;
  return n;
}

TEST_F(GuitarEndToEnd, GuideNotesFromTheSettingsDrawTheKeysScale) {
  ASSERT_TRUE(StartUp());
  TGuitarView* v = ShowView();
  ASSERT_NE(v, nullptr);
  TGuitarWindow* g = v->GuitarWindow;
  // By default both guide positions show: in C, Aeolian at 5 and Phrygian at 12.
  EXPECT_EQ(g->GuideMark(1, 5), 2);
  EXPECT_EQ(g->GuideMark(1, 12), 1);
  answers.push_back([](QDialog* d) {
    auto* s = dynamic_cast<TGUITARSETTINGS*>(d);
    if (!s) {
      d->reject();
      return;
    }
    EXPECT_TRUE(s->AeolianCheckBox->isChecked());
    s->PhrygianCheckbox->setChecked(false);
    s->UseIndexFingerCheckBox->setChecked(true);
    s->NoteNamesCombo->setCurrentIndex(3);  // every scale tone named
    s->OK->click();
  });
  Click(v->OptionsButton);
  ASSERT_TRUE(answers.empty());
  // A new song is in C: the Aeolian position 5, frets 4..9.
  EXPECT_EQ(g->GuideMark(2, 5), 1) << "E, a chord tone";
  EXPECT_EQ(g->GuideMark(2, 6), 2) << "F, a scale tone";
  EXPECT_EQ(g->GuideMark(1, 8), 1) << "C, the root";
  EXPECT_EQ(g->GuideMark(3, 4), 2) << "the index finger's fret";
  EXPECT_EQ(g->GuideMark(1, 12), 0) << "the Phrygian position is off";
  const QImage img = g->grab().toImage();
  const auto& rects = g->Geometry().NoteRect;
  EXPECT_GT(PixelsOf(img, rects[2][5], QColor(255, 0, 255)), 0) << "a chord tone is ringed in magenta";
  EXPECT_GT(PixelsOf(img, rects[1][8], QColor(255, 0, 0)), 0) << "the root in red";
  EXPECT_GT(PixelsOf(img, rects[2][6], QColor(128, 128, 128)), 0) << "another scale tone in grey";
  EXPECT_EQ(PixelsOf(img, rects[2][12], QColor(255, 0, 255)), 0);
  // Its name is written in white inside the ring.
  const TRectI inner{rects[2][5].Left + rects[2][5].Width() / 4, rects[2][5].Top + rects[2][5].Height() / 4,
                     rects[2][5].Right - rects[2][5].Width() / 4, rects[2][5].Bottom - rects[2][5].Height() / 4};
  EXPECT_GT(PixelsOf(img, inner, QColor(255, 255, 255)), 0);
  test::SaveScreenshot(v, "guitar_guide_notes");
  // Names off: the ring stays, the name goes.
  answers.push_back([](QDialog* d) {
    auto* s = dynamic_cast<TGUITARSETTINGS*>(d);
    if (!s) {
      d->reject();
      return;
    }
    s->NoteNamesCombo->setCurrentIndex(0);
    s->OK->click();
  });
  Click(v->OptionsButton);
  const QImage plain = g->grab().toImage();
  EXPECT_EQ(PixelsOf(plain, inner, QColor(255, 255, 255)), 0);
  EXPECT_GT(PixelsOf(plain, rects[2][5], QColor(255, 0, 255)), 0);
  MainOptions.SetBool(GuitarOpt::PhrygianGuides, true);
  MainOptions.SetByte(GuitarOpt::NoteNames, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The track's note-ons as (tick, channel 1..16, note).
std::vector<std::tuple<int, int, int>> NotesOf(int track) {
  std::vector<std::tuple<int, int, int>> out;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) out.emplace_back(e->TimeStamp, (e->EventType & 0x0F) + 1, e->ByteB);
  return out;
}

TEST_F(GuitarEndToEnd, NtMovesTheRedNoteToTheNextStringAndARefusedUndoChangesNothing) {
  ASSERT_TRUE(StartUp());
  const int track = OpenSong();
  ASSERT_GT(track, 0);
  TGuitarView* v = ShowView();
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->NtPlusBtn->isEnabled());
  ASSERT_TRUE(form->EditWindows.List(TEditWindowKind::Staff).Windows.empty());
  // Without a notation window, Nt+ opens one, then lights the first chord by
  // one chord step and moves it: the chord becomes its highest note, kept on its string 1.
  Trigger(form->MenuRewind);
  ClearGuitarStepping();
  Song.TrackEventCursors[track] = Song.TrackEventHeads[track];
  Click(v->NtPlusBtn);
  ASSERT_EQ(form->EditWindows.List(TEditWindowKind::Staff).Windows.size(), 1u);
  const int ppq = Song.TempoVars->PPQ;
  auto notes = NotesOf(track);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.front(), std::make_tuple(0, 11, 67));
  EXPECT_EQ(notes.size(), 5u) << "the chord's other note is gone";
  EXPECT_TRUE(Song.SongModified);

  // One chord step on: the lone note 55 of string 4 (channel 14) at beat 3 is lit.
  Click(v->ForwardGroupBtn);
  const auto lit = [track] {
    return TGuitarView::Notation.Highlighted ? TGuitarView::Notation.Highlighted(track) : std::vector<EvPntr>{};
  };
  ASSERT_TRUE(WaitFor([&] {
    const auto l = lit();
    return l.size() == 1 && l.front()->ByteB == 55;
  }, 5000));
  // Nt+ puts it on string 5 (channel 15, fret 10); Nt- back on string 4.
  Click(v->NtPlusBtn);
  notes = NotesOf(track);
  EXPECT_NE(std::find(notes.begin(), notes.end(), std::make_tuple(2 * ppq, 15, 55)), notes.end());
  EXPECT_EQ(std::find(notes.begin(), notes.end(), std::make_tuple(2 * ppq, 14, 55)), notes.end());
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 2 * ppq);
  ASSERT_TRUE(WaitFor([&] {
    const auto l = lit();
    return l.size() == 1 && (l.front()->EventType & 0x0F) == 14;
  }, 5000)) << "the moved note is lit again";
  EXPECT_TRUE(WaitFor([v] { return v->GuitarWindow->NoteShown(5, 10); }, 5000)) << "and shown on its new string";
  Click(v->NtMinusBtn);
  notes = NotesOf(track);
  EXPECT_NE(std::find(notes.begin(), notes.end(), std::make_tuple(2 * ppq, 14, 55)), notes.end());
  // Undo takes the last move back: the note is on string 5 again.
  EXPECT_NE(form->MenuUndo->text().toStdString().find("Nt"), std::string::npos) << form->MenuUndo->text().toStdString();
  Trigger(form->MenuUndo);
  notes = NotesOf(track);
  EXPECT_NE(std::find(notes.begin(), notes.end(), std::make_tuple(2 * ppq, 15, 55)), notes.end());
  EXPECT_EQ(std::find(notes.begin(), notes.end(), std::make_tuple(2 * ppq, 14, 55)), notes.end());
  Trigger(form->MenuRewind);
  ClearGuitarStepping();
  Song.TrackEventCursors[track] = Song.TrackEventHeads[track];
  Click(v->ForwardGroupBtn);
  Click(v->ForwardGroupBtn);
  ASSERT_TRUE(WaitFor([&] {
    const auto l = lit();
    return l.size() == 1 && (l.front()->EventType & 0x0F) == 14;
  }, 5000));

  // Nt+ with a refused undo level: the song stays as it was.
  std::vector<std::tuple<int, int, int, int>> before;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e->next) before.emplace_back(e->TimeStamp, e->EventType, e->ByteB, e->ByteC);
  const int32_t total = TotalEventCount;
  AnswerBox(QMessageBox::Ok);
  SetEventPoolFailAfter(0);
  Click(v->NtPlusBtn);
  SetEventPoolFailAfter(-1);
  std::vector<std::tuple<int, int, int, int>> after;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e->next) after.emplace_back(e->TimeStamp, e->EventType, e->ByteB, e->ByteC);
  EXPECT_EQ(after, before);
  EXPECT_EQ(TotalEventCount, total);
  answers.clear();
  // Nt- on a note no guitar string reaches, lit by chord steps: message 5343.
  ASSERT_NE(InsertEvent(track, 0x90, 100, 90, 15 * ppq, 10, false), nullptr);
  for (int i = 0; i < 8 && !(lit().size() == 1 && lit().front()->ByteB == 100); ++i) {
    Click(v->ForwardGroupBtn);
    WaitFor([&] { return !lit().empty() && lit().front()->TimeStamp == Song.TimeVars->CurrentTick.load(); }, 2000);
  }
  ASSERT_TRUE(WaitFor([&] { return lit().size() == 1 && lit().front()->ByteB == 100; }, 5000));
  AnswerBox(QMessageBox::Ok);
  Click(v->NtMinusBtn);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(PS(5343)), std::string::npos) << boxes.back();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(GuitarEndToEnd, GroupStepMessagesReachTheViewsChordSteps) {
  ASSERT_TRUE(StartUp());
  const int track = OpenSong();
  ASSERT_GT(track, 0);
  TGuitarView* v = ShowView();
  ASSERT_NE(v, nullptr);
  Trigger(form->MenuRewind);
  ClearGuitarStepping();
  Song.TrackEventCursors[track] = Song.TrackEventHeads[track];
  ClearHeard();
  // WM_USER+23 steps forward a chord, as "->" does: the first chord sounds.
  EXPECT_EQ(SendMessage(MainWindowHandle, WM_USER + 23, static_cast<WPARAM>(track), 0), 1);
  ASSERT_TRUE(WaitFor([] { return Heard().size() >= 2; }, 5000));
  EXPECT_EQ(Heard(), (std::vector<std::pair<int, int>>{{11, 67}, {12, 62}}));
  EXPECT_EQ(SendMessage(MainWindowHandle, WM_USER + 23, static_cast<WPARAM>(track), 0), 1);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 2 * Song.TempoVars->PPQ);
  // WM_USER+24 with the low word 1 backs up silently and answers whether a group was found.
  ClearHeard();
  EXPECT_EQ(SendMessage(MainWindowHandle, WM_USER + 24, static_cast<WPARAM>(track), 1), 1);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(Heard().empty()) << "silent";
  EXPECT_EQ(Song.TrackEventCursors[track]->ByteB, 67);
  EXPECT_EQ(SendMessage(MainWindowHandle, WM_USER + 24, static_cast<WPARAM>(track), 1), 0) << "no group before the first";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(GuitarEndToEnd, ATablatureClickMovesTheRedNoteToTheStringAndStepsOn) {
  ASSERT_TRUE(StartUp());
  ASSERT_GT(OpenSong(), 0);
  // A MIDI guitar track: its notes lie on the string channels 11 and 12 only.
  int track = 1;
  while (track < kSongTrackCount && Song.TrackEventHeads[track]) ++track;
  Song.TrackVars->TrackType[track] = 1;
  const std::vector<std::pair<uint8_t, uint8_t>> played = {{10, 64}, {11, 60}, {10, 67}, {11, 62}, {10, 65}, {11, 59}};
  for (size_t i = 0; i < played.size(); ++i)
    ASSERT_NE(InsertEvent(track, static_cast<uint8_t>(0x90 + played[i].first), played[i].second, 100,
                          static_cast<int32_t>(i) * Song.TempoVars->PPQ, 100, false),
              nullptr);
  ChangeCurrentTrack(track);
  Pump();
  const uint8_t autoTab = NotationVars.AutoTabGuitarTracks;
  NotationVars.AutoTabGuitarTracks = 1;
  TGuitarView* v = ShowView();
  ASSERT_NE(v, nullptr);
  Trigger(Item("NotationToolButton"));
  const auto& staff = form->EditWindows.List(TEditWindowKind::Staff).Windows;
  ASSERT_EQ(staff.size(), 1u);
  TStaffWindow* w = TStaffWindow::FromHandle(staff.front());
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->TrackNumber, track);
  w->SetToNotationMode(2);
  w->RenderBackBuffer();
  ASSERT_TRUE(w->FNShowTablature()) << "a MIDI guitar track shows its tablature";
  // ">" lights the first note (64 on string 1) in red.
  Trigger(form->MenuRewind);
  ClearGuitarStepping();
  Song.TrackEventCursors[track] = Song.TrackEventHeads[track];
  Click(v->ForwardBtn);
  ASSERT_TRUE(WaitFor([w, track] { return w->SustainedNoteArray[track][64] != nullptr; }, 5000));
  ClearHeard();
  // A click on string 3's line of the tablature: the note goes to string 3
  // (channel 13) and the view steps on to the next note.
  const int x = w->GridArray[1][3];
  const int y = w->TabStringY(3) - w->VPos;
  w->ActivationTime = 0;
  w->LButtonDown(x, y, Qt::NoModifier);
  w->LButtonUp(x, y, Qt::NoModifier);
  EXPECT_EQ(Song.TrackEventHeads[track]->ByteB, 64);
  EXPECT_EQ((Song.TrackEventHeads[track]->EventType & 0x0F) + 1, 13);
  EXPECT_TRUE(Song.SongModified);
  ASSERT_TRUE(WaitFor([] { return !Heard().empty(); }, 5000));
  EXPECT_EQ(Heard().back(), (std::pair<int, int>{12, 60})) << "the next note sounds";
  EXPECT_TRUE(WaitFor([w, track] { return w->SustainedNoteArray[track][60] != nullptr; }, 5000));
  // With no note sounding, a click on a string chooses it for the next note
  // inserted on the staff; a note the string cannot reach goes in with message 5942.
  SendMessage(w->Handle, WM_USER, 0, 0);
  for (EvPntr e : w->SustainedNoteArray[track]) ASSERT_EQ(e, nullptr);
  const auto insertOnString = [&](int string, int peg) -> EvPntr {
    const int sy = w->TabStringY(string) - w->VPos;
    w->LButtonDown(x, sy, Qt::NoModifier);
    w->LButtonUp(x, sy, Qt::NoModifier);
    EXPECT_EQ(StaffWin.ChosenGuitarString, string);
    const int nx = w->GridArray[0][peg];
    const int ny = w->StaffTop[0] + w->StaffHeight - static_cast<int>(10 * w->NoteDistance) - w->VPos;
    std::set<EvPntr> before;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e->next) before.insert(e);
    w->LButtonDown(nx, ny, Qt::NoModifier);
    w->LButtonUp(nx, ny, Qt::NoModifier);
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e->next)
      if (!before.count(e) && (e->EventType & 0xF0) == 0x90) {
        EXPECT_EQ((e->EventType & 0x0F) + 1, Ini.BaseChannel + string - 1) << "note " << int(e->ByteB);
        return e;
      }
    return nullptr;
  };
  FlashMessageLog.clear();
  EXPECT_NE(insertOnString(2, 5), nullptr) << "string 2 takes channel 12";
  EXPECT_TRUE(FlashMessageLog.empty()) << FlashMessageLog.front();
  EXPECT_NE(insertOnString(6, 7), nullptr) << "string 6 takes channel 16";
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find(PS(5942)), std::string::npos) << FlashMessageLog.front();
  NotationVars.AutoTabGuitarTracks = autoTab;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A real song: the violin part of a string quartet demo exported to MIDI by
// the notation program of the Debian package, its notes free of strings
// (channel 1), played on the guitar board with the hand at "All".
TEST_F(GuitarEndToEnd, ARealSongsPartPlaysOntoTheBoard) {
  const std::string song = std::string(VX_FIXTURES_DIR) + "/guitar/dynamic_strings.mid";
  ASSERT_TRUE(std::filesystem::exists(song));
  ASSERT_TRUE(StartUp());
  AnswerFile(song);
  Trigger(form->MenuOpen);
  // The part with the most notes.
  int track = 0, most = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    int n = 0;
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e->next) n += (e->EventType & 0xF0) == 0x90;
    if (n > most) {
      most = n;
      track = t;
    }
  }
  ASSERT_GT(track, 0);
  ChangeCurrentTrack(track);
  Pump();
  TGuitarView* v = ShowView();
  ASSERT_NE(v, nullptr);
  TGuitarWindow* g = v->GuitarWindow;
  Trigger(form->MenuRewind);
  Trigger(form->MenuPlay);
  // A free note shows on every string that reaches it: several marks at once.
  EXPECT_TRUE(WaitFor([g] { return g->ShownCount() >= 2; }, 15000));
  test::SaveScreenshot(v, "guitar_view_demo_song");
  Stop();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Open of a score whose tablature part names its staff tuning: the
// tuning becomes the fretboard's, and the open guitar view lays itself out
// for it at once.
TEST_F(GuitarEndToEnd, AScoresTablatureTuningReachesTheOpenGuitarView) {
  ASSERT_TRUE(StartUp());
  TGuitarView* v = ShowView();
  ASSERT_NE(v, nullptr);
  MainOptions.SetByte(MainOpt::GuitarTuningType, 0);
  SendMessage(MainWin.GuitarWindowHandle, WM_USER + 6, 1, 0);
  ASSERT_EQ(v->GuitarWindow->Board().Index, 0);
  // Drop D, lowest string first.
  std::string lines;
  const char* const steps[6][2] = {{"D", "2"}, {"A", "2"}, {"D", "3"}, {"G", "3"}, {"B", "3"}, {"E", "4"}};
  for (int i = 0; i < 6; ++i)
    lines += "<staff-tuning line=\"" + std::to_string(i + 1) + "\"><tuning-step>" + steps[i][0] +
             "</tuning-step><tuning-octave>" + steps[i][1] + "</tuning-octave></staff-tuning>";
  const std::string score = test::MakeTempDir("guitar_xml") + "dropd.xml";
  {
    std::ofstream out(score);
    out << "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P1\"><part-name>Gtr</part-name>"
           "</score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions>"
           "<staff-details><staff-lines>6</staff-lines>"
        << lines
        << "</staff-details></attributes><note><pitch><step>D</step><octave>2</octave></pitch><duration>4</duration>"
           "</note></measure></part></score-partwise>";
  }
  AnswerFile(score);
  answers.push_back([](QDialog* d) {
    auto* load = qobject_cast<TLoadXMLDialog*>(d);
    if (!load) {
      d->reject();
      return;
    }
    for (QPushButton* b : load->findChildren<QPushButton*>())
      if (b->text().remove('&') == "OK") b->click();
  });
  Trigger(form->MenuOpen);
  EXPECT_TRUE(answers.empty());
  const int stored = MainOptions.GetByte(MainOpt::GuitarTuningType);
  EXPECT_NE(stored, 0);
  EXPECT_EQ(v->GuitarWindow->Board().Index, FretboardIndex(stored));
  MainOptions.SetByte(MainOpt::GuitarTuningType, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(GuitarEndToEnd, ALoadedSongsKeyNamesTheOpenStrings) {
  // A song in F (one flat): a key-signature event and one note.
  const std::string song = test::MakeTempDir("guitar_key") + "in_f.mid";
  {
    const std::string track("\x00\xFF\x59\x02\xFF\x00\x00\x90\x3C\x40\x78\x80\x3C\x00\x00\xFF\x2F\x00", 18);
    std::ofstream out(song, std::ios::binary);
    out << std::string("MThd\0\0\0\6\0\0\0\1\0\x78", 14) << "MTrk" << std::string("\0\0\0", 3)
        << static_cast<char>(track.size()) << track;
  }
  ASSERT_TRUE(StartUp());
  TGuitarView* v = ShowView();
  ASSERT_NE(v, nullptr);
  // A tuning whose first string is D#4 / Eb4, shown in a sharp key.
  GuitarTuning[1] = 63;
  SendMessage(MainWin.GuitarWindowHandle, WM_USER + 3, 0, 0);
  ASSERT_EQ(SongKeySig, 0);
  ASSERT_EQ(v->GuitarWindow->OpenStringText(1).toStdString(), "D#");
  AnswerFile(song);
  Trigger(form->MenuOpen);
  ASSERT_EQ(SongKeySig, -1);
  EXPECT_EQ(v->GuitarWindow->OpenStringText(1).toStdString(), "Eb") << "the loaded song's key names the open string";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace guitar_e2e
}  // namespace vx
