// Generator bars, lead-in bars, section ends and the section plan of long
// songs, odd meters and style changes; then the request lines of a section.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "accompaniment/generation_request.h"
#include "accompaniment/generation_sections.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"

namespace vx {
namespace {

// Builds a view of plain 4/4 bars that the tests then alter. The tables don't share an index base:
// BarMeters and StyleChanges are read by bar number, so entry 3 is bar 3, while PartMarkers is
// read by bar minus 1. The four extra entries leave room past the chorus end.
TGenSongView Song44(int bars) {
  TGenSongView v;
  v.Ppq = 480;
  v.BarMeters.assign(static_cast<size_t>(bars) + 4, TBarMeter{4, 4});
  v.PartMarkers.assign(static_cast<size_t>(bars) + 4, 0);
  v.StyleChanges.assign(static_cast<size_t>(bars) + 4, "");
  v.ChorusBegin = 1;
  v.ChorusEnd = bars;
  return v;
}

// Use this instead of writing PartMarkers directly, because LastPartMarkerBar has to follow. Both
// hold the zero-based bar, so a marker at bar 9 goes to index 8, and the max lets markers be added
// in any order.
void Mark(TGenSongView& v, int bar, uint8_t marker) {
  v.PartMarkers[static_cast<size_t>(bar - 1)] = marker;
  v.LastPartMarkerBar = std::max(v.LastPartMarkerBar, bar - 1);
}

TEST(GenerationSections, LeadInBarsAndRequestStart) {
  // The lead-in stops at 2 bars, but the request start keeps following the offset: -3 gives 1 + 3
  // = bar 4 with only 2 lead-in bars. Zero and positive offsets give no lead-in and start at bar
  // 1.
  const struct {
    int16_t offset;
    int32_t leadIn;
    int32_t requestStart;
  } cases[] = {{-3, 2, 4}, {-2, 2, 3}, {-1, 1, 2}, {0, 0, 1}, {4, 0, 1}};
  for (const auto& c : cases) {
    TGenSongView v = Song44(20);
    v.BarNumberOffset = c.offset;
    TSectionPlan plan;
    plan.ChorusBeginBar = 1;
    EXPECT_EQ(GenLeadInBarCount(v), c.leadIn) << c.offset;
    EXPECT_EQ(RequestStartBar(v, plan, 1), c.requestStart) << c.offset;
  }
}

TEST(GenerationSections, GeneratorBarsOfOddMeters) {
  TGenSongView v = Song44(10);
  v.BarMeters[3] = {7, 4};
  v.BarMeters[5] = {6, 8};
  v.BarMeters[6] = {12, 8};
  // bar: 1 2 3(7/4 = 4+3) 4 5(6/8 = 3) 6(12/8 = 4+2) 7
  const int32_t expected[] = {0, 1, 2, 3, 5, 6, 7, 9};
  // The 7/4 bar takes generator bars 3 and 4, which pushes bar 4 to 5. The 12/8 bar takes 7 and 8,
  // so bar 7 lands on 9. Entry 0 of the expected values only fills the unused index.
  for (int bar = 1; bar <= 7; ++bar) EXPECT_EQ(GeneratorBarOfBar(v, bar), expected[bar]) << bar;
  EXPECT_EQ(LastGeneratorBarOfBar(v, 3), 4);
  const struct {
    int bar, beat, genBar, genBeat;
  } beats[] = {{3, 1, 3, 1}, {3, 4, 3, 4}, {3, 5, 4, 1}, {3, 6, 4, 2}, {5, 3, 6, 2}, {5, 5, 6, 3}, {6, 9, 8, 1}};
  // In the eighth-note meters two song beats make one generator beat. Beat 9 of the 12/8 bar is
  // therefore the fifth quarter, one past the first four, and becomes beat 1 of generator bar 8.
  for (const auto& b : beats) {
    int32_t g = 0, gb = 0;
    BarBeatToGeneratorBar(v, b.bar, b.beat, g, gb);
    EXPECT_EQ(g, b.genBar) << b.bar << ":" << b.beat;
    EXPECT_EQ(gb, b.genBeat) << b.bar << ":" << b.beat;
  }
  TGeneratorMeterMap map;
  int32_t g = 0, gb = 0;
  // Passing a map also records the meters of the generator bars passed on the way. Bar 4 comes
  // after the split 7/4 bar, so both halves must be there: 4 beats at generator bar 3 and 3 at bar
  // 4.
  BarBeatToGeneratorBar(v, 4, 1, g, gb, &map);
  ASSERT_GE(map.Meters.size(), 4u);
  EXPECT_EQ(map.MeterAt(3).Numerator, 4);
  EXPECT_EQ(map.MeterAt(4).Numerator, 3);
}

TEST(GenerationSections, PartMarkerInEffect) {
  TGenSongView v = Song44(40);
  Mark(v, 9, 2);
  Mark(v, 25, 1);
  // The last argument decides the answer when no marker has been reached yet: true gives 1, false
  // gives 0. A marker counts from its own bar on, so bar 9 already answers 2.
  EXPECT_EQ(PartMarkerInEffect(v, 8, true), 1);
  EXPECT_EQ(PartMarkerInEffect(v, 8, false), 0);
  EXPECT_EQ(PartMarkerInEffect(v, 9, false), 2);
  EXPECT_EQ(PartMarkerInEffect(v, 30, false), 1);
  EXPECT_EQ(PartMarkerInEffect(v, 0, true), 1);
}

TEST(GenerationSections, SnapSectionEnd) {
  // Each case asks for an end near bar 250. Without a marker it falls on 240, which is 15 x 16
  // bars from bar 1. With a marker at 200 it is 247, 3 x 16 bars from that marker. A marker at 245
  // ends the section on the bar before it.
  const struct {
    int markerBar;
    int32_t end;
  } cases[] = {{0, 240}, {200, 247}, {245, 244}};
  for (const auto& c : cases) {
    TGenSongView v = Song44(500);
    if (c.markerBar) Mark(v, c.markerBar, 2);
    EXPECT_EQ(SnapSectionEnd(v, 250), c.end) << c.markerBar;
    TSectionPlan plan;
    plan.SectionMaxBars = 250;
    PlanSections(v, plan, 500, "POP.STY");
    // Section 1 starts at bar 1, so its bar count equals its last bar and can be compared with the
    // snapped end directly.
    EXPECT_EQ(plan.SectionBarCounts[1], c.end) << c.markerBar;
  }
}

TEST(GenerationSections, PlansOfLongSongsAndStyleChanges) {
  {
    TGenSongView v = Song44(520);
    TSectionPlan plan;
    ASSERT_EQ(PlanGeneration(v, plan, "POP.STY", 0), 3);
    int32_t firsts[4], lasts[4];
    for (int s = 1; s <= 3; ++s) {
      // The bounds of one section at a time are kept in the plan, and each call replaces the
      // previous ones. They are copied out here before the next section is set.
      SetSectionBounds(v, plan, s);
      firsts[s] = plan.SectionFirstBar;
      lasts[s] = plan.SectionLastBar;
    }
    EXPECT_EQ(firsts[1], 1);
    EXPECT_EQ(lasts[1], 240);
    EXPECT_EQ(firsts[2], 241);
    EXPECT_EQ(lasts[2], 480);
    EXPECT_EQ(firsts[3], 481);
    EXPECT_EQ(lasts[3], 520);
  }
  {
    TGenSongView v = Song44(100);
    v.StyleChanges[40] = "JAZZ.STY";
    TSectionPlan plan;
    ASSERT_EQ(PlanGeneration(v, plan, "POP.STY", 0), 2);
    SetSectionBounds(v, plan, 1);
    EXPECT_EQ(plan.SectionLastBar, 39);
    // SectionStyles counts from 0, so section 1 has entry 0, unlike SectionBarCounts, which is
    // read by section number.
    EXPECT_EQ(plan.SectionStyles[0], "POP.STY");
    SetSectionBounds(v, plan, 2);
    EXPECT_EQ(plan.SectionFirstBar, 40);
    EXPECT_EQ(plan.SectionLastBar, 100);
    EXPECT_EQ(plan.SectionStyles[1], "JAZZ.STY");
    // A single-part generation keeps one style: no cut.
    TSectionPlan single;
    single.AllParts = false;
    EXPECT_EQ(PlanGeneration(v, single, "POP.STY", 0), 1);
  }
  {
    // A song file of bars 10..20 of a song with a lead-in: its one section
    // and its request start at bar 10 and end at bar 20.
    TGenSongView v = Song44(100);
    v.BarNumberOffset = -2;
    TSectionPlan plan;
    plan.Mode = 5;
    plan.PartialSongFile = true;
    plan.PartialFirstBar = 10;
    plan.PartialLastBar = 20;
    PlanGeneration(v, plan, "POP.STY", 20);
    // The count is set by hand, so the bounds below are those of a single section whatever the
    // planner returned.
    plan.SectionCount = 1;
    SetSectionBounds(v, plan, 1);
    EXPECT_EQ(plan.SectionFirstBar, 10);
    EXPECT_EQ(plan.ChorusBeginBar, 10);
    EXPECT_EQ(plan.SectionLastBar, 20);
    EXPECT_EQ(RequestStartBar(v, plan, 1), 10);
    plan.Mode = 1;  // only a song file
    // With the mode changed, the partial first bar no longer counts although PartialSongFile is
    // still set: the start comes from the offset again, 1 + 2 = 3.
    EXPECT_EQ(RequestStartBar(v, plan, 1), 3);
  }
}

// The tables hold 100 entries: a song that would need more sections stops at 99.
TEST(GenerationSections, PlanStopsAtTheTableSize) {
  // At 240 bars a section this song would need 125 sections. The last one planned keeps its normal
  // 240 bars and does not absorb the 6480 bars left after the first 98.
  TGenSongView v = Song44(30000);
  TSectionPlan plan;
  EXPECT_EQ(PlanGeneration(v, plan, "POP.STY", 0), kMaxSections);
  EXPECT_EQ(plan.SectionBarCounts[kMaxSections], 240);
  EXPECT_TRUE(plan.PlanCutShort || plan.SectionCount == kMaxSections);
}

// ---------------------------------------------------------------------------
// Request lines.

class GenerationRequest : public ::testing::Test {
 protected:
  // Chords and bar changes live in globals that outlast a test, so they are cleared both before
  // and after each one.
  void SetUp() override {
    ClearSongChordArrays();
    ClearBarChanges();
  }
  void TearDown() override {
    ClearSongChordArrays();
    ClearBarChanges();
  }
  // Slots count beats from 0 through the whole song, so their number per bar follows the meter:
  // slot 10 is bar 3, beat 3 in 4/4. The last-chord slot must be updated after the write. A failed
  // parse leaves only this helper, not the test.
  static void Chord(int slot, const char* text) {
    uint16_t a = 0, b = 0;
    ASSERT_TRUE(ParseChordText(text, a, b)) << text;
    SongChords[slot] = a;
    UpdateLastChordSlot();
  }
  // Writes the sections in order up to the one wanted, with one plan and one state carried through
  // them, and returns only the last section's lines. The view is taken by value, so the caller's
  // stays unchanged.
  static std::vector<std::string> Request(const TGenRequestInputs& in, TGenSongView v, int section = 1) {
    TSectionPlan plan;
    plan.Mode = in.Mode;
    PlanGeneration(v, plan, in.SongStyleFile, 0);
    TGenRequestState state;
    std::vector<std::string> lines;
    for (int s = 1; s <= section; ++s) {
      SetSectionBounds(v, plan, s);
      TGenRequestInputs sin = in;
      sin.Section = s;
      lines = WriteGenerationRequest(sin, v, plan, state);
    }
    return lines;
  }
  // Matches at the start of a line only, so "SongFileName=" does not pick up
  // "DestinationMakeKXMSongFileName=". The order of the lines is kept.
  static std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

TEST_F(GenerationRequest, PlainFourFourSong) {
  TGenRequestInputs in;
  in.SongStyleFile = "POP.STY";
  in.VivopartsFolder = "/vp/";
  in.SongFileName = "/songs/tune.mid";
  Chord(0, "C");
  Chord(4, "Am");
  Chord(10, "F");
  Chord(12, "G7");
  const std::vector<std::string> lines = Request(in, Song44(8));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Mode=Song");
  // No marker was set, yet the request still opens with marker 1 at bar 1.
  EXPECT_EQ(Starting(lines, "PartMarker="), std::vector<std::string>{"PartMarker=1,1"});
  EXPECT_EQ(Starting(lines, "TimeSig="), std::vector<std::string>{"TimeSig=1,4"});
  EXPECT_TRUE(Starting(lines, "KeyChange=").empty());
  EXPECT_EQ(Starting(lines, "chord="),
            (std::vector<std::string>{"chord=1,1,C", "chord=2,1,Am", "chord=3,3,F", "chord=4,1,G7"}));
  EXPECT_EQ(Starting(lines, "CustomDirectoryForVivoparts=").size(), 2u);
  EXPECT_EQ(Starting(lines, "SongFileName="), std::vector<std::string>{"SongFileName=/songs/"});
  EXPECT_EQ(Starting(lines, "ChorusEnd="), std::vector<std::string>{"ChorusEnd=8"});
  EXPECT_EQ(Starting(lines, "MIDIStyle="), std::vector<std::string>{"MIDIStyle=POP.STY"});
  EXPECT_EQ(Starting(lines, "MultipleVP=").size(), 6u);
  EXPECT_TRUE(Starting(lines, "BarTempoNum=").empty());
}

TEST_F(GenerationRequest, SixEightChordsOnEveryOtherEighth) {
  TGenSongView v = Song44(3);
  for (auto& m : v.BarMeters) m = {6, 8};
  TGenRequestInputs in;
  in.SongStyleFile = "WALTZ.STY";
  in.StyleBeatsPerBar = 3;
  Chord(0, "D");
  Chord(8, "A7");  // bar 2, beat 3
  // Eighths 1, 3 and 5 become generator beats 1, 2 and 3. Slot 8 is 6 + 2, the third eighth of bar
  // 2, hence A7 at 2,2, and nothing follows for the rest of that bar.
  const std::vector<std::string> chords = Starting(Request(in, v), "chord=");
  // Up to the last chord symbol: beats 1, 3 and 5 carry the chord in effect.
  EXPECT_EQ(chords, (std::vector<std::string>{"chord=1,1,D", "chord=1,2,D", "chord=1,3,D", "chord=2,1,D", "chord=2,2,A7"}));
}

TEST_F(GenerationRequest, SevenFourBarIsTwoGeneratorBars) {
  TGenSongView v = Song44(4);
  v.BarMeters[2] = {7, 4};
  v.MeterNeedsSplitting = true;
  TGenRequestInputs in;
  in.SongStyleFile = "POP.STY";
  Chord(0, "C");
  Chord(4 + 5, "G");  // bar 2, beat 6
  SetBarKeySigChange(2, 1);
  const std::vector<std::string> lines = Request(in, v);
  // Beat 6 of the 7/4 bar is beat 2 of its second half, generator bar 3. Key changes, time
  // signatures and the chorus end are renumbered the same way, so the four song bars end at 5.
  EXPECT_EQ(Starting(lines, "chord="), (std::vector<std::string>{"chord=1,1,C", "chord=3,2,G"}));
  EXPECT_EQ(Starting(lines, "KeyChange="), std::vector<std::string>{"KeyChange=2,G"});
  EXPECT_EQ(Starting(lines, "TimeSig="),
            (std::vector<std::string>{"TimeSig=1,4", "TimeSig=3,3", "TimeSig=4,4"}));
  EXPECT_EQ(Starting(lines, "ChorusEnd="), std::vector<std::string>{"ChorusEnd=5"});
}

TEST_F(GenerationRequest, SinglePartAndSoloistLines) {
  TGenRequestInputs in;
  in.SongStyleFile = "POP.STY";
  in.SinglePart = 3;
  TBarChangeRec r = GetBarChange(2);
  r.TW_NothingMuteNormalChangeFadeLouder_BDPGSMSTAll[1] = 2;
  SetBarChange(2, r);
  std::vector<std::string> lines = Request(in, Song44(8));
  EXPECT_EQ(Starting(lines, "VivopartsOK="), std::vector<std::string>{"VivopartsOK=0"});
  EXPECT_TRUE(Starting(lines, "NothingMuteNormalChangeFadeLouder").empty());
  in.SinglePart = -1;
  // The bar change is still set, so its line coming back shows that the single part alone had held
  // it back.
  lines = Request(in, Song44(8));
  EXPECT_EQ(Starting(lines, "NothingMuteNormalChangeFadeLouder_BDPGSMSTall="),
            std::vector<std::string>{"NothingMuteNormalChangeFadeLouder_BDPGSMSTall=1,2,1,2"});
  in.SoloistNumber = 12;
  in.Mode = 2;
  in.MidiSoloistNumber = 4;
  lines = Request(in, Song44(8));
  EXPECT_EQ(lines[0], "Mode=GenerateMIDISoloistNumber");
  EXPECT_EQ(Starting(lines, "VivopartsSoloistOnlyNumber="), std::vector<std::string>{"VivopartsSoloistOnlyNumber=12,0,0,0,0"});
  EXPECT_EQ(Starting(lines, "MultipleVP=").size(), 1u);
  EXPECT_EQ(Starting(lines, "MIDISoloistNumber="), std::vector<std::string>{"MIDISoloistNumber=4"});
}

TEST_F(GenerationRequest, SongFileNamesAndTempoWalk) {
  TGenSongView v = Song44(520);
  TGenRequestInputs in;
  in.Mode = 5;
  in.SongStyleFile = "POP.STY";
  in.DestinationSongFileBase = "/out/Tune";
  std::vector<std::string> lines = Request(in, v, 1);
  EXPECT_EQ(Starting(lines, "DestinationMakeKXMSongFileName="),
            std::vector<std::string>{"DestinationMakeKXMSongFileName=/out/Tune.txt"});
  EXPECT_EQ(Starting(lines, "GenerateSongEndingBars=").size(), 1u);
  EXPECT_TRUE(Starting(lines, "BarTempoNum=").empty());
  // The first section's file has the plain base name; the number is added from the second section
  // on.
  lines = Request(in, v, 2);
  EXPECT_EQ(Starting(lines, "DestinationMakeKXMSongFileName="),
            std::vector<std::string>{"DestinationMakeKXMSongFileName=/out/Tune 2.txt"});
  // 120.4 beats per minute: whole tempos whose rounding error does not drift.
  in.Tempos = {TTempoPoint{0, 120.4}};
  lines = Request(in, Song44(40), 1);
  const std::vector<std::string> tempos = Starting(lines, "BarTempoNum=");
  // Without this an empty list would pass the loop below unchecked. A tempo of 120 falls 0.4 short
  // and 121 runs 0.6 over, so three of the first to two of the second average 120.4.
  ASSERT_FALSE(tempos.empty());
  for (const std::string& t : tempos)
    EXPECT_TRUE(t.substr(t.find(',') + 1) == "120" || t.substr(t.find(',') + 1) == "121") << t;
  EXPECT_EQ(Starting(lines, "Tempo="), std::vector<std::string>{"Tempo=120"});
}

TEST(GenerationRequestText, KeyNamesAndChordMarks) {
  // Names are compared exactly, including the trailing space of "C# ". Seven flats give the
  // enharmonic B, and a key beyond seven sharps falls back to C.
  const struct {
    int key;
    const char* name;
  } keys[] = {{0, "C"}, {1, "G"}, {6, "F#"}, {7, "C# "}, {-1, "F"}, {-2, "Bb"}, {-7, "B"}, {9, "C"}};
  for (const auto& k : keys) EXPECT_EQ(KeyNameOfKeySig(k.key), k.name) << k.key;
  ClearSongChordArrays();
  uint16_t c = 0, b = 0;
  ASSERT_TRUE(ParseChordText("F", c, b));
  EXPECT_EQ(ChordTextWithMarks(0, 5), "");
  // Marks and exceptions are looked up by the slot passed in, here 5. A push of 2 puts two carets
  // before the chord, a rest of 2 puts two dots after it, and the two exceptions add "bs" at the
  // end.
  ChordMarks[5][cmPush] = 2;
  ChordMarks[5][cmRest] = 2;
  ChordExceptions[5][0] = 1;
  ChordExceptions[5][4] = 1;
  EXPECT_EQ(ChordTextWithMarks(c, 5), "^^F..bs");
  ClearSongChordArrays();
  // The extension is matched by case: "KXM" is accepted and "kxm" is not.
  EXPECT_TRUE(IsAccompSongExtension("/a/b.KXM"));
  EXPECT_TRUE(IsAccompSongExtension("b.KXSx"));
  EXPECT_FALSE(IsAccompSongExtension("b.kxm"));
  EXPECT_FALSE(IsAccompSongExtension("b.SEQ"));
}

}  // namespace
}  // namespace vx
