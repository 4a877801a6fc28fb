#include "platform/ui/qt_message_pump.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>

#include "platform/messages.h"

namespace vx {

namespace {

std::atomic<bool> g_drain_queued{false};

void WakeQtLoop() {
  // One queued drain at a time is enough: it runs everything posted before it.
  if (g_drain_queued.exchange(true, std::memory_order_acq_rel)) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    g_drain_queued.store(false, std::memory_order_release);
    return;
  }
  QMetaObject::invokeMethod(
      app,
      [] {
        g_drain_queued.store(false, std::memory_order_release);
        DispatchPostedMessages();
      },
      Qt::QueuedConnection);
}

}  // namespace

void InstallQtMessagePump() {
  SetMessageThreadToCurrent();
  SetMessageWakeHook(&WakeQtLoop);
  if (PendingMessageCount() > 0) WakeQtLoop();
}

}  // namespace vx
