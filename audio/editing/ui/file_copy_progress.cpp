/*
 * Shows one progress window for file copying, driven through the three hooks installed at the end.
 * The main form stays disabled from open to close, while messages are still pumped so that the
 * window repaints and Abort works.
 */
#include "audio/editing/ui/file_copy_progress.h"

#include <QProgressBar>
#include <QPushButton>
#include <string>

#include "audio/editing/region_files.h"
#include "core/message_pump.h"
#include "core/ui/progress_forms.h"
#include "core/ui/vx_form.h"

namespace vx {

namespace {

TProgressForm* Form = nullptr;

void OpenWindow(const std::string& caption, bool canCancel) {
  delete Form;
  QWidget* main = MainFormWidget();
  Form = new TProgressForm(main);
  Form->setObjectName(QStringLiteral("FileCopyProgressForm"));
  Form->ProgressBar1->setRange(0, 100);
  Form->AbortButton->setVisible(canCancel);
  Form->AbortButton->setEnabled(canCancel);
  Form->OpenProgress(caption);
  // No other edit may start while this one runs its message loop.
  if (main) main->setEnabled(false);
  // Qt disables child widgets along with their parent, so the form is enabled again after the main
  // form was disabled.
  Form->setEnabled(true);
  ProcessAllMessages();
}

bool StepWindow(int32_t percent) {
  if (!Form) return false;
  Form->ProgressBar1->setValue(percent);
  ProcessAllMessages();
  // Form is tested again because a handler run by the message pump may have closed the window.
  return Form && Form->WantToAbort;
}

void CloseWindow() {
  if (QWidget* main = MainFormWidget()) main->setEnabled(true);
  if (!Form) return;
  Form->CloseProgress();
  delete Form;
  Form = nullptr;
}

}  // namespace

TProgressForm* FileCopyProgressForm() { return Form; }

void InstallFileCopyProgressWindow() {
  FileCopyProgressHooks.Open = OpenWindow;
  FileCopyProgressHooks.Step = StepWindow;
  FileCopyProgressHooks.Close = CloseWindow;
}

}  // namespace vx
