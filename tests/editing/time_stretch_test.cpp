// Time stretch and pitch shift of audio tracks: the converter request it
// writes, the placement of the converter's files on their slots at From, the
// undo level that gives the old audio back, and the failures that leave the
// song as it was. A stand-in converter doubles each input's audio.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audiowork/editing/audio_undo.h"
#include "core/song_texts.h"
#include "core/window_handles.h"
#include "core/ui_services.h"
#include "editing/key_change.h"
#include "editing/time_stretch.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "song/song_audio_format.h"
#include "tests/editing/audio_edit_fixture.h"

namespace vx::test {
namespace {

std::string Request() { return ReadFileBytes(ProgramFolderPath() + "INPUT.TXT"); }

// The value of "KEY=n=" for group n of the request.
std::string GroupValue(const std::string& request, const std::string& key, int n) {
  const std::string head = key + "=" + std::to_string(n) + "=";
  const size_t at = request.find(head);
  if (at == std::string::npos) return {};
  return request.substr(at + head.size(), request.find('\r', at) - at - head.size());
}

// Reads each group's input and writes its audio twice as the output.
bool DoublingConverter() {
  const std::string r = Request();
  for (int n = 1; !GroupValue(r, "Input", n).empty(); ++n) {
    const std::string in = GroupValue(r, "Input", n);
    WaveFileInfoRec info{};
    if (!ReadWaveFileInfo(in, info)) return false;
    const std::string data = ReadFileBytes(in).substr(size_t(info.DataOffset), size_t(info.DataSize));
    WriteFileBytes(GroupValue(r, "Output", n), MakeWav(1, 44100, 16, data + data));
  }
  WriteFileBytes(ProgramFolderPath() + "OUTPUT.TXT", "  success=true  \r\n");
  return true;
}

bool FailingConverter() {
  WriteFileBytes(ProgramFolderPath() + "OUTPUT.TXT", "Success=False\r\n");
  return false;
}

class TimeStretchTest : public TimeEditsTest {
 protected:
  void SetUp() override {
    TimeEditsTest::SetUp();
    savedAsk_ = UiServices.AskYesNo;
    TimeStretchHooks.RunConverter = &DoublingConverter;
    asked_ = 0;
  }
  void TearDown() override {
    UiServices.AskYesNo = savedAsk_;
    TimeStretchHooks = TTimeStretchHooks{};
    TimeStretchVars.KeyTransposeAudio = false;
    TimeEditsTest::TearDown();
  }
  bool AnyStretchTemp() const {
    for (int k = 1; k <= 96; ++k)
      if (std::filesystem::exists(TempFolderPath() + "VX_TMP_TS" + std::to_string(k) + ".WAV")) return true;
    return false;
  }
  static inline int asked_ = 0;
  bool (*savedAsk_)(const std::string&) = nullptr;
};

TEST(TimeStretchValues, RatioTextAndLinkedBoxes) {
  const std::pair<double, const char*> ratios[] = {{2, "2"}, {1, "1"}, {1.5, "1.50000000"}, {0.75, "0.75000000"}};
  for (auto [v, text] : ratios) EXPECT_EQ(FormatStretchRatio(v), text) << v;

  TStretchValues v{50, 0, 120, 0};
  ASSERT_TRUE(RelateStretchValues(v, 1));
  EXPECT_DOUBLE_EQ(v.NewTempo, 240);
  EXPECT_DOUBLE_EQ(v.Speed, 200);
  v = {0, 400, 100, 0};
  ASSERT_TRUE(RelateStretchValues(v, 2));
  EXPECT_DOUBLE_EQ(v.Length, 25);
  EXPECT_DOUBLE_EQ(v.NewTempo, 400);
  v = {0, 0, 120, 90};
  ASSERT_TRUE(RelateStretchValues(v, 3));
  EXPECT_DOUBLE_EQ(v.Length, 120.0 / 90 * 100);
  // A zero where the values come from changes nothing.
  v = {0, 7, 120, 9};
  EXPECT_FALSE(RelateStretchValues(v, 1));
  EXPECT_DOUBLE_EQ(v.Speed, 7);
}

// A stereo track chosen by number is processed on both of its slots; the
// request carries the Part's head lines and one group per slot; the doubled
// files land at From, and Undo gives the old audio back.
TEST_F(TimeStretchTest, StereoTrackByNumberIsStretchedOnBothSlotsAndUndone) {
  Region(1, 0, Ramp("mono", 4410, 0));
  Region(3, 0, Ramp("left", 4410, 100));
  Region(51, 0, Ramp("right", 4410, 200));
  Song.TrackVars->TrackType[3] = Song.TrackVars->TrackType[51] = 3;
  FromValue = 0;
  ThruValue = MsToTicks(100, false) - 1;
  const TSongView before = View();
  const std::string left = Regions(3)[0].Data, right = Regions(51)[0].Data;

  ASSERT_TRUE(TimeStretchAudioTracks(250, 3, 3, 1.5));
  const std::string r = Request();
  // The whole request, byte for byte; only the folders and the output names vary.
  std::string golden = "VXWExePath=" + ProgramFolderPath() + "\r\nTempWavPath=" + TempFolderPath() +
                       "\r\nTool=4\r\nNumberOfInputFiles=2\r\nSongSamplingRate=44100\r\nOldSongSamplingRate=44100\r\n"
                       "SongBitResolution=16\r\nOldSongBitResolution=16\r\nPITCH_SHIFT_CENTS=250\r\n"
                       "TIMESTRETCH_DURATION_RATIO=1.50000000\r\nTIMESTRETCH_QUALITY=3\r\n";
  const int slots[] = {3, 51};
  for (int n = 1; n <= 2; ++n) {
    const std::string i = std::to_string(n);
    golden += "Input=" + i + "=" + TempFolderPath() + "VX_TMP_TS" + std::to_string(slots[n - 1]) + ".WAV\r\n";
    golden += "Output=" + i + "=" + GroupValue(r, "Output", n) + "\r\n";
    golden += "FileOffset=" + i + "=0\r\nStartFrame=" + i + "=0\r\nEndFrame=" + i + "=0\r\nTrackNumber=" + i + "=" +
              std::to_string(slots[n - 1]) + "\r\nVXWTicks=" + i + "=0\r\nAppendMaxMS=" + i + "=0\r\n";
  }
  golden += "OutputToSingleWav=false\r\n";
  EXPECT_EQ(r, golden);
  EXPECT_EQ(Regions(3), (std::vector<TRegionView>{{0, left + left}}));
  EXPECT_EQ(Regions(51), (std::vector<TRegionView>{{0, right + right}}));
  EXPECT_EQ(Regions(1), before.Audio[0]);
  EXPECT_TRUE(Song.SongModified);
  EXPECT_FALSE(AnyStretchTemp());

  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(View(), before);
}

// A mono track stretched by 2 without a pitch shift: the request byte for
// byte (the ratio written as "2").
TEST_F(TimeStretchTest, RequestForAMonoTrackByTwoIsByteExact) {
  Region(1, 0, Ramp("mono", 4410, 0));
  FromValue = 0;
  ThruValue = MsToTicks(100, false) - 1;
  ASSERT_TRUE(TimeStretchAudioTracks(0, 5, 1, 2.0));
  const std::string r = Request();
  const std::string golden =
      "VXWExePath=" + ProgramFolderPath() + "\r\nTempWavPath=" + TempFolderPath() +
      "\r\nTool=4\r\nNumberOfInputFiles=1\r\nSongSamplingRate=44100\r\nOldSongSamplingRate=44100\r\n"
      "SongBitResolution=16\r\nOldSongBitResolution=16\r\nPITCH_SHIFT_CENTS=0\r\n"
      "TIMESTRETCH_DURATION_RATIO=2\r\nTIMESTRETCH_QUALITY=5\r\n"
      "Input=1=" + TempFolderPath() + "VX_TMP_TS1.WAV\r\nOutput=1=" + GroupValue(r, "Output", 1) +
      "\r\nFileOffset=1=0\r\nStartFrame=1=0\r\nEndFrame=1=0\r\nTrackNumber=1=1\r\nVXWTicks=1=0\r\n"
      "AppendMaxMS=1=0\r\nOutputToSingleWav=false\r\n";
  EXPECT_EQ(r, golden);
  ASSERT_EQ(Regions(1).size(), 1u);
  EXPECT_EQ(Regions(1)[0].Data.size(), 2u * 4410u * 2u);
}

TEST_F(TimeStretchTest, FailedConversionLeavesTheSongAndDropsTheLevel) {
  Region(1, 0, Ramp("mono", 4410, 0));
  Song.TrackVars->Selected[1] = true;
  FromValue = 0;
  ThruValue = MsToTicks(100, false) - 1;
  const TSongView before = View();
  const int levels = UndoVars.UndoHistory->Head;
  TimeStretchHooks.RunConverter = &FailingConverter;
  EXPECT_FALSE(TimeStretchAudioTracks(0, 1, 0, 2.0));
  EXPECT_EQ(View(), before);
  EXPECT_EQ(UndoVars.UndoHistory->Head, levels);
  EXPECT_FALSE(AnyStretchTemp());
}

// A change of the song's format that the converter fails keeps the song in
// its format and its audio, and the main window is told either way.
TEST_F(TimeStretchTest, AFailedFormatChangeKeepsTheSongAndTellsTheMainWindow) {
  Region(1, 0, Ramp("mono", 4410, 0));
  const TSongView before = View();
  std::vector<uint32_t> told;
  MainWindowHandle = RegisterMessageTarget([&](uint32_t msg, WPARAM, LPARAM) {
    told.push_back(msg);
    return LRESULT(0);
  });
  TimeStretchHooks.RunConverter = &FailingConverter;
  EXPECT_FALSE(ConvertSongAudioFormat(48000, 24, 1));
  DispatchPostedMessages();
  EXPECT_EQ(told, (std::vector<uint32_t>{WM_USER + 101, WM_USER + 10}));
  EXPECT_EQ(SongSampleRate, 44100);
  EXPECT_EQ(SongFileBits, 16);
  EXPECT_EQ(View(), before);
  UnregisterMessageTarget(MainWindowHandle);
  MainWindowHandle = NullWindow;
}

// Lengthening into a later region asks first (No: nothing happens); the key
// change's whole-song shift never asks.
TEST_F(TimeStretchTest, LengtheningIntoLaterAudioAsksUnlessTheKeyChangeShifts) {
  Region(1, 0, Ramp("a", 4410, 0));
  Region(1, MsToTicks(150, false), Ramp("b", 4410, 500));
  Song.TrackVars->CurrentTrack = 1;
  FromValue = 0;
  ThruValue = MsToTicks(100, false) - 1;
  const TSongView before = View();
  UiServices.AskYesNo = [](const std::string& text) {
    ++asked_;
    EXPECT_EQ(text, PS(2718));
    return false;
  };
  EXPECT_FALSE(TimeStretchAudioTracks(0, 1, 0, 2.0));
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(View(), before);

  TimeStretchVars.KeyTransposeAudio = true;
  EXPECT_TRUE(TimeStretchAudioTracks(300, 1, 255, 2.0));
  TimeStretchVars.KeyTransposeAudio = false;
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(FromValue, 0);
  EXPECT_EQ(ThruValue, MsToTicks(100, false) - 1);
}

// A tempo change stretches every audio track of the song, also those the
// key change leaves out (a "drums" name, the excluded list), and gives the
// key change its exclusions, From and Thru back.
TEST_F(TimeStretchTest, TempoStretchTakesEveryAudioTrackAndKeepsTheKeyChangeExclusions) {
  Region(1, 0, Ramp("drums", 4410, 0));
  Region(2, 0, Ramp("excluded", 4410, 100));
  Region(3, 0, Ramp("plain", 4410, 200));
  TrackNames[1] = "Audio Drums";
  KeyChangeOpts.ExcludeDrumNamedTracks = true;
  KeyChangeOpts.ExcludedTracks = TTrackFlags{};
  KeyChangeOpts.ExcludedTracks[2] = 1;
  const TTrackFlags excluded = KeyChangeOpts.ExcludedTracks;
  FromValue = 10;
  ThruValue = 20;
  const std::string data[] = {Regions(1)[0].Data, Regions(2)[0].Data, Regions(3)[0].Data};

  ASSERT_TRUE(StretchWholeSongAudio(1, 2.0));
  for (int t = 1; t <= 3; ++t) {
    ASSERT_EQ(Regions(t).size(), 1u) << t;
    EXPECT_EQ(Regions(t)[0].Data, data[t - 1] + data[t - 1]) << "track " << t << " was stretched";
  }
  EXPECT_EQ(KeyChangeOpts.ExcludedTracks, excluded);
  EXPECT_TRUE(KeyChangeOpts.ExcludeDrumNamedTracks);
  EXPECT_EQ(FromValue, 10);
  EXPECT_EQ(ThruValue, 20);
  EXPECT_EQ(Song.TimeVars->AudioEndTick, GetAudioEndTick());
  KeyChangeOpts = TKeyChangeOptions{};
}

}  // namespace
}  // namespace vx::test
