/*
 * Exercises the drum grid editor's cell focus, its preview playback and its tempo keys against the
 * real global song records. The fixture rebuilds those records and empties the grid before each
 * test, because the state is shared by the whole process. Focus tests drive a TDrumGridFocus and
 * read the result back from the grid cells. The playback test calls BeginPatternPlay and
 * EndPatternPlay as a pair and compares the song before, during and after. Error boxes are
 * redirected into a list so that a refusal can be checked.
 */
#include "views/midi/drum_grid_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui_services.h"
#include "settings/config_file.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "views/midi/drum_grid.h"

namespace vx {
namespace {

// Global so that the capture-free ErrorBox lambda can reach it. It outlives a test, hence the
// clear in SetUp.
std::vector<std::string> g_errors;

class DrumGridEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetEventLists();
    // At 120 ticks a quarter a column is 30 ticks at resolution 4 and 40 at resolution 3, which
    // the expected times below rely on.
    Song.TempoVars->PPQ = 120;
    ClearDrumGrid();
    DrumGridVars.GridResolution = 4;
    std::copy(std::begin(kDefaultDrumNotes), std::end(kDefaultDrumNotes), ConfigVars.DefaultDrumMap.begin());
    g_errors.clear();
    UiServices.ErrorBox = [](const std::string& text, const std::string&) { g_errors.push_back(text); };
  }
  void TearDown() override { UiServices.ErrorBox = nullptr; }
};

TEST_F(DrumGridEdit, TypingDigitsBackspaceAndSteps) {
  // Digits build a number capped at 127, and a fourth digit is ignored: 1205 leaves 120. The first
  // digit replaces the old value, so 7 over 55 gives 7. Backspace drops the last digit and finally
  // leaves -1, the empty cell. Steps stay within -1 to 127.
  struct Case {
    const char* Keys;  // digits, 'b' Backspace, '+' '-' steps, 'm' a focus move
    int Start;
    int Value;
  } cases[] = {
      {"129", -1, 127},  {"1205", -1, 120}, {"7", 55, 7},     {"7b", -1, -1},  {"7b3", -1, 3},
      {"45b", -1, 4},    {"+", -1, 0},      {"-", 0, -1},     {"+", 127, 127}, {"-", -1, -1},
      {"5m5", -1, 5},    {"12b9", -1, 19},
  };
  for (const Case& c : cases) {
    TDrumGridFocus f;
    f.Row = 3;
    f.Col = 2;
    // Row counts from 0 but Col from 1, so focus (3, 2) edits cell [3][1].
    DrumGridVars.DrumGridCells[3][1] = static_cast<int8_t>(c.Start);
    DrumEdit.DrumGridModified = false;
    for (const char* k = c.Keys; *k; ++k) {
      if (*k >= '0' && *k <= '9') f.Digit(*k - '0');
      else if (*k == 'b') f.Backspace();
      else if (*k == '+') f.Step(1);
      else if (*k == '-') f.Step(-1);
      else if (*k == 'm') {
        // Going right and back lands on the same cell but ends the number being typed, so the next
        // 5 gives 5 and not 55.
        f.Right(4);
        f.Left(4);
      }
    }
    EXPECT_EQ(DrumGridVars.DrumGridCells[3][1], c.Value) << c.Keys;
    // The flag is expected even where the value cannot change, as with a step up at 127.
    EXPECT_TRUE(DrumEdit.DrumGridModified) << c.Keys;
  }
}

TEST_F(DrumGridEdit, FocusNeverRestsOnHiddenColumnsAtTriplets) {
  TDrumGridFocus f;
  // Forty steps are far more than the 12 visible columns, so this also proves that Right stops at
  // 15 instead of wrapping.
  for (int i = 0; i < 40; ++i) {
    f.Right(3);
    EXPECT_FALSE(DrumColumnHidden(f.Col, 3)) << f.Col;
  }
  EXPECT_EQ(f.Col, 15);
  for (int i = 0; i < 40; ++i) {
    f.Left(3);
    EXPECT_FALSE(DrumColumnHidden(f.Col, 3)) << f.Col;
  }
  EXPECT_EQ(f.Col, 1);
  // Tab through a row: 1, 2, 3, 5, ... 15, then the next row's 1; Shift+Tab back.
  std::vector<int> cols;
  for (int i = 0; i < 13; ++i) {
    f.Next(3);
    cols.push_back(f.Col);
  }
  // Eleven steps lead from column 1 to 15, the twelfth wraps to column 1 of row 1 and the
  // thirteenth reaches column 2.
  EXPECT_EQ(cols, (std::vector<int>{2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 1, 2}));
  EXPECT_EQ(f.Row, 1);
  f.Previous(3);
  f.Previous(3);
  EXPECT_EQ(f.Col, 15);
  EXPECT_EQ(f.Row, 0);
  f.Row = 0;
  f.Col = 1;
  // Stepping back from the very first cell wraps to the last one, row 17 and column 16 at
  // resolution 4.
  f.Previous(4);
  EXPECT_EQ(f.Row, 17);
  EXPECT_EQ(f.Col, 16);
  EXPECT_FALSE(f.Focus(2, 8, 3));  // a click on a hidden column
  EXPECT_TRUE(f.Focus(2, 8, 4));
  // A value in a hidden column survives the switch to triplets and back.
  DrumGridVars.DrumGridCells[0][3] = 99;
  DrumGridVars.GridResolution = 3;
  DrumGridVars.GridResolution = 4;
  EXPECT_EQ(DrumGridVars.DrumGridCells[0][3], 99);
}

TEST_F(DrumGridEdit, PatternPlayBuildsTrack48AndPutsEverythingBack) {
  DrumGridVars.DrumGridCells[17][0] = 100;
  DrumGridVars.DrumGridCells[16][4] = 80;
  DrumGridVars.DrumGridCells[15][3] = 60;  // column 4: at triplets it sounds with column 3
  // At 100 percent the snare would be replaced every time if substitutions counted, so finding
  // note 38 at tick 120 proves they do not.
  DrumGridVars.DrumGridSubstitutions[16][4][0] = 100;  // the editor's play ignores substitutions
  DrumGridVars.GridResolution = 3;
  InsertEvent(2, 0x90, 60, 100, 0, 10, false);
  // The values from here on are deliberately not the ones playback needs, so that a field left
  // unrestored shows up at the end.
  Song.TrackVars->CurrentTrack = 2;
  Song.TimeVars->CurrentTick.store(333);
  Song.TimeVars->EndTick = 1000;
  Song.TrackVars->LoopCount[48] = 3;
  Song.TrackVars->PlayState[48] = 1;
  Song.TrackVars->TrackType[48] = 2;
  Song.MixerTable.Volume[48] = 64;
  Song.Switches->SoloMode.store(false);
  Song.TrackVars->Solo[2] = true;
  Song.SongModified = false;
  const int total = TotalEventCount;

  ASSERT_TRUE(BeginPatternPlay());
  std::vector<std::tuple<int32_t, int, int, int>> got;
  // The walk ends at the recorded tail and does not follow the tail's next pointer.
  for (EvPntr e = Song.TrackEventHeads[48]; e; e = e == Song.TrackEventTails[48] ? nullptr : e->next)
    got.emplace_back(e->TimeStamp, e->EventType, e->ByteB, e->ByteC);
  const std::vector<std::tuple<int32_t, int, int, int>> want = {
      {0, 0x99, 36, 100}, {80, 0x99, 42, 60}, {120, 0x99, 38, 80}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 48);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 0);
  EXPECT_EQ(Song.TrackVars->LoopCount[48], 100);
  // A hundred loops of one bar end where measure 101 begins.
  EXPECT_EQ(Song.TimeVars->EndTick, MeasureToTick(101));
  EXPECT_TRUE(Song.Switches->SoloMode.load());
  EXPECT_TRUE(Song.TrackVars->Solo[48]);  // what the engine reads
  EXPECT_FALSE(Song.TrackVars->Solo[2]);

  EndPatternPlay();
  EXPECT_EQ(Song.TrackEventHeads[48], nullptr);
  EXPECT_EQ(Song.TrackVars->EventCount[48], 0);
  // The temporary events must leave the song-wide total as well as the track's own count.
  EXPECT_EQ(TotalEventCount, total);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 2);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 333);
  EXPECT_EQ(Song.TimeVars->EndTick, 1000);
  EXPECT_EQ(Song.TrackVars->LoopCount[48], 3);
  EXPECT_EQ(Song.TrackVars->PlayState[48], 1);
  EXPECT_EQ(Song.TrackVars->TrackType[48], 2);
  EXPECT_EQ(Song.MixerTable.Volume[48], 64);
  EXPECT_FALSE(Song.Switches->SoloMode.load());
  EXPECT_TRUE(Song.TrackVars->Solo[2]);
  EXPECT_FALSE(Song.TrackVars->Solo[48]);
  // A preview must not make the song look edited.
  EXPECT_FALSE(Song.SongModified);

  // Track 48 in use: refused with its message, nothing changes.
  InsertEvent(48, 0x90, 60, 100, 0, 10, false);
  EXPECT_FALSE(BeginPatternPlay());
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_NE(g_errors[0].find("track 48"), std::string::npos);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 2);
  EXPECT_EQ(Song.TrackVars->EventCount[48], 1);
}

// The limit applies both to the current tempo and to the first tempo record, so the two stay
// equal.
TEST_F(DrumGridEdit, TempoKeysStopAtFiveAndFiveHundred) {
  SetTempoFromKeys(4);
  EXPECT_EQ(Song.TempoVars->BPM, 5);
  SetTempoFromKeys(501);
  EXPECT_EQ(Song.TempoVars->BPM, 500);
  EXPECT_EQ(TempoHead->Tempo, 500);
}

}  // namespace
}  // namespace vx
