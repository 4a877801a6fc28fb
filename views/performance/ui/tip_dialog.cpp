/*
 * Shows tips from a binary tips file and keeps that file in step with its editable text.
 * PrepareTipsAtStartup has to run first: it chooses TipsFileName for the language, supplies a
 * missing text file and rebuilds the binary. ShowTipOfTheDay then fetches a tip and opens the
 * dialog, whose Next Tip button reads further tips from the same path. The start-up setting is
 * shared through Ini and is written when OK is pressed.
 */
#include "views/performance/ui/tip_dialog.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <memory>
#include <filesystem>

#include "core/folders.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "platform/paths.h"
#include "settings/ini_variables.h"
#include "views/performance/tips_file.h"

namespace vx {

std::string TipsFileName = "VXW.TPB";

namespace {

// Joined anew on each call because TipsFileName changes at start-up. Nothing is put between the
// parts, so SettingsFolder must end with its separator.
std::string TipsPath() { return SettingsFolder + TipsFileName; }

}  // namespace

TTipDialog::TTipDialog(const std::string& firstTip, QWidget* owner) : TVXForm(owner) {
  setObjectName("TipDialog");
  setWindowTitle(DesignedText(602, "Tip of the Day"));
  setProperty("helpContext", TipsHelpContext);
  setFixedSize(420, 220);
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setGeometry(12, 12, 396, 130);
  LabelID101 = new QLabel(QString::fromStdString(firstTip), panel);
  LabelID101->setObjectName("LabelID101");
  LabelID101->setProperty("tag", 101);
  LabelID101->setWordWrap(true);
  LabelID101->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LabelID101->setGeometry(8, 8, 380, 114);
  LabelID101->setToolTip(QString::fromStdString(PS(5010)));
  ShowTipsatStartCheckBox = new QCheckBox(DesignedText(604, "Show Tips at Startup"), this);
  ShowTipsatStartCheckBox->setObjectName("ShowTipsatStartCheckBox");
  ShowTipsatStartCheckBox->setProperty("tag", 103);
  ShowTipsatStartCheckBox->setGeometry(12, 150, 396, 20);
  ShowTipsatStartCheckBox->setChecked(Ini.ShowTipsAtStartup != 0);
  ShowTipsatStartCheckBox->setToolTip(QString::fromStdString(PS(5013)));
  OK = new QPushButton(QStringLiteral("OK"), this);
  OK->setObjectName("OK");
  OK->setProperty("tag", 1);
  OK->setDefault(true);
  OK->setGeometry(148, 182, 80, 26);
  OK->setToolTip(QString::fromStdString(PS(5011)));
  NextTip = new QPushButton(DesignedText(603, "&Next Tip"), this);
  NextTip->setObjectName("NextTip");
  NextTip->setProperty("tag", 102);
  NextTip->setGeometry(236, 182, 84, 26);
  NextTip->setToolTip(QString::fromStdString(PS(5012)));
  Help = new QPushButton(QStringLiteral("Help"), this);
  Help->setObjectName("Help");
  Help->setProperty("tag", 3);
  Help->setGeometry(328, 182, 80, 26);
  TranslateOKCancelHelp(this);
  // The check box reaches Ini here and nowhere else, so closing the dialog another way leaves the
  // setting as it was.
  connect(OK, &QPushButton::clicked, this, [this] {
    Ini.ShowTipsAtStartup = ShowTipsatStartCheckBox->isChecked() ? 1 : 0;
    done(Accepted);
  });
  connect(NextTip, &QPushButton::clicked, this,
          [this] { LabelID101->setText(QString::fromStdString(GetNextTip(TipsPath()))); });
  connect(Help, &QPushButton::clicked, this, [] { OKMessageBox("No help is installed with this program."); });
}

void PrepareTipsAtStartup() {
  TipsFileName = TipsBinaryName(LanguageCode, SettingsFolder);
  // The program's own tips arrive with a binary file made at once: only a
  // text file edited later is compiled (with its message) at a start.
  const std::string text = SettingsFolder + TipsTextName(TipsFileName);
  std::error_code ec;
  // True when the text file is absent. The error_code form keeps a file system error from throwing
  // during start-up.
  const bool fresh = !std::filesystem::exists(text, ec);
  // The copy is made for the default file name; for another language's name a missing text file
  // stays missing.
  if (fresh && TipsFileName == "VXW.TPB") {
    std::filesystem::copy_file(ResourceFolderPath() + "data/VXW.TIP", text, ec);
    if (!ec) {
      std::error_code ignore;
      // A binary left from earlier would not match the text just copied, so it goes before the
      // rebuild check. It is kept when the copy failed, and a failed removal is ignored.
      std::filesystem::remove(SettingsFolder + TipsFileName, ignore);
    }
  }
  // An edited text file is compiled under a notice, the main window disabled meanwhile.
  std::unique_ptr<QLabel> notice;
  QWidget* main = MainFormWidget();
  if (!fresh && TipsTextIsNewer(SettingsFolder, TipsFileName)) {
    notice = std::make_unique<QLabel>(DesignedText(600, "Compiling text tip file..."), nullptr,
                                      Qt::Tool | Qt::WindowStaysOnTopHint);
    notice->setObjectName("TipsCompilingNotice");
    notice->setMargin(16);
    if (main) main->setEnabled(false);
    notice->show();
    // The rebuild below blocks this thread, so the notice has to be painted now or it would not
    // appear in time.
    QCoreApplication::processEvents();
  }
  std::string error;
  const TTipsRebuild result = RebuildTipsIfNewer(SettingsFolder, TipsFileName, error);
  if (notice) {
    notice->close();
    // The main window is enabled again before any result message opens.
    if (main) main->setEnabled(true);
  }
  // A failure is reported in every case; success is reported for an edited text file but not for
  // the first set-up.
  if (result == TTipsRebuild::Failed) ErrorMessageBox(error);
  else if (result == TTipsRebuild::Rebuilt && !fresh) OKMessageBox(DesignedText(601, "The tips file has been compiled.").toStdString());
}

bool ShowTipOfTheDay() {
  const std::string tip = GetNextTip(TipsPath());
  if (tip.empty()) return false;
  // Kept for comparison: a setting of 1 that OK turns to 0 returns true and tells the caller to
  // save, while OK without a change or a cancelled dialog returns false.
  const uint8_t before = Ini.ShowTipsAtStartup;
  TTipDialog dlg(tip, MainFormWidget());
  const int result = RunModal(&dlg);
  return result == QDialog::Accepted && Ini.ShowTipsAtStartup != before;
}

}  // namespace vx
