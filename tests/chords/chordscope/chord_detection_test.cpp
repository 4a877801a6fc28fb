// The chord detection program's work on a rendered song with known chords:
// bars and tempo, the chord of each bar, the key; the song's own bars kept;
// and the exchange record's fields and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "chords/chordscope/chordscope_files.h"
#include "chords/chordscope/chordscope_run.h"
#include "tests/support/chord_progression_song.h"
#include "tests/support/test_home.h"

namespace vx::chordscope {
namespace {

// The chord in force at each bar's first beat: root pitch class and type.
std::vector<std::pair<int, int>> BarChords(const TRecord& p) {
  // The result has one entry per bar, bar b at index b - 1. A bar with no chord on its first
  // eighth repeats the one in force, even if that began late in the bar before; {-1, 0} stands
  // until the first chord.
  std::vector<std::pair<int, int>> out;
  std::pair<int, int> current{-1, 0};
  for (int32_t b = 1; b <= p.Int(kBarCountAt); ++b) {
    const int eighths = p.Int(TRecord::BarAt(b) + kEighthCountAt);
    for (int e = 0; e < eighths; ++e) {
      const TChordCell c = p.Cell(b, e);
      if (e == 0 && c.Root) current = {PitchClassOfRoot(c.Root), c.Type};
      if (e == 0) out.push_back(current);
      if (e > 0 && c.Root) current = {PitchClassOfRoot(c.Root), c.Type};
    }
    if (eighths == 0) out.push_back(current);
  }
  return out;
}

// Turns the quality number of the test songs into a record's chord type. It indexes the table
// unchecked, so quality must be 0 to 3; the g7 below has quality 2 and gives kTypeSeventh.
int TypeOf(int quality) {
  const int t[4] = {kTypeMajor, kTypeMinor, kTypeSeventh, kTypeMinorSeventh};
  return t[quality];
}

// The tests share one path: put a WAV into a fresh folder, write a project record that names it,
// run the detection on the folder and read the same project file back, since the results replace
// the request there.
class ChordDetectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::MakeTempDir("chordscope");
    // A skip in SetUp keeps the test body from running, so on a machine without this sound font
    // the fixture's tests are skipped, not failed.
    if (!std::filesystem::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2")) GTEST_SKIP() << "no sound font";
  }
  // Fills in only the kind, the audio path and a 4/4 meter. Bars, tempo and key are left for the
  // detection to find.
  TRecord Project(const std::string& wav) {
    TRecord p(kProjectSize);
    p.SetInt(kKindAt, 2);
    p.SetShortString(kAudioFileAt, wav);
    p.SetInt(kNumeratorAt, 4);
    p.SetInt(kDenominatorAt, 4);
    return p;
  }
  std::string dir;
};

TEST_F(ChordDetectionTest, FindsBarsTempoChordsAndKeyOfARenderedSong) {
  ASSERT_TRUE(test::RenderProgression(dir, "prog.wav", false));
  std::string error;
  ASSERT_TRUE(WriteRecordFile(dir + kProjectFileName, Project(dir + "prog.wav"), error)) << error;
  ASSERT_EQ(RunChordDetection(dir, error), kRunOk) << error;
  TRecord p(kProjectSize);
  ASSERT_EQ(ReadRecordFile(dir + kProjectFileName, p), kProjectSize);
  EXPECT_EQ(p.Int(kResultsMarkAt), -1);
  // This has to be an ASSERT: the loops below index 16 bars of the record and of BarChords, and a
  // shorter result would be read past its end.
  ASSERT_GE(p.Int(kBarCountAt), 16);
  EXPECT_LE(p.Int(kBarCountAt), 17);
  for (int32_t b = 1; b <= 16; ++b) {
    const size_t at = TRecord::BarAt(b);
    EXPECT_EQ(p.Int(at + kBarNumeratorAt), 4) << "bar " << b;
    EXPECT_EQ(p.Int(at + kEighthCountAt), 8);
    // Both tolerances are 2 percent: 2.4 of 120 BPM, and 40 ms of a bar that lasts 4 x 500 = 2,000
    // ms.
    EXPECT_NEAR(p.Real(at + kBarTempoAt), 120.0, 2.4) << "bar " << b;
    EXPECT_NEAR(p.Real(at + kBarLengthAt), 2000.0, 40.0);
    EXPECT_EQ(p.Int(at + kBarMarkAt), -1);
  }
  EXPECT_NEAR(p.Real(TRecord::BarAt(1) + kEighthStartsAt), 0.0, 40.0) << "bar 1 starts the song";
  const std::vector<test::TProgressionChord> want = test::ProgressionChords();
  const std::vector<std::pair<int, int>> got = BarChords(p);
  int right = 0;
  std::string heard;
  for (int b = 0; b < 16; ++b) {
    right += got[static_cast<size_t>(b)] == std::make_pair(want[static_cast<size_t>(b)].Root, TypeOf(want[static_cast<size_t>(b)].Quality));
    heard += std::to_string(got[static_cast<size_t>(b)].first) + "/" + std::to_string(got[static_cast<size_t>(b)].second) + " ";
  }
  // Up to two of the sixteen bars may be heard wrong; root and type must both match for a bar to
  // count.
  EXPECT_GE(right, 14) << heard;
  EXPECT_EQ(p.Int(kKeyRootAt), 1) << "C";
}

// Chords that change on any beat, not only on bar lines, with or without a
// melody over them: each is placed within a quarter beat of where it was
// played, and no change is heard where none was played.
TEST_F(ChordDetectionTest, ChordsLandWhereTheyArePlayed) {
  // Each played chord gives its start beat, its length in beats and the chord. {19, 1, em} is a
  // single beat of E minor on beat 4 of bar 5.
  const test::TProgressionChord c{0, 0}, g{7, 0}, am{9, 1}, f{5, 0}, dm{2, 1}, g7{7, 2}, em{4, 1};
  const std::vector<test::TPlayedChord> played = {{0, 4, c},   {4, 2, g},   {6, 2, am},  {8, 4, f},
                                                  {12, 2, dm}, {14, 2, g7}, {16, 3, c},  {19, 1, em},
                                                  {20, 4, am}, {24, 2, f},  {26, 2, g},  {28, 4, c}};
  for (bool melody : {false, true}) {
  SCOPED_TRACE(melody ? "with a melody" : "chords and bass");
  ASSERT_TRUE(test::RenderMidi(dir, "changes.wav", test::PlayedChordsMidi(played, melody)));
  std::string error;
  ASSERT_TRUE(WriteRecordFile(dir + kProjectFileName, Project(dir + "changes.wav"), error)) << error;
  ASSERT_EQ(RunChordDetection(dir, error), kRunOk) << error;
  TRecord p(kProjectSize);
  ASSERT_EQ(ReadRecordFile(dir + kProjectFileName, p), kProjectSize);
  // Every chord change the detection wrote, at the start of its eighth.
  struct TChange {
    double Ms;
    int Root, Type;
  };
  // BarChords looks only at first beats and would miss changes inside a bar, so every cell that
  // has a root is collected here with the time of its eighth.
  std::vector<TChange> changes;
  for (int32_t b = 1; b <= p.Int(kBarCountAt); ++b) {
    const size_t at = TRecord::BarAt(b);
    for (int e = 0; e < p.Int(at + kEighthCountAt); ++e)
      if (const TChordCell cell = p.Cell(b, e); cell.Root)
        changes.push_back({p.Real(at + kEighthStartsAt + 8 * static_cast<size_t>(e)), PitchClassOfRoot(cell.Root), cell.Type});
  }
  std::string heard;
  for (const TChange& x : changes)
    heard += std::to_string(x.Root) + "/" + std::to_string(x.Type) + "@" + std::to_string(std::lround(x.Ms)) + " ";
  for (const test::TPlayedChord& pc : played) {
    // At 120 BPM a beat lasts 500 ms, so the E minor on beat 19 is due at 9,500 ms, give or take
    // 125 ms.
    const double ms = 500.0 * pc.StartBeat;
    auto hit = std::find_if(changes.begin(), changes.end(), [&](const TChange& x) {
      // Over a melody's passing tones a seventh may go unheard: the root and
      // the third must be right.
      const bool minor = x.Type == kTypeMinor || x.Type == kTypeMinorSeventh;
      // Odd qualities (1 and 3) are the minor ones in TypeOf. With a melody a G7 may thus be heard
      // as G and a Dm as Dm7, but never major for minor; without one the type must be exact.
      const bool sameType = melody ? minor == (pc.Chord.Quality % 2 == 1) : x.Type == TypeOf(pc.Chord.Quality);
      return x.Root == pc.Chord.Root && sameType && std::fabs(x.Ms - ms) <= 125.0;
    });
    EXPECT_NE(hit, changes.end()) << "chord " << pc.Chord.Root << "/" << TypeOf(pc.Chord.Quality) << " played at " << ms
                                  << " ms; heard: " << heard;
  }
  // And no change where none was played.
  EXPECT_EQ(changes.size(), played.size()) << heard;
  }
}

TEST_F(ChordDetectionTest, ACutOffBarInFrontIsAShortFirstBar) {
  ASSERT_TRUE(test::RenderProgression(dir, "cut.wav", true));
  std::string error;
  ASSERT_TRUE(WriteRecordFile(dir + kProjectFileName, Project(dir + "cut.wav"), error));
  ASSERT_EQ(RunChordDetection(dir, error), kRunOk) << error;
  TRecord p(kProjectSize);
  ReadRecordFile(dir + kProjectFileName, p);
  ASSERT_GE(p.Int(kBarCountAt), 17);
  // 500 ms is one beat at 120 BPM: the cut-off beat stays a bar of its own, and whole bars follow
  // from bar 2 on.
  EXPECT_NEAR(p.Real(TRecord::BarAt(1) + kBarLengthAt), 500.0, 40.0);
  for (int32_t b = 2; b <= 17; ++b) EXPECT_NEAR(p.Real(TRecord::BarAt(b) + kBarLengthAt), 2000.0, 40.0) << b;
}

// With the song's own bars sent, bar records stay and only chords change.
TEST_F(ChordDetectionTest, SongBarsAreKept) {
  ASSERT_TRUE(test::RenderProgression(dir, "prog.wav", false));
  TRecord p = Project(dir + "prog.wav");
  TRecord grid(kSongGridSize);
  grid.SetInt(kGridKindAt, 3);
  grid.SetReal(kGridTempoAt, 120.0);
  p.SetInt(kResultsMarkAt, -1);
  p.SetInt(kBarCountAt, 16);
  for (int32_t b = 1; b <= 16; ++b) {
    // The grid holds the sample frame at which each bar starts: 88,200 frames are 2 seconds at
    // 44,100 a second, one 4/4 bar at 120 BPM.
    grid.SetInt(kGridFramesAt + 4 * static_cast<size_t>(b - 1), (b - 1) * 88200);
    const size_t at = TRecord::BarAt(b);
    p.SetInt(at + kBarNumeratorAt, 4);
    p.SetInt(at + kBarDenominatorAt, 4);
    p.SetInt(at + kEighthCountAt, 8);
    p.SetReal(at + kBarLengthAt, 1999.0);  // a mark that must survive
  }
  std::string error;
  ASSERT_TRUE(WriteRecordFile(dir + kProjectFileName, p, error));
  ASSERT_TRUE(WriteRecordFile(dir + kSongGridFileName, grid, error));
  ASSERT_EQ(RunChordDetection(dir, error), kRunOk) << error;
  TRecord out(kProjectSize);
  ReadRecordFile(dir + kProjectFileName, out);
  EXPECT_EQ(out.Int(kBarCountAt), 16);
  // Compared without a tolerance: a bar measured anew would come out near 2,000 ms and could not
  // pass for the 1,999 that was sent.
  EXPECT_EQ(out.Real(TRecord::BarAt(3) + kBarLengthAt), 1999.0);
  const std::vector<std::pair<int, int>> got = BarChords(out);
  const std::vector<test::TProgressionChord> want = test::ProgressionChords();
  int right = 0;
  // Only the roots are compared here, not the chord types.
  for (int b = 0; b < 16; ++b) right += got[static_cast<size_t>(b)].first == want[static_cast<size_t>(b)].Root;
  EXPECT_GE(right, 14);
}

// The steps build on each other in one folder: first it has no project file, then a project with
// unusable audio, then a project file cut to 100 bytes.
TEST_F(ChordDetectionTest, FailuresLeaveNoResultsMark) {
  std::string error;
  EXPECT_EQ(RunChordDetection(dir, error), kRunNoProject);
  // A project naming a file that is no audio, with the mark set by the song's bars.
  test::WriteFileBytes(dir + "noise.wav", "not audio at all");
  TRecord p = Project(dir + "noise.wav");
  p.SetInt(kResultsMarkAt, -1);
  ASSERT_TRUE(WriteRecordFile(dir + kProjectFileName, p, error));
  EXPECT_EQ(RunChordDetection(dir, error), kRunNoAudio);
  EXPECT_NE(error.find("noise.wav"), std::string::npos);
  TRecord back(kProjectSize);
  ReadRecordFile(dir + kProjectFileName, back);
  // The mark was -1 before the run, so the failed run itself must have cleared it. Otherwise a
  // reader would take the bars that were sent for fresh results.
  EXPECT_EQ(back.Int(kResultsMarkAt), 0);
  // A short project file.
  test::WriteFileBytes(dir + kProjectFileName, std::string(100, '\0'));
  EXPECT_EQ(RunChordDetection(dir, error), kRunNoProject);
}

TEST(ChordscopeRecordTest, FieldsAreLittleEndianAtTheirOffsets) {
  TRecord p(kProjectSize);
  p.SetInt(kResultsMarkAt, -1);
  p.SetReal(kTempoAt, 120.0);
  p.SetShortString(kTitleAt, "Song");
  p.SetCell(2, 4, TChordCell{5, kTypeMinor, 8, 1, 2});
  const std::vector<uint8_t>& b = p.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 4, b.begin() + 8), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  // 120.0 as an 8-byte real is 0x405E000000000000, stored with its lowest byte first.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 808, b.begin() + 816),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x5E, 0x40}));
  // A short string is one length byte followed by its text, so "Song" starts at 521.
  EXPECT_EQ(b[520], 4);
  EXPECT_EQ(std::string(b.begin() + 521, b.begin() + 525), "Song");
  // Bar records start at 836 and take 384 bytes each; a bar's cells start 36 bytes in and take 5
  // bytes each. Bar 2, eighth 4 is thus at 836 + 384 + 36 + 20 = 1276.
  const size_t cell = 836 + 384 + 36 + 5 * 4;
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + static_cast<long>(cell), b.begin() + static_cast<long>(cell) + 5),
            (std::vector<uint8_t>{5, kTypeMinor, 8, 1, 2}));
  // The two sums pin the layout: the flags of 4 bytes each end exactly at the record's end, and
  // the last bar record ends where the flags begin.
  EXPECT_EQ(TRecord::FlagsAt(2002) + 4, kProjectSize);
  EXPECT_EQ(TRecord::BarAt(kMaxBars) + kBarSize, TRecord::FlagsAt(1));
}

}  // namespace
}  // namespace vx::chordscope
