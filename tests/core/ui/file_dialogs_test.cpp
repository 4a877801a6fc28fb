/*
 * Exercises the open, save and helper file dialogs by answering the real Qt dialog from inside its
 * modal loop. A test arms an answer first, usually through AnswerFileDialog, then makes the
 * blocking call, and afterwards checks the returned path and what was recorded in a TSeen. The
 * calls share program-wide state: the remembered open and save folders, the program's current
 * folder, the favourites and the last filter entry. The fixture puts the folders, favourites and
 * filter entry at a known start, because one dialog's result decides where the next one begins.
 */
#include "core/ui/file_dialogs.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <gtest/gtest.h>

#include "core/favorite_folders.h"
#include "core/file_dialog_options.h"
#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "platform/paths.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// What the test saw of the dialog it answered.
struct TSeen {
  bool fileDialog = false;
  QString directory;
  QStringList nameFilters;
  QString selectedFilter;
  QString defaultSuffix;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
  // Starts as true so that a test expecting the toolkit's own dialog cannot pass unless the value
  // was really read.
  bool native = true;
};

// Answers the next file dialog with the file (and filter entry, from 1), or cancels it.
void AnswerFileDialog(TSeen& seen, const QString& file, int filterEntry = 0, bool cancel = false) {
  // The handler runs later, inside the dialog's modal loop, after this function has returned. That
  // is why file, filterEntry and cancel are copied, while seen is held by reference and must
  // outlive the dialog call.
  test::AnswerNextModal([&seen, file, filterEntry, cancel](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    seen.fileDialog = fd != nullptr;
    if (!fd) {
      d->reject();
      return;
    }
    seen.directory = fd->directory().absolutePath();
    seen.nameFilters = fd->nameFilters();
    seen.selectedFilter = fd->selectedNameFilter();
    seen.defaultSuffix = fd->defaultSuffix();
    seen.mode = fd->acceptMode();
    seen.fileMode = fd->fileMode();
    seen.native = !fd->testOption(QFileDialog::DontUseNativeDialog);
    if (cancel) {
      fd->reject();
      return;
    }
    // Entries count from 1 as SaveFilterIndex does, so entry 2 picks nameFilters()[1]; 0 leaves
    // the dialog's own choice in place.
    if (filterEntry > 0) fd->selectNameFilter(fd->nameFilters().at(filterEntry - 1));
    fd->selectFile(file);
    // QFileDialog declares accept() protected, so the call goes through QDialog, where it is
    // public; virtual dispatch still runs the file dialog's version.
    static_cast<QDialog*>(fd)->accept();
  });
}

class FileDialogsTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    savedCwd_ = CurrentFolderPath();
    char buf[4096];
    processCwd_ = getcwd(buf, sizeof buf) ? buf : "";
    SetFileDialogOptionsHooks({});
    // These settings outlive a test, and accepted dialogs change them, so one test's folder or
    // filter entry would otherwise become the next one's start.
    SetRememberFoldersOption(true);
    SetLastOpenFolderOption("");
    SetLastSaveFolderOption("");
    SaveFilterIndex = 0;
    std::remove(FavoriteFoldersPath().c_str());
  }
  void TearDown() override {
    // The dialogs move the program's current folder, never the process's.
    char buf[4096];
    EXPECT_EQ(getcwd(buf, sizeof buf) ? std::string(buf) : std::string(), processCwd_);
    if (!SetCurrentFolder(savedCwd_)) ADD_FAILURE() << "cannot restore the current folder";
    UiTest::TearDown();
  }
  // Ends in a slash so that it compares equal to the MakeTempDir paths, to which the tests append
  // file names directly.
  static std::string Cwd() { return WithSlash(CurrentFolderPath()); }
  std::string savedCwd_, processCwd_;
};

// The length is given because the text holds NUL separators: built from the bare literal, the
// string would end after "Songs". The 50 characters take in both closing NULs.
const std::string kSongFilter = std::string("Songs\0*.SEQ\0MIDI Files\0*.MID;*.KAR\0All Files\0*.*\0\0", 50);

TEST_F(FileDialogsTest, Open_ReturnsChosenFileAndRemembersItsFolderForNextTime) {
  const std::string dirA = test::MakeTempDir("openA");
  const std::string dirB = test::MakeTempDir("openB");
  test::WriteFileBytes(dirA + "one.SEQ", "x");
  ASSERT_TRUE(SetCurrentFolder(dirB));

  TSeen seen;
  AnswerFileDialog(seen, QString::fromStdString(dirA + "one.SEQ"));
  std::string name;
  EXPECT_EQ(OpenFileDialogEx("SEQ", kSongFilter, "Open Song", name, nullptr), dirA + "one.SEQ");
  EXPECT_EQ(name, dirA + "one.SEQ");
  ASSERT_TRUE(seen.fileDialog);
  EXPECT_FALSE(seen.native);
  EXPECT_EQ(seen.mode, QFileDialog::AcceptOpen);
  EXPECT_EQ(seen.directory.toStdString() + "/", dirB);  // nothing remembered yet: the current folder
  // Patterns parted by semicolons come out parted by spaces, and "*.*" becomes "*", which also
  // matches names without a dot.
  EXPECT_EQ(seen.nameFilters,
            (QStringList{"Songs (*.SEQ)", "MIDI Files (*.MID *.KAR)", "All Files (*)"}));
  EXPECT_EQ(LastOpenFolderOption(), dirA);
  EXPECT_EQ(Cwd(), dirA);
  LoadFavoriteFolders();
  ASSERT_FALSE(FavoriteFolders.Recent.empty());
  EXPECT_EQ(FavoriteFolders.Recent[0], dirA);

  // The next dialog starts in the remembered folder, wherever the program is.
  ASSERT_TRUE(SetCurrentFolder(dirB));
  TSeen again;
  AnswerFileDialog(again, QString(), 0, true);
  EXPECT_EQ(OpenFileDialogEx("SEQ", kSongFilter, "Open Song", name, nullptr), "");
  // name still held the first call's path, so this shows that cancelling clears it.
  EXPECT_EQ(name, "");
  EXPECT_EQ(again.directory.toStdString() + "/", dirA);

  // With remembering off, it starts in the current folder.
  SetRememberFoldersOption(false);
  ASSERT_TRUE(SetCurrentFolder(dirB));
  TSeen off;
  AnswerFileDialog(off, QString(), 0, true);
  OpenFileDialogEx("SEQ", kSongFilter, "Open Song", name, nullptr);
  EXPECT_EQ(off.directory.toStdString() + "/", dirB);
}

TEST_F(FileDialogsTest, Open_DrumFilesStartInDrumFolderAndAreNotRemembered) {
  EnsureFoldersInitialised();
  const std::string drums = ProgramFolder + "MidiDrums/";
  ASSERT_TRUE(EnsureFolder(drums));
  test::WriteFileBytes(drums + "rock.DP", "x");
  const std::string here = test::MakeTempDir("drumcwd");
  ASSERT_TRUE(SetCurrentFolder(here));
  // The root is neither the drum folder nor the current one, so it shows both that the remembered
  // folder is passed over as a start and that it is not overwritten.
  SetLastOpenFolderOption("/");

  TSeen seen;
  AnswerFileDialog(seen, QString::fromStdString(drums + "rock.DP"));
  std::string name;
  EXPECT_EQ(OpenFileDialogEx("dp", "Drum Patterns|*.DP", "Open", name, nullptr), drums + "rock.DP");
  EXPECT_EQ(seen.directory.toStdString() + "/", drums);
  EXPECT_EQ(LastOpenFolderOption(), "/");
  EXPECT_EQ(Cwd(), here);
}

TEST_F(FileDialogsTest, OpenStd_ReturnsEverySelectedFile) {
  const std::string dir = test::MakeTempDir("multi");
  test::WriteFileBytes(dir + "a.MID", "x");
  test::WriteFileBytes(dir + "b.MID", "x");
  test::AnswerNextModal([dir](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->fileMode(), QFileDialog::ExistingFiles);
    fd->setDirectory(QString::fromStdString(dir));
    // The name field takes several quoted names at once. They are bare names, so the directory has
    // to be set first.
    fd->selectFile("\"a.MID\" \"b.MID\"");
    static_cast<QDialog*>(fd)->accept();
  });
  std::string name;
  // Only the first file comes back as the result; the whole selection is left in
  // OpenFileDialogStdFiles, in the order named.
  EXPECT_EQ(OpenFileDialogStd("MID", "MIDI|*.MID", "Open", name, nullptr), dir + "a.MID");
  EXPECT_EQ(OpenFileDialogStdFiles, (std::vector<std::string>{dir + "a.MID", dir + "b.MID"}));
}

TEST_F(FileDialogsTest, Save_FilterEntryGivesExtensionAndIsOfferedAgain) {
  // Twelve entries, as Save As offers.
  static const std::string kFilter =
      "Song|*.SEQ|MIDI|*.MID|Karaoke|*.KAR|Text|*.TXT|All|*.*|Drum|*.DP|Wave|*.WAV|Wma|*.WMA|Mp3|*.MP3|Mp4|*.MP4|"
      "M4a|*.M4A|Xml|*.XML|";
  const std::string dir = test::MakeTempDir("save");
  const std::vector<std::string> exts = FilterExtensions(kFilter);
  struct {
    const char* typed;
    // Position in kFilter from 1; entry 5 is "*.*", which has no extension to give, so "tune"
    // falls back to the "SEQ" argument.
    int entry;
    const char* expected;
  } cases[] = {
      {"tune", 2, "tune.MID"},      // no extension: the entry's
      {"tune.abc", 2, "tune.abc"},  // an extension of its own stays
      {"tune", 5, "tune.SEQ"},      // an entry without one: the default extension
      {"tune", 8, "tune.WMA"},      // entries past the seventh give theirs as well
      {"tune", 12, "tune.XML"},
      {"tune.abc", 12, "tune.abc"},
      {"tune.abc", 4, "tune.abc"},  // whichever entry is chosen
  };
  for (const auto& c : cases) {
    TSeen seen;
    AnswerFileDialog(seen, QString::fromStdString(dir + c.typed), c.entry);
    std::string name;
    const std::string got = SaveFileDialogEx("/elsewhere/old.SEQ", "SEQ", exts, kFilter, "Save", nullptr, false, name);
    EXPECT_EQ(got, dir + c.expected) << c.typed;
    EXPECT_EQ(name, got);
    EXPECT_EQ(seen.mode, QFileDialog::AcceptSave);
    EXPECT_EQ(SaveFilterIndex, c.entry);
    EXPECT_EQ(LastSaveFolderOption(), dir);
  }
  // The next dialog starts in the last save folder with the last entry chosen.
  TSeen seen;
  AnswerFileDialog(seen, QString(), 0, true);
  std::string name;
  EXPECT_EQ(SaveFileDialogEx("", "SEQ", exts, kFilter, "Save", nullptr, false, name), "");
  EXPECT_EQ(seen.directory.toStdString() + "/", dir);
  // Entry 4 was the last one accepted in the table above, so changing the order of the cases
  // changes this expectation.
  EXPECT_EQ(seen.selectedFilter, "Text (*.TXT)");
  EXPECT_EQ(SaveFilterIndex, 4);
}

TEST_F(FileDialogsTest, Save_OverwritePromptNoGivesNothing) {
  const std::string dir = test::MakeTempDir("overwrite");
  test::WriteFileBytes(dir + "exists.SEQ", "keep");
  const std::vector<std::string> exts = {"SEQ"};
  for (bool yes : {false, true}) {
    QString asked;
    // The file dialog first, then the overwrite question.
    test::AnswerNextModal([dir, &asked, yes](QDialog* d) {
      auto* fd = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(fd, nullptr);
      // Armed before accept() closes the file dialog, so that the answer is waiting when the
      // question opens.
      test::AnswerNextModal([&asked, yes](QDialog* box) {
        asked = test::BoxText(box);
        auto* mb = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(mb, nullptr);
        test::Click(mb->button(yes ? QMessageBox::Yes : QMessageBox::No));
      });
      fd->selectFile(QString::fromStdString(dir + "exists.SEQ"));
      static_cast<QDialog*>(fd)->accept();
    });
    std::string name;
    const std::string got = SaveFileDialogEx("exists", "SEQ", exts, "Song|*.SEQ", "Save", nullptr, true, name);
    EXPECT_EQ(got, yes ? dir + "exists.SEQ" : std::string());
    EXPECT_EQ(name, got);
    EXPECT_TRUE(asked.startsWith(QString::fromStdString(dir + "exists.SEQ\n\n" + PS(303)))) << asked.toStdString();
  }
  // Still the old bytes even after Yes: the dialog only settles on a name and leaves writing to
  // its caller.
  EXPECT_EQ(test::ReadFileBytes(dir + "exists.SEQ"), "keep");
}

TEST_F(FileDialogsTest, RunHelperFileDialog_UpperCasesAndRemembersByMode) {
  const std::string dir = test::MakeTempDir("helper");
  test::WriteFileBytes(dir + "bank.syx", "x");
  const std::string here = test::MakeTempDir("helpercwd");
  ASSERT_TRUE(SetCurrentFolder(here));

  TSeen seen;
  AnswerFileDialog(seen, QString::fromStdString(dir + "bank.syx"));
  std::string ext = "syx", name;
  // ext is both input and output: it goes in as "syx" and comes back as "SYX", while the chosen
  // file name keeps its lower case.
  EXPECT_TRUE(RunHelperFileDialog(nullptr, ext, "", false, false, "Open", name, "Sysex|*.SYX", {}));
  EXPECT_EQ(ext, "SYX");
  EXPECT_EQ(name, dir + "bank.syx");
  EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFile);
  EXPECT_EQ(LastOpenFolderOption(), dir);

  // Mode 3 remembers nothing; a cancelled dialog restores the current folder.
  SetLastOpenFolderOption("");
  ASSERT_TRUE(SetCurrentFolder(here));
  TSeen cancel;
  AnswerFileDialog(cancel, QString(), 0, true);
  name = "proposed";
  EXPECT_FALSE(RunHelperFileDialog(nullptr, ext, "", true, false, "Open", name, "Sysex|*.SYX", {}));
  EXPECT_EQ(name, "");
  EXPECT_EQ(LastOpenFolderOption(), "");
  EXPECT_EQ(Cwd(), here);

  // Saving with a "?" in the extension: a notice, then "TXT".
  TSeen save;
  // The notice opens before the file dialog, so its handler arms the second answer and only then
  // closes the notice.
  test::AnswerNextModal([&save, dir](QDialog* box) {
    EXPECT_EQ(test::BoxText(box).toStdString(), PS(3763));
    AnswerFileDialog(save, QString::fromStdString(dir + "notes"));
    box->done(1);
  });
  ext = "T?T";
  name.clear();
  EXPECT_TRUE(RunHelperFileDialog(nullptr, ext, "", false, true, "Save", name, "Text|*.TXT", {}));
  EXPECT_EQ(ext, "TXT");
  EXPECT_EQ(save.defaultSuffix, "TXT");
  EXPECT_EQ(name, dir + "notes.TXT");
  EXPECT_EQ(LastSaveFolderOption(), dir);
  // While the helper may be used the dialogs find their own folder.
  EXPECT_EQ(GetDialogStartFolder(), "");
  // Without the helper the program's current folder is the start. The flag is global, so it is set
  // back afterwards.
  FileHelperAvailable = false;
  EXPECT_EQ(GetDialogStartFolder(), Cwd());
  FileHelperAvailable = true;
}

// A style file always goes through the toolkit's dialog, even with the
// custom dialog chosen: the helper is never asked.
TEST_F(FileDialogsTest, StyleFileDialogsNeverGoToTheHelper) {
  UseHelperFileDialog = 1;
  const std::string dir = test::MakeTempDir("stylesave");
  // The mixed case shows that style extensions are recognised in upper and lower case alike.
  for (const char* e : {"STY", "qf2", "RIF"}) {
    TSeen seen;
    AnswerFileDialog(seen, QString::fromStdString(dir + "groove." + e));
    std::string ext = e, name;
    EXPECT_TRUE(RunHelperFileDialog(nullptr, ext, "", false, true, "Save Style", name, "Styles|*.*", {})) << e;
    EXPECT_TRUE(seen.fileDialog) << e;
  }
  UseHelperFileDialog = 0;
}

}  // namespace
}  // namespace vx
