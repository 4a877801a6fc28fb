/*
 * Posts numbered messages from a second thread to a registered target and checks that Qt's event
 * loop delivers them all in order.
 */
#include "platform/ui/qt_message_pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/messages.h"

namespace vx {
namespace {

TEST(QtMessagePump, WorkerPostsAreDeliveredByTheEventLoop) {
  std::vector<WPARAM> seen;
  HWND w = RegisterMessageTarget([&](uint32_t, WPARAM wp, LPARAM) -> LRESULT {
    seen.push_back(wp);
    return 0;
  });
  std::thread worker([w] {
    for (WPARAM i = 0; i < 100; ++i) PostMessage(w, WM_USER + 310, i, 0);
  });
  // Every post has been made before pumping starts, so the timed loop waits for delivery alone.
  worker.join();
  QElapsedTimer t;
  t.start();
  while (seen.size() < 100 && t.elapsed() < 5000) QCoreApplication::processEvents();
  // Stops here on a shortfall, since the loop below indexes 0 to 99.
  ASSERT_EQ(seen.size(), 100u);
  for (WPARAM i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
  UnregisterMessageTarget(w);
}

}  // namespace
}  // namespace vx
