// The main window's keyboard strip in the program started through its own
// start-up, offscreen, with MIDI capture: Play clears it, the notes the
// engine plays light their keys as the notification drain hands them over
// (and release them), the drum channel stays dark in the all-notes mode, a
// click on a key sounds it on the current track, and Options hides the strip.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <QToolBar>
#include <functional>

#include "core/folders.h"
#include "core/ui/controls/piano_control.h"
#include "mainwindow/ui/main_form_piano.h"
#include "notation/engine/notation_settings.h"
#include "platform/devices/midi.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "views/performance/ui/big_sizeable_piano.h"
#include "views/performance/ui/piano_settings_dialog.h"
#include <fstream>
#include <sstream>
#include "settings/port_setup.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"

namespace vx {
namespace {

class PianoKeyboardEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    Ini.DrumChannel = 10;
    Ini.PianoDisplayMode = 1;
    Ini.PianoVisible = 1;
    ProgramTest::TearDown();
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  QColor Marker(int note) {
    QImage img(form->PIANO1->size(), QImage::Format_RGB32);
    form->PIANO1->render(&img);
    return img.pixelColor(TPIANO::MarkerRect(note - form->PIANO1->LowestPianoNote).center());
  }
};

TEST_F(PianoKeyboardEndToEnd, PlayedNotesLightTheirKeysAndPlayClearsThem) {
  ASSERT_TRUE(StartUp());
  ASSERT_NE(form->PIANO1, nullptr);
  ASSERT_TRUE(form->PianoBar->isVisible());
  TPIANO* piano = form->PIANO1;
  // The keyboard's range follows the main window's width: under 1,120
  // pixels it starts at C1 with eight octaves.
  ASSERT_LT(form->width(), 1120);
  EXPECT_EQ(piano->LowestPianoNote, 24);
  EXPECT_EQ(piano->width(), 8 * TPIANO::OctavePicture().width());
  // Track 1: E4 held from 1 s to 3 s on channel 1; track 2: a drum note on
  // channel 10 at the same time (120 BPM: a second is two beats of the
  // song's PPQ, 120 in a new song).
  Song.TrackVars->TrackType[1] = Song.TrackVars->TrackType[2] = 1;
  Song.TrackVars->PlayState[1] = Song.TrackVars->PlayState[2] = 2;
  const int32_t second = 2 * Song.TempoVars->PPQ;
  ASSERT_NE(InsertEvent(1, 0x90, 64, 100, second, 2 * second, false), nullptr);
  ASSERT_NE(InsertEvent(2, 0x99, 62, 100, second, 2 * second, false), nullptr);
  Song.TrackVars->CurrentTrack = 1;
  const QColor blank = Marker(64);
  piano->DrawANote(50, 100);
  ASSERT_NE(piano->PianoNoteOn[50], 0u);

  Trigger(form->MenuPlay);
  EXPECT_EQ(piano->PianoNoteOn[50], 0u) << "Play clears the keyboard";
  ASSERT_TRUE(WaitFor([piano] { return piano->PianoNoteOn[64] != 0; })) << "the played note never lit its key";
  EXPECT_EQ(Marker(64), QColor(Qt::blue));
  EXPECT_EQ(piano->PianoNoteOn[62], 0u) << "the drum channel is not shown";
  // The keyboard shown is the small sizeable one: 40 pixels high, its range
  // from C1 as the strip's, its lit key an ellipse in the note's (or the
  // track's) colour.
  TBigSizeablePiano* small = form->BigSizeablePiano1;
  ASSERT_NE(small, nullptr);
  EXPECT_TRUE(small->isVisible());
  EXPECT_FALSE(piano->isVisible()) << "the older strip stays hidden";
  EXPECT_EQ(small->height(), 40);
  EXPECT_EQ(small->LowestNote, 24);
  EXPECT_EQ(small->OuterNoteRectArray[24].width(), 20) << "140 pixels an octave";
  EXPECT_NE(small->BigPianoNoteOn[64], 0u);
  {
    QImage img(small->size(), QImage::Format_RGB32);
    small->render(&img);
    // Beside the key's text (its track number), inside the ellipse.
    const QRect lit = small->NoteRectArray[64];
    const QColor want =
        MainOptions.GetBool(PianoOpt::PianoColorsByTrack) ? TBigSizeablePiano::TrackColor(1) : QColor(Qt::blue);
    EXPECT_EQ(img.pixelColor(lit.left() + 4, lit.center().y()), want);
    EXPECT_EQ(img.pixelColor(small->OuterNoteRectArray[61].center()), QColor(Qt::black)) << "an unlit black key";
  }
  test::SaveScreenshot(form.get(), "main_window_keyboard_lit");
  ASSERT_TRUE(WaitFor([piano] { return piano->PianoNoteOn[64] == 0; })) << "the note-off never released the key";
  EXPECT_EQ(Marker(64), blank);
  Trigger(form->MenuStop);
  WaitFor([] { return !Song.Switches->ClockRunning.load(); });

  // Options > Hide Piano hides the strip; the same item shows it again.
  Trigger(form->MenuHidePiano);
  EXPECT_FALSE(form->PianoBar->isVisible());
  Trigger(form->MenuHidePiano);
  EXPECT_TRUE(form->PianoBar->isVisible());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A transposed track lights the key it sounds on, folded into the keyboard
// by octaves as the engine sends it, not the key written in the song.
TEST_F(PianoKeyboardEndToEnd, TransposedTracksLightTheKeysHeard) {
  ASSERT_TRUE(StartUp());
  TPIANO* piano = form->PIANO1;
  ASSERT_NE(piano, nullptr);
  const struct {
    uint8_t written;
    int8_t transpose;
    uint8_t heard;
  } cases[] = {{64, 5, 69}, {64, -7, 57}, {110, 24, 122}, {15, -24, 3}};
  const int32_t second = 2 * Song.TempoVars->PPQ;
  for (int i = 0; i < 4; ++i) {
    const int t = i + 1;
    Song.TrackVars->TrackType[t] = 1;
    Song.TrackVars->PlayState[t] = 2;
    Song.TrackVars->Transpose[t] = cases[i].transpose;
    ASSERT_NE(InsertEvent(t, 0x90, cases[i].written, 100, second / 2, 2 * second, false), nullptr);
  }
  Trigger(form->MenuPlay);
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& c : cases)
      if (piano->PianoNoteOn[c.heard] == 0) return false;
    return true;
  })) << "a transposed note never lit the key it sounds on";
  for (const auto& c : cases) EXPECT_EQ(piano->PianoNoteOn[c.written], 0u) << "written key " << int(c.written);
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& c : cases)
      if (piano->PianoNoteOn[c.heard] != 0) return false;
    return true;
  })) << "the note-offs never released the keys";
  Trigger(form->MenuStop);
  WaitFor([] { return !Song.Switches->ClockRunning.load(); });
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The display mode "Current Track" shows only the current track's notes; a
// click on a key sends the note on the current track's channel.
TEST_F(PianoKeyboardEndToEnd, CurrentTrackModeAndAClickSoundsTheKey) {
  ASSERT_TRUE(StartUp());
  TPIANO* piano = form->PIANO1;
  ASSERT_NE(piano, nullptr);
  Song.TrackVars->TrackType[1] = Song.TrackVars->TrackType[2] = 1;
  Song.TrackVars->CurrentTrack = 2;
  Ini.PianoDisplayMode = 0;
  ShowKeyboardNote(1, 0x90, 60, 100);
  EXPECT_EQ(piano->PianoNoteOn[60], 0u);
  ShowKeyboardNote(2, 0x90, 61, 100);
  EXPECT_NE(piano->PianoNoteOn[61], 0u);
  ShowKeyboardNote(2, 0x80, 61, 64);
  EXPECT_EQ(piano->PianoNoteOn[61], 0u) << "a note-off releases the key";
  Ini.PianoDisplayMode = 1;
  ShowKeyboardNote(1, 0x90, 60, 100);
  EXPECT_NE(piano->PianoNoteOn[60], 0u);

  // A click on the first C of the strip: note-on and note-off with velocity
  // 0 on track 2's channel 5 reach its port.
  Song.TrackVars->Channel[2] = 5;
  const auto mouse = [piano](QEvent::Type t) {
    const QPointF at(5, 30);
    QMouseEvent e(t, at, piano->mapToGlobal(at), Qt::LeftButton,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(piano, &e);
  };
  MidiRescanDevices();
  const int device = FindMidiOutDevice("Capture Out 1");
  ASSERT_GE(device, 0);
  Song.TrackVars->Port[2] = 1;
  ClearCapturedMidiOut(device);
  const uint8_t key = piano->LowestPianoNote;
  mouse(QEvent::MouseButtonPress);
  EXPECT_EQ(PianoClickNote, key);
  mouse(QEvent::MouseButtonRelease);
  const std::vector<std::vector<uint8_t>> want = {{0x94, key, 127}, {0x94, key, 0}};
  std::vector<std::vector<uint8_t>> got;
  WaitFor([&] {
    got.clear();
    for (const auto& r : CapturedMidiOut(device))
      if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xE0) == 0x80) got.push_back(r.Bytes);
    return got.size() >= 2;
  }, 5000);
  EXPECT_EQ(got, want);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The keyboard colours a note by where it comes from: the wave track's
// notes brown, the left hand of a hand split (channel 8) red, others blue.
TEST_F(PianoKeyboardEndToEnd, NotesAreColouredByTheirTrackAndHand) {
  ASSERT_TRUE(StartUp());
  TPIANO* piano = form->PIANO1;
  ASSERT_NE(piano, nullptr);
  Ini.PianoDisplayMode = 1;
  struct Case {
    const char* what;
    int8_t waveTrack;
    uint8_t handSplitting;
    uint8_t status;
    QColor colour;
  };
  const Case cases[] = {
      {"an ordinary note", -1, 0, 0x90, QColor(Qt::blue)},
      {"a note of the wave track", 3, 0, 0x90, QColor(128, 64, 0)},
      {"the left hand of a hand split", -1, 1, 0x97, QColor(Qt::red)},
      {"channel 8 without hand splitting", -1, 0, 0x97, QColor(Qt::blue)},
  };
  const int8_t waveTrack = WaveTrack;
  const uint8_t handSplitting = HandSplitting;
  Song.TrackVars->Channel[3] = 0;  // the notes keep their own channels
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaveTrack = c.waveTrack;
    HandSplitting = c.handSplitting;
    ShowKeyboardNote(3, c.status, 60, 100);
    EXPECT_EQ(QColor(piano->PianoNoteOn[60]), c.colour);
    Pump();
    EXPECT_EQ(Marker(60), c.colour);
    ShowKeyboardNote(3, static_cast<uint8_t>(c.status - 0x10), 60, 0);
  }
  WaveTrack = waveTrack;
  HandSplitting = handSplitting;
  EXPECT_TRUE(unexpected.empty());
}

// Options > Piano Settings: a height below 25 is refused with a box and the
// dialog stays open; OK stores the values and the settings file; the all-notes
// mode with drum channel 0 then shows the drum channel's notes too; Cancel
// changes nothing.
TEST_F(PianoKeyboardEndToEnd, PianoSettingsDialogSetsTheNotesTheKeyboardShows) {
  ASSERT_TRUE(StartUp());
  TPIANO* piano = form->PIANO1;
  ASSERT_NE(piano, nullptr);
  ASSERT_NE(form->MenuPianoSettings, nullptr);
  std::vector<std::string> errors;
  bool stayedOpen = false;
  answers.push_back([&](QDialog* d) {
    auto* dlg = dynamic_cast<TPIANOSETTINGS*>(d);
    if (!dlg) return d->reject();
    dlg->RadioButtonID102->setChecked(true);
    dlg->MemoID103->setText("0");
    dlg->BigPianoCheckBox->setChecked(true);
    dlg->HeightMemo->setText("24");
    dlg->OctavesMemo->setText("7");
    dlg->ShowCombo->setCurrentIndex(2);
    dlg->CheckBox1->setChecked(true);
    dlg->OK->click();  // the box below answers inside
    stayedOpen = dlg->isVisible();
    dlg->HeightMemo->setText("25");
    dlg->OK->click();
  });
  answers.push_back([&](QDialog* d) {
    errors.push_back(test::BoxText(d).toStdString());
    Press(d, QMessageBox::Ok);
  });
  Trigger(form->MenuPianoSettings);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Number is out of range. The number should be between 25 and ", 0), 0u) << errors[0];
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(Ini.PianoDisplayMode, 1);
  EXPECT_EQ(Ini.DrumChannel, 0);
  EXPECT_EQ(MainOptions.GetInt32(PianoOpt::PianoHeight), 25);
  EXPECT_EQ(MainOptions.GetByte(PianoOpt::PianoOctaves), 7);
  EXPECT_EQ(MainOptions.GetByte(PianoOpt::MiniPiano), 0);
  EXPECT_EQ(MainOptions.GetByte(PianoOpt::PianoKeyText), 2);
  EXPECT_EQ(MainOptions.GetByte(PianoOpt::PianoColorsByTrack), 1);
  std::ifstream ini(SettingsFolder + GetIniFileName());
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("DrumChannel=0"), std::string::npos);
  // The sizeable keyboard took the strip's place: 25 pixels high, 7 octaves.
  TBigSizeablePiano* big = form->BigSizeablePiano1;
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(big->isVisible());
  EXPECT_FALSE(piano->isVisible());
  EXPECT_EQ(big->height(), 25);
  EXPECT_EQ(big->LowestNote, 24);
  EXPECT_EQ(big->HighestNote, 107);
  // Drum channel 0: every channel's notes light their keys, channel 10's too.
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->Channel[1] = 0;
  ShowKeyboardNote(1, 0x99, 62, 100);
  EXPECT_NE(piano->PianoNoteOn[62], 0u);
  EXPECT_NE(big->BigPianoNoteOn[62], 0u);
  ShowKeyboardNote(1, 0x89, 62, 0);
  EXPECT_EQ(big->BigPianoNoteOn[62], 0u);

  // Cancel leaves every value as it was.
  answers.push_back([](QDialog* d) {
    auto* dlg = dynamic_cast<TPIANOSETTINGS*>(d);
    if (!dlg) return d->reject();
    EXPECT_TRUE(dlg->RadioButtonID102->isChecked());
    EXPECT_EQ(dlg->OctavesMemo->text(), "7");
    dlg->CurrentTrack->setChecked(true);
    dlg->MemoID103->setText("10");
    dlg->Cancel->click();
  });
  Trigger(form->MenuPianoSettings);
  EXPECT_EQ(Ini.PianoDisplayMode, 1);
  EXPECT_EQ(Ini.DrumChannel, 0);
  // Back to the strip.
  answers.push_back([](QDialog* d) {
    auto* dlg = dynamic_cast<TPIANOSETTINGS*>(d);
    if (!dlg) return d->reject();
    dlg->BigPianoCheckBox->setChecked(false);
    dlg->OK->click();
  });
  Trigger(form->MenuPianoSettings);
  EXPECT_TRUE(TBigSizeablePiano::Small());
  EXPECT_TRUE(big->isVisible()) << "the small keyboard is the sizeable one in its other mode";
  EXPECT_FALSE(piano->isVisible());
  EXPECT_EQ(big->height(), 40);
  answers.clear();
}

}  // namespace
}  // namespace vx
