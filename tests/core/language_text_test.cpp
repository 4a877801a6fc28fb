#include "core/language_text.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

class LanguageText : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ActiveLanguageCode = 0;
    SystemCodePage = 1252;
  }
};

TEST_F(LanguageText, LanguageTestsAndCodePages) {
  const struct {
    uint8_t code;
    uint16_t page;
    bool systemPage;
  } cases[] = {{0, 1252, false},  {3, 1252, true},  {6, 1252, false}, {10, 1252, true},
               {11, 1252, true},  {12, 1252, true}, {14, 1252, true}, {18, 1251, true},
               {20, 1250, false}, {7, 1252, false}};
  for (const auto& c : cases) {
    ActiveLanguageCode = c.code;
    EXPECT_EQ(LanguageCodePage(), c.page) << int(c.code);
    EXPECT_EQ(LanguageUsesSystemCodePage(), c.systemPage) << int(c.code);
  }
  SystemCodePage = 932;
  EXPECT_TRUE(IsJapaneseCodePage());
  ActiveLanguageCode = 10;
  EXPECT_TRUE(IsLanguage10Or14());
  EXPECT_EQ(LanguageCodePage(), 932);
  ActiveLanguageCode = 6;  // a Western language always writes 1252
  EXPECT_EQ(LanguageCodePage(), 1252);
  ActiveLanguageCode = 18;  // Cyrillic whatever the system page
  EXPECT_EQ(LanguageCodePage(), 1251);
}

TEST_F(LanguageText, CyrillicAndCentralEuropeanRoundTrips) {
  const std::u16string russian = u"Привет, мир";
  ActiveLanguageCode = 18;
  const std::string ansi = WideToAnsiForLanguage(russian);
  EXPECT_EQ(ansi, "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0");
  EXPECT_EQ(AnsiToWideForLanguage(ansi), russian);

  ActiveLanguageCode = 20;
  const std::u16string polish = u"Zażółć gęślą";
  EXPECT_EQ(AnsiToWideForLanguage(WideToAnsiForLanguage(polish)), polish);
  EXPECT_EQ(WideToAnsiForLanguage(u""), "");
  EXPECT_EQ(AnsiToWideForLanguage(""), u"");
}

TEST_F(LanguageText, MissingCharactersBecomeQuestionMarksAndMarksAreDropped) {
  EXPECT_EQ(WideToCodePage(u"aЖb€", 1252), "a?b\x80");
  EXPECT_EQ(WideToCodePage(u"e\u0301x", 1252), "ex");
  EXPECT_EQ(WideToCodePage(u"\U0001F3B5", 1252), "?");
  // Bytes the Western page leaves unassigned pass through unchanged.
  EXPECT_EQ(CodePageToWide("\x81", 1252), u"\u0081");
}

TEST_F(LanguageText, Cp932DoubleByteRoundTrip) {
  SystemCodePage = 932;
  const std::u16string text = u"ソング1 テスト";
  const std::string ansi = WideToCodePage(text, 932);
  EXPECT_EQ(ansi, "\x83\x5C\x83\x93\x83\x4F" "1 \x83\x65\x83\x58\x83\x67");
  EXPECT_EQ(CodePageToWide(ansi, 932), text);
  EXPECT_STREQ(WideToAnsiP(text.c_str()), ansi.c_str());
  EXPECT_EQ(std::u16string(AnsiToWideP(ansi.c_str())), text);
  EXPECT_STREQ(WideToAnsiP(nullptr), "");
  EXPECT_EQ(std::u16string(AnsiToWideP(nullptr)), u"");
  EXPECT_EQ(AnsiCharToWide('A'), u'A');
  EXPECT_EQ(AnsiCharToWide(0), 0);
  EXPECT_EQ(AnsiCharToWide(0xB1), u'ｱ');  // a half-width katakana is a single byte
  // A lead byte without its trail byte at the end of a text.
  EXPECT_EQ(CodePageToWide("a\x83", 932), u"a?");
}

TEST_F(LanguageText, LeadBytesAndWalks) {
  // Single-byte system: nothing is a lead byte.
  EXPECT_FALSE(IsLeadByte(0x83));
  EXPECT_EQ(PosOfCharDBCS(u'&', u"Save &As"), 6u);
  EXPECT_EQ(DBCSLength(u"abc"), 3u);
  EXPECT_EQ(DBCSLength(u""), 1u);
  EXPECT_EQ(PosDBCS(u"?", u"MID"), 0u);
  EXPECT_EQ(PosDBCS(u"?", u"MI?"), 3u);
  EXPECT_EQ(PosDBCS(u"abcd", u"abc"), 0u);

  // Japanese user interface on a Western system: é (233) counts as a lead
  // byte, so the walk steps over the character after it.
  ActiveLanguageCode = 10;
  EXPECT_TRUE(IsDBCSLead(233));
  EXPECT_TRUE(IsDBCSLead(130));
  EXPECT_FALSE(IsDBCSLead(200));
  EXPECT_EQ(PosOfCharDBCS(u'&', u"é&x&"), 4u);
  EXPECT_EQ(DBCSLength(u"éab"), 3u);

  // Japanese system: the 932 lead bytes, walked pair by pair.
  ActiveLanguageCode = 0;
  SystemCodePage = 932;
  EXPECT_TRUE(IsLeadByte(0x83));
  EXPECT_TRUE(IsLeadByte(0xE0));
  EXPECT_FALSE(IsLeadByte(0xA0));
  // "\x83\x5C" is a pair whose trail byte is "\": it is not a separator.
  const std::u16string wideBytes = {0x83, 0x5C, u'\\', u'a'};
  EXPECT_EQ(PosOfCharDBCS(u'\\', wideBytes), 3u);
  const char ansi[] = "a\x83\x5C\x83\x40";
  EXPECT_TRUE(IsLeadByteAt(0x83, 1, ansi));
  EXPECT_FALSE(IsLeadByteAt(0x83, 2, ansi));  // a trail byte position
  EXPECT_TRUE(IsLeadByteAt(0x83, 3, ansi));
  EXPECT_FALSE(IsLeadByteAt('a', 0, ansi));
  EXPECT_FALSE(IsDBCSPairAt(u'\\', 2, wideBytes));
}

TEST_F(LanguageText, StrippingInPlace) {
  std::string a = " ";
  StripTrailingBlanksA(a);
  EXPECT_EQ(a, " ");
  a = "  ";
  StripTrailingBlanksA(a);
  EXPECT_EQ(a, "");
  a = "ab   ";
  StripTrailingBlanksA(a);
  EXPECT_EQ(a, "ab");
  SystemCodePage = 932;
  a = "x\x81 ";  // the blank is the second half of a pair
  StripTrailingBlanksA(a);
  EXPECT_EQ(a, "x\x81 ");

  std::u16string w = u"  --a b ";
  StripLeadingBlanksW(w);
  EXPECT_EQ(w, u"--a b ");
  StripLeadingDashesW(w);
  EXPECT_EQ(w, u"a b ");
  StripTrailingBlanksW(w);
  EXPECT_EQ(w, u"a b");
  a = "--x";
  StripLeadingDashesA(a);
  EXPECT_EQ(a, "x");
  a = "  x";
  StripLeadingBlanksA(a);
  EXPECT_EQ(a, "x");
}

TEST_F(LanguageText, Utf8AndWideConversions) {
  const std::string utf8 = "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x8E\xB5";
  const std::u16string wide = Utf8ToWide(utf8);
  EXPECT_EQ(wide, u"aéあ\U0001F3B5");
  EXPECT_EQ(WideToUtf8(wide), utf8);
  EXPECT_EQ(Utf8ToWide("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(Utf8ToSystemAnsi("Caf\xC3\xA9"), "Caf\xE9");
  EXPECT_EQ(SystemAnsiToUtf8("Caf\xE9"), "Caf\xC3\xA9");
}

}  // namespace
}  // namespace vx
