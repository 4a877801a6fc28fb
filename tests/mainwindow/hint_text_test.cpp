/*
 * Checks how hint text is wrapped to a width and how bars are turned into slashes, both of which
 * depend on the language number passed last. Results are compared as whole strings or split at
 * line feeds and joined again.
 */
#include "mainwindow/hint_text.h"

#include <gtest/gtest.h>
#include <sstream>

namespace vx {
namespace {

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(HintText, LongHintsBreakAtBlanksBelowTheWidth) {
  const std::string hint =
      "Opens the mixer window, where the volume, pan and effect sends of every track are set and shown";
  const std::string wrapped = WrapHintText(hint, 60, 0);
  const auto lines = Lines(wrapped);
  ASSERT_GE(lines.size(), 2u);
  std::string joined;
  for (const auto& l : lines) {
    EXPECT_LT(l.size(), 60u) << l;
    joined += (joined.empty() ? "" : " ") + l;
  }
  // Joining the lines with single blanks must give the hint back, which shows that no character
  // was lost or added.
  EXPECT_EQ(joined, hint);  // only blanks became line feeds
  EXPECT_EQ(WrapHintText("Short hint", 60, 0), "Short hint");
}

TEST(HintText, BarsBecomeSlashesExceptInJapaneseAndChineseTraditional) {
  EXPECT_EQ(WrapHintText("Play|Stop", 60, 0), "Play/Stop");
  const std::string longText(70, 'x');
  for (uint8_t lang : {3, 10}) {
    EXPECT_EQ(WrapHintText("Play|Stop", 60, lang), "Play|Stop");
    // These languages are not wrapped either: 70 characters stay on one line despite the width of
    // 60.
    EXPECT_EQ(WrapHintText(longText, 60, lang), longText);
  }
}

TEST(HintText, WordLongerThanTheWidthIsCut) {
  const std::string wrapped = WrapHintText(std::string(70, 'x'), 60, 0);
  // A cut inside a word adds a line feed and a blank, so 70 characters become 60, the break, and
  // the remaining 10.
  EXPECT_EQ(wrapped, std::string(60, 'x') + "\n " + std::string(10, 'x'));
  // A line feed of the text starts a new line.
  EXPECT_EQ(WrapHintText("a\nb", 60, 0), "a\nb");
}

}  // namespace
}  // namespace vx
