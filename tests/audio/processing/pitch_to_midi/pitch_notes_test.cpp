// Notes of a plain tone melody, and the result file's records.
#include "audio/processing/pitch_to_midi/pitch_notes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/processing/fx_tools/fx_wave.h"
#include "tests/support/test_home.h"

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
    EXPECT_NEAR(notes[i].StartMs, tones[i].startMs, 12);
    EXPECT_GT(notes[i].DurationMs, 0);
  }
}

// A melody of eight notes, 400 ms apart and 360 ms long, from firstMs,
// rendered with a General MIDI instrument by the fluidsynth command; mono
// samples, empty when it could not be rendered.
std::vector<double> RenderedMelody(const std::string& dir, int program, int firstMs, const int (&keys)[8],
                                   int32_t& rate) {
  const std::string sf2 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  if (!std::filesystem::exists(sf2)) return {};
  std::vector<uint8_t> t;
  auto delta = [&t](uint32_t d) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = d & 0x7F;
    while (d >>= 7) buf[n++] = uint8_t(0x80 | (d & 0x7F));
    while (n) t.push_back(buf[--n]);
  };
  t.insert(t.end(), {0, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 500 ms a quarter: 0.96 ticks a ms
  t.insert(t.end(), {0, 0xC0, uint8_t(program)});
  uint32_t now = 0;
  for (int i = 0; i < 8; ++i) {
    const uint32_t on = uint32_t(std::lround((firstMs + i * 400) * 0.96));
    const uint32_t off = uint32_t(std::lround((firstMs + i * 400 + 360) * 0.96));
    delta(on - now);
    now = on;
    t.insert(t.end(), {0x90, uint8_t(keys[i]), 90});
    delta(off - now);
    now = off;
    t.insert(t.end(), {0x80, uint8_t(keys[i]), 0});
  }
  delta(480);
  t.insert(t.end(), {0xFF, 0x2F, 0x00});
  std::string midi = std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0", 14) + "MTrk";
  for (int sh = 24; sh >= 0; sh -= 8) midi.push_back(char(uint32_t(t.size()) >> sh));
  midi.append(t.begin(), t.end());
  test::WriteFileBytes(dir + "melody.mid", midi);
  const std::string cmd = "fluidsynth -ni -F '" + dir + "melody.wav' -r 44100 " + sf2 + " '" + dir + "melody.mid' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  TPcm pcm;
  std::string error;
  if (!ReadPcmWave(dir + "melody.wav", 0, 0, 0, pcm, error) || pcm.Channels != 2) return {};
  rate = pcm.SampleRate;
  std::vector<double> mono(size_t(pcm.Frames()));
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = (pcm.Samples[2 * i] + pcm.Samples[2 * i + 1]) / 2;
  return mono;
}

// Rendered instruments: a note at the very start of the piece is found, and
// each note starts where it was played, not where its pitch settled. Notes
// with a clear attack (piano, trumpet) all land within 12 ms; for slow
// attacks (flute, choir) the first note does, which no note before it masks.
TEST(PitchNotes, RenderedMelodiesStartWhereTheyArePlayed) {
  const std::string dir = test::MakeTempDir("pitch_melody");
  const int keys[8] = {67, 69, 71, 72, 74, 72, 71, 67};
  struct TCase {
    const char* Name;
    int Program;
    bool EveryNote;
  };
  for (const TCase& c : {TCase{"piano", 0, true}, TCase{"trumpet", 56, true}, TCase{"flute", 73, false},
                         TCase{"choir", 52, false}})
    for (int firstMs : {0, 370}) {
      SCOPED_TRACE(std::string(c.Name) + ", first note at " + std::to_string(firstMs) + " ms");
      int32_t rate = 0;
      const std::vector<double> mono = RenderedMelody(dir, c.Program, firstMs, keys, rate);
      if (mono.empty()) GTEST_SKIP() << "fluidsynth or its General MIDI sound font is missing";
      const std::vector<TPitchNote> notes = DetectNotes(mono, rate);
      ASSERT_FALSE(notes.empty());
      EXPECT_EQ(notes[0].Key, keys[0]);
      EXPECT_NEAR(notes[0].StartMs, firstMs, 12);
      if (!c.EveryNote) continue;
      ASSERT_EQ(notes.size(), 8u);
      for (size_t i = 1; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].Key, keys[i]) << "note " << i + 1;
        EXPECT_NEAR(notes[i].StartMs, firstMs + 400 * int(i), 12) << "note " << i + 1;
      }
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

