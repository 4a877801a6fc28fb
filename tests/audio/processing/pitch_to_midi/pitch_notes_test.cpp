// Notes of a plain tone melody, and the result file's records.
#include "audio/processing/pitch_to_midi/pitch_notes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vx::fx {
namespace {

TEST(PitchNotes, TonesBecomeNotesAtTheirPitchAndOnset) {
  constexpr int kRate = 44100;
  struct TTone {
    int key;
    int startMs, lengthMs;
  } tones[] = {{57, 200, 400}, {60, 800, 400}, {64, 1400, 300}, {69, 2000, 500}};
  std::vector<double> s(size_t(kRate * 3), 0.0);
  for (const TTone& t : tones) {
    const double hz = 440.0 * std::pow(2.0, (t.key - 69) / 12.0);
    const size_t a = size_t(t.startMs) * kRate / 1000, n = size_t(t.lengthMs) * kRate / 1000;
    for (size_t i = 0; i < n; ++i) {
      const double fade = std::min({1.0, double(i) / 200.0, double(n - i) / 200.0});
      s[a + i] = 0.5 * fade * std::sin(2 * M_PI * hz * double(i) / kRate);
    }
  }
  const auto notes = DetectNotes(s, kRate);
  ASSERT_EQ(notes.size(), std::size(tones));
  for (size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(notes[i].Key, tones[i].key);
    EXPECT_NEAR(notes[i].StartMs, tones[i].startMs, 30);
    EXPECT_GT(notes[i].DurationMs, 0);
  }
}

TEST(PitchNotes, ResultFileRecordsAndName) {
  EXPECT_EQ(PitchResultName("/tmp/a/#0001.WAV"), "/tmp/a/#0001.PQM");
  const std::string path =
      (std::filesystem::temp_directory_path() / ("pqm_test_" + std::to_string(::getpid()) + ".PQM")).string();
  ASSERT_TRUE(WritePitchResultFile(path, {{500, 250, 60, 90}, {1000, 70000, 62, 80}}));
  std::ifstream in(path, std::ios::binary);
  std::stringstream b;
  b << in.rdbuf();
  const std::string bytes = b.str();
  ASSERT_EQ(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 12), std::string("\xF4\x01\0\0\x90\x3C\x5A\0\xFA\0\0\0", 12));
  EXPECT_EQ(bytes.substr(20, 2), std::string("\xFF\xFF", 2));  // a duration beyond 16 bits is clamped
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace vx::fx
