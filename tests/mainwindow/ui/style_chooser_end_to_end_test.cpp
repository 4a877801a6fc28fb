// The style name box of the song panel from the program's start-up, with an
// accompaniment program that answers the style chooser with a name the test
// gives it: a style becomes the song's style; one of the accompaniment
// program's songs (.MG*, .SG*) stops the playing song, asks to save the
// changed one, opens the chosen song and plays it; any other file changes
// nothing.
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <string>

#include "accompaniment/generator_bridge.h"
#include "core/song_texts.h"
#include "mainwindow/ui/main_form.h"
#include "platform/paths.h"
#include "song/shared_globals.h"
#include "songfiles/seq_writer.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// A format-0 file at 120 PPQ: eight quarter notes on channel 1.
std::string EightNotes() {
  std::string track;
  for (int i = 0; i < 8; ++i) track += std::string{0x00, char(0x90), char(60 + i), 100, 0x78, char(0x80), char(60 + i), 0};
  track += std::string("\0\xFF\x2F\0", 4);
  std::string f = std::string("MThd\0\0\0\6\0\0\0\1\0\x78", 14) + "MTrk";
  for (int s = 24; s >= 0; s -= 8) f += static_cast<char>((track.size() >> s) & 0xFF);
  return f + track;
}

class StyleChooserEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir = test::MakeTempDir("style_chooser");
    // The accompaniment program's folder: what makes it valid, and a program
    // that answers every request with the reply the test left beside it.
    const std::string hn = dir + "HN/";
    fs::create_directories(hn + "STYLES");
    fs::create_directories(hn + "Vivoparts");
    fs::copy_file(ExecutableFolderPath() + "HN/STYLES/BRISKSTD.STY", hn + "STYLES/BRISKSTD.STY");
    for (const char* name : {"DEFAULT.SOL", "VPExtra.bin", "HNW_Sty.LSW"}) test::WriteFileBytes(hn + name, "x");
    test::WriteFileBytes(hn + "hnw2", "#!/bin/sh\ncp \"$2/Reply.txt\" \"$2/HNOutput.txt\"\n");
    fs::permissions(hn + "hnw2", fs::perms::owner_all);
    GenBridge.HNFolder = hn;
  }
  void TearDown() override {
    if (form && Song.Switches && Song.Switches->ClockRunning) form->StopButtonClick();
    GenBridge.HNFolder.clear();
    ProgramTest::TearDown();
  }
  // A click on the style name box, the chooser answering `name`.
  void Choose(const std::string& name) {
    fs::create_directories(GeneratorExchangeFolder());
    test::WriteFileBytes(GeneratorExchangeFolder() + "Reply.txt", "Error=0\nSongFileName=" + name + "\n");
    auto* box = form->findChild<QLineEdit*>("LMDEdit2");
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton);
    for (int i = 0; i < 10; ++i) Pump();
  }
  std::string dir;
};

TEST_F(StyleChooserEndToEnd, ASongOfTheAccompanimentProgramIsOpenedAndPlayedAStyleIsTakenOtherFilesChangeNothing) {
  ASSERT_TRUE(StartUp());
  test::WriteFileBytes(dir + "eight.mid", EightNotes());
  AnswerFile(dir + "eight.mid");
  form->MenuOpen->trigger();
  ASSERT_TRUE(WaitFor([&] { return form->SongFileName() == dir + "eight.mid"; }));
  // The accompaniment program's song in its own style: a song file of this
  // program under its name.
  const std::string demo = dir + "BOSSADEMO.MG1";
  SongStyle = "BOSSA.STY";
  ASSERT_TRUE(SaveSEQFile(demo, false));
  SongStyle.clear();

  // A style: it becomes the song's style; the song stays.
  Choose("BRISKSTD.STY");
  EXPECT_EQ(SongStyle, "BRISKSTD.STY");
  EXPECT_EQ(form->SongFileName(), dir + "eight.mid");

  // Any other file is no style: nothing changes.
  for (const std::string other : {dir + "notes.txt", dir + "BOSSADEMO.KXM"}) {
    Choose(other);
    EXPECT_EQ(SongStyle, "BRISKSTD.STY") << other;
    EXPECT_EQ(form->SongFileName(), dir + "eight.mid") << other;
    EXPECT_FALSE(Song.Switches->ClockRunning.load()) << other;
  }

  // The accompaniment program's song while the changed song plays: the song
  // stops, Cancel at the save question keeps everything as it was.
  Song.SongModified = true;
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  bool stoppedAtQuestion = false;
  answers.push_back([&](QDialog* d) {
    stoppedAtQuestion = !Song.Switches->ClockRunning.load();
    Press(d, QMessageBox::Cancel);
  });
  Choose(demo);
  EXPECT_TRUE(answers.empty()) << "no save question";
  EXPECT_TRUE(stoppedAtQuestion) << "the question came over a playing song";
  EXPECT_EQ(form->SongFileName(), dir + "eight.mid");
  EXPECT_EQ(SongStyle, "BRISKSTD.STY");
  EXPECT_FALSE(Song.Switches->ClockRunning.load());

  // No at the question: the song is opened (in the style it names) and plays.
  AnswerBox(QMessageBox::No);
  Choose(demo);
  EXPECT_TRUE(answers.empty()) << "no save question";
  EXPECT_EQ(form->SongFileName(), demo);
  EXPECT_EQ(SongStyle, "BOSSA.STY");
  EXPECT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); })) << "the opened song plays";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
