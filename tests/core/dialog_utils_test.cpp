/*
 * Exercises small helpers for dialogs: text wrapping, splitting at a separator, number parsing,
 * bit access, I/O error texts and reading part of a file. Several of them work through globals:
 * the language code switches wrapping off, and the I/O result is held until a check consumes it.
 * The fixture therefore sets the language back to 0 after each test.
 */
#include "core/dialog_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "core/language_setting.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class DialogUtilsTest : public ::testing::Test {
 protected:
  void TearDown() override { LanguageCode = 0; }
};

// The space at a break is dropped: "the quick" fits in 10, "brown" starts the next line. With
// indent, each following line gains a leading space and the text ends in one. A word longer than
// the width is cut, and its continuation gets a leading space even without indent: 130 letters
// give 60, 60 and 10.
TEST_F(DialogUtilsTest, WordWrapText_BreaksAtSpacesCutsLongWordsAndSlashesBars) {
  struct {
    std::string text;
    int width;
    bool indent;
    std::string expected;
  } cases[] = {
      {"", 60, false, ""},
      {"the quick brown fox", 10, false, "the quick\nbrown fox"},
      {"the quick brown fox", 12, true, "the quick\n brown fox "},
      {std::string(130, 'a'), 60, false,
       std::string(60, 'a') + "\n " + std::string(60, 'a') + "\n " + std::string(10, 'a')},
      {"a|b", 60, false, "a/b"},
      {"one\ntwo three", 60, true, "one\n two three "},
  };
  for (const auto& c : cases) EXPECT_EQ(WordWrapText(c.text, c.width, c.indent), c.expected) << c.text;
}

// The bar and the 70-letter word would both be altered by wrapping, so an unchanged result shows
// that neither step ran.
TEST_F(DialogUtilsTest, WrapText60_LeavesTextAloneInLanguages3And10) {
  const std::string text = "left|right " + std::string(70, 'x');
  for (uint8_t lang : {3, 10}) {
    LanguageCode = lang;
    EXPECT_EQ(WrapText60(text), text);
  }
  LanguageCode = 0;
  EXPECT_EQ(WrapText60("left|right"), "left/right");
}

// Without the separator both functions return the whole text, so that result does not tell whether
// it was found.
TEST_F(DialogUtilsTest, AfterAndBefore) {
  EXPECT_EQ(After('=', "a=b"), "b");
  EXPECT_EQ(After('=', "ab"), "ab");
  EXPECT_EQ(After('=', "ab="), "");
  EXPECT_EQ(After('=', ""), "");
  EXPECT_EQ(Before('=', "=b"), "");
  EXPECT_EQ(Before('=', "a=b"), "a");
  EXPECT_EQ(Before('=', "ab"), "ab");
}

TEST_F(DialogUtilsTest, NumbersAndBits) {
  EXPECT_EQ(StrToIntOr("12", -1), 12);
  EXPECT_EQ(StrToIntOr(" -7", 0), -7);
  EXPECT_EQ(StrToIntOr("12a", -1), -1);
  EXPECT_EQ(StrToIntOr("", 5), 5);
  // Too large for a 32-bit int, so the fallback is returned, as for text with trailing letters.
  EXPECT_EQ(StrToIntOr("99999999999", 5), 5);
  std::string s;
  ByteToShortStr(0x1FF, s);
  EXPECT_EQ(s, "255");
  EXPECT_TRUE(InRange(5, 5, 9));
  EXPECT_FALSE(InRange(10, 5, 9));
  uint32_t v = 0;
  // 33 mod 32 is bit 1, hence the value 2.
  SetBit(v, 33, true);  // modulo 32
  EXPECT_EQ(v, 2u);
  EXPECT_TRUE(TestBit(v, 1));
  SetBit(v, 31, true);
  EXPECT_TRUE(TestBit(v, 63));
  SetBit(v, 1, false);
  EXPECT_EQ(v, 0x80000000u);
}

TEST_F(DialogUtilsTest, IOErrorTexts) {
  IOErrorText(2, false);
  EXPECT_EQ(LastIOErrorText, "File Not Found");
  IOErrorText(255, false);
  EXPECT_EQ(LastIOErrorText, "File has invalid data");
  IOErrorText(1, false);
  EXPECT_EQ(LastIOErrorText, "Error: 1");

  SetIOResult(0);
  EXPECT_TRUE(CheckIOResultText(false));
  EXPECT_EQ(LastIOErrorText, "No Error");
  SetIOResult(103);
  EXPECT_FALSE(CheckIOResultText(false));
  EXPECT_EQ(LastIOError, 103);
  EXPECT_EQ(LastIOErrorText, "File Not Open");
  // The check has already consumed the pending result; the code survives in LastIOError.
  EXPECT_EQ(IOResult(), 0);
}

TEST_F(DialogUtilsTest, BlockReadFromClosedFileToArray_ReadsFromOffsetWithinTheFile) {
  const std::string path = test::MakeTempDir("blk") + "data.bin";
  test::WriteFileBytes(path, "0123456789");
  char buf[8];
  EXPECT_EQ(BlockReadFromClosedFileToArray(path, buf, 4, 3, true), 4u);
  EXPECT_EQ(std::string(buf, 4), "3456");
  // Only 4 bytes remain after offset 6; the rest of the buffer is filled with zeros.
  EXPECT_EQ(BlockReadFromClosedFileToArray(path, buf, 8, 6, true), 4u);
  EXPECT_EQ(std::string(buf, 8), std::string("6789\0\0\0\0", 8));
  EXPECT_EQ(BlockReadFromClosedFileToArray(path + ".missing", buf, 8, 0, false), 0u);
  EXPECT_EQ(SizeOfFile(path), 10);
  EXPECT_EQ(SizeOfFile(path + ".missing"), 0);
  EXPECT_EQ(IOResult(), 0);
}

}  // namespace
}  // namespace vx
