// Bars in every meter: how a bar is cut into beat groups (compound time in
// dotted-quarter beats, cut time in half-note pairs, 5/4 as 3 + 2, 7/8 as
// 2 + 2 + 3), how notes, rests and beams are grouped in them, and that every
// bar of every meter the meter dialog accepts is covered by its groups and
// shows every note it holds.
#include <map>
#include <set>

#include "tests/notation/engine/engrave_fixture.h"

namespace vx::test {
namespace {

class MeterEngraving : public NotationSong {
 protected:
  void Meter(int numerator, int denominator) {
    MeterHead->Numerator = static_cast<uint8_t>(numerator);
    MeterHead->Denominator = static_cast<uint8_t>(denominator);
  }
};

std::string GroupsText(const std::vector<TBeatGroup>& groups) {
  std::string s;
  for (const TBeatGroup& g : groups)
    s += (s.empty() ? "" : " ") + std::to_string(g.Length) + (g.Kind == bgQuarters ? "q" : g.Kind == bgThreeUnits ? "t" : "s");
  return s;
}

TEST(BeatGroupsOfMeter, SimpleCompoundAndOddMeters) {
  const std::map<std::pair<int, int>, std::string> expected = {
      {{4, 4}, "16q"},        {{3, 4}, "12q"},        {{2, 2}, "16q"},         {{3, 2}, "16q 8q"},
      {{4, 2}, "16q 16q"},    {{6, 4}, "12q 12q"},    {{5, 4}, "12q 8q"},      {{7, 4}, "16q 12q"},
      {{9, 4}, "12q 12q 12q"}, {{6, 8}, "6t 6t"},     {{9, 8}, "6t 6t 6t"},    {{12, 8}, "6t 6t 6t 6t"},
      {{3, 8}, "6t"},         {{7, 8}, "8q 6t"},      {{5, 8}, "4q 6t"},       {{1, 8}, "2s"},
      {{6, 16}, "3t 3t"},     {{7, 16}, "4q 3t"},     {{5, 16}, "4q 1s"},      {{1, 1}, "16q"},
      {{3, 32}, "2s"},        {{1, 32}, "1s"},
  };
  for (const auto& [meter, groups] : expected)
    EXPECT_EQ(GroupsText(TNotation::BeatGroupsOfMeter(meter.first, meter.second)), groups)
        << meter.first << "/" << meter.second;
  EXPECT_EQ(TNotation::SlotsOfMeter(99, 1), kMaxBarSlots);
  EXPECT_EQ(TNotation::SlotsOfMeter(7, 8), 14);
  EXPECT_EQ(TNotation::SlotsOfMeter(3, 32), 2);
}

TEST_F(MeterEngraving, NotesRestsAndBeamsOfEachMeter) {
  struct Case {
    const char* what;
    int numerator, denominator;
    std::vector<std::pair<int, int>> notes;  // tick, duration at 120 PPQ
    const char* groups;
  };
  const Case cases[] = {
      {"six eighths in 6/8", 6, 8, {{0, 60}, {60, 60}, {120, 60}, {180, 60}, {240, 60}, {300, 60}},
       "0:8~ 2:8~ 4:8~ | 6:8~ 8:8~ 10:8~"},
      {"dotted quarters in 6/8", 6, 8, {{0, 180}, {180, 180}}, "0:4. | 6:4."},
      {"quarter and eighth in 6/8", 6, 8, {{0, 120}, {120, 60}, {180, 120}, {300, 60}}, "0:4 4:8 | 6:4 10:8"},
      {"dotted half fills 6/8", 6, 8, {{0, 360}}, "0:2."},
      {"empty 6/8", 6, 8, {}, "0:101"},
      {"rest beat in 6/8", 6, 8, {{180, 60}, {240, 60}, {300, 60}}, "0:104. | 6:8~ 8:8~ 10:8~"},
      {"sixteenths in 6/8", 6, 8, {{0, 30}, {30, 30}, {60, 60}, {120, 60}, {180, 180}}, "0:16~ 1:16~ 2:8~ 4:8~ | 6:4."},
      {"eighth rest inside a 6/8 beat", 6, 8, {{0, 60}, {120, 60}, {180, 180}}, "0:8 2:108 4:8 | 6:4."},
      {"9/8 in three beats", 9, 8, {{0, 180}, {180, 60}, {240, 60}, {300, 60}, {360, 180}}, "0:4. | 6:8~ 8:8~ 10:8~ | 12:4."},
      {"12/8 dotted halves", 12, 8, {{0, 360}, {360, 360}}, "0:2. | 12:2."},
      {"12/8 half rest then beats", 12, 8, {{360, 180}, {540, 180}}, "0:102. | 12:4. | 18:4."},
      {"note over the 6/8 beat", 6, 8, {{120, 120}, {240, 120}}, "0:104 4:8 | 6:8^ 8:4"},
      {"cut time quarters and eighths", 2, 2, {{0, 120}, {120, 120}, {240, 60}, {300, 60}, {360, 60}, {420, 60}},
       "0:4 | 4:4 | 8:8~ 10:8~ 12:8~ 14:8~"},
      {"whole note in cut time", 2, 2, {{0, 480}}, "0:1"},
      {"empty 3/2", 3, 2, {}, "0:101"},
      {"3/2 whole and half", 3, 2, {{0, 480}, {480, 240}}, "0:1 | 16:2"},
      {"dotted whole fills 3/2", 3, 2, {{0, 720}}, "0:1."},
      {"6/4 dotted halves", 6, 4, {{0, 360}, {360, 360}}, "0:2. | 12:2."},
      {"5/4 as three and two", 5, 4, {{0, 360}, {360, 240}}, "0:2. | 12:2"},
      {"5/4 quarters", 5, 4, {{0, 120}, {120, 120}, {240, 120}, {360, 120}, {480, 120}}, "0:4 | 4:4 | 8:4 | 12:4 | 16:4"},
      {"7/8 as four eighths and three", 7, 8, {{0, 60}, {60, 60}, {120, 60}, {180, 60}, {240, 60}, {300, 60}, {360, 60}},
       "0:8~ 2:8~ 4:8~ 6:8~ | 8:8~ 10:8~ 12:8~"},
      {"7/8 quarter notes", 7, 8, {{0, 120}, {120, 120}, {240, 180}}, "0:4 | 4:4 | 8:4."},
      {"3/8 one beat", 3, 8, {{0, 60}, {60, 60}, {120, 60}}, "0:8~ 2:8~ 4:8~"},
      {"6/16 two beats", 6, 16, {{0, 30}, {30, 30}, {60, 30}, {90, 90}}, "0:16~ 1:16~ 2:16~ | 3:8."},
      {"1/8 bar", 1, 8, {{0, 60}}, "0:8"},
  };
  for (const Case& c : cases) {
    SetUp();
    Meter(c.numerator, c.denominator);
    for (auto [tick, dur] : c.notes) Note(tick, 72, dur);
    Ready();
    EXPECT_EQ(staff->Engrave(1, true), c.groups) << c.what;
  }
}

TEST_F(MeterEngraving, TiesCrossTheBarLineOfACompoundBar) {
  Meter(6, 8);
  Note(300, 72, 120);  // the last eighth of bar 1 held into bar 2
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "0:104. | 6:104 10:8");
  EXPECT_EQ(staff->Engrave(2, true), "0:8^ 2:108 4:108 | 6:104.");
}

// With "Minimize Rests" (the program's default) the bar's last note reaches
// to the next quarter, but in a compound beat no further than the beat: an
// eighth ending a dotted-quarter beat stays an eighth before the rest.
TEST_F(MeterEngraving, MinimizedRestsKeepTheLastNoteInsideItsBeat) {
  struct Case {
    const char* what;
    int numerator, denominator;
    std::vector<std::pair<int, int>> notes;  // tick, duration at 120 PPQ
    const char* groups;
  };
  const Case cases[] = {
      {"quarter, eighth, dotted-quarter rest in 6/8", 6, 8, {{0, 120}, {120, 60}}, "0:4 4:8 | 6:104."},
      {"a single eighth ending the first 6/8 beat", 6, 8, {{120, 60}}, "0:104 4:8 | 6:104."},
      {"an eighth opening the second 6/8 beat", 6, 8, {{180, 60}}, "0:104. | 6:4."},
      {"9/8: an eighth ending the second beat", 9, 8, {{0, 180}, {300, 60}}, "0:4. | 6:104 10:8 | 12:104."},
      {"4/4: an eighth still reaches to the quarter", 4, 4, {{0, 60}}, "0:4 | 4:104 | 8:102"},
  };
  for (const Case& c : cases) {
    SetUp();
    NotationSet.MinimizeRests = 1;
    Meter(c.numerator, c.denominator);
    for (auto [tick, dur] : c.notes) Note(tick, 72, dur);
    Ready();
    EXPECT_EQ(staff->Engrave(1, true), c.groups) << c.what;
  }
}

TEST_F(MeterEngraving, AMeterChangeInTheSongEngravesEachBarInItsOwnMeter) {
  // Bar 1 in 4/4, bars 2 and 3 in 6/8, bar 4 in 2/2.
  MeterRec* sixEight = AllocMeterRec();
  MeterRec* cut = AllocMeterRec();
  ASSERT_TRUE(sixEight && cut);
  *sixEight = MeterRec{};
  sixEight->Measure = 2;
  sixEight->Time = 480;
  sixEight->Numerator = 6;
  sixEight->Denominator = 8;
  *cut = MeterRec{};
  cut->Measure = 4;
  cut->Time = 480 + 2 * 360;
  cut->Numerator = 2;
  cut->Denominator = 2;
  MeterHead->next = sixEight;
  sixEight->last = MeterHead;
  sixEight->next = cut;
  cut->last = sixEight;
  MeterTail = cut;
  for (int i = 0; i < 4; ++i) Note(i * 120, 72, 120);
  for (int i = 0; i < 12; ++i) Note(480 + i * 60, 74, 60);
  Note(1200, 76, 480);
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "0:4 | 4:4 | 8:4 | 12:4");
  EXPECT_EQ(staff->Engrave(2, true), "0:8~ 2:8~ 4:8~ | 6:8~ 8:8~ 10:8~");
  EXPECT_EQ(staff->Engrave(3, true), "0:8~ 2:8~ 4:8~ | 6:8~ 8:8~ 10:8~");
  EXPECT_EQ(staff->Engrave(4, true), "0:1");
}

// Every meter the dialog accepts (numerators 1 to 99 over 1, 2, 4, 8, 16 and
// 32): a bar holding notes on a changing grid of lengths is covered by its
// groups without gaps or overlaps, every item lies inside its group, and
// every note of the bar's staff is engraved.
TEST_F(MeterEngraving, EveryMeterOfTheDialogCoversItsBarAndShowsItsNotes) {
  const int denominators[] = {1, 2, 4, 8, 16, 32};
  for (int den : denominators) {
    for (int num = 1; num <= 99; ++num) {
      SetUp();
      Meter(num, den);
      const int32_t barTicks = num * (4 * 120 / den);
      std::set<const EvRec*> expected;
      const int lengths[] = {30, 60, 90, 120, 45, 180, 240, 15, 360};
      int32_t t = 0;
      for (int k = 0; t < barTicks; ++k) {
        const int d = lengths[k % 9];
        expected.insert(Note(t, 72 + k % 5, d));
        t += d + (k % 4 == 3 ? 30 : 0);
      }
      Ready();
      staff->Records.clear();
      staff->Engrave(1, true);
      SCOPED_TRACE(testing::Message() << num << "/" << den);
      const int32_t slots = staff->Notation->SlotCount;
      EXPECT_EQ(slots, TNotation::SlotsOfMeter(num, den));
      int32_t next = 0;
      std::set<const EvRec*> engraved;
      for (const TNoteGroupRec& g : staff->Records) {
        ASSERT_GE(g.GroupCount, 1);
        EXPECT_EQ(g.ItemSlot[0], next);
        for (int i = 0; i < g.GroupCount; ++i) {
          EXPECT_LT(g.ItemSlot[i], next + g.GroupLength);
          if (i > 0) EXPECT_GT(g.ItemSlot[i], g.ItemSlot[i - 1]);
          if (g.ItemValue[i] >= nvRest) continue;
          const int s = g.ItemSlot[i];
          int heads = 0;
          for (int m = 0; m < 128; ++m)
            if (const EvRec* e = staff->Notation->SlotNotes[s][m]) {
              engraved.insert(e);
              ++heads;
            }
          EXPECT_GT(heads, 0) << "a note item without notes at slot " << s;
        }
        next += g.GroupLength;
      }
      EXPECT_EQ(next, slots);
      // Notes that start inside the bar's sixteenth grid are engraved (one
      // within half a sixteenth of the bar end belongs to the next bar).
      for (const EvRec* e : expected)
        if (e->TimeStamp + 15 < std::min(slots * 30, barTicks)) EXPECT_TRUE(engraved.count(e)) << "note at " << e->TimeStamp;
    }
  }
}

TEST_F(MeterEngraving, MicroChordsOfAQuarterBarAfterACompoundBar) {
  // 4/4, 6/8, then 3/4 from tick 840, with the program's default micro-chord
  // detection: the quarter beats of bar 3 are found from its own start.
  NotationSet.AutoDetectMicroChords = 1;
  MeterRec* a = AllocMeterRec();
  MeterRec* b = AllocMeterRec();
  ASSERT_TRUE(a && b);
  *a = MeterRec{};
  a->Measure = 2;
  a->Time = 480;
  a->Numerator = 6;
  a->Denominator = 8;
  *b = MeterRec{};
  b->Measure = 3;
  b->Time = 480 + 360;
  b->Numerator = 3;
  b->Denominator = 4;
  MeterHead->next = a;
  a->last = MeterHead;
  a->next = b;
  b->last = a;
  MeterTail = b;
  Note(840, 72, 105);
  Note(960, 74, 52);
  Note(1020, 76, 52);
  Note(1080, 77, 105);
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "0:101");
  EXPECT_EQ(staff->Engrave(2, true), "0:101");
  EXPECT_EQ(staff->Engrave(3, true), "0:4 | 4:8~ 6:8~ | 8:4");
}

}  // namespace
}  // namespace vx::test
