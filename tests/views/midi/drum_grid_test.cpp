/*
 * Checks the drum grid file format, the pattern list, the clean-up of renamed pattern files and
 * the rendering of a grid into track events. File tests build an image in memory, turn it into
 * bytes and pass it through real files in a temporary folder. Render tests fill the global grid,
 * set the current track and the fill settings, call RenderDrumGrid and walk that track's event
 * list. Grid, song and program folder are process-wide, so the fixture resets the first two and
 * tests that redirect the folder put it back themselves.
 */
#include "views/midi/drum_grid.h"
#include "views/midi/drum_fill.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/error_box_hook.h"
#include "core/folders.h"
#include "core/ui_services.h"
#include "settings/config_file.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Collects the text of each error box, so that tests can demand exactly one message or none.
std::vector<std::string> g_gridErrors;

class DrumGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetEventLists();
    Song.TempoVars->PPQ = 120;
    ChaseMeterToTick(0);
    std::copy(std::begin(kDefaultDrumNotes), std::end(kDefaultDrumNotes), ConfigVars.DefaultDrumMap.begin());
    ClearDrumGrid();
    // The editor and the fill command each keep their own resolution and random settings, so both
    // sets are reset.
    DrumGridVars.GridResolution = DrumGridVars.FillResolution = 4;
    DrumGridVars.GridRandomParams = DrumGridVars.FillRandomParams = {};
    g_gridErrors.clear();
    UiServices.ErrorBox = [](const std::string& text, const std::string&) { g_gridErrors.push_back(text); };
    // Names are appended to this folder without a separator, so the returned path has to end in a
    // slash.
    dir = test::MakeTempDir("dg");
  }
  void TearDown() override { UiServices.ErrorBox = nullptr; }

  // A valid image with a few values set, as bytes.
  static std::string SampleBytes() {
    TDrumGridImage image;
    image.Resolution = 3;
    // All bits set reads as -1 in a signed cell, which means empty, whereas 0 is a stored value,
    // as in cell [0][15].
    std::memset(image.Cells, 0xFF, sizeof image.Cells);
    image.Cells[17][0] = 127;
    image.Cells[16][4] = 90;
    image.Cells[0][15] = 0;
    // A substitution is three bytes: percentage, zero-based drum number and velocity. Here that is
    // 50 percent, drum 18 and velocity 64.
    image.Substitutions[16][4][0] = 50;
    image.Substitutions[16][4][1] = 17;
    image.Substitutions[16][4][2] = 64;
    image.Random = {-30, 45, 20};
    return DrumGridBytes(image);
  }
  // Lists time and note number in list order, so that tests can check the order too.
  std::vector<std::pair<int32_t, uint8_t>> Notes(int track) {
    std::vector<std::pair<int32_t, uint8_t>> out;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      out.emplace_back(e->TimeStamp, e->ByteB);
    return out;
  }
  std::string dir;
};

TEST_F(DrumGrid, FileBytesFollowTheLayoutAndRoundTrip) {
  const std::string bytes = SampleBytes();
  ASSERT_EQ(bytes.size(), kDrumGridFileSize);
  EXPECT_EQ(bytes.substr(0, 8), "DGFFDG10");
  EXPECT_EQ(static_cast<uint8_t>(bytes[8]), 3);
  // The offsets follow from the sizes: 8 magic bytes and the resolution put the cells at 9, and 18
  // x 16 cells put the substitutions at 297. Those take 18 x 16 x 3 = 864 bytes, so the random
  // settings start at 1161.
  EXPECT_EQ(static_cast<uint8_t>(bytes[9 + 17 * 16 + 0]), 127);         // row 17, step 1
  EXPECT_EQ(static_cast<uint8_t>(bytes[9 + 16 * 16 + 4]), 90);          // row 16, step 5
  EXPECT_EQ(static_cast<uint8_t>(bytes[9 + 1 * 16 + 0]), 0xFF);          // empty cell
  EXPECT_EQ(static_cast<uint8_t>(bytes[297 + 16 * 48 + 4 * 3 + 0]), 50);  // percentage
  EXPECT_EQ(static_cast<uint8_t>(bytes[297 + 16 * 48 + 4 * 3 + 1]), 17);  // drum number - 1
  EXPECT_EQ(static_cast<uint8_t>(bytes[297 + 16 * 48 + 4 * 3 + 2]), 64);
  // As a 16-bit number -30 is 0xFFE2, stored low byte first.
  EXPECT_EQ(static_cast<uint8_t>(bytes[1161]), 0xE2);  // -30 little-endian
  EXPECT_EQ(static_cast<uint8_t>(bytes[1162]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1163]), 45);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1165]), 20);

  const std::string path = dir + "groove.DG";
  test::WriteFileBytes(path, bytes);
  ASSERT_TRUE(ReadDrumGridFile(path));
  EXPECT_EQ(DrumGridVars.GridResolution, 3);
  EXPECT_EQ(DrumGridVars.GridRandomParams.MinStartTimeOffset, -30);
  const std::string copy = dir + "copy.DG";
  ASSERT_TRUE(WriteDrumGridFile(copy));
  // Comparing the whole file covers the fields that are not checked one by one.
  EXPECT_EQ(test::ReadFileBytes(copy), bytes);
  EXPECT_TRUE(g_gridErrors.empty());

  // The fill command's copy of the resolution is separate from the editor's.
  DrumGridVars.FillResolution = 4;
  // Both copies start at 4 and the file holds 3, so a read that touched the wrong one would be
  // noticed.
  DrumGridVars.GridResolution = 4;
  ASSERT_TRUE(ReadFillDrumGrid(path));
  EXPECT_EQ(DrumGridVars.FillResolution, 3);
  EXPECT_EQ(DrumGridVars.GridResolution, 4);
}

TEST_F(DrumGrid, BadFileLoadsNothingAndSaysSo) {
  const std::string good = SampleBytes();
  // Each case damages a single spot of a good file. A changed byte has to break one range rule: a
  // resolution is 3 or 4, a cell is -1 to 127, a stored drum number is at most 17 and offsets stay
  // within 120 ticks. Clearing byte 1162 turns 0xFFE2 into 0x00E2, which makes the minimum offset
  // +226.
  struct Case {
    const char* Name;
    size_t At;  // byte changed; npos: the file is cut instead
    uint8_t Value;
    // Used only by the cases that cut the file.
    size_t Length;
  } cases[] = {
      {"short", std::string::npos, 0, 1165},
      {"only the magic", std::string::npos, 0, 8},
      {"magic", 3, 'X', 0},
      {"resolution 2", 8, 2, 0},
      {"resolution 5", 8, 5, 0},
      {"cell -2", 9 + 40, 0xFE, 0},
      {"cell -128", 9 + 287, 0x80, 0},
      {"percentage 101", 297 + 0, 101, 0},
      {"substitute drum 19", 297 + 1, 18, 0},
      {"substitute velocity 128", 297 + 2, 128, 0},
      {"min offset -121", 1161, 0x87, 0},
      {"min offset positive", 1162, 0x00, 0},
      {"max offset 121", 1163, 121, 0},
      {"velocity percentage 101", 1165, 101, 0},
  };
  for (const Case& c : cases) {
    ClearDrumGrid();
    // These values differ from those in the file, so a partial load would be visible even if the
    // function returned false.
    DrumGridVars.DrumGridCells[5][5] = 77;
    DrumGridVars.GridResolution = 4;
    DrumGridVars.GridRandomParams = {-1, 1, 1};
    std::string bytes = good;
    if (c.At == std::string::npos) bytes.resize(c.Length);
    else bytes[c.At] = static_cast<char>(c.Value);
    const std::string path = dir + "bad.DG";
    test::WriteFileBytes(path, bytes);
    g_gridErrors.clear();
    EXPECT_FALSE(ReadDrumGridFile(path)) << c.Name;
    EXPECT_EQ(g_gridErrors.size(), 1u) << c.Name;
    EXPECT_EQ(DrumGridVars.DrumGridCells[5][5], 77) << c.Name;
    // The file has 127 in this cell, so -1 shows that no cells were copied before the bad byte was
    // found.
    EXPECT_EQ(DrumGridVars.DrumGridCells[17][0], -1) << c.Name;
    EXPECT_EQ(DrumGridVars.GridResolution, 4) << c.Name;
    EXPECT_EQ(DrumGridVars.GridRandomParams.MinStartTimeOffset, -1) << c.Name;
  }
  g_gridErrors.clear();
  // A file that cannot be opened is reported the same way, with one message.
  EXPECT_FALSE(ReadDrumGridFile(dir + "missing.DG"));
  EXPECT_EQ(g_gridErrors.size(), 1u);
}

TEST_F(DrumGrid, PatternListComesFromTheListFileUntilRefresh) {
  // The folder is a global that later tests use too, so it is restored at the end.
  const std::string saved = ProgramFolder;
  ProgramFolder = dir;
  const std::string drums = dir + "MidiDrums/";
  ::mkdir(drums.c_str(), 0755);
  // The content is no valid grid, so the list can only go by the extension. Upper and lower case
  // both count, and notes.txt is left out.
  for (const char* n : {"b.DG", "a.dp", "c.dg", "notes.txt"}) test::WriteFileBytes(drums + n, "x");
  LoadDrumPatternList(false);
  EXPECT_EQ(DrumGridVars.DrumPatternList, (std::vector<std::string>{drums + "a.dp", drums + "b.DG", drums + "c.dg"}));
  EXPECT_EQ(test::ReadFileBytes(dir + "DRUMSLIST.TXT"), drums + "a.dp\n" + drums + "b.DG\n" + drums + "c.dg\n");
  // Positions count from 1. Among the grids alone b.DG is 1 and c.dg is 2, while in the whole list
  // c.dg is 3. The name matches in spite of its different case.
  EXPECT_EQ(DrumListIndexOf(drums + "C.DG", true), 2);   // second grid
  EXPECT_EQ(DrumListIndexOf(drums + "c.dg", false), 3);
  EXPECT_EQ(DrumListIndexOf(drums + "a.dp", true), 1);   // not a grid: whole-list position
  // An unknown name falls back to position 1.
  EXPECT_EQ(DrumListIndexOf(drums + "none.DG", true), 1);
  EXPECT_EQ(DrumListGridEntry(2), 3);
  // There are only two grids, so asking for the fifth gives entry 1.
  EXPECT_EQ(DrumListGridEntry(5), 1);

  // A new file is not seen until the list is rebuilt.
  test::WriteFileBytes(drums + "d.DG", "x");
  LoadDrumPatternList(false);
  EXPECT_EQ(DrumGridVars.DrumPatternList.size(), 3u);
  LoadDrumPatternList(true);
  EXPECT_EQ(DrumGridVars.DrumPatternList.size(), 4u);

  // An empty folder leaves the list empty and writes no list file.
  const std::string empty = test::MakeTempDir("dge");
  ProgramFolder = empty;
  LoadDrumPatternList(false);
  EXPECT_TRUE(DrumGridVars.DrumPatternList.empty());
  struct stat st {};
  // A failing stat means that the file does not exist.
  EXPECT_NE(::stat((empty + "DRUMSLIST.TXT").c_str(), &st), 0);
  ProgramFolder = saved;
}

TEST_F(DrumGrid, CleanupErasesOnlyEqualDuplicatesByBareNames) {
  const std::string saved = ProgramFolder;
  ProgramFolder = dir;
  const std::string drums = dir + "MidiDrums/";
  ::mkdir(drums.c_str(), 0755);
  const auto make = [&](const std::string& path, const std::string& bytes) {
    test::WriteFileBytes(path, bytes);
    // Every file made here gets the same modification time, so the pairs differ only in name and
    // content.
    utimbuf t{1000000, 1000000};
    ::utime(path.c_str(), &t);
  };
  make(drums + "ROCK1.DP", "same");
  make(drums + "Rock Beat One.DP", "same");
  make(drums + "JAZZ.DP", "one");
  make(drums + "Jazz Swing.DP", "other");  // size differs
  make(dir + "outside.DP", "same");         // named with a folder part: never touched
  // The two name lists pair up line by line. The third pair has equal content, so only the folder
  // part in the old name keeps that file from being erased.
  test::WriteFileBytes(dir + "OLDDRUMNAMES.TXT", "ROCK1.DP\nJAZZ.DP\n../outside.DP\n");
  test::WriteFileBytes(dir + "NEWDRUMNAMES.TXT", "Rock Beat One.DP\nJazz Swing.DP\nRock Beat One.DP\n");
  // Answers yes to any question, so a file that survives was spared by the comparison and not by
  // the user.
  UiServices.AskYesNo = [](const std::string&) { return true; };
  CleanupDrumPatternFiles();
  UiServices.AskYesNo = nullptr;
  struct stat st {};
  EXPECT_NE(::stat((drums + "ROCK1.DP").c_str(), &st), 0);
  EXPECT_EQ(::stat((drums + "Rock Beat One.DP").c_str(), &st), 0);
  // The sizes are 3 and 5 bytes, so the old file is no duplicate and stays.
  EXPECT_EQ(::stat((drums + "JAZZ.DP").c_str(), &st), 0);
  EXPECT_EQ(::stat((dir + "outside.DP").c_str(), &st), 0);
  ProgramFolder = saved;
}

// The numerator counts quarter notes: a pattern is numerator quarters long and
// has min(16, 4 x numerator) columns, whatever the denominator.
TEST_F(DrumGrid, RenderCountsTheNumeratorInQuarterNotes) {
  // Every column of the bass drum row at velocity 100.
  for (int s = 0; s < kDrumSteps; ++s) DrumGridVars.DrumGridCells[17][s] = 100;
  // In 6/8 the pattern lasts 6 x 120 = 720 ticks but has only 16 columns, which end at tick 480,
  // so the rest is silent. In 3/4 there are 12 columns in 360 ticks.
  struct Case {
    const char* Name;
    int Numerator;
    int Resolution;
    size_t NotesPerPattern;
    int32_t Period;
  } cases[] = {
      {"4/4", 4, 4, 16, 480}, {"3/4", 3, 4, 12, 360}, {"6/8", 6, 4, 16, 720},
      {"2/2", 2, 4, 8, 240},  {"4/4 triplets", 4, 3, 16, 480}, {"3/4 triplets", 3, 3, 12, 360},
  };
  for (const Case& c : cases) {
    // Without this the notes of the previous case would be counted again.
    ResetEventLists();
    DrumGridVars.FillResolution = static_cast<uint8_t>(c.Resolution);
    Song.TrackVars->CurrentTrack = 2;
    // The range covers exactly four patterns, and its end is the last tick included.
    const int32_t written = RenderDrumGrid(0, 4, 4 * c.Period - 1, c.Numerator);
    const auto notes = Notes(2);
    EXPECT_EQ(static_cast<size_t>(written), notes.size()) << c.Name;
    ASSERT_EQ(notes.size(), 4 * c.NotesPerPattern) << c.Name;
    std::map<int32_t, int> perPattern;
    for (const auto& [t, note] : notes) {
      EXPECT_EQ(note, 36) << c.Name;
      // Dividing the time by the period gives the pattern's index, which shows that no pattern
      // spills into the next.
      ++perPattern[t / c.Period];
    }
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(perPattern[b], static_cast<int>(c.NotesPerPattern)) << c.Name << " pattern " << b + 1;
      // Each pattern's first note sits exactly on its start, so no drift builds up over the
      // repeats.
      EXPECT_EQ(notes[b * c.NotesPerPattern].first, b * c.Period) << c.Name;
    }
    // At resolution 3 the fourth column of a group sounds with the third.
    if (c.Resolution == 3) {
      // Columns 3 and 4 both fall on tick 80, so the note count stays the same as at resolution 4.
      EXPECT_EQ(notes[2].first, notes[3].first) << c.Name;
    }
  }
}

TEST_F(DrumGrid, RenderStopsAtTheLimitAndSubstitutesByPercentage) {
  DrumGridVars.DrumGridCells[17][0] = 100;   // bass drum on 1
  DrumGridVars.DrumGridCells[16][4] = 90;    // snare on 2, always replaced by the crash (drum 8)
  DrumGridVars.DrumGridSubstitutions[16][4][0] = 100;
  // The drum number is stored from 0, so 7 is drum 8, which plays note 49.
  DrumGridVars.DrumGridSubstitutions[16][4][1] = 7;
  DrumGridVars.DrumGridSubstitutions[16][4][2] = 55;
  DrumGridVars.DrumGridCells[15][8] = 80;    // hi-hat on 3, never replaced (0 %)
  Song.TrackVars->CurrentTrack = 3;
  // The seed makes the run repeatable, though percentages of 0 and 100 leave nothing to chance.
  SeedDrumRandom(7);
  // The last tick is 719, so the second bar's hi-hat at 720 is dropped while its snare at 600
  // stays.
  RenderDrumGrid(0, 2, 480 + 239, 4);  // the second bar is cut after beat 2
  std::vector<std::tuple<int32_t, int, int>> got;
  for (EvPntr e = Song.TrackEventHeads[3]; e; e = e == Song.TrackEventTails[3] ? nullptr : e->next)
    got.emplace_back(e->TimeStamp, e->ByteB, e->ByteC);
  const std::vector<std::tuple<int32_t, int, int>> want = {
      {0, 36, 100}, {120, 49, 55}, {240, 42, 80}, {480, 36, 100}, {600, 49, 55}};
  EXPECT_EQ(got, want);
  for (EvPntr e = Song.TrackEventHeads[3]; e; e = e == Song.TrackEventTails[3] ? nullptr : e->next) {
    // Note-on for MIDI channel 10, the drum channel.
    EXPECT_EQ(e->EventType, 0x99);
    EXPECT_EQ(e->Dur, 20);
  }
  EXPECT_EQ(Song.TrackVars->PlayState[3], 2);
}

TEST(DrumPatternRepeats, RoundUpAndAtLeastOnce) {
  struct Case {
    // The division rounds up: 1920 / 720 gives 3 and 1920 / 1919 gives 2. A pattern longer than
    // the range still counts once, and a length of 0 gives 1 instead of a division by zero.
    int32_t Range, Pattern, Repeats;
  } cases[] = {{4 * 480, 720, 3}, {4 * 480, 480, 4}, {480, 1920, 1}, {4 * 480, 1919, 2}, {100, 0, 1}};
  for (const Case& c : cases) EXPECT_EQ(DrumPatternRepeats(c.Range, c.Pattern), c.Repeats) << c.Range << "/" << c.Pattern;
}

TEST_F(DrumGrid, RandomTimesStayInOrderAndVelocitiesInRange) {
  for (int r = 0; r < kDrumRows; ++r)
    for (int s = 0; s < kDrumSteps; ++s) DrumGridVars.DrumGridCells[r][s] = 127;
  // The widest settings allowed. An offset of 120 ticks spans four columns, so neighbouring notes
  // can easily change places before they are put in the list.
  DrumGridVars.FillRandomParams = {-120, 120, 100};
  Song.TrackVars->CurrentTrack = 4;
  for (uint32_t seed : {1u, 2u, 3u}) {
    // Starts each seed with an empty track, otherwise the order check would run over the earlier
    // notes too.
    ResetEventLists();
    SeedDrumRandom(seed);
    RenderDrumGrid(0, 2, 959, 4);
    // Starting at -1 also demands that the first note is not moved before tick 0.
    int32_t previous = -1;
    for (EvPntr e = Song.TrackEventHeads[4]; e; e = e == Song.TrackEventTails[4] ? nullptr : e->next) {
      EXPECT_GE(e->TimeStamp, previous);
      // A note-on with velocity 0 means note-off in MIDI, so the random change must not go below
      // 1.
      EXPECT_GE(e->ByteC, 1);
      EXPECT_LE(e->ByteC, 127);
      previous = e->TimeStamp;
    }
  }
}

}  // namespace
}  // namespace vx
