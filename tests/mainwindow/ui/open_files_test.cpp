// The program started as its main() starts it (the same install routines and
// start-up, offscreen), then driven through its window: what a fresh start
// shows, a song named on the command line that is missing, and File > Open
// of damaged files with the file dialog answered as a user would.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <sys/stat.h>

#include "audioengine/audio_engine_install.h"
#include "chords/chord_codes.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/ui/modal_run.h"
#include "engine/vxseq32.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/startup_services.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/hook_tables_install.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/program_install.h"
#include "platform/paths.h"
#include "settings/port_setup.h"
#include "setup/ui/position_panels.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "transport/transport.h"
#include "views/tracks/ui/arranger_window.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/first_start.h"
#include "tests/support/test_home.h"
#include "transport/position_displays.h"

namespace vx {
namespace {

class ProgramWindowTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ResetMainWindowState();
    InstallMainFormServices({});
    ResetFlashMessageLog();
    InstallProgramHooks();  // as main() does
    MainFormServices.Terminate = [](int) {};
    // Every dialog is answered as a user would: a file dialog with the next
    // queued file, any other box with OK; the texts of boxes are kept.
    SetModalHook([this](QDialog* d) {
      QPointer<QDialog> guard(d);
      QTimer::singleShot(0, d, [this, guard] {
        if (!guard) return;
        if (auto* fd = qobject_cast<QFileDialog*>(guard.data())) {
          if (files.empty()) {
            fd->reject();
            return;
          }
          fd->selectFile(QString::fromStdString(files.front()));
          files.pop_front();
          static_cast<QDialog*>(fd)->accept();
          return;
        }
        // The tip of the day of a first start is read and closed, not a box.
        if (guard->objectName() == QLatin1String("TipDialog")) {
          guard->accept();
          return;
        }
        boxes.push_back(test::BoxText(guard).toStdString());
        if (auto* box = qobject_cast<QMessageBox*>(guard.data()))
          if (QAbstractButton* b = box->button(QMessageBox::Ok)) {
            b->click();
            return;
          }
        guard->accept();
      });
    });
  }
  void TearDown() override {
    form.reset();
    StopClock();
    // A stop opens the input for monitoring: its thread ends before the
    // process does.
    ShutdownAudioEngine();
    InstallMainFormServices({});
    ResetMainWindowState();
    ClearChildWindowRegistry();
    UiTest::TearDown();
  }

  bool StartUp(const std::vector<std::string>& commandLine) {
    MainFormServices.CommandLine = commandLine;
    test::InstallFirstStartSettings(SettingsFolderPath(), MidiOutDeviceName(0));
    form = std::make_unique<TMainForm>();
    if (!form->FormCreate()) return false;
    form->show();
    QElapsedTimer t;
    t.start();
    while (!MainWin.StartupFinished && t.elapsed() < 20000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      DispatchPostedMessages();
    }
    QApplication::processEvents();
    return MainWin.StartupFinished;
  }

  static bool Logged(int id) {
    for (const std::string& line : FlashMessageLog)
      if (line.find(PS(id)) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<TMainForm> form;
  std::deque<std::string> files;
  std::vector<std::string> boxes;
};

int32_t OpenedSongEventCount() {
  int32_t n = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) n += Song.TrackVars->EventCount[t];
  return n;
}

// A format 1 file of three tracks of four notes each.
std::string ThreeTrackMidi() {
  std::string f("MThd\0\0\0\x06\0\x01\0\x03\0\x78", 14);
  for (int t = 0; t < 3; ++t) {
    std::string trk;
    for (int n = 0; n < 4; ++n) {
      trk += std::string("\x00\x90", 2) + char(60 + t) + char(100);
      trk += std::string("\x60\x80", 2) + char(60 + t) + char(0);
    }
    trk += std::string("\x00\xFF\x2F\x00", 4);
    f += "MTrk";
    for (int sh = 24; sh >= 0; sh -= 8) f += char((trk.size() >> sh) & 0xFF);
    f += trk;
  }
  return f;
}

TEST_F(ProgramWindowTest, AFreshStartShowsThePositionTempoAndMeter) {
  ASSERT_TRUE(StartUp({}));
  const TPositionPanels* p = form->PositionPanels;
  EXPECT_EQ(p->NowPanel()->text().toStdString(), "1:01:000");
  EXPECT_FALSE(p->TempoButton()->text().isEmpty());
  EXPECT_NE(p->TempoButton()->text().toStdString().find("120"), std::string::npos) << p->TempoButton()->text().toStdString();
  EXPECT_EQ(p->MeterButton()->text().toStdString(), "4/4");
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(ProgramWindowTest, NotesUnderChordsAreSpelledByTheChordTypeTable) {
  ASSERT_TRUE(StartUp({}));
  const uint8_t kC = 1;
  SongKeySig = 0;
  // A black key under C7: its own rules; under C7b5 and C7#11 the table decides.
  EXPECT_EQ(ChordAccidentalOfNote(66, EncodeChord(64, kC, 0)), 1);    // F# under C7
  EXPECT_EQ(ChordAccidentalOfNote(66, EncodeChord(88, kC, 0)), -1);   // Gb under C7b5
  EXPECT_EQ(ChordAccidentalOfNote(68, EncodeChord(64, kC, 0)), -1);   // Ab under C7
  SongKeySig = -7;
  EXPECT_EQ(ChordAccidentalOfNote(68, EncodeChord(99, kC, 0)), 1);    // G# under C7#5
  SongKeySig = -6;
  EXPECT_EQ(ChordAccidentalOfNote(66, EncodeChord(67, kC, 0)), 1);    // F# under C7#11
  SongKeySig = 0;
}

// The start-up holds the Tracks window's strip pictures while it lays the
// windows out and reads the song, and takes them once it has started what it
// was asked to play: afterwards every strip shown is drawn from its picture.
TEST_F(ProgramWindowTest, AStartTakesTheTrackStripPicturesOnceItPlays) {
  const std::string dir = test::MakeTempDir("strip_pictures");
  test::WriteFileBytes(dir + "three.mid", ThreeTrackMidi());
  ASSERT_TRUE(StartUp({"/PLAY", dir + "three.mid"}));
  EXPECT_TRUE(Song.Switches->ClockRunning && Song.Switches->SongPlaying);
  auto* tracks = dynamic_cast<TArrangerWindow*>(form->StandingWindow(TStandingWindow::Tracks));
  ASSERT_NE(tracks, nullptr);
  QApplication::processEvents();
  int strips = 0;
  for (int t = tracks->TopTrack; t <= tracks->BottomTrack; ++t)
    if (TTrkInfoCompositeFrame* s = tracks->StripOfTrack(t); s && s->isVisible()) {
      ++strips;
      EXPECT_TRUE(s->PictureValid()) << "track " << t;
    }
  EXPECT_GT(strips, 0);
  StopPlayback(false);
}

TEST_F(ProgramWindowTest, PlayOfAMissingSongSaysFileNotFoundAndPlaysNothing) {
  const std::string dir = test::MakeTempDir("nosuch");
  ASSERT_TRUE(StartUp({"/PLAY", dir + "nosuch.mid"}));
  EXPECT_TRUE(Logged(294));
  EXPECT_FALSE(Song.Switches->ClockRunning && Song.Switches->SongPlaying);
  EXPECT_EQ(OpenedSongEventCount(), 0);
}

// What is named on the command line and cannot be opened is named in a box
// (a folder, a pipe, a mistyped option); a song whose name begins with "-"
// opens when it is there.
TEST_F(ProgramWindowTest, ACommandLineSongThatIsNoFileIsNamedInABox) {
  const std::string dir = test::MakeTempDir("cmdline_nofile");
  std::filesystem::create_directory(dir + "songs");
  ASSERT_EQ(::mkfifo((dir + "pipe.mid").c_str(), 0600), 0);
  test::WriteFileBytes(dir + "-dash.mid", ThreeTrackMidi());
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  struct Case {
    std::vector<std::string> params;
    std::string named;  // in the one box; empty: no box
    int32_t events;
  } cases[] = {
      {{dir + "songs"}, dir + "songs is a folder", 0},
      {{dir + "pipe.mid"}, dir + "pipe.mid is not a file", 0},
      {{"-nosuch.mid"}, "-nosuch.mid: no such option", 0},
      {{"-dash.mid"}, "", 12},
  };
  for (const Case& c : cases) {
    boxes.clear();
    ASSERT_TRUE(StartUp(c.params)) << c.params[0];
    if (c.named.empty()) {
      EXPECT_TRUE(boxes.empty()) << boxes.front();
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.params[0];
      EXPECT_NE(boxes[0].find(c.named), std::string::npos) << boxes[0];
    }
    EXPECT_EQ(OpenedSongEventCount(), c.events) << c.params[0];
    TearDown();
    SetUp();
  }
  std::filesystem::current_path(before);
}

TEST_F(ProgramWindowTest, OpenKeepsTheSongForGarbageAndLoadsWhatACutFileHolds) {
  const std::string dir = test::MakeTempDir("open_damaged");
  const std::string whole = ThreeTrackMidi();
  test::WriteFileBytes(dir + "good.mid", whole);
  test::WriteFileBytes(dir + "cut.mid", whole.substr(0, whole.size() - 10));
  std::string garbage;
  for (int i = 0; i < 2000; ++i) garbage += char((i * 53 + 7) & 0xFF);
  test::WriteFileBytes(dir + "garbage.mid", garbage);
  ASSERT_TRUE(StartUp({}));

  files.push_back(dir + "good.mid");
  form->MenuOpen->trigger();
  ASSERT_EQ(form->SongFileName(), dir + "good.mid");
  ASSERT_EQ(OpenedSongEventCount(), 12);

  // Garbage: its reader says why, and the open song stays, name and all.
  boxes.clear();
  files.push_back(dir + "garbage.mid");
  form->MenuOpen->trigger();
  EXPECT_EQ(form->SongFileName(), dir + "good.mid");
  EXPECT_EQ(OpenedSongEventCount(), 12);
  EXPECT_EQ(boxes, std::vector<std::string>{PS(42)});
  EXPECT_NE(form->windowTitle().toStdString().find("good.mid"), std::string::npos);

  // Cut in its last track: the intact tracks load and the message names the file.
  boxes.clear();
  files.push_back(dir + "cut.mid");
  form->MenuOpen->trigger();
  EXPECT_EQ(form->SongFileName(), dir + "cut.mid");
  EXPECT_EQ(Song.TrackVars->EventCount[1], 4);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 4);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("cut.mid"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find(PS(27)), std::string::npos) << boxes[0];
}

}  // namespace
}  // namespace vx
