#include <gtest/gtest.h>

#include "core/message_catalogue.h"
#include "core/song_file_io.h"
#include "core/input_state.h"
#include "core/ui_services.h"
#include "song/load_loss.h"
#include "tests/songfiles/smf_fixture.h"

namespace vx::test {
namespace {

using SmfReaderTest = SmfTest;

TEST_F(SmfReaderTest, BytesBeforeTheHeaderAreSkipped) {
  const std::string file = MThd(0, 1, 480) + MTrk(Ch(0, 0x90, 60, 100) + Ch(480, 0x80, 60, 0));
  ReadBytes("RIFF\x10\0\0\0RMIDdata" + file);
  ASSERT_EQ(SlotEvents(1).size(), 1u);
  EXPECT_EQ(SlotEvents(1)[0], (SlotEv{0x90, 0, 60, 100, 480}));
  EXPECT_TRUE(Boxes.empty());
}

// A file read into the clipboard (a drum pattern, a scrap) spans 0 to its own
// last event, whatever range an earlier copy left there.
TEST_F(SmfReaderTest, AScrapReadSpansItsOwnEventsAfterAnEarlierCopy) {
  const std::string file = MThd(0, 1, 480) + MTrk(Ch(0, 0x99, 36, 100) + Ch(240, 0x89, 36, 0) +
                                                       Ch(1660, 0x99, 38, 100) + Ch(240, 0x89, 38, 0));
  ClipboardFrom = ClipboardThru = 0;
  ReadBytes(file, "p.MID", false, true);
  const int32_t thru = ClipboardThru;
  ASSERT_GT(thru, 0);
  ASSERT_LT(thru, 4000);
  ClipboardFrom = 4000;
  ClipboardThru = 9999;
  ReadBytes(file, "p.MID", false, true);
  EXPECT_EQ(ClipboardFrom, 0);
  EXPECT_EQ(ClipboardThru, thru);
}

TEST_F(SmfReaderTest, TempoValuesBecomeBeatsPerMinute) {
  const struct {
    uint32_t Micros;
    double Bpm;
  } cases[] = {{500000, 120.0}, {250000, 240.0}, {600000, 100.0}, {0x07A120, 120.0}, {123456, 486.0}};
  for (const auto& c : cases) {
    ReadBytes(MThd(1, 1, 480) + MTrk(Tempo(0, c.Micros) + Tempo(960, c.Micros)));
    EXPECT_NEAR(TempoHead->Tempo, c.Bpm, 0.0051) << c.Micros;
    ASSERT_NE(TempoHead->next, nullptr);
    EXPECT_EQ(TempoHead->next->Time, 960);
  }
}

TEST_F(SmfReaderTest, NotesPairOldestFirstWithEitherNoteOffForm) {
  const std::string events = Ch(0, 0x90, 60, 100) + Ch(0, 0x90, 60, 90)  // two overlapping C's
                             + Ch(100, 0x80, 60, 64)                     // closes the first
                             + Ch(100, 0x90, 60, 0)                      // closes the second
                             + Ch(0, 0x80, 61, 0)                        // no open note: dropped
                             + Ch(0, 0x91, 62, 80) + Ch(70000, 0x81, 62, 0);  // longer than 65,535
  ReadBytes(MThd(0, 1, 480) + MTrk(events));
  const std::vector<SlotEv> expected = {{0x90, 0, 60, 100, 100}, {0x90, 0, 60, 90, 200}, {0x91, 200, 62, 80, 65535}};
  EXPECT_EQ(SlotEvents(1), expected);
}

TEST_F(SmfReaderTest, SysexAtOneTickShareOneBlock) {
  const std::string sx1 = VLQ(0) + "\xF0" + VLQ(3) + std::string("\x41\x10\xF7", 3);
  const std::string sx2 = VLQ(0) + "\xF0" + VLQ(2) + std::string("\x7E\xF7", 2);
  ReadBytes(MThd(0, 1, 480) + MTrk(sx1 + sx2 + Ch(10, 0x90, 60, 1) + Ch(10, 0x90, 60, 0)));
  const auto ev = SlotSongEvents(1);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].Type, kSysexEventType);
  EXPECT_EQ(ev[0].Data, std::string("\xF0\x41\x10\xF7\xF0\x7E\xF7", 7));
}

TEST_F(SmfReaderTest, MeterInsideABarMovesToTheBarStart) {
  // 3/4 at 0; 4/4 at a tick inside bar 3 (bars of 1,440 ticks).
  ReadBytes(MThd(1, 1, 480) + MTrk(MetaEv(0, 0x58, "\x03\x02\x18\x08") + MetaEv(3000, 0x58, "\x04\x02\x18\x08")));
  EXPECT_EQ(MeterHead->Numerator, 3);
  ASSERT_NE(MeterHead->next, nullptr);
  EXPECT_EQ(MeterHead->next->Measure, 3);
  EXPECT_EQ(MeterHead->next->Time, 2880);
  EXPECT_EQ(MeterHead->next->Numerator, 4);
}

TEST_F(SmfReaderTest, KeySignaturesBySongAndBar) {
  // 4/4 at 480: bar 5 starts at 7,680.
  ReadBytes(MThd(1, 1, 480) + MTrk(MetaEv(0, 0x59, std::string("\x02\x00", 2)) +
                                   MetaEv(100, 0x59, std::string("\x05\x00", 2)) +
                                   MetaEv(7580, 0x59, std::string("\xFD\x00", 2))));
  EXPECT_EQ(SongKeySig, 2);
  EXPECT_EQ(GetBarChange(5).KeySigChange, -3);
  EXPECT_EQ(GetBarChange(1).KeySigChange, kNoKeySigChange);
}

TEST_F(SmfReaderTest, KaraokeTextsJoinSyllables) {
  const std::string events = MetaEv(0, 0x01, "Hel") + MetaEv(10, 0x01, "lo") + MetaEv(10, 0x01, " world") +
                             MetaEv(10, 0x01, "/Next");
  ReadBytes(MThd(0, 1, 480) + MTrk(events), "t.KAR", true);
  std::vector<std::string> texts;
  for (const auto& e : SlotSongEvents(1)) texts.push_back(e.Data);
  EXPECT_EQ(texts, (std::vector<std::string>{"Hel-", "lo", "world/", "Next"}));
}

TEST_F(SmfReaderTest, OddResolutionsAreConvertedTo480) {
  const struct {
    uint16_t Division;
    int32_t Ppq;
    int32_t NoteTick;
  } cases[] = {{100, 480, 480}, {96, 96, 100}, {3840, 3840, 100}};
  for (const auto& c : cases) {
    ReadBytes(MThd(0, 1, c.Division) + MTrk(Ch(100, 0x90, 60, 1) + Ch(100, 0x80, 60, 0)));
    EXPECT_EQ(Song.TempoVars->PPQ, c.Ppq) << c.Division;
    ASSERT_EQ(SlotEvents(1).size(), 1u);
    EXPECT_EQ(SlotEvents(1)[0].Tick, c.NoteTick) << c.Division;
  }
}

TEST_F(SmfReaderTest, TracksBeyond48AreReportedWithoutAKeyHeld) {
  std::string file = MThd(1, 60, 480);
  for (int i = 0; i < 60; ++i) file += MTrk(Ch(0, 0x90, uint8_t(i), 1) + Ch(1, 0x90, uint8_t(i), 0));
  ReadBytes(file);
  EXPECT_EQ(SlotEvents(48).size(), 1u);
  EXPECT_EQ(SlotEvents(48)[0].B, 47);
  ASSERT_EQ(Flashes.size(), 1u);
  EXPECT_EQ(Flashes[0], PS(44));

  // Exactly 48 tracks are no warning.
  Flashes.clear();
  file = MThd(1, 48, 480);
  for (int i = 0; i < 48; ++i) file += MTrk(Ch(0, 0x90, uint8_t(i), 1) + Ch(1, 0x90, uint8_t(i), 0));
  ReadBytes(file);
  EXPECT_TRUE(Flashes.empty());
}

// A load that leaves tracks or data out marks the song with its file, so a
// save over that file can ask; a load that keeps everything, or an import
// into the song, leaves no mark.
TEST_F(SmfReaderTest, ALoadThatLeavesDataOutMarksTheSongWithItsFile) {
  std::string sixty = MThd(1, 60, 480), fortyEight = MThd(1, 48, 480);
  for (int i = 0; i < 60; ++i) sixty += MTrk(Ch(0, 0x90, uint8_t(i), 1) + Ch(1, 0x90, uint8_t(i), 0));
  for (int i = 0; i < 48; ++i) fortyEight += MTrk(Ch(0, 0x90, uint8_t(i), 1) + Ch(1, 0x90, uint8_t(i), 0));
  // Cut inside its second track: the rest of the file cannot be read.
  const std::string whole = MThd(1, 2, 480) + MTrk(Ch(0, 0x90, 60, 100) + Ch(480, 0x90, 60, 0)) +
                            MTrk(Ch(0, 0x91, 62, 100) + Ch(480, 0x91, 62, 0));
  const std::string cut = whole.substr(0, whole.size() - 5);
  const struct {
    const char* name;
    std::string bytes;
    bool import;
    const char* lost;  // in the mark's text; null: no mark
  } cases[] = {
      {"60 tracks", sixty, false, "60"},
      {"48 tracks", fortyEight, false, nullptr},
      {"60 tracks imported", sixty, true, nullptr},
      {"cut short", cut, false, "damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLoadLoss();
    const std::string path = dir_ + "lossy.MID";
    ReadBytes(c.bytes, "lossy.MID", false, false, c.import);
    EXPECT_EQ(SaveWouldLoseLoadedData(path), c.lost != nullptr) << SongLoadLoss.What;
    EXPECT_FALSE(SaveWouldLoseLoadedData(dir_ + "other.MID"));
    if (c.lost) EXPECT_NE(SongLoadLoss.What.find(c.lost), std::string::npos) << SongLoadLoss.What;
  }
  ClearLoadLoss();
}

TEST_F(SmfReaderTest, NamedConductorGivesTheTitleAndNoSlot) {
  ReadBytes(MThd(1, 2, 480) + MTrk(MetaEv(0, 0x03, "My Song") + Tempo(0, 500000)) +
            MTrk(MetaEv(0, 0x03, "Bass") + Ch(0, 0x92, 40, 90) + Ch(240, 0x92, 40, 0)));
  EXPECT_EQ(SongTitle, "My Song");
  EXPECT_EQ(TrackNames[1], "Bass");
  EXPECT_EQ(SlotEvents(1).size(), 1u);
  EXPECT_EQ(Song.TrackVars->Channel[1], 3);  // the one channel the track used
}

TEST_F(SmfReaderTest, UntitledSongTakesTheFileName) {
  ReadBytes(MThd(0, 1, 480) + MTrk(Ch(0, 0x90, 60, 1) + Ch(1, 0x90, 60, 0)), "Nice Tune.MID");
  EXPECT_EQ(SongTitle, "Nice Tune");
}

TEST_F(SmfReaderTest, DamagedChunkIsReportedAndTheNextIsRead) {
  // The first chunk has no end of track; the second is fine.
  const std::string file = MThd(1, 2, 480) + MTrk(Ch(0, 0x90, 60, 1) + Ch(1, 0x90, 60, 0), false) +
                           MTrk(Ch(0, 0x90, 62, 1) + Ch(1, 0x90, 62, 0));
  const std::string name = ReadBytes(file);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], DosErrorText(255) + ": " + name);
  EXPECT_EQ(SlotEvents(1).size(), 1u);
  ASSERT_EQ(SlotEvents(2).size(), 1u);
  EXPECT_EQ(SlotEvents(2)[0].B, 62);
}

TEST_F(SmfReaderTest, ResynchronisationTakesTheFirstTagAfterTheDamage) {
  // A data byte with its top bit set damages chunk 1; the next two tags follow
  // within one 48-byte window: the first of them is the next chunk.
  const std::string badBody = Ch(0, 0x90, 60, 64) + Ch(1, 0x90, 60, 0) + std::string("\0\x90\x3D\x90\0\0\0\0", 8);
  const std::string bad = "MTrk" + BE(uint32_t(badBody.size()), 4) + badBody;
  const std::string file = MThd(1, 3, 480) + bad + MTrk(Ch(0, 0x90, 70, 1) + Ch(1, 0x90, 70, 0)) +
                           MTrk(Ch(0, 0x90, 71, 1) + Ch(1, 0x90, 71, 0));
  ReadBytes(file);
  EXPECT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(SlotEvents(1), (std::vector<SlotEv>{{0x90, 0, 60, 64, 1}}));  // what came before the damage stays
  ASSERT_EQ(SlotEvents(2).size(), 1u);
  EXPECT_EQ(SlotEvents(2)[0].B, 70);
  ASSERT_EQ(SlotEvents(3).size(), 1u);
  EXPECT_EQ(SlotEvents(3)[0].B, 71);
}

// Escape held while the damaged file is searched for its next track ends the
// reading: the tracks read before the damage stay in the song and the
// stopped search is reported once more at the end. Without Escape the search
// goes on past a long stretch of junk to the next track.
TEST_F(SmfReaderTest, EscapeDuringTheSearchKeepsWhatWasRead) {
  const std::string badBody = Ch(0, 0x90, 60, 64) + Ch(1, 0x90, 60, 0) + std::string("\0\x90\x3D\x90\0\0\0\0", 8);
  const std::string bad = "MTrk" + BE(uint32_t(badBody.size()), 4) + badBody;
  const std::string file = MThd(1, 2, 480) + bad + std::string(100000, 'x') + MTrk(Ch(0, 0x90, 70, 1) + Ch(1, 0x90, 70, 0));
  const auto savedKeys = UiServices.KeyIsDown;
  static bool escape = false;
  UiServices.KeyIsDown = [](int key) { return escape && key == VK_ESCAPE; };
  for (const bool held : {true, false}) {
    escape = held;
    Boxes.clear();
    const std::string name = ReadBytes(file);
    EXPECT_FALSE(name.empty()) << held;
    EXPECT_EQ(SlotEvents(1), (std::vector<SlotEv>{{0x90, 0, 60, 64, 1}})) << held;
    EXPECT_EQ(SlotEvents(2).size(), held ? 0u : 1u) << held;
    EXPECT_EQ(Boxes.size(), held ? 2u : 1u) << held;
  }
  escape = false;
  UiServices.KeyIsDown = savedKeys;
}

TEST_F(SmfReaderTest, RejectedFilesLeaveTheSongAsItWas) {
  Add(1, 0x90, 0, 50, 100, 10);
  SongTitle = "Keep";
  TempoHead->Tempo = 97;
  const std::string good = MThd(1, 1, 480) + MTrk(Tempo(0, 250000) + Ch(0, 0x90, 60, 1) + Ch(1, 0x90, 60, 0));
  const struct {
    std::string Bytes;
    int Message;  // 0: the I/O text of 255 with the file's name
  } cases[] = {
      {"this is not a MIDI file at all", 42},
      {MThd(2, 1, 480) + MTrk(Ch(0, 0x90, 60, 1)), 43},
      {good.substr(0, 12), 0},  // cut inside the header
      // A valid header, then a track that is damaged before its first event.
      {MThd(1, 1, 480) + "MTrk" + BE(3, 4) + std::string("\0\x90\xC0", 3), 0},
  };
  for (const auto& c : cases) {
    Boxes.clear();
    const std::string name = ReadBytes(c.Bytes);
    EXPECT_TRUE(name.empty());
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], c.Message ? PS(c.Message) : DosErrorText(255) + ": " + dir_ + "t.MID");
    EXPECT_EQ(SlotEvents(1), (std::vector<SlotEv>{{0x90, 0, 50, 100, 10}}));
    EXPECT_EQ(SongTitle, "Keep");
    EXPECT_EQ(TempoHead->Tempo, 97);
  }
}

TEST_F(SmfReaderTest, FileCutShortKeepsTheTracksReadBeforeItsEnd) {
  const std::string first = MTrk(Tempo(0, 250000) + Ch(0, 0x90, 60, 1) + Ch(1, 0x90, 60, 0));
  const std::string last = MTrk(Ch(0, 0x90, 62, 1) + Ch(1, 0x90, 62, 0) + Ch(0, 0x90, 64, 1) + Ch(1, 0x90, 64, 0));
  const struct {
    const char* What;
    std::string Bytes;
  } cases[] = {
      {"cut inside the last track", MThd(1, 2, 480) + first + last.substr(0, last.size() - 6)},
      {"cut inside the last chunk header", MThd(1, 2, 480) + first + last.substr(0, 5)},
      {"the last track states a length past the end",
       MThd(1, 2, 480) + first + "MTrk" + BE(4000, 4) + Ch(0, 0x90, 62, 1) + Ch(1, 0x90, 62, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Add(5, 0x90, 0, 50, 100, 10);  // the song before: replaced
    Boxes.clear();
    const std::string name = ReadBytes(c.Bytes);
    EXPECT_EQ(name, dir_ + "t.MID");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], DosErrorText(255) + ": " + name);
    EXPECT_TRUE(SlotEvents(5).empty());
    EXPECT_EQ(SlotEvents(1), (std::vector<SlotEv>{{0x90, 0, 60, 1, 1}}));
    EXPECT_EQ(TempoHead->Tempo, 240.0);
  }
}

TEST_F(SmfReaderTest, ConductorTrackLengthPastTheEndKeepsTheTracksAfterIt) {
  // The conductor track ends cleanly but states a length that swallows the
  // rest of the file: the file is damaged, and the two tracks after it load.
  const std::string body = Tempo(0, 250000) + std::string("\0\xFF\x2F\0", 4);
  const std::string file = MThd(1, 3, 480) + "MTrk" + BE(100000, 4) + body +
                           MTrk(Ch(0, 0x90, 62, 1) + Ch(1, 0x90, 62, 0)) + MTrk(Ch(0, 0x90, 64, 1) + Ch(1, 0x90, 64, 0));
  const std::string name = ReadBytes(file);
  EXPECT_EQ(name, dir_ + "t.MID");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], DosErrorText(255) + ": " + name);
  EXPECT_EQ(TempoHead->Tempo, 240.0);
  ASSERT_EQ(SlotEvents(1).size(), 1u);
  EXPECT_EQ(SlotEvents(1)[0].B, 62);
  ASSERT_EQ(SlotEvents(2).size(), 1u);
  EXPECT_EQ(SlotEvents(2)[0].B, 64);
}

TEST_F(SmfReaderTest, PortsAreKeptWithinTheSixteenPorts) {
  ReadBytes(MThd(1, 2, 480) + MTrk("") + MTrk(MetaEv(0, 0x21, "\x28") + Ch(0, 0x90, 60, 1) + Ch(1, 0x90, 60, 0)));
  EXPECT_EQ(Song.TrackVars->Port[1], 16);
}

TEST_F(SmfReaderTest, SmpteDivisionTimesComeFromTheTempo) {
  // 25 frames per second, 40 ticks per frame: one second is 1,000 file ticks,
  // which at 120 BPM and 120 ticks per quarter note is 240 ticks.
  const uint16_t division = uint16_t((uint8_t(-25) << 8) | 40);
  ReadBytes(MThd(0, 1, division) + MTrk(Ch(1000, 0x90, 60, 1) + Ch(1000, 0x90, 60, 0)));
  EXPECT_EQ(Song.TempoVars->PPQ, 120);
  ASSERT_EQ(SlotEvents(1).size(), 1u);
  EXPECT_EQ(SlotEvents(1)[0].Tick, 240);
  EXPECT_EQ(SlotEvents(1)[0].Dur, 240);
  EXPECT_EQ(SMPTERec->FrameRate, 25);
}

TEST_F(SmfReaderTest, NonstandardTimeSignatureBecomesFourFour) {
  ReadBytes(MThd(1, 1, 480) + MTrk(MetaEv(0, 0x58, "\x64\x02\x18\x08")));
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].find(PS(3723)), std::string::npos);
  EXPECT_EQ(MeterHead->Numerator, 4);
  EXPECT_EQ(MeterHead->Denominator, 4);
}

TEST_F(SmfReaderTest, FormatZeroDroppedWithCtrlLandsInTrack48) {
  Add(1, 0x90, 0, 50, 100, 10);
  CtrlHeld = true;
  ReadBytes(MThd(0, 1, 480) + MTrk(Ch(0, 0x90, 60, 1) + Ch(1, 0x90, 60, 0)), "t.MID", false, false, true, true);
  EXPECT_EQ(SlotEvents(48).size(), 1u);
  EXPECT_EQ(SlotEvents(1).size(), 1u);
}

TEST_F(SmfReaderTest, ImportedFormatZeroMergesIntoAnOccupiedTrack) {
  Add(1, 0x90, 0, 50, 100, 10);
  Song.TrackVars->CurrentTrack = 1;
  ReadBytes(MThd(0, 1, 240) + MTrk(Ch(240, 0x90, 60, 1) + Ch(240, 0x90, 60, 0)), "t.MID", false, false, true);
  const std::vector<SlotEv> expected = {{0x90, 0, 50, 100, 10}, {0x90, 480, 60, 1, 480}};
  EXPECT_EQ(SlotEvents(1), expected);
}

}  // namespace
}  // namespace vx::test
