// Other programs and the running vxw: an add-on program in a second process
// signs in, opens a song, plays it and reads the song time through its shared
// maps; the requests vxw must refuse; another user's process; the messages
// outside helpers send; starting documents and raising a running program; and
// MIDI another program puts on the clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/folders.h"
#include "song/shared_globals.h"
#include "core/ui_services.h"
#include "core/dialog_globals.h"
#include "core/window_handles.h"
#include "mainwindow/addon_records.h"
#include "mainwindow/program_launch.h"
#include "mainwindow/ui/addon_interface.h"
#include "platform/ipc.h"
#include "platform/devices/midi.h"
#include "platform/paths.h"
#include "platform/shared_memory.h"
#include "settings/ini_settings.h"
#include "settings/program_start.h"
#include "song/song_clipboard.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

// POSIX leaves it to the program to declare this. Passing it to posix_spawn gives the child the
// environment as it stands at that moment, including variables the tests have just set.
extern char** environ;

namespace vx {
namespace {

// Holds what the tests share: a temporary folder, a MIDI capture file and a settings file with one
// output port. SetUp leaves vxw unstarted, so a test can write further files first and then call
// StartUp itself. RunAddOn runs the second process while this one plays the part of vxw, and
// Values turns the report that process leaves behind into numbers.
class AddOnEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    dir = test::MakeTempDir("addon");
    captureFile = dir + "capture.txt";
    // The variable has to be in place before the rescan, and both come before the base SetUp, so
    // the capture port is already there when the program is set up. TearDown undoes it in the same
    // order: unset, then rescan.
    setenv("VXW_MIDI_CAPTURE", captureFile.c_str(), 1);
    MidiRescanDevices();
    ProgramTest::SetUp();
    EnsureFoldersInitialised();
    // SettingsFolder is read here, so the folders must have been initialised by the line above.
    ini = SettingsFolder + GetIniFileName();
    // Names the capture port as the one output and leaves the inputs empty. It is written before
    // StartUp runs, so the settings are there when the program starts.
    test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nCapture Out 1\n");
  }

  void TearDown() override {
    // A failed ASSERT can end a test between sign-in and sign-out. Signing out here, before the
    // base teardown, keeps that state from lasting into the next test.
    if (AddonIf.AddOnSignedIn) SignOutAddOn();
    ProgramTest::TearDown();
    std::error_code ec;
    // The error_code form is used so that a missing settings file doesn't throw out of TearDown.
    std::filesystem::remove(ini, ec);
    unsetenv("VXW_MIDI_CAPTURE");
    MidiRescanDevices();
  }

  // Runs the stand-in add-on program to its end while vxw answers it.
  int RunAddOn(std::vector<std::string> args, const std::string& report) {
    // By convention argv[0] is the program itself. The report path goes last, after the arguments
    // of the test, so a call {"send", pid, "401", "40", "0"} ends with the report as its sixth
    // argument.
    std::vector<std::string> all = {VX_TEST_ADDON};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(report);
    std::vector<char*> argv;
    // These pointers lead into the strings of the vector, so it must not grow or change until the
    // spawn is done. The closing nullptr marks the end of the list for posix_spawn.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns an error number rather than setting errno, so anything but 0 means no
    // child was made. Results below zero are the helper's own: -1 not started, -2 ended by a
    // signal, -3 out of time.
    if (posix_spawn(&pid, VX_TEST_ADDON, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // The child waits for answers that this thread gives inside Pump, so a blocking waitpid would
    // leave both sides waiting. 6000 turns of 5 ms allow at least 30 seconds.
    for (int i = 0; i < 6000; ++i) {
      Pump();
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      QThread::msleep(5);
    }
    // Out of time: the child is killed and then waited for, so it leaves no zombie process and
    // can't send messages into a later test.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -3;
  }

  // Reads the report as pairs of name and number; when a name comes twice, the later value wins. A
  // word that is not a number where one is expected stores 0 and ends the loop, so the names after
  // it are missing from the map.
  static std::map<std::string, long long> Values(const std::string& report) {
    std::map<std::string, long long> v;
    std::istringstream in(test::ReadFileBytes(report));
    std::string name;
    long long value;
    while (in >> name) {
      // A capture entry has two words after its name, a port and a hex message, so it must be
      // consumed here or the pairs that follow would be read out of step.
      if (name == "capture") {
        std::string port, msg;
        in >> port >> msg;
        continue;
      }
      in >> value;
      v[name] = value;
    }
    return v;
  }

  // The program under test runs inside the test process, so this is the process id the add-on has
  // to look for.
  std::string Pid() const { return std::to_string(getpid()); }

  std::string dir, ini, captureFile;
};

TEST_F(AddOnEndToEnd, AddOnProgramOpensPlaysAndReadsTheSongTime) {
  ASSERT_TRUE(StartUp());
  const std::string song = dir + "add on song.mid";
  const auto bytes = test::SmfTestFile();
  test::WriteFileBytes(song, std::string(bytes.begin(), bytes.end()));
  const std::string report = dir + "script.txt";
  // Exit code 0 says just that the script ran to its end; what vxw answered is in the report and
  // is checked value by value below.
  ASSERT_EQ(RunAddOn({"script", Pid(), song}, report), 0);
  const auto v = Values(report);
  EXPECT_EQ(v.at("signin"), 1);
  EXPECT_EQ(v.at("signed"), 1);
  EXPECT_EQ(v.at("load"), 1);
  EXPECT_EQ(v.at("play"), 1);
  EXPECT_GT(v.at("time1"), 0) << "the song time advanced";
  EXPECT_EQ(v.at("stop"), 1);
  EXPECT_GE(v.at("time2"), v.at("time1"));
  EXPECT_EQ(v.at("signout"), 1);
  EXPECT_EQ(v.at("after"), 0) << "signed out: refused";
  EXPECT_EQ(CurrentSongFile, song);

  // The song's note-ons reached the capture file and the add-on's capture area alike.
  std::vector<std::string> fileNotes, areaNotes;
  // A line of the capture file holds a time, then the status and two data bytes as hex text. Lines
  // with fewer than four words are passed over.
  std::istringstream file(test::ReadFileBytes(captureFile));
  for (std::string line; std::getline(file, line);) {
    std::istringstream l(line);
    std::string us, status, d1, d2;
    // Keeps note-ons on the first channel. In MIDI a note-on with velocity 0 is a note-off, so
    // "00" is left out, or the count would not match the notes of the song.
    if (l >> us >> status >> d1 >> d2 && status == "90" && d2 != "00") fileNotes.push_back(d1);
  }
  std::istringstream area(test::ReadFileBytes(report));
  for (std::string word; area >> word;)
    if (word == "capture") {
      // The area packs a message into one hex word with the status last. "00644090" gives status
      // 90, note 40 and velocity 64, so the note is the pair at position 4.
      std::string port, msg;
      area >> port >> msg;  // "00VVNNSS"
      if (msg.substr(6, 2) == "90" && msg.substr(2, 2) != "00") areaNotes.push_back(msg.substr(4, 2));
    }
  // The count is checked against the song first; otherwise two empty lists would pass as equal in
  // the next check.
  ASSERT_EQ(fileNotes.size(), test::SmfTestNotes().size()) << test::ReadFileBytes(captureFile);
  EXPECT_EQ(areaNotes, fileNotes);
}

TEST_F(AddOnEndToEnd, RefusalsTable) {
  ASSERT_TRUE(StartUp());
  const std::string song = dir + "r.mid";
  const auto bytes = test::SmfTestFile();
  test::WriteFileBytes(song, std::string(bytes.begin(), bytes.end()));
  // The answer is queued before the menu is triggered, since the file dialog is met during the
  // trigger or the Pump after it, when the test can't step in.
  AnswerFile(song);
  form->MenuOpen->trigger();
  Pump();
  // Drops boxes shown while the song was opened, so that the indexes used below count from the
  // start of the add-on's run.
  boxes.clear();
  // The three answers are queued in the order the boxes are expected, because the boxes come up
  // while RunAddOn is pumping.
  AnswerBox(QMessageBox::Ok);  // no "VXWExeInfo" map
  AnswerBox(QMessageBox::Ok);  // a map too small for its record
  AnswerBox(QMessageBox::Ok);  // the track-info map too small
  const std::string report = dir + "refusals.txt";
  ASSERT_EQ(RunAddOn({"refusals", Pid()}, report), 0);
  const auto v = Values(report);
  // One row for a request, with the answer it must get. The refusals stand between requests that
  // succeed, such as good_index after bad_index, so a vxw that refused everything would fail too.
  const std::pair<const char*, long long> expected[] = {
      {"not_signed_time", 0},   {"not_signed_denominator", 0}, {"missing_map", 0},      {"short_map", 0},
      {"signin", 1},            {"second_signin", 0},          {"track49", 0},          {"track12", 12},
      {"bad_index", 0},         {"good_index", 1},             {"good_index_type", 0xFF}, {"pointer_get_event", 0},
      {"pointer_file_name", 0}, {"short_track_info", 0},       {"play", 1},             {"running", 1},
      {"running_set_time", 0},  {"running_load", 0},           {"stop", 1},             {"signout", 1},
  };
  for (const auto& [name, value] : expected) {
    // Checked before at(), which would throw on a name the report lacks.
    ASSERT_TRUE(v.count(name)) << name;
    // The 0xFF in the table is not compared: which type the first event has depends on the song,
    // so any value but 0 passes.
    if (std::string(name) == "good_index_type") {
      EXPECT_NE(v.at(name), 0) << "the first event was read";
      continue;
    }
    EXPECT_EQ(v.at(name), value) << name;
  }
  // An ASSERT, because the lines below index the boxes and would read past the end if fewer had
  // come up.
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_NE(boxes[0].find("Could Not Open This Memory Mapped File: VXWExeInfo"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[2].find("VXWTrackInfo"), std::string::npos) << boxes[2];
}

TEST_F(AddOnEndToEnd, AnotherUsersProcessIsNotAnswered) {
  ASSERT_TRUE(StartUp());
  // The handler's own check, with a sender of another user.
  const TMessageSender stranger{static_cast<int32_t>(getpid()) + 1, static_cast<uint32_t>(getuid()) + 1};
  // The sender is given directly, so this part needs no second user on the machine. Both sign-in
  // messages, 200 and 258, must be refused.
  EXPECT_EQ(SendMessageFrom(stranger, MainWindowHandle, WM_USER + 200, 0, 0), 0);
  EXPECT_EQ(SendMessageFrom(stranger, MainWindowHandle, WM_USER + 258, 0, 0), 0);
  EXPECT_FALSE(AddonIf.AddOnSignedIn);
  // Same process id as the stranger, with our own user id. As this one is answered, it is the user
  // id that decides, not the process id.
  const TMessageSender own{static_cast<int32_t>(getpid()) + 1, static_cast<uint32_t>(getuid())};
  EXPECT_EQ(SendMessageFrom(own, MainWindowHandle, WM_USER + 200, 0, 0), 1);

  // The rest needs a real change of user, which the system allows to root. The checks above have
  // already run when the test is skipped.
  if (getuid() != 0) GTEST_SKIP() << "a process of another user can be made only as root";
  TTopLevelWindow vxw;
  for (const TTopLevelWindow& w : EnumTopLevelWindows())
    if (w.Pid == getpid() && w.Handle == MainWindowHandle) vxw = w;  // not another window of ours
  // Stays empty if the loop found no window of ours; the child would then fail to connect for the
  // wrong reason and the refusal would prove nothing.
  ASSERT_FALSE(vxw.SocketPath.empty());
  // The child is a copy of the whole test program, so it leaves through _exit on both paths. A
  // normal exit would run the exit handlers and flush the buffers it shares with the parent's
  // copy.
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first: once the user id is dropped, the process no longer has the right to
    // change its group. Exit code 3 tells a failed change from a message that got through, which
    // is 1.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    LRESULT r = 0;
    _exit(IpcSendMessage(vxw, WM_USER + 200, 0, 0, r, 2000) ? 1 : 0);
  }
  int status = 0;
  // The parent keeps pumping so that a message that did get through would be answered and show up
  // as exit code 1.
  for (int i = 0; i < 1000 && waitpid(child, &status, WNOHANG) != child; ++i) {
    Pump();
    QThread::msleep(5);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user reached vxw";
}

TEST_F(AddOnEndToEnd, MessagesOfOutsideHelpers) {
  ASSERT_TRUE(StartUp());
  const std::string report = dir + "send.txt";
  // The numbers are the offset from WM_USER and the two message parameters. Here 401 carries 40,
  // which must appear as the percentage in the window title.
  ASSERT_EQ(RunAddOn({"send", Pid(), "401", "40", "0"}, report), 0);
  TTopLevelWindow self;
  for (const TTopLevelWindow& w : EnumTopLevelWindows())
    if (w.Pid == getpid() && w.Handle == MainWindowHandle) self = w;  // the main window, not a receiver
  EXPECT_NE(self.Title.find("Generating Vivopart Instructions  - 40% done"), std::string::npos) << self.Title;
  SetWaitCursor(false);

  // Message 400 sets the flag for 245 and must leave it alone for 244, so the flag is cleared
  // first and the value without effect is sent first.
  GenerationDoneFlag = false;
  ASSERT_EQ(RunAddOn({"send", Pid(), "400", "0", "244"}, report), 0);
  EXPECT_FALSE(GenerationDoneFlag);
  ASSERT_EQ(RunAddOn({"send", Pid(), "400", "0", "245"}, report), 0);
  EXPECT_TRUE(GenerationDoneFlag);
  // The same path served the runs before, so the old report is removed to make sure the result
  // read below comes from this run.
  std::remove(report.c_str());
  ASSERT_EQ(RunAddOn({"send", Pid(), "262", "5", "6"}, report), 0);
  EXPECT_EQ(Values(report).at("result"), 0);
}

// Download progress reaches the progress window only while one exists.
TEST_F(AddOnEndToEnd, DownloadProgressFillsTheUpperRange) {
  struct TProgress : TGenerationProgress {
    void SetProgress(int p) override { bar = p; }
    void SetCaption(const std::string& c) override { caption = c; }
    // Starts at -1, which no progress value equals, so an untouched bar can be told from one set
    // to 0.
    int bar = -1;
    std::string caption;
  } progress;
  ASSERT_TRUE(StartUp());
  SendMessage(MainWindowHandle, WM_USER + 273, 500, 1000);
  EXPECT_EQ(progress.bar, -1) << "no window: nothing";
  ProgramLaunchVars.GenerationProgress = &progress;
  // A total of 0 bytes gives no fraction to show, so the message must leave the bar as it is
  // rather than divide by it.
  SendMessage(MainWindowHandle, WM_USER + 273, 500, 0);
  EXPECT_EQ(progress.bar, -1);
  SendMessage(MainWindowHandle, WM_USER + 273, 500, 1000);
  // Half the bytes put the bar at 77, not 50, because the download fills just the upper part of
  // the bar.
  EXPECT_EQ(progress.bar, 77);
  EXPECT_EQ(progress.caption, "Downloading...(500 of 1000 bytes)");
  // A start time of 0 counts as not started. The first message 274 then sets the bar to 10, and
  // the second finds a start time and changes neither the bar nor the time.
  ProgramLaunchVars.GenerationStartTime = 0;
  SendMessage(MainWindowHandle, WM_USER + 274, 0, 2);
  const uint32_t started = ProgramLaunchVars.GenerationStartTime;
  EXPECT_EQ(progress.bar, 10);
  progress.bar = 33;
  SendMessage(MainWindowHandle, WM_USER + 274, 0, 2);
  EXPECT_EQ(progress.bar, 33) << "a second start changes nothing";
  EXPECT_EQ(ProgramLaunchVars.GenerationStartTime, started);
  // The progress object is a local of this test, so the shared pointer must be cleared before it
  // goes out of scope.
  ProgramLaunchVars.GenerationProgress = nullptr;
}

// Help's manual items open the documents that "manualname.txt" in the
// program folder names when the program starts: its MANUAL= and
// UPGRADEMANUAL= lines, in any case, name files of the program folder.
TEST_F(AddOnEndToEnd, TheManualItemsOpenTheDocumentsTheManualFileNames) {
  const std::string log = dir + "xdg.log";
  // Copied into a string because setenv below may make the pointer from getenv invalid; an unset
  // PATH becomes empty text, as a null pointer can't be turned into a string.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The stub folder comes first, so its opener is found ahead of the one on the system and writes
  // what it was given to the log.
  setenv("PATH", (std::string(VX_STUB_BIN_DIR) + ":" + oldPath).c_str(), 1);
  setenv("XDG_OPEN_LOG", log.c_str(), 1);
  const std::string guide = ProgramFolderPath() + "guide.pdf", upgrade = ProgramFolderPath() + "upgrade.pdf";
  test::WriteFileBytes(guide, "%PDF");
  test::WriteFileBytes(upgrade, "%PDF");
  // Written before StartUp, because the file is read at program start. The section line, the mixed
  // case, the CRLF ends and the upgrade line coming first are all part of what the reader must
  // cope with.
  test::WriteFileBytes(ProgramFolderPath() + "manualname.txt",
                       "[Documents]\r\nUpgradeManual=upgrade.pdf\r\nmanual=guide.pdf\r\n");
  ASSERT_TRUE(StartUp());
  const struct {
    const char* Item;
    std::string Opens;
  } cases[] = {{"TarnwellUserManual1", guide}, {"UserGuide1", guide}, {"UpgradeManual1", upgrade}};
  for (const auto& c : cases) {
    // The log is emptied between cases, so a match can't come from the item before; the first two
    // cases expect the very same text.
    std::filesystem::remove(log);
    form->findChild<QAction*>(c.Item)->trigger();
    // The log has the number of arguments and then the argument. The opener is a separate process,
    // so the test waits for the text instead of reading it once.
    EXPECT_TRUE(WaitFor([&log, &c] { return test::ReadFileBytes(log) == "1\n" + c.Opens + "\n"; }, 10000))
        << c.Item << ": " << test::ReadFileBytes(log);
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(AddOnEndToEnd, DocumentsGoToTheOpenerAsOneArgumentAndARunningProgramIsRaised) {
  const std::string log = dir + "xdg.log";
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (std::string(VX_STUB_BIN_DIR) + ":" + oldPath).c_str(), 1);
  setenv("XDG_OPEN_LOG", log.c_str(), 1);
  // Spaces and a semicolon are what a shell would split or act on. If the name went through one,
  // the log would not show a single argument with the full path.
  const std::string guide = ProgramFolderPath() + "my guide; rm -rf x.pdf";
  test::WriteFileBytes(guide, "%PDF");
  test::WriteFileBytes(ProgramFolderPath() + "manualname.txt", "MANUAL=my guide; rm -rf x.pdf\n");
  ASSERT_TRUE(StartUp());
  form->findChild<QAction*>("UserGuide1")->trigger();
  // The opener's log is complete once it names the document as one argument.
  EXPECT_TRUE(WaitFor([&log, &guide] { return test::ReadFileBytes(log) == "1\n" + guide + "\n"; }, 10000))
      << test::ReadFileBytes(log);
  EXPECT_TRUE(std::filesystem::exists(guide)) << "nothing of the name was run";
  // The log of flash messages is shown the same way.
  std::filesystem::remove(log);
  form->findChild<QAction*>("Showlogtextfileofflashmessages1")->trigger();
  const std::string flashLog = "1\n" + SettingsFolderPath() + "FlashMessageLog.txt\n";
  EXPECT_TRUE(WaitFor([&log, &flashLog] { return test::ReadFileBytes(log) == flashLog; }, 10000))
      << test::ReadFileBytes(log);
  // Checked before front(), which must not be called on an empty log.
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find(PS(5477) + " " + SettingsFolderPath() + "FlashMessageLog.txt"), std::string::npos)
      << "the alert names the file that opens";

  // A program of ours already running comes to the front instead of starting again.
  const std::string report = dir + "window.txt";
  // Spawned here rather than through RunAddOn, which waits for the program to end; this one has to
  // stay open while it is searched for and raised.
  std::vector<std::string> all = {VX_TEST_ADDON, "window", "Test Tool", report};
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, VX_TEST_ADDON, nullptr, nullptr, argv.data(), environ), 0);
  TTopLevelWindow found;
  // The result of the wait is not needed, since the process id is checked next and stays unmatched
  // if no window turned up.
  WaitFor([&found] { return FindProgramWindow(VX_TEST_ADDON, "Test", found); }, 10000);
  ASSERT_EQ(found.Pid, pid);
  // The right program with the wrong title is no match. The window found before is still needed
  // for the close message below, so the test counts on a failed search leaving it as it was.
  EXPECT_FALSE(FindProgramWindow(VX_TEST_ADDON, "No such title", found));
  EXPECT_EQ(FindOrLaunchProgram(VX_TEST_ADDON), 0);
  WaitFor([&report] { return test::ReadFileBytes(report).find("raised") != std::string::npos; }, 10000);
  EXPECT_NE(test::ReadFileBytes(report).find("raised 1"), std::string::npos);
  LRESULT r = 0;
  // Ends the tool, and the waitpid after it blocks until that has happened. The report is read
  // afterwards, when nothing more can be added to it.
  IpcSendMessage(found, WM_CLOSE, 0, 0, r);
  int status = 0;
  waitpid(pid, &status, 0);
  std::istringstream lines(test::ReadFileBytes(report));
  int starts = 0;
  // Adds 1 for a word equal to "started" and 0 for others, so a second launch writing to the same
  // report would give 2.
  for (std::string w; lines >> w;) starts += w == "started";
  EXPECT_EQ(starts, 1) << "not started a second time";
  setenv("PATH", oldPath.c_str(), 1);
  unsetenv("XDG_OPEN_LOG");
}

TEST_F(AddOnEndToEnd, MidiFromAnotherProgramReplacesOurClipboardsAndEnablesPaste) {
  ASSERT_TRUE(StartUp());
  const std::string song = dir + "c.mid";
  const auto bytes = test::SmfTestFile();
  test::WriteFileBytes(song, std::string(bytes.begin(), bytes.end()));
  AnswerFile(song);
  // Fills the program's own clipboards from the song, so there is something for a foreign copy to
  // empty.
  form->findChild<QAction*>("MenuLoadScrap")->trigger();
  Pump();
  ASSERT_GT(ClipboardEventCount, 0);
  // Our own copy (the private format naming this process) keeps them.
  auto* own = new QMimeData;
  // The marker carries the id of this process, which is how the program knows the copy as its own
  // even though MIDI data comes with it. The clipboard takes ownership of the QMimeData, so the
  // test doesn't delete it.
  own->setData("application/x-vxw-song-clipboard", "pid " + QByteArray::number(QCoreApplication::applicationPid()));
  own->setData("audio/midi", QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(own);
  Pump();
  EXPECT_GT(ClipboardEventCount, 0);
  // Another program's MIDI empties them and enables Paste.
  form->MenuPaste->setEnabled(false);
  auto* other = new QMimeData;
  other->setData("audio/midi", QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(other);
  Pump();
  EXPECT_EQ(ClipboardEventCount, 0);
  EXPECT_TRUE(form->MenuPaste->isEnabled());
  // So does a copy made by another running copy of the program.
  AnswerFile(song);
  form->findChild<QAction*>("MenuLoadScrap")->trigger();
  Pump();
  ASSERT_GT(ClipboardEventCount, 0);
  auto* twin = new QMimeData;
  // The private format is present but names another process id, so the id has to be compared; the
  // format alone doesn't make the copy ours.
  twin->setData("application/x-vxw-song-clipboard", "pid " + QByteArray::number(QCoreApplication::applicationPid() + 1));
  twin->setData("audio/midi", QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(twin);
  Pump();
  EXPECT_EQ(ClipboardEventCount, 0);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// An add-on inside the process passes its records by pointer.
TEST_F(AddOnEndToEnd, InProcessAddOnPassesRecordsByPointerAndValuesAreKeptInRange) {
  ASSERT_TRUE(StartUp());
  // The add-on's information map must exist before the sign-in message, which is refused without
  // it. It is kept open for the whole test and its name is unlinked at the end, so the next test
  // starts without it.
  std::unique_ptr<TMemMap> info(TMemMap::Create("VXWExeInfo", kExeInfoSize));
  ASSERT_EQ(SendMessage(MainWindowHandle, WM_USER + 258, 0, 0), 1);
  // Selects track 3 and returns its number. The track messages 211 and 210 below carry no track
  // and work on the one selected here.
  ASSERT_EQ(SendMessage(MainWindowHandle, WM_USER + 201, 3, 0), 3);

  std::vector<uint8_t> rec(kTrackInfoSize, 0);
  TTrackInfo in;
  in.PlayState = 2;
  in.Name = std::string(40, 'N');
  in.Channel = 17;  // out of range: kept as it was
  in.Port = 2;
  in.Patch = 5;
  in.Bank = -1;
  in.LoopRepeats = 3;
  WriteTrackInfo(rec.data(), in);
  const uint8_t channelBefore = Song.TrackVars->Channel[3];
  // Sender and receiver share one address space, so the record goes as a plain pointer. Reading it
  // back with 210 shows what was kept: a name of 40 letters cut to 28, and channel 17 ignored
  // without refusing the rest.
  ASSERT_EQ(SendMessage(MainWindowHandle, WM_USER + 211, 0, reinterpret_cast<LPARAM>(rec.data())), 1);
  std::vector<uint8_t> back(kTrackInfoSize, 0);
  ASSERT_EQ(SendMessage(MainWindowHandle, WM_USER + 210, 0, reinterpret_cast<LPARAM>(back.data())), 1);
  const TTrackInfo out = ReadTrackInfo(back.data());
  EXPECT_EQ(out.Name, std::string(28, 'N'));
  EXPECT_EQ(out.Channel, channelBefore);
  EXPECT_EQ(out.Port, 2);
  EXPECT_EQ(out.Patch, 5);
  EXPECT_EQ(out.LoopRepeats, 3);

  // Out-of-range times are accepted but limited: -5 becomes 0, and the 2^40 sent next becomes
  // kMaxAddOnTick.
  EXPECT_EQ(SendMessage(MainWindowHandle, WM_USER + 218, 0, -5), 1);
  EXPECT_EQ(FromValue, 0);
  EXPECT_EQ(SendMessage(MainWindowHandle, WM_USER + 219, 0, 1LL << 40), 1);
  EXPECT_EQ(ThruValue, kMaxAddOnTick);

  CurrentSongFile = "/songs/" + std::string(400, 'x') + ".seq";
  // Larger than the 256 bytes vxw may fill and preset to 0xEE, so a write past the limit would
  // show at index 256, while index 255 must hold the closing zero of the cut path.
  std::vector<uint8_t> name(300, 0xEE);
  ASSERT_EQ(SendMessage(MainWindowHandle, WM_USER + 244, 0, reinterpret_cast<LPARAM>(name.data())), 1);
  EXPECT_EQ(name[255], 0) << "cut to the 256-byte buffer";
  EXPECT_EQ(name[256], 0xEE);
  CurrentSongFile.clear();
  EXPECT_EQ(SendMessage(MainWindowHandle, WM_USER + 241, 0, 0), 1);
  EXPECT_FALSE(AddonIf.AddOnSignedIn);
  TMemMap::Unlink("VXWExeInfo");
}

// Event, meter, tempo and driver messages of an in-process add-on.
TEST_F(AddOnEndToEnd, InProcessAddOnEditsEventsMapsAndPorts) {
  ASSERT_TRUE(StartUp());
  std::unique_ptr<TMemMap> info(TMemMap::Create("VXWExeInfo", kExeInfoSize));
  ASSERT_EQ(SendMessage(MainWindowHandle, WM_USER + 258, 0, 0), 1);
  ASSERT_EQ(SendMessage(MainWindowHandle, WM_USER + 201, 3, 0), 3);
  Song.TrackVars->TrackType[3] = 1;
  for (int32_t tick : {480, 960}) ASSERT_NE(InsertEvent(3, 0x90, 60, 100, tick, 120, false), nullptr);
  // Packs the data into the byte layout of the record and passes its address. The buffer lives
  // until SendMessage has returned the answer.
  const auto send = [](uint32_t msg, WPARAM w, const TIndexedMidiData& d) {
    std::vector<uint8_t> rec(kIndexedMidiDataSize, 0);
    WriteIndexedMidiData(rec.data(), d);
    return SendMessage(MainWindowHandle, WM_USER + msg, w, reinterpret_cast<LPARAM>(rec.data()));
  };
  // Lists time and note from head to tail. It stops at the tail itself instead of trusting the
  // tail's next pointer to be null.
  const auto track = [] {
    std::vector<std::pair<int32_t, int>> v;
    for (EvPntr e = Song.TrackEventHeads[3]; e; e = e == Song.TrackEventTails[3] ? nullptr : e->next)
      v.emplace_back(e->TimeStamp, e->ByteB);
    return v;
  };
  using Track = std::vector<std::pair<int32_t, int>>;
  // Insert: in front of event 0 (time clamped down to it), refused before the
  // previous event, appended with its time raised to the last event's.
  EXPECT_EQ(send(207, 0, {.Index = 0, .Message = 0x644090, .Time = 700, .Duration = 60}), 1);
  // 0x644090 reads from the right as status 90, note 40, velocity 64. The time 700 lies after
  // event 0 at 480, so the new event gets 480 and stands in front.
  EXPECT_EQ(track(), (Track{{480, 0x40}, {480, 60}, {960, 60}}));
  // Event 2 is at 960 and the one before it at 480, so time 100 would break the time order.
  EXPECT_EQ(send(207, 0, {.Index = 2, .Message = 0x644190, .Time = 100}), 0);
  // Index 9 is past the three events, which means append; time 10 is raised to 960, the time of
  // the last event.
  EXPECT_EQ(send(207, 0, {.Index = 9, .Message = 0x644290, .Time = 10}), 1);
  EXPECT_EQ(track(), (Track{{480, 0x40}, {480, 60}, {960, 60}, {960, 0x42}}));
  EXPECT_EQ(SendMessage(MainWindowHandle, WM_USER + 207, 0, 0), 0) << "no map form";
  // Two events at the start and two accepted inserts make 4, so the refused ones must not have
  // been counted.
  EXPECT_EQ(Song.TrackVars->EventCount[3], 4);
  // Modify: in place at the same time, moved in time order at another.
  EXPECT_EQ(send(208, 0, {.Index = 1, .Message = 0x7F3E90, .Time = 480, .Duration = 30}), 1);
  EXPECT_EQ(track(), (Track{{480, 0x40}, {480, 0x3E}, {960, 60}, {960, 0x42}}));
  // The first event moves from 480 to 960 and lands ahead of the two already at that time, so the
  // order of the others is unchanged.
  EXPECT_EQ(send(208, 0, {.Index = 0, .Message = 0x7F3090, .Time = 960}), 1);
  EXPECT_EQ(track(), (Track{{480, 0x3E}, {960, 0x30}, {960, 60}, {960, 0x42}}));
  // With four events the last index is 3. Unlike an insert, a change past the end is refused.
  EXPECT_EQ(send(208, 0, {.Index = 4, .Message = 0x7F3090, .Time = 0}), 0);
  EXPECT_EQ(Song.TrackVars->EventCount[3], 4);

  // Meters: numerator 1..99, denominators 2..32 in powers of two, insert at a
  // measure, the only record kept.
  const auto msg = [](uint32_t m, WPARAM w, LPARAM l) { return SendMessage(MainWindowHandle, WM_USER + m, w, l); };
  EXPECT_EQ(msg(230, 0, 0), 0);
  EXPECT_EQ(msg(227, 100, 0), 0);
  EXPECT_EQ(msg(228, 6, 0), 0);
  EXPECT_EQ(msg(227, 3, 0), 1);
  EXPECT_EQ(msg(228, 8, 0), 1);
  // The last parameter packs both halves of the meter into one number, 16 bits each; 4 and 4 make
  // 4/4, starting at measure 3.
  EXPECT_EQ(msg(229, 3, (4 << 16) | 4), 1);
  ASSERT_EQ(msg(222, 0, 0), 2);
  EXPECT_EQ(msg(223, 0, 0), 3);
  EXPECT_EQ(msg(224, 0, 0), 8);
  // An eighth is half a quarter note, so a 3/8 bar is 3 * PPQ / 2 ticks. Measure 3 has two bars
  // before it; with a PPQ of 120 that would be 360.
  EXPECT_EQ(msg(225, 0, 1), 2 * 3 * Song.TempoVars->PPQ / 2) << "two bars of 3/8";
  EXPECT_EQ(msg(230, 0, 1), 1);
  EXPECT_EQ(msg(222, 0, 0), 1);
  // Tempos: inserted at a tick, the only record kept, limits 8..500.
  EXPECT_EQ(msg(236, 0, 0), 0);
  EXPECT_EQ(msg(235, 7, 960), 0);
  EXPECT_EQ(msg(235, 90, 960), 1);
  ASSERT_EQ(msg(234, 0, 0), 2);
  EXPECT_EQ(msg(231, 0, 1), 90);
  EXPECT_EQ(msg(232, 0, 1), 960);
  EXPECT_EQ(msg(236, 0, 1), 1);
  EXPECT_EQ(msg(234, 0, 0), 1);

  // An add-on's undo level carries the add-on's caption, at most 40 characters.
  std::string caption = "Humanize by add-on " + std::string(40, 'z');
  ASSERT_EQ(msg(238, 0, reinterpret_cast<LPARAM>(caption.c_str())), 1);
  EXPECT_EQ(form->MenuUndo->text().toStdString(), PS(368) + " " + caption.substr(0, 40));
  EXPECT_EQ(msg(239, 0, 0), 1);

  // A note played by the add-on is heard but not recorded while stopped.
  EXPECT_EQ(msg(250, 1, 0x644590), 0);
  // The note reaches the capture file some time after the message returns, so the file is polled,
  // for at least 2 seconds before giving up.
  for (int i = 0; i < 400 && test::ReadFileBytes(captureFile).find("90 45 64") == std::string::npos; ++i) {
    Pump();
    QThread::msleep(5);
  }
  EXPECT_NE(test::ReadFileBytes(captureFile).find("90 45 64"), std::string::npos);

  // Latency, and the MIDI driver off and on again (only with 23).
  Song.Switches->NotifyDelayMs = 37;
  EXPECT_EQ(msg(254, 0, 0), 37);
  const int ports = PortVars->OutPortCount;
  // Without an open port to begin with, the count of 0 after the driver is turned off would prove
  // nothing.
  ASSERT_GT(ports, 0);
  EXPECT_EQ(msg(255, 0, 22), 0);
  EXPECT_EQ(PortVars->OutPortCount, ports);
  EXPECT_EQ(msg(255, 0, 23), 23);
  EXPECT_EQ(PortVars->OutPortCount, 0);
  EXPECT_EQ(msg(256, 0, 23), 0);
  EXPECT_EQ(PortVars->OutPortCount, ports);

  EXPECT_EQ(msg(241, 0, 0), 1);
  TMemMap::Unlink("VXWExeInfo");
}

}  // namespace
}  // namespace vx
