/*
 * Runs the main window through start-up, song opening, transport, window messages and failed
 * starts, with its outward services replaced by recorders. The fixture installs the real program
 * hooks first, then puts its own functions over those that would end the program, start playback
 * or read and write settings. A test prepares files, the command line or further service
 * replacements before calling StartUp, because start-up reads them while it runs. StartUp then
 * pumps events until MainWin reports the end of start-up. Dialogs are answered by a modal hook
 * that records their texts in `boxes`. Song data, recent files and main window state are globals,
 * so tests share them and must put them back.
 */
#include "mainwindow/ui/main_form.h"

#include <QMdiArea>
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QFileDialog>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "audioengine/audio_engine_install.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "engine/vxseq32.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/recent_files.h"
#include "mainwindow/reset_song.h"
#include "mainwindow/single_instance.h"
#include "mainwindow/startup_services.h"
#include "mainwindow/ui/hook_tables_install.h"
#include "mainwindow/ui/program_install.h"
#include "platform/ipc.h"
#include "platform/paths.h"
#include "settings/ini_variables.h"
#include "settings/crash_marker.h"
#include "settings/settings_hooks.h"
#include "setup/ui/position_panels.h"
#include "songfiles/seq_writer.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/mainwindow/mainwindow_fixture.h"
#include "tests/support/error_box_stub.h"
#include "tests/support/first_start.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "transport/position_displays.h"

namespace vx {
namespace {

// -1 stands for "Terminate was not called"; SetUp restores it before each test, so a code of 0 or
// 1 can be told from no call.
int g_terminateCode = -1;
int g_playStarts = 0;
// Settings "read" as a fresh user's, without the tip of the day.
bool FakeIniRead() {
  Ini.ShowTipsAtStartup = 0;
  return true;
}

// Fixture that owns the window and the recorded box texts. The audio engine is installed once for
// the whole suite, while hooks, services and window state are set up again for each test.
class MainFormTest : public test::UiTest {
 protected:
  // The audio side the transport drives, as the program's start-up installs it.
  static void SetUpTestSuite() { InstallAudioEngine(); }
  static void TearDownTestSuite() { ShutdownAudioEngine(); }
  void SetUp() override {
    UiTest::SetUp();
    ResetMainWindowState();
    InstallMainFormServices({});
    InstallProgramHooks();
    // These replacements must follow the two install calls above, so that the test's functions are
    // the ones left standing. A test may replace further services after SetUp, as long as it does
    // so before StartUp.
    MainFormServices.Terminate = [](int code) { g_terminateCode = code; };
    MainFormServices.StartPlayback = [] { ++g_playStarts; };
    MainFormServices.ReadIniSettings = &FakeIniRead;
    // Closing leaves the settings files alone and only ends the run's marker.
    MainFormServices.Shutdown = [] { DeleteCrashMarker(); };
    g_terminateCode = -1;
    g_playStarts = 0;
    std::error_code ec;
    // A recovery or default song left on disk would be offered or opened at the next start and
    // change what the tests count. The error_code form keeps a missing file from throwing.
    std::filesystem::remove(RecoverySongPath(), ec);
    std::filesystem::remove(DefaultSongPath(), ec);
    // Every box is answered Yes (or OK) and its text remembered.
    SetModalHook([this](QDialog* d) {
      // The answer is put off to the dialog's own event loop, since the dialog is not yet running
      // when the hook is called. Passing `d` as context drops the answer if the dialog is
      // destroyed first.
      QTimer::singleShot(0, d, [this, d] {
        boxes.push_back(test::BoxText(d).toStdString());
        if (auto* box = qobject_cast<QMessageBox*>(d)) {
          // button() returns null when the box has no such button, so Yes is tried first and OK
          // second. Other dialogs, and boxes with neither button, fall through to accept() below.
          QAbstractButton* b = box->button(QMessageBox::Yes);
          if (!b) b = box->button(QMessageBox::Ok);
          if (b) {
            b->click();
            return;
          }
        }
        d->accept();
      });
    });
  }
  void TearDown() override {
    // The window is destroyed first, while the services and state it was started with are still in
    // place; only then are they reset.
    form.reset();
    StopClock();
    InstallMainFormServices({});
    ResetMainWindowState();
    ClearChildWindowRegistry();
    UiTest::TearDown();
  }

  // Creates and shows the main window and waits until start-up has finished.
  bool StartUp() {
    test::InstallFirstStartSettings(SettingsFolderPath(), "");
    form = std::make_unique<TMainForm>();
    // A refused FormCreate ends here with the form still owned by the fixture and never shown.
    if (!form->FormCreate()) return false;
    form->show();
    QElapsedTimer t;
    t.start();
    // Start-up goes on after show() through events and posted messages, so both queues are pumped
    // in turn. The ten-second limit keeps a stalled start from hanging the run; the flag returned
    // below is then still false and the caller's ASSERT_TRUE fails.
    while (!MainWin.StartupFinished && t.elapsed() < 10000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      DispatchPostedMessages();
    }
    return MainWin.StartupFinished;
  }

  // Writes a song of `notes` notes on track 1 to the file.
  static void WriteSong(const std::string& path, int notes) {
    // A failed ASSERT here returns from this helper only: the failure is recorded, but the calling
    // test goes on.
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);
    ResetSongData();
    // Note i has key 60 + i and stands at i * 120, so 40 notes reach key 99 and position 4680.
    // More than 68 notes would pass 127, the highest MIDI key.
    for (int i = 0; i < notes; ++i) InsertEvent(1, 0x90, 60 + i, 100, i * 120, 100, false);
    RecountMidiTracks();
    ASSERT_TRUE(SaveSEQFile(path, false));
    // The events are dropped again once saved, so a count found later in a test comes from loading
    // the file and not from what was written here.
    for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);
  }

  std::unique_ptr<TMainForm> form;
  std::vector<std::string> boxes;
};

TEST_F(MainFormTest, StartsUpToAnEmptyUntitledSong) {
  ASSERT_TRUE(StartUp());
  // The text after << is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(MainWindowHandle, form->Handle());
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(form->SongFileName().empty());
  EXPECT_EQ(form->windowTitle().toStdString(), std::string("Tessarelium Pro Audio - ") + PS(474));
  EXPECT_EQ(TotalEventCount, 0);
  EXPECT_EQ(ThruValue, 479520);
  EXPECT_FALSE(MainWin.MainFormCreated);
  EXPECT_TRUE(MainWin.MainFormShown);
  // The file, edit and transport commands work (Undo and Redo wait for an edit); items of
  // commands that do not exist yet are disabled.
  EXPECT_TRUE(form->MenuOpen->isEnabled());
  EXPECT_TRUE(form->MenuPlay->isEnabled());
  EXPECT_TRUE(form->MenuSave->isEnabled());
  EXPECT_TRUE(form->MenuSaveAs->isEnabled());
  EXPECT_FALSE(form->MenuUndo->isEnabled());
  EXPECT_FALSE(form->MenuRedo->isEnabled());
  EXPECT_TRUE(form->MenuExit->isEnabled());
  EXPECT_TRUE(form->SongSettings1->isVisible());
  EXPECT_EQ(form->MenuAbout->text(), "&About Tessarelium Pro Audio...");
  // The P key belongs to MenuP, and MenuPlay must show none: Qt treats a key shared by two enabled
  // actions as ambiguous and triggers neither.
  EXPECT_EQ(form->MenuP->shortcut(), QKeySequence(Qt::Key_P));
  EXPECT_TRUE(form->MenuPlay->shortcut().isEmpty());
  // Every standing window exists; all but the Tracks window start minimized.
  for (int i = 0; i < kStandingWindowCount; ++i) {
    const auto which = static_cast<TStandingWindow>(i);
    QWidget* w = form->StandingWindow(which);
    EXPECT_NE(w, nullptr) << i;
    EXPECT_TRUE(form->WindowLaunchers[i]->isEnabled()) << i;
    // The comments window starts hidden rather than minimized.
    if (w && which == TStandingWindow::Comments) EXPECT_FALSE(w->parentWidget()->isVisible());
    else if (w) EXPECT_EQ(w->parentWidget()->isMinimized(), which != TStandingWindow::Tracks) << i;
  }
  // Opened from its launcher, a window made minimized comes back at a usable
  // size and inside the client area (the wide Mixer opened first pushes the
  // next window's free place to the right).
  form->resize(900, 700);
  // Lets the new size reach the client area before windows are placed in it.
  QApplication::processEvents();
  for (int i = 0; i < kStandingWindowCount; ++i) {
    QWidget* w = form->StandingWindow(static_cast<TStandingWindow>(i));
    // A missing window was already reported by the loop above; skipping it avoids a null access
    // here.
    if (!w) continue;
    form->WindowLaunchers[i]->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(w->parentWidget()->isMinimized()) << i;
    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << i;
    EXPECT_GE(w->height(), w->minimumSizeHint().height()) << i;
    EXPECT_GE(w->width(), 200) << i;
    // A sub-window's geometry is relative to the viewport, so the area starts at 0,0. right() is x
    // + width - 1 for both rectangles: in an area 800 wide, a window 800 wide at x 0 ends at 799
    // and passes. Wider windows cannot fit and are left out of the check.
    const QRect area(QPoint(0, 0), form->ClientArea->viewport()->size());
    const QRect placed = w->parentWidget()->geometry();
    if (placed.width() <= area.width()) EXPECT_GE(placed.x(), 0) << i;
    if (placed.width() <= area.width()) EXPECT_LE(placed.right(), area.right()) << i;
  }
  // Another process finds this window by its title and its answer to the probe.
  bool found = false;
  // The process id is compared as well as the handle, so an equal handle value in another process
  // does not count as this window.
  for (const auto& w : EnumTopLevelWindows())
    if (w.Pid == getpid() && w.Handle == form->Handle()) {
      found = true;
      EXPECT_EQ(w.Title, form->windowTitle().toStdString());
      EXPECT_TRUE(IsMainWindowOfProgram(w));
    }
  EXPECT_TRUE(found);

  const QString shot = test::SaveScreenshot(form.get(), "main_window");
  EXPECT_TRUE(QFileInfo::exists(shot));
}

TEST_F(MainFormTest, OpensTheSongNamedOnTheCommandLine) {
  const std::string dir = test::MakeTempDir("cmd");
  WriteSong(dir + "My Song.SEQ", 3);
  // The name arrives split at its blank and without its extension.
  MainFormServices.CommandLine = {dir + "My", "Song", "-play"};
  ASSERT_TRUE(StartUp());
  // Start-up has joined "My" and "Song" with a blank and added the extension, stopping before the
  // "-play" switch.
  EXPECT_EQ(form->SongFileName(), dir + "My Song.SEQ");
  EXPECT_EQ(Song.TrackVars->EventCount[1], 3);
  EXPECT_NE(form->windowTitle().toStdString().find("My Song.SEQ"), std::string::npos);
  EXPECT_EQ(g_playStarts, 1);
}

TEST_F(MainFormTest, MissingFileOnTheCommandLineLeavesANewSong) {
  const std::string dir = test::MakeTempDir("missing");
  MainFormServices.CommandLine = {dir + "nothing.seq", "-PLAY"};
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(form->SongFileName().empty());
  EXPECT_EQ(TotalEventCount, 0);
  // The switch alone starts nothing: without a loaded song, playback is not asked for.
  EXPECT_EQ(g_playStarts, 0);
}

TEST_F(MainFormTest, DefaultSongIsOpenedButStaysUntitled) {
  // Must be written before StartUp, which looks for the default song. Its two notes tell it from
  // an empty new song.
  WriteSong(DefaultSongPath(), 2);
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(Song.TrackVars->EventCount[1], 2);
  EXPECT_TRUE(form->SongFileName().empty());
  std::filesystem::remove(DefaultSongPath());
}

TEST_F(MainFormTest, AcceptedRecoverySongWinsAndStaysUntitled) {
  const std::string dir = test::MakeTempDir("rec");
  WriteSong(dir + "named.SEQ", 2);
  WriteSong(RecoverySongPath(), 4);
  // The named song has 2 notes and asks for playback, the recovery song has 4. The fixture's hook
  // answers Yes to the question, so a count of 4 and no playback show that the recovery song
  // replaced the whole command line.
  MainFormServices.CommandLine = {dir + "named.SEQ", "-play"};
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], PS(1621));
  EXPECT_EQ(Song.TrackVars->EventCount[1], 4);
  EXPECT_TRUE(form->SongFileName().empty());
  EXPECT_EQ(g_playStarts, 0);
  std::filesystem::remove(RecoverySongPath());
}

TEST_F(MainFormTest, CrashMarkerOfAnUncleanExitAsksOnceAndKeepsSettingsOnNo) {
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(CrashMarkerExists());  // present while the program runs
  form.reset();
  EXPECT_FALSE(CrashMarkerExists());  // a clean end removes it
  // The first start left its state behind; StartUp waits on MainWin.StartupFinished, and a flag
  // still set would end the second wait at once.
  ResetMainWindowState();

  CreateCrashMarker();  // as a crashed run leaves it
  test::WriteFileBytes(SettingsFolderPath() + "VXW.INI", "[keep]\n");
  // Static because the hook's lambda captures nothing, and therefore cleared by hand in case the
  // test is repeated in one process.
  static std::vector<std::string> asked;
  asked.clear();
  // Takes the place of the fixture's hook, which would answer Yes; here the settings file must
  // survive a No.
  SetModalHook([](QDialog* d) {
    QTimer::singleShot(0, d, [d] {
      asked.push_back(test::BoxText(d).toStdString());
      if (auto* box = qobject_cast<QMessageBox*>(d); box && box->button(QMessageBox::No))
        box->button(QMessageBox::No)->click();
      else
        d->reject();
    });
  });
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], PS(2741));
  EXPECT_TRUE(std::filesystem::exists(SettingsFolderPath() + "VXW.INI"));
  std::filesystem::remove(SettingsFolderPath() + "VXW.INI");
}

bool Incompatible(double) { return false; }
bool Compatible(double) { return true; }
// 1.3798 rounds to 1.38 at two decimals, so refusing it shows that the version is compared without
// such rounding.
double OldVersion() { return 1.3798; }
double GoodVersion() { return 1.38; }

TEST_F(MainFormTest, FailedEngineHandshakeShowsItsMessageAndEnds) {
  // In each case exactly one of the two calls fails, so the message number tells which check
  // refused the engine: 296 for compatibility, 297 for the version.
  struct Case {
    THandshakeCalls calls;
    int message;
  } cases[] = {{{&Incompatible, &GoodVersion}, 296}, {{&Compatible, &OldVersion}, 297}};
  for (const Case& c : cases) {
    boxes.clear();
    g_terminateCode = -1;
    MainFormServices.Handshake = c.calls;
    form = std::make_unique<TMainForm>();
    // Called directly instead of through StartUp, because the refusal itself is under test and the
    // form is shown afterwards on purpose.
    EXPECT_FALSE(form->FormCreate());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], PS(c.message));
    EXPECT_FALSE(MainWin.MainFormCreated);
    form->show();  // showing an abandoned form ends the program
    EXPECT_EQ(g_terminateCode, 1);
    EXPECT_FALSE(form->isVisible());
    form.reset();
    ResetMainWindowState();
  }
}

TEST_F(MainFormTest, IdleClockFailureIsReportedAndStartUpGoesOn) {
  MainFormServices.StartIdleClock = [] { return false; };
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], PS(749));
}

TEST_F(MainFormTest, WindowMessages) {
  ASSERT_TRUE(StartUp());
  const HWND main = form->Handle();
  // Counts the logged flash messages that mention 259, the number of the probe message; the log is
  // cleared below so that start-up's own lines do not count.
  const auto probeFlashes = [] {
    return std::count_if(FlashMessageLog.begin(), FlashMessageLog.end(),
                         [](const std::string& line) { return line.find("259") != std::string::npos; });
  };
  FlashMessageLog.clear();
  EXPECT_EQ(SendMessage(main, WM_USER + 259, 0, 0), 259);
  EXPECT_EQ(probeFlashes(), 0);
  // With Ctrl held down the probe also shows that it arrived.
  QTest::keyPress(form->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(SendMessage(main, WM_USER + 259, 0, 0), 259);
  // Released before the other messages are sent, so that a held Ctrl does not affect them.
  QTest::keyRelease(form->windowHandle(), Qt::Key_Control, Qt::NoModifier);
  EXPECT_EQ(probeFlashes(), 1);
  EXPECT_EQ(SendMessage(main, WM_USER + 262, 5, 6), 0);
  EXPECT_EQ(SendMessage(main, WM_USER + 251, 1, 2), 0);

  // With wParam 1 the single-key shortcut is withdrawn, so that a typed P reaches the edit box; 0
  // gives it back.
  SendMessage(main, WM_USER + 110, 1, 0);  // an edit box has the focus
  EXPECT_TRUE(form->MenuP->shortcut().isEmpty());
  SendMessage(main, WM_USER + 110, 0, 0);
  EXPECT_EQ(form->MenuP->shortcut(), QKeySequence(Qt::Key_P));

  // A repeated WM_USER+310 only re-enables the window and its shortcuts.
  form->setEnabled(false);
  // The shortcut is cleared by hand, so finding P again below proves that the message restored it.
  form->MenuP->setShortcut(QKeySequence());
  SendMessage(main, WM_USER + 310, 0, 0);
  EXPECT_TRUE(form->isEnabled());
  EXPECT_EQ(form->MenuP->shortcut(), QKeySequence(Qt::Key_P));

  // The fan-out skips its sender; closing notices take windows off their lists.
  test::TRecordingWindow a, b;
  form->EditWindows.Add(TEditWindowKind::Lyrics, a.handle);
  form->EditWindows.Add(TEditWindowKind::Lyrics, b.handle);
  // lParam names the sender: `a` gets no WM_USER+1 and `b` gets one. The closing notice below
  // carries the handle of `b`, which leaves one window in the list.
  SendMessage(main, WM_USER + 10, 1, static_cast<LPARAM>(a.handle));
  EXPECT_EQ(a.Count(WM_USER + 1), 0);
  EXPECT_EQ(b.Count(WM_USER + 1), 1);
  SendMessage(main, WM_USER + 13, 0, static_cast<LPARAM>(b.handle));
  EXPECT_EQ(form->EditWindows.List(TEditWindowKind::Lyrics).Windows.size(), 1u);
}

// Answers the next modal dialog, a file dialog, with the file.
void ChooseFile(const std::string& path) {
  // Must be called before the command that opens the dialog, since that command does not return
  // until the dialog is closed.
  test::AnswerNextModal([path](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    // Some other dialog is rejected rather than left open, so the test fails on its expectations
    // instead of hanging.
    if (!fd) {
      d->reject();
      return;
    }
    fd->selectFile(QString::fromStdString(path));
    // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(fd)->accept();
  });
}

int32_t SongEventCount() {
  int32_t n = 0;
  // Tracks are numbered from 1, and the last one is included.
  for (int t = 1; t <= kSongTrackCount; ++t) n += Song.TrackVars->EventCount[t];
  return n;
}

TEST_F(MainFormTest, OpenWhilePlayingStopsFirstThenOpensAndListsTheSongs) {
  const std::string dir = test::MakeTempDir("open");
  WriteSong(dir + "a.seq", 40);
  WriteSong(dir + "b.seq", 3);
  // The list is global; emptying it makes the count of 2 and the entry order below exact.
  RecentFiles = TRecentFiles();
  ASSERT_TRUE(StartUp());
  ChooseFile(dir + "a.seq");
  form->MenuOpen->trigger();
  ASSERT_EQ(form->SongFileName(), dir + "a.seq");
  EXPECT_EQ(SongEventCount(), 40);

  form->PlayButtonClick();
  ASSERT_TRUE(Song.Switches->ClockRunning);
  EXPECT_TRUE(form->MenuPlay->isChecked());
  EXPECT_FALSE(form->MenuOpen->isEnabled()) << "the menu item waits for the stop";
  ChooseFile(dir + "b.seq");
  // Called directly because the menu item is disabled during playback and triggering it would do
  // nothing.
  form->OpenFile1Click();  // the tool bar's Open File stops the song first
  EXPECT_FALSE(Song.Switches->ClockRunning);
  EXPECT_EQ(form->SongFileName(), dir + "b.seq");
  EXPECT_EQ(SongEventCount(), 3);
  EXPECT_FALSE(form->MenuPlay->isChecked());
  ASSERT_EQ(RecentFiles.Count, 2);
  EXPECT_EQ(form->RecentItems[0]->text().toStdString(), "&1: " + dir + "b.seq");
  EXPECT_EQ(form->RecentItems[1]->text().toStdString(), "&2: " + dir + "a.seq");
  EXPECT_TRUE(form->RecentItems[1]->isVisible() || !form->FileMenu->isVisible());
  EXPECT_FALSE(form->RecentItems[2]->isVisible());

  // Recent entry 2 reopens a; b goes back to the top above it.
  form->RecentItems[1]->trigger();
  EXPECT_EQ(form->SongFileName(), dir + "a.seq");
  EXPECT_EQ(RecentFiles.Entries[0], dir + "b.seq");
  EXPECT_EQ(RecentFiles.Entries[1], dir + "a.seq");
}

TEST_F(MainFormTest, RewindFastForwardAndNewSong) {
  const std::string dir = test::MakeTempDir("ffwd");
  WriteSong(dir + "a.seq", 8);
  ASSERT_TRUE(StartUp());
  ChooseFile(dir + "a.seq");
  form->MenuOpen->trigger();
  // With an end at 0 the jump to the end could not be told from staying at the start.
  ASSERT_GT(Song.TimeVars->EndTick, 0);
  form->FastFwdButtonClick();
  EXPECT_EQ(Song.TimeVars->CurrentTick, Song.TimeVars->EndTick);
  EXPECT_NE(form->PositionPanels->NowPanel()->text().toStdString(), "1:01:000");
  form->MenuRewind->trigger();
  EXPECT_EQ(Song.TimeVars->CurrentTick, 0);
  EXPECT_EQ(form->PositionPanels->NowPanel()->text().toStdString(), PositionDisplays.Now);
  EXPECT_EQ(PositionDisplays.Now, "1:01:000");

  form->MenuNew->trigger();
  EXPECT_TRUE(form->NewFileResult);
  EXPECT_TRUE(form->SongFileName().empty());
  EXPECT_EQ(SongEventCount(), 0);
  // Starting a new song leaves the recent list as it was, with the song opened before still on
  // top.
  EXPECT_EQ(RecentFiles.Entries[0], dir + "a.seq");
  EXPECT_TRUE(form->isEnabled());
}

// A conversion of the patch names (the installed text with no cache yet, as
// at a first start) is confirmed with the box; a cache newer than the text is
// loaded without converting again.
TEST_F(MainFormTest, PatchNamesConvertedAreConfirmedOnce) {
  ASSERT_TRUE(StartUp());
  const std::string text = SettingsFolderPath() + "Patches.INI";
  const std::string cache = SettingsFolderPath() + "PATCHES.BIN";
  ASSERT_TRUE(std::filesystem::exists(text));
  static std::vector<std::string> errorBoxes;
  // Installed after StartUp, so boxes shown during start-up are not counted.
  const TErrorBoxHook previous =
      SetErrorBoxHook([](const std::string& text, const std::string&) { errorBoxes.push_back(text); });
  // The order matters: the first pass removes the cache and has it built again, and the second
  // finds that fresh cache and must show no box.
  for (const bool removeCache : {true, false}) {
    SCOPED_TRACE(removeCache ? "no cache" : "cache up to date");
    errorBoxes.clear();
    std::error_code ec;
    if (removeCache) std::filesystem::remove(cache, ec);
    MainFormServices.LoadPatchNames();
    EXPECT_TRUE(std::filesystem::exists(cache));
    EXPECT_EQ(errorBoxes, removeCache ? std::vector<std::string>{PS(788)} : std::vector<std::string>{});
  }
  // The checks in the loop are EXPECTs, which do not return early, so the former hook is put back
  // even after a failure.
  SetErrorBoxHook(previous);
}

// A plain label without a title, so the caption checked below can only have been set by the main
// window.
QWidget* MakeTracksStandIn(TMainForm*) { return new QLabel("tracks"); }

TEST_F(MainFormTest, RegisteredChildWindowsAreCreatedWithTheirCaptions) {
  RegisterStandingWindow(TStandingWindow::Tracks, &MakeTracksStandIn);
  ASSERT_TRUE(StartUp());
  QWidget* tracks = form->StandingWindow(TStandingWindow::Tracks);
  ASSERT_NE(tracks, nullptr);
  EXPECT_EQ(tracks->windowTitle().toStdString(), PS(62) + " (Ctrl-1)");
  EXPECT_TRUE(form->WindowLaunchers[static_cast<int>(TStandingWindow::Tracks)]->isEnabled());
  // Replacing the Tracks window does not keep another standing window from being created.
  EXPECT_NE(form->StandingWindow(TStandingWindow::Guitar), nullptr);
}

}  // namespace
}  // namespace vx
