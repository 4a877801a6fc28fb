/*
 * Saves small songs as SEQ files and compares the bytes with hand-built expectations. Typically a
 * test changes the fixture's Song, writes it with Save, which also reads the file back, cuts one
 * chunk out with ChunkBody and searches it for an encoded item. Chunk 0 holds the song-wide data
 * and the stored track slots follow it. Some tests also look at side effects: the messages
 * collected in Boxes and Flashes, FileIOError, and the old file surviving a save that fails.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "core/message_catalogue.h"
#include "seq_fixture.h"

namespace vx::test {
namespace {

using SeqWriter = SeqTest;

std::string Save(const std::string& path, bool scrap = false) {
  // EXPECT rather than ASSERT, because gtest's fatal checks need a function returning void; after
  // a failed save the test goes on with whatever the path holds.
  EXPECT_TRUE(SaveSEQFile(path, scrap));
  return ReadFileBytes(path);
}

// The body of the n-th chunk (0 = song chunk).
std::string ChunkBody(const std::string& file, int n) {
  // The file header takes 28 bytes: 18 of magic, a 4-byte length and three 2-byte words. A chunk
  // is a 4-byte tag, a big-endian 4-byte length and the body, so the next one starts 8 + len
  // further on. The loop ends only at chunk n, so n must exist in the file.
  size_t at = 28;
  for (int i = 0;; ++i) {
    const uint32_t len = uint32_t(uint8_t(file[at + 4])) << 24 | uint32_t(uint8_t(file[at + 5])) << 16 |
                         uint32_t(uint8_t(file[at + 6])) << 8 | uint8_t(file[at + 7]);
    if (i == n) return file.substr(at + 8, len);
    at += 8 + len;
  }
}

TEST_F(SeqWriter, OneTrackOnSlot3MakesTwoChunksWithItsSlotNumber) {
  InsertEvent(3, 0x90, 60, 100, 0, 200, false);
  const std::string f = Save(Path("one.SEQ"));
  EXPECT_EQ(f.substr(0, 18), std::string(kSeqMagic, 18));
  // The word at offset 24 counts the chunks: the song chunk and one track give 2.
  EXPECT_EQ(f.substr(18, 10), BE(6, 4) + BE(2, 2) + BE(2, 2) + BE(480, 2));
  const std::string track = ChunkBody(f, 1);
  EXPECT_EQ(track.substr(0, 6), Meta(128, BE(3, 2)));
  // A note of 200 ticks: status, key, velocity and the VLQ 0x81 0x48.
  EXPECT_NE(track.find(std::string("\x00\x90\x3C\x64\x81\x48", 6)), std::string::npos);
  EXPECT_EQ(track.substr(track.size() - 4), std::string("\x00\xFF\x2F\x00", 4));
}

TEST_F(SeqWriter, RunningStatusSurvivesAMetaItemBetweenNotes) {
  InsertEvent(1, 0x90, 60, 100, 0, 10, false);
  std::string la = "la";
  // A text event keeps its pool reference in Dur, so the field is filled in after the insertion
  // and is no length here.
  InsertEvent(1, kTextEvent, 0, 0, 5, 0, false)->Dur = AddPoolText(la);
  InsertEvent(1, 0x90, 62, 90, 10, 10, false);
  const std::string track = ChunkBody(Save(Path("rs.SEQ")), 1);
  // The second note has no status byte: 0x05 is the delta from tick 5 to 10, then come key 62,
  // velocity 90 and length 10. The 0x90 of the first note still holds after the text item.
  const std::string expect = std::string("\x00\x90\x3C\x64\x0A", 5) + Meta(5, "la", 5) + std::string("\x05\x3E\x5A\x0A", 4);
  EXPECT_NE(track.find(expect), std::string::npos);
}

TEST_F(SeqWriter, TempoIsWrittenPreciseThenAsMicroseconds) {
  const std::string song = ChunkBody(Save(Path("t.SEQ")), 0);
  double bpm = 120.0;
  std::string le(8, 0);
  std::memcpy(le.data(), &bpm, 8);
  // 60,000,000 / 120 = 500,000 microseconds per quarter note, which is 0x07A120; the 8-byte double
  // must come directly before it.
  EXPECT_NE(song.find(Meta(82, le) + Meta(81, std::string("\x07\xA1\x20", 3))), std::string::npos);
}

TEST_F(SeqWriter, SlotRuleStoresSettingsOnlyTracksAndSkipsEmptyOnes) {
  Song.TrackVars->Patch[9] = 20;
  Song.TrackVars->PlayState[10] = 1;  // a play state alone is no reason to store a slot
  const std::string f = Save(Path("rule.SEQ"));
  // The song chunk and slot 9 make 2; storing slot 10 as well would make 3.
  EXPECT_EQ(f.substr(24, 2), BE(2, 2));
  const std::string track = ChunkBody(f, 1);
  EXPECT_EQ(track.substr(0, 6), Meta(128, BE(9, 2)));
  EXPECT_NE(track.find(Meta(143, std::string(1, char(20)))), std::string::npos);
}

// The file is written from the song the caller hands over: its track lists
// and its mixer table, not the program's song.
TEST_F(SeqWriter, WritesTheSongItIsGiven) {
  EvPntr e = InsertEvent(3, 0x90, 60, 100, 0, 200, false);
  auto other = std::make_unique<TSong>(Song);
  // Both songs share the one event: the copy has it in slot 4, the program's song still in slot 3.
  // The differing volumes, 42 and 100, show which mixer table was read.
  other->TrackEventHeads[3] = other->TrackEventTails[3] = nullptr;
  other->TrackEventHeads[4] = other->TrackEventTails[4] = e;
  other->MixerTable.Volume[4] = 42;
  Song.MixerTable.Volume[4] = 100;
  const std::string path = Path("other.SEQ");
  ASSERT_TRUE(SaveSEQFile(path, false, *other));
  const std::string f = ReadFileBytes(path);
  EXPECT_EQ(f.substr(24, 2), BE(2, 2));
  const std::string track = ChunkBody(f, 1);
  EXPECT_EQ(track.substr(0, 6), Meta(128, BE(4, 2)));
  EXPECT_NE(track.find(Meta(kItemVolume, std::string(1, char(42)))), std::string::npos);
  EXPECT_NE(track.find(std::string("\x00\x90\x3C\x64\x81\x48", 6)), std::string::npos);
}

TEST_F(SeqWriter, SongWithoutChordsOrCommentsHasNeitherItem) {
  const std::string song = ChunkBody(Save(Path("plain.SEQ")), 0);
  EXPECT_EQ(song.find(std::string("\xFF\x91", 2)), std::string::npos);
  EXPECT_EQ(song.find(std::string("\xFF\xA9", 2)), std::string::npos);
  EXPECT_EQ(song.find(std::string("\xFF\x8E", 2)), std::string::npos);
}

TEST_F(SeqWriter, CommentsAreCutTo32000BytesEndingIn1AWithAWarning) {
  // Static, so that the hook's lambda can read it without a capture.
  static std::string text;
  SongFileHooks.GetComments = [] { return text; };
  for (size_t length : {size_t(32000), size_t(40000), size_t(5)}) {
    SCOPED_TRACE(length);
    text = std::string(length, 'c');
    Flashes.clear();
    const std::string song = ChunkBody(Save(Path("c.SEQ")), 0);
    // The closing 0x1A counts towards the 32,000 bytes: a text of 5 is stored as 6 bytes, while
    // one of 32,000 loses its last character and therefore warns.
    const size_t stored = std::min<size_t>(length + 1, 32000);
    const std::string expect = Meta(142, std::string(stored - 1, 'c') + '\x1A');
    EXPECT_NE(song.find(expect), std::string::npos);
    EXPECT_EQ(Flashes.size(), length > 31999 ? 1u : 0u);
  }
  // The recovery copy never warns.
  text = std::string(40000, 'c');
  Flashes.clear();
  Save(Path("#RECOVER.SEQ"));
  EXPECT_TRUE(Flashes.empty());
}

TEST_F(SeqWriter, ChordArrayIsTheSameAfterASave) {
  // Gives the codes 1, 8, 15 and so on, a pattern that is easy to find if it is written
  // unscrambled.
  for (int i = 0; i < 300; ++i) SongChords[i] = uint16_t(i * 7 + 1);
  LastChordSlot = 299;
  const std::vector<uint16_t> before(SongChords, SongChords + 300);
  const std::string song = ChunkBody(Save(Path("ch.SEQ")), 0);
  EXPECT_EQ(std::vector<uint16_t>(SongChords, SongChords + 300), before);
  // The stored codes are scrambled.
  EXPECT_EQ(song.find(BE(1, 2) + BE(8, 2) + BE(15, 2)), std::string::npos);
}

TEST_F(SeqWriter, FailedOrCancelledSaveLeavesTheOldFileInPlace) {
  InsertEvent(1, 0x90, 60, 100, 0, 10, false);
  const std::string path = Path("keep.SEQ");
  WriteFileBytes(path, "the good old file");
  SongFileHooks.SaveCancelled = [] { return true; };
  EXPECT_FALSE(SaveSEQFile(path, false));
  EXPECT_EQ(FileIOError, 255);
  EXPECT_EQ(ReadFileBytes(path), "the good old file");
  EXPECT_TRUE(Boxes.empty());  // cancelled: no message
  // A folder nobody may write into: message 41, nothing left behind.
  SongFileHooks.SaveCancelled = nullptr;
  const std::string ro = MakeTempDir("ro");
  WriteFileBytes(ro + "song.SEQ", "old");
  chmod(ro.c_str(), 0500);
  // Root may write whatever the mode bits say, so the check is left out where the folder is still
  // writable.
  if (access(ro.c_str(), W_OK) != 0) {
    EXPECT_FALSE(SaveSEQFile(ro + "song.SEQ", false));
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(Boxes.back(), PS(41));
    EXPECT_EQ(ReadFileBytes(ro + "song.SEQ"), "old");
  }
  // Write permission comes back so that the folder's files can be deleted again.
  chmod(ro.c_str(), 0700);
}

TEST_F(SeqWriter, MissingSysexBankFileKeepsTheItemLength) {
  SongFileVars.SysexBanks[4].Size = 6;
  SongFileVars.SysexBanks[4].Name = EmptySysexBankName();
  std::remove(SysexBankFileName(4).c_str());
  const std::string song = ChunkBody(Save(Path("bank.SEQ")), 0);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], "TMPBNK4.SYX " + PS(1580));
  EXPECT_EQ(song.find(std::string("\xFF\x84", 2)), std::string::npos);  // no name item for the empty name
  // The six bytes that could not be read are stored as zeros, so the item still agrees with the
  // bank's Size of 6.
  EXPECT_NE(song.find(Meta(133, BE(4, 2) + std::string("\x00\x01", 2) + std::string(6, '\0'))), std::string::npos);
}

}  // namespace
}  // namespace vx::test
