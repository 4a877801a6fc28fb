/*
 * Turns a .PAT or .INS patch list into a patch-name INI file. ConvertPatchList asks for the
 * source, reads its lines and branches on the extension: a PAT file is converted whole and named
 * after the file, while an INS file can hold several instruments, so the user picks one by name.
 * WriteConverted then asks for the target, writes it and offers to append the same text to the
 * patch-name text. Count and file name are cleared first and set only after a successful write, so
 * each early return reports nothing converted.
 */
#include "setup/ui/instrument_dialogs.h"

#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <unistd.h>

#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "platform/file_io.h"
#include "settings/patch_import.h"
#include "settings/patch_names.h"
#include "setup/ui/setup_dialog_parts.h"

namespace vx {

namespace {

QPushButton* ButtonByTag(QWidget* w, int tag) { return qobject_cast<QPushButton*>(FindComponentByTag(w, tag)); }

// Writes the patch-name file and offers to append it to the patch-name text.
bool WriteConverted(const std::string& source, const std::string& listName,
                    const std::vector<TConvertedPatch>& patches, const std::string& filterName, std::string& fileName) {
  const QFileInfo info(QString::fromStdString(source));
  // Only the last suffix is dropped: "/a/My.Synth.ins" proposes "/a/My.Synth.INI".
  const std::string proposed = (info.absolutePath() + "/" + info.completeBaseName() + ".INI").toStdString();
  std::string chosen;
  const std::string path =
      SaveFileDialogEx(proposed, "INI", {"INI"}, filterName + "|*.INI", "Save Patch List", MainFormWidget(), true, chosen);
  if (path.empty()) return false;
  const std::string text = PatchNameFileText(listName, patches);
  // A folder that takes no new file is a creating error; a file made there
  // that cannot be written or closed in place is a closing error.
  std::string probe;
  // The probe file only decides which error message fits; it is closed and unlinked again before
  // the real write.
  const int fd = CreateFileBeside(path, probe);
  if (fd < 0) {
    ErrorMessageBox(PS(3440));
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  if (!WriteFileReplacing(path, text)) {
    ErrorMessageBox(PS(3441));
    return false;
  }
  // Set before the append offer: the patch file exists by now, so a failed append still counts as
  // a successful conversion.
  fileName = path;
  if (YesNoMessageBox(PS(3442))) {
    if (AppendToPatchText(PatchTextFileName(), text)) OKMessageBox(PS(3439));
    else ErrorMessageBox(PS(3438));
  }
  return true;
}

}  // namespace

TChooseSynthForm::TChooseSynthForm(QWidget* owner, const std::vector<std::string>& names) : TVXForm(owner) {
  setObjectName("ChooseSynthForm");
  setWindowTitle("Choose a synth to convert");
  setProperty("helpContext", 49372);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setGeometry(8, 8, 300, 240);
  for (const std::string& n : names) ListBox1->addItem(QString::fromStdString(n));
  if (!names.empty()) ListBox1->setCurrentRow(0);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  SetupButtons(this, 8, 256);
  // The buttons are looked up by tag, so SetupButtons has to run before these three lines.
  OKButton = ButtonByTag(this, 1);
  CancelButton = ButtonByTag(this, 2);
  HelpButton = ButtonByTag(this, 3);
  resize(316, 292);
}

// Gives an empty string on Cancel and when no row is current, and the caller stops on either. The
// text is copied out while the dialog, a local object, still exists.
std::string RunChooseSynthDialog(const std::vector<std::string>& names, QWidget* owner) {
  TChooseSynthForm d(owner, names);
  if (RunModal(&d) != QDialog::Accepted || !d.ListBox1->currentItem()) return {};
  return d.ListBox1->currentItem()->text().toStdString();
}

void ConvertPatchList(int& count, std::string& fileName) {
  count = 0;
  fileName.clear();
  OKMessageBox(PS(2776));
  std::string chosen;
  const std::string filter =
      PS(3255) + "|*.PAT;*.INS|" + PS(3256) + "|*.PAT|" + PS(3257) + "|*.INS";
  const std::string path = OpenFileDialogEx("PAT", filter, "", chosen, MainFormWidget());
  if (path.empty()) return;
  // Upper-casing lets "pat" and "PAT" take the same branch; another extension ends the import
  // without a message.
  const std::string ext = UpperCaseChars(QFileInfo(QString::fromStdString(path)).suffix().toStdString());
  std::vector<std::string> lines;
  if (ext != "PAT" && ext != "INS") return;
  const TFileRead r = ReadFileLines(path, lines);
  if (!r.Ok()) {
    ErrorMessageBox(PS(1) + ": " + path);
    return;
  }
  std::vector<TConvertedPatch> patches;
  std::string listName;
  if (ext == "PAT") {
    patches = ParsePatLines(lines);
    listName = QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
  } else {
    const std::vector<TInsInstrument> table = ParseInsInstruments(lines);
    if (table.empty()) return;
    std::vector<std::string> names;
    for (const TInsInstrument& i : table) names.push_back(i.Name);
    listName = RunChooseSynthDialog(names, MainFormWidget());
    if (listName.empty()) return;
    const TInsInstrument* inst = nullptr;
    // The chooser hands back only a name, so the instrument's record is found again by comparing
    // names.
    for (const TInsInstrument& i : table)
      if (i.Name == listName) inst = &i;
    patches = ConvertInsPatches(lines, *inst);
  }
  if (patches.empty()) return;
  // The instrument-definition import names its filter without a message.
  const std::string filterName = ext == "PAT" ? PS(3444) : std::string("Patch INI files");
  if (WriteConverted(path, listName, patches, filterName, fileName)) count = static_cast<int>(patches.size());
}

}  // namespace vx
