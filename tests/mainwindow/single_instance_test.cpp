#include "mainwindow/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "mainwindow/main_window_state.h"
#include "platform/ipc.h"

namespace vx {
namespace {

// A running copy's main window in this process: its own message target,
// published under a title, answering the probe as told.
struct TFakeCopy {
  HWND handle = NullWindow;
  LRESULT probeAnswer = kMainWindowProbeAnswer;
  // Read when WM_CLOSE arrives, so a test may change it after construction as long as it does so
  // before the search.
  bool closesOnRequest = true;
  int closeRequests = 0;
  int broughtToFront = 0;
  explicit TFakeCopy(const std::string& title) {
    // The handler captures this, so the object must stay at one address until its destructor
    // unregisters the target.
    handle = RegisterMessageTarget([this](uint32_t m, WPARAM, LPARAM) -> LRESULT {
      if (m == WM_MD_KVIs32BitAppMainWindow) return probeAnswer;
      if (m == WM_IPC_BRINGTOFRONT) ++broughtToFront;
      if (m == WM_CLOSE) {
        ++closeRequests;
        // Withdrawing from inside the handler would wait for this very
        // handler; the copy goes away right after it answered.
        if (closesOnRequest) PostMessage(handle, WM_USER + 1, 0, 0);
      }
      if (m == WM_USER + 1) WithdrawTopLevelWindow(handle);
      return 0;
    });
    EXPECT_TRUE(PublishTopLevelWindow(handle, title));
  }
  // A copy that closed on request is already withdrawn by now and is withdrawn a second time here.
  ~TFakeCopy() {
    WithdrawTopLevelWindow(handle);
    UnregisterMessageTarget(handle);
  }
};

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageThreadToCurrent();
    ResetMainWindowState();
    // This copy's own main window, which the probe must skip.
    own = RegisterMessageTarget([](uint32_t m, WPARAM, LPARAM) -> LRESULT {
      return m == WM_MD_KVIs32BitAppMainWindow ? kMainWindowProbeAnswer : 0;
    });
    // The own window has a matching title and the right probe answer, so its handle is what sets
    // it apart from another copy.
    MainWindowHandle = own;
    ASSERT_TRUE(PublishTopLevelWindow(own, "Tessarelium Pro Audio - mine"));
  }
  void TearDown() override {
    WithdrawTopLevelWindow(own);
    UnregisterMessageTarget(own);
    ResetMainWindowState();
  }
  HWND own = NullWindow;
};

TEST_F(SingleInstance, AloneThisCopyGoesOn) {
  EXPECT_FALSE(FindOtherInstance(false));
  EXPECT_FALSE(FindOtherInstance(true));
}

TEST_F(SingleInstance, WithoutParametersRunningCopyComesToFront) {
  TFakeCopy other("Tessarelium Pro Audio - song.seq");
  EXPECT_TRUE(FindOtherInstance(false));
  EXPECT_EQ(other.broughtToFront, 1);
  EXPECT_EQ(other.closeRequests, 0);
  EXPECT_EQ(FoundOtherInstance().Handle, other.handle);
  // The fake window belongs to this very process, hence its own pid.
  EXPECT_EQ(FoundOtherInstance().Pid, getpid());
}

TEST_F(SingleInstance, WithParametersRunningCopyThatClosesLetsThisCopyOpenTheFile) {
  TFakeCopy other("Tessarelium Pro Audio");
  EXPECT_FALSE(FindOtherInstance(true));
  EXPECT_EQ(other.closeRequests, 1);
  EXPECT_EQ(other.broughtToFront, 0);
  // The withdrawal is a posted message, so it must have been handled before the search returned.
  EXPECT_FALSE(IsPublishedTopLevelWindow(other.handle));
}

TEST_F(SingleInstance, WithParametersRunningCopyThatStaysKeepsTheFront) {
  TFakeCopy other("Tessarelium Pro Audio");
  other.closesOnRequest = false;  // it asks to save changes, say
  EXPECT_TRUE(FindOtherInstance(true));
  EXPECT_EQ(other.closeRequests, 1);
  EXPECT_EQ(other.broughtToFront, 1);
}

TEST_F(SingleInstance, OnlyTitleAndProbeTogetherMakeACopy) {
  TFakeCopy wrongAnswer("Tessarelium Tools");
  wrongAnswer.probeAnswer = 0;
  TFakeCopy wrongTitle("Another Program");
  TFakeCopy changedTitle("tessarelium pro audio");  // the test is case-sensitive
  EXPECT_FALSE(FindOtherInstance(false));
  // The counters start at zero and only grow, so a zero sum means that none of the three was
  // brought forward.
  EXPECT_EQ(wrongAnswer.broughtToFront + wrongTitle.broughtToFront + changedTitle.broughtToFront, 0);
}

// The first field matters as well as the version: 4.0 gives code 1 with a leading 1 but code 5
// with a leading 2. Versions without a code, here 10.0 and 3.10, give 0.
TEST(WindowsVersion, CodesOfTheVersionRecords) {
  struct Case {
    TOSVersionRec v;
    uint8_t code;
  } cases[] = {
      {{1, 4, 0, 950}, 1},  {{1, 4, 10, 2222}, 2}, {{1, 4, 90, 3000}, 4}, {{2, 4, 0, 1381}, 5},
      {{2, 5, 0, 2195}, 6}, {{2, 5, 1, 2600}, 7},  {{2, 6, 0, 6000}, 8},  {{2, 6, 3, 9600}, 8},
      {{2, 10, 0, 19045}, 0}, {{1, 3, 10, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsVersionCode(c.v), c.code) << c.v.Major << "." << c.v.Minor;
  EXPECT_TRUE(IsWindowsVersion6());
}

}  // namespace
}  // namespace vx
