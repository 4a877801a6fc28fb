// The line routines of the exchange files.
#include <gtest/gtest.h>

#include "song/event_list.h"
#include "song/exchange_lines.h"
#include "tests/song/event_list_fixture.h"

namespace vx {
namespace {

// The text before the first delimiter is returned, and what follows it stays in the argument; the
// delimiter itself is dropped. With no delimiter, as in "abc", the whole text is the head and the
// argument ends up empty.
TEST(ExchangeLines, CutAtDelimiterSplitsAtTheFirst) {
  struct Case {
    const char* in;
    const char* head;
    const char* rest;
  };
  for (const Case& c : {Case{"12=abc=def", "12", "abc=def"}, Case{"abc", "abc", ""}, Case{"=x", "", "x"},
                        Case{"", "", ""}}) {
    std::string text = c.in;
    EXPECT_EQ(CutAtDelimiter('=', text), c.head) << c.in;
    EXPECT_EQ(text, c.rest) << c.in;
    EXPECT_EQ(TextBeforeDelimiter('=', c.in), c.head) << c.in;
  }
}

// Both routines return 0 when the part before "=" is not a number, but they treat the text
// differently: "x=5" is cut to "5" by the first and left whole by the second. An empty prefix is
// the exception, as "=5" leaves both texts empty. Without "=", the whole text is read as the
// number.
TEST(ExchangeLines, NumbersBeforeEquals) {
  struct Case {
    const char* in;
    int cut;
    const char* afterCut;
    int peek;
    const char* afterPeek;
  };
  for (const Case& c : {Case{"x=5", 0, "5", 0, "x=5"}, Case{"=5", 0, "", 0, ""}, Case{"7=a", 7, "a", 7, "7=a"},
                        Case{"-3=b", -3, "b", -3, "-3=b"}, Case{"12", 12, "", 12, "12"}}) {
    std::string cut = c.in, peek = c.in;
    EXPECT_EQ(CutIntBeforeEquals(cut), c.cut) << c.in;
    EXPECT_EQ(cut, c.afterCut) << c.in;
    EXPECT_EQ(IntBeforeEquals(peek), c.peek) << c.in;
    EXPECT_EQ(peek, c.afterPeek) << c.in;
  }
}

// More than five characters before "=" is not a number prefix: the text stays
// whole (the old routine cut six characters and read five).
TEST(ExchangeLines, CutNumberPrefixTakesAtMostFiveCharacters) {
  struct Case {
    const char* in;
    int value;
    const char* rest;
  };
  // "12345=T" is the longest prefix that still counts. A result of 0 comes with unchanged text
  // here, so the title "x=Title" survives intact.
  for (const Case& c : {Case{"12=Title", 12, "Title"}, Case{"x=Title", 0, "x=Title"}, Case{"12345=T", 12345, "T"},
                        Case{"123456=Title", 0, "123456=Title"}, Case{"Title", 0, "Title"}}) {
    std::string text = c.in;
    EXPECT_EQ(CutNumberPrefix(text), c.value) << c.in;
    EXPECT_EQ(text, c.rest) << c.in;
  }
}

TEST(ExchangeLines, ParseBoolText) {
  bool error = false;
  EXPECT_TRUE(ParseBoolText("true", false, error));
  EXPECT_FALSE(error);
  // The default is the opposite of the expected result, so falling back to it would fail the
  // check.
  EXPECT_FALSE(ParseBoolText("FALSE", true, error));
  EXPECT_FALSE(error);
  EXPECT_TRUE(ParseBoolText("yes", true, error));
  EXPECT_TRUE(error);
}

using HighestUsedTrackTest = test::EventListTest;

TEST_F(HighestUsedTrackTest, IsTheLastSlotWithEvents) {
  EXPECT_EQ(HighestUsedTrack(), 0);
  InsertEvent(3, 0x90, 60, 100, 0, 10, false);
  InsertEvent(51, 0x90, 60, 100, 0, 10, false);
  EXPECT_EQ(HighestUsedTrack(), 51);
}

}  // namespace
}  // namespace vx
