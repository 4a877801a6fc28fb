// The request cycle against a stand-in generator published in this process
// (a window titled "hnw2") and a stand-in for the main window's handler of
// the completion messages: the probe, the completion message's parameter,
// exact status lines, the error lines, the start-up notice, Escape, and a
// reply left from an earlier request.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <unistd.h>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_options.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "platform/ipc.h"
#include "platform/messages.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

struct TStandIn {
  LRESULT ProbeAnswer = 245;
  std::string Reply = "Error=0";  // "" writes none
  std::vector<std::pair<uint32_t, LPARAM>> Posts = {{WM_USER + 400, 245}};
  int Probes = 0;
};

TStandIn* g_standIn = nullptr;
HWND g_main = NullWindow;
int g_escapePolls = -1;  // Escape reads down after this many polls (-1 never)
bool g_doneAtMarker = true;

bool EscapeAfterPolls(int key) {
  if (key != 27 || g_escapePolls < 0) return false;
  return g_escapePolls-- == 0;
}

class GeneratorBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageThreadToCurrent();
    g_standIn = &standIn;
    g_main = RegisterMessageTarget([](uint32_t msg, WPARAM, LPARAM lParam) -> LRESULT {
      // As the main window: 400 with 245 and any 271 end the wait.
      if (msg == WM_USER + 400 && lParam == 245) GenerationDoneFlag = true;
      if (msg == WM_USER + 271) GenerationDoneFlag = true;
      if (msg == WM_USER + 999) g_doneAtMarker = GenerationDoneFlag;
      return 0;
    });
    generator = RegisterMessageTarget([](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
      if (msg != WM_USER + 261 || !g_standIn) return 0;
      ++g_standIn->Probes;
      if (!g_standIn->Reply.empty()) {
        std::ofstream out(GeneratorExchangeFolder() + "HNOutput.txt", std::ios::binary);
        out << g_standIn->Reply;
      }
      for (const auto& [m, l] : g_standIn->Posts) PostMessage(g_main, m, 0, l);
      return g_standIn->ProbeAnswer;
    });
    ASSERT_TRUE(PublishTopLevelWindow(generator, "hnw2"));
    UiServices.KeyIsDown = &EscapeAfterPolls;
    g_escapePolls = -1;
    GeneratorWindow = generator;
    FlashMessageLog.clear();
    // One ordinary request makes this process's generator the known one.
    standIn.Reply = "Error=0\r\nHNHandle=" + std::to_string(generator) + "\r\n";
    ASSERT_EQ(Run().End, TRequestEnd::Done);
    ASSERT_EQ(GeneratorProcess(), getpid());
    standIn = TStandIn{};
  }
  void TearDown() override {
    UiServices.KeyIsDown = nullptr;
    g_standIn = nullptr;
    WithdrawTopLevelWindow(generator);
    UnregisterMessageTarget(generator);
    UnregisterMessageTarget(g_main);
    GeneratorWindow = 0;
  }
  TGeneratorOutcome Run() {
    return RunGeneratorRequest("Song", {"WindowHandleForMessages=" + std::to_string(g_main), "MIDIStyle=GONE.STY"});
  }
  static bool Logged(const std::string& text) {
    for (const std::string& l : FlashMessageLog)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  TStandIn standIn;
  HWND generator = NullWindow;
};

TEST_F(GeneratorBridgeTest, TheRequestFileAndASuccessfulReply) {
  standIn.Reply = "Error=-3\r\nHNBass=/tmp/b.TRK\r\n";
  const TGeneratorOutcome out = Run();
  ASSERT_EQ(out.End, TRequestEnd::Done);
  EXPECT_EQ(out.Reply, std::vector<std::string>{"HNBass=/tmp/b.TRK"});
  const std::string request = test::ReadFileBytes(GeneratorExchangeFolder() + "HNInput.Txt");
  EXPECT_EQ(request.rfind("Mode=Song\r\nWindowHandleForMessages=", 0), 0u) << request;
  EXPECT_EQ(standIn.Probes, 1);
}

// Another answer to the probe forgets the window; the request still waits
// for the completion message of the published generator.
TEST_F(GeneratorBridgeTest, AnotherProbeAnswerForgetsTheWindow) {
  standIn.ProbeAnswer = 244;
  const TGeneratorOutcome out = Run();
  EXPECT_EQ(out.End, TRequestEnd::Done);
  EXPECT_EQ(GeneratorWindow, 0u);
}

// 400 with another parameter does not end the wait; 271 does, whatever it carries.
TEST_F(GeneratorBridgeTest, OnlyTheRightCompletionMessageEndsTheWait) {
  standIn.Posts = {{WM_USER + 400, 244}, {WM_USER + 999, 0}, {WM_USER + 271, 7}};
  g_doneAtMarker = true;
  EXPECT_EQ(Run().End, TRequestEnd::Done);
  EXPECT_FALSE(g_doneAtMarker);
}

TEST_F(GeneratorBridgeTest, StatusLinesMustMatchExactly) {
  struct Case {
    const char* reply;
    std::string message;
  };
  const Case cases[] = {
      {"Error=0 \r\n", PS(3354) + " Error=0 "},
      {"error=0\r\n", PS(3354) + " error=0"},
      {"Error=-5\r\nError: the style file is damaged\r\n", PS(3354) + " Error=-5 (Error: the style file is damaged)"},
      // The missing style is the options record's (a later section may send another).
      {"Error=-5\r\nReason: style not found\r\n", PS(3353) + " MISSING.STY"},
      {"Error=-2\r\nHNHandle=4242\r\n", PS(3354) + " Error=-2"},
  };
  const std::string style = GenOptText(TGeneratorOption::SongStyleFile);
  SetGenOptText(TGeneratorOption::SongStyleFile, "MISSING.STY");
  for (const Case& c : cases) {
    standIn.Reply = c.reply;
    GeneratorWindow = generator;
    const TGeneratorOutcome out = Run();
    EXPECT_EQ(out.End, TRequestEnd::Failed) << c.reply;
    EXPECT_EQ(out.Message, c.message) << c.reply;
  }
  SetGenOptText(TGeneratorOption::SongStyleFile, style);
  EXPECT_EQ(GeneratorWindow, 4242u);  // a failure reply's handle line is still taken
}

TEST_F(GeneratorBridgeTest, TheStartUpNoticeOnlyForTheFirstRequestWithoutAWindow) {
  GenBridge.GeneratorInitialised = false;
  GeneratorWindow = generator;  // known: no notice
  Run();
  EXPECT_FALSE(Logged(PS(5151)));
  GenBridge.GeneratorInitialised = false;
  GeneratorWindow = 0;
  standIn.ProbeAnswer = 244;
  Run();
  EXPECT_TRUE(Logged(PS(5151)));
  EXPECT_TRUE(Logged(PS(5991)));
  FlashMessageLog.clear();
  GeneratorWindow = 0;
  Run();
  EXPECT_FALSE(Logged(PS(5151)));
}

// Escape ends the wait; without a reply that is "not found" - also when an
// earlier request's reply was still lying there.
TEST_F(GeneratorBridgeTest, EscapeWithoutAReplyAndAStaleReply) {
  standIn.Reply.clear();
  standIn.Posts.clear();
  {
    std::ofstream stale(GeneratorExchangeFolder() + "HNOutput.txt", std::ios::binary);
    stale << "Error=0\r\nHNBass=/old/b.TRK\r\n";
  }
  g_escapePolls = 3;
  const TGeneratorOutcome out = Run();
  EXPECT_EQ(out.End, TRequestEnd::Failed);
  EXPECT_EQ(out.Message, PS(3352));
  EXPECT_FALSE(GenBridge.GenerationBusy);
}

TEST_F(GeneratorBridgeTest, ClosingAbandonsSilently) {
  standIn.Reply.clear();
  standIn.Posts.clear();
  GeneratorBridgeHooks.MainWindowClosing = [] { return true; };
  const TGeneratorOutcome out = Run();
  GeneratorBridgeHooks.MainWindowClosing = nullptr;
  EXPECT_EQ(out.End, TRequestEnd::Abandoned);
  EXPECT_TRUE(out.Message.empty());
}

}  // namespace
}  // namespace vx
