// Generated-track files into a track: conversion, lead-in, placement, part
// filter, lengths beyond 16 bits, the order of records at one tick, the riff
// chooser's survey, and the melody and multi-part helpers.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "accompaniment/trk_file.h"
#include "accompaniment/trk_import.h"
#include "accompaniment/trk_parts.h"
#include "core/dialog_globals.h"
#include "core/note_names.h"
#include "song/event_list.h"
#include "tests/song/event_list_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Tests the import of 12-byte track records into the song's event lists and the export of melody
// tracks as request lines. Most tests build records with TrkNote, write them through File, run
// ImportTrkFile into a track slot and read the result back with Events or EventCount. Record times
// count 120 ticks to a quarter note, so at the fixture's PPQ of 120 they equal song ticks, and
// tests of scaling raise PPQ first. The import also reads global flags and ranges, which is why
// SetUp puts the flags back before each test.
TTrkRecord TrkNote(int32_t time, uint8_t note, uint16_t duration, uint8_t part = 0) {
  TTrkRecord r;
  r.Time = time;
  r.Status = 0x90;
  r.Data1 = note;
  r.Data2 = 100;
  r.Part = part;
  r.Duration = duration;
  return r;
}

class TrkImportTest : public test::EventListTest {
 protected:
  // The import mode flags are globals, so a value left by an earlier test would change which
  // records come in. FromValue and ThruValue are not reset here; a test that turns on a range or
  // riff mode sets them itself.
  void SetUp() override {
    EventListTest::SetUp();
    dir = test::MakeTempDir("trk");
    Song.TempoVars->PPQ = 120;
    PartialGenerationFlag = BarRangeGeneration = RiffChooserMode = RiffSurveyPass = false;
    BarNumberOffset = 0;
  }
  void TearDown() override {
    Song.TempoVars->PPQ = 120;
    EventListTest::TearDown();
  }
  // The default name is reused, so a second call in the same test overwrites the first file.
  // EXPECT_TRUE is used because the ASSERT macros cannot stand in a function that returns a value.
  std::string File(const std::vector<TTrkRecord>& records, const std::string& name = "part.TRK") {
    const std::string path = dir + name;
    EXPECT_TRUE(WriteTrkFile(path, records));
    return path;
  }
  // Returns copies of the records, in list order. The walk ends at the slot's tail and does not
  // follow the tail's next pointer; an empty slot has a null head and gives an empty vector.
  static std::vector<EvRec> Events(int slot) {
    std::vector<EvRec> out;
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) out.push_back(*e);
    return out;
  }
  std::string dir;
};

TEST_F(TrkImportTest, WholeRecordsOnly) {
  // A record is 12 bytes. The 13-byte file therefore yields one event and drops the odd byte,
  // while the 11-byte file yields none.
  std::vector<uint8_t> bytes(12);
  EncodeTrkRecord(TrkNote(0, 60, 10), bytes.data());
  test::WriteFileBytes(dir + "13.TRK", std::string(bytes.begin(), bytes.end()) + "x");
  test::WriteFileBytes(dir + "11.TRK", std::string(bytes.begin(), bytes.begin() + 11));
  ImportTrkFile(dir + "13.TRK", 1, 0, 0, 1 << 30, 0, false, -1);
  ImportTrkFile(dir + "11.TRK", 2, 0, 0, 1 << 30, 0, false, -1);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 1);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 0);
  EXPECT_TRUE(Song.SongModified);
}

TEST_F(TrkImportTest, TimesAndLengthsFollowTheSongResolution) {
  struct Case {
    int32_t ppq;
    int32_t tick;
    uint16_t dur;
  };
  // The factor is PPQ / 120: at 480 the record's time 240 becomes 960 and its length 60 becomes
  // 240, and at 120 both stay as they are.
  for (const Case& c : {Case{480, 960, 240}, Case{120, 240, 60}}) {
    // Without this the second case would also find the first case's event in track 1.
    ResetEventLists();
    Song.TempoVars->PPQ = c.ppq;
    ImportTrkFile(File({TrkNote(240, 60, 60)}), 1, 0, 0, 1 << 30, 0, false, -1);
    const std::vector<EvRec> e = Events(1);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].TimeStamp, c.tick) << c.ppq;
    EXPECT_EQ(e[0].Dur, c.dur) << c.ppq;
  }
}

// A length that does not fit the event's 16 bits is held at the longest one.
TEST_F(TrkImportTest, LongNotesAreHeldAtTheLongestLength) {
  // The factor is 8 here, so 10000 becomes 80000, more than the 65535 a uint16_t can hold.
  Song.TempoVars->PPQ = 960;
  ImportTrkFile(File({TrkNote(0, 60, 10000)}), 1, 0, 0, 1 << 30, 0, false, -1);
  ASSERT_EQ(Events(1).size(), 1u);
  EXPECT_EQ(Events(1)[0].Dur, 65535);
}

// Times the song's 32 bits cannot hold at a fine resolution are held at the
// limit, so that a record far out lies past every range instead of turning
// into another time.
TEST_F(TrkImportTest, TimesBeyondTheSongsRangeAreHeldAtTheLimit) {
  // 1200000000 x 8 is 9.6 billion, so the product needs more than 32 bits before it is limited.
  EXPECT_EQ(TrkTicksToSong(INT32_MAX, 960), INT32_MAX);
  EXPECT_EQ(TrkTicksToSong(INT32_MIN, 960), INT32_MIN);
  EXPECT_EQ(TrkTicksToSong(1200000000, 960), INT32_MAX);
  Song.TempoVars->PPQ = 960;
  // The first record is held at INT32_MAX and still stays out although the limit passed is
  // INT32_MAX, so that limit is exclusive. The second is held at INT32_MIN, before the start. Only
  // tick 240 comes in, at 240 x 8 = 1920.
  ImportTrkFile(File({TrkNote(INT32_MAX, 61, 10), TrkNote(-2000000000, 62, 10), TrkNote(240, 60, 10)}), 1, 0, 0,
                INT32_MAX, 0, false, -1);
  const std::vector<EvRec> e = Events(1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].TimeStamp, 1920);
  EXPECT_EQ(e[0].ByteB, 60);
}

TEST_F(TrkImportTest, LeadInBarsAreDroppedAndTheRestMovesForward) {
  // Two lead-in bars of 480 ticks end at 960. The note at 959 is dropped, the one at 960 lands on
  // tick 0 and the one at 1080 on 120.
  ImportTrkFile(File({TrkNote(0, 36, 30), TrkNote(959, 37, 30), TrkNote(960, 60, 120), TrkNote(1080, 62, 120)}), 1, 0, 0,
                1 << 30, 2, false, -1);
  const std::vector<EvRec> e = Events(1);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].TimeStamp, 0);
  EXPECT_EQ(e[0].ByteB, 60);
  EXPECT_EQ(e[1].TimeStamp, 120);
}

TEST_F(TrkImportTest, PartFilterAndMultiPartHelpers) {
  const std::string path = File({TrkNote(0, 60, 10, 2), TrkNote(0, 64, 10, 0), TrkNote(10, 67, 10, 2), TrkNote(20, 70, 10, 1)});
  // Counting also fills the table that TrkPartTable and NextTrkPart read, so it has to come first.
  // The table keeps parts in order of first appearance.
  EXPECT_EQ(CountTrkParts(path), 3);
  EXPECT_EQ(TrkPartTable(), (std::vector<int>{2, 0, 1}));
  // NextTrkPart gives the smallest part above its argument, whatever the table's order, so
  // starting from -1 visits the parts in ascending order. 99999 means that none is left.
  EXPECT_EQ(NextTrkPart(-1), 0);
  EXPECT_EQ(NextTrkPart(0), 1);
  EXPECT_EQ(NextTrkPart(1), 2);
  EXPECT_EQ(NextTrkPart(2), 99999);
  // The last argument selects part 2; the other tests pass -1 to take every part.
  ImportTrkFile(path, 1, 0, 0, 1 << 30, 0, false, 2);
  const std::vector<EvRec> e = Events(1);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].ByteB, 60);
  EXPECT_EQ(e[1].ByteB, 67);
}

// More distinct parts than the old table held are all counted.
TEST_F(TrkImportTest, ManyPartsAreAllCounted) {
  std::vector<TTrkRecord> records;
  for (int p = 0; p < 30; ++p) records.push_back(TrkNote(p, 60, 1, static_cast<uint8_t>(p)));
  EXPECT_EQ(CountTrkParts(File(records)), 30);
  EXPECT_EQ(NextTrkPart(28), 29);
}

// Records of one tick keep their file order (the program before its note), and
// the import merges into events already in the track by time.
TEST_F(TrkImportTest, FileOrderAtOneTickAndMergingWithTheTrack) {
  // Ticks 100 and 300 lie between the imported 0, 200 and 400, so a correct merge has to weave the
  // two lists together. Appending would leave 50 and 51 in front.
  InsertEvent(1, 0x90, 50, 90, 100, 10, false);
  InsertEvent(1, 0x90, 51, 90, 300, 10, false);
  TTrkRecord program;
  program.Status = 0xC0;
  program.Data1 = 33;
  ImportTrkFile(File({program, TrkNote(0, 40, 10), TrkNote(200, 41, 10), TrkNote(400, 42, 10)}), 1, 0, 0, 1 << 30, 0, false, -1);
  std::vector<int> order;
  for (const EvRec& e : Events(1)) order.push_back(e.ByteB);
  EXPECT_EQ(order, (std::vector<int>{33, 40, 50, 41, 51, 42}));
  EXPECT_EQ(Song.TrackVars->EventCount[1], 6);
  // The last imported note lies after the old tail, so the tail pointer must move along with the
  // count.
  EXPECT_EQ(Song.TrackEventTails[1]->ByteB, 42);
}

TEST_F(TrkImportTest, PartialRangeAndRiffChooserMargins) {
  const std::string path = File({TrkNote(0, 60, 10), TrkNote(240, 62, 10), TrkNote(480, 64, 10), TrkNote(720, 65, 10)});
  PartialGenerationFlag = true;
  // Of the times 0, 240, 480 and 720 only 480 lies between 300 and 500.
  FromValue = 300;
  ThruValue = 500;
  ASSERT_TRUE(IsPartialImportRange());
  ImportTrkFile(path, 1, 0, 0, 1 << 30, 0, false, -1);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 1);
  // The riff chooser takes two quarter notes more on each side; From = Thru takes all.
  RiffChooserMode = true;
  // Two quarter notes are 240 ticks at this PPQ, which widens the range to 60 through 740 and lets
  // in 240, 480 and 720.
  ImportTrkFile(path, 2, 0, 0, 1 << 30, 0, false, -1);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 3);
  FromValue = ThruValue = 300;
  ImportTrkFile(path, 3, 0, 0, 1 << 30, 0, false, -1);
  EXPECT_EQ(Song.TrackVars->EventCount[3], 4);
  PartialGenerationFlag = false;
  EXPECT_FALSE(IsPartialImportRange());
}

TEST_F(TrkImportTest, SurveyCountsNotesWithoutImporting) {
  // With both flags set the import only writes a summary, and the file name picks the entry:
  // HNPianoMelody fills entry 6 and bass entry 1.
  RiffChooserMode = RiffSurveyPass = true;
  FromValue = ThruValue = 0;
  TTrkRecord controller;
  controller.Status = 0xB0;
  ImportTrkFile(File({controller}, "HNPianoMelody.TRK"), 1, 0, 0, 1 << 30, 0, false, -1);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 0);
  // rfind with position 0 can match only at the start, so this checks that the text begins with
  // the note count. The controller is not counted, and with no notes the text still names note
  // 127.
  EXPECT_EQ(TrkImp.RiffSurveyTexts[6].rfind("0 ", 0), 0u) << TrkImp.RiffSurveyTexts[6];
  EXPECT_NE(TrkImp.RiffSurveyTexts[6].find(NoteNameWithOctave(127)), std::string::npos);
  EXPECT_NE(TrkImp.RiffSurveyFiles[6].find("HNPianoMelody"), std::string::npos);
  // A note-on with velocity 0 is still counted, hence the 2 below.
  TTrkRecord silent = TrkNote(0, 50, 10);
  silent.Data2 = 0;
  ImportTrkFile(File({silent, TrkNote(10, 70, 10)}, "bass.TRK"), 1, 0, 0, 1 << 30, 0, false, -1);
  EXPECT_EQ(TrkImp.RiffSurveyTexts[1].rfind("2 ", 0), 0u) << TrkImp.RiffSurveyTexts[1];
  RiffChooserMode = RiffSurveyPass = false;
}

TEST_F(TrkImportTest, MelodyLinesCarryTheLeadIn) {
  // The fields begin with a number, the time, the status in decimal (0x90 is 144), the note and
  // the velocity; the length 120 is the last but one.
  EXPECT_EQ(FormatMelodyLine(5, TrkNote(960, 60, 120)), "M=5,960,144,60,100,0,120,0");
  // Both resolutions must give the same text, because times and lengths go out at 120 ticks to the
  // quarter. Tick 0 becomes 960 after two lead-in bars, and one quarter later becomes 1080.
  for (int32_t ppq : {120, 480}) {
    ResetEventLists();
    Song.TempoVars->PPQ = ppq;
    Song.TrackVars->TrackType[3] = 1;
    InsertEvent(3, 0x90, 60, 100, 0, static_cast<uint16_t>(ppq), false);
    InsertEvent(3, 0xB0, 7, 90, ppq, 0, false);
    std::vector<std::string> request;
    ASSERT_TRUE(ExportMelodyTrk(request, 3, 6, 0, true, 0));
    ASSERT_EQ(request.size(), 2u);
    EXPECT_EQ(request[0], "M=5,960,144,60,100,0,120,0") << ppq;
    EXPECT_EQ(request[1], "M=5,1080,176,7,90,0,0,0") << ppq;
  }
  // An audio track or an empty one sends nothing.
  std::vector<std::string> none;
  // Track 4 does hold a note, so it is its type that keeps it out. Both calls still return true:
  // nothing to send is not a failure.
  Song.TrackVars->TrackType[4] = 2;
  InsertEvent(4, 0x90, 60, 100, 0, 10, false);
  ASSERT_TRUE(ExportMelodyTrk(none, 4, 6, 0, true, 0));
  ASSERT_TRUE(ExportMelodyTrk(none, 5, 6, 0, true, 0));
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace vx
