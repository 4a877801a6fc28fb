/*
 * Edits the drag and drop options in a dialog and moves the contents of the drop folder to the
 * trash. The constructor fills the controls from MainOptions, and done writes them back, so ticked
 * boxes and typed text have no effect before it runs. Browsing only fills Edit4, while showing and
 * recycling files work on the folder GetDragDropFolder returns. RecycleFolderContents hands each
 * entry to RecycleFile, which reports a refusal itself and returns false, so the count covers only
 * what reached the trash.
 */
#include "views/performance/ui/drag_drop_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "platform/process.h"
#include "settings/drag_drop_folder.h"
#include "settings/main_options.h"

namespace vx {

namespace {

constexpr int kHelpContext = 49407;
constexpr uint32_t kFolderNameMax = 255;
constexpr int32_t kFlashMs = 7000;
constexpr int32_t kRecycledFlashMs = 15000;

// A hint from the catalogue, in the hint form, when it holds one.
void Hint(QWidget* w, int32_t id) { CatalogueHint(w, id); }

}  // namespace

std::string RemoveTrailingBackslash(const std::string& path) {
  // Strips one forward slash, so "/a/b/" becomes "/a/b". The length test keeps the root "/" from
  // turning into an empty path.
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

bool RecycleFile(const std::string& name) {
  QString where;
  if (QFile::moveToTrash(QString::fromStdString(name), &where)) {
    // A trash folder that cannot be made still reports success on some Qt
    // versions, with the file moved to "files/" of the current folder: it
    // comes back to its place then, and counts as refused.
    const QFileInfo moved(where);
    // Success counts only if the file now lies in "files" inside a trash folder: one named
    // "Trash", one starting with ".Trash" such as ".Trash-1000", or one directly under ".Trash"
    // such as ".Trash/1000".
    const QString files = moved.absolutePath(), trash = QFileInfo(files).absolutePath();
    if (QFileInfo(files).fileName() == "files" &&
        (QFileInfo(trash).fileName() == "Trash" || QFileInfo(trash).fileName().startsWith(".Trash") ||
         QFileInfo(QFileInfo(trash).absolutePath()).fileName() == ".Trash"))
      return true;
    std::error_code ec;
    // These overloads report through ec instead of throwing, so the clean-up runs to its end
    // whatever a single step returns.
    std::filesystem::rename(moved.absoluteFilePath().toStdString(), name, ec);
    const QString info = QFileInfo(trash + "/info/" + moved.fileName() + ".trashinfo").absoluteFilePath();
    std::filesystem::remove(info.toStdString(), ec);
    // rmdir removes only empty folders, so either one stays if it holds anything else.
    QDir(trash).rmdir("info");
    QDir(trash).rmdir("files");
  }
  // A trash that refuses the file leaves it where it is: it is never deleted
  // for good in its place.
  ErrorStringMessageBox(PS(5351) + " " + name);
  return false;
}

int RecycleFolderContents(const std::string& folder) {
  std::vector<std::string> entries;
  std::error_code ec;
  // Names are collected before the first move, because changing a folder while iterating over it
  // leaves open which entries turn up. A subfolder is passed on as one entry, and a folder that
  // cannot be opened gives a count of 0.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) entries.push_back(e.path().string());
  int count = 0;
  for (const std::string& e : entries)
    if (RecycleFile(e)) ++count;
  return count;
}

TDragDropDialog2::TDragDropDialog2(QWidget* owner) : TVXForm(owner) {
  setObjectName("DragDropDialog2");
  setWindowTitle(DesignedText(4156, "Plugin settings (drag n drop to Sequencer/DAW)"));
  setProperty("helpContext", kHelpContext);
  auto check = [this](const char* name, const QString& text, int y, bool on) {
    auto* c = new QCheckBox(text, this);
    c->setObjectName(name);
    c->setGeometry(12, y, 540, 22);
    c->setChecked(on);
    return c;
  };
  CheckBox1 = check("CheckBox1", DesignedText(4146, "Allow Drag n Drop"), 10, MainOptions.GetBool(MainOpt::AllowDragDrop));
  // The box shows the opposite of the stored option: ticked means the option is false. done turns
  // it round again, so both places have to change together.
  CheckBox2 = check("CheckBox2", DesignedText(4147, "Drag Individual MIDI tracks as audio (using VST/DxI)"), 34,
                    !MainOptions.GetBool(MainOpt::DragMidiTracksAsFiles));
  auto* label = new QLabel(DesignedText(4149, "Drag Audio as"), this);
  label->setObjectName("Label1");
  label->setGeometry(12, 62, 100, 22);
  DragAudioCombo = new QComboBox(this);
  DragAudioCombo->setObjectName("DragAudioCombo");
  DragAudioCombo->setGeometry(116, 62, 90, 22);
  DragAudioCombo->addItems({"WAV", "WMA", "MP4", "M4A", "MP3"});
  // A stored number above 4 selects the last of the five formats, since an index past the end
  // would leave nothing selected.
  DragAudioCombo->setCurrentIndex(std::min<int>(MainOptions.GetByte(MainOpt::DragAudioAs), 4));
  auto tip = [this](const char* name, const QString& text, int y) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    l->setGeometry(12, y, 560, 20);
    return l;
  };
  QLabel* tip1 = tip("Label2", DesignedText(4150, "Tip: Holding SHIFT key during drag will force Drag type (from MIDI tracks) to MIDI"), 92);
  QLabel* tip2 =
      tip("Label3", DesignedText(4151, "Tip: Holding CONTROL key during drag will force Drag type (from MIDI tracks) to AUDIO"), 112);
  AlwaysOnTopCheck = check("CheckBox3", "Always on Top", 136, false);

  auto* group = new QGroupBox(DesignedText(4152, "Drag and Drop Folder Name"), this);
  group->setObjectName("GroupBox1");
  group->setGeometry(12, 164, 560, 112);
  // Controls with group as their parent are placed relative to the group, not to the dialog.
  Edit4 = new QLineEdit(QString::fromStdString(GetDragDropFolder()), group);
  Edit4->setObjectName("Edit4");
  Edit4->setGeometry(10, 24, 500, 22);
  BitBtn1 = new QPushButton(QStringLiteral("..."), group);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setGeometry(516, 24, 32, 22);
  auto button = [group](const char* name, const QString& text, int x, int w) {
    auto* b = new QPushButton(text, group);
    b->setObjectName(name);
    b->setGeometry(x, 52, w, 24);
    // An auto-default button in a dialog can become the one that Enter presses, and Button2 starts
    // recycling.
    b->setAutoDefault(false);
    return b;
  };
  Button15 = button("Button15", DesignedText(4153, "Update"), 10, 80);
  Button3 = button("Button3", DesignedText(4154, "Show Files"), 96, 90);
  Button2 = button("Button2", DesignedText(4155, "Recycle Now"), 192, 100);
  CheckBox6 = new QCheckBox(DesignedText(4148, "Recycle (trash) all dropped files in this folder on bootup: "), group);
  CheckBox6->setObjectName("CheckBox6");
  CheckBox6->setGeometry(10, 82, 540, 22);
  CheckBox6->setChecked(MainOptions.GetBool(MainOpt::RecycleDragDropFolderAtStart));
  const int bottom = AddOkCancelHelpRow(this, 288, 12);
  if (LanguageDLL) TranslateOKCancelHelp(this);
  resize(586, bottom);

  Hint(CheckBox1, 4359);
  Hint(CheckBox2, 4360);
  Hint(label, 4361);
  Hint(DragAudioCombo, 4361);
  Hint(tip1, 4362);
  Hint(tip2, 4363);
  Hint(AlwaysOnTopCheck, 4364);
  Hint(CheckBox6, 4365);
  Hint(Edit4, 4366);
  Hint(Button15, 4367);
  Hint(BitBtn1, 4368);
  Hint(Button3, 4369);
  Hint(Button2, 4370);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BrowseClick(); });
  connect(Button15, &QPushButton::clicked, this, [this] { UpdateClick(); });
  connect(Button3, &QPushButton::clicked, this, [this] { ShowFilesClick(); });
  connect(Button2, &QPushButton::clicked, this, [this] { RecycleNowClick(); });
}

void TDragDropDialog2::BrowseClick() {
  const std::string start = Edit4->text().toStdString();
  // A typed folder that does not exist is not used as the starting place; the empty name leaves
  // that choice to Qt.
  QFileDialog d(this, windowTitle(), FolderExists(start) ? QString::fromStdString(start) : QString());
  d.setFileMode(QFileDialog::Directory);
  d.setOption(QFileDialog::ShowDirsOnly, true);
  if (RunModal(&d) != QDialog::Accepted || d.selectedFiles().isEmpty()) return;
  Edit4->setText(QString::fromStdString(WithSlash(d.selectedFiles().front().toStdString())));
}

void TDragDropDialog2::UpdateClick() {
  const std::string folder = WithSlash(Edit4->text().toStdString());
  // Only checks the typed folder and stays silent when it exists. Storing it is left to done.
  if (FolderExists(folder)) return;
  ErrorStringMessageBox(folder + " " + PS(4172));
  Edit4->selectAll();
}

void TDragDropDialog2::ShowFilesClick() {
  // The folder comes from GetDragDropFolder, so a name typed in Edit4 but not stored yet plays no
  // part.
  const std::string folder = GetDragDropFolder();
  if (FolderExists(folder)) OpenDocument(RemoveTrailingBackslash(folder));
  else ShowFlashMessage(kFlashMs, folder + " " + PS(4171));
}

void TDragDropDialog2::RecycleNowClick() {
  const std::string folder = GetDragDropFolder();
  // The question names the folder that will be emptied, which can differ from the text in Edit4.
  const bool yes = YesNoMessageBoxEx(PS(4169) + " " + folder + ". " + PS(4170), 0);
  raise();
  if (!yes) return;
  const int count = RecycleFolderContents(folder);
  ShowFlashMessage(kRecycledFlashMs, std::to_string(count) + " " + PS(4168));
}

void TDragDropDialog2::done(int result) {
  // result is passed on but not tested here, so the options are written whatever its value. These
  // four stay stored even when the folder is refused further down.
  MainOptions.SetBool(MainOpt::AllowDragDrop, CheckBox1->isChecked());
  MainOptions.SetBool(MainOpt::DragMidiTracksAsFiles, !CheckBox2->isChecked());
  // currentIndex is -1 when nothing is selected; without max the cast to a byte would make that
  // 255.
  MainOptions.SetByte(MainOpt::DragAudioAs, static_cast<uint8_t>(std::max(0, DragAudioCombo->currentIndex())));
  MainOptions.SetBool(MainOpt::RecycleDragDropFolderAtStart, CheckBox6->isChecked());
  const std::string folder = WithSlash(Edit4->text().toStdString());
  if (!FolderExists(folder)) {
    ErrorStringMessageBox(folder + " " + PS(4172));
    Edit4->setFocus();
    Edit4->selectAll();
    // Returning without TVXForm::done keeps the dialog open, with the text selected for
    // correction, and leaves the stored folder as it was.
    return;
  }
  MainOptions.SetShortString(MainOpt::DragDropFolder, kFolderNameMax, folder);
  TVXForm::done(result);
}

void RunDragDropSettingsDialog(QWidget* owner) {
  TDragDropDialog2 dialog(owner);
  // The dialog lives on the stack, so this call must not return before it is closed.
  RunModal(&dialog);
}

}  // namespace vx
