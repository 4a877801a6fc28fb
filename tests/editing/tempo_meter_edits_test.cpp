// The tempo clipboard (copy, cut, paste with repeats and insert mode) and the
// meter-map edits (insert, delete, shift, range delete, line format), checked
// on maps built through the program's own map routines.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/dialog_globals.h"
#include "song/meter_map.h"
#include "song/pickup_bar.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "editing/meter_edits.h"
#include "song/song_clipboard.h"
#include "editing/tempo_clipboard.h"
#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

using TempoLine = std::pair<int32_t, double>;
using MeterLine = std::vector<int32_t>;  // measure, time, numerator, denominator

// Copies the global tempo list into plain values, so a map can be kept and compared after its
// records have been changed or freed. The walk stops at the tail record.
std::vector<TempoLine> TempoMap() {
  std::vector<TempoLine> out;
  for (TempoRec* r = TempoHead; r; r = r == TempoTail ? nullptr : r->next) out.emplace_back(r->Time, r->Tempo);
  return out;
}

// The clipboard's times are relative to the start of the range it was filled from, not song ticks.
std::vector<TempoLine> Clipboard() {
  std::vector<TempoLine> out;
  for (TempoRec* r = TempoClip.TempoClipboardHead; r; r = r == TempoClip.TempoClipboardTail ? nullptr : r->next)
    out.emplace_back(r->Time, r->Tempo);
  return out;
}

// Rows hold measure and tick together, so a comparison also catches a record whose measure is
// right but whose tick was not recalculated.
std::vector<MeterLine> MeterMap() {
  std::vector<MeterLine> out;
  for (MeterRec* r = MeterHead; r; r = r == MeterTail ? nullptr : r->next)
    out.push_back({r->Measure, r->Time, r->Numerator, r->Denominator});
  return out;
}

class TempoMeterEditsTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    Song.TempoVars->PPQ = 480;
    Song.TimeVars->EndTick = 4000;
    // This empties the tempo clipboard, which is global and would otherwise carry records over
    // from an earlier test.
    FreeTempoUndoCopy();
  }
  void TearDown() override {
    FreeTempoUndoCopy();
    EditingTest::TearDown();
  }
};

TEST_F(TempoMeterEditsTest, TempoClipboardCopyPasteAndCut) {
  struct Case {
    const char* name;
    std::vector<TempoLine> map;  // after the 120 BPM record at 0
    // Both ends belong to the range, so 480..959 is 480 ticks long, and that length is the
    // distance between repeated pastes: 1920, 2400, 2880.
    int32_t from, thru;
    bool cut, closeGap;
    // -1 means that the case ends without a paste.
    int32_t at;
    uint16_t repeats;
    // Mode 1 puts the tempos in and moves nothing. Mode 3 first makes room: pasting 480 ticks at
    // 960 moves the change there to 1440.
    uint8_t mode;
    // Times count from From: a change at 480 cut from 400..500 is stored at 80.
    std::vector<TempoLine> clipboard;
    // The map must begin at tick 0 in every case. Cutting 0..479 with the gap closed brings the
    // change at 480 to 0, where it takes the place of the 120 record.
    std::vector<TempoLine> after;
  };
  const std::vector<Case> cases = {
      {"copy, paste 3 times", {{480, 100}, {960, 90}}, 480, 959, false, false, 1920, 3, 1,
       {{0, 100}}, {{0, 120}, {480, 100}, {960, 90}, {1920, 100}, {2400, 100}, {2880, 100}}},
      {"insert mode moves later changes", {{480, 100}, {960, 90}}, 480, 959, false, false, 960, 1, 3,
       {{0, 100}}, {{0, 120}, {480, 100}, {960, 100}, {1440, 90}}},
      {"empty range copies nothing", {{960, 90}}, 100, 200, false, false, 1920, 2, 1, {}, {{0, 120}, {960, 90}}},
      {"cut at tick 0 with gap closed", {{480, 100}}, 0, 479, true, true, -1, 0, 0,
       {{0, 120}}, {{0, 100}}},
      {"cut without closing the gap", {{480, 100}, {960, 90}}, 400, 500, true, false, -1, 0, 0,
       {{80, 100}}, {{0, 120}, {960, 90}}},
      {"paste onto tick 0 replaces the first tempo", {{480, 100}}, 480, 959, false, false, 0, 1, 1,
       {{0, 100}}, {{0, 100}, {480, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset leaves a single record of 120 BPM at tick 0, which is why the case maps do not
    // list it.
    ResetTempoMap();
    FreeTempoUndoCopy();
    for (const auto& [t, bpm] : c.map) ASSERT_TRUE(InsertTempo(t, false, bpm));
    // Both branches fill the same clipboard. The copy reports success for an empty range too and
    // leaves the clipboard empty.
    if (c.cut) CutTempoRangeToClipboard(c.from, c.thru, c.closeGap);
    else ASSERT_TRUE(SaveTempoRangeForUndo(c.from, c.thru));
    EXPECT_EQ(Clipboard(), c.clipboard);
    EXPECT_EQ(TempoClip.TempoClipboardCount, static_cast<int32_t>(c.clipboard.size()));
    if (c.at >= 0) PasteTempoClipboard(c.at, c.repeats, c.mode);
    EXPECT_EQ(TempoMap(), c.after);
    EXPECT_EQ(TempoHead->Time, 0);
    // The paste counter must be back at 0 after the work, and also when there was no paste or
    // nothing to paste.
    EXPECT_EQ(TempoClip.TempoPasteCount, 0);
  }
}

TEST_F(TempoMeterEditsTest, FreeingAnEmptyTempoClipboardChangesNothing) {
  // SetUp has already emptied the clipboard, so both calls here meet an empty list.
  FreeTempoUndoCopy();
  FreeTempoUndoCopy();
  EXPECT_EQ(TempoClip.TempoClipboardCount, 0);
  EXPECT_EQ(TempoClip.TempoClipboardHead, nullptr);
}

TEST_F(TempoMeterEditsTest, UndoLevelKeepsTheTempoAndMeterMapsThroughTheCopyRoutines) {
  ASSERT_TRUE(InsertTempo(960, false, 90));
  ASSERT_TRUE(InsertMeter(3, 3, 4, false));
  const auto tempos = TempoMap();
  const auto meters = MeterMap();
  UndoVars.GenericUndoText = "(test)";
  ASSERT_TRUE(AddUndoLevel(kUndoGeneric, false, 0));
  // The maps are reset after the level is taken. Undo must bring back the saved ones, and redo the
  // reset ones, which shows that undo keeps the state it replaces.
  ResetTempoMap();
  ResetMeterMap();
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(TempoMap(), tempos);
  EXPECT_EQ(MeterMap(), meters);
  ASSERT_TRUE(UndoVars.UndoHistory->GetRedo());
  EXPECT_EQ(TempoMap(), (std::vector<TempoLine>{{0, 120}}));
  EXPECT_EQ(MeterMap(), (std::vector<MeterLine>{{1, 0, 4, 4}}));
}

TEST_F(TempoMeterEditsTest, InsertMeterAtAMeasure) {
  struct Case {
    const char* name;
    std::vector<MeterLine> before;  // measure, numerator, denominator after 4/4 at 1
    uint16_t measure;
    uint8_t num, den;
    bool accepted;
    // Compared for accepted inserts only; a refused one is compared with the map read just before
    // the call. Ticks are bars times bar length: measure 5 after 4/4 is 4 * 1920 = 7680, and
    // measure 9 after four bars of 3/4 is 7680 + 4 * 1440 = 13440.
    std::vector<MeterLine> after;
  };
  const std::vector<Case> cases = {
      {"3/4 at measure 5", {}, 5, 3, 4, true, {{1, 0, 4, 4}, {5, 7680, 3, 4}}},
      {"later records move by the new bar lengths", {{9, 0, 4, 4}}, 5, 3, 4, true,
       {{1, 0, 4, 4}, {5, 7680, 3, 4}, {9, 7680 + 4 * 1440, 4, 4}}},
      {"an existing measure only changes", {{5, 0, 4, 4}}, 5, 6, 8, true, {{1, 0, 4, 4}, {5, 7680, 6, 8}}},
      {"measure 1 changes the first record", {}, 1, 2, 2, true, {{1, 0, 2, 2}}},
      {"a change past the 24-bit tick limit is refused", {{2, 99, 1}}, 6000, 4, 4, false,
       {{1, 0, 4, 4}, {2, 1920, 99, 1}}},
      {"a meter that would push a later change past the limit is refused", {{6000, 4, 4}}, 2, 99, 1, false,
       {{1, 0, 4, 4}, {6000, 5999 * 1920, 4, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetMeterMap();
    // Picks 960 for the 24-bit case and 480 for the others. At 960 a 99/1 bar has 99 * 3840 =
    // 380160 ticks, and 5998 of them make 2280199680, which is past the range of a signed 32-bit
    // number as well as past the tick limit.
    Song.TempoVars->PPQ = c.name[0] == 'a' && std::string(c.name).find("24-bit") != std::string::npos ? 960 : 480;
    // A zero stands for 4 here, so {9, 0, 4, 4} puts 4/4 at measure 9. The fourth number is not
    // read.
    for (const auto& m : c.before) ASSERT_TRUE(InsertMeter(m[0], m[1] ? m[1] : 4, m[2] ? m[2] : 4, false));
    // Taken after the setup inserts, so a refused insert can be shown to leave the whole map
    // alone.
    auto before = MeterMap();
    EXPECT_EQ(InsertMeter(c.measure, c.num, c.den, false), c.accepted);
    if (c.accepted) EXPECT_EQ(MeterMap(), c.after);
    else EXPECT_EQ(MeterMap(), before);
  }
  // The resolution belongs to the global song, so the last case's choice does not stay behind.
  Song.TempoVars->PPQ = 480;
}

TEST_F(TempoMeterEditsTest, DeleteShiftAndRangeDeleteOfMeters) {
  // Deleting the first of two records leaves the second at measure 1, tick 0.
  ASSERT_TRUE(InsertMeter(5, 3, 4, false));
  // The result is false although the map changes: the 3/4 record moves from measure 5 to measure
  // 1. The next delete also gives false and changes nothing, so the result alone does not tell
  // whether the map was edited.
  EXPECT_FALSE(DeleteMeterRecord(MeterHead));
  EXPECT_EQ(MeterMap(), (std::vector<MeterLine>{{1, 0, 3, 4}}));
  // The only record stays.
  EXPECT_FALSE(DeleteMeterRecord(MeterHead));
  EXPECT_EQ(CountMeterEvents(), 1);

  ResetMeterMap();
  ASSERT_TRUE(InsertMeter(3, 3, 4, false));
  ASSERT_TRUE(InsertMeter(5, 6, 8, false));
  ASSERT_TRUE(InsertMeter(8, 4, 4, false));
  // Removing the last record must move the tail back to measure 5 and end the list there, since
  // walks of the map stop at the tail.
  EXPECT_TRUE(DeleteMeterRecord(MeterTail));
  EXPECT_EQ(MeterTail->Measure, 5);
  EXPECT_EQ(MeterTail->next, nullptr);

  // Shifting back by 4: 3 and 5 fall on 1; the last of them stays first.
  ShiftMeterMeasures(-4, 0, 1 << 30);
  EXPECT_EQ(MeterMap(), (std::vector<MeterLine>{{1, 0, 6, 8}}));

  ResetMeterMap();
  ASSERT_TRUE(InsertMeter(3, 3, 4, false));  // tick 3840
  ASSERT_TRUE(InsertMeter(5, 6, 8, false));  // 3840 + 2 * 1440 = 6720
  // The range holds the records at 0 and 3840, and the one at 6720 lies outside it.
  DeleteMeterEventsInRange(0, 4000);         // the first record always stays
  EXPECT_EQ(MeterMap(), (std::vector<MeterLine>{{1, 0, 4, 4}, {5, 6720, 6, 8}}));
  DeleteMeterEventsInRange(7000, 9000);  // nothing in range
  EXPECT_EQ(CountMeterEvents(), 2);
}

// The map edits mark the song they are handed as changed, and the chases
// load that song's tempo and meter records, not the program's song.
TEST_F(TempoMeterEditsTest, EditsAndChasesWorkOnTheSongTheyAreGiven) {
  auto other = std::make_unique<TSong>(Song);
  // The copied song still points to the program's tempo and meter variables. It gets copies of its
  // own, or the chase below would write into the program's song and the comparisons could not tell
  // the two apart.
  TTempoVarsRec tempo = *Song.TempoVars;
  MeterVarsRec meter = *Song.MeterVars;
  other->TempoVars = &tempo;
  other->MeterVars = &meter;
  other->SongModified = Song.SongModified = false;
  const double songBpm = Song.TempoVars->BPM;
  const uint8_t songNumerator = Song.MeterVars->Numerator;
  // The lists of tempo and meter records are global and not part of the song passed in, so these
  // inserts show up in TempoMap and MeterMap. The song argument decides whose changed flag is set.
  ASSERT_TRUE(InsertTempo(960, false, 90.0, *other));
  ASSERT_TRUE(InsertMeter(3, 3, 8, false, *other));
  EXPECT_TRUE(other->SongModified);
  EXPECT_FALSE(Song.SongModified);
  // Tick 4000 is past both edits: the tempo at 960 and the meter at measure 3, which starts at 2 *
  // 1920 = 3840.
  ChaseAllTracks(4000, *other);
  EXPECT_EQ(tempo.BPM, 90.0);
  EXPECT_EQ(meter.Numerator, 3);
  EXPECT_EQ(meter.Denominator, 8);
  EXPECT_EQ(Song.TempoVars->BPM, songBpm);
  EXPECT_EQ(Song.MeterVars->Numerator, songNumerator);
  // Cleared again, so that the deletes have to set it themselves and cannot pass on the inserts'
  // mark.
  other->SongModified = false;
  EXPECT_TRUE(DeleteTempoRecord(TempoTail, *other));
  EXPECT_TRUE(DeleteMeterRecord(MeterTail, *other));
  EXPECT_TRUE(other->SongModified);
  EXPECT_FALSE(Song.SongModified);
  EXPECT_EQ(TempoMap(), (std::vector<TempoLine>{{0, 120.0}}));
  EXPECT_EQ(MeterMap(), (std::vector<MeterLine>{{1, 0, 4, 4}}));
}

// A pickup (a one-beat bar 1 before 4/4, bars numbered from 0) is no line of
// its own: the first line is 4/4 at bar 0. Deleting that line keeps the
// pickup and lets the next meter follow it; with no next meter it is kept.
TEST_F(TempoMeterEditsTest, APickupIsNoLineOfItsOwn) {
  // Gives a 1/4 bar at measure 1, tick 0, and 4/4 from measure 2, tick 480.
  ASSERT_TRUE(ResetMeterMapAfterPickup(1, 4, 4, 4));
  // The offset is added to internal measures for display: measure 2 shows as 0, and measure 6,
  // used below, shows as 5.
  BarNumberOffset = -1;
  // Thru's default is bar 1000 of the song's one meter, as without a pickup.
  EXPECT_EQ(DefaultThruValue(480), 480 + 480 * 4 * 999);
  // 999 bars of 1920 ticks after the pickup start at internal measure 1001, which is shown as
  // 1000.
  EXPECT_EQ(TickToMeasure(DefaultThruValue(480)) + BarNumberOffset, 1000);
  ASSERT_TRUE(InsertMeter(6, 3, 4, false));
  // The lambda reads the map and the offset at the time of the call, so one map can give different
  // lines once the offset changes.
  const auto lines = [] {
    std::vector<std::string> out;
    for (const TMeterLine& line : ShownMeterLines()) out.push_back(FormatMeterLine(line, BarNumberOffset));
    return out;
  };
  EXPECT_EQ(lines(), (std::vector<std::string>{"    0  4/4 ", "    5  3/4 "}));
  EXPECT_EQ(PickupTicks(), 480);
  EXPECT_EQ(MeterEditMeasure(1), 2) << "a meter given at the pickup starts after it";
  EXPECT_EQ(MeterEditMeasure(6), 6);

  // Takes away the 4/4 at measure 2. The 3/4 moves up to take its place at tick 480, and the
  // pickup record before it is not touched.
  EXPECT_FALSE(DeleteMeterLine(ShownMeterLines().front()));
  EXPECT_EQ(MeterMap(), (std::vector<MeterLine>{{1, 0, 1, 4}, {2, 480, 3, 4}}));
  EXPECT_EQ(lines(), (std::vector<std::string>{"    0  3/4 "}));
  EXPECT_FALSE(DeleteMeterLine(ShownMeterLines().front()));
  EXPECT_EQ(MeterMap(), (std::vector<MeterLine>{{1, 0, 1, 4}, {2, 480, 3, 4}})) << "the only line stays";

  // Without the offset the short bar 1 is a meter of its own.
  BarNumberOffset = 0;
  // The records are the same as before, but with offset 0 the 1/4 bar is listed and no ticks count
  // as pickup.
  EXPECT_EQ(lines(), (std::vector<std::string>{"    1  1/4 ", "    2  3/4 "}));
  EXPECT_EQ(PickupTicks(), 0);
}

TEST_F(TempoMeterEditsTest, MeterLineFormat) {
  MeterRec r{};
  r.Measure = 1, r.Numerator = 6, r.Denominator = 16;
  // The measure is right-aligned in five columns and a one-digit denominator is padded to two, so
  // lines of different meters have the same length.
  EXPECT_EQ(FormatMeterLine(r, 0), "    1  6/16");
  r.Numerator = 3, r.Denominator = 4, r.Measure = 12;
  EXPECT_EQ(FormatMeterLine(r, 0), "   12  3/4 ");
  // The offset changes the number shown, 12 - 1 = 11, and not the record.
  EXPECT_EQ(FormatMeterLine(r, -1), "   11  3/4 ");
}

// Every step keeps the map sorted, starting at tick 0 and with millisecond
// times that a fresh recalculation gives again; undo and redo of the steps
// give back each step's map exactly.
TEST_F(TempoMeterEditsTest, RandomTempoEditsKeepTheMapSoundAndUndoRestoresEachStep) {
  struct Rec {
    int32_t Time;
    double Tempo, Ms;
    // Compares the millisecond times exactly. A recalculation has to repeat the same arithmetic as
    // the edits, since a difference in the last bit already fails.
    bool operator==(const Rec&) const = default;
  };
  auto full = [] {
    std::vector<Rec> out;
    for (TempoRec* r = TempoHead; r; r = r == TempoTail ? nullptr : r->next) out.push_back({r->Time, r->Tempo, r->Ms});
    return out;
  };
  // A fixed seed repeats the same steps on each run with the same standard library. How the
  // distribution maps the numbers to a range is up to the library.
  std::mt19937 rng(27);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Index 0 is the map before any step and index n the map after step n, so undo and redo can look
  // their state up by position.
  std::vector<std::vector<Rec>> states = {full()};
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE(step);
    UndoVars.GenericUndoText = "(step)";
    // The level is added before the edit and also for steps that turn out to change nothing, such
    // as a copy. That keeps one level per state.
    ASSERT_TRUE(AddUndoLevel(kUndoGeneric, false, 0));
    switch (pick(0, 3)) {
      case 0: InsertTempo(pick(0, 20000), false, pick(20, 300)); break;
      // The index starts at 0, so the first record can be picked too; the checks after the step
      // then require that the map still begins at tick 0.
      case 1: DeleteTempoRecord(GetNthTempo(pick(0, CountTempoRecords() - 1))); break;
      case 2: {
        const int from = pick(0, 15000);
        CutTempoRangeToClipboard(from, from + pick(0, 4000), pick(0, 1) == 1);
        break;
      }
      default:
        // Copies while the clipboard is empty and pastes otherwise. A copy from a range without
        // changes leaves it empty, and a later step tries again.
        if (TempoClip.TempoClipboardCount == 0) {
          const int from = pick(0, 15000);
          SaveTempoRangeForUndo(from, from + pick(0, 4000));
        } else {
          PasteTempoClipboard(pick(0, 20000), static_cast<uint16_t>(pick(1, 3)), pick(0, 1) ? 3 : 1);
        }
    }
    const auto now = full();
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(now.front().Time, 0);
    for (size_t i = 1; i < now.size(); ++i) EXPECT_LT(now[i - 1].Time, now[i].Time);
    // Recalculates all millisecond times from the start of the map. If an edit left a stale time
    // behind, the map now differs from the one read before.
    RecalcTempoMapMs();
    EXPECT_EQ(full(), now);
    states.push_back(now);
  }
  const int levels = static_cast<int>(states.size()) - 1;
  int undone = 0;
  // GetUndo may give out before all 60 steps are undone, so the loop counts how far it came. The
  // check after it makes sure that at least one step was undone.
  while (undone < levels && UndoVars.UndoHistory->GetUndo()) {
    ++undone;
    // There are 61 states. After the first undo the map must equal states[59], the one before the
    // last step.
    EXPECT_EQ(full(), states[states.size() - 1 - undone]) << undone;
  }
  EXPECT_GT(undone, 0);
  // Runs forward again from the state reached. With 60 steps undone, i = 60 compares with
  // states[1], and i = 1 ends on the last state.
  for (int i = undone; i > 0; --i) {
    ASSERT_TRUE(UndoVars.UndoHistory->GetRedo());
    EXPECT_EQ(full(), states[states.size() - i]) << i;
  }
}

}  // namespace
}  // namespace vx
