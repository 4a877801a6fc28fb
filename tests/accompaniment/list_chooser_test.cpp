// The list chooser's filter and the choosers' text helpers.
#include <gtest/gtest.h>

#include "accompaniment/list_chooser.h"

namespace vx {
namespace {

TEST(ListChooser, TheFilterKeepsItemsWithEveryWordAndTheCurrentOne) {
  const std::vector<std::string> items = {"Jazz Brushes", "Rock Straight", "Jazz Sticks", "Bossa Nova", "Funk"};
  const std::vector<std::string> memos = {"soft brush sweeps", "", "ride cymbal", "brush and rim", "GETFILE:/x"};
  struct TCase {
    const char* filter;
    int current;
    std::vector<int32_t> shown;
  };
  const TCase cases[] = {
      {"", -1, {0, 1, 2, 3, 4}},
      {"jazz, BRUSH", -1, {0}},            // both words, any case, in the text or the memo
      {"brush", -1, {0, 3}},               // a memo counts
      {"jazz;brush", 4, {0, 4}},           // the current item stays
      {"  rock  & straight\t", -1, {1}},   // blanks, "&" and tabs
      {"nothing", -1, {}},
  };
  for (const TCase& c : cases) {
    const TChooserRows r = FilterChooserRows(items, memos, c.filter, c.current);
    EXPECT_EQ(r.Items, c.shown) << c.filter;
    for (size_t row = 0; row < r.Items.size(); ++row)
      EXPECT_EQ(r.RowOfItem[static_cast<size_t>(r.Items[row])], static_cast<int32_t>(row));
  }
  EXPECT_EQ(ParseFilterWords("a b c d e f g h i j k l").size(), 10u);
}

TEST(ListChooser, MoreThanTwentyThousandItemsAreAllListed) {
  std::vector<std::string> items(25000, "Preset"), memos(25000, "");
  items[24999] = "Last Preset";
  const TChooserRows r = FilterChooserRows(items, memos, "last", -1);
  ASSERT_EQ(r.Items.size(), 1u);
  EXPECT_EQ(r.Items[0], 24999);
  EXPECT_EQ(FilterChooserRows(items, memos, "", -1).Items.size(), 25000u);
}

TEST(ChooserText, Helpers) {
  struct TTrim {
    std::string field;
    size_t count;
    std::string out;
  };
  const TTrim trims[] = {
      {std::string("\0\t  Bass  \0\0", 12), 12, "Bass"},
      {"Strings", 4, "Stri"},
      {"caf\xC3\xA9", 4, "caf"},          // a character cut by the count is dropped whole
      {"caf\xC3\xA9  ", 7, "caf\xC3\xA9"},  // counted in bytes, not characters
      {std::string(300, ' ') + "x", 301, std::string(46, ' ') + "x"},  // skipping stops at 254
  };
  for (const TTrim& t : trims)
    EXPECT_EQ(TrimAnsiField(reinterpret_cast<const uint8_t*>(t.field.data()), t.count), t.out) << t.field;
  EXPECT_EQ(UpperCaseDBCS("jazz \xC3\xA9t\xC3\xA9 ok"), "JAZZ \xC3\xA9T\xC3\xA9 OK");
  EXPECT_EQ(StripTrailingBackslash("/hn/"), "/hn");
  EXPECT_EQ(StripTrailingBackslash("/a/"), "/a/");  // three characters: kept
  EXPECT_EQ(StripTrailingBackslash("C:\\HN\\"), "C:\\HN");
  EXPECT_EQ(StripTrailingBackslash("/\xC3\xA9/"), "/\xC3\xA9/");  // three characters
  EXPECT_EQ(TrimLeftBlanks("   x "), "x ");
}

}  // namespace
}  // namespace vx
