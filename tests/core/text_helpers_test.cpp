/*
 * Checks helpers that turn numbers into text, pad, trim and change the case of texts, and do small
 * integer calculations. The tests are independent of each other, but the locale test changes a
 * process-wide setting and has to put it back.
 */
#include "core/text_helpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace vx {
namespace {

TEST(TextHelpers, NumbersToText) {
  EXPECT_EQ(ByteToHex(10), "0A");
  EXPECT_EQ(ByteToHex(255), "FF");
  EXPECT_EQ(LongToStr(-42), "-42");
  // The lowest value is built as -max - 1 because its digits alone do not fit the type before the
  // minus is applied.
  EXPECT_EQ(Int64ToStr(-9223372036854775807LL - 1), "-9223372036854775808");
  EXPECT_STREQ(IntToPChar(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(IntToStr11(-2147483647 - 1), "-2147483648");
}

TEST(TextHelpers, RealToStrFamily) {
  const struct {
    double x;
    // Whole numbers lose their decimals and the others keep two; 1e20 comes out as 10 to the 13th,
    // so large values are capped.
    const char* plain;
  } plain[] = {{2.5, "2.50"}, {3.0, "3"}, {0.5, "0.50"}, {-1.25, "-1.25"}, {1e20, "10000000000000"}};
  for (const auto& c : plain) EXPECT_EQ(RealToStr(c.x), c.plain) << c.x;

  std::string s;
  RealToStr10(s, 0.125);
  EXPECT_EQ(s, "0.125");
  RealToStr3(s, 2.0);
  EXPECT_EQ(s, "2");
  RealToStr3(s, 0.5);
  EXPECT_EQ(s, "0.5");
  RealToStr3(s, 0.0001);  // rounds to 0.000: the zeros and the point go
  EXPECT_EQ(s, "0");
  // With two decimals, 1.50 and four blanks fill the width of 8; dropping the last zero afterwards
  // leaves seven characters.
  RealToStrTrimmed(8, 2, s, 1.5);
  EXPECT_EQ(s, "    1.5");

  RealToStrGrouped(10, 1, s, 12345.6);
  EXPECT_EQ(s, "12,345.6");
  RealToStrGrouped(10, 1, s, 1.5);
  EXPECT_EQ(s, "    1.5");
  RealToStrGrouped(10, 2, s, 1234567.89);
  EXPECT_EQ(s, "1,234,567.89");
  RealToStrGrouped(10, 1, s, -1234.5);
  EXPECT_EQ(s, "-1,234.5");
}

TEST(TextHelpers, DecimalPointIgnoresTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the text the pointer leads to.
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_EQ(RealToStr(2.5), "2.50");
  // The locale belongs to the whole process, so later tests would otherwise inherit the decimal
  // comma.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(TextHelpers, TextsPadTrimAndExtensions) {
  EXPECT_EQ(UpperCaseAscii("abc-\xC3\xA9z"), "ABC-\xC3\xA9Z");
  EXPECT_EQ(CharString(32, 5), "     ");
  EXPECT_EQ(CharString('x', 0), "");
  EXPECT_EQ(PadLeft("7", '0', 3), "007");
  // Text longer than the width is returned whole.
  EXPECT_EQ(PadRight("abcdef", '.', 3), "abcdef");
  EXPECT_EQ(PadRightBlanks("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("\xC3\xA9", '.', 3), "\xC3\xA9..");  // counts characters, not bytes
  // Padding stops at 255 characters, even for a width of 300.
  EXPECT_EQ(PadLeft(std::string(255, 'a'), ' ', 300).size(), 255u);
  EXPECT_EQ(TrimLeading("\t  a b  "), "a b  ");
  EXPECT_EQ(TrimBoth("\r\n a b \t"), "a b");
  // White space as isspace sees it: other control bytes stay, unlike TrimBoth.
  EXPECT_EQ(TrimWhiteSpace("\v\f\r\n a b \t"), "a b");
  EXPECT_EQ(TrimWhiteSpace("\x01 a\x02"), "\x01 a\x02");
  EXPECT_EQ(TrimWhiteSpace(" \t "), "");
  EXPECT_EQ(UpperCaseChars("Tool=ab1-z"), "TOOL=AB1-Z");

  EXPECT_EQ(GetExtension3("song.SEQ"), "SEQ");
  EXPECT_EQ(GetExtension3("take.MIDI"), "MID");
  // The point stands before the last separator and belongs to a folder name, so there is no
  // extension.
  EXPECT_EQ(GetExtension3("C:\\my.songs\\take"), "");
  EXPECT_EQ(GetExtension3("/home/u/my.songs/take"), "");
  EXPECT_EQ(GetExtension3("noext"), "");

  std::string out = "old";
  AssignStringCleared("new", out);
  EXPECT_EQ(out, "new");
}

TEST(TextHelpers, NumberLimitsAndPowers) {
  EXPECT_EQ(MinInt(-3, 2), -3);
  EXPECT_EQ(MaxInt64(-5, 0), 0);
  EXPECT_EQ(MinReal(1.5, -1.5), -1.5);
  EXPECT_EQ(MaxReal(1.5, -1.5), 1.5);
  EXPECT_EQ(Log2Int(1), 0);
  EXPECT_EQ(Log2Int(2), 1);
  EXPECT_EQ(Log2Int(3), 1);
  EXPECT_EQ(Log2Int(128), 7);
  // Zero has no logarithm; the answer is 0, the same as for 1.
  EXPECT_EQ(Log2Int(0), 0);
  EXPECT_EQ(IntPower(2, 0), 1);
  EXPECT_EQ(IntPower(2, 10), 1024);
  EXPECT_EQ(IntPower(5, -1), 5);
  EXPECT_FALSE(ReturnFalse());
  EXPECT_FALSE(ReturnZero(u'\x82'));
}

TEST(TextHelpers, PercentOfHalvesToEven) {
  const struct {
    // Each result is a * b / 100: 150 gives 1.5 and 250 gives 2.5, both rounded to 2, while -251
    // gives -2.51 and so -3.
    int a, b, expected;
  } percent[] = {{50, 1, 0},    {150, 1, 2},   {250, 1, 2}, {51, 1, 1},  {-50, 1, 0},
                 {-150, 1, -2}, {200, 50, 100}, {7, 33, 2}, {-251, 1, -3}};
  for (const auto& c : percent) EXPECT_EQ(PercentOf(c.a, c.b), c.expected) << c.a << " x " << c.b;
}

}  // namespace
}  // namespace vx
