// The song of WAV files that bench/mixdown_tool mixes: a few small files of
// different lengths, stereo and mono, mixed by the mixdown with the default
// settings; every output sample is the sum of the files' samples at the
// default track level, at the files' own width. Files the song cannot take
// are refused by name.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "audiowork/mixdown/mixdown.h"
#include "bench/mixdown_song.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/error_box_stub.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

std::vector<std::string> g_boxes;
void RecordBox(const std::string& text, const std::string&) { g_boxes.push_back(text); }

// The default mixer volume 100 with centre pan, full port and master volume.
constexpr double kTrackGain = (100.0 / 127) * (100.0 / 127);

struct TInput {
  int channels;
  int frames;
};

// A sample of file k, channel c, frame i: different in every file and side,
// so a lost track, a swapped side or a shifted block shows; divided by quiet
// where many files must sum without clipping.
int32_t SampleOf(int k, int c, int i, int bits, int quiet = 1) {
  const int32_t v = ((i * (37 + 11 * k) + 1000 * k + 500 * c) % 4001 - 2000) / quiet;
  return bits == 16 ? v : v * 256 + k * 17 + c;
}

class MixdownSong : public ::testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    old_ = SetErrorBoxHook(&RecordBox);
    dir_ = MakeTempDir("mixdown_song");
    work_ = dir_ + "work";
    std::filesystem::create_directories(work_);
    ASSERT_TRUE(bench::ResetToDefaultSong());
  }
  void TearDown() override {
    ResetEventLists();
    ResetAudioModule();
    SetErrorBoxHook(old_);
  }

  std::string File(const std::string& name, int k, int channels, int frames, int rate, int bits, int quiet = 1) {
    std::string data;
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c) AppendLE(data, uint32_t(SampleOf(k, c, i, bits, quiet)), bits / 8);
    const std::string path = dir_ + name;
    WriteFileBytes(path, MakeWav(uint16_t(channels), uint32_t(rate), uint16_t(bits), data));
    return path;
  }

  // Mixes a song of one file per input and checks every output sample
  // against the sum of the files' samples at the default track level.
  void MixAndCheck(const std::vector<TInput>& inputs, int bits, const std::string& prefix, int quiet = 1) {
    ASSERT_TRUE(bench::ResetToDefaultSong());
    std::vector<std::string> files;
    int longest = 0;
    for (size_t k = 0; k < inputs.size(); ++k) {
      files.push_back(File(prefix + std::to_string(k) + ".wav", int(k), inputs[k].channels, inputs[k].frames, 44100,
                           bits, quiet));
      longest = std::max(longest, inputs[k].frames);
    }
    std::string error;
    ASSERT_TRUE(bench::BuildSongOfWaveFiles(files, work_, error)) << error;
    const std::string out = dir_ + prefix + "mix.wav";
    ASSERT_TRUE(MixdownSongToWaveQuietly(out));
    TWav w;
    std::string why;
    ASSERT_TRUE(ParseWav(ReadFileBytes(out), w, why)) << why;
    EXPECT_EQ(w.Channels, 2);
    EXPECT_EQ(w.Rate, 44100);
    ASSERT_EQ(w.Bits, bits);
    const int b = bits / 8;
    ASSERT_EQ(w.Data.size(), size_t(longest) * 2 * b);
    const double full = bits == 16 ? 32768.0 : 8388608.0;
    int wrong = 0;
    for (int i = 0; i < longest && wrong < 5; ++i)
      for (int c = 0; c < 2; ++c) {
        double sum = 0;
        for (size_t k = 0; k < inputs.size(); ++k)
          if (i < inputs[k].frames) sum += SampleOf(int(k), inputs[k].channels == 2 ? c : 0, i, bits, quiet) / full * kTrackGain;
        const int32_t expected = int32_t(std::trunc(sum * full));
        const uint8_t* p = reinterpret_cast<const uint8_t*>(w.Data.data()) + (size_t(i) * 2 + size_t(c)) * size_t(b);
        int32_t got = bits == 16 ? int16_t(p[0] | p[1] << 8) : int32_t(uint32_t(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8;
        if (std::abs(got - expected) > 1) {
          ADD_FAILURE() << "frame " << i << " side " << c << ": " << got << ", expected " << expected;
          ++wrong;
        }
      }
  }

  TErrorBoxHook old_ = nullptr;
  std::string dir_, work_;
};

TEST_F(MixdownSong, EachOutputSampleIsTheSumOfTheFilesAtTheDefaultLevel) {
  // Lengths across the render's 4,096-frame blocks, ending inside them.
  const std::vector<TInput> inputs = {{2, 3000}, {1, 4000}, {2, 9000}, {2, 1}};
  for (const int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    MixAndCheck(inputs, bits, "in" + std::to_string(bits) + "_");
  }
  EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
}

// A song as full as the tool takes: 48 stereo tracks (the right sides in
// slots 49-96), or 48 mono tracks; every track is heard at its level.
TEST_F(MixdownSong, FortyEightStereoOrMonoTracksAllReachTheMix) {
  for (const int channels : {2, 1}) {
    SCOPED_TRACE(channels);
    MixAndCheck(std::vector<TInput>(bench::kMaxSongFiles, TInput{channels, 700}), 16,
                "full" + std::to_string(channels) + "_", 16);
  }
  EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
}

TEST_F(MixdownSong, RefusesFilesItCannotMixNamingThem) {
  const std::string good = File("good.wav", 0, 2, 100, 44100, 16);
  const std::string text = dir_ + "notes.wav";
  WriteFileBytes(text, "not a wave file at all, just words");
  struct Row {
    const char* what;
    std::vector<std::string> files;
    std::string named;
  } rows[] = {
      {"another rate", {good, File("rate.wav", 1, 2, 100, 48000, 16)}, "rate.wav"},
      {"another width", {good, File("width.wav", 1, 2, 100, 44100, 24)}, "width.wav"},
      {"three channels", {good, File("three.wav", 1, 3, 100, 44100, 16)}, "three.wav"},
      {"not a WAV", {good, text}, "notes.wav"},
      {"more than 48", std::vector<std::string>(49, good), "49"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(bench::ResetToDefaultSong());
    std::string error;
    EXPECT_FALSE(bench::BuildSongOfWaveFiles(r.files, work_, error));
    EXPECT_NE(error.find(r.named), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace vx::test
