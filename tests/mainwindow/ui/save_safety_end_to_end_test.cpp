// Saving in the running program leaves alone what is not the song's: a file
// of the user's that has the old temporary name, a link planted there, the
// song's private mode, and folders other users own or may write (backups,
// the temporary folder). Tests run as root, so "another user" is a folder
// given to an unused uid.
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui/progress_forms.h"
#include "mainwindow/ui/save_progress.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "songfiles/save_song.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/audio/wav_test_helpers.h"
#include "audiowork/editing/insert_wave.h"
#include "audio/base/audio_time.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUid = 54321;

struct TSafetyStat {
  bool Exists = false;
  mode_t Mode = 0;  // permission bits
  uid_t Owner = 0;
  gid_t Group = 0;
  bool Link = false;
};

TSafetyStat SafetyStat(const std::string& path) {
  struct stat st {};
  TSafetyStat r;
  if (::lstat(path.c_str(), &st) != 0) return r;
  r.Exists = true;
  r.Mode = st.st_mode & 07777;
  r.Owner = st.st_uid;
  r.Group = st.st_gid;
  r.Link = S_ISLNK(st.st_mode);
  return r;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  return out;
}

// A folder of "another user": owned by an unused uid, open to everybody.
void MakeOtherUsersFolder(const std::string& folder) {
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0) << folder;
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chown(folder.c_str(), kOtherUid, kOtherUid), 0);
}

class SaveSafetyEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    ProgramTest::SetUp();
    dir = test::MakeTempDir("savesafe");
  }

  void TearDown() override {
    ProgramTest::TearDown();
    std::error_code ec;
    if (!shm.empty()) fs::remove_all(shm, ec);
  }

  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  void CtrlS() {
    form->activateWindow();
    Pump();
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(to, Qt::Key_S, Qt::ControlModifier);
    for (int i = 0; i < 5; ++i) Pump();
  }

  // Saves the song as `song` through Save As, gives the file `mode`, and
  // saves it again with Ctrl+S.
  void SaveTwice(const std::string& song, mode_t mode) {
    AnswerFile(song);
    Trigger("MenuSaveAs");
    ASSERT_EQ(CurrentSongFile, song);
    ASSERT_TRUE(fs::exists(song));
    ASSERT_EQ(::chmod(song.c_str(), mode), 0);
    Song.SongModified = true;
    CtrlS();
    ASSERT_FALSE(Song.SongModified) << "Ctrl+S saved";
    ASSERT_TRUE(fs::exists(song));
  }

  // A fresh folder on the memory file system, another than the program
  // folder's (skipped where there is none).
  bool MakeShmFolder() {
    char tmpl[] = "/dev/shm/vxw-savesafe-XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    shm = std::string(tmpl) + "/";
    struct stat a {}, b {};
    return ::stat(shm.c_str(), &a) == 0 && ::stat(ProgramFolderPath().c_str(), &b) == 0 && a.st_dev != b.st_dev;
  }

  std::string dir, shm;
};

// Ctrl+S on a .SEQ and a .MID song whose folder holds the user's own file
// of the name the temporary file once had: that file is kept byte for byte,
// the private song stays 0600 (its group too), and so does its backup.
TEST_F(SaveSafetyEndToEnd, SavingKeepsTheUsersTmpFileAndThePrivateMode) {
  ASSERT_TRUE(StartUp());
  MainOptions.SetBool(MainOpt::MakeBackups, true);
  const std::string mine = std::string("my own notes\r\n\0\xff", 16);
  for (const char* name : {"Song.SEQ", "Tune.mid"}) {
    SCOPED_TRACE(name);
    const std::string song = dir + name;
    const std::string stem = fs::path(name).stem().string();
    const std::string tmp = dir + stem + ".TMP";
    test::WriteFileBytes(tmp, mine);
    AnswerFile(song);
    Trigger("MenuSaveAs");
    ASSERT_EQ(CurrentSongFile, song);
    ASSERT_EQ(::chmod(song.c_str(), 0600), 0);
    ASSERT_EQ(::chown(song.c_str(), static_cast<uid_t>(-1), kOtherUid), 0);
    Song.SongModified = true;
    CtrlS();
    EXPECT_FALSE(Song.SongModified) << "Ctrl+S saved";
    EXPECT_EQ(test::ReadFileBytes(tmp), mine) << "the user's file of the temporary name";
    const TSafetyStat s = SafetyStat(song);
    EXPECT_EQ(s.Mode, 0600u) << "the saved song";
    EXPECT_EQ(s.Group, kOtherUid) << "the saved song's group";
    const std::string backups = BackupFolderFor(song);
    const TSafetyStat folder = SafetyStat(backups.substr(0, backups.size() - 1));
    EXPECT_EQ(folder.Owner, ::geteuid());
    EXPECT_EQ(folder.Mode & 022, 0u) << "nobody else may write the backup folder";
    const std::string backup = backups + stem + "_1.BKS";
    ASSERT_TRUE(fs::exists(backup)) << backup;
    EXPECT_EQ(SafetyStat(backup).Mode, 0600u) << "the backup";
  }
  auto left = FolderEntries(dir);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Song.SEQ", "Song.TMP", "Tune.TMP", "Tune.mid"}))
      << "nothing else is left in the songs' folder";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A link planted at the old temporary name beside a song is not followed:
// the file it points at is unchanged and the link stays a link.
TEST_F(SaveSafetyEndToEnd, ALinkAtTheTemporaryNameIsNotFollowed) {
  ASSERT_TRUE(StartUp());
  const std::string victim = dir + "victim.txt";
  test::WriteFileBytes(victim, "not to be written");
  for (const char* name : {"Linked.MID", "Linked.SEQ"}) {
    SCOPED_TRACE(name);
    const std::string song = dir + name;
    const std::string link = dir + "Linked.TMP";
    AnswerFile(song);
    Trigger("MenuSaveAs");
    ASSERT_EQ(CurrentSongFile, song);
    std::error_code ec;
    fs::remove(link, ec);
    fs::create_symlink(victim, link);
    Song.SongModified = true;
    CtrlS();
    EXPECT_FALSE(Song.SongModified) << "Ctrl+S saved";
    EXPECT_EQ(test::ReadFileBytes(victim), "not to be written");
    EXPECT_TRUE(SafetyStat(link).Link) << "the link is left as it was";
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A backup folder the user made a link to a private folder of their own
// (on another disk, say) is used as it is, without a message.
TEST_F(SaveSafetyEndToEnd, ABackupFolderLinkedToAFolderOfTheUsersOwnIsUsed) {
  ASSERT_TRUE(StartUp());
  MainOptions.SetBool(MainOpt::MakeBackups, true);
  const std::string elsewhere = dir + "elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  const std::string backups = ProgramFolderPath() + "VXBackup";
  std::error_code ec;
  fs::remove_all(backups, ec);
  fs::create_directory_symlink(elsewhere, backups);
  const std::string song = dir + "Linked.SEQ";
  SaveTwice(song, 0640);
  ASSERT_EQ(BackupFolderFor(song), backups + "/");
  EXPECT_TRUE(fs::exists(elsewhere + "/Linked_1.BKS"));
  EXPECT_EQ(SafetyStat(elsewhere + "/Linked_1.BKS").Mode, 0640u);
  EXPECT_TRUE(SafetyStat(backups).Link) << "the link is left as it was";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Backups of a song on another file system: beside the song in a folder of
// the user's own; for a song in a shared place that others may write, in the
// program's own backup folder, never in a "VXBackup" another user made there
// (nor at the file system's root).
TEST_F(SaveSafetyEndToEnd, BackupsOnAnotherFileSystemGoToAFolderOfTheUsersOwn) {
  if (!MakeShmFolder()) GTEST_SKIP() << "no memory file system apart from the program folder's";
  ASSERT_TRUE(StartUp());
  MainOptions.SetBool(MainOpt::MakeBackups, true);
  const std::string unique = fs::path(shm.substr(0, shm.size() - 1)).filename().string();

  // The user's own private folder: the backups go beside the song.
  ASSERT_EQ(::chmod(shm.c_str(), 0700), 0);
  const std::string own = shm + "Own" + unique.substr(unique.size() - 6) + ".SEQ";
  SaveTwice(own, 0600);
  const std::string beside = shm + "VXBackup/";
  const std::string ownBackup = beside + fs::path(own).stem().string() + "_1.BKS";
  ASSERT_TRUE(fs::exists(ownBackup)) << ownBackup;
  EXPECT_EQ(SafetyStat(ownBackup).Mode, 0600u);
  EXPECT_EQ(SafetyStat(shm + "VXBackup").Owner, ::geteuid());
  EXPECT_EQ(SafetyStat(shm + "VXBackup").Mode & 077, 0u);

  // A shared, world-writable folder where another user made "VXBackup".
  const std::string shared = shm + "shared/";
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  MakeOtherUsersFolder(shared + "VXBackup");
  const std::string song = shared + "Shared" + unique.substr(unique.size() - 6) + ".SEQ";
  SaveTwice(song, 0600);
  const std::string stem = fs::path(song).stem().string();
  EXPECT_TRUE(FolderEntries(shared + "VXBackup").empty()) << "another user's folder was written into";
  EXPECT_FALSE(fs::exists("/dev/shm/VXBackup/" + stem + "_1.BKS")) << "a backup in the shared root folder";
  const std::string kept = ProgramFolderPath() + "VXBackup/" + stem + "_1.BKS";
  ASSERT_TRUE(fs::exists(kept)) << kept;
  EXPECT_EQ(SafetyStat(kept).Mode, 0600u);
  EXPECT_EQ(SafetyStat(shared + "VXBackup").Owner, kOtherUid);
  EXPECT_EQ(SafetyStat(shared + "VXBackup").Mode, 0777u);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A song opened through a symbolic link (a relative one, into another
// folder) is saved through it: the file the link names is replaced, beside
// itself, and the link stays a link with nothing left beside it.
TEST_F(SaveSafetyEndToEnd, ASongOpenedThroughALinkIsSavedThroughIt) {
  const char* tune = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";
  ASSERT_TRUE(fs::exists(tune)) << "openttd-openmsx is installed by scripts/setup";
  ASSERT_TRUE(StartUp());
  MainOptions.SetBool(MainOpt::MakeBackups, true);
  fs::create_directory(dir + "real");
  fs::create_directory(dir + "links");
  const std::string real = dir + "real/Theme.SEQ", link = dir + "links/Theme.SEQ";
  AnswerFile(tune);
  Trigger("MenuOpen");
  AnswerFile(real);
  Trigger("MenuSaveAs");
  ASSERT_TRUE(fs::exists(real));
  fs::create_symlink("../real/Theme.SEQ", link);
  AnswerFile(link);
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, link);
  const std::string before = test::ReadFileBytes(real);
  struct stat old {};
  ASSERT_EQ(::stat(real.c_str(), &old), 0);
  SongTitle = "Saved through the link";
  Song.SongModified = true;
  CtrlS();
  EXPECT_FALSE(Song.SongModified) << "Ctrl+S saved";
  EXPECT_TRUE(SafetyStat(link).Link) << "the link was replaced";
  EXPECT_EQ(fs::read_symlink(link), "../real/Theme.SEQ");
  struct stat now {};
  ASSERT_EQ(::stat(real.c_str(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino) << "the file the link names was not replaced";
  EXPECT_NE(test::ReadFileBytes(real), before);
  EXPECT_NE(test::ReadFileBytes(real).find("Saved through the link"), std::string::npos);
  EXPECT_EQ(FolderEntries(dir + "links"), std::vector<std::string>{"Theme.SEQ"});
  EXPECT_EQ(FolderEntries(dir + "real"), std::vector<std::string>{"Theme.SEQ"});
  EXPECT_EQ(CurrentSongFile, link);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Ctrl+S under a file-size limit smaller than the song: the write fails as
// on a full disk and says so, the program goes on, the song on disk is as it
// was and the song in memory is still unsaved.
TEST_F(SaveSafetyEndToEnd, SavingPastTheFileSizeLimitSaysTheDiskIsFull) {
  const char* tune = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";
  ASSERT_TRUE(fs::exists(tune)) << "openttd-openmsx is installed by scripts/setup";
  ASSERT_TRUE(StartUp());
  AnswerFile(tune);
  Trigger("MenuOpen");
  const std::string song = dir + "Theme.SEQ";
  AnswerFile(song);
  Trigger("MenuSaveAs");
  const std::string saved = test::ReadFileBytes(song);
  ASSERT_GT(saved.size(), 4096u);
  Song.SongModified = true;
  AnswerBox(QMessageBox::Ok);
  AnswerBox(QMessageBox::Ok);
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  struct rlimit small = limit;
  small.rlim_cur = 2048;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  CtrlS();
  ::setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_TRUE(Song.SongModified) << "the song in memory counts as saved";
  EXPECT_TRUE(form->isVisible());
  bool full = false;
  for (const std::string& box : boxes) full |= box.find(PS(13)) != std::string::npos;
  EXPECT_TRUE(full) << "no disk-full message among " << boxes.size() << " boxes";
  EXPECT_EQ(test::ReadFileBytes(song), saved);
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"Theme.SEQ"}) << "a partial file was left";
  // With the limit gone the same song saves.
  CtrlS();
  EXPECT_FALSE(Song.SongModified);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Save asks before it overwrites a song another program wrote since it was
// opened: No leaves that program's file, Yes saves; a later Save of the
// song's own file asks nothing.
TEST_F(SaveSafetyEndToEnd, SaveAsksBeforeOverwritingAFileChangedOnDisk) {
  ASSERT_TRUE(StartUp());
  const std::string song = dir + "Shared.SEQ";
  AnswerFile(song);
  Trigger("MenuSaveAs");
  ASSERT_TRUE(fs::exists(song));
  const std::string theirs = test::ReadFileBytes(song) + "and more of theirs";
  test::WriteFileBytes(song, theirs);
  Song.SongModified = true;
  boxes.clear();
  AnswerBox(QMessageBox::No);
  CtrlS();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(song), std::string::npos) << boxes[0];
  EXPECT_EQ(test::ReadFileBytes(song), theirs);
  EXPECT_TRUE(Song.SongModified);
  AnswerBox(QMessageBox::Yes);
  CtrlS();
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_NE(test::ReadFileBytes(song), theirs);
  EXPECT_FALSE(Song.SongModified);
  Song.SongModified = true;
  CtrlS();
  EXPECT_EQ(boxes.size(), 2u) << "asked again about the song's own save";
  EXPECT_FALSE(Song.SongModified);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A format-1 file of `tracks` track chunks, each named and holding one note.
std::string ManyTrackSmf(int tracks) {
  std::string f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, char(tracks >> 8), char(tracks & 0xFF), 0x01, char(0xE0)};
  for (int t = 1; t <= tracks; ++t) {
    const std::string name = "T" + std::to_string(t);
    std::string trk = {0, char(0xFF), 0x03, char(name.size())};
    trk += name;
    trk += {0, char(0x90 | ((t - 1) % 16)), char(36 + t % 60), 100, char(0x83), 0x60, char(0x80 | ((t - 1) % 16)),
            char(36 + t % 60), 0, 0, char(0xFF), 0x2F, 0};
    f += "MTrk";
    for (int s = 24; s >= 0; s -= 8) f += char(trk.size() >> s);
    f += trk;
  }
  return f;
}

int TrackChunks(const std::string& bytes) {
  int n = 0;
  for (size_t at = bytes.find("MTrk"); at != std::string::npos; at = bytes.find("MTrk", at + 4)) ++n;
  return n;
}

// A box answered with its default button, as Enter does.
void PressDefault(QDialog* d) {
  for (QPushButton* b : d->findChildren<QPushButton*>())
    if (b->isVisible() && b->isDefault()) {
      b->click();
      return;
    }
  d->reject();
}

// A file of 96 tracks loads its first 48. Ctrl+S asks, naming what the file
// would lose, and its default goes to Save As: cancelled there, the file
// keeps its 96 tracks; given another name, the 48 tracks go there and the
// new file saves without a question. No overwrites the source when the user
// says so, and then the next save asks nothing.
TEST_F(SaveSafetyEndToEnd, SaveOverAFileWhoseLoadDroppedTracksAsksAndKeepsItByDefault) {
  ASSERT_TRUE(StartUp());
  const std::string song = dir + "Big.mid";
  const std::string original = ManyTrackSmf(96);
  test::WriteFileBytes(song, original);
  AnswerFile(song);
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, song);
  ASSERT_GT(Song.TrackVars->EventCount[kSongTrackCount], 0) << "the first 48 tracks were read";
  ASSERT_EQ(TrackNames[kSongTrackCount], "T48");

  // Ctrl+S: the default answer, then Cancel in the Save As dialog.
  Song.SongModified = true;
  boxes.clear();
  answers.push_back(PressDefault);
  answers.push_back([](QDialog* d) { d->reject(); });
  CtrlS();
  ASSERT_EQ(boxes.size(), 2u) << "the question and the Save As dialog";
  EXPECT_NE(boxes[0].find(song), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("96"), std::string::npos) << "says what the file would lose: " << boxes[0];
  EXPECT_EQ(test::ReadFileBytes(song), original);
  EXPECT_TRUE(Song.SongModified);

  // Ctrl+S again, the default, and another name: the 48 tracks go there.
  const std::string half = dir + "Half.mid";
  answers.push_back(PressDefault);
  AnswerFile(half);
  CtrlS();
  EXPECT_EQ(test::ReadFileBytes(song), original);
  ASSERT_EQ(CurrentSongFile, half);
  EXPECT_EQ(TrackChunks(test::ReadFileBytes(half)), 1 + kSongTrackCount) << "the tempo track and 48 tracks";
  EXPECT_FALSE(Song.SongModified);
  const size_t asked = boxes.size();
  Song.SongModified = true;
  CtrlS();
  EXPECT_EQ(boxes.size(), asked) << "the new file is the song's own";
  EXPECT_FALSE(Song.SongModified);

  // Opened again, No overwrites the source; then nothing is left to ask about.
  AnswerFile(song);
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, song);
  Song.SongModified = true;
  AnswerBox(QMessageBox::No);
  CtrlS();
  EXPECT_EQ(TrackChunks(test::ReadFileBytes(song)), 1 + kSongTrackCount);
  EXPECT_FALSE(Song.SongModified);
  const size_t after = boxes.size();
  Song.SongModified = true;
  CtrlS();
  EXPECT_EQ(boxes.size(), after);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Hidden partial files that killed saves left (ours, not written for a
// while) go: beside the recovery song and in the backup folder at the next
// start, beside a song at its next save. A fresh one, of a save that may
// still run, stays.
TEST_F(SaveSafetyEndToEnd, PartialFilesOfKilledSavesAreRemoved) {
  auto plant = [](const std::string& path, bool stale) {
    fs::create_directories(fs::path(path).parent_path());
    test::WriteFileBytes(path, "half a song");
    if (!stale) return;
    const time_t then = time(nullptr) - 3600;
    const struct timespec when[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
  };
  const std::string recovery = AudioTempFolderPath() + ".#RECOVER.SEQ.Ab12Cd";
  const std::string backup = ProgramFolderPath() + "VXBackup/.Song_3.BKS.Zx98Yw";
  const std::string fresh = ProgramFolderPath() + "VXBackup/.Song_4.BKS.Qr56St";
  const std::string beside = dir + ".Song.SEQ.Mn34Op";
  const std::string users = dir + ".Song.SEQ.notes";
  plant(recovery, true);
  plant(backup, true);
  plant(fresh, false);
  plant(beside, true);
  plant(users, true);
  ASSERT_TRUE(StartUp());
  EXPECT_FALSE(fs::exists(recovery));
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(beside)) << "a song's folder is not swept before its save";
  AnswerFile(dir + "Song.SEQ");
  Trigger("MenuSaveAs");
  EXPECT_FALSE(fs::exists(beside));
  EXPECT_TRUE(fs::exists(users)) << "not our pattern";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A save that runs long shows its progress window with Cancel. Cancel stops
// it: the song file on disk stays as it was, nothing is left beside it, the
// song is still to be saved, and the save right after it runs to the end.
TEST_F(SaveSafetyEndToEnd, CancellingALongSaveLeavesTheFileOnDiskAsItWas) {
  ASSERT_TRUE(StartUp());
  const int32_t ppq = Song.TempoVars->PPQ;
  for (int t = 1; t <= 3; ++t) {
    Song.TrackVars->TrackType[t] = 1;
    ASSERT_NE(InsertEvent(t, 0x90, static_cast<uint8_t>(60 + t), 100, t * ppq, static_cast<uint16_t>(ppq), false), nullptr);
  }
  const std::string song = dir + "Long.SEQ";
  AnswerFile(song);
  Trigger("MenuSaveAs");
  ASSERT_EQ(CurrentSongFile, song);
  const std::string before = test::ReadFileBytes(song);
  ASSERT_FALSE(before.empty());
  // More to save, and every save from now on is a long one.
  Song.TrackVars->TrackType[4] = 1;
  ASSERT_NE(InsertEvent(4, 0x90, 72, 100, 0, static_cast<uint16_t>(ppq), false), nullptr);
  Song.SongModified = true;
  const int32_t delay = SaveProgressDelayMs;
  SaveProgressDelayMs = 0;
  // The user presses Cancel as soon as the window shows.
  struct TCancelOnShow : QObject {
    int Shown = 0;
    QString Button;
    bool eventFilter(QObject* o, QEvent* e) override {
      auto* w = qobject_cast<TProgressForm*>(o);
      if (e->type() == QEvent::Show && w && w->objectName() == "SaveProgress") {
        ++Shown;
        Button = w->AbortButton->text();
        if (w->AbortButton->isVisible()) QTimer::singleShot(0, w->AbortButton, &QPushButton::click);
      }
      return false;
    }
  } cancel;
  qApp->installEventFilter(&cancel);
  AnswerBox(QMessageBox::Ok);
  CtrlS();
  qApp->removeEventFilter(&cancel);
  EXPECT_EQ(cancel.Shown, 1);
  EXPECT_EQ(cancel.Button.toStdString(), PS(15057));
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), PS(2612)), boxes.end()) << "the user is told the save stopped";
  EXPECT_EQ(test::ReadFileBytes(song), before) << "the cancelled save changed the file";
  EXPECT_TRUE(Song.SongModified);
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"Long.SEQ"}) << "nothing is left beside the song";
  for (TProgressForm* w : form->findChildren<TProgressForm*>())
    EXPECT_FALSE(w->objectName() == "SaveProgress" && w->isVisible()) << "the window stayed up";

  // The next save, at once: its window shows again and it is written whole.
  cancel.Shown = 0;
  CtrlS();
  EXPECT_FALSE(Song.SongModified) << "the save after a cancelled one was cancelled too";
  EXPECT_NE(test::ReadFileBytes(song), before);
  SaveProgressDelayMs = delay;
  AnswerFile(dir + "Reread.SEQ");
  test::WriteFileBytes(dir + "Reread.SEQ", test::ReadFileBytes(song));
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, dir + "Reread.SEQ");
  EXPECT_EQ(Song.TrackVars->EventCount[4], 1) << "the track added before the cancelled save was saved after it";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The temporary folder is "vxw" in the runtime folder, or without one
// "vxw-<uid>" in TMPDIR. One that another user made there (mode 0777) is
// refused: the program makes a private folder of its own beside it and leaves
// the other one as it was. The program's folders come from a fresh home (HOME
// and the XDG folders) here, as VXW_HOME would put the temporary folder below
// itself. The parameter: the runtime folder is set.
class TempFolderEndToEnd : public SaveSafetyEndToEnd, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    for (const char* name : {"VXW_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* v = std::getenv(name);
      saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    home = test::MakeTempDir("home");
    tmpdir = test::MakeTempDir("tmpdir");
    unsetenv("VXW_HOME");
    if (GetParam()) {
      ::chmod(tmpdir.c_str(), 0700);
      setenv("XDG_RUNTIME_DIR", tmpdir.substr(0, tmpdir.size() - 1).c_str(), 1);
      unsetenv("TMPDIR");
      other = tmpdir + "vxw";
    } else {
      unsetenv("XDG_RUNTIME_DIR");
      setenv("TMPDIR", tmpdir.c_str(), 1);
      other = tmpdir + "vxw-" + std::to_string(::getuid());
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "config").c_str(), 1);
    SaveSafetyEndToEnd::SetUp();
    // Set up after the fixture's own clearing of the folders it finds.
    std::error_code ec;
    fs::remove_all(other, ec);
    MakeOtherUsersFolder(other);
  }

  void TearDown() override {
    SaveSafetyEndToEnd::TearDown();
    for (const auto& [name, value] : saved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  std::string home, tmpdir, other;
};

INSTANTIATE_TEST_SUITE_P(RuntimeFolderOrTmpdir, TempFolderEndToEnd, ::testing::Bool());

TEST_P(TempFolderEndToEnd, AnotherUsersFolderIsRefusedAndLeftAlone) {
  ASSERT_TRUE(StartUp());
  EnsureFoldersInitialised();
  const std::string used = TempFolderPath();
  EXPECT_NE(used, other + "/");
  EXPECT_EQ(used.rfind(tmpdir + "vxw-" + std::to_string(::getuid()) + "-", 0), 0u) << used;
  EXPECT_EQ(DefaultTempFolder, used);
  const TSafetyStat mine = SafetyStat(used.substr(0, used.size() - 1));
  EXPECT_EQ(mine.Owner, ::geteuid());
  EXPECT_EQ(mine.Mode, 0700u);
  EXPECT_EQ(TempFolderPath(), used) << "one folder for the whole run";
  // The program's own files went to its folder (the window registry of a
  // running copy is made at start-up).
  EXPECT_FALSE(FolderEntries(used).empty());
  const TSafetyStat others = SafetyStat(other);
  EXPECT_EQ(others.Owner, kOtherUid);
  EXPECT_EQ(others.Mode, 0777u);
  EXPECT_TRUE(FolderEntries(other).empty()) << "written into another user's folder";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A song with audio saved as .SEQ shows its progress window at once, the bar
// following the audio bytes copied into the file up to its end.
TEST_F(SaveSafetyEndToEnd, ASaveWithAudioShowsItsProgressByTheAudioCopied) {
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(44100, 16);
  const std::string wave = dir + "tone.wav";
  test::WriteFileBytes(wave, test::MakeWav(1, 44100, 16, std::string(44100 * 2, '\x11')));
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, wave, false, false, 0, false));
  struct TWatch : QObject {
    int Shown = 0;
    int Maximum = 0, Last = 0;
    bool Closed = false;
    bool eventFilter(QObject* o, QEvent* e) override {
      auto* w = qobject_cast<TProgressForm*>(o);
      if (!w || w->objectName() != "SaveProgress" || Closed) return false;
      if (e->type() == QEvent::Show) ++Shown;
      if (e->type() == QEvent::Hide) {
        Closed = true;
        Maximum = w->ProgressBar1->maximum();
        Last = w->ProgressBar1->value();
        test::SaveScreenshot(w, "save_progress_audio");
      }
      return false;
    }
  } watch;
  qApp->installEventFilter(&watch);
  const std::string song = dir + "Tone.SEQ";
  AnswerFile(song);
  Trigger("MenuSaveAs");
  qApp->removeEventFilter(&watch);
  ASSERT_EQ(CurrentSongFile, song);
  EXPECT_EQ(watch.Shown, 1) << "the window shows for a save with audio";
  EXPECT_GT(watch.Maximum, 1);
  EXPECT_EQ(watch.Last, watch.Maximum) << "the bar reaches its end with the last audio byte";
  EXPECT_FALSE(Song.SongModified);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
