/*
 * Checks how ApplyInterpretedChords copies an interpreter result into the song's chord slots.
 * SetUp puts one chord on each of 100 bars, and Result builds words that hold another chord on the
 * first 50 bars and 0 after them. The value found in a slot therefore tells whether it was taken
 * from the result or kept.
 */
#include "chords/chord_wizard_apply.h"

#include <gtest/gtest.h>

#include "song/song_chords.h"

namespace vx {
namespace {

class ChordWizardApply : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSongChordArrays();
    for (int32_t s = 0; s < 400; s += 4) SongChords[s] = 0x0105;  // E on every bar
    UpdateLastChordSlot();
  }
  static TInterpretResult Result(int32_t validWords) {
    TInterpretResult r;
    r.Result = 1;
    r.Chords.assign(kInterpreterOutputWords, 0);
    for (int32_t s = 0; s < 200; s += 4) r.Chords[s] = 0x0101;  // C on the first 50 bars
    r.ValidWords = validWords;
    return r;
  }
};

TEST_F(ChordWizardApply, WholeSongSelectedBarsAndTheLastBarRead) {
  struct TCase {
    const char* Name;
    bool Whole;
    int32_t From, Thru, Valid;
    int32_t FirstKept;  // first slot from which the old chords stay; -1 none after the taken range
    int32_t TakenFrom;
  };
  const TCase cases[] = {
      {"whole song", true, 0, 0, kInterpreterOutputWords, -1, 0},
      {"whole song read to bar 20", true, 0, 0, 80, 80, 0},
      {"bars 5-8", false, 16, 32, kInterpreterOutputWords, 32, 16},
      {"bars 5-8 read to bar 6", false, 16, 32, 24, 24, 16},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    ASSERT_TRUE(ApplyInterpretedChords(Result(c.Valid), c.Whole, c.From, c.Thru));
    for (int32_t s = 0; s < 400; s += 4) {
      const bool taken = s >= c.TakenFrom && (c.FirstKept < 0 || s < c.FirstKept);
      // Within the taken range, slots from 200 on must become 0: the result's empty words erase
      // old chords too.
      const uint16_t want = taken ? (s < 200 ? 0x0101 : 0) : 0x0105;
      ASSERT_EQ(SongChords[s], want) << "slot " << s;
    }
  }
  // Nothing produced (Cancel, unreadable data): nothing changes.
  SetUp();
  TInterpretResult cancelled = Result(kInterpreterOutputWords);
  cancelled.Result = 0;
  EXPECT_FALSE(ApplyInterpretedChords(cancelled, true, 0, 0));
  EXPECT_EQ(SongChords[0], 0x0105);
  // Slot 396 is the first beat of bar 100, the last one SetUp filled.
  EXPECT_EQ(LastChordSlot, 396);
}

}  // namespace
}  // namespace vx
