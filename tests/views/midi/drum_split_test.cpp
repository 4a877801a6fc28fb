/*
 * Checks how a drum track is split into one track per sound or per custom row, how the split
 * settings are parsed and stored, and how notes are remapped to another drum kit. Split tests put
 * events on track 1, which is current, let SplitTrackNotes move them and read the target tracks
 * back. A custom split first needs PrepareCustomSplitMap, which turns the rows into a map from
 * note to track. The settings are global, so the fixture clears them along with the song.
 */
#include "views/midi/drum_split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/song_texts.h"
#include "core/ui_services.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "songfiles/small_files.h"
#include "tests/support/test_home.h"
#include "views/midi/drum_remap.h"

namespace vx {
namespace {

// Receives both error boxes and plain message boxes, so an empty list proves that nothing at all
// was shown.
std::vector<std::string> g_splitErrors;

class DrumSplit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetEventLists();
    Song.TempoVars->PPQ = 120;
    // Names have to be empty because a split names only unnamed target tracks; a name left by
    // another test would change the result.
    for (auto& n : TrackNames) n.clear();
    for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->TrackType[t] = 1;
    std::memset(DrumSplitVars.SplitNoteSets, 0, sizeof DrumSplitVars.SplitNoteSets);
    std::memset(DrumSplitVars.SplitHardTracks, 0, sizeof DrumSplitVars.SplitHardTracks);
    std::memset(DrumSplitVars.SplitAutoTracks, 0, sizeof DrumSplitVars.SplitAutoTracks);
    std::memset(DrumSplitVars.SplitMap, 0, sizeof DrumSplitVars.SplitMap);
    DrumSplitVars.SplitWriteEmpty = 0;
    g_splitErrors.clear();
    UiServices.ErrorBox = [](const std::string& text, const std::string&) { g_splitErrors.push_back(text); };
    UiServices.OKBox = [](const std::string& text) { g_splitErrors.push_back(text); };
    Song.TrackVars->CurrentTrack = 1;
  }
  void TearDown() override {
    UiServices.ErrorBox = nullptr;
    UiServices.OKBox = nullptr;
  }

  // Track 1: a bar of drums (36, 38, 42) and a controller and a program change.
  static void DrumTrack() {
    // Each round adds the three sounds a quarter note apart, which gives 12 notes, four per sound.
    // With the controller and the program change the track holds 14 events.
    for (int i = 0; i < 4; ++i) {
      InsertEvent(1, 0x99, 36, 100, i * 480, 20, false);
      InsertEvent(1, 0x99, 38, 90, i * 480 + 120, 20, false);
      InsertEvent(1, 0x99, 42, 80, i * 480 + 240, 20, false);
    }
    InsertEvent(1, 0xB9, 7, 100, 0, 0, false);
    InsertEvent(1, 0xC9, 0, 0, 0, 0, false);
  }
  // Note-ons appear as their note number and other events as their negated status byte, so one
  // list can show both without confusion.
  static std::vector<int> NotesOf(int track) {
    std::vector<int> out;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      out.push_back((e->EventType & 0xF0) == 0x90 ? e->ByteB : -e->EventType);
    return out;
  }
};

TEST_F(DrumSplit, AutoSplitGivesEachDrumItsOwnEmptyTrack) {
  DrumTrack();
  InsertEvent(3, 0x90, 60, 100, 0, 10, false);  // track 3 is taken: 36, 38, 42 go to 2, 4, 5
  EXPECT_TRUE(SplitTrackNotes(true, false));
  EXPECT_EQ(NotesOf(2), (std::vector<int>{36, 36, 36, 36}));
  EXPECT_EQ(NotesOf(4), (std::vector<int>{38, 38, 38, 38}));
  EXPECT_EQ(NotesOf(5), (std::vector<int>{42, 42, 42, 42}));
  std::vector<int> rest = NotesOf(1);  // only note-ons move
  // Both events sit at tick 0 and their order is not what is tested, so they are sorted first.
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<int>{-0xC9, -0xB9}));
  EXPECT_EQ(TrackNames[2], "Bass Drum 1");
  EXPECT_EQ(TrackNames[4], "Acoustic Snare");
  EXPECT_EQ(TrackNames[5], "Closed Hi-Hat");
  EXPECT_EQ(Song.TrackVars->EventCount[1], 2);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 4);
  // Two events left on track 1, twelve moved and the one on track 3: moving must neither lose nor
  // copy events.
  EXPECT_EQ(TotalEventCount, 2 + 12 + 1);
  EXPECT_EQ(Song.TrackVars->PlayState[2], 2);
  EXPECT_TRUE(g_splitErrors.empty());
}

TEST_F(DrumSplit, AutoSplitOutOfTracksSaysSoAndKeepsTheRest) {
  DrumTrack();
  // With a single free track only the lowest note, 36, finds a place.
  for (int t = 2; t <= kSongTrackCount; ++t)
    if (t != 47) InsertEvent(t, 0x90, 60, 100, 0, 10, false);  // only track 47 is empty
  SplitTrackNotes(true, false);
  EXPECT_EQ(NotesOf(47), (std::vector<int>{36, 36, 36, 36}));
  ASSERT_EQ(g_splitErrors.size(), 1u);
  // Only part of the text is compared, so the rest of the message can change freely.
  EXPECT_NE(g_splitErrors[0].find("Ran out of new tracks"), std::string::npos);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 2 + 8);  // the snares and hi-hats stay
}

TEST_F(DrumSplit, CustomRowsUseEmptyTracksInTurnAndHardTracks) {
  DrumTrack();
  InsertEvent(1, 0x99, 49, 100, 1900, 20, false);
  TrackNames[9] = "My crash";
  // Row 1: 36 and 38 -> next empty track (2); row 2: 70 (absent) -> would take 3;
  // row 3: 42 -> next empty; row 4: 49 -> hard track 9 (keeps its name).
  DrumSplitVars.SplitNoteSets[0][36] = DrumSplitVars.SplitNoteSets[0][38] = 1;
  DrumSplitVars.SplitNoteSets[1][70] = 1;
  DrumSplitVars.SplitNoteSets[2][42] = 1;
  DrumSplitVars.SplitNoteSets[3][49] = 1;
  DrumSplitVars.SplitHardTracks[3] = 9;
  DrumSplitVars.SplitAutoMode = false;

  // Without "write empty" the absent row leaves its track to the next row.
  PrepareCustomSplitMap();
  EXPECT_EQ(DrumSplitVars.SplitMap[36], 2);
  EXPECT_EQ(DrumSplitVars.SplitMap[38], 2);
  // A 0 in the map means that the note has no target track. Row 2 finds no note 70 in the song, so
  // track 3 is free for note 42.
  EXPECT_EQ(DrumSplitVars.SplitMap[70], 0);
  EXPECT_EQ(DrumSplitVars.SplitMap[42], 3);
  EXPECT_EQ(DrumSplitVars.SplitMap[49], 9);
  EXPECT_TRUE(SplitTrackNotes(false, true));
  EXPECT_TRUE(SplitTrackNotes(false, false));
  // Two sounds that share a track stay in time order: 36 at 0, 38 at 120, 36 at 480 and so on.
  EXPECT_EQ(NotesOf(2), (std::vector<int>{36, 38, 36, 38, 36, 38, 36, 38}));
  EXPECT_EQ(NotesOf(3), (std::vector<int>{42, 42, 42, 42}));
  EXPECT_EQ(NotesOf(9), (std::vector<int>{49}));
  // A track that takes several sounds gets their names joined by commas.
  EXPECT_EQ(TrackNames[2], "Bass Drum 1,Acoustic Snare");
  EXPECT_EQ(TrackNames[9], "My crash");
  EXPECT_EQ(Song.TrackVars->Channel[2], 10);
}

TEST_F(DrumSplit, MapFromRowsLaterRowWinsAndWriteEmptyKeepsTheAutoTracks) {
  DrumSplitVars.SplitNoteSets[0][36] = 1;
  DrumSplitVars.SplitNoteSets[1][36] = 1;
  DrumSplitVars.SplitAutoTracks[0] = 2;
  DrumSplitVars.SplitAutoTracks[1] = 3;
  BuildSplitMapFromRows();
  // Rows are applied in order and both claim note 36, so track 3 from the second row replaces
  // track 2.
  EXPECT_EQ(DrumSplitVars.SplitMap[36], 3);
  // With "write empty" the prepared map is the one built from the rows.
  DrumSplitVars.SplitWriteEmpty = 1;
  DrumSplitVars.SplitAutoMode = false;
  PrepareCustomSplitMap();
  // The song has no note 36 at all, yet the entry stays, because empty rows keep their tracks in
  // this mode.
  EXPECT_EQ(DrumSplitVars.SplitMap[36], 3);
}

TEST_F(DrumSplit, NoteListsReadUpToTheFirstBadPiece) {
  // Reading stops at the first piece that is empty, no number or above 127, and keeps what came
  // before. Thus 36,x,42 gives only 36. Spaces around a number are ignored.
  struct Case {
    const char* Text;
    std::vector<int> Notes;
  } cases[] = {{"36,38, 42", {36, 38, 42}}, {"36,x,42", {36}},  {"200,36", {36}},
               {"", {}},                    {"36,,38", {36}},   {" 7 ", {7}}};
  for (const Case& c : cases) EXPECT_EQ(ParseSplitNoteList(c.Text), c.Notes) << c.Text;
  uint8_t set[128] = {};
  set[42] = set[36] = 1;
  // The text lists the notes in ascending order, whatever the order in which they were set.
  EXPECT_EQ(SplitNoteListText(set), "36,42");
  EXPECT_EQ(SoundNameOfNote(35), "Ac.Bass Drum");
  EXPECT_EQ(SoundNameOfNote(87), "Open Surdo");
  // Note 87 is the last one with a name, so 88 must give an empty text.
  EXPECT_TRUE(DrumNoteName(88).empty());
}

TEST_F(DrumSplit, PresetRoundTripAndBadMagic) {
  DrumSplitVars.SplitNoteSets[0][36] = 1;
  // The last note of the last row lands at 16 + 47 x 128 + 127 = 6159, directly before the
  // automatic tracks at 6160. Two tables of 48 bytes then lead to 6208 and 6256.
  DrumSplitVars.SplitNoteSets[47][127] = 1;
  DrumSplitVars.SplitAutoTracks[5] = 7;
  DrumSplitVars.SplitHardTracks[2] = 12;
  DrumSplitVars.SplitWriteEmpty = 1;
  const std::string bytes = SplitPresetBytes();
  ASSERT_EQ(bytes.size(), kSplitPresetSize);
  // The length has to be given, because a plain literal would end at its first zero byte.
  EXPECT_EQ(bytes.substr(0, 4), std::string("S\0C\0", 4));
  EXPECT_EQ(static_cast<uint8_t>(bytes[16 + 36]), 1);
  EXPECT_EQ(static_cast<uint8_t>(bytes[16 + 47 * 128 + 127]), 1);
  EXPECT_EQ(static_cast<uint8_t>(bytes[6160 + 5]), 7);
  EXPECT_EQ(static_cast<uint8_t>(bytes[6208 + 2]), 12);
  EXPECT_EQ(static_cast<uint8_t>(bytes[6256]), 1);

  const std::string dir = test::MakeTempDir("css");
  ASSERT_TRUE(WriteSplitPresetFile(dir + "mine.CSS"));
  EXPECT_EQ(test::ReadFileBytes(dir + "mine.CSS"), bytes);
  // Clears part of what was saved, so that the comparison after loading cannot pass on values
  // still in memory.
  std::memset(DrumSplitVars.SplitNoteSets, 0, sizeof DrumSplitVars.SplitNoteSets);
  DrumSplitVars.SplitHardTracks[2] = 0;
  ASSERT_TRUE(LoadSplitPresetFile(dir + "mine.CSS"));
  EXPECT_EQ(SplitPresetBytes(), bytes);

  // One file has a wrong start but full length, the other a good start but ends inside the note
  // sets.
  for (const std::string& bad : {std::string("SCS_0101") + bytes.substr(8), bytes.substr(0, 6000)}) {
    test::WriteFileBytes(dir + "bad.CSS", bad);
    // The good file holds 12 here, so a 5 that survives shows that the settings were not touched.
    DrumSplitVars.SplitHardTracks[2] = 5;
    g_splitErrors.clear();
    EXPECT_FALSE(LoadSplitPresetFile(dir + "bad.CSS"));
    EXPECT_EQ(g_splitErrors.size(), 1u);
    EXPECT_EQ(DrumSplitVars.SplitHardTracks[2], 5);
  }
}

TEST_F(DrumSplit, RemapTranslatesEveryChannelButNeverNoteZero) {
  for (int i = 0; i < 128; ++i) {
    // The note map mirrors the range, so 36 becomes 91. Note 0 would become 127, which makes it
    // visible that it is left alone.
    SmallFilesVars.DrumKitNoteMap[i] = static_cast<uint8_t>(127 - i);
    // Each patch moves up by one and 127 wraps to 0, so 5 becomes 6 and the track's own 10 becomes
    // 11.
    SmallFilesVars.DrumKitPatchMap[i] = static_cast<uint8_t>((i + 1) & 0x7F);
  }
  // One note for each of the 16 channels, because remapping is not limited to the drum channel.
  for (int ch = 0; ch < 16; ++ch) InsertEvent(2, static_cast<uint8_t>(0x90 | ch), 36, 100, ch * 10, 5, false);
  InsertEvent(2, 0x99, 0, 100, 500, 5, false);
  InsertEvent(2, 0xC3, 5, 0, 600, 0, false);
  InsertEvent(4, 0x99, 36, 100, 0, 5, false);  // not selected: untouched
  Song.TrackVars->Patch[2] = 10;
  Song.TrackVars->CurrentTrack = 2;
  Song.SongModified = false;
  RemapSelectedTracks(true, true);
  std::vector<int> notes;
  for (EvPntr e = Song.TrackEventHeads[2]; e; e = e == Song.TrackEventTails[2] ? nullptr : e->next) notes.push_back(e->ByteB);
  // Sixteen remapped notes, then the unchanged note 0, then the program change, whose patch number
  // sits in the same byte as a note number.
  std::vector<int> want(16, 91);
  want.push_back(0);
  want.push_back(6);
  EXPECT_EQ(notes, want);
  EXPECT_EQ(Song.TrackVars->Patch[2], 11);
  EXPECT_EQ(Song.TrackEventHeads[4]->ByteB, 36);
  EXPECT_TRUE(Song.SongModified);
}

}  // namespace
}  // namespace vx
