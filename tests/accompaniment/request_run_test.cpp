// One request of the accompaniment program from its request file to its
// reply: the files of each mode and the failures it reports.
#include <gtest/gtest.h>

#include <filesystem>

#include "accompaniment/generator/request_run.h"
#include "accompaniment/trk_file.h"
#include "songfiles/accomp_song.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx::gen {
namespace {

class RequestRunTest : public ::testing::Test {
 protected:
  TRunOutcome Run(const std::string& request) {
    test::WriteFileBytes(dir + "HNInput.Txt", request);
    return RunRequest(dir, hn, 77);
  }
  std::string Reply() { return test::ReadFileBytes(dir + "HNOutput.txt"); }
  std::string dir = test::MakeTempDir("run");
  std::string hn = std::string(VX_BUILD_DIR) + "/HN/";
  std::string sheet = "ChorusEnd=4\r\nchord=1,1,C\r\nchord=2,1,F\r\nchord=3,1,G7\r\nchord=4,1,C\r\n";
};

TEST_F(RequestRunTest, SongModeWritesOneFilePerPart) {
  const TRunOutcome out = Run("Mode=Song\r\nMIDIStyle=swing.sty\r\n" + sheet);
  ASSERT_TRUE(out.Ok) << Reply();
  EXPECT_EQ(out.Reply[0], "Error=0");
  EXPECT_EQ(out.Reply[1], "HNHandle=77");
  for (const char* key : {"HNBass", "HNDrums", "HNPiano", "HNGuitar", "HNStrings"}) {
    const std::string line = std::string(key) + "=" + dir + key + ".TRK";
    EXPECT_NE(Reply().find(line + "\r\n"), std::string::npos) << key;
    std::vector<TTrkRecord> records;
    ASSERT_TRUE(ReadTrkFile(dir + key + ".TRK", records));
    EXPECT_FALSE(records.empty()) << key;
  }
  EXPECT_NE(Reply().find("Patch=0,33\r\n"), std::string::npos) << Reply();
}

TEST_F(RequestRunTest, SoloistAndHarmonyModes) {
  ASSERT_TRUE(Run("Mode=GenerateMIDISoloistNumber\r\nMIDISoloistNumber=2\r\n" + sheet).Ok);
  EXPECT_NE(Reply().find("MIDISoloistTrack=" + dir + "HNSoloist.TRK"), std::string::npos);
  ASSERT_TRUE(Run("Mode=GenerateMIDIHarmonyNumber\r\nMIDIHarmonyNumber=1\r\nM=5,960,144,72,100,0,240,0\r\n" + sheet).Ok);
  EXPECT_NE(Reply().find("MIDIHarmonyTrack=" + dir + "HNHarmony.TRK"), std::string::npos);
}

TEST_F(RequestRunTest, SongFileModeWritesTheSongFileOurReaderReads) {
  const TRunOutcome out = Run("Mode=MakeKXMSongFile\r\nDestinationMakeKXMSongFileName=" + dir +
                              "tune.txt\r\nSongTitle=Tune\r\nKey=G\r\nTempo=132\r\n" + sheet +
                              "M=5,960,144,67,100,0,240,0\r\n");
  ASSERT_TRUE(out.Ok) << Reply();
  EXPECT_NE(Reply().find("FileSaved=" + dir + "tune.KXM"), std::string::npos);
  const std::string bytes = test::ReadFileBytes(dir + "tune.KXM");
  TAccompSongRecord song;
  std::string error;
  ASSERT_TRUE(ParseAccompanimentSong(std::vector<uint8_t>(bytes.begin(), bytes.end()), dir + "tune.KXM", song, error))
      << error;
  EXPECT_EQ(song.Title, "Tune");
  EXPECT_EQ(song.Tempo, 132);
  EXPECT_EQ(song.Key, 8);
  EXPECT_EQ(song.ChorusLast, 4);
  ASSERT_EQ(song.Events[kAccompMelodyTable].size(), 1u);
  EXPECT_EQ(song.Events[kAccompMelodyTable][0].Time, 0);
  EXPECT_FALSE(song.Events[0].empty());
  // Selfparts get the ".KXS" form.
  ASSERT_TRUE(Run("Mode=MakeKXMSongFile\r\nDestinationMakeKXMSongFileName=" + dir + "loop.txt\r\nSelfpartsName=Mine\r\n" +
                  sheet)
                  .Ok);
  EXPECT_TRUE(std::filesystem::exists(dir + "loop.KXS"));
}

TEST_F(RequestRunTest, Failures) {
  struct Case {
    std::string request;
    const char* status;
  };
  const Case cases[] = {
      {"Mode=Song\r\nMIDIStyle=NOSUCH.STY\r\n" + sheet, "Error=-5\r\n"},
      {"Tempo=120\r\n", "Error=-2\r\n"},
      {"Mode=Dance\r\n" + sheet, "Error=-4\r\n"},
      {"Mode=MakeKXMSongFile\r\n" + sheet, "Error=-2\r\n"},
      {"Mode=MakeKXMSongFile\r\nDestinationMakeKXMSongFileName=" + dir + "long.txt\r\nChorusEnd=300\r\n", "Error=-7\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Run(c.request).Ok) << c.request;
    EXPECT_EQ(Reply().rfind(c.status, 0), 0u) << Reply();
    EXPECT_NE(Reply().find("HNHandle=77\r\n"), std::string::npos);
    EXPECT_EQ(Reply().find("Error", 3), std::string::npos) << "no further error line: " << Reply();
  }
}

}  // namespace
}  // namespace vx::gen
