/*
 * Checks a table that gives each registered pointer a nonzero handle and finds either one from the
 * other. Registering a pointer again returns the handle it already has; once released, lookups
 * both ways give null or zero. A second test looks handles up on one thread while another is still
 * adding to the table.
 */
#include "platform/handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vx {
namespace {

TEST(Handles, OnePointerOneHandleUntilReleased) {
  int a = 0, b = 0;
  const THandle ha = RegisterHandle(&a);
  ASSERT_NE(ha, 0u);
  EXPECT_EQ(RegisterHandle(&a), ha);
  EXPECT_EQ(FindHandle(&a), ha);
  const THandle hb = RegisterHandle(&b);
  EXPECT_NE(hb, ha);
  EXPECT_EQ(HandleTarget(ha), &a);
  EXPECT_EQ(HandleTarget(hb), &b);
  EXPECT_EQ(RegisterHandle(nullptr), 0u);
  EXPECT_EQ(HandleTarget(0), nullptr);
  EXPECT_EQ(HandleTarget(0xFFFFFFFFu), nullptr);
  ReleaseHandle(ha);
  EXPECT_EQ(HandleTarget(ha), nullptr);
  EXPECT_EQ(FindHandle(&a), 0u);
  ReleaseHandle(ha);  // twice: ignored
  ReleasePointerHandle(&b);
  EXPECT_EQ(HandleTarget(hb), nullptr);
  // A released handle is not the next one given out.
  const THandle again = RegisterHandle(&a);
  EXPECT_NE(again, ha);
  ReleaseHandle(again);
}

TEST(Handles, LookupsOnOtherThreadsWhileTheTableGrows) {
  std::vector<int> blocks(20000);
  std::vector<THandle> handles(blocks.size());
  // Counts the handles filled in so far. The release store after each write pairs with the
  // reader's acquire load, so every handles[i] below the loaded count is visible to the reader
  // without a lock.
  std::atomic<size_t> published{0};
  std::atomic<bool> bad{false};
  std::thread reader([&] {
    while (published.load(std::memory_order_acquire) < blocks.size()) {
      const size_t n = published.load(std::memory_order_acquire);
      for (size_t i = 0; i < n; i += 97)
        if (HandleTarget(handles[i]) != &blocks[i]) bad = true;
    }
  });
  for (size_t i = 0; i < blocks.size(); ++i) {
    handles[i] = RegisterHandle(&blocks[i]);
    published.store(i + 1, std::memory_order_release);
  }
  reader.join();
  EXPECT_FALSE(bad);
  for (THandle h : handles) ReleaseHandle(h);
}

}  // namespace
}  // namespace vx
