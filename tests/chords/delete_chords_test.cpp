// Deleting the chords of a bar range: which slots go, how later slots move
// down with their marks and exceptions, and what stays.
#include "chords/delete_chords.h"

#include "tests/chords/chord_song_fixture.h"

namespace vx {
namespace {

class DeleteChordsTest : public test::ChordSongTest {};

TEST_F(DeleteChordsTest, RangesClearTheirSlotsAndCloseTheGap) {
  struct Case {
    uint16_t from, thru;
    int32_t firstCleared, lastCleared;  // 4 slots per bar in 4/4
  };
  for (const Case& c : {Case{2, 3, 4, 11}, Case{1, 1, 0, 3}, Case{5, 5, 16, 19}}) {
    SCOPED_TRACE(c.from * 100 + c.thru);
    ClearSongChordArrays();
    for (int32_t s = 0; s < 40; ++s) Fill(s, static_cast<uint16_t>(100 + s));
    PartMarkers[3] = 1;
    UpdateLastChordSlot();
    ASSERT_TRUE(DeleteChordsOfBars(c.from, c.thru));
    const int32_t gap = c.lastCleared - c.firstCleared + 1;
    for (int32_t s = 0; s < c.firstCleared; ++s) EXPECT_TRUE(Holds(s, static_cast<uint16_t>(100 + s))) << s;
    for (int32_t s = c.firstCleared; s < 40 - gap; ++s)
      EXPECT_TRUE(Holds(s, static_cast<uint16_t>(100 + s + gap))) << s;  // exceptions move too
    for (int32_t s = 40 - gap; s < 44; ++s) EXPECT_TRUE(Empty(s)) << s;
    EXPECT_EQ(LastChordSlot, 39 - gap);
    EXPECT_EQ(PartMarkers[3], 1);  // part markers stay
  }
}

TEST_F(DeleteChordsTest, TheLastSlotsAreClearedAfterTheMove) {
  Fill(kLastChordSlotIndex, 7);
  Fill(kLastChordSlotIndex - 4, 9);
  UpdateLastChordSlot();
  ASSERT_TRUE(DeleteChordsOfBars(1, 1));
  EXPECT_TRUE(Holds(kLastChordSlotIndex - 4, 7));
  EXPECT_TRUE(Holds(kLastChordSlotIndex - 8, 9));
  for (int32_t s = kLastChordSlotIndex - 3; s <= kLastChordSlotIndex; ++s) EXPECT_TRUE(Empty(s));
}

}  // namespace
}  // namespace vx
