#include "mainwindow/ui/close_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "core/ui/modal_run.h"
#include "mainwindow/ui/main_form.h"

namespace vx {

namespace {

int closePipe[2] = {-1, -1};
bool closeRequested = false;
bool closeDone = false;
QSocketNotifier* earlyWatch = nullptr;

// Only async-signal-safe work here: one byte into the pipe.
void OnCloseSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(closePipe[1], &byte, 1);
}

}  // namespace

void CatchCloseSignals() {
  if (closePipe[0] >= 0 || ::pipe(closePipe) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = &OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

void WatchCloseSignalsBeforeWindow() {
  if (closePipe[0] < 0 || earlyWatch) return;
  earlyWatch = new QSocketNotifier(closePipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(earlyWatch, &QSocketNotifier::activated, earlyWatch, [] {
    char byte;
    [[maybe_unused]] ssize_t n = ::read(closePipe[0], &byte, 1);
    earlyWatch->setEnabled(false);
    closeRequested = true;
    RefuseModalDialogs();
  });
}

void InstallCloseSignals(TMainForm* form) {
  delete earlyWatch;
  earlyWatch = nullptr;
  if (closePipe[0] < 0) return;
  auto* notifier = new QSocketNotifier(closePipe[0], QSocketNotifier::Read, form);
  QObject::connect(notifier, &QSocketNotifier::activated, form, [form, notifier] {
    char byte;
    [[maybe_unused]] ssize_t n = ::read(closePipe[0], &byte, 1);
    if (closeRequested) return;  // a second signal while the first one is acted on
    notifier->setEnabled(false);
    // No box may hold the close up: open ones are closed and new ones refused.
    // The close runs once their loops have returned; the program then ends
    // even when a window refused to close.
    closeRequested = true;
    RefuseModalDialogs();
    // exit(), not quit(): a quit request is dropped when a window refuses to close.
    QTimer::singleShot(0, form, [form] {
      // Unsaved work becomes the recovery song, as after a crash; the close
      // then asks nothing about it.
      KeepWorkForNextStart();
      form->close();
      QCoreApplication::exit(0);
      closeDone = true;
    });
  });
}

bool CloseSignalPending() {
  if (closeRequested) return true;
  if (closePipe[0] < 0) return false;
  pollfd p{closePipe[0], POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

bool CloseSignalReceived() { return closeRequested; }
bool CloseSignalDone() { return closeDone; }

}  // namespace vx
