// The single-field accessors of the per-bar change records, the list copy and
// the repeat-end queries the chord sheet and the notation draw from.
#include <gtest/gtest.h>

#include "song/bar_changes.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "tests/support/bar_repeat.h"

namespace vx {
namespace {

// The change list is global, so it is emptied on both sides of each test; entries left over would
// spoil the counts the tests expect.
class BarChangeFields : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ClearBarChanges();
  }
  void TearDown() override { ClearBarChanges(); }
};

TEST_F(BarChangeFields, ClearingTheLastFieldRemovesTheEntry) {
  SetBarKeySigChange(5, -3);
  SetBarSectionLetter(5, 2);
  SetBarStyleChange(9, "ABCDEFGHIJKLMNO");  // 15 characters: 12 are kept
  ASSERT_EQ(BarChangeList.Count(), 2);
  EXPECT_EQ(GetBarKeySigChange(5), -3);
  EXPECT_EQ(GetBarSectionLetter(5), 2);
  EXPECT_EQ(GetBarStyleChange(9), "ABCDEFGHIJKL");
  // The value is a zero-based index: the change in bar 5 is reported as 4.
  EXPECT_EQ(LastKeySigChangeBar, 4);

  // 128 stands for no key change, so writing it clears the field. The entry goes away once its
  // last set field is cleared, which for bar 5 is the section letter.
  SetBarKeySigChange(5, 128);
  EXPECT_EQ(BarChangeList.Count(), 2) << "the section letter still holds bar 5";
  SetBarSectionLetter(5, 0);
  EXPECT_EQ(BarChangeList.Count(), 1);
  SetBarStyleChange(9, "");
  EXPECT_EQ(BarChangeList.Count(), 0);
  EXPECT_EQ(GetBarStyleChange(9), "");
}

TEST_F(BarChangeFields, KeysOutsideTheRangeReadAsNoChangeAndAmountsAloneAreDefault) {
  for (const int8_t stored : {int8_t{8}, int8_t{-8}}) {
    TBarChangeRec rec;
    InitBarChangeRec(rec);
    rec.KeySigChange = stored;
    SetBarChange(3, rec);
    EXPECT_EQ(GetBarKeySigChange(3), 128) << int(stored);
  }
  ClearBarChanges();
  TBarChangeRec rec;
  InitBarChangeRec(rec);
  // An amount with no change chosen beside it leaves the record default, and SetBarChange stores
  // no entry for a default record.
  rec.TW_NothingMuteNormalChangeFadeLouderAMOUNT_BDPGSMSTAll[2] = 40;
  EXPECT_TRUE(IsDefaultBarChange(rec));
  SetBarChange(4, rec);
  EXPECT_EQ(BarChangeList.Count(), 0);
}

TEST_F(BarChangeFields, CopyKeepsOrderAndMakesOwnRecords) {
  SetBarSectionLetter(10, 1);
  SetBarSectionLetter(2, 2);
  SetBarSectionLetter(9, 3);
  TBCSortableList copy;
  SetBarSectionLetter(50, 4);
  CopyBarChangeList(BarChangeList, copy);  // replaces what the copy held
  ASSERT_EQ(copy.Count(), 4);
  EXPECT_EQ(copy.Strings(0), "10");
  EXPECT_EQ(copy.Strings(3), "50");
  // The source is changed after the copy; the copy still reading 1 proves that the two lists do
  // not share records.
  SetBarSectionLetter(10, 7);
  EXPECT_EQ(static_cast<TBarChangeObject*>(copy.Objects(0))->Data.SectionLetter, 1);
  // Sorting goes by bar number. As plain text, "10" would come before "2".
  BarChangeList.Sort();
  std::string order;
  for (int i = 0; i < BarChangeList.Count(); ++i) order += BarChangeList.Strings(i) + " ";
  EXPECT_EQ(order, "2 9 10 50 ");
}

TEST_F(BarChangeFields, LastKeyChangeSearchesDownFromTheGivenBar) {
  SetBarKeySigChange(3, 2);
  SetBarKeySigChange(8, -1);
  // Both fields are zero-based, so bar 8 is 7. The start bar is included: 7 finds 7, 6 falls back
  // to bar 3's 2, and 1 finds nothing and gives -1.
  struct Case {
    int32_t from, last;
  } const cases[] = {{20, 7}, {7, 7}, {6, 2}, {1, -1}, {0, -1}};
  for (const Case& c : cases) {
    UpdateLastKeySigChangeBar(c.from);
    EXPECT_EQ(LastKeySigChangeBar, c.last) << "from " << c.from;
  }
}

TEST_F(BarChangeFields, RepeatEndBarsAndTheirCounts) {
  test::SetBarRepeat(3, 2, 1);  // bars 3-4
  test::SetBarRepeat(6, 1, 3);  // bar 6
  BarChangeList.Sort();
  // The count is the number of repeats, read at the end bar. Other bars give 1, even bar 3 inside
  // a section.
  struct Case {
    int32_t bar;
    bool end;
    int32_t count;
  } const cases[] = {{2, false, 1}, {3, false, 1}, {4, true, 1}, {5, false, 1}, {6, true, 3}, {7, false, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsRepeatEndBar(c.bar), c.end) << c.bar;
    EXPECT_EQ(RepeatCountAtEndBar(c.bar), c.count) << c.bar;
  }
}

}  // namespace
}  // namespace vx
