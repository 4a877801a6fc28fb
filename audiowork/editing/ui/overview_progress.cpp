/*
 * Gives the overview builder a gauge window through the TOvuProgress interface: Open creates it
 * hidden, Show displays it and Close deletes it.
 */
#include "audiowork/editing/ui/overview_progress.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>

#include "audio/formats/ovu_file.h"
#include "core/ui/progress_forms.h"
#include "core/ui/vx_form.h"

namespace vx {

namespace {

class TOverviewGauge : public TOvuProgress {
 public:
  void Open(const std::string& caption) override {
    delete dialog_;
    dialog_ = new TGaugeDialog(MainFormWidget());
    dialog_->setObjectName(QStringLiteral("OverviewProgress"));
    dialog_->setWindowTitle(QString::fromStdString(caption));
    dialog_->Button1->hide();
  }
  void Show() override {
    if (dialog_) dialog_->show();
  }
  void SetProgress(uint8_t percent) override {
    if (dialog_) dialog_->SetProgress(percent);
  }
  bool Canceled() override { return dialog_ && dialog_->Canceled; }
  void Close() override {
    delete dialog_;
    dialog_ = nullptr;
  }

 private:
  // Becomes null if Qt deletes the dialog along with its parent, so the checks above hold then
  // too.
  QPointer<TGaugeDialog> dialog_;
};

}  // namespace

void InstallOverviewProgressWindow() {
  // Static because SetOvuProgress is given its address, which must outlast this call.
  static TOverviewGauge gauge;
  SetOvuProgress(&gauge);
}

}  // namespace vx
