#include "core/ui/modal_run.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <vector>

namespace vx {

namespace {
TModalHook g_hook;
int g_timeoutMs = 0;
int g_timeouts = 0;
bool g_refused = false;
// The watchdogs of the modal loops RunModal is running, the innermost last.
std::vector<QTimer*> g_running;
}  // namespace

TModalHook SetModalHook(TModalHook hook) {
  TModalHook old = std::move(g_hook);
  g_hook = std::move(hook);
  return old;
}

void SetModalTimeout(int ms) { g_timeoutMs = ms > 0 ? ms : 0; }
int ModalTimeoutCount() { return g_timeouts; }

int RunModal(QDialog* dialog) {
  if (g_refused) return QDialog::Rejected;
  if (g_hook) {
    // A hook may replace itself while it runs: call a copy.
    TModalHook hook = g_hook;
    hook(dialog);
  }
  QTimer watchdog;
  watchdog.setSingleShot(true);
  const size_t level = g_running.size();
  g_running.push_back(&watchdog);
  // A dialog opened from another one runs its loop on top of it: the one
  // below cannot be answered before it returns, so its wait starts again then.
  struct TLeave {
    ~TLeave() {
      g_running.pop_back();
      for (QTimer* below : g_running)
        if (below->isActive()) below->start();
    }
  } leave;
  if (g_timeoutMs > 0) {
    QPointer<QDialog> guard(dialog);
    QObject::connect(&watchdog, &QTimer::timeout, [guard, &watchdog, level] {
      if (!guard || !guard->isVisible()) return;
      if (g_running.size() > level + 1) {
        watchdog.start();
        return;
      }
      ++g_timeouts;
      guard->close();
      if (guard && guard->isVisible()) guard->done(QDialog::Rejected);
    });
    watchdog.start(g_timeoutMs);
  }
  return dialog->exec();
}

void RefuseModalDialogs() {
  g_refused = true;
  // Each close leaves the modal stack; a window that will not go is left after
  // a bounded number of tries rather than looped on.
  for (int tries = 0; tries < 32; ++tries) {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) break;
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    else w->close();
  }
}

bool ModalDialogsRefused() { return g_refused; }

}  // namespace vx
