// Every range transform under its undo level: random songs, random options,
// random ranges, the data filter on and off. Undo gives back the song exactly
// (every track's events, counts and the track table), Redo the transformed one.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "editing/channel_transforms.h"
#include "editing/length_fill_overlap.h"
#include "editing/note_transforms.h"
#include "editing/quantize.h"
#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

// Value copy of everything the test compares. Equality covers each track's events in order, the
// raw track table and the total, so two snapshots match only if all three do.
struct TSnapshot {
  std::vector<std::vector<test::Ev>> Tracks;
  std::vector<uint8_t> TrackTable;
  int32_t Total = 0;
  bool operator==(const TSnapshot& o) const {
    return Tracks == o.Tracks && TrackTable == o.TrackTable && Total == o.Total;
  }
};

class TransformsUndoTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    Song.TempoVars->PPQ = 480;
    // A constant seed in place of a varying one keeps the randomizing command repeatable. TearDown
    // clears this global again so that it does not reach other tests.
    RandomizeSeedSource = [] { return 99u; };
  }
  void TearDown() override {
    RandomizeSeedSource = nullptr;
    EditingTest::TearDown();
  }
  static TSnapshot Take() {
    TSnapshot s;
    // Tracks count from 1, so Tracks[0] holds track 1.
    for (int t = 1; t <= kSongTrackCount; ++t) s.Tracks.push_back(Slot(t));
    // The table is copied as raw bytes, so a change to any field, such as Selected, Channel or
    // EventCount, makes two snapshots differ.
    const auto* p = reinterpret_cast<const uint8_t*>(Song.TrackVars);
    s.TrackTable.assign(p, p + sizeof(TTrackVarsRec));
    s.Total = TotalEventCount;
    return s;
  }
  // Fills tracks 1 to 4 with 0 to 40 events each, so a track may stay empty. Kinds 0 to 3 of six
  // give notes, 4 a controller 7 event and 5 a pitch wheel event. Each of these tracks is selected
  // or not at random, and a round may have none selected.
  void RandomSong(std::mt19937& rng) {
    // Velocity starts at 1 because a MIDI Note On with velocity 0 means Note Off.
    std::uniform_int_distribution<int> tick(0, 4000), note(0, 127), vel(1, 127), dur(1, 1000), ch(0, 15);
    for (int t = 1; t <= 4; ++t) {
      const int n = std::uniform_int_distribution<int>(0, 40)(rng);
      for (int i = 0; i < n; ++i) {
        const int kind = std::uniform_int_distribution<int>(0, 5)(rng);
        const uint8_t c = static_cast<uint8_t>(ch(rng));
        if (kind <= 3)
          Add(t, tick(rng), static_cast<uint8_t>(0x90 | c), static_cast<uint8_t>(note(rng)),
              static_cast<uint8_t>(vel(rng)), static_cast<uint16_t>(dur(rng)));
        else if (kind == 4)
          Add(t, tick(rng), static_cast<uint8_t>(0xB0 | c), 7, static_cast<uint8_t>(vel(rng)), 0);
        else
          Add(t, tick(rng), static_cast<uint8_t>(0xE0 | c), 0, 64, 0);
      }
      Song.TrackVars->Selected[t] = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
    }
  }
};

TEST_F(TransformsUndoTest, EachCommandUndoesAndRedoesExactly) {
  // Code and SaveAll go to AddUndoLevel; Run then applies the transform with the round's from
  // tick, thru tick and filter switch, drawing its other options from the generator.
  struct TCommand {
    const char* Name;
    uint8_t Code;
    bool SaveAll;
    std::function<void(std::mt19937&, int32_t, int32_t, bool)> Run;
  };
  // Both ends are inclusive. The lambdas below hold pick by reference, so it has to outlive the
  // command table.
  auto pick = [](std::mt19937& r, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(r); };
  const std::vector<TCommand> commands = {
      {"Quantize", 1, false,
       [&](std::mt19937& r, int32_t f, int32_t t, bool filter) {
         QuantizeEvents(f, t, QuantizeGridTicks(static_cast<uint16_t>(pick(r, 0, 9)), 480),
                        static_cast<int8_t>(pick(r, 1, 100)), pick(r, 0, 1), pick(r, 0, 1), filter, false);
       }},
      {"Transpose", 5, false,
       [&](std::mt19937& r, int32_t f, int32_t t, bool filter) {
         TransposeEvents(static_cast<int8_t>(pick(r, -127, 127)), f, t, filter);
       }},
      {"Length", 6, false,
       [&](std::mt19937& r, int32_t f, int32_t t, bool filter) {
         // Dividing by 1.7 gives mostly fractional values, from about 0.59 to 235.3, so rounding
         // of lengths is exercised too.
         ChangeLengths(f, t, pick(r, 0, 1), pick(r, 0, 1), filter, pick(r, 1, 400) / 1.7);
       }},
      {"Fill", 9, false,
       [&](std::mt19937& r, int32_t f, int32_t t, bool) {
         // Each of the three statuses comes up about a third of the time. The pitch wheel takes
         // 14-bit values up to 16383, the other two 7-bit values up to 127.
         const uint8_t status = pick(r, 0, 2) == 0 ? 0xB0 : pick(r, 0, 1) ? 0xE0 : 0xD0;
         const int32_t hi = status == 0xE0 ? 16383 : 127;
         FillControllers(f, std::min(t, f + 3000), 7, pick(r, 0, hi), pick(r, 0, hi), status,
                         static_cast<uint8_t>(pick(r, 0, 15)));
       }},
      {"Rechannel", 10, false,
       [&](std::mt19937& r, int32_t f, int32_t t, bool filter) {
         // The low channels are drawn first because each high one starts from its low: with ol =
         // 12 the old range ends at 12 to 16 and is never reversed.
         const int ol = pick(r, 1, 16), nl = pick(r, 1, 16);
         RechannelEvents(ol, pick(r, ol, 16), nl, pick(r, nl, 16), f, t, filter);
       }},
      {"Overlap", 11, false,
       [&](std::mt19937& r, int32_t f, int32_t t, bool filter) {
         EliminateNoteOverlap(pick(r, 0, 1), pick(r, 0, 1), f, t, filter, static_cast<uint8_t>(pick(r, 1, 15)),
                              pick(r, 0, 1), false);
       }},
      {"Extract", 12, true,
       [&](std::mt19937& r, int32_t f, int32_t t, bool filter) {
         uint8_t table[16];
         // Destinations run up to track 48, far beyond the four tracks RandomSong fills, which is
         // why the snapshot reads every track.
         for (auto& d : table) d = static_cast<uint8_t>(pick(r, 1, 48));
         ExtractChannelsToTracks(f, t, filter, table, pick(r, 0, 1));
       }},
      {"Velocities", 13, false,
       [&](std::mt19937& r, int32_t f, int32_t t, bool filter) {
         ChangeVelocities(static_cast<uint8_t>(pick(r, 1, 200)), f, t, pick(r, 0, 1), filter);
       }},
      {"Dynamics", 14, false,
       [&](std::mt19937& r, int32_t f, int32_t t, bool filter) {
         ApplyVelocityDynamics(static_cast<uint8_t>(pick(r, 0, 200)), f, t, filter);
       }},
      {"Randomize", 18, false,
       [&](std::mt19937& r, int32_t f, int32_t t, bool filter) {
         RandomizeEvents(f, t, -pick(r, 0, 120), pick(r, 0, 120), static_cast<uint8_t>(pick(r, 0, 100)),
                         static_cast<uint8_t>(pick(r, 0, 100)), filter, pick(r, 0, 1));
       }},
      {"RechannelAll", 22, true,
       [&](std::mt19937& r, int32_t, int32_t, bool) {
         // The channels are changed inside Run, after the undo level is added, so Undo has to
         // bring back the track table as well as the events.
         for (int tr = 1; tr <= 4; ++tr) Song.TrackVars->Channel[tr] = static_cast<uint8_t>(pick(r, 0, 16));
         RechannelAllTrackEvents();
       }},
  };
  // One generator with a fixed seed serves all commands in turn. Adding a command or an extra draw
  // therefore changes the songs of every command after it.
  std::mt19937 rng(2024);
  for (const TCommand& c : commands) {
    // Counts the rounds whose transform altered the song; at least 4 of the 12 must, or the undo
    // checks would prove little.
    int changed = 0;
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE(std::string(c.Name) + " round " + std::to_string(round));
      // The song and history start afresh each round, so the GetUndo below can only meet the level
      // added in this round.
      ResetEventLists();
      DestroyUndoHistory();
      CreateUndoHistory();
      RandomSong(rng);
      const bool filter = round % 2 == 1;
      // Resets the filter every round, so a note range set in an odd round does not carry over
      // into the next one.
      InitDataFilters();
      if (filter) {
        // Both draws meet at 60, so NoteMin never exceeds NoteMax.
        FilterVars.DataFilter->NoteMin = static_cast<uint8_t>(pick(rng, 0, 60));
        FilterVars.DataFilter->NoteMax = static_cast<uint8_t>(pick(rng, 60, 127));
      }
      const int32_t from = pick(rng, 0, 2000);
      const int32_t thru = from + pick(rng, 0, 3000);
      // The order matters: snapshot, undo level, then transform. A level added after Run would
      // save the song already changed.
      const TSnapshot before = Take();
      ASSERT_TRUE(AddUndoLevel(c.Code, c.SaveAll, 0));
      c.Run(rng, from, thru, filter);
      const TSnapshot after = Take();
      changed += after == before ? 0 : 1;
      // Walks each linked list and compares its length with the stored count. Comparing snapshots
      // alone would not show a count that disagrees with its own list.
      for (int t = 1; t <= kSongTrackCount; ++t) {
        int32_t n = 0;
        for (EvPntr e = Song.TrackEventHeads[t]; e; e = e->next) ++n;
        ASSERT_EQ(n, Song.TrackVars->EventCount[t]) << "track " << t;
      }
      ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
      EXPECT_TRUE(Take() == before);
      // Redo needs the Undo just above; it must lead back to the transformed song, not merely to a
      // changed one.
      ASSERT_TRUE(UndoVars.UndoHistory->GetRedo());
      EXPECT_TRUE(Take() == after);
    }
    // The rounds are not all no-ops.
    EXPECT_GT(changed, 3) << c.Name;
  }
}

}  // namespace
}  // namespace vx
