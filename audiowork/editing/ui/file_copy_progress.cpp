#include "audiowork/editing/ui/file_copy_progress.h"

#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <string>
#include <vector>

#include "audiowork/editing/region_files.h"
#include "core/message_pump.h"
#include "core/ui/progress_forms.h"
#include "core/ui/vx_form.h"

namespace vx {

namespace {

TProgressForm* Form = nullptr;
// The windows switched off while the form shows.
std::vector<QPointer<QWidget>> Disabled;

void OpenWindow(const std::string& caption, bool canCancel) {
  delete Form;
  QWidget* main = MainFormWidget();
  Form = new TProgressForm(main);
  Form->setObjectName(QStringLiteral("FileCopyProgressForm"));
  Form->ProgressBar1->setRange(0, 100);
  Form->AbortButton->setVisible(canCancel);
  Form->AbortButton->setEnabled(canCancel);
  Form->OpenProgress(caption);
  // No other edit may start while this one runs its message loop: the main
  // window and every other window the user could edit from are off.
  Disabled.clear();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != Form && w->isVisible() && w->isEnabled()) {
      Disabled.emplace_back(w);
      w->setEnabled(false);
    }
  Form->setEnabled(true);
  ProcessAllMessages();
}

bool StepWindow(int32_t percent) {
  if (!Form) return false;
  Form->ProgressBar1->setValue(percent);
  ProcessAllMessages();
  return Form && Form->WantToAbort;
}

void CloseWindow() {
  for (const QPointer<QWidget>& w : Disabled)
    if (w) w->setEnabled(true);
  Disabled.clear();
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
