/*
 * Feeds hand-built song files to the reader and checks what reaches memory: event lists of the
 * track slots, tempo and meter maps, markers, chords, mixer values, the clipboard and the message
 * boxes. A test joins a header, a song chunk and track chunks into one byte string, lets LoadBytes
 * or LoadSEQFile read it, and then looks at the global song state. That state outlives a load, so
 * tests that load in a loop reset what they check between rounds. The cases run from plain loading
 * through damaged and cut files to appending, clipboard loads and resolution conversion.
 */
#include <cmath>

#include "core/message_catalogue.h"
#include "platform/paths.h"
#include "seq_fixture.h"
#include "song/song_audio_format.h"

namespace vx::test {
namespace {

using SeqReader = SeqTest;

// Ticks are the running sum of the deltas. The lyric's delta of 10 carries over to the note behind
// it, whose own delta is 0, and the next delta of 20 puts the controller and the program change at
// 30. A note carries its length in the file, here 200 and 5, and it lands in Dur.
TEST_F(SeqReader, NotesRunningStatusAndMetaItemsBuildTheTrack) {
  const std::string events = Note(0, 60, 100, 200) +
                             // running status: no status byte, the lyric between does not cancel it
                             Meta(5, "la", 10) + VLQ(0) + char(62) + char(90) + VLQ(5) +
                             VLQ(20) + char(0xB3) + char(7) + char(99) + VLQ(0) + char(0xC3) + char(12);
  ASSERT_TRUE(LoadBytes(Header(2, 480) + SongChunk() + TrackChunk(3, events)));
  const std::vector<SlotEv> got = SlotEvents(3);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], (SlotEv{0x90, 0, 60, 100, 200}));
  EXPECT_EQ(got[1].Type, kTextEvent);
  EXPECT_EQ(got[1].Tick, 10);
  // Dur of a text event is a reference into the text pool, not a length, so the text is looked up
  // instead of comparing the number.
  EXPECT_STREQ(GetPoolText(got[1].Dur), "la");
  EXPECT_EQ(got[2], (SlotEv{0x90, 10, 62, 90, 5}));
  EXPECT_EQ(got[3], (SlotEv{0xB3, 30, 7, 99, 0}));
  // A program change has one data byte, so C and Dur stay 0.
  EXPECT_EQ(got[4], (SlotEv{0xC3, 30, 12, 0, 0}));
  EXPECT_EQ(Song.TrackVars->TrackType[3], 1);
  EXPECT_EQ(Song.TrackVars->EventCount[3], 5);
  EXPECT_TRUE(Boxes.empty());
}

// The header counts 3 chunks, the unknown one included. Its 30 bytes are all 0x90, a note-on
// status, so a reader that stepped into the body instead of over it would produce events or report
// damage.
TEST_F(SeqReader, UnknownChunkTagIsSkippedByItsLengthAndIsNoTrack) {
  ASSERT_TRUE(LoadBytes(Header(3, 480) + SongChunk() + Chunk("XyZw", std::string(30, '\x90')) +
                        TrackChunk(1, Note(0, 64, 80, 10))));
  EXPECT_EQ(SlotEvents(1).size(), 1u);
  EXPECT_TRUE(Boxes.empty());
}

// The name is passed by reference and comes back empty when nothing was loaded, which is how a
// caller can tell that there is no current file. This differs from a file cut after its header,
// where the name is kept.
TEST_F(SeqReader, HeaderFaultsLoadNothingAndEmptyTheName) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string box;
  };
  const std::string good = Header(2, 480) + SongChunk() + TrackChunk(1, Note(0, 60, 1, 1));
  std::string badMagic = good;
  badMagic[3] = 'X';
  std::string badFormat = good;
  // Byte 23 lies in the header's version field, behind the magic, so this case gets past the magic
  // check and fails on the version alone.
  badFormat[23] = 1;
  // Twenty bytes end inside the header, because the chunk count sits at bytes 24 and 25.
  // Resolution 0 has an intact header but could not serve as a divisor for ticks.
  const Case cases[] = {
      {"magic", badMagic, PS(1809)},
      {"format", badFormat, "Not a Version 1.1 Tessarelium file."},
      {"resolution 0", Header(2, 0) + SongChunk(), PS(27)},
      {"header cut short", good.substr(0, 20), DosErrorText(100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boxes.clear();
    // Built anew for each case, since the failed load before it emptied the string.
    std::string file = Path("h.SEQ");
    WriteFileBytes(file, c.bytes);
    EXPECT_FALSE(LoadSEQFile(file, false, false));
    EXPECT_TRUE(file.empty());
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], c.box);
    EXPECT_EQ(Song.TrackEventHeads[1], nullptr);
  }
  // A file that does not exist follows the same rule for the result and the name.
  std::string missing = Path("none.SEQ");
  EXPECT_FALSE(LoadSEQFile(missing, false, false));
  EXPECT_TRUE(missing.empty());
}

// Once the header and some chunks are read, a short file is a partial success: the load returns
// true, the old song is gone, and one box names the file.
TEST_F(SeqReader, FileCutShortKeepsWhatWasReadAndNamesTheFile) {
  // The song in memory before the load.
  InsertEvent(5, 0x90, 40, 50, 0, 10, false);
  // The title and the event in slot 5 stand for the old song. Both must be replaced, even though
  // the file ends too early.
  SongTitle = "Mine";
  const std::string full = Header(3, 480) + SongChunk(Meta(150, "Theirs") + Meta(82, std::string(8, 0))) +
                           TrackChunk(1, Note(0, 60, 100, 10)) + TrackChunk(2, Note(0, 61, 100, 10));
  // Cut in the last track's chunk: the song chunk and track 1 were read.
  for (size_t cut : {full.size() - 1, full.size() - 12}) {
    // Two cuts, 1 byte and 12 bytes before the end, stop the reader at different places in the
    // last chunk. Both must leave the same result.
    SCOPED_TRACE(cut);
    Boxes.clear();
    std::string file = Path("cut.SEQ");
    WriteFileBytes(file, full.substr(0, cut));
    EXPECT_TRUE(LoadSEQFile(file, false, false));
    EXPECT_EQ(file, Path("cut.SEQ"));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].find(Path("cut.SEQ")), std::string::npos) << Boxes[0];
    EXPECT_EQ(SongTitle, "Theirs");
    EXPECT_TRUE(SlotEvents(5).empty());
    ASSERT_EQ(SlotEvents(1).size(), 1u);
    EXPECT_EQ(SlotEvents(1)[0].B, 60);
  }
}

// Damage in one chunk costs the rest of that chunk and no more. Tracks 1 and 3 load in full, and
// the load still returns true.
TEST_F(SeqReader, DamagedChunkIsReportedOnceAndTheScanFindsTheNextChunk) {
  // After a good note comes a second one whose key byte is 0x90. A data byte must stay below 0x80,
  // so this is the damage. The event is still stored with key 0, which gives track 2 its two
  // events.
  std::string bad = Note(0, 60, 100, 10) + VLQ(0) + char(0x90) + char(0x90) + char(5) + VLQ(1);
  const std::string file = Header(4, 480) + SongChunk() + TrackChunk(1, Note(0, 50, 100, 10)) +
                           TrackChunk(2, bad + std::string(7, 0)) + TrackChunk(3, Note(4, 70, 100, 10));
  ASSERT_TRUE(LoadBytes(file));
  ASSERT_EQ(Boxes.size(), 1u);
  // One box for the damage, although the seven zero bytes behind it are passed over as well.
  EXPECT_EQ(Boxes[0], PS(27) + ": " + Path("t.SEQ"));
  EXPECT_EQ(SlotEvents(1).size(), 1u);
  // The damaged chunk keeps what came before the bad byte, which reads as 0.
  const auto two = SlotEvents(2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].B, 0);
  ASSERT_EQ(SlotEvents(3).size(), 1u);
  EXPECT_EQ(SlotEvents(3)[0].B, 70);
}

// The same bad key byte as in the test above, but with Ctrl held it is replaced by 127, the
// highest data value, and reading goes on as if the file were intact. Hence no box and one event.
TEST_F(SeqReader, WithCtrlHeldTheBadByteReadsAs127AndNothingIsDamaged) {
  CtrlHeld = true;
  const std::string bad = VLQ(0) + char(0x90) + char(0x90) + char(5) + VLQ(1);
  ASSERT_TRUE(LoadBytes(Header(2, 480) + SongChunk() + TrackChunk(1, bad)));
  EXPECT_TRUE(Boxes.empty());
  ASSERT_EQ(SlotEvents(1).size(), 1u);
  EXPECT_EQ(SlotEvents(1)[0].B, 127);
}

// A tag has four bytes. With pad 45, 46 or 47 it begins in the first 48-byte block and ends in the
// second; with 44 it ends exactly at the edge, and with 48 it begins right behind it. A scan that
// forgets the tail of the previous block would miss the three split cases.
TEST_F(SeqReader, ScanFindsATagSplitByTheBlockBoundary) {
  // The damage leaves the scan at the byte after the bad one; put the next
  // chunk's tag across the first 48-byte block's end at every offset.
  for (int pad = 40; pad <= 50; ++pad) {
    SCOPED_TRACE(pad);
    // The previous round left its note in slot 2, which would otherwise let a failed scan pass.
    ResetEventLists();
    Boxes.clear();
    const std::string bad = VLQ(0) + char(0xF1);  // not a channel message: damage
    // The slot item is written by hand here because the chunk is not built with TrackChunk. Its
    // two data bytes name track 1.
    const std::string body = Meta(128, BE(1, 2)) + bad;
    // The damaged chunk states a length that ends right after the bad byte.
    const std::string damaged = "TtTt" + BE(uint32_t(body.size()), 4) + body;
    const std::string file = Header(3, 480) + SongChunk() + damaged + std::string(size_t(pad), 'x') +
                             TrackChunk(2, Note(0, 77, 100, 10));
    ASSERT_TRUE(LoadBytes(file));
    EXPECT_EQ(Boxes.size(), 1u);
    ASSERT_EQ(SlotEvents(2).size(), 1u) << "tag at block offset " << pad;
    EXPECT_EQ(SlotEvents(2)[0].B, 77);
  }
}

// Escape during the damage scan ends the reading: what was read before the
// damage stays (the song chunk's title and the first track), nothing after
// it is read, and the stopped scan is reported after the damage itself.
TEST_F(SeqReader, EscapeDuringTheScanEndsTheReadingAndKeepsWhatWasRead) {
  SongTitle = "Old";
  // Escape counts as held from the start, yet the title and track 1 still load, so the key has no
  // effect until the damage scan runs.
  EscHeld = true;
  const std::string body = Meta(128, BE(2, 2)) + VLQ(0) + char(0xF1);
  // The 200 filler bytes lie between the damage and track 3, so the scan has ground to cover
  // before it could reach the next tag.
  const std::string file = Header(4, 480) + SongChunk(Meta(150, "New")) + TrackChunk(1, Note(0, 60, 100, 10)) + "TtTt" +
                           BE(uint32_t(body.size()), 4) + body + std::string(200, 'x') + TrackChunk(3, Note(0, 1, 1, 1));
  EXPECT_TRUE(LoadBytes(file));
  EXPECT_EQ(SongTitle, "New");
  ASSERT_EQ(SlotEvents(1).size(), 1u);
  EXPECT_EQ(SlotEvents(1)[0].B, 60);
  EXPECT_EQ(Song.TrackEventHeads[2], nullptr);
  EXPECT_EQ(Song.TrackEventHeads[3], nullptr);
  // The first box is for the damage, the second for the stopped scan.
  EXPECT_EQ(Boxes.size(), 2u);
}

// The song takes over the file's resolution where it is supported, otherwise 480, and with the
// preference switched on it takes FavoritePPQ. Ticks and note lengths are scaled by the same
// factor: from 120 to 960 that is 8, so tick 100 becomes 800 and length 50 becomes 400.
TEST_F(SeqReader, ResolutionRules) {
  struct Case {
    uint16_t fileRes;
    bool favourite;
    int32_t favouritePPQ;
    int32_t songRes;
    int32_t noteTick;
    uint16_t noteDur;
  };
  const Case cases[] = {
      {120, false, 480, 120, 100, 50},  // kept
      {100, false, 480, 480, 480, 240}, // converted to 480: x4.8
      {120, true, 960, 960, 800, 400},  // preferred resolution
      {96, false, 480, 96, 100, 50},
      {3840, false, 480, 3840, 100, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileRes);
    ResetEventLists();
    Ini.ConvertToFavoritePPQ = c.favourite;
    Ini.FavoritePPQ = c.favouritePPQ;
    ASSERT_TRUE(LoadBytes(Header(2, c.fileRes) + SongChunk() + TrackChunk(1, Note(100, 60, 1, 50))));
    EXPECT_EQ(Song.TempoVars->PPQ, c.songRes);
    ASSERT_EQ(SlotEvents(1).size(), 1u);
    EXPECT_EQ(SlotEvents(1)[0].Tick, c.noteTick);
    EXPECT_EQ(SlotEvents(1)[0].Dur, c.noteDur);
  }
}

// Item 82 holds the tempo as an eight-byte double, item 81 as whole microseconds per beat. Once a
// precise tempo has been read, the rounded one is ignored, so the map has two records and not one
// for each item.
TEST_F(SeqReader, TemposAndMetersBuildTheMaps) {
  double precise = 121.5;
  std::string le(8, 0);
  std::memcpy(le.data(), &precise, 8);
  // The 493827 microseconds come to about 121.50004 BPM. Had this item been used, the exact
  // comparison with 121.5 would fail. In the meter item the second byte is a power of two: 2 gives
  // a denominator of 4, and 3 gives 8.
  const std::string items = Meta(82, le) + Meta(81, BE(493827, 3)) + Meta(88, std::string("\x03\x02\x00\x00", 4)) +
                            Meta(81, BE(500000, 3), 1920) +  // skipped after a precise tempo
                            Meta(82, [] {
                              double d = 60.0;
                              std::string s(8, 0);
                              std::memcpy(s.data(), &d, 8);
                              return s;
                            }()) +
                            Meta(88, std::string("\x06\x03\x00\x00", 4), 1440) + Meta(6, "Verse");
  ASSERT_TRUE(LoadBytes(Header(1, 480) + SongChunk(items)));
  // Deltas add up across skipped items too: 1920 for the second tempo, then 1440 more gives 3360
  // for the second meter and the marker.
  ASSERT_EQ(CountTempoRecords(), 2);
  EXPECT_DOUBLE_EQ(TempoHead->Tempo, 121.5);
  EXPECT_EQ(TempoHead->next->Time, 1920);
  EXPECT_DOUBLE_EQ(TempoHead->next->Tempo, 60.0);
  ASSERT_NE(MeterHead->next, nullptr);
  EXPECT_EQ(MeterHead->Numerator, 3);
  EXPECT_EQ(MeterHead->Denominator, 4);
  // 3360 ticks of 3/4 at 480: 2 whole bars and a bit, so measure 3.
  EXPECT_EQ(MeterHead->next->Time, 3360);
  EXPECT_EQ(MeterHead->next->Measure, 3);
  EXPECT_EQ(MeterHead->next->Numerator, 6);
  EXPECT_EQ(MeterHead->next->Denominator, 8);
  ASSERT_EQ(MarkerList.Count, 1);
  EXPECT_EQ(MarkerTick(1), 3360);
  EXPECT_EQ(MarkerName(1), "Verse");
}

// Tempos of zero or NaN and meters with a zero numerator or an oversized exponent would end up as
// divisors or shift counts. They are dropped one by one, without a box being needed and without
// losing the items behind them.
TEST_F(SeqReader, ImpossibleTemposAndMetersAreRefusedNeverDividedBy) {
  double nan = std::nan(""), zero = 0.0;
  std::string nanBytes(8, 0), zeroBytes(8, 0);
  std::memcpy(nanBytes.data(), &nan, 8);
  std::memcpy(zeroBytes.data(), &zero, 8);
  // The explicit length of 4 matters: these literals contain zero bytes, and a plain literal would
  // end at the first one. The last item is good: 60,000,000 / 600,000 = 100 BPM.
  const std::string items = Meta(81, BE(0, 3)) + Meta(82, nanBytes) + Meta(82, zeroBytes) +
                            Meta(88, std::string("\x00\x02\x00\x00", 4)) +
                            Meta(88, std::string("\x04\x09\x00\x00", 4)) +
                            Meta(88, std::string("\x04\xFF\x00\x00", 4)) + Meta(81, BE(600000, 3), 960);
  ASSERT_TRUE(LoadBytes(Header(2, 480) + SongChunk(items) + TrackChunk(1, Note(0, 60, 1, 1))));
  // The refused items leave the start values; the good tempo at 960 (100 BPM) counts.
  EXPECT_DOUBLE_EQ(TempoHead->Tempo, 100.0);
  // The accepted tempo sits at tick 960, yet the map ends up with a single record, so it takes the
  // place of the starting tempo instead of being added behind it.
  EXPECT_EQ(CountTempoRecords(), 1);
  EXPECT_EQ(MeterHead->Numerator, 4);
  EXPECT_EQ(MeterHead->Denominator, 4);
  EXPECT_EQ(MeterHead->next, nullptr);
  EXPECT_TRUE(std::isfinite(TempoHead->Ms));
  EXPECT_GT(Song.MeterVars->TicksperBeat, 0);
}

// The lengths in the file exceed the arrays on purpose. Values up to the last element must arrive,
// the surplus must be read and dropped, and numbers outside a table must be refused.
TEST_F(SeqReader, StoredCountsAreBoundedByTheirArrays) {
  // A chord code takes two bytes, so this is 50 codes too many. The marks below take two bytes a
  // slot and the exceptions five, each with 77 bytes of surplus.
  const std::string chords = std::string(2 * (kChordSlotCount + 50), '\x01');
  const std::string items = Meta(145, chords) + Meta(163, std::string(kPartMarkerCount + 99, '\x02')) +
                            Sub(0, std::string(kChordSlotCount * 2 + 77, '\x03')) +
                            Sub(8, std::string(kChordSlotCount * 5 + 77, '\x04')) +
                            Meta(132, BE(0, 2) + "zero") + Meta(132, BE(25, 2) + "big") +
                            Meta(133, BE(30, 2) + std::string("\x01\x01", 2) + "abc") +
                            Sub(22, LE(4000, 4)) + Sub(20, std::string(20000, 'q'));
  // Slot 60 is a partner slot, above the 48 tracks that have settings, so its category item has no
  // element to go to.
  const std::string track = Meta(166, BE(0, 4) + "Name");
  ASSERT_TRUE(LoadBytes(Header(3, 480) + SongChunk(items) + TrackChunk(60, track, "TtRc") +
                        TrackChunk(2, Meta(167, std::string("\x01\x02\x09\x00\x05\x06", 6)))));
  // The last index in use stops at the end of the array, not at the count that the file claims.
  EXPECT_EQ(LastChordSlot, kChordSlotCount - 1);
  EXPECT_EQ(LastPartMarkerBar, kPartMarkerCount - 1);
  EXPECT_EQ(PartMarkers[kPartMarkerCount - 1], 2);
  EXPECT_EQ(ChordMarks[kChordSlotCount - 1][1], 3);
  EXPECT_EQ(ChordExceptions[kChordSlotCount - 1][4], 4);
  for (int b = 1; b <= kSysexBankCount; ++b) EXPECT_EQ(SongFileVars.SysexBanks[b].Size, 0);
  // 4000 is no possible track, so the click track stays 0.
  EXPECT_EQ(ClickTrack, 0);
  EXPECT_EQ(TrackSettings[48].TrackAudioCategory, -1);
  // Aux bus numbers are kept to buses 1..8.
  EXPECT_EQ(Song.MixerTable.AuxSendBus[0][1], 8);
  EXPECT_EQ(Song.MixerTable.AuxSendBus[1][1], 1);
  EXPECT_EQ(TrackSourceTexts[47][255], 'q');
}

// The flag has to be exactly 1. Other nonzero values do not count as true, so a damaged flag byte
// does not cause a bank to be sent.
TEST_F(SeqReader, OnlyASendFlagOfOneSendsASysexBankOnLoad) {
  std::string items;
  // The bank number follows from the flag: 0, 1, 2 and 255 go to banks 1, 2, 3 and 4, because 255
  // % 4 + 1 = 4. The mask is needed because char may be signed, which would make the last flag -1.
  for (const char flag : {'\x00', '\x01', '\x02', '\xFF'})
    items += Meta(133, BE(uint32_t(flag & 0xFF) % 4 + 1, 2) + std::string(1, flag) + "\x01\xF0\x7E\xF7");
  ASSERT_TRUE(LoadBytes(Header(2, 480) + SongChunk(items)));
  for (int b = 1; b <= 4; ++b) {
    SCOPED_TRACE(b);
    // The bank, flag and port bytes are not counted; the size covers just F0 7E F7.
    EXPECT_EQ(SongFileVars.SysexBanks[b].Size, 3);
    EXPECT_EQ(SongFileVars.SysexBanks[b].SendOnLoad, b == 2);
  }
}

// The stored text ends after 128 characters, but the reader must still consume all 200. Otherwise
// the 72 left over would be read as events, and the note at tick 5 would be lost.
TEST_F(SeqReader, LongLyricIsCutAndTheNextEventReadsCorrectly) {
  const std::string lyric(200, 'a');
  ASSERT_TRUE(LoadBytes(Header(2, 480) + SongChunk() + TrackChunk(1, Meta(5, lyric) + Note(5, 61, 2, 3))));
  const auto ev = SlotEvents(1);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(std::string(GetPoolText(ev[0].Dur)), std::string(128, 'a'));
  EXPECT_EQ(ev[1], (SlotEv{0x90, 5, 61, 2, 3}));
}

// The chunk is read in blocks, and a block counts only if the file can fill it. Events that need
// bytes from an unfilled block are dropped, even if those bytes are in the file.
TEST_F(SeqReader, ChunkLongerThanAReadBlockReadsAcrossItsEdgeAndAShortFileStopsAtIt) {
  // Track 1's body: the slot item (6 bytes), 800 notes (bytes 7-4006), a
  // lyric across the first 4096-byte block's edge (4007-4211), 100 notes.
  std::string events;
  for (int i = 0; i < 800; ++i) events += Note(1, uint8_t(i % 128), 100, 1);
  events += Meta(5, std::string(200, 'b'));
  for (int i = 0; i < 100; ++i) events += Note(2, uint8_t(i % 100), 90, 3);
  const std::string head = Header(3, 480) + SongChunk(Meta(150, "Long"));
  const std::string track1 = TrackChunk(1, events);
  const std::string full = head + track1 + TrackChunk(2, Note(0, 99, 1, 1));
  // The first 8 bytes of a chunk are its tag and its length, so the block edges are counted from
  // here.
  const size_t body = head.size() + 8;
  struct Case {
    const char* what;
    size_t size;
    size_t events;  // of track 1
    bool box;
  };
  // In the last case 4500 - 4096 = 404 bytes of the second block exist, but the track needs at
  // least 615. The refill fails, and so the lyric is lost although the file holds it whole.
  const Case cases[] = {
      {"whole file", full.size(), 901, false},
      // A refill that the file cannot fill ends the chunk after the block before it.
      {"ends in the first block", body + 100, 0, true},
      {"ends in the lyric, in the second block", body + 4100, 800, true},
      {"ends after the lyric", body + 4500, 800, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetEventLists();
    // The lyric lives in the text pool, so emptying the event lists does not remove it.
    ClearTextPool();
    Boxes.clear();
    ASSERT_TRUE(LoadBytes(full.substr(0, c.size)));
    EXPECT_EQ(SongTitle, "Long");
    const auto ev = SlotEvents(1);
    ASSERT_EQ(ev.size(), c.events);
    if (c.box) {
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_EQ(Boxes[0], DosErrorText(100) + ": " + Path("t.SEQ"));
      EXPECT_TRUE(SlotEvents(2).empty());
    } else {
      EXPECT_TRUE(Boxes.empty());
      EXPECT_EQ(SlotEvents(2).size(), 1u);
    }
    if (ev.empty()) continue;
    EXPECT_EQ(ev[0], (SlotEv{0x90, 1, 0, 100, 1}));
    // The first 800 notes are one tick apart and end at 800. The lyric shares that tick, and the
    // next 100 notes are two ticks apart, from 802 to 1000.
    EXPECT_EQ(ev[799], (SlotEv{0x90, 800, 799 % 128, 100, 1}));
    if (c.events < 901) continue;
    EXPECT_EQ(ev[800].Type, kTextEvent);
    EXPECT_EQ(std::string(GetPoolText(ev[800].Dur)), std::string(128, 'b'));
    EXPECT_EQ(ev[801], (SlotEv{0x90, 802, 0, 90, 3}));
    EXPECT_EQ(ev[900], (SlotEv{0x90, 1000, 99, 90, 3}));
  }
}

// The marker list is full at 1500. The last two items must still be consumed in step, or the track
// chunk behind them would not be found.
TEST_F(SeqReader, MarkersBeyond1500AreReadAndDropped) {
  std::string items;
  for (int i = 0; i < 1502; ++i) items += Meta(6, "m", 1);
  ASSERT_TRUE(LoadBytes(Header(2, 480) + SongChunk(items) + TrackChunk(1, Note(0, 1, 1, 1))));
  EXPECT_EQ(MarkerList.Count, 1500);
  EXPECT_EQ(SlotEvents(1).size(), 1u);
}

// An unsupported rate gives two boxes in this order, first its own message and then the general
// damage message. The default rate stays, and the scan still finds track 1.
TEST_F(SeqReader, UnsupportedSampleRateIsReportedThenCountsAsDamage) {
  const std::string file = Header(2, 480) + SongChunk(Meta(158, BE(32000, 2) + char(16))) +
                           TrackChunk(1, Note(0, 60, 1, 1));
  ASSERT_TRUE(LoadBytes(file));
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0], PS(1578));
  EXPECT_EQ(Boxes[1], PS(27) + ": " + Path("t.SEQ"));
  EXPECT_EQ(SongSampleRate, 44100);
  EXPECT_EQ(SlotEvents(1).size(), 1u);
}

// File tracks are placed behind the highest used track: with 47 in use, file track 1 goes to 48
// and track 2 would need 49, which is refused with a flash message. Title, tempo and resolution of
// the song in memory win over those of the file.
TEST_F(SeqReader, AppendMapsTracksAfterTheHighestAndStopsBeyond48) {
  InsertEvent(47, 0x90, 30, 40, 0, 5, false);
  SongTitle = "Host";
  const std::string file = Header(3, 240) + SongChunk(Meta(150, "Guest") + Meta(81, BE(1000000, 3))) +
                           TrackChunk(1, Note(10, 60, 1, 2)) + TrackChunk(2, Note(0, 62, 1, 1));
  ASSERT_TRUE(LoadBytes(file, false, true));
  ASSERT_EQ(Flashes.size(), 1u);
  EXPECT_EQ(Flashes[0], PS(4109));
  // File track 1 lands on 48, converted to the song's 480.
  ASSERT_EQ(SlotEvents(48).size(), 1u);
  // From 240 to 480 the factor is 2, so tick 10 becomes 20 and length 2 becomes 4.
  EXPECT_EQ(SlotEvents(48)[0], (SlotEv{0x90, 20, 60, 1, 4}));
  EXPECT_EQ(SlotEvents(47).size(), 1u);
  EXPECT_EQ(SongTitle, "Host");
  EXPECT_DOUBLE_EQ(TempoHead->Tempo, 120.0);
  EXPECT_EQ(Song.TempoVars->PPQ, 480);
}

// One question covers both the chords and the part markers. A refusal must leave both as they
// were.
TEST_F(SeqReader, AppendAsksBeforeTakingTheFilesChords) {
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    ResetEventLists();
    ClearSongChordArrays();
    SongChords[0] = 77;
    LastChordSlot = 0;
    PartMarkers[3] = 2;
    LastPartMarkerBar = 3;
    Answer = yes;
    Questions.clear();
    std::string codes = BE(0x0102, 2) + BE(0x0304, 2);
    const std::string file = Header(2, 480) + SongChunk(Meta(145, codes) + Meta(163, std::string("\x01\x00\x02", 3))) +
                             TrackChunk(1, Note(0, 60, 1, 1));
    ASSERT_TRUE(LoadBytes(file, false, true));
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0], PS(4114));
    // Taking the file's chords replaces the old data instead of merging it. Two codes make slot 1
    // the last, three marker bytes make bar 2 the last, and the old marker in bar 3 is cleared.
    if (yes) {
      EXPECT_EQ(LastChordSlot, 1);
      EXPECT_NE(SongChords[0], 77);
      EXPECT_EQ(LastPartMarkerBar, 2);
      EXPECT_EQ(PartMarkers[3], 0);
    } else {
      EXPECT_EQ(SongChords[0], 77);
      EXPECT_EQ(LastChordSlot, 0);
      EXPECT_EQ(PartMarkers[3], 2);
      EXPECT_EQ(LastPartMarkerBar, 3);
    }
  }
}

// In a clipboard load the song's title, track names, event lists and tempo stay untouched, but its
// resolution still decides the ticks: the file's 240 is doubled to 480.
TEST_F(SeqReader, ScrapLoadFillsTheClipboardAndLeavesTheSong) {
  SongTitle = "Song";
  const std::string file = Header(3, 240) + SongChunk(Meta(150, "Other") + Meta(81, BE(1000000, 3))) +
                           TrackChunk(1, Note(5, 60, 1, 2) + Meta(3, "Name") + Meta(157, std::string(1, '\x02'))) +
                           TrackChunk(2, Meta(5, "word", 7));
  ASSERT_TRUE(LoadBytes(file, true, false));
  EXPECT_EQ(SongTitle, "Song");
  EXPECT_EQ(TrackNames[1], "");
  EXPECT_EQ(Song.TrackEventHeads[1], nullptr);
  ASSERT_NE(SongClipboard.First[1], nullptr);
  EXPECT_EQ(SongClipboard.First[1]->TimeStamp, 10);
  EXPECT_EQ(SongClipboard.First[1]->Dur, 4);
  ASSERT_NE(SongClipboard.First[2], nullptr);
  EXPECT_EQ(SongClipboard.First[2]->EventType, kTextEvent);
  EXPECT_STREQ(GetPoolText(SongClipboard.First[2]->Dur), "word");
  EXPECT_EQ(ClipboardContents.TrackKind[1], 2);
  EXPECT_EQ(ClipboardContents.TrackCount, 2);
  EXPECT_EQ(ClipboardFrom, 0);
  // Both tracks reach tick 14: the note starts at 5 * 2 = 10 and is 4 long, and the lyric sits at
  // 7 * 2.
  EXPECT_EQ(ClipboardThru, 14);
  EXPECT_EQ(ClipboardEventCount, 2);
  EXPECT_DOUBLE_EQ(TempoHead->Tempo, 120.0);
}

// Folders in stored names are cut off. The wave bank is looked for beside the song, and of the
// style path just the file name remains. Both kinds of separator are covered.
TEST_F(SeqReader, StoredNamesNeverSteerTheFileSystem) {
  Ini.ReadWaveBankFileName = true;
  const std::string temp = AudioTempFolderPath();
  const std::string items = Meta(154, "..\\..\\etc\\x.WVB") + Sub(2, "../../styles/POP.STY");
  const std::string region = Meta(159, BE(0, 4) + BE(100, 4) + BE(56, 4) + BE(0, 4) + char(1) + BE(0, 4) +
                                           BE(44, 4) + char(11) + "/etc/passwd");
  int asked = 0;
  // The hook's lambda captures nothing, so it reaches the local counter through a static pointer,
  // which is set again on each run.
  static int* askedPtr;
  askedPtr = &asked;
  SongFileHooks.LoadOrBuildOvuFile = [](const std::string&, int64_t, int32_t, std::string& ovu) {
    ++*askedPtr;
    ovu = "ov";
    return true;
  };
  ASSERT_TRUE(LoadBytes(Header(2, 480) + SongChunk(items) + TrackChunk(1, region, "TtTt")));
  EXPECT_EQ(ProgramStartVars.WaveBankFileName, dir_ + "x.WVB");
  EXPECT_EQ(MainOptions.GetShortString(kOptStyleFileName, kOptStyleFileNameLength), "POP.STY");
  // A wave path from an ordinary song is not followed.
  EXPECT_EQ(Song.TrackEventHeads[1], nullptr);
  EXPECT_EQ(asked, 0);
  // The program's own recovery song may name a wave file in its audio temp folder, and only there.
  const std::string inside = Meta(159, BE(0, 4) + BE(100, 4) + BE(56, 4) + BE(0, 4) + char(1) + BE(0, 4) +
                                           BE(44, 4) + char((temp + "#12.WAV").size()) + temp + "#12.WAV");
  ASSERT_TRUE(LoadBytes(Header(2, 480) + SongChunk() + TrackChunk(1, region + inside, "TtTt"), false, false,
                        "#RECOVER.SEQ"));
  // The song holds both regions, and the hook runs for one of them, so the outside path is refused
  // in the recovery song too.
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(SlotEvents(1).size(), 1u);
  EXPECT_EQ(SlotEvents(1)[0].Type, kAudioEvent);
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// At 96 ticks per beat, 121.3 BPM is 121.3 * 96 / 60 = 194.08 ticks per second. Rounded to 194
// this gives 194 * 60 / 96 = 121.25 BPM. A precise tempo item switches the rounding off.
TEST_F(SeqReader, TemposOfAnAudioSongWithoutPreciseTemposSnapToWholeTicksPerSecond) {
  const std::string region = Meta(156, BE(0, 4) + BE(0, 4) + BE(0, 4) + BE(0, 4) + char(1) + BE(53, 4) + BE(53, 4));
  for (bool precise : {false, true}) {
    SCOPED_TRACE(precise);
    ResetEventLists();
    double bpm = 121.3;
    std::string le(8, 0);
    std::memcpy(le.data(), &bpm, 8);
    const std::string tempo = (precise ? Meta(82, le) : "") + Meta(81, BE(494641, 3));
    ASSERT_TRUE(LoadBytes(Header(2, 96) + SongChunk(tempo) + TrackChunk(1, Meta(157, "\x02") + region)));
    ASSERT_EQ(SlotEvents(1).size(), 1u);
    EXPECT_DOUBLE_EQ(TempoHead->Tempo, precise ? 121.3 : 121.25);
  }
}

// The clipboard outlives a song load, so its ticks must follow the new resolution. From 480 to 120
// they are divided by 4, the end of the range included.
TEST_F(SeqReader, SongLoadRescalesTheClipboardToTheNewResolution) {
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  e->EventType = 0x90;
  e->TimeStamp = 480;
  e->Dur = 240;
  // One record serves as both ends, which makes a list of one event.
  SongClipboard.First[2] = SongClipboard.Last[2] = e;
  ClipboardThru = 960;
  ASSERT_TRUE(LoadBytes(Header(2, 120) + SongChunk() + TrackChunk(1, Note(0, 1, 1, 1))));
  EXPECT_EQ(e->TimeStamp, 120);
  EXPECT_EQ(e->Dur, 60);
  EXPECT_EQ(ClipboardThru, 240);
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// Slot 50 is the partner of track 2, because 50 - 48 = 2. The file's slot 50 belongs to the file's
// track 2, not to the song's, so without that track it has no place to go and is dropped.
TEST_F(SeqReader, AppendedPartnerChunkWithoutItsTrackNeverTouchesTheSongsPartners) {
  InsertEvent(2, 0x90, 30, 40, 0, 5, false);
  InsertEvent(50, 0x90, 31, 40, 0, 5, false);
  // File track 2's partner arrives without track 2 itself.
  const std::string file = Header(3, 480) + SongChunk() + TrackChunk(1, Note(0, 60, 1, 1)) +
                           TrackChunk(50, Note(0, 99, 1, 1), "TtRc");
  ASSERT_TRUE(LoadBytes(file, false, true));
  // The song's highest track is 2, so file track 1 goes to slot 3. The partner in slot 50 does not
  // raise that number.
  EXPECT_EQ(SlotEvents(3).size(), 1u);
  ASSERT_EQ(SlotEvents(50).size(), 1u);
  EXPECT_EQ(SlotEvents(50)[0].B, 31);
}

}  // namespace
}  // namespace vx::test
