/*
 * Checks how messages reach a registered handler from other threads. A target is registered,
 * messages are posted or sent to its handle, and DispatchPostedMessages on the test's thread runs
 * the handler for what waits. Each test names its own thread as the message thread first and
 * unregisters its target before it returns.
 */
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vx {
namespace {

TEST(Messages, PostFromWorkerArrivesInOrderOnMainThread) {
  SetMessageThreadToCurrent();
  const auto main_id = std::this_thread::get_id();
  std::vector<WPARAM> seen;
  bool all_on_main = true;
  HWND w = RegisterMessageTarget([&](uint32_t msg, WPARAM wp, LPARAM) -> LRESULT {
    all_on_main = all_on_main && std::this_thread::get_id() == main_id;
    EXPECT_EQ(msg, WM_USER + 1);
    seen.push_back(wp);
    return 0;
  });
  std::thread worker([w] {
    for (WPARAM i = 0; i < 500; ++i) ASSERT_TRUE(PostMessage(w, WM_USER + 1, i, 0));
  });
  // Joining before the dispatch means all 500 posts are already queued, so the counts below are
  // exact and need no waiting.
  worker.join();
  EXPECT_TRUE(seen.empty()) << "posting must not run the handler on the worker";
  EXPECT_EQ(DispatchPostedMessages(), 500);
  ASSERT_EQ(seen.size(), 500u);
  for (WPARAM i = 0; i < 500; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_TRUE(all_on_main);
  UnregisterMessageTarget(w);
}

TEST(Messages, DestroyedTargetDropsQueuedAndRefusesNew) {
  SetMessageThreadToCurrent();
  int calls = 0;
  HWND w = RegisterMessageTarget([&](uint32_t, WPARAM, LPARAM) -> LRESULT { return ++calls; });
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(PostMessage(w, WM_USER, 0, 0));
  UnregisterMessageTarget(w);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
  DispatchPostedMessages();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
}

TEST(Messages, SendFromWorkerWaitsForMainThreadResult) {
  SetMessageThreadToCurrent();
  HWND w = RegisterMessageTarget([](uint32_t, WPARAM wp, LPARAM lp) -> LRESULT {
    return static_cast<LRESULT>(wp) + lp;
  });
  EXPECT_EQ(SendMessage(w, WM_USER, 40, 2), 42);  // same thread: direct call
  LRESULT from_worker = 0;
  // The send blocks until the main thread dispatches it, so the dispatch has to come before the
  // join; joining first would hang both threads.
  std::thread worker([&] { from_worker = SendMessage(w, WM_USER, 7, 3); });
  while (PendingMessageCount() == 0) std::this_thread::yield();
  DispatchPostedMessages();
  worker.join();
  EXPECT_EQ(from_worker, 10);
  UnregisterMessageTarget(w);
}

}  // namespace
}  // namespace vx
