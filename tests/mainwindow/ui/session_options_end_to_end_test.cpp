// The File options that reach into the next session, as a musician meets
// them: the program's own start-up, offscreen, a song opened and saved from
// the File menu, the program closed from File > Exit and started again. The
// most recent song comes back, the start-up begins in the last song's folder,
// the open and save dialogs each begin in their own last folder; a song with
// lyrics opens its lyrics window.
#include <QDir>
#include <QFileDialog>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mainwindow/recent_files.h"
#include "core/file_paths.h"
#include "mainwindow/ui/main_form_lyrics.h"
#include "settings/config_file.h"
#include "settings/main_options.h"
#include "settings/song_file_settings.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "views/performance/ui/lyrics_window.h"

namespace vx {
namespace {

std::string Canonical(const std::string& folder) {
  std::error_code ec;
  const auto p = std::filesystem::weakly_canonical(folder, ec);
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

class SessionOptionsEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    keepCwd = QDir::currentPath().toStdString();
  }
  void TearDown() override {
    QDir::setCurrent(QString::fromStdString(keepCwd));
    ProgramTest::TearDown();
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // The folder the next file dialog shows; the dialog is cancelled.
  std::string DialogFolder(QAction* item) {
    std::string shown;
    answers.push_back([&shown](QDialog* d) {
      if (auto* fd = qobject_cast<QFileDialog*>(d)) shown = fd->directory().absolutePath().toStdString();
      d->reject();
    });
    Trigger(item);
    return Canonical(shown);
  }
  // File > Exit, then the state a new process starts from (the options and
  // the recent files come only from the files the close wrote).
  void ExitAndForget() {
    Trigger(form->MenuExit);
    form.reset();
    ResetMainWindowState();
    RecentFiles = TRecentFiles{};
    SetConfigDefaults();
  }
  std::string keepCwd;
};

TEST_F(SessionOptionsEndToEnd, TheLastSessionsSongAndFoldersComeBackOnlyWhenAsked) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "options on" : "options off");
    const std::string songs = test::MakeTempDir("session_songs");
    const std::string saves = test::MakeTempDir("session_saves");
    const std::string elsewhere = test::MakeTempDir("session_elsewhere");
    const auto bytes = test::SmfTestFile();
    test::WriteFileBytes(songs + "first.mid", std::string(bytes.begin(), bytes.end()));
    SetConfigDefaults();
    MainOptions.SetBool(MainOpt::ReloadLastSong, on);
    MainOptions.SetBool(MainOpt::StartInLastSongFolder, on);
    MainOptions.SetBool(MainOpt::SeparateDialogFolders, on);
    WriteConfigFile();
    SetConfigDefaults();

    QDir::setCurrent(QString::fromStdString(elsewhere));
    ASSERT_TRUE(StartUp());
    AnswerFile(songs + "first.mid");
    Trigger(form->MenuOpen);
    ASSERT_EQ(CurrentSongFile, songs + "first.mid");
    AnswerFile(saves + "second.SEQ");
    Trigger(form->MenuSaveAs);
    ASSERT_TRUE(std::filesystem::exists(saves + "second.SEQ"));
    ExitAndForget();

    // The next session starts from another folder.
    QDir::setCurrent(QString::fromStdString(elsewhere));
    ASSERT_TRUE(StartUp());
    if (on) {
      EXPECT_EQ(CurrentSongFile, saves + "second.SEQ") << "the most recent song is reloaded";
      EXPECT_EQ(Canonical(CurrentFolderPath()), Canonical(songs)) << "the last opened song's folder";
      EXPECT_EQ(DialogFolder(form->MenuOpen), Canonical(songs));
      EXPECT_EQ(DialogFolder(form->MenuSaveAs), Canonical(saves));
    } else {
      EXPECT_EQ(CurrentSongFile, "");
      EXPECT_EQ(Canonical(CurrentFolderPath()), Canonical(elsewhere));
      EXPECT_EQ(DialogFolder(form->MenuOpen), Canonical(elsewhere));
      EXPECT_EQ(DialogFolder(form->MenuSaveAs), Canonical(elsewhere));
    }
    EXPECT_EQ(Canonical(QDir::currentPath().toStdString()), Canonical(elsewhere))
        << "the process keeps the folder it was started in";
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    ExitAndForget();
    answers.clear();
    unexpected.clear();
  }
}

// Starting in the last song's folder does not change which file a relative
// name on the command line means: the one in the folder the program was
// started from.
TEST_F(SessionOptionsEndToEnd, ACommandLineFileIsFoundFromTheStartingFolderWhenStartingInTheLastSongsFolder) {
  const std::string last = test::MakeTempDir("session_last");
  const std::string here = test::MakeTempDir("session_here");
  const auto bytes = test::SmfTestFile();
  for (const std::string& folder : {last, here})
    test::WriteFileBytes(folder + "tune.mid", std::string(bytes.begin(), bytes.end()));
  SetConfigDefaults();
  MainOptions.SetBool(MainOpt::StartInLastSongFolder, true);
  MainOptions.SetShortString(MainOpt::LastSongFolder, 255, last);
  WriteConfigFile();
  SetConfigDefaults();

  QDir::setCurrent(QString::fromStdString(here));
  MainFormServices.CommandLine = {"tune.mid"};
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(Canonical(CurrentSongFile), Canonical(here + "tune.mid"));
  EXPECT_EQ(Canonical(CurrentFolderPath()), Canonical(last)) << "the dialogs still begin in the last folder";
  EXPECT_EQ(Canonical(QDir::currentPath().toStdString()), Canonical(here)) << "the process keeps its starting folder";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A format-0 file with a syllable on each note.
std::string SungFile() {
  const char* words[] = {"la", "li", "lo", "lu"};
  std::vector<uint8_t> body;
  for (int i = 0; i < 4; ++i) {
    body.insert(body.end(), {0x00, 0xFF, 0x05, 2});
    body.insert(body.end(), words[i], words[i] + 2);
    body.insert(body.end(), {0x00, 0x90, static_cast<uint8_t>(60 + i), 100});
    body.insert(body.end(), {0x83, 0x60, 0x80, static_cast<uint8_t>(60 + i), 0});
  }
  return test::FormatZeroMidiFile(body);
}

std::vector<int32_t> LyricsWindowTracks(TMainForm* form) {
  std::vector<int32_t> out;
  for (HWND h : form->EditWindows.List(TEditWindowKind::Lyrics).Windows)
    if (TLyricsWindow* w = TLyricsWindow::FromHandle(h)) out.push_back(w->TrackNumber());
  return out;
}

TEST_F(SessionOptionsEndToEnd, ASongWithLyricsOpensItsLyricsWindowWhenAsked) {
  const std::string dir = test::MakeTempDir("session_lyrics");
  test::WriteFileBytes(dir + "sung.mid", SungFile());
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "option on" : "option off");
    SetConfigDefaults();
    MainOptions.SetBool(MainOpt::OpenLyricsWindow, on);
    WriteConfigFile();
    SetConfigDefaults();
    ASSERT_TRUE(StartUp());
    AnswerFile(dir + "sung.mid");
    Trigger(form->MenuOpen);
    const int32_t lyrics = SongFileVars.SongFileSettings.MostTextEventsTrack;
    ASSERT_GE(lyrics, 1);
    EXPECT_EQ(LyricsWindowTracks(form.get()), on ? std::vector<int32_t>{lyrics} : std::vector<int32_t>{});
    // Opening it again brings the same window up rather than a second one.
    AnswerFile(dir + "sung.mid");
    Trigger(form->MenuOpen);
    EXPECT_EQ(LyricsWindowTracks(form.get()).size(), on ? 1u : 0u);
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    ExitAndForget();
    answers.clear();
    unexpected.clear();
  }
}

}  // namespace
}  // namespace vx
