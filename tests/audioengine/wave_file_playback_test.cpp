// Wave-file playback through the MME block cycle on the null device, with the
// audio engine installed as the program installs it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "audio/base/audio_time.h"
#include "audioengine/audio_engine_install.h"
#include "audioengine/audio_thread.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_out_cycle.h"
#include "platform/devices/audio.h"
#include "platform/messages.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class WaveFilePlayback : public ::testing::Test {
 protected:
  // The track record is put in place before the audio thread starts, which
  // reads it on every drained device: tests change its fields, never the pointer.
  static void SetUpTestSuite() {
    setenv("VXW_AUDIO", "null", 1);
    savedTracks_ = Song.TrackVars;
    suiteTracks_ = TTrackVarsRec{};
    Song.TrackVars = &suiteTracks_;
    SetMessageThreadToCurrent();
    AudioRescanDevices();
    InstallAudioEngine();
  }
  static void TearDownTestSuite() {
    ShutdownAudioEngine();
    Song.TrackVars = savedTracks_;
  }
  static inline TTrackVarsRec suiteTracks_{};
  static inline TTrackVarsRec* savedTracks_ = nullptr;
  void SetUp() override {
    SetNullAudioSettings({});
    out_ = test::MakeTempDir("play") + "out.wav";
    setenv("VXW_AUDIO_WAV", out_.c_str(), 1);
  }

  // Plays the file to its end as the player does; false when it never ends.
  bool PlayToEnd(const std::string& file, int64_t startByte = 0) {
    if (!StartWaveFilePlayback(file, startByte)) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      DispatchPostedMessages();  // the device closes on the main thread
      if (!WaveDev.AudioOutputActive.load() && WaveDev.WaveOutHandles[0].load() == 0 && PendingMessageCount() == 0) {
        StopWaveFilePlayback();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    StopWaveFilePlayback();
    return false;
  }

  std::string Raw(const std::string& wav) {
    const std::string raw = wav + ".raw";
    std::system(("sox '" + wav + "' -t raw '" + raw + "'").c_str());
    return test::ReadFileBytes(raw);
  }

  std::string out_;
};

TEST_F(WaveFilePlayback, MonoAndStereoSoxFilesComeOutSampleForSample) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  const std::string dir = test::MakeTempDir("sox");
  struct TCase {
    const char* name;
    const char* sox;
    int channels;
  } cases[] = {
      // Lengths that end inside a block, so the last block is a short one.
      {"mono", "-r 44100 -c 1 -b 16 {} synth 0.73 sine 440", 1},
      {"stereo", "-r 22050 -c 2 -b 16 {} synth 0.61 sine 300 sine 555 gain -3", 2},
      {"stereo24", "-r 48000 -c 2 -b 24 {} synth 0.37 whitenoise gain -6", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir + c.name + ".wav";
    std::string cmd = std::string("sox -n ") + c.sox;
    cmd.replace(cmd.find("{}"), 2, "'" + in + "'");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(PlayToEnd(in));
    EXPECT_EQ(test::Soxi("-c", out_), c.channels);
    EXPECT_EQ(test::Soxi("-r", out_), test::Soxi("-r", in));
    EXPECT_EQ(test::Soxi("-s", out_), test::Soxi("-s", in));
    const std::string a = Raw(in), b = Raw(out_);
    ASSERT_GT(a.size(), 20000u);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "the played samples differ from the file";
  }
  // The song's own format is back after wave-file mode.
  EXPECT_EQ(SongSampleRate, 44100);
  EXPECT_EQ(IOBits, 16);
}

// Playback from a byte inside the data (the player's time bar) starts at
// the frame holding it: the output is the file from that frame on (sox trim).
TEST_F(WaveFilePlayback, PlaybackFromAPlaceStartsAtThatWholeFrame) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  const std::string in = test::MakeTempDir("from") + "st.wav";
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + in + "' synth 0.8 sine 300 sine 555 gain -3").c_str()), 0);
  const int64_t frame = 4, startFrame = 10000;
  ASSERT_TRUE(PlayToEnd(in, startFrame * frame + 3));  // 3 bytes into the frame: rounded down
  const std::string trimmed = in + ".trim.wav";
  ASSERT_EQ(std::system(("sox '" + in + "' '" + trimmed + "' trim " + std::to_string(startFrame) + "s").c_str()), 0);
  const std::string a = Raw(trimmed), b = Raw(out_);
  ASSERT_GT(a.size(), 20000u);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b) << "the played samples differ from the file's rest";
}

TEST_F(WaveFilePlayback, FourChannelFileFoldsToStereoWithTheTracksMixerSettings) {
  // Channel i carries 1000 x i; tracks 1..4: full volume; track 2 panned hard
  // left, track 3 muted, track 4 at volume 0.
  std::string data;
  const int frames = 10000;
  for (int f = 0; f < frames; ++f)
    for (int c = 1; c <= 4; ++c) test::AppendLE(data, static_cast<uint16_t>(1000 * c), 2);
  const std::string in = test::MakeTempDir("quad") + "quad.wav";
  test::WriteFileBytes(in, test::MakeWav(4, 44100, 16, data));
  TTrackVarsRec& tracks = *Song.TrackVars;
  for (int i = 1; i <= 4; ++i) {
    tracks.PlayState[i] = 2;
    Song.MixerTable.Volume[i] = 127;
    Song.MixerTable.Pan[i] = 64;
  }
  Song.MixerTable.Pan[2] = 1;
  tracks.PlayState[3] = 1;
  Song.MixerTable.Volume[4] = 0;
  const bool played = PlayToEnd(in);
  for (int i = 1; i <= 4; ++i) tracks.PlayState[i] = 0;
  ASSERT_TRUE(played);
  const std::string out = test::ReadFileBytes(out_);
  ASSERT_EQ(out.size(), 44u + frames * 4);
  for (int f : {0, frames / 2, frames - 1}) {
    const int16_t l = static_cast<int16_t>(static_cast<uint8_t>(out[44 + 4 * f]) | static_cast<uint8_t>(out[45 + 4 * f]) << 8);
    const int16_t r = static_cast<int16_t>(static_cast<uint8_t>(out[46 + 4 * f]) | static_cast<uint8_t>(out[47 + 4 * f]) << 8);
    EXPECT_EQ(l, 1000 + 2000);
    EXPECT_EQ(r, 1000);
  }
}

TEST(MixWaveFileChannels, SaturatesInsteadOfWrapping) {
  TTrackVarsRec tracks{};
  TTrackVarsRec* saved = Song.TrackVars;
  Song.TrackVars = &tracks;
  WaveDev.WaveFileChannelCount = 3;
  for (int i = 1; i <= 3; ++i) {
    tracks.PlayState[i] = 2;
    Song.MixerTable.Volume[i] = 127;
    Song.MixerTable.Pan[i] = 64;
  }
  const int16_t src[6] = {30000, 30000, 30000, -30000, -30000, -30000};
  int16_t dst[4] = {};
  MixWaveFileChannels(8, src, dst);
  EXPECT_EQ(dst[0], 32767);
  EXPECT_EQ(dst[1], 32767);
  EXPECT_EQ(dst[2], -32768);
  EXPECT_EQ(dst[3], -32768);
  WaveDev.WaveFileChannelCount = 0;
  Song.TrackVars = saved;
}

TEST_F(WaveFilePlayback, MissingFileAndDamagedHeaderAreRefusedWithAMessage) {
  test::MessageCatcher catcher;
  const std::string dir = test::MakeTempDir("bad");
  EXPECT_FALSE(StartWaveFilePlayback(dir + "none.wav"));
  test::WriteFileBytes(dir + "short.wav", "RIFF\x10\0\0\0WAVE");
  EXPECT_FALSE(StartWaveFilePlayback(dir + "short.wav"));
  EXPECT_GE(catcher.Texts().size(), 2u);
  EXPECT_FALSE(WaveDev.AudioOutputActive.load());
  EXPECT_EQ(WaveDev.WaveOutHandles[0].load(), 0u);
  EXPECT_EQ(SongSampleRate, 44100);
}

}  // namespace
}  // namespace vx
