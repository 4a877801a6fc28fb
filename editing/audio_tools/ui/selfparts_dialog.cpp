/*
 * Runs the modal dialog that settles which folder a selfpart is saved into and whether it is drums
 * or has an ending. The constructor builds the widgets and presets them from SelfpartsDialogVars
 * and the track name. Button1Click and done() then check the user's choice and write the folder,
 * with a closing slash, back into SelfpartsDialogVars. RunSelfpartsDialog ties this together and
 * hands the two check boxes to its caller. SelfpartsDialogVars outlives each dialog, so the next
 * run starts from what the last one left there.
 */
#include "editing/audio_tools/ui/selfparts_dialog.h"

#include <sys/stat.h>

#include <utility>

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "editing/audio_tools/selfpart_files.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TSelfpartsDialogVars SelfpartsDialogVars;
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The cast to unsigned char matters because std::tolower is undefined for the negative values that
// a plain char can hold in UTF-8 text.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A folder name the user typed must stay one folder inside the Selfparts
// folder.
bool PlainFolderName(const std::string& n) {
  // Any slash is refused, so "a/b" fails, and so do the two names that mean the folder itself and
  // its parent. A name such as "..a" passes, since it is an ordinary folder name.
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos && n.find('\\') == std::string::npos;
}

}  // namespace

TSelfpartsDlg::TSelfpartsDlg(QWidget* parent, const std::string& selfpartsFolder, const std::string& trackName)
    : QDialog(parent), SelfpartsFolder_(selfpartsFolder) {
  setObjectName("SelfpartsDlg");
  setWindowTitle(LanguageCaption(6121, "Save as Selfpart (selection or whole track)"));
  auto* grid = new QGridLayout(this);
  RadioButton1 = new QRadioButton(LanguageCaption(6122, "Create new Selfparts"), this);
  RadioButton1->setObjectName("RadioButton1");
  Label2 = new QLabel(LanguageCaption(6123, "Name For new Selfparts"), this);
  Label2->setObjectName("Label2");
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  RadioButton2 = new QRadioButton(LanguageCaption(6124, "Add to Existing Selfparts"), this);
  RadioButton2->setObjectName("RadioButton2");
  Button1 = new QPushButton(LanguageCaption(6125, "Choose Folder Name..."), this);
  Button1->setObjectName("Button1");
  Label1 = new QLabel(Q(PS(1007)), this);
  Label1->setObjectName("Label1");
  CheckBox1 = new QCheckBox(LanguageCaption(6126, "Selfparts is drums"), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox2 = new QCheckBox(LanguageCaption(6127, "Last 4 bars of this track (or selection) is an ending"), this);
  CheckBox2->setObjectName("CheckBox2");
  const TOkCancelHelpButtons row = MakeOkCancelHelpButtons(this, {"OKButton", "CancelButton", "HelpButton"}, "&Help");
  OKButton = row.OK;
  CancelButton = row.Cancel;
  HelpButton = row.Help;
  TranslateOKCancelHelp(this);
  const std::pair<QWidget*, int> hints[] = {{RadioButton1, 6128}, {Label2, 6129}, {Edit1, 6129}, {RadioButton2, 6130},
                                            {Button1, 6131},      {CheckBox1, 6132}, {CheckBox2, 6133}};
  for (const auto& [w, id] : hints) w->setToolTip(Q(PSHint(id)));
  grid->addWidget(RadioButton1, 0, 0, 1, 2);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(Edit1, 1, 1);
  grid->addWidget(RadioButton2, 2, 0, 1, 2);
  grid->addWidget(Button1, 3, 0);
  grid->addWidget(Label1, 3, 1);
  grid->addWidget(CheckBox1, 4, 0, 1, 2);
  grid->addWidget(CheckBox2, 5, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  buttons->addWidget(HelpButton);
  grid->addLayout(buttons, 6, 0, 1, 2);
  (SelfpartsDialogVars.SelfpartCreateNewChosen ? RadioButton1 : RadioButton2)->setChecked(true);
  // The name is folded to lower case first, so "Drums 2" and "DRUMS" both tick the box. This is
  // just a preset that the user can still change.
  CheckBox1->setChecked(Lower(trackName).find("drums") != std::string::npos);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

// Lets the user pick an existing folder. Nothing is stored until every check has passed, so a
// cancelled or refused choice leaves the earlier folder, the label and the radio buttons as they
// were.
void TSelfpartsDlg::Button1Click() {
  QFileDialog dlg(this, tr("Choose a Selfparts folder"), Q(SelfpartsFolder_));
  dlg.setObjectName("SelfpartFolderChooser");
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  if (RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  std::string answer = dlg.selectedFiles().front().toStdString();
  if (answer.empty()) return;
  // A nonzero result is the number of the message that tells the user why the folder can't be
  // used.
  if (const int32_t refusal = SelfpartFolderRefusal(answer, SelfpartsFolder_)) {
    ShowFlashMessage(10000, PS(refusal));
    return;
  }
  // Code that uses SelfpartFolder relies on the closing slash: "/x/Band" becomes "/x/Band/", while
  // a path that already ends in one is not doubled.
  if (answer.back() != '/') answer += '/';
  SelfpartsDialogVars.SelfpartFolder = answer;
  Label1->setText(Q(answer));
  // Radio buttons with the same parent exclude each other, so this also clears RadioButton1.
  // Without it, done() would take the branch that creates a new folder and ignore the one just
  // picked.
  RadioButton2->setChecked(true);
}

// QDialog sends both accept() and reject() through done(), which makes this the one place to check
// the input. Returning without calling QDialog::done keeps the dialog open for another try.
void TSelfpartsDlg::done(int r) {
  if (r != QDialog::Accepted) {
    QDialog::done(r);
    return;
  }
  SelfpartsDialogVars.SelfpartCreateNewChosen = RadioButton1->isChecked();
  if (SelfpartsDialogVars.SelfpartCreateNewChosen) {
    const std::string name = Edit1->text().trimmed().toStdString();
    if (name.empty()) {
      ShowFlashMessage(10000, PS(6102));
      Edit1->setFocus();
      return;
    }
    const std::string folder = SelfpartsFolder_ + name;
    // The name test comes first, so a refused name never reaches mkdir. Since mkdir also fails for
    // a folder that already exists, typing the name of an existing selfpart ends in the same
    // message.
    if (!PlainFolderName(name) || ::mkdir(folder.c_str(), 0755) != 0) {
      ShowFlashMessage(10000, PS(6103) + name);
      Edit1->setFocus();
      return;
    }
    SelfpartsDialogVars.SelfpartFolder = folder + "/";
    QDialog::done(r);
    return;
  }
  if (!SelfpartsDialogVars.SelfpartFolder.empty()) {
    QDialog::done(r);
    return;
  }
  // With no folder known yet, the chooser opens at once. The dialog stays open afterwards, and the
  // user confirms with OK again.
  ShowFlashMessage(10000, PS(6104));
  Button1Click();
}

bool RunSelfpartsDialog(QWidget* parent, const std::string& selfpartsFolder, const std::string& trackName,
                        bool& drums, bool& ending) {
  TSelfpartsDlg dlg(parent, selfpartsFolder, trackName);
  const bool ok = RunModal(&dlg) == QDialog::Accepted;
  // Both flags are filled in after a cancel too, so the caller has to go by the return value
  // before using them.
  drums = dlg.CheckBox1->isChecked();
  ending = dlg.CheckBox2->isChecked();
  return ok && !SelfpartsDialogVars.SelfpartFolder.empty();
}

}  // namespace vx
