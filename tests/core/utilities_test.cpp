/*
 * Exercises small core helpers: message waits, scroll arithmetic, version strings, zeroed memory
 * blocks and cursor changes. The helpers work on process-wide state, so order matters inside a
 * test: the version texts are compared before the marker file exists, and the cursor test clears
 * its hooks at the end.
 */
#include <gtest/gtest.h>

#include "core/file_system.h"
#include "core/folders.h"
#include "core/input_state.h"
#include "core/memory.h"
#include "core/message_pump.h"
#include "core/program_version.h"
#include "core/scroll_message.h"
#include "platform/messages.h"
#include "platform/mmtime.h"
#include "tests/support/test_home.h"
#include "core/ui_services.h"

namespace vx {
namespace {

TEST(Utilities, WaitsDispatchPostedMessagesAndEndOnTime) {
  int handled = 0;
  HWND wnd = RegisterMessageTarget([&](uint32_t, WPARAM, LPARAM) -> LRESULT {
    ++handled;
    return 0;
  });
  PostMessage(wnd, WM_USER + 1, 0, 0);
  // A wait of 0 ms still dispatches what is already queued.
  WaitDispatchingMessages(0);
  EXPECT_EQ(handled, 1);

  PostMessage(wnd, WM_USER + 1, 0, 0);
  const uint32_t start = timeGetTime();
  WaitDispatchingMessages(60);
  EXPECT_GE(timeGetTime() - start, 60u);
  EXPECT_EQ(handled, 2);

  PostMessage(wnd, WM_USER + 1, 0, 0);
  const uint32_t waitStart = timeGetTime();
  BusyWait(5);  // waits without dispatching
  EXPECT_GE(timeGetTime() - waitStart, 5u);
  EXPECT_EQ(handled, 2);
  // The message posted before BusyWait is still queued, so this call takes the count from 2 to 3.
  ProcessAllMessages();
  EXPECT_EQ(handled, 3);
  UnregisterMessageTarget(wnd);
}

TEST(Utilities, ScrollMessagesMoveAndClampThePosition) {
  struct {
    int code;
    int32_t start, thumb, expect;
  } cases[] = {{SB_LINEDOWN, 95, 0, 100}, {SB_LINEUP, 5, 0, 0},     {SB_PAGEDOWN, 10, 0, 40},
               {SB_PAGEUP, 50, 0, 20},    {SB_THUMBTRACK, 0, 77, 77}, {SB_THUMBPOSITION, 0, 170, 100},
               {SB_ENDSCROLL, 500, 0, 500}};
  for (const auto& c : cases) {
    int32_t pos = c.start;
    // Range 0 to 100, line step 10, page step 30: 95 + 10 = 105 clamps to 100, and 10 + 30 gives
    // 40. SB_ENDSCROLL leaves even an out-of-range 500 alone.
    HandleScrollMessage(c.code, c.thumb, 0, 100, pos, 10, 30);
    EXPECT_EQ(pos, c.expect) << c.code;
  }
}

TEST(Utilities, VersionTexts) {
  EXPECT_EQ(FormatVersionText(12u << 16, 7), "12  (7)");
  // The high word of the first argument is the major number and the low word the minor, left out
  // when 0. Only the low word of the second is printed, so 3 << 16 | 7 shows 7.
  EXPECT_EQ(FormatVersionText(12u << 16 | 5, 3u << 16 | 7), "12.5  (7)");
  std::string plain, withRelease;
  VersionText(plain);
  VersionTextWithRelease(withRelease);
  EXPECT_EQ(plain, withRelease);
  InitFolders();
  // The file's presence alone turns the release suffix on.
  CreateEmptyFile(ProgramFolder + "ShowReleaseNumber.txt", false);
  VersionTextWithRelease(withRelease);
  EXPECT_EQ(withRelease, plain + " , Release: " + std::to_string(ProgramVersionRelease));
  std::string major;
  MajorVersionText(major);
  EXPECT_EQ(major, std::to_string(ProgramVersionMajor));
}

TEST(Utilities, MemoryBlocksAreZeroedAndFreedSafely) {
  auto* p = static_cast<uint8_t*>(MemAlloc(4096));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0);
  MemFree(p);
  uint8_t* rec = nullptr;
  ASSERT_TRUE(GlobalAllocRec(rec, 1648));
  for (int i = 0; i < 1648; ++i) ASSERT_EQ(rec[i], 0);
  // Marks the last byte of the old size, to show that growing the block keeps its contents.
  rec[1647] = 9;
  ASSERT_TRUE(GlobalReAllocRec(rec, 21012));
  EXPECT_EQ(rec[1647], 9);
  GlobalFreeRec(rec);
  EXPECT_EQ(rec, nullptr);
  GlobalFreeRec(rec);  // a nil pointer does nothing
  EXPECT_EQ(MemAvailBlocks(), MemAvail() / 12);
}

TEST(Utilities, ChangeCursorReturnsThePreviousOne) {
  uint32_t shown = 0;
  // A static needs no capture, so the hook can reach the local through it.
  static uint32_t* seen = &shown;
  UiServices.SetCursor = [](uint32_t id) { *seen = id; };
  uint32_t before = ChangeCursor(IDC_WAIT);
  EXPECT_EQ(shown, IDC_WAIT);
  EXPECT_EQ(ChangeCursor(before), IDC_WAIT);
  EXPECT_EQ(shown, before);
  EXPECT_FALSE(ShiftIsDown());
  // While a generation runs every cursor asked for is the hourglass.
  static bool busy = true;
  CursorBusy = [] { return busy; };
  ChangeCursor(IDC_ARROW);
  EXPECT_EQ(shown, IDC_WAIT);
  busy = false;
  ChangeCursor(IDC_ARROW);
  EXPECT_EQ(shown, IDC_ARROW);
  CursorBusy = nullptr;
  // The hook writes to a local of this test, so it must not outlive it.
  UiServices = TUiServices{};
}

}  // namespace
}  // namespace vx
