#include "core/file_helper/ui/file_helper_app.h"

#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

#include "core/file_helper/file_helper_request.h"
#include "core/file_helper/ui/file_helper_dialog.h"
#include "core/ui/modal_run.h"
#include "platform/ipc.h"

namespace vx {

namespace {

QPointer<TFileHelperDialog> g_shown;

}  // namespace

TFileHelperApp::TFileHelperApp(std::string exchangeFile) : exchangeFile_(std::move(exchangeFile)) {}

TFileHelperApp::~TFileHelperApp() { Stop(); }

bool TFileHelperApp::Start() {
  self_ = RegisterMessageTarget([this](uint32_t msg, WPARAM w, LPARAM l) { return Handle(msg, w, l); });
  published_ = PublishTopLevelWindow(self_, kFileHelperTitle);
  return published_;
}

void TFileHelperApp::Stop() {
  if (self_ == NullWindow) return;
  if (published_) WithdrawTopLevelWindow(self_);
  UnregisterMessageTarget(self_);
  self_ = NullWindow;
  published_ = false;
}

LRESULT TFileHelperApp::Handle(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) {
    if (g_shown) g_shown->reject();
    if (OnClose) OnClose();
    return 1;
  }
  if (msg == WM_IPC_BRINGTOFRONT) {
    if (g_shown) {
      g_shown->raise();
      g_shown->activateWindow();
    }
    return 1;
  }
  if (msg != kFileHelperRunMsg) return 0;
  if (wParam == kFileHelperClipboardFormat) {
    clipboardFormat_ = static_cast<uint32_t>(lParam);
    return 1;
  }
  if (wParam != kFileHelperOpen && wParam != kFileHelperSave && wParam != kFileHelperMode3) return 0;
  if (busy_) return 0;
  // A record that is not the program's is refused at once: the sender then
  // takes the run as failed.
  THelperExchange x;
  size_t got = 0;
  TFileHelperRequest request;
  if (!ReadHelperExchange(exchangeFile_, x, got) || got != x.Bytes.size() ||
      !ReadHelperRequest(x, THelperDialogKind::Open, request)) {
    std::fprintf(stderr, "vxfiledlg: %s holds no request of the program\n", exchangeFile_.c_str());
    return 0;
  }
  busy_ = true;
  mainWindow_ = request.MainWindow;
  const TMessageSender from = CurrentMessageSender();
  lastSender_ = from.FromOtherProcess() ? from.Pid : getpid();
  // The sender waits for this answer only: the dialog runs after it.
  QTimer::singleShot(0, [this, wParam] { RunDialog(wParam); });
  return 1;
}

void TFileHelperApp::RunDialog(WPARAM kind) {
  busy_ = true;
  THelperExchange x;
  size_t got = 0;
  TFileHelperRequest request;
  const THelperDialogKind k = kind == kFileHelperSave    ? THelperDialogKind::Save
                              : kind == kFileHelperMode3 ? THelperDialogKind::Mode3
                                                         : THelperDialogKind::Open;
  if (!ReadHelperExchange(exchangeFile_, x, got) || got != x.Bytes.size() || !ReadHelperRequest(x, k, request)) {
    // The record changed between the message and the run: the program is
    // told, finds no answer in it and takes the run as failed.
    std::fprintf(stderr, "vxfiledlg: %s holds no request of the program\n", exchangeFile_.c_str());
    busy_ = false;
    TellMainWindow(mainWindow_);
    return;
  }
  std::string chosen;
  int filterIndex = 0;
  {
    TFileHelperDialog dialog(request);
    g_shown = &dialog;
    if (RunModal(&dialog) == QDialog::Accepted) {
      chosen = dialog.ChosenFile();
      filterIndex = dialog.FilterIndex();
    }
    g_shown = nullptr;
  }
  WriteHelperAnswer(x, chosen, filterIndex, k == THelperDialogKind::Save);
  if (!WriteHelperExchange(exchangeFile_, x))
    std::fprintf(stderr, "vxfiledlg: cannot write %s\n", exchangeFile_.c_str());
  busy_ = false;
  TellMainWindow(request.MainWindow);
}

void TFileHelperApp::TellMainWindow(uint32_t window) {
  // The window of the process that asked, else any window of that handle
  // that is not this helper.
  TTopLevelWindow target;
  bool found = false;
  for (const TTopLevelWindow& w : EnumTopLevelWindows()) {
    if (w.Handle != window || w.Title == kFileHelperTitle) continue;
    if (!found || w.Pid == lastSender_) target = w, found = true;
  }
  LRESULT ignored = 0;
  if (found) IpcSendMessage(target, kFileHelperDoneMsg, 0, 0, ignored, 5000);
}

}  // namespace vx
