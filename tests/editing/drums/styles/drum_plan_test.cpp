// The audio drum bar plan: grooves, fills, count-in and ending placed by the
// part markers, weights and blocked transitions, and the pushes, shots and
// rests of the chord sheet scheduled on the stretcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <set>

#include "settings/main_options.h"
#include "editing/drums/styles/drum_plan.h"
#include "editing/drums/styles/drum_style.h"
#include "accompaniment/generator_options.h"
#include "audio/beatmap/beatmap_stretch.h"
#include "settings/main_options.h"
#include "song/song_chords.h"
#include "tests/song/song_maps_fixture.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

// The standard layout of the shipped styles: 0-1 A grooves, 2-3 B grooves,
// 4 A pre-fill, 5 A fill, 6 A-to-B fill, 7 B pre-fill, 8 B fill, 9 B-to-A
// fill, 10-11 post-fills, 12-13 ending, 14-15 count-in, 16-18 shots.
const char* kStyle =
    "TIMESIG=4\nOFFSET=0\nDBADJUST=-3\nDBADJUSTB=-1\nPUSHAMOUNT8=60\nPUSHAMOUNT16=30\n"
    "PATTERN,NORMAL,A,9,0,1,0\nPATTERN,NORMAL,A,5,0,1,1\nPATTERN,NORMAL,A,4,1,2,0\n"
    "PATTERN,NORMAL,B,9,0,1,2\nPATTERN,NORMAL,B,5,0,1,3\nPATTERN,PREFILL,A,9,0,1,4\n"
    "PATTERN,FILL,A,9,0,1,5\nPATTERN,FILL,AB,9,0,1,6\nPATTERN,PREFILL,B,9,0,1,7\n"
    "PATTERN,FILL,B,9,0,1,8\nPATTERN,FILL,BA,9,0,1,9\nPATTERN,POSTFILL,A,9,0,1,10\n"
    "PATTERN,POSTFILL,B,9,0,1,11\nPATTERN,ENDING,AENDING,9,0,2,12\nPATTERN,ENDING,BENDING,9,0,2,12\n"
    "PATTERN,COUNT-IN,A,9,0,2,14\nBARSBLOCKED,12,12\nBARSALLOWED,14,15\n"
    "SHOT,0,16,0,240,5,100\nSHOT,0,17,0,120,3,100\nSHOT,1,16,0,240,5,110\nSHOT,1,18,0,60,2,100\n";

class DrumPlan : public SongMapsTest {
 protected:
  void SetUp() override {
    SongMapsTest::SetUp();
    Song.TempoVars->PPQ = 480;
    ClearSongChordArrays();
    dir_ = MakeTempDir("drumplan") + "/";
    SetGenOptText(TGeneratorOption::DrumsFolder, dir_);
    DrumStyleHooks.Flash = [](int32_t, const std::string& t) { Flashes().push_back(t); };
    Flashes().clear();
    for (uint32_t o : {MainOpt::DrumEnding, MainOpt::DrumLeadInBars, MainOpt::SimpleDrumsAllSongs})
      MainOptions.SetBool(o, false);
    options_.Enabled = true;
    DrumPlanVars.AudioDrumOptions = &options_;
    SeedAudioDrumRandom(0);
    DrumPlanVars.LeadInBarOffset = 2;
  }
  void TearDown() override {
    DrumPlanVars.AudioDrumOptions = nullptr;
    DrumStyleHooks = TDrumStyleHooks();
    ClearSongChordArrays();
  }
  static std::vector<std::string>& Flashes() {
    static std::vector<std::string> v;
    return v;
  }
  void ReadStyle(const std::string& text) {
    const std::string path = dir_ + "T_100_STYLE.TXT";
    std::ofstream(path) << text;
    ASSERT_TRUE(ReadDrumStyleFile(path));
  }
  void Mark(int bar, uint8_t part) {
    PartMarkers[size_t(bar - 1)] = part;
    UpdateLastPartMarkerBar(kPartMarkerCount - 1);
  }
  void Plan(int bars, TBeatMapStretch* b = nullptr) {
    DrumPlanVars.DrumBarCount = bars;
    DrumPlanVars.LastPlannedBar = MainOptions.GetBool(MainOpt::DrumEnding) ? bars - 2 : bars;
    PlanDrumBars(b);
  }
  static std::vector<int32_t> Bars(int from, int thru) {
    std::vector<int32_t> v;
    for (int b = from; b <= thru; ++b) v.push_back(AudioDrumMeasureOf(b));
    return v;
  }
  std::string dir_;
  TAudioDrumOptions options_;
};

TEST_F(DrumPlan, WithoutMarkersEveryBarGroovesInAAndNoFillIsPicked) {
  ReadStyle(kStyle);
  Plan(24);
  EXPECT_EQ(Bars(-1, 0), (std::vector<int32_t>{14, 15})) << "the two-bar count-in";
  for (int b = 1; b <= 24; ++b) {
    const int32_t a = AudioDrumMeasureOf(b);
    EXPECT_TRUE(a == 0 || a == 1) << "bar " << b << " plays audio bar " << a;
  }
  EXPECT_EQ(Bars(25, 26), (std::vector<int32_t>{12, 13})) << "the ending is picked after the range";
  // Drum bar b plays the stretcher's source bar audio + 2.
  EXPECT_EQ(DrumPlanVars.DrumJumpMeasures[0], 16);
  EXPECT_EQ(DrumPlanVars.DrumJumpMeasures[2], AudioDrumMeasureOf(1) + 2);
}

TEST_F(DrumPlan, PartMarkersPlaceFillsPreFillsAndPostFills) {
  ReadStyle(kStyle);
  Mark(1, 1);
  Mark(9, 2);
  Mark(17, 1);
  MainOptions.SetBool(MainOpt::DrumEnding, true);
  Plan(26);
  const std::vector<int32_t> bars = Bars(1, 26);
  // A pre-fill competes with the grooves; a fill or post-fill does not.
  EXPECT_TRUE(bars[6] == 4 || bars[6] == 0 || bars[6] == 1) << "bar 7: A pre-fill or groove, got " << bars[6];
  EXPECT_TRUE(bars[7] == 5 || bars[7] == 6) << "bar 8: a fill of A, got " << bars[7];
  EXPECT_EQ(bars[8], 11) << "bar 9: B post-fill";
  for (int b = 10; b <= 14; ++b) EXPECT_TRUE(bars[size_t(b - 1)] == 2 || bars[size_t(b - 1)] == 3) << b;
  EXPECT_TRUE(bars[14] == 7 || bars[14] == 2 || bars[14] == 3) << "bar 15: B pre-fill or groove, got " << bars[14];
  EXPECT_TRUE(bars[15] == 8 || bars[15] == 9) << "bar 16: a fill of B, got " << bars[15];
  EXPECT_EQ(bars[16], 10) << "bar 17: A post-fill";
  for (int b = 18; b <= 24; ++b) EXPECT_TRUE(bars[size_t(b - 1)] == 0 || bars[size_t(b - 1)] == 1) << b;
  EXPECT_EQ(bars[24], 12);
  EXPECT_EQ(bars[25], 13);
  // Levels: B bars at -1 dB are the loudest; A bars at -3 dB below them.
  EXPECT_DOUBLE_EQ(DrumPlanVars.DrumBarGains[size_t(10 + 1)], 1.0);
  EXPECT_NEAR(DrumPlanVars.DrumBarGains[size_t(3 + 1)], std::pow(10.0, -2.0 / 20), 1e-9);
}

TEST_F(DrumPlan, AMarkerOnBarNineBoundsThePhraseFromBarOne) {
  // Only two-bar grooves: the run from bar 1 may not reach past bar 8.
  ReadStyle("TIMESIG=4\nPATTERN,NORMAL,A,9,0,2,0\nPATTERN,NORMAL,A,2,0,1,1\nPATTERN,PREFILL,A,9,0,1,4\n"
            "PATTERN,FILL,A,9,0,1,5\nPATTERN,POSTFILL,A,9,0,1,10\n");
  Mark(9, 1);
  Plan(12);
  const std::vector<int32_t> bars = Bars(1, 10);
  EXPECT_EQ(bars[6], 4);
  EXPECT_EQ(bars[7], 5);
  EXPECT_EQ(bars[8], 10);
  for (int b = 1; b <= 6; ++b) EXPECT_TRUE(bars[size_t(b - 1)] == 0 || bars[size_t(b - 1)] == 1) << b;
}

TEST_F(DrumPlan, TheEndingTakesTheLastTwoOfThirtyTwoBars) {
  ReadStyle(kStyle);
  Mark(1, 1);
  Mark(9, 2);
  Mark(17, 1);
  Mark(25, 2);
  MainOptions.SetBool(MainOpt::DrumEnding, true);
  Plan(32);
  EXPECT_EQ(DrumPlanVars.LastPlannedBar, 30);
  const std::set<int32_t> normalB = {2, 3};
  EXPECT_TRUE(normalB.count(AudioDrumMeasureOf(29))) << "bar 29 is normal, not a pre-fill";
  EXPECT_TRUE(normalB.count(AudioDrumMeasureOf(30))) << "bar 30 is normal, not a fill";
  EXPECT_EQ(Bars(31, 32), (std::vector<int32_t>{12, 13}));
}

TEST_F(DrumPlan, WeightNineIsPreferredUntilItCannotFit) {
  ReadStyle("TIMESIG=4\nPATTERN,NORMAL,A,9,0,1,0\nPATTERN,NORMAL,A,8,0,1,1\nPATTERN,NORMAL,A,8,0,1,2\n");
  Plan(40);
  for (int b = 1; b <= 40; ++b) EXPECT_EQ(AudioDrumMeasureOf(b), 0) << b;
  // Audio bar 0 may not follow itself: every other bar takes a weight-8 groove.
  ReadStyle("TIMESIG=4\nPATTERN,NORMAL,A,9,0,1,0\nPATTERN,NORMAL,A,8,0,1,1\nPATTERN,NORMAL,A,8,0,1,2\n"
            "BARSBLOCKED,0,0\n");
  Plan(40);
  for (int b = 1; b <= 40; ++b) {
    const bool after0 = AudioDrumMeasureOf(b - 1) == 0 && b > 1;
    EXPECT_EQ(AudioDrumMeasureOf(b) != 0, after0) << b;
  }
}

TEST_F(DrumPlan, ABlockedTransitionLeavesTheBarSilentEvenWhenRelaxed) {
  ReadStyle("TIMESIG=4\nPATTERN,NORMAL,A,9,0,1,0\nBARSBLOCKED,0,0\n");
  Plan(3);
  EXPECT_EQ(AudioDrumMeasureOf(1), 0);
  EXPECT_EQ(AudioDrumMeasureOf(2), kDrumNoBar);
  EXPECT_EQ(DrumPlanVars.DrumJumpMeasures[3], 0) << "a silent bar";
  bool told = false;
  for (const std::string& f : Flashes()) told |= f.find("cannot pick for bar #2") != std::string::npos ||
                                                 f.find("Unable to pick a drum audio bar for bar #2") != std::string::npos;
  EXPECT_TRUE(told);
}

TEST_F(DrumPlan, ASeededRunIsRepeatable) {
  ReadStyle(kStyle);
  Mark(9, 2);
  SeedAudioDrumRandom(7);
  Plan(64);
  const std::vector<int32_t> first = Bars(-1, 66);
  SeedAudioDrumRandom(7);
  Plan(64);
  EXPECT_EQ(Bars(-1, 66), first);
}

TEST_F(DrumPlan, PushesShotsAndRestsAreScheduledAtTheSongsTicks) {
  ReadStyle(kStyle);
  TBeatMapStretch b;
  // Silent audio of 20 bars at 100 BPM and the style's grid.
  b.TakeSourceAudio(std::vector<int16_t>(size_t(44100) * 48 * 2, 0), 2, 44100, true);
  b.SetSrcParms(100, 480, 0, 1920, 0);
  const int32_t bar3 = 2 * 1920;
  // "^^" on bar 3 beat 2 (slot 9), "^" on bar 4 beat 3 (slot 14), a shot
  // ".." on bar 5 beat 1 (slot 16) and a rest "." on bar 6 beat 1 (slot 20).
  SongChords[8] = 1;
  ChordMarks[9][cmPush] = 2;
  SongChords[9] = 1;
  ChordMarks[14][cmPush] = 1;
  SongChords[14] = 1;
  ChordMarks[16][cmRest] = 2;
  SongChords[16] = 1;
  ChordMarks[20][cmRest] = 1;
  SongChords[21] = 1;
  ChordMarks[21][cmPush] = 1;
  Plan(8, &b);
  ASSERT_EQ(b.NumNoteOns, 4);
  // The "^^" push: PUSHAMOUNT16 30 ticks at 120 = 120 ticks at 480 before beat 2.
  EXPECT_EQ(b.NoteOnAry[0].Tick, bar3 + 480 - 120);
  EXPECT_TRUE(b.NoteOnAry[0].NoteNum == 3 || b.NoteOnAry[0].NoteNum == 4) << "a push shot";
  EXPECT_EQ(b.NoteOnAry[1].Tick, 3 * 1920 + 960 - 240) << "\"^\": PUSHAMOUNT8 60";
  EXPECT_EQ(b.NoteOnAry[2].Tick, 4 * 1920) << "the shot on its beat";
  EXPECT_TRUE(b.NoteOnAry[2].NoteNum == 1 || b.NoteOnAry[2].NoteNum == 2);
  EXPECT_EQ(b.NoteOnAry[3].Tick, 5 * 1920 + 480 - 240) << "the push right after the rest";
  // Rests: the shot's beat from 15 ticks on, the three beats after it (no
  // chord until bar 6), and bar 6's rest beat cut short by the push after it.
  ASSERT_EQ(b.NumRests, 5);
  const auto endOf = [&](int32_t tick) { return int32_t(std::lround(tick * b.SrcTickDurSamps)); };
  EXPECT_EQ(b.RestAry[0].EndSamp, endOf(4 * 1920 + 480));
  EXPECT_NEAR(b.RestAry[0].StartSamp, endOf(4 * 1920 + 60) - b.EightyMsOfSamples, 1);
  EXPECT_EQ(b.RestAry[3].EndSamp, endOf(5 * 1920));
  EXPECT_EQ(b.RestAry[4].EndSamp, endOf(5 * 1920 + 240));
  // Every shot keeps its own duration.
  for (int i = 0; i < b.NumNoteOns; ++i) {
    const int n = b.NoteOnAry[size_t(i)].NoteNum;
    EXPECT_EQ(b.NoteOnAry[size_t(i)].Duration, DrumStyle.Shots[size_t(n - 1)].DurationTicks * 4) << i;
  }
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// The developer report names the fill type of an AB-fill style's audio bar on
// a pick, and on a bar an earlier phrase covers says whether the song's fill
// (a part marker on the next bar) meets an audio fill there.
TEST_F(DrumPlan, TheReportNamesFillTypesAndChecksCoveredBarsForFills) {
  ReadStyle("TIMESIG=4\nABFILLS=1\nPATTERN,NORMAL,A,9,0,1,0\nPATTERN,FILL,A,9,0,1,5\nPATTERN,FILL,AB,9,0,1,6\n");
  Mark(1, 1);
  Mark(4, 1);
  DrumPlanVars.DrumBarCount = DrumPlanVars.LastPlannedBar = 8;
  DrumPlanVars.AudioDrumMeasures.fill(kDrumNoBar);
  DrumPlanVars.DrumReport.clear();
  // Bar 3 leads from A into A: the A-to-A fill at audio bar 5.
  EXPECT_EQ(PickDrumBars(0, 3, 3, 1, 2, true), 1);
  ASSERT_EQ(DrumPlanVars.DrumReport.size(), 1u);
  EXPECT_NE(DrumPlanVars.DrumReport[0].find(", fill type=a->a fill,mask=0"), std::string::npos)
      << DrumPlanVars.DrumReport[0];
  struct TCase {
    int32_t WavBar;
    bool SongFill;
    const char* Type;
    const char* Check;  // "" when neither has a fill
  } cases[] = {
      {5, true, "a->a fill", ", song fill meets an audio fill"},
      {6, false, "a->b fill", ", ***** audio fill without a song fill"},
      {0, true, "none", ", ***** song fill without an audio fill"},
      {0, false, "none", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.WavBar);
    std::fill(std::begin(PartMarkers), std::end(PartMarkers), uint8_t(0));
    Mark(1, 1);
    if (c.SongFill) Mark(7, 2);
    DrumPlanVars.AudioDrumMeasures[size_t(6 + 1)] = c.WavBar;
    DrumPlanVars.DrumReport.clear();
    EXPECT_EQ(PickDrumBars(0, 6, 6, 1, 0, false), kDrumNoBar) << "a covered bar keeps its pattern";
    EXPECT_EQ(AudioDrumMeasureOf(6), c.WavBar);
    ASSERT_EQ(DrumPlanVars.DrumReport.size(), 1u);
    const std::string& line = DrumPlanVars.DrumReport[0];
    EXPECT_EQ(line.rfind("Bar #6  WavBar=" + std::to_string(c.WavBar) + " ,time=", 0), 0u) << line;
    const std::string tail = std::string(", fill type=") + c.Type + c.Check;
    EXPECT_EQ(line.compare(line.size() - tail.size(), tail.size(), tail), 0) << line;
  }
}

}  // namespace
}  // namespace vx::test
