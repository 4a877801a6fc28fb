#include "mainwindow/load_a_file.h"

#include <gtest/gtest.h>

#include "core/dialog_globals.h"
#include "core/shared_globals.h"
#include "mainwindow/recent_files.h"
#include "mainwindow_fixture.h"
#include "settings/program_start.h"
#include "smf_bytes.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

TEST(LoadPathTest, TheEndingOfTheNameChoosesTheReader) {
  struct Case {
    const char* name;
    TLoadPath path;
  };
  const Case cases[] = {
      {"/s/song.mid", TLoadPath::Midi},        {"/s/SONG.MID", TLoadPath::Midi},
      {"/s/song.kar", TLoadPath::Midi},        {"/s/groove.dp", TLoadPath::Midi},
      {"/s/song.midi", TLoadPath::Native},     {"/s/song.seq", TLoadPath::Native},
      {"/s/take.wav", TLoadPath::Wave},        {"/s/take.mp3", TLoadPath::CompressedAudio},
      {"/s/clip.mp4", TLoadPath::CompressedAudio}, {"/s/melody.kxm", TLoadPath::Accompaniment},
      {"/s/melody.kx5", TLoadPath::Accompaniment}, {"/s/style.kxs", TLoadPath::Native},
      {"/s/score.xml", TLoadPath::MusicXml},   {"/s/odd.txt", TLoadPath::Native},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseLoadPath(c.name), c.path) << c.name;
}

TEST(LoadPathTest, ANameWithoutExtensionPrefersTheSongFile) {
  const std::string dir = test::MakeTempDir("ext");
  EXPECT_EQ(CompleteSongFileName(dir + "tune"), dir + "tune.MID");
  test::WriteFileBytes(dir + "tune.SEQ", "x");
  EXPECT_EQ(CompleteSongFileName(dir + "tune"), dir + "tune.SEQ");
  EXPECT_EQ(CompleteSongFileName(dir + "tune.mid"), dir + "tune.mid");
}

class LoadAFileTest : public test::SongModelTest {
 protected:
  void SetUp() override {
    SongModelTest::SetUp();
    RecentFiles = TRecentFiles();
    CurrentSongFile.clear();
    dir_ = test::MakeTempDir("load");
    const auto bytes = test::SmfTestFile();
    midi_ = dir_ + "four notes.mid";
    test::WriteFileBytes(midi_, std::string(bytes.begin(), bytes.end()));
  }
  int32_t SongEvents() const {
    int32_t n = 0;
    for (int t = 1; t <= kSongTrackCount; ++t) n += TrackVars->EventCount[t];
    return n;
  }
  std::string dir_, midi_;
};

TEST_F(LoadAFileTest, AMidiFileBecomesTheSong) {
  ThruValue = 5;
  LoadAFile(midi_, true, false, false);
  ASSERT_TRUE(LastLoadSucceeded);
  EXPECT_EQ(CurrentSongFile, midi_);
  EXPECT_EQ(SongEvents(), 4);  // note-ons paired with their note-offs
  EXPECT_EQ(ThruValue, TempoVars->PPQ * MeterVars->Numerator * 999);
  EXPECT_EQ(RecentFiles.Count, 1);
  EXPECT_EQ(RecentFiles.Entries[0], midi_);
  EXPECT_FALSE(SongModified);
}

TEST_F(LoadAFileTest, FailuresLeaveTheSongInMemory) {
  LoadAFile(midi_, true, false, false);
  const int32_t events = SongEvents();
  ASSERT_GT(events, 0);
  test::WriteFileBytes(dir_ + "take.wav", "RIFF");
  const std::string bad[] = {dir_ + "missing.mid", dir_ + "take.wav"};
  for (const std::string& name : bad) {
    SCOPED_TRACE(name);
    LoadAFile(name, true, false, false);
    EXPECT_FALSE(LastLoadSucceeded);
    EXPECT_EQ(SongEvents(), events);
    EXPECT_EQ(CurrentSongFile, midi_);
  }
}

TEST_F(LoadAFileTest, NothingIsLoadedWhileTheClockRunsOrTheProgramCloses) {
  Switches->ClockRunning = true;
  LoadAFile(midi_, true, false, false);
  Switches->ClockRunning = false;
  EXPECT_FALSE(LastLoadSucceeded);
  ClosingDown = true;
  LoadAFile(midi_, true, false, false);
  ClosingDown = false;
  EXPECT_FALSE(LastLoadSucceeded);
  EXPECT_EQ(SongEvents(), 0);
  EXPECT_TRUE(CurrentSongFile.empty());
}

TEST_F(LoadAFileTest, AnImportAddsToTheSongAndKeepsItsName) {
  LoadAFile(midi_, true, false, false);
  const int32_t events = SongEvents();
  LoadAFile(midi_, true, true, false);
  EXPECT_TRUE(LastLoadSucceeded);
  EXPECT_EQ(SongEvents(), 2 * events);
  EXPECT_EQ(CurrentSongFile, midi_);
}

}  // namespace
}  // namespace vx
