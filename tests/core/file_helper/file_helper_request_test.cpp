// The file-dialog helper's reading of the exchange record and its answer,
// and the folder listing, partial-name and search rules of its dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/file_helper/file_helper_request.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

TEST(FileHelperRecord, ResetAndFieldsSitAtTheirOffsets) {
  THelperExchange x;
  // A non-zero fill makes any byte that the reset fails to clear show up in the checks below.
  x.Bytes.fill(0xAA);
  ResetHelperExchange(x, 77);
  EXPECT_EQ(x.U32(0), kHelperExchangeFirstId);
  // The size field agrees with the layout: the second identifier starts at 33348 and takes four
  // bytes, which ends the record at 33352.
  EXPECT_EQ(x.U32(8), 33352u);
  EXPECT_EQ(x.U32(12), 77u);
  EXPECT_EQ(x.U32(33348), kHelperExchangeSecondId);
  EXPECT_EQ(x.Bytes[3551], 1);
  EXPECT_EQ(x.Bytes[3550], 0);
  EXPECT_EQ(x.Bytes[20000], 0) << "the rest is zero";

  x.SetShortString(HelperX::Hello, "Hello");
  // A short string is stored as a length byte, here 5, followed by its characters.
  const uint8_t hello[] = {0x05, 0x48, 0x65, 0x6C, 0x6C, 0x6F};
  for (size_t i = 0; i < sizeof hello; ++i) EXPECT_EQ(x.Bytes[3092 + i], hello[i]);
  // Twelve 4-byte extensions: at most three characters each.
  x.SetExtension(0, "MIDI");
  x.SetExtension(1, "SEQ");
  // The slots lie four bytes apart, a length byte and three characters, so MIDI is cut to MID and
  // the next slot starts at 3355.
  EXPECT_EQ(x.Bytes[3351], 3);
  EXPECT_EQ(x.Extension(0), "MID");
  EXPECT_EQ(x.Bytes[3355], 3);
  EXPECT_EQ(x.Extension(1), "SEQ");
  // A filter past 255 characters continues at 3399, zero separators as "|".
  std::string filter;
  // The first ten entries take 20 bytes and the other ten 22, together 420. That is more than the
  // 255 + 150 characters the two parts can hold, so the last 15 are lost and the text read back
  // ends at 405.
  for (int i = 0; i < 20; ++i) filter += "Entry number " + std::to_string(i) + std::string(1, '\0') + "*.E" + std::to_string(i) + '\0';
  x.SetFilterText(filter);
  EXPECT_EQ(x.Bytes[1044], 255);
  EXPECT_GT(x.Bytes[3399], 0);
  EXPECT_LE(x.Bytes[3399], 150);
  std::string bars = filter;
  std::replace(bars.begin(), bars.end(), '\0', '|');
  EXPECT_EQ(x.FilterText(), bars.substr(0, 405));
  EXPECT_TRUE(x.IdentifiersMatch());
}

TEST(FileHelperRecord, RequestIsReadOnlyFromTheProgramsRecordAndAnswered) {
  THelperExchange x;
  ResetHelperExchange(x, 5);
  x.SetShortString(HelperX::Title, "Open Song");
  // The 26 bytes are 6 + 12 + 4 + 4, counting the zero after each part. Without the length the
  // string would end after Songs.
  x.SetFilterText(std::string("Songs\0*.SEQ;*.MID\0All\0*.*\0", 26));
  x.SetShortString(HelperX::TextNotFound, "File Not Found in current folder");
  x.SetU16(HelperX::FilterIndex, 2);
  TFileHelperRequest r;
  ASSERT_TRUE(ReadHelperRequest(x, THelperDialogKind::Save, r));
  EXPECT_EQ(r.Title, "Open Song");
  ASSERT_EQ(r.Filters.size(), 2u);
  EXPECT_EQ(r.Filters[0].Masks, (std::vector<std::string>{"*.SEQ", "*.MID"}));
  // The mask *.* is turned into a plain *, which also fits names without a dot.
  EXPECT_EQ(r.Filters[1].Masks, (std::vector<std::string>{"*"}));
  EXPECT_EQ(r.FilterIndex, 2);
  EXPECT_EQ(r.MainWindow, 5u);

  // The answer goes into the same record as the request, so the chosen file and filter index
  // replace what the program had put there.
  WriteHelperAnswer(x, "/songs/a.SEQ", 1, true);
  EXPECT_EQ(x.ShortString(HelperX::FileName), "/songs/a.SEQ");
  // A non-zero byte here tells that a file was chosen. Cancel sets it back to zero, as checked
  // below.
  EXPECT_NE(x.Bytes[HelperX::CallerBuffer], 0);
  EXPECT_EQ(x.U32(HelperX::SizeSeen), 33352u);
  EXPECT_EQ(x.U16(HelperX::FilterIndex), 1);
  WriteHelperAnswer(x, "", 0, false);
  EXPECT_EQ(x.Bytes[HelperX::CallerBuffer], 0) << "Cancel: no file";

  // These are the first bytes of the two identifiers. One flipped bit in either is enough for the
  // request to be refused.
  for (size_t at : {size_t(0), size_t(33348)}) {
    THelperExchange bad = x;
    bad.Bytes[at] ^= 1;
    EXPECT_FALSE(ReadHelperRequest(bad, THelperDialogKind::Open, r)) << at;
  }
}

// Gives each test a fresh folder with two MIDI files, a text file and a small tree below sub, and
// a request to open a file there. The tests change the request's kind as they need.
class FileHelperFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::MakeTempDir("helperfolder");
    for (const char* f : {"Song One.mid", "song two.MID", "notes.txt", "sub/deep/Hidden Song.mid", "sub/other.seq"}) {
      fs::create_directories(fs::path(dir + f).parent_path());
      test::WriteFileBytes(dir + f, "x");
    }
    r.Kind = THelperDialogKind::Open;
    r.Filters = ParseFilterEntries("MIDI|*.MID|Songs|*.SEQ|Text|*.TXT|All|*.*");
    // The extensions go by position with the filter entries: SEQ belongs to the second entry,
    // Songs. The Text and All entries have none, which is where DefaultExt comes in.
    r.Extensions = {"MID", "SEQ", "", ""};
    r.DefaultExt = "TXT";
  }
  std::string dir;
  TFileHelperRequest r;
};

TEST_F(FileHelperFolder, ListingFollowsTheFilterAndTypedTextNarrowsIt) {
  const std::vector<TFolderEntry> midi = ListFolderEntries(dir, {"*.MID"});
  std::vector<std::string> names;
  for (const TFolderEntry& e : midi) names.push_back(e.Name);
  // The parent folder comes first, then the subfolders, then the files. Folders are listed
  // although they do not fit the mask, and the mask ignores letter case.
  EXPECT_EQ(names, (std::vector<std::string>{"..", "sub", "Song One.mid", "song two.MID"}));
  // Narrowing works on the entries already listed and drops the folders too when their names do
  // not hold the text. Letter case does not count.
  const std::vector<TFolderEntry> held = EntriesHolding(midi, "TWO");
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].Name, "song two.MID");
  // The search reaches the subfolders, under the filter.
  EXPECT_EQ(SearchForFile(dir, "hidden", {"*.MID"}), (std::vector<std::string>{dir + "sub/deep/Hidden Song.mid"}));
  EXPECT_TRUE(SearchForFile(dir, "hidden", {"*.SEQ"}).empty());
  EXPECT_TRUE(SearchForFile(dir, "nothing like it", {}).empty());
}

TEST_F(FileHelperFolder, ChosenFileByKindAndTypedText) {
  // The filter index counts from 1. When opening, a typed fragment must fit exactly one file:
  // "two" does, while "song" fits both MIDI files and gives an empty result. When saving, the file
  // need not exist, but its folder must.
  const struct {
    THelperDialogKind kind;
    std::string typed;
    int filterIndex;
    std::string expected;
  } cases[] = {
      {THelperDialogKind::Open, "Song One.mid", 1, dir + "Song One.mid"},
      {THelperDialogKind::Open, "two", 1, dir + "song two.MID"},      // one file holds it
      {THelperDialogKind::Open, "song", 1, ""},                       // two files do
      {THelperDialogKind::Open, "missing.mid", 1, ""},
      {THelperDialogKind::Mode3, "notes", 3, dir + "notes.txt"},
      {THelperDialogKind::Open, dir + "sub/other.seq", 1, dir + "sub/other.seq"},
      {THelperDialogKind::Save, "take", 2, dir + "take.SEQ"},         // the chosen entry's extension
      {THelperDialogKind::Save, "take", 4, dir + "take.TXT"},         // none there: the default one
      {THelperDialogKind::Save, "take.kar", 1, dir + "take.kar"},     // a typed extension stays
      {THelperDialogKind::Save, "no/such/folder/take", 1, ""},
  };
  for (const auto& c : cases) {
    r.Kind = c.kind;
    EXPECT_EQ(ResolveChosenFile(r, dir, c.typed, c.filterIndex), c.expected) << c.typed;
  }
}

}  // namespace
}  // namespace vx
