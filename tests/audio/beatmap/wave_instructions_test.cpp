/*
 * Renders lists of riff instructions into one composite track and compares the result with
 * positions worked out by hand. The audio tests put source WAVs in a temporary folder, describe
 * riffs with Partial and List, and pass the list to a fresh TBeatMapStretch, whose SrcAudio,
 * SrcAudioNumSamps and WI then hold what is examined. Two tests need no audio and call
 * FitRiffInstructionsToSong on the list alone. Positions are in ticks, 1,200 to a quarter note,
 * and the output is interleaved stereo, so the left sample of frame f is at index f * 2.
 */
#include "audio/beatmap/wave_instructions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/beatmap/beatmap_stretch.h"
#include "audio/dsp/sample_conversion.h"
#include "tests/audio/beatmap/beatmap_test_files.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// At 120 BPM a 4/4 measure of 4,800 ticks is 4800 x 18.375 = 88,200 frames, the figure many
// lengths below are built from.
constexpr double kFramesPerTick120 = 44100.0 * 60 / (120 * 1200);  // 18.375

TRiffInstruction Partial(const std::string& file, int32_t start, int32_t end, int32_t dest) {
  TRiffInstruction r;
  r.FileName = file;
  r.SrcTempo = 120;
  r.StartTick = start;
  r.EndTick = end;
  r.DestTick = dest;
  return r;
}

TWAVInstructions List(std::vector<TRiffInstruction> riffs, int32_t tempo = 120) {
  TWAVInstructions w;
  w.SetRiffHead(int32_t(riffs.size()));
  w.SetDestinationWAVFileTempo(tempo);
  w.SetVivopartsType(1);
  w.SetDestinationIsStereo(true);
  for (size_t i = 0; i < riffs.size(); ++i) w.SetRiff(int32_t(i), riffs[i]);
  return w;
}

// A riff WAV with its sidecar, as a riff library holds them.
void LibraryWav(const std::string& path, const std::vector<int16_t>& s, int channels) {
  test::WriteWav16(path, s, channels, 44100);
  TBeatMapStretch b;
  // The parse is run for what it leaves beside the WAV, and b is then dropped. ASSERT_TRUE returns
  // from this helper only, so after a failure the calling test still goes on.
  ASSERT_TRUE(b.ReadAndParseInWAVFile(path, 0, 120, 120, 0, 480, 0, true));
}

TEST(WaveInstructions, RecordChecksRefuseOutOfRangeFields) {
  EXPECT_EQ(CheckWaveInstructions(List({Partial("a.wav", 0, 4800, 0)})), "");
  struct Case {
    const char* what;
    void (*spoil)(TWAVInstructions&);
  } cases[] = {
      {"riff count", [](TWAVInstructions& w) { w.SetRiffHead(2002); }},
      {"negative count", [](TWAVInstructions& w) { w.SetRiffHead(-1); }},
      {"negative start", [](TWAVInstructions& w) { auto r = w.Riff(0); r.StartTick = -5; w.SetRiff(0, r); }},
      {"far destination", [](TWAVInstructions& w) { auto r = w.Riff(0); r.DestTick = 1 << 30; w.SetRiff(0, r); }},
      {"nan tempo", [](TWAVInstructions& w) { auto r = w.Riff(0); r.SrcTempo = NAN; w.SetRiff(0, r); }},
  };
  // Each case spoils one field of a list that passes unspoiled, so the refusal comes from that
  // field. The render must agree with the check: code 8, with no samples made.
  for (const auto& c : cases) {
    TWAVInstructions w = List({Partial("a.wav", 0, 4800, 0)});
    c.spoil(w);
    EXPECT_NE(CheckWaveInstructions(w), "") << c.what;
    TBeatMapStretch b;
    EXPECT_EQ(b.WAVInstructionsToWAVFile(w, -1, true), 8u) << c.what;
    EXPECT_EQ(b.SrcAudioNumSamps, 0) << c.what;
  }
  const std::string dir = test::FreshDir("wi");
  TWAVInstructions w;
  std::string err;
  std::ofstream(dir + "/short.bin") << "too short";
  EXPECT_FALSE(ReadWaveInstructionsFile(dir + "/short.bin", w, err));
  EXPECT_EQ(err, "Error reading " + dir + "/short.bin");
  ASSERT_TRUE(WriteWaveInstructionsFile(dir + "/ok.bin", List({Partial("a.wav", 0, 4800, 0)})));
  EXPECT_TRUE(ReadWaveInstructionsFile(dir + "/ok.bin", w, err)) << err;
  EXPECT_EQ(w.Riff(0).FileName, "a.wav");
  fs::remove_all(dir);
}

TEST(WaveInstructions, EmptyListAndTempoZero) {
  TBeatMapStretch b;
  EXPECT_EQ(b.WAVInstructionsToWAVFile(List({}), -1, true), 0u);
  EXPECT_EQ(b.SrcAudioNumSamps, 0);
  TBeatMapStretch c;
  c.SlowestSongTempo = 80;
  EXPECT_EQ(c.WAVInstructionsToWAVFile(List({Partial("/nonexistent/x.wav", 0, 4800, 0)}, 0), -1, true), 0u)
      << "a missing riff does not fail the render";
  // Tempo 0 in the list falls back to SlowestSongTempo, so 4,800 ticks at 80 BPM make 4800 x
  // 27.5625 = 132,300 frames. The missing file does not change the length and is reported by name
  // in WI.
  EXPECT_DOUBLE_EQ(c.SrcTempo, 80.0);
  EXPECT_EQ(c.SrcAudioNumSamps, int32_t(4800 * (44100.0 * 60 / (80 * 1200))));
  EXPECT_EQ(c.WI.fBadFileName, "/nonexistent/x.wav");
}

TEST(WaveInstructions, TransposedNamesAndTheLastRiffsFade) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  const std::string dir = test::FreshDir("bass");
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 " + dir + "/bass.wav synth 3 sine 440 vol 0.5").c_str()), 0);
  TBeatMapStretch loader;
  // Only bass.wav exists. The names bass-3.wav and bass+2.wav have no file of their own: the
  // suffix asks for bass.wav shifted by that many semitones, so 440 Hz becomes about 370 and 494
  // Hz.
  ASSERT_TRUE(loader.ReadAndParseInWAVFile(dir + "/bass.wav", 0, 120, 120, 0, 480, 0, true));
  struct Case {
    std::string name;
    double hz;
  } cases[] = {{"bass-3.wav", 440 * std::pow(2.0, -3 / 12.0)}, {"bass.wav", 440}, {"bass+2.wav", 440 * std::pow(2.0, 2 / 12.0)}};
  for (const auto& c : cases) {
    TBeatMapStretch b;
    ASSERT_EQ(b.WAVInstructionsToWAVFile(List({Partial(dir + "/" + c.name, 0, 4800, 0)}), -1, true), 0u);
    ASSERT_EQ(b.SrcAudioNumSamps, 88200) << c.name;
    EXPECT_NEAR(test::MeasureHz(b.SrcAudio.data() + 20000 * 2, 20000, 2), c.hz, 1.5) << c.name;
    // The last riff ends 300 ticks early after a 300-tick fade.
    const int end = int(4500 * kFramesPerTick120), fade = int(300 * kFramesPerTick120);
    // With end at 82,687 and fade at 5,512 frames, the three peaks cover the full level before the
    // fade (71,663 to 77,175), the last fifth of the fade (from 81,585) and the silence after it.
    // The silence is read from ten frames past end, which leaves room for rounding.
    int peakBefore = 0, peakLate = 0, peakAfter = 0;
    for (int f = end - 2 * fade; f < end - fade; ++f) peakBefore = std::max(peakBefore, std::abs(int(b.SrcAudio[size_t(f) * 2])));
    for (int f = end - fade / 5; f < end; ++f) peakLate = std::max(peakLate, std::abs(int(b.SrcAudio[size_t(f) * 2])));
    for (int f = end + 10; f < 88200; ++f) peakAfter = std::max(peakAfter, std::abs(int(b.SrcAudio[size_t(f) * 2])));
    EXPECT_GT(peakBefore, 15000) << c.name;
    EXPECT_LT(peakLate, peakBefore / 4) << c.name;
    EXPECT_EQ(peakAfter, 0) << c.name;
  }
  TBeatMapStretch nine;
  // The -9 suffix is not split off as a transposition: the whole name is looked up, not found and
  // reported, and the render still returns 0.
  EXPECT_EQ(nine.WAVInstructionsToWAVFile(List({Partial(dir + "/bass-9.wav", 0, 4800, 0)}), -1, true), 0u);
  EXPECT_EQ(nine.WI.fBadFileName, dir + "/bass-9.wav") << "taken as named";
  fs::remove_all(dir);
}

TEST(WaveInstructions, LoopedWholeFileRiffsRoundTheirLengthToMeasures) {
  const std::string dir = test::FreshDir("loop");
  struct Case {
    double measures;
    int loopMeasures;
  } cases[] = {{2.7, 3}, {2.5, 2}};
  for (const auto& c : cases) {
    // 2.7 measures are about 238,140 frames and 2.5 are 220,500. The loop lengths round to 3 and 2
    // measures, so the repeat comes after the file's end in the first case and before it in the
    // second.
    const int frames = int(c.measures * 88200);
    std::vector<int16_t> click(size_t(frames) * 2, 0);
    for (int f = 0; f < 20; ++f) click[size_t(f) * 2] = click[size_t(f) * 2 + 1] = 20000;
    const std::string wav = dir + "/loop" + std::to_string(c.loopMeasures) + ".wav";
    test::WriteWav16(wav, click, 2, 44100);
    TRiffInstruction r;
    r.FileName = wav;
    r.SrcTempo = 120;
    r.WholeFile = true;
    r.Loop = true;
    r.TempoFromLength = true;
    r.WholeTempo = 120;
    r.WholeLengthBeats = c.measures * 4;
    r.EndTick = 9 * 4800;  // nine measures to fill
    TBeatMapStretch b;
    ASSERT_EQ(b.WAVInstructionsToWAVFile(List({r}), -1, true), 0u);
    ASSERT_EQ(b.SrcAudioNumSamps, 9 * 88200);
    std::vector<int> clicks;
    // The gap of more than 1,000 frames makes the 20 loud frames of one click count once.
    for (int f = 0; f < b.SrcAudioNumSamps; ++f)
      if (b.SrcAudio[size_t(f) * 2] > 10000 && (clicks.empty() || f - clicks.back() > 1000)) clicks.push_back(f);
    std::vector<int> expected;
    // The three-measure loop clicks at measures 0, 3 and 6, the two-measure loop at 0, 2, 4, 6 and
    // 8, its last pass cut short by the ninth measure's end.
    for (int m = 0; m < 9; m += c.loopMeasures) expected.push_back(m * 88200);
    EXPECT_EQ(clicks, expected) << c.measures;
  }
  fs::remove_all(dir);
}

TEST(WaveInstructions, RiffsPastTheEndAreSkippedAndLaterOnesCut) {
  const std::string dir = test::FreshDir("cut");
  LibraryWav(dir + "/a.wav", std::vector<int16_t>(4 * 88200, 3000), 1);
  // The composite spans the furthest riff: 2 measures. The whole-file riff
  // reaching past it is cut.
  TRiffInstruction whole;
  whole.FileName = dir + "/a.wav";
  whole.SrcTempo = 120;
  whole.WholeFile = true;
  whole.DestTick = 4800;
  // For a whole-file riff EndTick is a length: placed at 4800 it ends at 9600, level with the
  // first riff, although the file holds four measures and would run to the end of the fifth.
  whole.EndTick = 4800;
  TBeatMapStretch b;
  ASSERT_EQ(b.WAVInstructionsToWAVFile(List({Partial(dir + "/a.wav", 0, 9600, 0), whole}), -1, true), 0u);
  EXPECT_EQ(b.SrcAudioNumSamps, 2 * 88200);
  fs::remove_all(dir);
}

// A partial riff enters a short pre-roll (0.02 s for stretch type 1) before
// its place; a pickup that reaches before the riff's start counts as none,
// for its own pre-roll and for the next riff's.
TEST(WaveInstructions, APickupBeforeTheRiffsStartGivesTheUsualPreRoll) {
  const std::string dir = test::FreshDir("pickup");
  LibraryWav(dir + "/a.wav", std::vector<int16_t>(4 * 88200, 3000), 1);
  TRiffInstruction first = Partial(dir + "/a.wav", 100, 4900, 4800);
  // 100 - 1000 = -900, which is before tick 0 of the source.
  first.TickOffset = -1000;
  const TRiffInstruction second = Partial(dir + "/a.wav", 400, 5200, 14400);
  TBeatMapStretch b;
  ASSERT_EQ(b.WAVInstructionsToWAVFile(List({first, second}), -1, true), 0u);
  ASSERT_EQ(b.SrcAudioNumSamps, int(19200 * kFramesPerTick120));
  const auto firstSound = [&b](int from) {
    for (int f = from; f < b.SrcAudioNumSamps; ++f)
      if (b.SrcAudio[size_t(f) * 2] != 0) return f;
    return -1;
  };
  constexpr int kPreRollTicks = 48;  // 0.02 s at 120 BPM
  EXPECT_EQ(firstSound(0), int((4800 - kPreRollTicks) * kFramesPerTick120));
  // The search starts at tick 9600, where the first riff ends, so it finds the second riff's
  // entry: tick 14,352, frame 263,718.
  EXPECT_EQ(firstSound(int(9600 * kFramesPerTick120)), int((14400 - kPreRollTicks) * kFramesPerTick120));
  fs::remove_all(dir);
}

// Fitting a generated part to the song: the riffs move back over the
// generator's lead-in; one that then begins before the song loses its front
// (and is switched off when nothing is left), one that reaches past the end
// is cut there, one that begins after it is switched off.
TEST(WaveInstructions, FitMovesCutsAndSwitchesOffRiffs) {
  TWAVInstructions w;
  w.SetRiffHead(4);
  auto riff = [&](int i, bool whole, int32_t start, int32_t end, int32_t dest) {
    TRiffInstruction r;
    r.FileName = "riff" + std::to_string(i) + ".wav";
    r.WholeFile = whole;
    r.StartTick = start;
    r.EndTick = end;
    r.DestTick = dest;
    w.SetRiff(i, r);
  };
  riff(0, false, 0, 4800, 4800);    // inside the lead-in: nothing left
  riff(1, false, 0, 4800, 7200);    // half inside: its second half stays
  riff(2, true, 0, 9600, 14400);    // whole file reaching past the end
  riff(3, false, 0, 4800, 30000);   // after the end
  // Moved back by 9600, riff 0 lies at -4800 to 0 and vanishes. Riff 1 lands at -2400, so 2,400
  // ticks come off its front and it starts at 0. Riff 2 lands at 4800 and, as 9599 is the last
  // tick of the song, keeps 9599 + 1 - 4800 = 4,800. Riff 3 lands at 20,400, past the end.
  const TRiffFit fit = FitRiffInstructionsToSong(w, -9600, 9599);
  EXPECT_EQ(fit.Kept, 2);
  EXPECT_EQ(fit.Earliest, 0);
  EXPECT_EQ(fit.Latest, 9599);
  // An empty file name marks a riff as switched off. Its slot stays, so the others keep their
  // index, and the list still passes the checks.
  EXPECT_TRUE(w.Riff(0).FileName.empty());
  EXPECT_EQ(w.Riff(1).FileName, "riff1.wav");
  EXPECT_EQ(w.Riff(1).StartTick, 2400);
  EXPECT_EQ(w.Riff(1).EndTick, 4800);
  EXPECT_EQ(w.Riff(1).DestTick, 0);
  EXPECT_EQ(w.Riff(2).DestTick, 4800);
  EXPECT_EQ(w.Riff(2).EndTick, 4800) << "a whole-file riff keeps the length that fits";
  EXPECT_TRUE(w.Riff(3).FileName.empty());
  EXPECT_TRUE(CheckWaveInstructions(w).empty());
}

// Songs whose bars are not the generator's: every riff lands on a song bar
// start (back when it begins less than 150 ticks after one, else on to the
// next bar, the riffs after it following by as much), a riff reaching into
// the next one is shortened, and a 4/4 song's riffs stay where they are.
TEST(WaveInstructions, RiffsSnapToTheSongsBarStartsWhereTheMeterNeedsIt) {
  struct Riff {
    int32_t dest, length;
  };
  struct Expect {
    int32_t dest, length;  // length -1: switched off
  };
  struct Case {
    const char* name;
    std::vector<int32_t> barStarts;
    int32_t shift, endTick;
    std::vector<Riff> riffs;
    std::vector<Expect> expect;
  };
  std::vector<int32_t> threeFour, sixEight, withNine;
  // Three quarters of 1,200 ticks and six eighths of 600 both give 3,600, so the two lists hold
  // the same starts.
  for (int b = 0; b < 12; ++b) threeFour.push_back(b * 3600);  // 3 quarters
  for (int b = 0; b < 12; ++b) sixEight.push_back(b * 3600);   // 6 eighths
  // 6/8 with a 9/8 bar at bar 3: bars of 3600, 3600, 5400, then 3600 again.
  for (int32_t t : {0, 3600, 7200, 12600, 16200, 19800}) withNine.push_back(t);
  // In the first case 3649 is 49 past the bar at 3600 and moves back; 6000 follows to 5951, is too
  // far into its bar and goes on to 7200, a total move of 1,200. That carries 9600 exactly onto
  // 10800, and 10900 to 12100, which goes on to 14400. The first riff, 3,700 long, is cut to 3,600
  // where the second begins. In the second case the starts continue past 39600 in steps of 3,600,
  // so 44000, 800 after 43200, goes to 46800.
  const std::vector<Case> cases = {
      {"3/4: near a start, mid-bar, on a start, and the shift carried on", threeFour, 0, 60000,
       {{0, 3700}, {3649, 2400}, {6000, 2400}, {9600, 1200}, {10900, 1200}},
       {{0, 3600}, {3600, 2400}, {7200, 2400}, {10800, 1200}, {14400, 1200}}},
      {"3/4: the last bar's length repeats past the list", threeFour, 0, 100000,
       {{44000, 1200}}, {{46800, 1200}}},
      {"6/8 after two 4-beat lead-in bars, cut at the range end", sixEight, -9600, 9999,
       {{9600, 3600}, {13300, 3600}, {16800, 3600}, {21600, 3600}, {26000, 3600}},
       {{0, 3600}, {3600, 3600}, {7200, 2800}, {0, -1}, {0, -1}}},
      {"6/8 with a 9/8 bar: the moves add up", withNine, 0, 60000,
       {{0, 3600}, {3600, 3600}, {7200, 3600}, {10800, 3600}, {14400, 3600}},
       {{0, 3600}, {3600, 3600}, {7200, 3600}, {12600, 3600}, {16200, 3600}}},
      {"4/4: nothing to snap", {}, 0, 60000, {{1300, 2400}, {4000, 2400}}, {{1300, 2400}, {4000, 2400}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWAVInstructions w;
    w.SetRiffHead(int32_t(c.riffs.size()));
    for (size_t i = 0; i < c.riffs.size(); ++i) {
      TRiffInstruction r;
      r.FileName = "riff" + std::to_string(i) + ".wav";
      r.StartTick = 1200;
      r.EndTick = 1200 + c.riffs[i].length;
      r.DestTick = c.riffs[i].dest;
      w.SetRiff(int32_t(i), r);
    }
    // In the case with lead-in bars the shift comes first: 16800 - 9600 = 7200, then 100 back with
    // the riff before it to 7100, then on to the bar at 7200. With 9999 as the last tick, 10000 -
    // 7200 = 2,800 remain. In the 9/8 case 10800 moves to 12600, and the added 1,800 brings 14400
    // to 16200.
    FitRiffInstructionsToSong(w, c.shift, c.endTick, c.barStarts);
    for (size_t i = 0; i < c.expect.size(); ++i) {
      const TRiffInstruction r = w.Riff(int32_t(i));
      if (c.expect[i].length < 0) {
        EXPECT_TRUE(r.FileName.empty()) << "riff " << i << " at " << r.DestTick;
        continue;
      }
      ASSERT_FALSE(r.FileName.empty()) << "riff " << i;
      EXPECT_EQ(r.DestTick, c.expect[i].dest) << "riff " << i;
      EXPECT_EQ(r.EndTick - r.StartTick, c.expect[i].length) << "riff " << i;
    }
  }
}

TEST(WaveInstructions, TheSameInstructionsRenderTheSameAudio) {
  // Strums: decaying noise bursts every half second, both channels alike.
  const std::string dir = test::FreshDir("same");
  std::vector<int16_t> s(size_t(88200) * 2);
  uint32_t seed = 7;
  for (size_t f = 0; f < 88200; ++f) {
    // The fixed seed gives the same noise in each run; the unsigned arithmetic wraps at 32 bits,
    // which is well defined.
    seed = seed * 1103515245u + 12345u;
    const double env = std::exp(-double(f % 22050) / 1500.0);
    s[f * 2] = s[f * 2 + 1] = int16_t(env * (int((seed >> 16) % 20000) - 10000));
  }
  LibraryWav(dir + "/phrase.wav", s, 2);
  // Stretched to 80 from 120 and shifted: the stretcher's whole path.
  TWAVInstructions w = List({Partial(dir + "/phrase.wav", 0, 4800, 0), Partial(dir + "/phrase-3.wav", 0, 4800, 4800),
                             Partial(dir + "/phrase+2.wav", 0, 4800, 9600)},
                            80);
  std::vector<int16_t> first;
  for (int k = 0; k < 3; ++k) {
    TBeatMapStretch b;
    b.UseElastiqueStretch = true;
    ASSERT_EQ(b.WAVInstructionsToWAVFile(w, -1, true), 0u);
    ASSERT_GT(b.SrcAudio.size(), size_t(88200));
    if (k == 0) {
      first = b.SrcAudio;
    } else {
      size_t differ = 0;
      // The loop stops at the shorter buffer; the size check below catches a difference in length.
      for (size_t i = 0; i < first.size() && i < b.SrcAudio.size(); ++i) differ += first[i] != b.SrcAudio[i];
      EXPECT_EQ(differ, 0u) << "render " << k + 1 << " after other streams ran";
      EXPECT_EQ(b.SrcAudio.size(), first.size());
    }
    // Other processing in the program between renders (resamplers, effects).
    std::vector<float> other(4096, 0.0f);
    AddTinyDCToFloatBuf(other.data(), int32_t(other.size() * 4));
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vx
