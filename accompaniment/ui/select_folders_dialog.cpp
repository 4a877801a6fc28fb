/*
 * Lets the user edit the folders of the accompaniment program and its libraries, and keeps them in
 * GenBridge.HNFolder and the generator options. The constructor builds the rows, replaces missing
 * folders with existing candidates and fills the edits. The choose buttons and the edit-exit
 * handlers work on those stored values while the dialog is open and only warn. CloseQuery then
 * takes the text of the edits as final, stores it and asks about each doubtful folder. Both done
 * and closeEvent go through CloseQuery, so a No to one of its questions keeps the dialog open.
 */
#include "accompaniment/ui/select_folders_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/generator_options.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "platform/paths.h"

namespace vx {

namespace {

using O = TGeneratorOption;

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QLineEdit* e) { return e->text().trimmed().toStdString(); }
// An empty name is refused before AddSlash, so it counts as missing whatever AddSlash makes of it.
bool Exists(const std::string& f) { return !f.empty() && FolderExists(AddSlash(f)); }

std::string DefaultChooser(QWidget* owner, const std::string& start) {
  QFileDialog d(owner, QString(), Q(start));
  d.setFileMode(QFileDialog::Directory);
  d.setOption(QFileDialog::ShowDirsOnly, true);
  if (RunModal(&d) != QDialog::Accepted || d.selectedFiles().isEmpty()) return "";
  return d.selectedFiles().front().toStdString();
}

// A stored folder that is empty or missing (and not on removable media)
// takes the first candidate that exists; otherwise `none`.
std::string Defaulted(const std::string& now, const std::vector<std::string>& candidates, const std::string& none) {
  // A folder on removable media is kept even when it cannot be found now, since the medium may
  // only be unplugged.
  if (Exists(now) || (!now.empty() && OnRemovableMedia(now))) return now;
  for (const std::string& c : candidates)
    if (Exists(c)) return AddSlash(c);
  return none;
}

// A Yes/No question made of the problem and "Are you sure you want to exit
// this dialog?" (No the default); true when the user goes on.
bool GoOn(const std::string& problem, const std::string& separator) {
  return YesNoMessageBoxEx(problem + separator + PS(3451), MB_DEFBUTTON2);
}

}  // namespace

// The choose buttons call the chooser through this pointer, so another function can answer in
// place of the real dialog.
std::string (*TSelectFoldersDialog::ChooseFolder)(QWidget*, const std::string&) = &DefaultChooser;

TSelectFoldersDialog::TSelectFoldersDialog(QWidget* owner) : TVXForm(owner) {
  setObjectName("SelectFoldersDialog");
  setWindowTitle(Q(PS(3927)));
  setFixedSize(620, 300);
  // Builds one row and hands its widgets back through the references to the member pointers. The
  // edit and button sit 20 below the label, so the row at y 60 has them at y 80.
  auto row = [this](int y, QLabel*& label, QLineEdit*& edit, QPushButton*& button, const std::string& caption,
                    const char* n, int hint) {
    label = new QLabel(Q(caption), this);
    label->setObjectName(QString("Label%1").arg(n));
    label->setGeometry(10, y, 600, 18);
    edit = new QLineEdit(this);
    edit->setObjectName(QString("Edit%1").arg(n));
    edit->setGeometry(10, y + 20, 480, 24);
    edit->setToolTip(Q(PS(hint)));
    // The catalogue's text for the button is a translation's only.
    button = new QPushButton(Q(IsEnglishLanguage() ? std::string("Select...") : PS(3103)), this);
    button->setObjectName(QString("Button%1").arg(n));
    button->setGeometry(500, y + 20, 110, 24);
    button->setToolTip(Q(PS(4735)));
  };
  // "OPTIONAL:" unless a language module gives its own word.
  const std::string optional = (MessageIdHeld(6191) ? PS(6191) : std::string("OPTIONAL:")) + " ";
  row(10, Label1, Edit1, Button1, optional + PS(3924), "1", 4731);
  row(60, Label2, Edit2, Button2, optional + PS(3925), "2", 4732);
  row(110, Label3, Edit3, Button3, PS(3926), "3", 4733);
  // The row is built although it is moved away, because the constructor fills Edit4 and CloseQuery
  // reads it back into OwnProgramFolder.
  row(160, Label4, Edit4, Button4, PS(4086), "4", 4734);
  // This program's own folder is not asked for here: the row is out of sight.
  for (QWidget* w : std::initializer_list<QWidget*>{Label4, Edit4, Button4}) w->move(10000, w->y());
  CheckBox1 = new QCheckBox(Q(PS(6188)), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setGeometry(10, 215, 400, 22);
  CheckBox1->setToolTip(Q(PS(6189)));
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName("OKButton");
  OKButton->setProperty("tag", 1);
  OKButton->setDefault(true);
  OKButton->setGeometry(400, 260, 100, 28);
  HelpButton = new QPushButton(QStringLiteral("Help"), this);
  HelpButton->setObjectName("HelpButton");
  HelpButton->setProperty("tag", 3);
  HelpButton->setGeometry(510, 260, 100, 28);
  if (!IsEnglishLanguage()) {
    OKButton->setText(Q(PS(270)));
    HelpButton->setText(Q(PS(272)));
  }
  setProperty("helpContext", 49402);
  // Accept ends in done, so OK closes the dialog only when CloseQuery agrees.
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });

  // Taken before the defaults below can change HNFolder, so that CloseQuery compares with the
  // folder that was in force when the dialog opened.
  OldHNFolder = GeneratorFolderPath();
  CheckBox1->setChecked(GenOptNumber(O::NoFoldersDialog) != 0);
  // Defaults for folders that are empty or missing.
  const std::string own = ProgramFolderPath(), parent = ParentFolder(own), hn = GeneratorFolderPath(),
                    built = ExecutableFolderPath() + "HN/";
  // Only a name that is set but missing is replaced. If no candidate exists either, the last
  // argument puts the old name back instead of clearing it.
  if (!GenBridge.HNFolder.empty() && !Exists(GenBridge.HNFolder) && !OnRemovableMedia(GenBridge.HNFolder))
    GenBridge.HNFolder = Defaulted(GenBridge.HNFolder, {parent + "HN/", ExecutableFolderPath() + "HN/", own + "Data/"}, GenBridge.HNFolder);
  // Candidates are tried in order and the first existing one wins. With none, the option becomes
  // empty, so a stale path is not kept, unlike HNFolder above.
  SetGenOptText(O::VivopartsFolder,
                Defaulted(GenOptText(O::VivopartsFolder), {hn + "Vivoparts/", own + "Vivoparts/", parent + "HN/Vivoparts/", built + "Vivoparts/"}, ""));
  SetGenOptText(O::DrumsFolder, Defaulted(GenOptText(O::DrumsFolder), {hn + "Drums/", own + "Drums/", parent + "HN/Drums/", built + "Drums/"}, ""));
  SetGenOptText(O::OwnProgramFolder, Defaulted(GenOptText(O::OwnProgramFolder), {own + "VX"}, ""));
  // With no HNFolder set, the edit shows the folder in use. CloseQuery stores whatever the edit
  // holds, so closing turns that shown path into the setting.
  Edit1->setText(Q(GenBridge.HNFolder.empty() ? hn : GenBridge.HNFolder));
  Edit2->setText(Q(GenOptText(O::VivopartsFolder)));
  Edit3->setText(Q(GenOptText(O::DrumsFolder)));
  Edit4->setText(Q(GenOptText(O::OwnProgramFolder)));

  connect(Button1, &QPushButton::clicked, this, [this] {
    const std::string start = GeneratorFolderPath();
    const std::string chosen = ChooseFolder(this, start);
    if (chosen.empty()) return;
    Edit1->setText(Q(chosen));
    // The choice is stored before the check and stays stored when the check fails; the message
    // only warns.
    GenBridge.HNFolder = AddSlash(chosen);
    if (!GeneratorFoldersValid()) ShowFlashMessage(10000, PS(3445));
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    const std::string now = GenOptText(O::VivopartsFolder);
    const std::string chosen = ChooseFolder(this, Exists(now) ? now : ProgramFolderPath());
    if (chosen.empty()) return;
    SetGenOptText(O::VivopartsFolder, AddSlash(chosen));
    Edit2->setText(Q(AddSlash(chosen)));
  });
  connect(Button3, &QPushButton::clicked, this, [this] {
    const std::string now = GenOptText(O::DrumsFolder);
    const std::string chosen = ChooseFolder(this, Exists(now) ? now : GeneratorFolderPath() + "Drums");
    if (chosen.empty()) return;
    Edit3->setText(Q(chosen));
    const std::string f = AddSlash(chosen);
    SetGenOptText(O::DrumsFolder, f);
    // The folder above the drums folder becomes GeneratorFolder. An empty parent, or one equal to
    // the folder itself, means there is nothing above it, and then both options are cleared.
    const std::string p = ParentFolder(f);
    if (p.empty() || p == f) {
      ErrorStringMessageBox(PS(2632));
      SetGenOptText(O::DrumsFolder, "");
      SetGenOptText(O::GeneratorFolder, "");
      return;
    }
    SetGenOptText(O::GeneratorFolder, p);
    if (!IsDrumsFolderPath(f)) ErrorStringMessageBox(f + " " + PS(2633));
  });
  connect(Edit1, &QLineEdit::editingFinished, this, [this] { Edit1Exit(); });
  connect(Edit2, &QLineEdit::editingFinished, this, [this] { Edit2Exit(); });
  connect(Edit3, &QLineEdit::editingFinished, this, [this] { Edit3Exit(); });
}

void TSelectFoldersDialog::Edit1Exit() {
  // When the focus has gone to OK the check is skipped, because CloseQuery is about to test the
  // same text and ask about it.
  if (focusWidget() == OKButton) return;
  GenBridge.HNFolder = AddSlash(S(Edit1));
  if (GeneratorFoldersValid()) ShowFlashMessage(0, "");
  else ShowFlashMessage(10000, PS(3446));
}

void TSelectFoldersDialog::Edit2Exit() {
  if (focusWidget() == OKButton) return;
  SetGenOptText(O::VivopartsFolder, AddSlash(S(Edit2)));
  if (Exists(GenOptText(O::VivopartsFolder))) ShowFlashMessage(0, "");
  else ShowFlashMessage(7000, PS(3447));
}

// Checks the stored Vivobeats folder, not what was typed: the typed text is
// taken on OK.
void TSelectFoldersDialog::Edit3Exit() {
  if (focusWidget() == OKButton) return;
  const std::string drums = GenOptText(O::DrumsFolder);
  if (drums.empty()) {
    ShowFlashMessage(0, "");
    return;
  }
  const std::string f = AddSlash(drums), p = ParentFolder(f);
  // Writes the name back with its closing slash, so that the comparison with the parent below
  // works on the stored form.
  SetGenOptText(O::DrumsFolder, f);
  if (p.empty() || p == f) {
    ShowFlashMessage(7000, PS(3448));
    SetGenOptText(O::DrumsFolder, "");
    SetGenOptText(O::GeneratorFolder, "");
  } else if (SetGenOptText(O::GeneratorFolder, p), !IsDrumsFolderPath(f)) {
    // The condition has already stored the parent as GeneratorFolder through its comma expression,
    // so both options stay set here and the user is only warned.
    ShowFlashMessage(7000, f + " " + PS(2633));
  } else {
    ShowFlashMessage(0, "");
  }
}

// Each value is stored before its question is asked. A No therefore returns to the dialog with the
// values up to that point already changed, and the later ones are not yet read.
bool TSelectFoldersDialog::CloseQuery() {
  const std::string crlf2 = "\n\r\n\r";
  SetGenOptNumber(O::NoFoldersDialog, CheckBox1->isChecked() ? 1 : 0);
  GenBridge.HNFolder = AddSlash(S(Edit1));
  if (!GeneratorFoldersValid() && !GoOn(PS(3449), crlf2)) return false;
  const std::string vp = AddSlash(S(Edit2));
  SetGenOptText(O::VivopartsFolder, vp);
  if (!Exists(vp)) {
    if (!GoOn(PS(3452), crlf2)) return false;
  } else if (!EndsWithText(vp, "Vivoparts") && !EndsWithText(vp, "Vivoparts/")) {
    if (!GoOn(PS(3453), crlf2)) return false;
  }
  const std::string drums = AddSlash(S(Edit3));
  SetGenOptText(O::DrumsFolder, drums);
  if (!drums.empty()) {
    const std::string p = ParentFolder(drums);
    // Stored ahead of the question, so an empty parent also replaces the old GeneratorFolder.
    SetGenOptText(O::GeneratorFolder, p);
    if ((p.empty() || p == drums) && !GoOn(PS(3454), "\r\r\r\r")) return false;
  }
  // Stands outside the block above, so an empty drums folder goes through this check as well.
  if (!IsDrumsFolderPath(drums) && !GoOn(drums + " " + PS(2633), crlf2)) return false;
  const std::string own = AddSlash(S(Edit4));
  SetGenOptText(O::OwnProgramFolder, own);
  // An empty name passes without a question; only a name that is set but missing is asked about.
  if (!own.empty() && !Exists(own) && !GoOn(PS(4085), crlf2)) return false;
  // The next request must reach the program of the new folder.
  if (!OldHNFolder.empty() && GeneratorFolderPath() != OldHNFolder && GeneratorWindow != 0) {
    CloseGeneratorWindow();
    GeneratorWindow = 0;
  }
  return true;
}

// The result is not looked at before the check, so a rejected dialog also stores its edits and
// asks the questions.
void TSelectFoldersDialog::done(int result) {
  if (!CloseQuery()) {
    // Returning without the base call leaves the dialog running; raise brings it back to the front
    // after the question.
    raise();
    return;
  }
  TVXForm::done(result);
}

void TSelectFoldersDialog::closeEvent(QCloseEvent* event) {
  if (!CloseQuery()) {
    event->ignore();
    return;
  }
  TVXForm::closeEvent(event);
}

void ShowSelectFoldersDialog() {
  TSelectFoldersDialog d;
  // The result can be ignored, because CloseQuery has stored the values by the time the run ends.
  RunModal(&d);
}

}  // namespace vx
