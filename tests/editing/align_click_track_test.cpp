// Aligning a free performance to its click track: a performance with a
// drifting tempo, a lead-in and a 3/4 bar is played into a 120 BPM song; after
// the alignment every event sounds when it did, every bar click starts a bar,
// the meter map follows the bar lengths and the chords follow their beats.
#include "editing/align_click_track.h"

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "audio/base/audio_time.h"
#include "editing/click_track.h"
#include "song/meter_map.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"
#include "tests/editing/editing_fixture.h"
#include "tests/support/error_box_stub.h"

namespace vx {
namespace {

constexpr int kClick = 10;
constexpr int kMusic = 1;

struct TBar {
  int beats;
  int beatMs;         // a multiple of 25: whole ticks at 120 BPM and 480 PPQ
  bool beatClicks;
};

class AlignClickTrackTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    Song.TempoVars->PPQ = 480;
    RecalcTempoMapMs();
    ChaseTempoToTick(0);
    ClearSongChordArrays();
    AlignTempoMode = 1;
  }
  void TearDown() override {
    ClearSongChordArrays();
    AlignTempoMode = 1;
    EditingTest::TearDown();
  }
  static int32_t MsToTick120(int ms) { return ms * 24 / 25; }

  // Clicks from leadMs on, a note on the music track at every click and one
  // between clicks; the final bar click closes the last bar.
  void Perform(int leadMs, const std::vector<TBar>& bars) {
    int ms = leadMs;
    for (const TBar& b : bars) {
      for (int i = 0; i < b.beats; ++i) {
        if (i == 0 || b.beatClicks) Click(ms, i == 0 ? 64 : 60);
        Note(ms, 60 + i);
        Note(ms + b.beatMs / 2, 72);
        ms += b.beatMs;
      }
      barStartsMs.push_back(ms - b.beats * b.beatMs);
    }
    Click(ms, 64);
    barStartsMs.push_back(ms);
    Song.TimeVars->EndTick = MsToTick120(ms) + 1;
  }
  void Click(int ms, uint8_t pitch) { Add(kClick, MsToTick120(ms), 0x90, pitch, 100, 10); }
  void Note(int ms, uint8_t pitch) {
    Add(kMusic, MsToTick120(ms), 0x90, pitch, 90, 96);  // 100 ms long
    notesMs.push_back(ms);
  }
  bool Align(int32_t* dropped = nullptr) {
    TAlignQuestions ask;
    ask.WarnOkCancel = [](const std::string&) { return true; };
    return AlignMusicToClickTrack(0, 0, 0, kClick, ask, dropped);
  }
  static std::vector<EvPntr> Events(int slot) {
    std::vector<EvPntr> out;
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) out.push_back(e);
    return out;
  }

  std::vector<int> notesMs;
  std::vector<int> barStartsMs;
};

TEST_F(AlignClickTrackTest, DriftingPerformanceKeepsItsTimesAndGetsBars) {
  Perform(2000, {{4, 500, true}, {4, 525, true}, {3, 550, true}, {4, 575, true}, {4, 600, false}});
  SongChords[4] = 101;   // 2000 ms: the first click
  SongChords[12] = 102;  // 6000 ms
  ChordExceptions[12][1] = 1;
  UpdateLastChordSlot();

  ASSERT_TRUE(Align());

  // Every note sounds when it did (within one tick's rounding).
  const std::vector<EvPntr> notes = Events(kMusic);
  ASSERT_EQ(notes.size(), notesMs.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_NEAR(TicksToMsFloat(notes[i]->TimeStamp), notesMs[i], 1.3) << i;
    const double endMs = TicksToMsFloat(notes[i]->TimeStamp + notes[i]->Dur);
    EXPECT_NEAR(endMs - TicksToMsFloat(notes[i]->TimeStamp), 100, 2.6) << i;
  }
  // Every bar click starts a bar; the lead-in became one bar at 120 BPM.
  EXPECT_DOUBLE_EQ(TempoHead->Tempo, 120.0);
  int bar = 2;
  for (EvPntr e : Events(kClick)) {
    EXPECT_TRUE(IsClickEvent(e));
    EXPECT_NE(e->ByteB, 66) << "inferred beats are gone";
    if (!IsBarClick(e)) continue;
    uint16_t measure = 0;
    uint8_t beat = 0;
    int32_t ticks = 0;
    TickToMBT(e->TimeStamp, measure, beat, ticks);
    EXPECT_EQ(measure, bar) << e->TimeStamp;
    EXPECT_EQ(beat, 1);
    EXPECT_EQ(ticks, 0);
    ++bar;
  }
  EXPECT_EQ(bar, 8);  // six bar clicks: bars 2 to 7
  // The meter map changes where the bars' lengths change: 3/4 at bar 4, 4/4 at bar 5.
  std::vector<std::tuple<int, int, int>> meters;
  for (MeterRec* r = MeterHead; r; r = r == MeterTail ? nullptr : r->next)
    meters.emplace_back(r->Measure, r->Numerator, r->Denominator);
  EXPECT_EQ(meters, (std::vector<std::tuple<int, int, int>>{{1, 4, 4}, {4, 3, 4}, {5, 4, 4}}));
  // The chords follow their beats, exceptions with them.
  EXPECT_EQ(SongChords[4], 101);
  EXPECT_EQ(SongChords[12], 102);
  EXPECT_EQ(ChordExceptions[12][1], 1);
  // The tempo of a beat is its interval: 575 ms is 104.35 BPM.
  ChaseTempoToTick(MeasureToTick(5) + 1);
  EXPECT_NEAR(Song.TempoVars->BPM, 60000.0 / 575, 0.01);
}

TEST_F(AlignClickTrackTest, PartCases) {
  struct Case {
    const char* name;
    int leadMs;
    std::vector<TBar> bars;
    uint8_t mode;
    double firstTempo;     // the first tempo record
    int32_t probeMeasure;  // a measure whose tempo is checked
    double probeTempo;
  };
  const std::vector<Case> cases = {
      {"120 BPM lead-in", 2000, {{4, 500, true}, {4, 500, true}}, 1, 120.0, 2, 120.0},
      {"bars without beat clicks", 2000, {{4, 500, false}, {4, 625, false}}, 1, 120.0, 3, 96.0},
      {"every bar", 2000, {{4, 500, true}, {4, 500, true}}, 0, 120.0, 2, 120.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEventLists();
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    RecalcTempoMapMs();
    notesMs.clear();
    barStartsMs.clear();
    AlignTempoMode = c.mode;
    Perform(c.leadMs, c.bars);
    ASSERT_TRUE(Align());
    EXPECT_NEAR(TempoHead->Tempo, c.firstTempo, 1e-9);
    ChaseTempoToTick(MeasureToTick(c.probeMeasure) + 1);
    EXPECT_NEAR(Song.TempoVars->BPM, c.probeTempo, 0.01);
  }
}

TEST_F(AlignClickTrackTest, EveryBarKeepsOneAverageTempoPerBar) {
  AlignTempoMode = 0;
  // Bar 2 of the performance has beats of 500, 550, 600 and 650 ms: 2,300 ms.
  int ms = 2000;
  for (int i = 0; i < 4; ++i) {
    Add(kClick, MsToTick120(ms), 0x90, i == 0 ? 64 : 60, 100, 10);
    ms += 500;
  }
  const int bar2 = ms;
  for (int beat : {500, 550, 600, 650}) {
    Add(kClick, MsToTick120(ms), 0x90, ms == bar2 ? 64 : 60, 100, 10);
    ms += beat;
  }
  Add(kClick, MsToTick120(ms), 0x90, 64, 100, 10);
  Song.TimeVars->EndTick = MsToTick120(ms) + 1;
  ASSERT_TRUE(Align());
  // Bar 3 (the second played bar) holds one tempo change, at its start.
  int changes = 0;
  for (TempoRec* r = TempoHead; r; r = r == TempoTail ? nullptr : r->next)
    if (r->Time > MeasureToTick(3) && r->Time < MeasureToTick(4)) ++changes;
  EXPECT_EQ(changes, 0);
  ChaseTempoToTick(MeasureToTick(3));
  EXPECT_NEAR(Song.TempoVars->BPM, 4 * 60000.0 / 2300, 0.01);
  EXPECT_NEAR(TicksToMsFloat(MeasureToTick(4)), bar2 + 2300, 1.0);
}

TEST_F(AlignClickTrackTest, NothingChangesWithoutClicksOrOnCancel) {
  Note(1000, 60);
  Song.TimeVars->EndTick = 2000;
  std::vector<std::string> boxes;
  static std::vector<std::string>* seen = nullptr;
  seen = &boxes;
  const TErrorBoxHook old = SetErrorBoxHook([](const std::string& t, const std::string&) { seen->push_back(t); });
  EXPECT_FALSE(Align());  // empty click track
  Add(kClick, 100, 0x90, 62, 100, 10);  // a D: no click at all
  TAlignQuestions ask;
  ask.WarnOkCancel = [](const std::string&) { return true; };
  EXPECT_FALSE(AlignMusicToClickTrack(0, 0, 0, kClick, ask));
  SetErrorBoxHook(old);
  EXPECT_EQ(boxes, (std::vector<std::string>(2, "No Click track (C Note) events found in the marked area of click track")));
  // A warning answered with Cancel: nothing changes, no undo level.
  Add(kClick, 480, 0x90, 64, 100, 10);
  ask.WarnOkCancel = [](const std::string&) { return false; };
  EXPECT_FALSE(AlignMusicToClickTrack(0, 0, 0, kClick, ask));
  EXPECT_EQ(Events(kMusic)[0]->TimeStamp, MsToTick120(1000));
  EXPECT_FALSE(UndoAvailable);
}

TEST_F(AlignClickTrackTest, ClicksAtTheSameMomentArePassedOver) {
  Perform(2000, {{4, 500, true}, {4, 500, true}});
  Add(kClick, MsToTick120(3000), 0x90, 60, 100, 10);  // a second click on beat 3 of bar 1
  ASSERT_TRUE(Align());
  for (TempoRec* r = TempoHead; r; r = r == TempoTail ? nullptr : r->next) EXPECT_TRUE(std::isfinite(r->Tempo));
}

TEST_F(AlignClickTrackTest, ChordsPastTheLastSlotAreDroppedAndCounted) {
  // A performance at double speed pushes late chords past slot 10,000.
  Perform(0, {{4, 250, true}, {4, 250, true}});
  SongChords[kLastChordSlotIndex - 2] = 7;
  SongChords[4] = 9;
  UpdateLastChordSlot();
  int32_t dropped = -1;
  ASSERT_TRUE(Align(&dropped));
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(SongChords[8], 9);
}

TEST_F(AlignClickTrackTest, AudioRegionsDecideConsolidation) {
  struct Case {
    uint8_t type;
    std::vector<int32_t> leftRegions, rightRegions;
    bool needs;
  };
  const Case cases[] = {{2, {0}, {}, false}, {2, {1}, {}, true}, {2, {0, 500}, {}, true},
                        {3, {0}, {0}, false}, {3, {0}, {0, 10}, true}, {3, {5}, {0}, true}, {1, {}, {}, false}};
  for (const Case& c : cases) {
    ResetEventLists();
    Song.TrackVars->TrackType[5] = c.type;
    for (int32_t t : c.leftRegions) Add(5, t, kAudioEventType, 0, 0, 0);
    for (int32_t t : c.rightRegions) Add(5 + kSongTrackCount, t, kAudioEventType, 0, 0, 0);
    if (c.type == 1) Add(5, 0, 0x90, 60);
    EXPECT_EQ(TrackNeedsConsolidation(5), c.needs);
  }
}

}  // namespace
}  // namespace vx
