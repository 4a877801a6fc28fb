// Inserting wave files into track slots: overwrite and insert modes, regions
// split at the new region's edges with files of their own, the old list
// handed to the undo level, and failures that leave everything as it was.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "audiowork/editing/insert_wave.h"
#include "core/dialog_globals.h"
#include "core/input_state.h"
#include "core/ui_services.h"
#include "settings/main_options.h"
#include "song/meter_map.h"
#include "tests/audiowork/editing/region_fixture.h"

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

// Insert mode moves what stood at the insert tick to the tick after the new
// region, or with Ctrl held to the tick after the first bar start at or after
// the region's last tick (bars of 480 ticks here).
TEST_F(InsertWaveTest, InsertModeWithCtrlMovesTheMaterialPastTheNextBarStart) {
  struct Case {
    bool ctrl;
    int32_t tick;
    int samples;  // of the inserted file
    int32_t movedTo;
  } cases[] = {
      {false, 240, 4410, 264},   // 0.1 s = 24 ticks: last tick 263
      {true, 240, 4410, 481},    // bar start 480
      {true, 0, 88200, 481},     // 2 s = 480 ticks: last tick 479, bar start 480
      {true, 480, 88200, 961},   // last tick 959: bar start 960
      {true, 500, 183, 961},     // under a tick: last tick 500, next bar 960
  };
  ASSERT_TRUE(InitMeterMap());  // 4/4
  static bool ctrl = false;
  UiServices.KeyIsDown = [](int vk) { return vk == VK_CONTROL && ctrl; };
  for (const Case& c : cases) {
    ResetEventLists();
    const std::string a = Ramp("a", 44100);
    Region(2, c.tick, a);
    ctrl = c.ctrl;
    TestLevel.Open = false;
    ASSERT_TRUE(InsertWaveFileIntoTrack(c.tick, kInsertWaveInsert, 2, Ramp("b", c.samples, 5000), false, false, 0,
                                        false));
    const auto ev = Events(2);
    ASSERT_EQ(ev.size(), 2u) << c.tick;
    EXPECT_EQ(ev[0]->TimeStamp, c.tick);
    EXPECT_EQ(ev[1]->TimeStamp, c.movedTo) << "ctrl " << c.ctrl << " tick " << c.tick << " thru " << DialogThru;
    EXPECT_TRUE(RegionData(ev[1]) == DataOf(a)) << c.tick;
  }
  ctrl = false;
  UiServices.KeyIsDown = nullptr;
}

// A recording take under the wave devices loses the recording offset at its
// start: the region is that much shorter and its data starts that much later
// in the same file (soxi reads the shorter data chunk). The low-latency
// driver, an offset of 0 and files that are not takes keep every sample; a
// take no longer than the offset places nothing and is erased.
TEST_F(InsertWaveTest, ATakeUnderTheWaveDevicesLosesTheRecordingOffset) {
  struct Case {
    const char* what;
    uint8_t driver;  // 0 wave devices, 1 low-latency driver
    int32_t offsetMs;
    bool take;  // placed as a recording take
    int samples;
    int64_t cutSamples;  // -1: nothing placed
  } cases[] = {
      {"40 ms", 0, 40, true, 44100, 1764},
      {"200 ms", 0, 200, true, 44100, 8820},
      {"no offset", 0, 0, true, 44100, 0},
      {"low-latency driver", 1, 40, true, 44100, 0},
      {"a converted file used in place", 0, 40, false, 44100, 0},
      {"a take shorter than the offset", 0, 40, true, 1000, -1},
      {"a take as long as the offset", 0, 40, true, 1764, -1},
  };
  const int32_t savedOffset = MainOptions.GetInt32(MainOpt::AudioRecordOffsetMs);
  const uint8_t savedDriver = MainOptions.GetByte(MainOpt::AudioDriver);
  for (const Case& c : cases) {
    ResetEventLists();
    ClearAudioTemp();
    TempWaveCounter = -1;
    MainOptions.SetInt32(MainOpt::AudioRecordOffsetMs, c.offsetMs);
    MainOptions.SetByte(MainOpt::AudioDriver, c.driver);
    const std::string take = Ramp("VXATMP1", c.samples);
    const std::string data = DataOf(take);
    TestLevel.Open = false;
    const bool placed = c.take ? InsertRecordedTakeIntoTrack(60, 5, take, true)
                               : InsertWaveFileIntoTrack(60, kInsertWaveOverwrite, 5, take, true, true, 0, false);
    EXPECT_FALSE(std::filesystem::exists(take)) << c.what;
    if (c.cutSamples < 0) {
      EXPECT_FALSE(placed) << c.what;
      EXPECT_EQ(Song.TrackEventHeads[5], nullptr) << c.what;
      EXPECT_TRUE(TempNames().empty()) << c.what;
      continue;
    }
    ASSERT_TRUE(placed) << c.what;
    const auto ev = Events(5);
    ASSERT_EQ(ev.size(), 1u) << c.what;
    const TWaveEvent* w = GetWaveEvent(ev[0]);
    EXPECT_EQ(ev[0]->TimeStamp, 60) << c.what;
    EXPECT_EQ(w->TempFileName, AudioTempFolderPath() + "#0.WAV") << c.what;
    EXPECT_EQ(w->FileDataOffset, 44 + 2 * c.cutSamples) << c.what;
    EXPECT_EQ(w->WaveDataSize, 2 * (c.samples - c.cutSamples)) << c.what;
    EXPECT_EQ(RegionData(ev[0]), data.substr(size_t(2 * c.cutSamples))) << c.what;
    if (HaveSox()) EXPECT_EQ(Soxi("-s", w->TempFileName), c.samples - c.cutSamples) << c.what;
  }
  MainOptions.SetInt32(MainOpt::AudioRecordOffsetMs, savedOffset);
  MainOptions.SetByte(MainOpt::AudioDriver, savedDriver);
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
  EXPECT_EQ(Song.TrackEventHeads[5], nullptr);
  EXPECT_FALSE(std::filesystem::exists(take));
}

TEST_F(InsertWaveTest, ARefusedDiskGuardChangesNothing) {
  SetFreeDiskSpaceSource([](const std::string&) -> int64_t { return 1000; });
  MessageCatcher messages;
  const std::string a = Ramp("a", 44100);
  EvPntr old = Region(1, 0, a);
  EXPECT_FALSE(InsertWaveFileIntoTrack(10, kInsertWaveOverwrite, 1, Ramp("b", 441), false, false, 0, true));
  EXPECT_EQ(Song.TrackEventHeads[1], old);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 1);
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
    Song.Switches->PunchOn.store(true);
    Song.TimeVars->PunchIn = 60;
    Song.TimeVars->PunchOut = 180;
  }
  void TearDown() override {
    Song.Switches->PunchOn.store(false);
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
  EXPECT_EQ(Song.TrackEventHeads[5], nullptr);
  EXPECT_TRUE(TempNames().empty()) << "no stray region file";
}

// A disk that fills during the punch cut must not cost the recording: the
// take is placed whole at its record tick and the copy's error is shown.
TEST_F(PunchTakeTest, APunchCutThatFailsPlacesTheWholeTake) {
  const std::string take = Ramp("VXATMP1", 44100 * 4);
  const std::string data = DataOf(take);
  const int code = InChildWithFileLimit(100000, [&] {
    MessageCatcher messages;
    Song.TimeVars->PunchOut = 720;  // 3 s: more than the disk takes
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
  Song.Switches->PunchOn.store(false);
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
