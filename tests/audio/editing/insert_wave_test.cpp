// Inserting wave files into track slots: overwrite and insert modes, regions
// split at the new region's edges with files of their own, the old list
// handed to the undo level, and failures that leave everything as it was.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "audio/editing/insert_wave.h"
#include "core/dialog_globals.h"
#include "tests/audio/editing/region_fixture.h"

namespace vx::test {
namespace {

using InsertWaveTest = RegionFixture;

constexpr int64_t kSample = 2;

int64_t SamplesAt(int32_t tick) { return FileBytesAtTick(tick) / kSample; }

TEST_F(InsertWaveTest, TempNamesStartAtZeroAndAGivenBackNumberIsReused) {
  EXPECT_EQ(NewTempWaveFileName(), AudioTempFolderPath() + "#0.WAV");
  EXPECT_EQ(NewTempWaveFileName(), AudioTempFolderPath() + "#1.WAV");
  GiveBackTempWaveFileName();
  EXPECT_EQ(NewTempWaveFileName(), AudioTempFolderPath() + "#1.WAV");
  EXPECT_EQ(TempWaveFileNameOf(7), AudioTempFolderPath() + "#7.WAV");
  EXPECT_EQ(NewTempWaveFileName(), AudioTempFolderPath() + "#2.WAV");
  // A loaded song's own region names raise the counter past theirs.
  NoteTempWaveNumber(AudioTempFolderPath() + "#40.WAV");
  EXPECT_EQ(NewTempWaveFileName(), AudioTempFolderPath() + "#41.WAV");
}

TEST_F(InsertWaveTest, IntoAnEmptySlotTheCopyIsTheOnlyEventAndTheSourceStays) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  const std::string tone = Tone("a", 0.5, 440);
  const std::string before = ReadFileBytes(tone);
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 3, tone, false, false, 0, true));
  const auto ev = Events(3);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]->TimeStamp, 0);
  const TWaveEvent* w = GetWaveEvent(ev[0]);
  EXPECT_EQ(w->TempFileName, AudioTempFolderPath() + "#0.WAV");
  EXPECT_EQ(w->FileOffset, 0);
  EXPECT_EQ(RegionData(ev[0]), SoxTrim(tone, 0, 22050));
  EXPECT_EQ(Soxi("-s", w->TempFileName), 22050);
  EXPECT_EQ(w->OvuSize, (22050 + 255) / 256);
  EXPECT_TRUE(std::filesystem::exists(AudioTempFolderPath() + "#0.OVU"));
  EXPECT_EQ(ReadFileBytes(tone), before);
  // 0.5 s at 240 ticks a second ends on tick 120 exactly: the region's last tick is 119.
  EXPECT_EQ(DialogThru, 119);
}

TEST_F(InsertWaveTest, OverwriteSplitsACoveringRegionIntoHeadAndTailFilesOfTheirOwn) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  const std::string longTone = Tone("long", 2.0, 300);
  const std::string shortTone = Tone("short", 0.25, 900);
  Region(1, 0, longTone);
  const int32_t tick = 100;
  TestLevel.Open = true;
  ASSERT_TRUE(InsertWaveFileIntoTrack(tick, kInsertWaveOverwrite, 1, shortTone, false, false, 0, true));
  const auto ev = Events(1);
  ASSERT_EQ(ev.size(), 3u);
  const int32_t thru = DialogThru;
  EXPECT_EQ(ev[0]->TimeStamp, 0);
  EXPECT_EQ(ev[1]->TimeStamp, tick);
  EXPECT_EQ(ev[2]->TimeStamp, thru + 1);
  EXPECT_EQ(RegionData(ev[0]), SoxTrim(longTone, 0, SamplesAt(tick)));
  EXPECT_EQ(RegionData(ev[1]), DataOf(shortTone));
  EXPECT_EQ(RegionData(ev[2]), SoxTrim(longTone, SamplesAt(thru + 1), 88200 - SamplesAt(thru + 1)));
  std::set<std::string> files;
  for (EvPntr e : ev) {
    const TWaveEvent* w = GetWaveEvent(e);
    files.insert(w->TempFileName);
    EXPECT_EQ(Soxi("-s", w->TempFileName), w->WaveDataSize / 2) << w->TempFileName;
  }
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(files.count(longTone), 0u);
  // The old list is the undo level's.
  ASSERT_TRUE(TestLevel.Saved[1]);
  EXPECT_EQ(GetWaveEvent(TestLevel.Heads[1])->TempFileName, longTone);
}

TEST_F(InsertWaveTest, InsertModeMovesTheMaterialToTheTickAfterTheNewRegion) {
  const std::string a = Ramp("a", 44100);
  const std::string b = Ramp("b", 4410, 5000);
  Region(2, 480, a);
  TestLevel.Open = true;
  ASSERT_TRUE(InsertWaveFileIntoTrack(240, kInsertWaveInsert, 2, b, false, false, 0, true));
  const auto ev = Events(2);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0]->TimeStamp, 240);
  EXPECT_EQ(ev[1]->TimeStamp, 480 + DialogThru - 240 + 1);
  EXPECT_EQ(RegionData(ev[1]), DataOf(a));
  EXPECT_NE(GetWaveEvent(ev[1])->TempFileName, a);
}

TEST_F(InsertWaveTest, ATakeUsedInPlaceIsRenamedToATempName) {
  const std::string take = Ramp("VXATMP1", 8820);
  const std::string data = DataOf(take);
  ASSERT_TRUE(InsertWaveFileIntoTrack(60, kInsertWaveOverwrite, 5, take, true, true, 0, true));
  EXPECT_FALSE(std::filesystem::exists(take));
  const auto ev = Events(5);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(GetWaveEvent(ev[0])->TempFileName, AudioTempFolderPath() + "#0.WAV");
  EXPECT_EQ(RegionData(ev[0]), data);
}

TEST_F(InsertWaveTest, AnEmptyTakeInsertsNothingAndIsErased) {
  const std::string take = dir_ + "empty.wav";
  WriteFileBytes(take, MakeWav(1, 44100, 16, ""));
  EXPECT_FALSE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 5, take, true, false, 0, true));
  EXPECT_EQ(TrackEventHeads[5], nullptr);
  EXPECT_FALSE(std::filesystem::exists(take));
}

TEST_F(InsertWaveTest, ARefusedDiskGuardChangesNothing) {
  SetFreeDiskSpaceSource([](const std::string&) -> int64_t { return 1000; });
  MessageCatcher messages;
  const std::string a = Ramp("a", 44100);
  EvPntr old = Region(1, 0, a);
  EXPECT_FALSE(InsertWaveFileIntoTrack(10, kInsertWaveOverwrite, 1, Ramp("b", 441), false, false, 0, true));
  EXPECT_EQ(TrackEventHeads[1], old);
  EXPECT_EQ(TrackVars->EventCount[1], 1);
  EXPECT_TRUE(TempNames().empty());
  ASSERT_FALSE(messages.Texts().empty());
  EXPECT_NE(messages.Texts().back().find("1000"), std::string::npos);
}

// Runs body in a child whose file-size limit is limitBytes (SIGXFSZ ignored,
// so writes past it fail with EFBIG); the child's exit status.
template <typename F>
int InChildWithFileLimit(int64_t limitBytes, F body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{rlim_t(limitBytes), rlim_t(limitBytes)};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Punch-in over 60..180: of a take recorded from tick 0 only the punch
// range is placed, and the track's material on both sides stays.
class PunchTakeTest : public InsertWaveTest {
 protected:
  void SetUp() override {
    InsertWaveTest::SetUp();
    Switches->PunchOn.store(true);
    TimeVars->PunchIn = 60;
    TimeVars->PunchOut = 180;
  }
  void TearDown() override {
    Switches->PunchOn.store(false);
    InsertWaveTest::TearDown();
  }
  static std::string Bytes(const std::string& data, int32_t fromTick, int32_t thruTick) {
    const int64_t a = FileBytesAtTick(fromTick), b = FileBytesAtTick(thruTick + 1);
    return data.substr(size_t(a), size_t(b - a));
  }
};

TEST_F(PunchTakeTest, OnlyThePunchRangeOfATakeIsPlaced) {
  const std::string old = Ramp("old", 44100 * 2, 7000);
  const std::string oldData = DataOf(old);
  Region(5, 0, old);
  const std::string take = Ramp("VXATMP1", 44100);
  const std::string data = DataOf(take);
  TestLevel.Open = true;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 5, take, true, true, 0, true));
  const auto ev = Events(5);
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0]->TimeStamp, 0);
  EXPECT_EQ(RegionData(ev[0]), Bytes(oldData, 0, 59));
  EXPECT_EQ(ev[1]->TimeStamp, 60);
  EXPECT_EQ(RegionData(ev[1]), Bytes(data, 60, 180));
  EXPECT_EQ(ev[2]->TimeStamp, 181);
  EXPECT_EQ(RegionData(ev[2]), oldData.substr(size_t(FileBytesAtTick(181))));
}

TEST_F(PunchTakeTest, ATakeEndingBeforeThePunchInPlacesNothing) {
  const std::string take = Ramp("VXATMP1", 4410);  // 0.1 s: 24 ticks
  EXPECT_FALSE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 5, take, true, true, 0, true));
  EXPECT_EQ(TrackEventHeads[5], nullptr);
  EXPECT_TRUE(TempNames().empty()) << "no stray region file";
}

// A disk that fills during the punch cut must not cost the recording: the
// take is placed whole at its record tick and the copy's error is shown.
TEST_F(PunchTakeTest, APunchCutThatFailsPlacesTheWholeTake) {
  const std::string take = Ramp("VXATMP1", 44100 * 4);
  const std::string data = DataOf(take);
  const int code = InChildWithFileLimit(100000, [&] {
    MessageCatcher messages;
    TimeVars->PunchOut = 720;  // 3 s: more than the disk takes
    if (!InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 5, take, true, true, 0, true)) return 1;
    const auto ev = Events(5);
    if (ev.size() != 1 || ev[0]->TimeStamp != 0) return 2;
    if (RegionData(ev[0]) != data) return 3;
    if (messages.Texts().empty()) return 4;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

// When the track cannot be rebuilt around the take, the take file goes back
// to the caller's name whole, so the recording can still be kept.
TEST_F(PunchTakeTest, ATakeThatCannotBePlacedIsGivenBackToTheCaller) {
  Switches->PunchOn.store(false);
  const std::string old = Ramp("old", 44100 * 4, 7000);
  Region(5, 0, old);
  const std::string take = Ramp("VXATMP1", 22050);
  const std::string bytes = ReadFileBytes(take);
  const int code = InChildWithFileLimit(100000, [&] {
    MessageCatcher messages;
    // The tail of "old" after the take (3.5 s) does not fit on the disk.
    if (InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 5, take, true, true, 0, true)) return 1;
    if (ReadFileBytes(take) != bytes) return 2;
    const auto ev = Events(5);
    if (ev.size() != 1 || GetWaveEvent(ev[0])->TempFileName != old) return 3;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(InsertWaveTest, DiskFullMidInsertLeavesSongAndFilesAsBefore) {
  const std::string a = Ramp("a", 44100 * 4);
  const std::string b = Ramp("b", 22050);
  const std::string aBytes = ReadFileBytes(a);
  Region(1, 0, a);
  TestLevel.Open = true;
  // Room for the new region's copy but not for the split tail.
  const int code = InChildWithFileLimit(100000, [&] {
    MessageCatcher messages;
    if (InsertWaveFileIntoTrack(50, kInsertWaveOverwrite, 1, b, false, false, 0, true)) return 1;
    const auto ev = Events(1);
    if (ev.size() != 1 || GetWaveEvent(ev[0])->TempFileName != a) return 2;
    if (TestLevel.Saved[1]) return 3;
    if (!TempNames().empty()) return 4;
    if (messages.Texts().size() != 1) return 5;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFileBytes(a), aBytes);
}

}  // namespace
}  // namespace vx::test
