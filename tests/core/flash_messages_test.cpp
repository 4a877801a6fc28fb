/*
 * Drives the flash message module through its public calls and checks three results: which alert
 * hook was called, how the log line is built, and how the log is stored newest first. The fixture
 * swaps the UiServices hooks for recorders that fill g_shown and g_hides, so a test reads back
 * what the module asked the user interface to do. The log lives both in memory and in a file, and
 * both are cleared before a test starts. What the file holds is read back after
 * SaveFlashMessageLog.
 */
#include "core/flash_messages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/language_text.h"
#include "tests/support/test_home.h"
#include "core/ui_services.h"

namespace vx {
namespace {

struct TShown {
  std::string text;
  int32_t ms;
  bool important;
  int32_t action;
};
std::vector<TShown> g_shown;
int g_hides = 0;

// The action number is copied while the hook runs, so a record keeps the value that held during
// the alert, whatever happens to AlertActionNumber afterwards.
void FakeShow(const std::string& t, int32_t ms) { g_shown.push_back({t, ms, false, AlertActionNumber}); }
void FakeShowImportant(const std::string& t, int32_t ms) { g_shown.push_back({t, ms, true, AlertActionNumber}); }
void FakeHide() { ++g_hides; }

std::vector<std::string> FileLines() {
  std::istringstream in(test::ReadFileBytes(FlashMessageLogPath()));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

class FlashMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A file left by an earlier test would be read back in by the next use of the log, so
    // resetting the memory alone is not enough. The result is ignored, as the file may not exist.
    std::remove(FlashMessageLogPath().c_str());
    ResetFlashMessageLog();
    g_shown.clear();
    g_hides = 0;
    UiServices.ShowAlert = FakeShow;
    UiServices.ShowImportantAlert = FakeShowImportant;
    UiServices.HideAlertIfDue = FakeHide;
  }
  void TearDown() override {
    // A fresh TUiServices drops the fakes, so code run after this test no longer writes to
    // g_shown.
    UiServices = TUiServices{};
    ResetFlashMessageLog();
    ActiveLanguageCode = 0;
  }
};

TEST_F(FlashMessagesTest, ShowFlashMessage_ShowsLogsAndNewestComesFirstAfterRunHeader) {
  ShowFlashMessage(3000, "first");
  ShowImportantFlashMessage(5000, "second");
  ASSERT_EQ(g_shown.size(), 2u);
  EXPECT_FALSE(g_shown[0].important);
  EXPECT_TRUE(g_shown[1].important);
  EXPECT_EQ(g_shown[1].ms, 5000);

  ASSERT_TRUE(SaveFlashMessageLog());
  const auto lines = FileLines();
  ASSERT_EQ(lines.size(), 3u);
  // rfind with position 0 can match at index 0 alone, which makes it a starts-with test. The time
  // in the brackets changes from run to run, so just the text before it and the closing bracket
  // are compared.
  EXPECT_EQ(lines[0].rfind("- second [", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("- first [", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("**** New Session started at : ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[0].back(), ']');
}

TEST_F(FlashMessagesTest, ZeroTimeOrEmptyText_HidesAndLogsNothing) {
  ShowFlashMessage(0, "not shown");
  ShowFlashMessage(2000, "");
  EXPECT_TRUE(g_shown.empty());
  // Two hides for two calls: a zero time and an empty text each ask for the current alert to go
  // away.
  EXPECT_EQ(g_hides, 2);
  EXPECT_TRUE(FlashMessageLog.empty());
}

TEST_F(FlashMessagesTest, Actions_TravelWithTheirAlertOnly) {
  ShowFlashMessageWithAction(10000, "important with action", 1);
  ShowFlashMessageWithSimpleAction(8500, "simple with action", 2);
  ShowFlashMessage(1000, "plain");
  ASSERT_EQ(g_shown.size(), 3u);
  EXPECT_TRUE(g_shown[0].important);
  EXPECT_EQ(g_shown[0].action, 1);
  EXPECT_FALSE(g_shown[1].important);
  EXPECT_EQ(g_shown[1].action, 2);
  // The 2 of the alert before must not stick to this plain message.
  EXPECT_EQ(g_shown[2].action, 0);
  EXPECT_FALSE(AlertActionPending);
}

TEST_F(FlashMessagesTest, FormatFlashLogLine_PrefixAndStampLimits) {
  const std::string stamp = "01/02/24 10:11:12";  // 17 characters, " [...]" adds 20
  struct {
    size_t length;
    bool prefix;
    bool stamped;
  } cases[] = {
      {10, true, true},
      {233, true, true},    // 2 + 233 + 20 = 255
      {234, true, false},   // 256 with the stamp
      {252, true, false},
      {253, false, false},  // no prefix from 253 on
      {300, false, false},
  };
  // The two limits differ. A stamped line may reach 255 characters, while the prefix already goes
  // at 253, where the line with it would have had 255.
  for (const auto& c : cases) {
    const std::string text(c.length, 'x');
    const std::string line = FormatFlashLogLine(text, stamp);
    EXPECT_EQ(line.rfind("- ", 0) == 0, c.prefix) << c.length;
    EXPECT_EQ(line.find(" [" + stamp + "]") != std::string::npos, c.stamped) << c.length;
  }
}

TEST_F(FlashMessagesTest, Log_CappedAtThousandLinesAndOldestDropped) {
  std::string file;
  // 999 lines leave room for one more below the limit of 1000. The first entry of a run brings its
  // header along, which makes 1001; lines "old 998" and "old 997" go, and "old 996" is the last.
  for (int i = 0; i < 999; ++i) file += "old " + std::to_string(i) + "\n";
  test::WriteFileBytes(FlashMessageLogPath(), file);

  AddToFlashMessageLog("new");
  EXPECT_EQ(FlashMessageLog.size(), 999u);  // header and entry in, two oldest out
  EXPECT_EQ(FlashMessageLog[0].rfind("- new", 0), 0u);
  EXPECT_EQ(FlashMessageLog[1].rfind("**** New Session", 0), 0u);
  EXPECT_EQ(FlashMessageLog[2], "old 0");
  EXPECT_EQ(FlashMessageLog.back(), "old 996");

  for (int i = 0; i < 1500; ++i) AddToFlashMessageLog("m" + std::to_string(i));
  ASSERT_TRUE(SaveFlashMessageLog());
  const auto lines = FileLines();
  // The bound is an upper one because trimming can leave fewer lines than the limit, as the 999
  // above show.
  EXPECT_LE(lines.size(), kFlashMessageLogLimit);
  EXPECT_EQ(lines.front().rfind("- m1499 [", 0), 0u);
  EXPECT_EQ(lines[1].rfind("- m1498 [", 0), 0u);
}

TEST_F(FlashMessagesTest, Save_WithoutMessagesRecordsTheRunHeaderOnce) {
  ASSERT_TRUE(SaveFlashMessageLog());
  // The second save must not add another header, since the run already has one.
  ASSERT_TRUE(SaveFlashMessageLog());
  auto lines = FileLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("**** New Session", 0), 0u);

  // A new run reads the file and adds its own header above it.
  ResetFlashMessageLog();
  AddToFlashMessageLog("later");
  ASSERT_TRUE(SaveFlashMessageLog());
  lines = FileLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].rfind("**** New Session", 0), 0u);
  EXPECT_EQ(lines[2].rfind("**** New Session", 0), 0u);
}

TEST_F(FlashMessagesTest, BreakLongWords_SplitsRunsLongerThanN) {
  const std::string word60(60, 'a');
  EXPECT_EQ(BreakLongWords(word60, 44), std::string(44, 'a') + " " + std::string(16, 'a'));
  EXPECT_EQ(BreakLongWords("short words stay", 44), "short words stay");
  // An exact multiple of the limit gets a blank between the halves but none at the end.
  EXPECT_EQ(BreakLongWords(std::string(88, 'b'), 44), std::string(44, 'b') + " " + std::string(44, 'b'));
  // Line breaks count as ordinary characters.
  EXPECT_EQ(BreakLongWords("abc\ndef", 3), "abc \nde f");
  // Under these language codes the same 60 characters stay in one piece.
  for (uint8_t lang : {3, 10, 12, 14}) {
    ActiveLanguageCode = lang;
    EXPECT_EQ(BreakLongWords(word60, 44), word60) << int(lang);
  }
}

}  // namespace
}  // namespace vx
