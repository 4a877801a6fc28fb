/*
 * Gives chord tests a known song in the shared global tables and puts the error box hook back
 * afterwards. SetUp allocates the records before the tempo and meter maps, then clears the chord
 * data. Tests write slots with Fill and check them with Holds, which works out the same marks and
 * flags from the code. A derived SetUp has to call this one first if its own steps use these
 * tables.
 */
#pragma once
// A 4/4 song at 120 ticks per quarter (480 per bar, 4 slots per bar) with
// empty chord arrays and clipboards; error boxes are collected, not shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chords/chord_clipboard.h"
#include "song/song_chords.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "tests/support/error_box_stub.h"

namespace vx::test {

inline std::vector<std::string>& ErrorBoxTexts() {
  static std::vector<std::string> texts;
  return texts;
}

class ChordSongTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ChaseTempoToTick(0);
    ChaseMeterToTick(0);
    // The tests' literal tick numbers count on this bar length.
    ASSERT_EQ(MeasureToTick(2), 480);
    ClearSongChordArrays();
    FreeChordClipboard();
    FreePartMarkerClipboard();
    ErrorBoxTexts().clear();
    oldHook_ = SetErrorBoxHook([](const std::string& text, const std::string&) { ErrorBoxTexts().push_back(text); });
  }
  void TearDown() override {
    SetErrorBoxHook(oldHook_);
    FreeChordClipboard();
    FreePartMarkerClipboard();
    ClearSongChordArrays();
  }

  static int32_t Bar(int32_t bar) { return MeasureToTick(bar); }
  static int32_t BarEnd(int32_t bar) { return MeasureToTick(bar + 1) - 1; }
  // A distinct chord, mark pair and flag group in a slot.
  static void Fill(int32_t slot, uint16_t code) {
    // For 0x1305 (4869) the marks are 0 and 1, and the flags begin 1, 0, 1.
    SongChords[slot] = code;
    ChordMarks[slot][0] = static_cast<uint8_t>(code % 3);
    ChordMarks[slot][1] = static_cast<uint8_t>(code % 4);
    for (int i = 0; i < kChordExceptionBytes; ++i) ChordExceptions[slot][i] = static_cast<uint8_t>((code >> i) & 1);
  }
  static bool Holds(int32_t slot, uint16_t code) {
    if (SongChords[slot] != code || ChordMarks[slot][0] != code % 3 || ChordMarks[slot][1] != code % 4) return false;
    for (int i = 0; i < kChordExceptionBytes; ++i)
      if (ChordExceptions[slot][i] != ((code >> i) & 1)) return false;
    return true;
  }
  // Code 0 gives zero marks and flags, so all three arrays must be clear here.
  static bool Empty(int32_t slot) { return Holds(slot, 0); }

 private:
  TErrorBoxHook oldHook_ = nullptr;
};

}  // namespace vx::test
