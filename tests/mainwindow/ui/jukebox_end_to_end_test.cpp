// The jukebox as a performer meets it: the program's own start-up offscreen,
// Transport > Jukebox, a play-list text with a wild card and a missing file,
// three real songs (the openings of three demo scores exported to MIDI) and
// an empty one; Start plays them in order, heard on the capture device, the
// empty song is passed over and the missing one flashed; random order, a
// chosen next song, ">" and "<" wrapping, the pause between songs on a timer
// (and Stop during it), a list of only missing files, .JUK files and the
// session's list brought back at the next start.
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <set>

#include "core/file_dialog_options.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "editing/ui/key_merge_dialogs.h"
#include "editing/undo_history.h"
#include "mainwindow/recent_files.h"
#include "mainwindow/ui/main_form_jukebox.h"
#include "mainwindow/ui/tool_bars.h"
#include "platform/devices/midi.h"
#include "platform/paths.h"
#include "settings/ini_variables.h"
#include "settings/program_start.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "songfiles/seq_writer.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/performance/folder_listing.h"
#include "views/performance/jukebox.h"
#include "views/performance/ui/jukebox_window.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

const char* const kJukeboxSongs[] = {"Brassed_Up.MID", "Dynamic_Strings.MID", "Fugue_1.MID"};

// A format-0 file with no events but its end.
std::string JukeboxEmptyMidi() { return std::string("MThd\0\0\0\6\0\0\0\1\0\x78MTrk\0\0\0\4\0\xFF\x2F\0", 26); }

void JukeboxForgetHeard() {
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
}
// Program changes and note-ons the capture outputs received.
int JukeboxHeardNotes() {
  int n = 0;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d)) n += r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[2];
  return n;
}
std::set<int> JukeboxHeardPrograms() {
  std::set<int> out;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d))
      if (r.Bytes.size() >= 2 && (r.Bytes[0] & 0xF0) == 0xC0) out.insert(r.Bytes[1]);
  return out;
}

class JukeboxEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // The jukebox window stays open while songs play one after another.
    SetModalTimeout(60000);
    Jukebox.Reset();
    dir = test::MakeTempDir("jukebox_e2e");
    for (const char* s : kJukeboxSongs)
      std::filesystem::copy_file(std::string(VX_FIXTURES_DIR) + "/jukebox/" + s, dir + s,
                                 std::filesystem::copy_options::overwrite_existing);
    test::WriteFileBytes(dir + "Empty.MID", JukeboxEmptyMidi());
  }
  void TearDown() override {
    Jukebox.Reset();
    ProgramTest::TearDown();
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  QAction* Item(const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); }
  // Opens the jukebox from the Transport menu; act runs while it shows, then it closes.
  void WithJukebox(const std::function<void(TJukeboxWindow*)>& act) {
    bool ran = false;
    answers.push_back([&](QDialog* d) {
      auto* w = qobject_cast<TJukeboxWindow*>(d);
      ASSERT_NE(w, nullptr);
      ran = true;
      act(w);
      w->OKButton->click();
    });
    Trigger(Item("MenuJukebox"));
    EXPECT_TRUE(ran);
  }
  static std::string Playing() { return FileNameOfPath(CurrentSongFile); }
  // Waits until the song is loaded and playing.
  static bool WaitPlaying(const std::string& name, int ms = 30000) {
    return WaitFor([&] { return Playing() == name && Song.Switches->ClockRunning.load(); }, ms);
  }
  static bool Flashed(const std::string& part) {
    for (const std::string& line : FlashMessageLog)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  static int RowOf(TJukeboxWindow* w, const std::string& name) {
    for (int i = 0; i < w->ListBox1->count(); ++i)
      if (w->ListBox1->item(i)->text().startsWith(QString::fromStdString(name))) return i;
    return -1;
  }
  void StopAll() {
    Trigger(form->MenuStop);
    WaitFor([] { return !Song.Switches->ClockRunning.load(); });
  }
  std::string dir;
};

TEST_F(JukeboxEndToEnd, PlaysTheListInOrderPassingEmptyAndMissingSongsThenNextPreviousAndAChosenSong) {
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(Item("MenuJukebox"));
  WithJukebox([&](TJukeboxWindow* w) {
    w->MemoID101->setPlainText(QString::fromStdString(dir + "*.MID;missing.mid"));
    JukeboxForgetHeard();
    w->StartButton->click();
    EXPECT_TRUE(Flashed("missing.mid"));
    ASSERT_EQ(w->ListBox1->count(), 4);
    // Each song plays to its end and the next one follows; the empty one is passed over.
    std::vector<std::set<int>> programs;
    for (const char* s : kJukeboxSongs) {
      ASSERT_TRUE(WaitPlaying(s)) << s << " (now " << Playing() << ")";
      EXPECT_TRUE(w->ListBox1->item(RowOf(w, s))->text().endsWith("[Current Song]")) << s;
      ASSERT_TRUE(WaitFor([] { return JukeboxHeardNotes() > 0; })) << s;
      programs.push_back(JukeboxHeardPrograms());
      JukeboxForgetHeard();
      if (s == kJukeboxSongs[0]) test::SaveScreenshot(w, "jukebox_window_running");
    }
    EXPECT_NE(programs[0], programs[1]);
    // ">" from the last song plays the first, "<" from the first the last.
    w->NextSongButton->click();
    ASSERT_TRUE(WaitPlaying(kJukeboxSongs[0]));
    w->PrevSongButton->click();
    ASSERT_TRUE(WaitPlaying(kJukeboxSongs[2]));
    // The highlighted song made the next one is marked and follows at ">".
    w->ListBox1->setCurrentRow(RowOf(w, kJukeboxSongs[1]));
    w->Button5->click();
    EXPECT_TRUE(w->ListBox1->item(RowOf(w, kJukeboxSongs[1]))->text().endsWith("[Next Song]"));
    w->NextSongButton->click();
    ASSERT_TRUE(WaitPlaying(kJukeboxSongs[1]));
    w->StopButton->click();
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
  });
}

// Opened again while the jukebox runs, the window selects the playing song's
// row, whatever row was highlighted when it closed.
TEST_F(JukeboxEndToEnd, OpenedWhileRunningTheWindowSelectsThePlayingSong) {
  ASSERT_TRUE(StartUp());
  WithJukebox([&](TJukeboxWindow* w) {
    w->MemoID101->setPlainText(QString::fromStdString(dir + "*.MID"));
    w->StartButton->click();
    ASSERT_TRUE(WaitPlaying(kJukeboxSongs[0]));
    w->ListBox1->setCurrentRow(RowOf(w, "Empty.MID"));
  });
  ASSERT_TRUE(Jukebox.Active);
  WithJukebox([&](TJukeboxWindow* w) {
    ASSERT_NE(w->ListBox1->currentItem(), nullptr);
    EXPECT_TRUE(w->ListBox1->currentItem()->text().endsWith("[Current Song]")) << w->ListBox1->currentItem()->text().toStdString();
    w->StopButton->click();
  });
  StopAll();
}

TEST_F(JukeboxEndToEnd, RandomPlaybackPlaysEverySongOnce) {
  ASSERT_TRUE(StartUp());
  WithJukebox([&](TJukeboxWindow* w) {
    w->MemoID101->setPlainText(QString::fromStdString(dir + "*.MID"));
    w->RandomPlayback->setChecked(true);
    w->StartButton->click();
    std::vector<std::string> played;
    ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
    played.push_back(Playing());
    for (int i = 0; i < 2; ++i) {
      const std::string before = Playing();
      w->NextSongButton->click();
      ASSERT_TRUE(WaitFor([&] { return Playing() != before && Song.Switches->ClockRunning.load(); }));
      played.push_back(Playing());
    }
    std::sort(played.begin(), played.end());
    EXPECT_EQ(played, (std::vector<std::string>{kJukeboxSongs[0], kJukeboxSongs[1], kJukeboxSongs[2]}));
    std::vector<int32_t> order = Jukebox.RandomOrder;
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 4}));
    w->StopButton->click();
  });
}

TEST_F(JukeboxEndToEnd, ThePauseBetweenSongsRunsOnATimerAndStopCancelsIt) {
  ASSERT_TRUE(StartUp());
  WithJukebox([&](TJukeboxWindow* w) {
    w->MemoID101->setPlainText(QString::fromStdString(dir + kJukeboxSongs[0] + ";" + dir + kJukeboxSongs[1]));
    w->EditID106->setText("3");
    w->StartButton->click();
    ASSERT_TRUE(WaitPlaying(kJukeboxSongs[0]));
    // At its end the second song is loaded and waits on a 3-second single shot.
    ASSERT_TRUE(WaitFor([] { return JukeboxPauseTimer() != nullptr; }));
    QTimer* pause = JukeboxPauseTimer();
    EXPECT_EQ(Playing(), kJukeboxSongs[1]);
    EXPECT_TRUE(pause->isSingleShot());
    EXPECT_LE(pause->interval(), 3000);
    EXPECT_GT(pause->interval(), 2000);
    EXPECT_FALSE(Song.Switches->ClockRunning.load());
    // The window and the position displays stay alive meanwhile; the song starts when it fires.
    ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
    EXPECT_EQ(JukeboxPauseTimer(), nullptr);
    // At the next end the first song waits again; Stop cancels its start.
    ASSERT_TRUE(WaitFor([] { return JukeboxPauseTimer() != nullptr; }));
    EXPECT_EQ(Playing(), kJukeboxSongs[0]);
    w->StopButton->click();
    EXPECT_EQ(JukeboxPauseTimer(), nullptr);
    EXPECT_FALSE(Song.Switches->ClockRunning.load());
  });
}

TEST_F(JukeboxEndToEnd, AListOfOnlyMissingFilesStopsAfterOnePass) {
  ASSERT_TRUE(StartUp());
  const std::string gone = test::MakeTempDir("jukebox_gone");
  for (const char* s : {"one.mid", "two.mid", "three.mid"}) test::WriteFileBytes(gone + s, JukeboxEmptyMidi());
  WithJukebox([&](TJukeboxWindow* w) {
    w->MemoID101->setPlainText(QString::fromStdString(gone + "*.mid"));
    w->ParseMemo();
    ASSERT_EQ(w->ListBox1->count(), 3);
    for (const char* s : {"one.mid", "two.mid", "three.mid"}) std::filesystem::remove(gone + s);
    w->StartButton->click();
    ASSERT_TRUE(WaitFor([] { return !Jukebox.Active; }));
    for (int i = 0; i < 20; ++i) Pump();
    // One pass: each song was tried once, then nothing more.
    int tried = 0;
    for (const std::string& line : FlashMessageLog) tried += line.find(gone) != std::string::npos && line.find("Not Found") != std::string::npos;
    EXPECT_EQ(tried, 3);
    EXPECT_TRUE(Flashed("The jukebox stopped"));
    EXPECT_TRUE(Flashed("three.mid"));
    EXPECT_FALSE(Song.Switches->ClockRunning.load());
  });
}

// An edited song is open when Start is pressed: Cancel at the save question
// stops the jukebox and says so, and a second Start asks again rather than
// playing the unsaved song under the first song's name; "No" then plays the
// list from its first song.
TEST_F(JukeboxEndToEnd, CancelAtTheSaveQuestionStopsAndTheNextStartBeginsTheList) {
  ASSERT_TRUE(StartUp());
  AnswerFile(dir + kJukeboxSongs[2]);
  Trigger(form->MenuOpen);
  ASSERT_EQ(Playing(), kJukeboxSongs[2]);
  Song.SongModified = true;  // the user changed the song
  WithJukebox([&](TJukeboxWindow* w) {
    w->MemoID101->setPlainText(QString::fromStdString(dir + kJukeboxSongs[0] + ";" + dir + kJukeboxSongs[1]));
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      FlashMessageLog.clear();
      const size_t asked = boxes.size();
      AnswerBox(QMessageBox::Cancel);
      w->StartButton->click();
      for (int i = 0; i < 10; ++i) Pump();
      EXPECT_EQ(boxes.size(), asked + 1);
      EXPECT_FALSE(Song.Switches->ClockRunning.load());
      EXPECT_FALSE(Jukebox.Active);
      EXPECT_TRUE(Flashed("The jukebox stopped"));
      EXPECT_EQ(Playing(), kJukeboxSongs[2]);
      EXPECT_TRUE(Song.SongModified);
      for (int i = 0; i < w->ListBox1->count(); ++i)
        EXPECT_FALSE(w->ListBox1->item(i)->text().endsWith("[Current Song]")) << i;
    }
    AnswerBox(QMessageBox::No);
    w->StartButton->click();
    ASSERT_TRUE(WaitPlaying(kJukeboxSongs[0]));
    EXPECT_TRUE(w->ListBox1->item(RowOf(w, kJukeboxSongs[0]))->text().endsWith("[Current Song]"));
    w->StopButton->click();
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
  });
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Start puts the song open before it at the top of the recent files (songs the
// jukebox loads do not go there) and, with no MIDI output open, warns that
// playback will be silent. The list here is one empty song, so the warning
// can only come from Start, about the song that was open.
TEST_F(JukeboxEndToEnd, StartListsTheOpenSongAmongRecentFilesAndWarnsWithoutMidiOutput) {
  ASSERT_TRUE(StartUp());
  const std::string first = dir + kJukeboxSongs[0];
  const int32_t ports = PortVars->OutPortCount;
  WithJukebox([&](TJukeboxWindow* w) {
    w->MemoID101->setPlainText(QString::fromStdString(first));
    w->StartButton->click();
    ASSERT_TRUE(WaitPlaying(kJukeboxSongs[0]));
    w->StopButton->click();
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
    ASSERT_NE(RecentFiles.Entries[0], first);  // played by the jukebox: not listed
    w->MemoID101->setPlainText(QString::fromStdString(dir + "Empty.MID"));
    PortVars->OutPortCount = 0;
    FlashMessageLog.clear();
    w->StartButton->click();
    ASSERT_TRUE(WaitFor([] { return Playing() == "Empty.MID"; }));
    PortVars->OutPortCount = ports;
    EXPECT_EQ(RecentFiles.Entries[0], first);
    EXPECT_TRUE(Flashed(PS(2256) + PS(63)));
    w->StopButton->click();
  });
  PortVars->OutPortCount = ports;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The playing song is edited: ">" and the advance at the song's end ask the
// save question before loading another song. "No" and "Yes" go on (Yes saves
// the song first); Cancel keeps the edited song and stops the jukebox.
TEST_F(JukeboxEndToEnd, EditsToThePlayingSongAreAskedAboutBeforeTheNextSongLoads) {
  ASSERT_TRUE(StartUp());
  const std::string first = kJukeboxSongs[0], second = kJukeboxSongs[1];
  WithJukebox([&](TJukeboxWindow* w) {
    w->MemoID101->setPlainText(QString::fromStdString(dir + first + ";" + dir + second));
    w->StartButton->click();
    ASSERT_TRUE(WaitPlaying(first));
    // ">" with an answer: the question comes once, then the next song plays.
    struct Step {
      QMessageBox::StandardButton Answer;
      std::string From, To;
    };
    for (const Step& s : {Step{QMessageBox::No, first, second}, Step{QMessageBox::Yes, second, first}}) {
      SCOPED_TRACE(s.From);
      const auto old = std::filesystem::last_write_time(dir + s.From);
      Song.SongModified = true;  // the user changed the playing song
      const size_t asked = boxes.size();
      AnswerBox(s.Answer);
      w->NextSongButton->click();
      ASSERT_TRUE(WaitPlaying(s.To));
      EXPECT_EQ(boxes.size(), asked + 1);
      EXPECT_EQ(std::filesystem::last_write_time(dir + s.From) > old, s.Answer == QMessageBox::Yes);
    }
    // Cancel: the edited song stays, nothing plays and the jukebox says why.
    FlashMessageLog.clear();
    Song.SongModified = true;
    size_t asked = boxes.size();
    AnswerBox(QMessageBox::Cancel);
    w->NextSongButton->click();
    for (int i = 0; i < 10; ++i) Pump();
    EXPECT_EQ(boxes.size(), asked + 1);
    EXPECT_EQ(Playing(), first);
    EXPECT_TRUE(Song.SongModified);
    EXPECT_FALSE(Jukebox.Active);
    EXPECT_FALSE(Song.Switches->ClockRunning.load());
    EXPECT_TRUE(Flashed("The jukebox stopped"));
    // Start again ("No" to the question), edit, and Cancel when the song ends.
    AnswerBox(QMessageBox::No);
    w->StartButton->click();
    ASSERT_TRUE(WaitPlaying(first));
    Song.SongModified = true;
    asked = boxes.size();
    AnswerBox(QMessageBox::Cancel);
    ASSERT_TRUE(WaitFor([&] { return boxes.size() == asked + 1; }));
    for (int i = 0; i < 10; ++i) Pump();
    EXPECT_EQ(Playing(), first);
    EXPECT_TRUE(Song.SongModified);
    EXPECT_FALSE(Jukebox.Active);
    EXPECT_FALSE(Song.Switches->ClockRunning.load());
  });
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(JukeboxEndToEnd, JukFilesRoundTripAndTheSessionListComesBack) {
  ASSERT_TRUE(StartUp());
  const std::string juk = dir + "list.JUK";
  std::vector<std::string> saved;
  WithJukebox([&](TJukeboxWindow* w) {
    w->MemoID101->setPlainText(QString::fromStdString(dir + "*.MID"));
    w->ParseMemo();
    saved = Jukebox.SongPaths;
    ASSERT_EQ(saved.size(), 4u);
    AnswerFile(juk);
    w->Save->click();
    ASSERT_TRUE(std::filesystem::exists(juk));
    EXPECT_EQ(test::ReadFileBytes(juk).substr(0, 8), "VXJUK100");
    w->Button4->click();  // Delete All (answered No by the script: nothing goes)
    AnswerBox(QMessageBox::Yes);
    w->Button4->click();
    EXPECT_EQ(w->ListBox1->count(), 0);
    AnswerFile(juk);
    w->Open->click();
    EXPECT_EQ(Jukebox.SongPaths, saved);
    w->EditID106->setText("4");  // the pause between songs, kept by Close
  });
  // The program ends and starts again: the first opening brings back the
  // list, and the pause comes back from the settings file.
  form->close();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(std::filesystem::exists(JukeboxSessionFile()));
  EXPECT_NE(test::ReadFileBytes(SettingsFolder + "VXW.INI").find("JukeDelay=4"), std::string::npos);
  form.reset();
  ResetMainWindowState();
  Jukebox.Reset();
  Ini.JukeDelay = 0;
  ASSERT_TRUE(StartUp());
  WithJukebox([&](TJukeboxWindow* w) {
    EXPECT_EQ(Jukebox.SongPaths, saved);
    EXPECT_EQ(w->ListBox1->count(), 4);
    EXPECT_EQ(w->EditID106->text().toStdString(), "4");
  });
}

// The main window's small notices from other windows: an undo level for a
// track, the key-signature dialog, the file-dialog helper's end.
// A jukebox song plays through with the loop switch off. Space stops it and
// keeps jukebox mode (saying so), Stop ends the mode (saying so when the
// jukebox window is closed), and Play by hand ends it without a word.
TEST_F(JukeboxEndToEnd, SpaceKeepsJukeboxModeStopAndPlayEndIt) {
  ASSERT_TRUE(StartUp());
  Trigger(Item("Loop1"));
  ASSERT_TRUE(Song.LoopButtonOn);
  auto count = [](const std::string& text) {
    return std::count_if(FlashMessageLog.begin(), FlashMessageLog.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  const std::string list = dir + kJukeboxSongs[0] + ";" + dir + kJukeboxSongs[1];
  WithJukebox([&](TJukeboxWindow* w) {
    w->MemoID101->setPlainText(QString::fromStdString(list));
    w->StartButton->click();
    ASSERT_TRUE(WaitPlaying(kJukeboxSongs[0]));
    EXPECT_FALSE(Song.LoopButtonOn);
    EXPECT_FALSE(Item("Loop1")->isChecked());
    Trigger(form->MenuSpace);
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
    EXPECT_TRUE(JukeboxActive());
    EXPECT_EQ(count(PS(5426)), 1);
    Trigger(form->MenuSpace);
    ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
    EXPECT_TRUE(JukeboxActive());
  });
  // The window is closed: Stop ends the mode with its message.
  ASSERT_TRUE(Song.Switches->ClockRunning.load());
  Trigger(form->MenuStop);
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
  EXPECT_FALSE(JukeboxActive());
  EXPECT_EQ(count(PS(5381)), 1);

  WithJukebox([&](TJukeboxWindow* w) {
    w->StartButton->click();
    ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
    Trigger(form->MenuSpace);
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
    ASSERT_TRUE(JukeboxActive());
    Trigger(form->MenuPlay);
    EXPECT_TRUE(Song.Switches->ClockRunning.load());
    EXPECT_FALSE(JukeboxActive());
    w->StopButton->click();
  });
  EXPECT_EQ(count(PS(5381)), 1) << "Play and the jukebox window's Stop say nothing";
}

TEST_F(JukeboxEndToEnd, MainWindowNoticesOpenAnUndoLevelTheKeyDialogAndClearTheHelperFlag) {
  ASSERT_TRUE(StartUp());
  ASSERT_NE(UndoVars.UndoHistory, nullptr);
  const uint8_t before = UndoVars.UndoHistory->Tail;
  SendMessage(MainWindowHandle, WM_USER + 107, 3, 5);
  EXPECT_EQ(UndoVars.UndoHistory->Tail, before + 1);
  bool keyDialog = false;
  answers.push_back([&keyDialog](QDialog* d) {
    keyDialog = qobject_cast<TKEY*>(d) != nullptr;
    d->reject();
  });
  SendMessage(MainWindowHandle, WM_USER + 100, 0, 0);
  EXPECT_TRUE(keyDialog);
  FileHelperWaiting = true;
  PostMessage(MainWindowHandle, WM_USER + 108, 0, 0);
  EXPECT_TRUE(WaitFor([] { return !FileHelperWaiting; }));
}

// A song opened by hand, from the recent files or with File > Open, takes
// over from the jukebox: its mode ends and its play list goes, so ">" no
// longer steps through the old list.
TEST_F(JukeboxEndToEnd, ASongOpenedByHandEndsJukeboxModeAndItsList) {
  ASSERT_TRUE(StartUp());
  const std::string list = dir + kJukeboxSongs[0] + ";" + dir + kJukeboxSongs[1];
  const std::string own = dir + kJukeboxSongs[2];
  AddToRecentFiles(own);
  for (const bool fromRecent : {true, false}) {
    SCOPED_TRACE(fromRecent ? "recent file" : "File > Open");
    WithJukebox([&](TJukeboxWindow* w) {
      w->MemoID101->setPlainText(QString::fromStdString(list));
      w->StartButton->click();
      ASSERT_TRUE(WaitPlaying(kJukeboxSongs[0]));
      Trigger(form->MenuSpace);  // stops and keeps jukebox mode
      ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
    });
    ASSERT_TRUE(JukeboxActive());
    if (fromRecent) {
      ASSERT_EQ(RecentFiles.Entries[0], own);
      Trigger(form->RecentItems[0]);
    } else {
      AnswerFile(own);
      Trigger(form->MenuOpen);
    }
    EXPECT_EQ(Playing(), kJukeboxSongs[2]);
    EXPECT_FALSE(JukeboxActive());
    EXPECT_EQ(Jukebox.PlayCount(), 0);
    Trigger(Item("JukeboxNext"));
    EXPECT_EQ(Playing(), kJukeboxSongs[2]) << "\">\" goes on with no old list";
    EXPECT_FALSE(Song.Switches->ClockRunning.load());
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File Open's drop-down, opened from the lower part of the tool button as
// the mouse does: "Open File..." and "Open Recent" come first, the recent
// items show the list, and every way it opens a song by hand ends jukebox
// mode. The open dialog, a recent file and a backup also empty the play
// list; the next and previous file keep it.
TEST_F(JukeboxEndToEnd, TheFileOpenDropDownOpensRecentFilesAndEndsJukeboxMode) {
  ASSERT_TRUE(StartUp());
  TToolBarButton* button = form->ToolBars->ButtonsByKey.at("file_open");
  // Picks the items named, through sub-menus, from the drop-down; the texts
  // of the visible items of each menu passed are kept in shown.
  std::vector<std::vector<std::string>> shown;
  auto choose = [&](const std::vector<QString>& path) {
    shown.clear();
    // The mouse comes over the upper part, then down to the lower one.
    const QPoint lower(5, button->height() - 2);
    for (const QPoint at : {QPoint(5, 1), lower}) {
      QMouseEvent move(QEvent::MouseMove, QPointF(at), button->mapToGlobal(QPointF(at)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(button, &move);
    }
    ASSERT_NE(button->menu(), nullptr) << "the lower part carries the drop-down";
    size_t step = 0;
    int ticks = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // A path that cannot be followed closes the menus rather than hang.
      if (++ticks > 1000) {
        poll.stop();
        while (QWidget* open = QApplication::activePopupWidget()) open->close();
        return;
      }
      if (!menu || shown.size() != step) return;
      QAction* item = nullptr;
      std::vector<std::string> texts;
      for (QAction* a : menu->actions()) {
        if (a->isVisible() && !a->isSeparator()) texts.push_back(a->text().toStdString());
        if (a->objectName() == path[step]) item = a;
      }
      if (!item || !item->isVisible()) return;
      shown.push_back(texts);
      if (++step == path.size()) poll.stop();
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    });
    poll.start();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, lower);
    for (int i = 0; i < 5; ++i) Pump();
    poll.stop();
    EXPECT_EQ(step, path.size()) << path.back().toStdString() << " was not picked";
  };
  // The jukebox plays its list of two, then Space stops it and keeps its mode.
  const std::string list = dir + kJukeboxSongs[0] + ";" + dir + kJukeboxSongs[1];
  auto jukeboxPaused = [&] {
    WithJukebox([&](TJukeboxWindow* w) {
      w->MemoID101->setPlainText(QString::fromStdString(list));
      w->StartButton->click();
      ASSERT_TRUE(WaitPlaying(kJukeboxSongs[0]));
      Trigger(form->MenuSpace);
      ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
    });
    ASSERT_TRUE(JukeboxActive());
    ASSERT_EQ(Jukebox.PlayCount(), 2);
  };

  // Open Recent: the items show the list; the second one opens its song.
  AddToRecentFiles(dir + kJukeboxSongs[2]);
  AddToRecentFiles(dir + "Empty.MID");
  jukeboxPaused();
  const int recentCount = RecentFiles.Count;
  ASSERT_GE(recentCount, 2);
  choose({"OpenRecent1", "Recent2"});
  ASSERT_EQ(shown.size(), 2u);
  ASSERT_GE(shown[0].size(), 2u);
  EXPECT_EQ(shown[0][0], "Open File...");
  EXPECT_EQ(shown[0][1], "Open Recent");
  ASSERT_EQ(shown[1].size(), static_cast<size_t>(recentCount)) << "only the filled entries show";
  EXPECT_EQ(shown[1][0], "&1: " + dir + "Empty.MID");
  EXPECT_EQ(shown[1][1], "&2: " + dir + kJukeboxSongs[2]);
  EXPECT_EQ(CurrentSongFile, dir + kJukeboxSongs[2]);
  EXPECT_FALSE(JukeboxActive());
  EXPECT_EQ(Jukebox.PlayCount(), 0);

  // Open File... runs the open dialog.
  jukeboxPaused();
  AnswerFile(dir + kJukeboxSongs[1]);
  choose({"OpenFile1"});
  EXPECT_EQ(CurrentSongFile, dir + kJukeboxSongs[1]);
  EXPECT_FALSE(JukeboxActive());
  EXPECT_EQ(Jukebox.PlayCount(), 0);

  // Next and previous file step through the folder (wrapping at its start)
  // and end jukebox mode; the play list stays.
  const struct {
    const char* Item;
    std::string Expected;
  } steps[] = {{"MenuOpenNextFile", kJukeboxSongs[1]}, {"MenuOpenPreviousFile", kJukeboxSongs[2]}};
  for (const auto& c : steps) {
    SCOPED_TRACE(c.Item);
    jukeboxPaused();
    choose({c.Item});
    EXPECT_TRUE(WaitFor([&] { return Playing() == c.Expected; })) << Playing();
    EXPECT_FALSE(JukeboxActive());
    EXPECT_EQ(Jukebox.PlayCount(), 2);
  }

  // Open Backup File empties the play list, cancelled or not; a backup
  // opened ends jukebox mode and leaves the song untitled.
  const std::string backups = ProgramFolderPath() + "VXBackup/";
  std::filesystem::create_directories(backups);
  const int32_t backupEvents = TotalEventCount;
  ASSERT_GT(backupEvents, 0);
  ASSERT_TRUE(SaveSEQFile(backups + "kept.BKS", false));
  jukeboxPaused();
  answers.push_back([](QDialog* d) { d->reject(); });
  choose({"MenuFileOpenBackup"});
  EXPECT_EQ(Playing(), kJukeboxSongs[0]) << "a cancelled dialog opens nothing";
  EXPECT_EQ(Jukebox.PlayCount(), 0);
  jukeboxPaused();
  AnswerFile(backups + "kept.BKS");
  choose({"MenuFileOpenBackup"});
  EXPECT_TRUE(CurrentSongFile.empty());
  EXPECT_EQ(TotalEventCount, backupEvents);
  EXPECT_FALSE(JukeboxActive());
  EXPECT_EQ(Jukebox.PlayCount(), 0);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
