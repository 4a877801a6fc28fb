// The TranzPort surface through its stand-in: a capture output and a loopback
// input both named with "TranzPort". The program's own start-up finds it;
// what the surface "sends" is fed into the loopback input and reaches the
// program through the engine's ring, as a real surface's messages do.
#include <QLabel>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "mixer/mixer_events.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "core/ui/alerter_form.h"
#include "core/ui/message_boxes.h"
#include "editing/ui/entry_dialogs.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/tool_bars.h"
#include "mainwindow/ui/tranzport.h"
#include "platform/devices/midi.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "views/tracks/ui/arranger_window.h"
#include "transport/transport.h"
#include "song/marker_edit.h"
#include "song/marker_list.h"
#include "song/mixer_table.h"
#include "song/song_notice.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "views/midi/ui/marker_form.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {
namespace {

using Bytes = std::vector<uint8_t>;

std::string Line(const Bytes& sysex) { return std::string(sysex.begin() + 7, sysex.end() - 1); }

TEST(TranzportDisplayMessage, TwentyCellsOfPrintableAsciiAfterTheHeader) {
  struct TCase {
    uint8_t Cell;
    const char* Text;
    const char* Shown;
  } cases[] = {
      {0, "Song", "Song                "},
      {20, "120 Tr=3 V=100 P=1", "120 Tr=3 V=100 P=1  "},
      {0, "Caf\xC3\xA9 \xE2\x99\xAA Tab\there", "Caf    Tab here     "},  // accented, a note sign, a tab
      {0, "123456789012345678901234", "12345678901234567890"},
  };
  for (const TCase& c : cases) {
    const Bytes m = TranzportDisplayMessage(c.Cell, c.Text);
    ASSERT_EQ(m.size(), 28u);
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 7), (Bytes{0xF0, 0x00, 0x01, 0x40, 0x10, 0x00, c.Cell}));
    EXPECT_EQ(m.back(), 0xF7);
    EXPECT_EQ(Line(m), c.Shown) << c.Text;
    for (size_t i = 1; i + 1 < m.size(); ++i) EXPECT_LT(m[i], 0x80) << c.Text << " byte " << i;
  }
}

class TranzportEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    setenv("VXW_MIDI_CAPTURE_OUTS", "A,TranzPort Out", 1);
    setenv("VXW_MIDI_LOOPBACK_INS", "TranzPort In", 1);
    MidiRescanDevices();
    ProgramTest::SetUp();
    EnsureFoldersInitialised();
    ini = SettingsFolder + GetIniFileName();
    test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nA\n");
    out = FindMidiOutDevice("TranzPort Out");
    in = FindMidiInDevice("TranzPort In");
  }

  void TearDown() override {
    ProgramTest::TearDown();
    std::error_code ec;
    std::filesystem::remove(ini, ec);
    unsetenv("VXW_MIDI_CAPTURE_OUTS");
    unsetenv("VXW_MIDI_LOOPBACK_INS");
    MidiRescanDevices();
  }

  // The surface sends a message; the program handles it from its ring. A
  // listener subscribed after the main window's counts each handled message,
  // so a busy machine only waits longer.
  static inline std::atomic<int> handled{0};
  TSongNoticeSubscription counting;
  void Surface(Bytes message) {
    if (!counting.Active())
      counting = TSongNoticeSubscription([](const TSongNotice& n) {
        if (n.Kind == kNoticeSurfaceInput) ++handled;
      });
    const int before = handled.load();
    ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), message));
    for (int i = 0; i < 2000 && handled.load() == before; ++i) {
      Pump();
      QThread::msleep(5);
    }
    ASSERT_GT(handled.load(), before) << "the surface message never reached the program";
    Pump();
  }
  void Wheel(uint8_t data) { Surface({0xB0, 60, data}); }
  void Hold(uint8_t note, bool down) { Surface({0x90, note, static_cast<uint8_t>(down ? 127 : 0)}); }

  // The two display lines last written.
  std::pair<std::string, std::string> Display() {
    std::string top, bottom;
    for (const CapturedMidiRec& r : CapturedMidiOut(static_cast<UINT>(out)))
      if (r.Bytes.size() == 28 && r.Bytes[0] == 0xF0) (r.Bytes[6] == 0 ? top : bottom) = Line(r.Bytes);
    return {top, bottom};
  }

  std::string ini;
  int out = -1, in = -1;
};

TEST_F(TranzportEndToEnd, FoundAtStartUpShowsTheSongAndPlaysAndStops) {
  ClearCapturedMidiOut(static_cast<UINT>(out));
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(TranzportConnected());
  const auto [top, bottom] = Display();
  EXPECT_EQ(bottom.substr(0, 9), "120 Tr=1 ") << bottom;
  EXPECT_FALSE(top.empty());

  const std::string midi = test::MakeTempDir("tranzport") + "song.mid";
  const auto bytes = test::SmfTestFile();
  test::WriteFileBytes(midi, std::string(bytes.begin(), bytes.end()));
  AnswerFile(midi);
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  Hold(94, true);  // PLAY
  EXPECT_TRUE(IsPlaying());
  Hold(94, false);
  Hold(93, true);  // STOP
  EXPECT_FALSE(IsPlaying());
}

TEST_F(TranzportEndToEnd, WheelChangesTempoVolumeAndPatchWithinTheirLimits) {
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(TranzportConnected());
  ChaseTempoToTick(0);
  ASSERT_EQ(std::lround(Song.TempoVars->BPM), 120);
  Wheel(3);  // three steps count as one
  EXPECT_EQ(std::lround(Song.TempoVars->BPM), 121);
  Wheel(70);
  EXPECT_EQ(std::lround(Song.TempoVars->BPM), 120);
  EXPECT_EQ(Display().second.substr(0, 4), "120 ");
  InsertTempo(0, false, 500);
  ChaseTempoToTick(0);
  Wheel(1);
  EXPECT_EQ(std::lround(Song.TempoVars->BPM), 500);
  InsertTempo(0, false, 8);
  ChaseTempoToTick(0);
  Wheel(65);
  EXPECT_EQ(std::lround(Song.TempoVars->BPM), 8);

  // SHIFT: the current track's volume by 5, not below 0.
  const int t = Song.TrackVars->CurrentTrack;
  Song.MixerTable.Volume[t] = 3;
  Song.TrackVars->TrackType[t] = 1;
  Song.TrackVars->Channel[t] = 3;
  const int a = FindMidiOutDevice("A");
  ClearCapturedMidiOut(static_cast<UINT>(a));
  Hold(121, true);
  Wheel(65);
  EXPECT_EQ(Song.MixerTable.Volume[t], 0);
  // The change is heard at once: volume 0 on the track's channel.
  // It goes out through the engine, so it is looked for until it arrives.
  bool heard = false;
  for (int i = 0; i < 2000 && !heard; ++i) {
    for (const CapturedMidiRec& r : CapturedMidiOut(static_cast<UINT>(a)))
      heard = heard || r.Bytes == Bytes{0xB2, 7, 0};
    if (!heard) {
      Pump();
      QThread::msleep(5);
    }
  }
  EXPECT_TRUE(heard);
  Wheel(65);
  EXPECT_EQ(Song.MixerTable.Volume[t], 0);
  Hold(121, false);

  // NEXT MARKER: the patch of a MIDI track, down to "no patch".
  Song.TrackVars->TrackType[t] = 1;
  Song.TrackVars->Patch[t] = 0;
  Hold(85, true);
  Wheel(65);
  EXPECT_EQ(Song.TrackVars->Patch[t], -1);
  Hold(85, false);
  const std::string bottom = Display().second;
  EXPECT_EQ(bottom.substr(bottom.find_last_not_of(' ') - 3, 4), "P=--") << bottom;
}

TEST_F(TranzportEndToEnd, InAndOutAnswerTheProgramsOwnYesNoBox) {
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(TranzportConnected());
  for (auto [note, expected] : {std::pair<uint8_t, bool>{87, true}, {88, false}}) {
    answers.push_back([this, note](QDialog* box) {
      QPointer<QDialog> open(box);
      ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x90, note, 127}));
      for (int i = 0; i < 200 && open && open->isVisible(); ++i) {
        Pump();
        QThread::msleep(5);
      }
    });
    EXPECT_EQ(YesNoMessageBox("Continue?"), expected) << int(note);
    Hold(note, false);
  }
}

TEST_F(TranzportEndToEnd, SoloButtonSolosTheSelectedTracksAndClearsThemAgain) {
  ASSERT_TRUE(StartUp());
  Song.TrackVars->Selected[2] = true;
  ClearCapturedMidiOut(static_cast<UINT>(out));
  ASSERT_NE(TArrangerWindow::Instance, nullptr);
  QToolButton* soloButton = TArrangerWindow::Instance->NewSoloButton;
  Hold(8, true);
  EXPECT_TRUE(Song.Switches->SoloMode.load());
  EXPECT_TRUE(Song.TrackVars->Solo[2]);
  EXPECT_TRUE(soloButton->isChecked()) << "the track overview's solo button goes down";
  Hold(8, false);
  Hold(8, true);
  EXPECT_FALSE(Song.Switches->SoloMode.load());
  EXPECT_FALSE(Song.TrackVars->Solo[2]);
  EXPECT_FALSE(soloButton->isChecked());
  // Lights 2 and 3 (notes 8 and 115) went on and off again.
  std::vector<Bytes> lights;
  for (const CapturedMidiRec& r : CapturedMidiOut(static_cast<UINT>(out)))
    if (r.Bytes.size() == 3 && (r.Bytes[1] == 8 || r.Bytes[1] == 115)) lights.push_back(r.Bytes);
  EXPECT_EQ(lights, (std::vector<Bytes>{{0x90, 115, 127}, {0x90, 8, 127}, {0x90, 115, 0}, {0x90, 8, 0}}));
}

// With SHIFT held, SOLO solos the rhythm section (here a drum track) and the
// selected tracks join it; other tracks stay unsoloed. The Tracks window's
// solo button shows pressed, and SOLO again clears every flag.
TEST_F(TranzportEndToEnd, ShiftSoloSolosTheRhythmSectionAndTheSelectedTracks) {
  ASSERT_TRUE(StartUp());
  Ini.DrumChannel = 10;
  for (int i = 0; i < 8; ++i) {
    InsertEvent(3, 0x99, 36, 100, i * 120, 60, false);                             // drums
    InsertEvent(5, 0x90, static_cast<uint8_t>(64 + i % 3), 100, i * 240, 200, false);  // current track
    InsertEvent(6, 0x90, static_cast<uint8_t>(72 - i % 3), 100, i * 240, 200, false);  // melody
  }
  for (int t : {3, 5, 6}) Song.TrackVars->TrackType[t] = 1;
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = t == 2;
  Song.TrackVars->CurrentTrack = 5;  // the current track counts as selected
  Hold(121, true);
  Hold(8, true);
  Hold(8, false);
  Hold(121, false);
  EXPECT_TRUE(Song.Switches->SoloMode.load());
  for (int t = 1; t <= kSongTrackCount; ++t) EXPECT_EQ(Song.TrackVars->Solo[t], t == 2 || t == 3 || t == 5) << "track " << t;
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_NE(TArrangerWindow::Instance, nullptr);
  EXPECT_TRUE(TArrangerWindow::Instance->NewSoloButton->isChecked());
  Hold(8, true);
  EXPECT_FALSE(Song.Switches->SoloMode.load());
  EXPECT_FALSE(AnyTrackSoloed());
}

TEST_F(TranzportEndToEnd, AddMarkerPutsOneNamedMarkerAtTheCurrentTimeAndShowsIt) {
  ASSERT_TRUE(StartUp());
  ClearMarkers();
  form->ShowMarkersWindow();
  auto* markers = qobject_cast<TMarkerForm*>(form->MarkerWindow);
  ASSERT_NE(markers, nullptr);
  Pump();
  Song.TimeVars->CurrentTick = 960;
  Hold(82, true);
  ASSERT_EQ(MarkerList.Count, 1);
  EXPECT_EQ(MarkerTick(1), 960);
  EXPECT_EQ(MarkerName(1), "(added from TranzPort)");
  Pump();
  // The open Markers window lists it without anything else redrawing it.
  EXPECT_EQ(markers->DG1->findItems("(added from TranzPort)", Qt::MatchContains).size(), 1);

  // Pressed again at the same time: refused with its alert, still one marker.
  Hold(82, false);
  Hold(82, true);
  EXPECT_EQ(MarkerList.Count, 1);
  ASSERT_NE(AlertForm, nullptr);
  EXPECT_TRUE(AlertForm->isVisible());
  EXPECT_EQ(AlertForm->AlerterLabel1->text().toStdString(), PS(2682));
  Hold(82, false);

  // At another time it is added before the first.
  Song.TimeVars->CurrentTick = 480;
  Hold(82, true);
  Hold(82, false);
  ASSERT_EQ(MarkerList.Count, 2);
  EXPECT_EQ(MarkerTick(1), 480);
  EXPECT_EQ(MarkerTick(2), 960);
}

TEST_F(TranzportEndToEnd, ShiftWithTheMarkerButtonsJumpsBetweenMarkers) {
  ASSERT_TRUE(StartUp());
  ClearMarkers();
  ASSERT_TRUE(AddMarker(480, "Verse"));
  ASSERT_TRUE(AddMarker(1920, "Chorus"));
  Song.TimeVars->EndTick = 3840;
  struct TCase {
    int32_t From;
    uint8_t Button;
    int32_t To;
  } cases[] = {
      {960, 85, 1920}, {480, 85, 1920},  // a marker exactly at the position is passed over
      {1920, 85, 3840},                  // none after: the song end
      {1920, 84, 480}, {480, 84, 0},     // none before: the song start
  };
  for (const TCase& c : cases) {
    Song.TimeVars->CurrentTick = c.From;
    Hold(c.Button, true);  // without SHIFT the button only changes the wheel
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), c.From);
    Hold(c.Button, false);
    Hold(121, true);
    Hold(c.Button, true);
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), c.To) << c.From << " button " << int(c.Button);
    Hold(c.Button, false);
    Hold(121, false);
  }
}

TEST_F(TranzportEndToEnd, ShiftWithInAndOutAsksForThePreviousAndNextFile) {
  ASSERT_TRUE(StartUp());
  Hold(121, true);
  Hold(88, true);
  EXPECT_TRUE(form->NextFileOK);
  EXPECT_FALSE(form->PrevFileOK);
  Hold(88, false);
  Hold(87, true);
  EXPECT_TRUE(form->PrevFileOK);
  Hold(87, false);
  Hold(121, false);
}

// LOOP runs the main window's Loop command: its menu item is ticked, light 5
// follows, and playback goes on (restarted by the command).
TEST_F(TranzportEndToEnd, LoopButtonRunsTheLoopCommand) {
  ASSERT_TRUE(StartUp());
  const std::string midi = test::MakeTempDir("tranzport_loop") + "song.mid";
  const auto bytes = test::SmfTestFile();
  test::WriteFileBytes(midi, std::string(bytes.begin(), bytes.end()));
  AnswerFile(midi);
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  QAction* loop = form->findChild<QAction*>("Loop1");
  ASSERT_NE(loop, nullptr);
  ASSERT_FALSE(Song.LoopButtonOn);
  // The last state light 5 (note 86) was given.
  auto light = [this] {
    int state = -1;
    for (const CapturedMidiRec& r : CapturedMidiOut(static_cast<UINT>(out)))
      if (r.Bytes.size() == 3 && r.Bytes[0] == 0x90 && r.Bytes[1] == 86) state = r.Bytes[2] != 0;
    return state;
  };
  Hold(94, true);  // PLAY
  Hold(94, false);
  ASSERT_TRUE(IsPlaying());
  // On and off again while playing; playback goes on each time.
  for (const bool on : {true, false}) {
    Hold(86, true);
    Hold(86, false);
    EXPECT_EQ(Song.LoopButtonOn, on);
    EXPECT_EQ(loop->isChecked(), on);
    EXPECT_EQ(light(), on ? 1 : 0);
    EXPECT_TRUE(IsPlaying());
  }
  Hold(93, true);  // STOP
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The surface's PUNCH switches punch like the punch button: the menu item is
// ticked and the transport bar's punch button shows the switch's picture.
TEST_F(TranzportEndToEnd, PunchButtonTicksThePunchMenuItemAndShowsThePunchPicture) {
  ASSERT_TRUE(StartUp());
  ASSERT_NE(form->ToolBars, nullptr);
  TToolBarButton* button = form->ToolBars->LKBMPunchButton;
  ASSERT_NE(button, nullptr);
  Song.Switches->PunchOn = false;
  Hold(120, true);
  EXPECT_TRUE(Song.Switches->PunchOn.load());
  EXPECT_TRUE(form->MenuPunchIn->isChecked());
  EXPECT_EQ(button->ShownFace(), "transport_punchin_enabled_normal.bmp");
  Hold(120, false);
  Hold(120, true);
  EXPECT_FALSE(form->MenuPunchIn->isChecked());
  EXPECT_EQ(button->ShownFace(), "transport_punchin_normal.bmp");
}

// The punch switch set in the Punch In dialog or by the punch pop-up's item
// lights the surface's punch light, or puts it out.
TEST_F(TranzportEndToEnd, PunchLightFollowsThePunchDialogAndThePopUpItem) {
  ASSERT_TRUE(StartUp());
  Song.Switches->PunchOn = false;
  const auto light = [this] {
    int state = -1;
    for (const CapturedMidiRec& r : CapturedMidiOut(static_cast<UINT>(out)))
      if (r.Bytes.size() == 3 && r.Bytes[0] == 0x90 && r.Bytes[1] == 120) state = r.Bytes[2];
    return state;
  };
  ClearCapturedMidiOut(static_cast<UINT>(out));
  answers.push_back([](QDialog* d) {
    auto* punch = qobject_cast<TPUNCHIN*>(d);
    if (!punch) return d->reject();
    punch->Enabled->setChecked(true);
    punch->accept();
  });
  form->MenuPunchIn->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(answers.empty()) << "the Punch In dialog was not shown";
  EXPECT_TRUE(Song.Switches->PunchOn.load());
  EXPECT_TRUE(form->MenuPunchIn->isChecked());
  EXPECT_EQ(light(), 127) << "the dialog's switch";
  QAction* item = form->findChild<QAction*>("Punchin1");
  ASSERT_NE(item, nullptr);
  item->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_FALSE(Song.Switches->PunchOn.load());
  EXPECT_EQ(light(), 0) << "the pop-up item's switch";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The second transport bar's record button and the surface's record light
// follow recording: down and on when REC starts it, up and off when STOP
// ends it; a click on the button while recording leaves it down.
TEST_F(TranzportEndToEnd, RecordButtonAndLightFollowRecording) {
  ASSERT_TRUE(StartUp());
  const auto light = [this] {
    int state = -1;
    for (const CapturedMidiRec& r : CapturedMidiOut(static_cast<UINT>(out)))
      if (r.Bytes.size() == 3 && r.Bytes[0] == 0x90 && r.Bytes[1] == 0) state = r.Bytes[2];
    return state;
  };
  ClearCapturedMidiOut(static_cast<UINT>(out));
  Hold(0, true);  // REC
  ASSERT_TRUE(WaitFor([] { return Song.Switches->Recording.load(); }, 10000));
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(light(), 127);
  TToolBarButton* button = form->ToolBars->LKBMRecordButton;
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isChecked());
  button->click();
  EXPECT_TRUE(button->isChecked()) << "a click while recording";
  EXPECT_TRUE(Song.Switches->Recording.load());
  // A take of the Mixer's record button (mixer moves only) is not this
  // button's: a click lets it up and puts the light out.
  SetRecordMixerMovesOnly(true);
  ClearCapturedMidiOut(static_cast<UINT>(out));
  button->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_FALSE(button->isChecked());
  EXPECT_EQ(light(), 0);
  SetRecordMixerMovesOnly(false);
  button->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(button->isChecked());
  EXPECT_EQ(light(), 127);
  EXPECT_TRUE(Song.Switches->Recording.load()) << "clicks while recording start and stop nothing";
  Hold(0, false);
  AnswerBox(QMessageBox::Yes);  // keep the take, should it ask
  Hold(93, true);  // STOP
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(light(), 0);
  EXPECT_FALSE(button->isChecked());
  Hold(93, false);
}

TEST_F(TranzportEndToEnd, LongTitleCarriesOverToTheBottomLine) {
  ASSERT_TRUE(StartUp());
  SongTitle = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters
  TranzportUpdateDisplay();
  const auto [top, bottom] = Display();
  EXPECT_EQ(top, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(bottom.substr(0, 9), "UVWXY120 ") << bottom;
}

}  // namespace
}  // namespace vx
