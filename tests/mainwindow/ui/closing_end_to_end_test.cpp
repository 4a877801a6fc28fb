// Closing the program as a user does it, through the program's own start-up
// offscreen: the close box and File > Exit with a changed song, while playing
// and recording, with a recovery song and Shift held, with a song taken up
// from the recovery song, with MIDI events on the clipboard, with the
// configuration location "none", and the crash marker after a clean exit.
#include <QAbstractButton>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <filesystem>
#include <map>

#include "core/folders.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui_services.h"
#include "editing/range_helpers.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/reset_song.h"
#include "mainwindow/ui/addon_interface.h"
#include "setup/ui/position_panels.h"
#include "mixer/addon_launcher.h"
#include "platform/devices/midi.h"
#include "platform/paths.h"
#include "settings/config_file.h"
#include "settings/crash_marker.h"
#include "settings/ini_settings.h"
#include "settings/program_start.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "songfiles/seq_writer.h"
#include "editing/song_range_edits.h"
#include "songfiles/ui/smf_clipboard.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace vx {
namespace {

// Writes a song of `notes` quarter notes on track 1 in the key `key` (sharps
// above 0, flats below), before the program starts.
void WriteSong(const std::string& path, int notes, int8_t key = 0) {
  ASSERT_TRUE(AllocateSharedRecords());
  ASSERT_TRUE(InitTempoMap());
  ASSERT_TRUE(InitMeterMap());
  for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);
  ResetSongData();
  for (int i = 0; i < notes; ++i) InsertEvent(1, 0x90, 60 + i % 12, 100, i * 120, 100, false);
  RecountMidiTracks();
  SongKeySig = key;
  ASSERT_TRUE(SaveSEQFile(path, false));
  for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);
  ResetSongData();
}

bool Exists(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// Every channel message the capture outputs received.
std::vector<std::vector<uint8_t>> Heard() {
  std::vector<std::vector<uint8_t>> out;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d)) out.push_back(r.Bytes);
  return out;
}

class ClosingEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir = test::MakeTempDir("closing_e2e");
    savedKeys = UiServices.KeyIsDown;
  }
  void TearDown() override {
    UiServices.KeyIsDown = savedKeys;
    ProgramTest::TearDown();
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void Open(const std::string& path) {
    AnswerFile(path);
    Trigger(form->MenuOpen);
  }
  // Replace every note's velocity on the current track: the song is changed
  // through its commands.
  void ChangeTheSong() {
    auto choose = [](QDialog* d) {
      d->findChild<QRadioButton*>("Note")->click();
      qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))->click();
    };
    answers.push_back(choose);
    answers.push_back([](QDialog* d) { qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))->click(); });
    answers.push_back(choose);
    answers.push_back([](QDialog* d) {
      qobject_cast<QLineEdit*>(FindComponentByTag(d, 203))->setText("33");
      qobject_cast<QLineEdit*>(FindComponentByTag(d, 204))->setText("33");
      qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))->click();
    });
    Trigger(form->MenuReplace);
    ASSERT_TRUE(Song.SongModified);
  }
  // The close box (or Alt+F4): a close request to the window.
  void CloseBox() {
    form->close();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) Pump();
  }
  // Puts the first `count` events of track 1 on the song clipboard, as a copy does.
  static void CopyToSongClipboard(int count) {
    ClipboardFrom = 0;
    ClipboardEventCount = 0;
    Song.TrackEventCursors[1] = Song.TrackEventHeads[1];
    EvPntr cursor = Song.TrackEventCursors[1];
    CopyTrackEventsToChain(kCopyToClipboard, 0, (count - 1) * 120, true, true, false, cursor, Song.TrackEventHeads[1],
                           Song.TrackEventTails[1], SongClipboard.Cursor[1], SongClipboard.First[1], SongClipboard.Last[1]);
    ClipboardLastTrack = 1;
    ASSERT_EQ(ClipboardEventCount, count);
  }

  std::string dir;
  bool (*savedKeys)(int) = nullptr;
};

// A changed song asks "save changes?" in the program's own box, for the close
// box and for File > Exit: Cancel keeps the program running, Yes writes the
// file and closes, No closes without writing.
TEST_F(ClosingEndToEnd, AChangedSongAsksAndEachAnswerDoesWhatItSays) {
  const struct {
    const char* what;
    bool exitMenu;
    QMessageBox::StandardButton answer;
  } cases[] = {{"close box, Cancel", false, QMessageBox::Cancel}, {"close box, Yes", false, QMessageBox::Yes},
               {"close box, No", false, QMessageBox::No},         {"Exit, Cancel", true, QMessageBox::Cancel},
               {"Exit, Yes", true, QMessageBox::Yes},             {"Exit, No", true, QMessageBox::No}};
  const std::string song = dir + "changed.SEQ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSong(song, 4);
    const std::string before = test::ReadFileBytes(song);
    ASSERT_TRUE(StartUp());
    Open(song);
    ChangeTheSong();
    boxes.clear();
    AnswerBox(c.answer);
    if (c.exitMenu) Trigger(form->MenuExit);
    else CloseBox();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], PS(753));
    const bool cancel = c.answer == QMessageBox::Cancel;
    EXPECT_EQ(form->isVisible(), cancel);
    EXPECT_EQ(test::ReadFileBytes(song) != before, c.answer == QMessageBox::Yes) << "only Yes writes the song";
    if (cancel) EXPECT_TRUE(Song.SongModified);
    EXPECT_EQ(CrashMarkerExists(), cancel) << "a clean exit leaves no crash marker";
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    form.reset();
    ResetMainWindowState();
    answers.clear();
  }
}

// Closing while the song plays stops it first: the sounding notes are ended
// on the device. While recording the close is refused without a word.
TEST_F(ClosingEndToEnd, PlayingStopsFirstAndRecordingRefuses) {
  const std::string midi = dir + "play.mid";
  const auto bytes = test::SmfTestFile();
  test::WriteFileBytes(midi, std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(StartUp());
  Open(midi);

  Trigger(form->MenuRecord);
  WaitFor([] { return Song.Switches->ClockRunning && Song.Switches->Recording; });
  ASSERT_TRUE(Song.Switches->Recording);
  boxes.clear();
  CloseBox();
  EXPECT_TRUE(form->isVisible()) << "closing while recording is refused";
  EXPECT_TRUE(Song.Switches->Recording) << "and the recording goes on";
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(MainWin.ClosingDown);
  AnswerBox(QMessageBox::No);  // a take may ask whether to keep it
  Trigger(form->MenuStop);
  WaitFor([] { return !Song.Switches->ClockRunning; });
  answers.clear();

  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  Trigger(form->MenuPlay);
  WaitFor([] {
    for (const auto& m : Heard())
      if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] != 0) return true;
    return false;
  });
  ASSERT_TRUE(Song.Switches->ClockRunning);
  Song.SongModified = false;
  CloseBox();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(Song.Switches->ClockRunning) << "playback stopped";
  // Every note that sounded was ended.
  std::map<int, int> sounding;
  bool allOff = false;
  for (const auto& m : Heard()) {
    if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] != 0) ++sounding[m[1]];
    if (m.size() == 3 && ((m[0] & 0xF0) == 0x80 || ((m[0] & 0xF0) == 0x90 && m[2] == 0))) --sounding[m[1]];
    if (m.size() == 3 && (m[0] & 0xF0) == 0xB0 && m[1] == 123) allOff = true;
  }
  bool noteOffs = true;
  for (const auto& [note, n] : sounding) noteOffs &= n <= 0;
  EXPECT_TRUE(noteOffs || allOff) << "the sounding notes were not ended";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// An add-on program that stays signed in after the two close requests lets
// the user keep the program open (message 1215, Cancel) or close anyway; the
// tuner is signed out without a question.
TEST_F(ClosingEndToEnd, ASignedInAddOnThatStaysAsksBeforeClosing) {
  ASSERT_TRUE(StartUp());
  // A program of ours that never answers a close request.
  const pid_t addOn = fork();
  ASSERT_GE(addOn, 0);
  if (addOn == 0) {
    execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto signIn = [addOn](const char* name) {
    AddonIf.AddOnSignedIn = true;
    AddonIf.AddOnPid = addOn;
    Addons.CurrentAddOnPath = AddOnFolderPath() + name;
  };
  Song.SongModified = false;
  signIn("$CHORDS");
  boxes.clear();
  AnswerBox(QMessageBox::Cancel);
  CloseBox();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(PS(1215).substr(0, 40)), std::string::npos) << boxes[0];
  EXPECT_TRUE(form->isVisible()) << "Cancel keeps the program open";
  EXPECT_FALSE(MainWin.ClosingDown);

  signIn("$TUNER");
  boxes.clear();
  CloseBox();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_FALSE(form->isVisible()) << "the tuner does not hold the close";
  EXPECT_FALSE(AddonIf.AddOnSignedIn);
  kill(addOn, SIGKILL);
  waitpid(addOn, nullptr, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// With a recovery song present, holding Shift while closing offers to keep
// the temporary audio (message 1618); without Shift nothing is asked.
TEST_F(ClosingEndToEnd, ShiftWithARecoverySongAsksToKeepTheAudio) {
  for (const bool shift : {true, false}) {
    SCOPED_TRACE(shift ? "Shift held" : "Shift up");
    ASSERT_TRUE(StartUp());
    test::WriteFileBytes(RecoverySongPath(), "x");
    UiServices.KeyIsDown = shift ? [](int vk) { return vk == VK_SHIFT; } : [](int) { return false; };
    boxes.clear();
    AnswerBox(QMessageBox::Yes);
    CloseBox();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(boxes, shift ? std::vector<std::string>{PS(1618)} : std::vector<std::string>{});
    UiServices.KeyIsDown = savedKeys;
    answers.clear();
    form.reset();
    ResetMainWindowState();
    std::filesystem::remove(RecoverySongPath());
  }
}

// A song taken up from the recovery song at start-up is unsaved work: it
// shows its key, closing asks message 753, and the recovery song stays while
// the program stays (Cancel) and goes once the song is saved (Yes) or the
// musician declines (No).
TEST_F(ClosingEndToEnd, ARecoveredSongIsAskedAboutAndKeptUntilSavedOrDeclined) {
  const struct {
    const char* what;
    QMessageBox::StandardButton answer;
  } cases[] = {{"Cancel", QMessageBox::Cancel}, {"Yes", QMessageBox::Yes}, {"No", QMessageBox::No}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(AudioTempFolderPath());
    WriteSong(RecoverySongPath(), 5, -2);
    const std::string saved = dir + "recovered_" + c.what + ".SEQ";
    boxes.clear();
    answers.push_back([](QDialog* d) {
      Press(d, test::BoxText(d).toStdString() == PS(1621) ? QMessageBox::Yes : QMessageBox::No);
    });
    ASSERT_TRUE(StartUp());
    ASSERT_EQ(boxes, std::vector<std::string>{PS(1621)});
    EXPECT_EQ(Song.TrackVars->EventCount[1], 5) << "the recovered song";
    EXPECT_TRUE(CurrentSongFile.empty()) << "a recovered song is untitled";
    EXPECT_TRUE(Song.SongModified) << "a recovered song is unsaved work";
    EXPECT_EQ(form->PositionPanels->KeyButton()->text().toStdString(), "Bb");

    boxes.clear();
    AnswerBox(c.answer);
    if (c.answer == QMessageBox::Yes) AnswerFile(saved);  // Save As: the song has no name
    CloseBox();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], PS(753));
    const bool cancel = c.answer == QMessageBox::Cancel;
    EXPECT_EQ(form->isVisible(), cancel);
    EXPECT_EQ(Exists(RecoverySongPath()), cancel) << "the recovery song stays only while the work is unsaved";
    EXPECT_EQ(Exists(saved), c.answer == QMessageBox::Yes);
    if (cancel) {
      EXPECT_TRUE(Song.SongModified);
    }
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    answers.clear();
    form.reset();
    ResetMainWindowState();
    std::filesystem::remove(RecoverySongPath());
  }
}

// Up to 500 MIDI events the program put on the clipboard are rendered for
// other programs without a question; 501 ask first (No empties the
// clipboard). Once another program has copied something since, the program
// leaves the clipboard alone and asks nothing.
TEST_F(ClosingEndToEnd, ClipboardEventsAreRenderedAtExitUpTo500WithoutAsking) {
  const std::string song = dir + "many.SEQ";
  WriteSong(song, 501);
  const struct {
    int events;
    bool otherCopiedSince;
    bool asked;
    QMessageBox::StandardButton answer;
    bool rendered;
  } cases[] = {{500, false, false, QMessageBox::Yes, true},
               {501, false, true, QMessageBox::Yes, true},
               {501, false, true, QMessageBox::No, false},
               {500, true, false, QMessageBox::Yes, false},
               {501, true, false, QMessageBox::Yes, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.events) + (c.otherCopiedSince ? " other program's copy" : "") +
                 (c.answer == QMessageBox::Yes ? " Yes" : " No"));
    ASSERT_TRUE(StartUp());
    Open(song);
    CopyToSongClipboard(c.events);
    ASSERT_NE(SongClipboardHooks.PublishSongClipboard, nullptr);
    SongClipboardHooks.PublishSongClipboard(true);
    const QString otherText = QStringLiteral("copied in another program");
    if (c.otherCopiedSince) QGuiApplication::clipboard()->setText(otherText);
    for (int i = 0; i < 3; ++i) Pump();
    boxes.clear();
    if (c.asked) AnswerBox(c.answer);
    Trigger(form->MenuExit);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(boxes, c.asked ? std::vector<std::string>{PS(1220)} : std::vector<std::string>{});
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const QByteArray smf = mime ? mime->data(SMFClipboardMimeType()) : QByteArray();
    EXPECT_EQ(!smf.isEmpty(), c.rendered);
    if (c.rendered) EXPECT_TRUE(smf.startsWith("MThd"));
    if (c.otherCopiedSince) EXPECT_EQ(QGuiApplication::clipboard()->text(), otherText);
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    answers.clear();
    form.reset();
    ResetMainWindowState();
    ClipboardEventCount = 0;
    QGuiApplication::clipboard()->clear();
  }
}

// A clean exit writes the window setup and the settings and leaves no crash
// marker; with the configuration location "none" no setup file and no
// configuration files are written.
TEST_F(ClosingEndToEnd, ConfigurationLocationNoneWritesNoSettingsFiles) {
  const std::string cfg = ProgramFolderPath() + "VXWCFG.INI";
  for (const bool none : {false, true}) {
    SCOPED_TRACE(none ? "none" : "settings folder");
    if (none) test::WriteFileBytes(cfg, "CONFIGFILESLOCATION=NONE\r\n");
    ASSERT_TRUE(StartUp());
    const std::string rws = DefaultWindowSetupPath(), ini = SettingsFolder + GetIniFileName(),
                      bin = SettingsFolder + GetConfigFileName();
    for (const std::string& f : {rws, ini, bin}) std::filesystem::remove(f);
    ASSERT_TRUE(CrashMarkerExists());
    Trigger(form->MenuExit);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Exists(rws), !none);
    EXPECT_EQ(Exists(bin), !none);
    EXPECT_EQ(Exists(ini), !none);
    EXPECT_FALSE(CrashMarkerExists()) << "the next start asks no question 2741";
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    form.reset();
    ResetMainWindowState();
    std::filesystem::remove(cfg);
  }
}

// Closing during start-up asks 3405: No keeps the program; Yes ends it at
// once, writing nothing.
TEST_F(ClosingEndToEnd, CloseDuringStartUpAsks3405) {
  static int ended = -1;
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    ended = -1;
    MainFormServices.Terminate = [](int code) { ended = code; };
    form = std::make_unique<TMainForm>();
    ASSERT_TRUE(form->FormCreate());
    std::filesystem::remove(DefaultWindowSetupPath());
    boxes.clear();
    AnswerBox(yes ? QMessageBox::Yes : QMessageBox::No);
    form->close();
    for (int i = 0; i < 5; ++i) Pump();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], PS(3405));
    EXPECT_EQ(ended, yes ? 0 : -1);
    EXPECT_FALSE(Exists(DefaultWindowSetupPath())) << "nothing is written";
    EXPECT_TRUE(CrashMarkerExists()) << "running, or ended during start-up";
    DeleteCrashMarker();
    answers.clear();
    form.reset();
    ResetMainWindowState();
  }
}

// The small rules of closing.
TEST(CloseRules, ClipboardSizesAndTheBankFilePattern) {
  EXPECT_EQ(ClipboardExitAction(0), TClipboardExit::Nothing);
  EXPECT_EQ(ClipboardExitAction(1), TClipboardExit::Render);
  EXPECT_EQ(ClipboardExitAction(500), TClipboardExit::Render);
  EXPECT_EQ(ClipboardExitAction(501), TClipboardExit::Ask);
  const struct {
    const char* name;
    bool match;
  } names[] = {{"TMPBNK4.SYX", true},  {"TMPBNK14.SYX", true}, {"tmpbnk.syx", true},  {"TMPBNK123.SYX", false},
               {"TMPBNK4.SYXX", false}, {"XTMPBNK4.SYX", false}, {"TMPBNK4SYX", false}, {"Tmpbnk24.Syx", true}};
  for (const auto& n : names) EXPECT_EQ(MatchesFilePattern(n.name, "Tmpbnk??.Syx"), n.match) << n.name;
  EXPECT_TRUE(MatchesFilePattern("A.TXT", "*.TXT"));
  EXPECT_FALSE(MatchesFilePattern("AB", "A?B"));

  const std::string folder = test::MakeTempDir("banks");
  for (const char* f : {"TMPBNK1.SYX", "TMPBNK24.SYX", "KEEP.SYX", "TMPBNK100.SYX"}) test::WriteFileBytes(folder + f, "x");
  EXPECT_EQ(EraseMatchingFiles(folder, "Tmpbnk??.Syx"), 2);
  EXPECT_TRUE(Exists(folder + "KEEP.SYX"));
  EXPECT_TRUE(Exists(folder + "TMPBNK100.SYX"));
}

}  // namespace
}  // namespace vx
