#include "core/ui/modal_run.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/ui/progress_forms.h"

namespace vx {

namespace {
TModalHook g_hook;
int g_timeoutMs = 0;
int g_timeouts = 0;
bool g_refused = false;
// The watchdogs of the modal loops RunModal is running, the innermost last.
std::vector<QTimer*> g_running;

// The dialog runs above the progress window, as a window of its own kept on
// top: a disabled owner (the main window during the operation) would disable
// it, and the progress window may go while the dialog runs. Its owner and
// flags come back when it returns.
class TOverProgress {
 public:
  explicit TOverProgress(QDialog* dialog)
      : dialog_(dialog), owner_(dialog->parentWidget()), flags_(dialog->windowFlags()) {
    dialog->setParent(nullptr, flags_ | Qt::WindowStaysOnTopHint);
    // Shown by exec's loop: raised and given the keyboard once it is mapped.
    QTimer::singleShot(0, dialog, [d = QPointer<QDialog>(dialog)] {
      if (!d || !d->isVisible()) return;
      d->raise();
      d->activateWindow();
    });
  }
  ~TOverProgress() {
    if (dialog_) dialog_->setParent(owner_, flags_);
  }

 private:
  QPointer<QDialog> dialog_;
  QPointer<QWidget> owner_;
  Qt::WindowFlags flags_;
};
}  // namespace

void MarkAsProgressWindow(QWidget* window) {
  if (!window) return;
  window->setProperty("vxProgressWindow", true);
}

QWidget* ShownProgressWindow() {
  QWidget* newest = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->property("vxProgressWindow").toBool()) {
      // The most recently activated or raised one stands on top; without a
      // window manager's order, the last one found is taken.
      if (!newest || w == QApplication::activeWindow()) newest = w;
    }
  return newest;
}

TModalHook SetModalHook(TModalHook hook) {
  TModalHook old = std::move(g_hook);
  g_hook = std::move(hook);
  return old;
}

void SetModalTimeout(int ms) { g_timeoutMs = ms > 0 ? ms : 0; }
int ModalTimeoutCount() { return g_timeouts; }

int RunModal(QDialog* dialog) {
  if (g_refused) return QDialog::Rejected;
  std::unique_ptr<TOverProgress> over;
  if (QWidget* progress = ShownProgressWindow(); progress && progress != dialog && !dialog->isAncestorOf(progress))
    over = std::make_unique<TOverProgress>(dialog);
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
