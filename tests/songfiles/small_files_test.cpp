/*
 * Checks the small files around a song: the jukebox list, the file dialog filters, drum kits and
 * the error log. Tests write raw bytes into a temporary folder, call the reader or writer, then
 * compare global state such as JukeboxListText, SmallFilesVars and FileIOError. Error boxes are
 * caught by a hook and collected in Shown, so a test can tell a reported failure from a silent
 * one. The globals outlive a test, so each test sets the values it depends on.
 */
#include <gtest/gtest.h>

#include "core/message_catalogue.h"
#include "core/song_file_io.h"
#include "platform/paths.h"
#include "songfiles/jukebox_file.h"
#include "songfiles/small_files.h"
#include "tests/support/error_box_stub.h"
#include "tests/support/test_home.h"
#include "song/jukebox_list.h"

namespace vx::test {
namespace {

// Lives outside the fixture because the hook's lambda captures nothing; SetUp empties it so no
// texts carry over from the test before.
std::vector<std::string> Shown;

class SmallFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Shown.clear();
    SetErrorBoxHook([](const std::string& text, const std::string&) { Shown.push_back(text); });
    dir_ = MakeTempDir("small");
  }
  // Without this the hook would stay installed for later tests in the same program.
  void TearDown() override { SetErrorBoxHook(nullptr); }
  std::string dir_;
};

TEST_F(SmallFiles, JukeboxListRoundTripsAndAnEmptyListIsMagicAndNul) {
  const std::string path = dir_ + "list.JUK";
  JukeboxListText.clear();
  SaveJukeboxList(path);
  EXPECT_EQ(FileIOError, 0);
  // The explicit length 9 keeps the NUL, which a plain literal conversion would drop.
  EXPECT_EQ(ReadFileBytes(path), std::string("VXJUK100\0", 9));
  JukeboxListText = "C:\\Songs\\a.SEQ;/home/me/b.MID\r\nc.KAR";
  SaveJukeboxList(path);
  // Overwritten so that the comparison below can only succeed if the load really restores the
  // text.
  JukeboxListText = "something else";
  LoadJukeboxList(path);
  EXPECT_EQ(FileIOError, 0);
  EXPECT_EQ(JukeboxListText, "C:\\Songs\\a.SEQ;/home/me/b.MID\r\nc.KAR");
  EXPECT_TRUE(Shown.empty());
}

// The list ends at its NUL; the magic alone, with nothing after it, reads as an
// empty list.
TEST_F(SmallFiles, JukeboxListEndsAtItsNulAndMayBeEmpty) {
  const std::string path = dir_ + "short.JUK";
  const struct {
    std::string body, list;
  } cases[] = {{"", ""}, {std::string("\0", 1), ""}, {std::string("a.MID\0junk", 10), "a.MID"}};
  for (const auto& c : cases) {
    WriteFileBytes(path, "VXJUK100" + c.body);
    // A list that is already there must be replaced, even by an empty one.
    JukeboxListText = "mine";
    LoadJukeboxList(path);
    EXPECT_EQ(FileIOError, 0);
    EXPECT_EQ(JukeboxListText, c.list) << c.body.size();
  }
  EXPECT_TRUE(Shown.empty());
}

TEST_F(SmallFiles, JukeboxFileWithOtherMagicIsRefusedAndTheListStays) {
  const std::string path = dir_ + "bad.JUK";
  // Only the version digits differ from the accepted magic, so the comparison has to cover all
  // eight characters.
  WriteFileBytes(path, "VXJUK099songs");
  JukeboxListText = "mine";
  LoadJukeboxList(path);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], PS(376));
  EXPECT_EQ(JukeboxListText, "mine");
}

TEST_F(SmallFiles, JukeboxBodyBeyondTheListLimitIsCut) {
  const std::string path = dir_ + "big.JUK";
  WriteFileBytes(path, "VXJUK100" + std::string(kJukeboxListLimit + 500, 'x'));
  LoadJukeboxList(path);
  EXPECT_EQ(JukeboxListText.size(), kJukeboxListLimit);
}

TEST_F(SmallFiles, SongFilterListsEveryKindInOrder) {
  std::string f;
  BuildSongFileFilter(f);
  // rfind with position 0 tests for a prefix: the combined entry has to come first.
  EXPECT_EQ(f.rfind("*.MID;*.SEQ;*.KAR|*.MID;*.SEQ;*.KAR|", 0), 0u);
  EXPECT_NE(f.find(PS(1676) + " (.MP3)|*.MP3|"), std::string::npos);
  BuildScrapFileFilter(f);
  EXPECT_EQ(f, "*.MID;*.SEQ|*.MID;*.SEQ|" + PS(964) + " (.SEQ)|*.SEQ|" + PS(965) + " (.MID)|*.MID|");
}

std::string DrumKit(uint8_t kind, uint8_t firstNote) {
  // The note table fills bytes 163 to 290 and the patch table 421 to 548, the last byte. Entry 5
  // is 127 - 5 = 122 in the first and 6 in the second, so mixing up the tables or their offsets
  // shows.
  std::string b(549, '\0');
  b[0] = char(kind);
  for (int i = 0; i < 128; ++i) {
    b[size_t(163 + i)] = char(127 - i);
    b[size_t(421 + i)] = char((i + 1) % 128);
  }
  b[163] = char(firstNote);
  return b;
}

TEST_F(SmallFiles, DrumKitFiles) {
  struct Case {
    uint8_t kind, firstNote;
    bool refused;
    bool patchesRead;
  };
  const Case cases[] = {{65, 70, true, false}, {67, 70, false, true}, {79, 36, false, false}, {80, 70, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    Shown.clear();
    // 9 marks an untouched entry, as neither table holds 9 at index 5.
    for (int i = 0; i < 128; ++i) SmallFilesVars.DrumKitNoteMap[i] = SmallFilesVars.DrumKitPatchMap[i] = 9;
    const std::string path = dir_ + "kit.DK";
    WriteFileBytes(path, DrumKit(c.kind, c.firstNote));
    ReadDrumKitFile(path);
    if (c.refused) {
      ASSERT_EQ(Shown.size(), 1u);
      EXPECT_EQ(Shown[0], PS(1269));
      EXPECT_EQ(SmallFilesVars.DrumKitNoteMap[5], 9);
      EXPECT_EQ(SmallFilesVars.DrumKitPatchMap[5], 9);
      continue;
    }
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(SmallFilesVars.DrumKitNoteMap[0], c.firstNote);
    EXPECT_EQ(SmallFilesVars.DrumKitNoteMap[5], 122);
    // With the patches read, entry 5 is the file's 6; otherwise the map is reset and entry 5 holds
    // its own index.
    EXPECT_EQ(SmallFilesVars.DrumKitPatchMap[5], c.patchesRead ? 6 : 5);
  }
  // A file cut short: the maps stay, the read error is shown.
  for (int i = 0; i < 128; ++i) SmallFilesVars.DrumKitNoteMap[i] = 9;
  Shown.clear();
  // 200 bytes do contain note entry 5, at offset 168, yet the map must keep its 9: a partial read
  // may not reach the maps.
  WriteFileBytes(dir_ + "short.DK", DrumKit(70, 70).substr(0, 200));
  ReadDrumKitFile(dir_ + "short.DK");
  EXPECT_EQ(Shown.size(), 1u);
  EXPECT_EQ(SmallFilesVars.DrumKitNoteMap[5], 9);
  // A missing file only sets the I/O result.
  Shown.clear();
  ReadDrumKitFile(dir_ + "none.DK");
  EXPECT_NE(FileIOError, 0);
  EXPECT_TRUE(Shown.empty());
}

TEST_F(SmallFiles, ErrorLogGrowsByTwoLinesPerEntry) {
  AppendErrorLog("first");
  AppendErrorLog("second", true, 0x1234ABCD);
  const std::string log = ReadFileBytes(SettingsFolderPath() + kErrorLogName);
  const size_t a = log.find(" - first\n"), b = log.find(" - second at: 1234ABCD\n");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_EQ(log.rfind(" \n(", 0), 0u);
  // The text " - second" is 9 characters long, so the first " at: " in the log belongs to the
  // second entry and the entry without an address has none.
  EXPECT_EQ(log.find(" at: "), b + 9);
}

}  // namespace
}  // namespace vx::test
