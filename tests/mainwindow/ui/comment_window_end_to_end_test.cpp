// The song comments window in the running program: hidden at start-up,
// shown by Ctrl+5, typed into, saved with the song, emptied by New, back
// from the file without marking the song modified, shown on load when the
// option says so (an accompaniment song's memo too), and cut to the song
// file's limit.
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "song/shared_globals.h"
#include "settings/main_options.h"
#include "songfiles/seq_format.h"
#include "songfiles/ui/comment_window.h"
#include "tests/mainwindow/ui/kxm_builder.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "settings/program_start.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class CommentWindowEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    ProgramTest::SetUp();
    dir = test::MakeTempDir("comments");
  }

  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  void CtrlFive() {
    form->activateWindow();
    Pump();
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(to, Qt::Key_5, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) Pump();
  }

  static std::string MemoText() { return CommentWindow()->Memo1->toPlainText().toStdString(); }

  std::string dir;
};

TEST_F(CommentWindowEndToEnd, TypedCommentsTravelWithTheSong) {
  ASSERT_TRUE(StartUp());
  MainOptions.SetBool(MainOpt::OpenCommentsWindow, false);
  TCommentWindow* w = CommentWindow();
  ASSERT_NE(w, nullptr) << "start-up creates the window";
  EXPECT_FALSE(CommentWindowVisible()) << "created hidden";

  CtrlFive();
  ASSERT_TRUE(CommentWindowVisible()) << "Ctrl+5 shows it";
  Song.SongModified = false;
  w->Memo1->setFocus();
  QTest::keyClicks(w->Memo1, "Bridge twice, then fade");
  Pump();
  EXPECT_TRUE(Song.SongModified) << "typing modifies the song";

  const std::string song = dir + "notes.seq";
  AnswerFile(song);
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(song));

  // Closing the window only hides it; the text stays.
  qobject_cast<QMdiSubWindow*>(w->parentWidget())->close();
  Pump();
  EXPECT_FALSE(CommentWindowVisible());
  EXPECT_EQ(MemoText(), "Bridge twice, then fade");

  Trigger("MenuNew");
  EXPECT_EQ(MemoText(), "") << "a new song has no comments";

  AnswerFile(song);
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, song);
  EXPECT_EQ(MemoText(), "Bridge twice, then fade");
  EXPECT_FALSE(Song.SongModified) << "loading the comments does not modify the song";
  EXPECT_FALSE(CommentWindowVisible()) << "the show-on-load option is off";

  MainOptions.SetBool(MainOpt::OpenCommentsWindow, true);
  Trigger("MenuNew");
  AnswerFile(song);
  Trigger("MenuOpen");
  EXPECT_TRUE(CommentWindowVisible()) << "shown on load with the option on";
  EXPECT_FALSE(Song.SongModified);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// An accompaniment song's memo (in its options and in its memo chunk,
// scrambled) is joined and shown; the window opens only with the option on.
TEST_F(CommentWindowEndToEnd, AnAccompanimentSongsMemoOpensTheWindowWhenAsked) {
  ASSERT_TRUE(StartUp());
  test::TKxmBuilder b("Memo Song");
  const std::string inOptions = "Swing the eighths", inChunk = "Tag twice";
  for (size_t i = 0; i < inOptions.size(); ++i) b.Option(kxm::kOptMemo + int(i), uint8_t(inOptions[i]));
  std::vector<uint8_t> scrambled;
  for (char c : inChunk) scrambled.push_back(uint8_t(c) ^ kxm::kMemoMask);
  b.Chunk(kxm::kChunkMemo, 0, scrambled);
  const std::vector<uint8_t> bytes = b.Finish();
  const std::string song = dir + "memo.KXM";
  std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  for (const bool option : {false, true}) {
    SCOPED_TRACE(option);
    MainOptions.SetBool(MainOpt::OpenCommentsWindow, option);
    if (CommentWindowVisible()) {
      qobject_cast<QMdiSubWindow*>(CommentWindow()->parentWidget())->close();
      Pump();
    }
    if (Song.SongModified) AnswerBox(QMessageBox::No);
    AnswerFile(song);
    Trigger("MenuOpen");
    ASSERT_EQ(CurrentSongFile, song);
    EXPECT_EQ(MemoText(), inOptions + "\n\n" + inChunk);
    EXPECT_EQ(CommentWindowVisible(), option);
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(CommentWindowEndToEnd, LongCommentsAreCutToTheFileLimit) {
  ASSERT_TRUE(StartUp());
  std::string text(40000, 'x');
  for (size_t i = 0; i < text.size(); i += 100) text[i] = static_cast<char>('a' + (i / 100) % 26);
  CommentWindow()->Memo1->setPlainText(QString::fromStdString(text));
  EXPECT_EQ(CommentWindow()->GetComments(kCommentsLimit).size(), 32000u) << "the window answers 32,000 characters";

  const std::string song = dir + "long.seq";
  AnswerFile(song);
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(song));
  Trigger("MenuNew");
  AnswerFile(song);
  Trigger("MenuOpen");
  // 32,000 bytes are stored, the last one the end mark.
  EXPECT_EQ(MemoText(), text.substr(0, 31999));
}

TEST_F(CommentWindowEndToEnd, ShownStateSurvivesTheClose) {
  ASSERT_TRUE(StartUp());
  CtrlFive();
  ASSERT_TRUE(CommentWindowVisible());
  form->close();
  Pump();
  EXPECT_TRUE(MainOptions.GetBool(kOptCommentsWindowShown)) << "the close records that it showed";
  form.reset();
  ResetMainWindowState();
  Pump();

  // The next start shows it again; closed, the start after that does not.
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(CommentWindowVisible());
  qobject_cast<QMdiSubWindow*>(CommentWindow()->parentWidget())->close();
  Pump();
  form->close();
  Pump();
  EXPECT_FALSE(MainOptions.GetBool(kOptCommentsWindowShown));
}

}  // namespace
}  // namespace vx
