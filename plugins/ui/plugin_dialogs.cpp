/*
 * Runs the small modal dialogs of the plug-in host: naming a preset, picking an option, choosing
 * from a list and editing the exclude list. The free functions build a dialog on the stack, run it
 * with RunModal and turn the outcome into a name, a code, a list index or a success flag. Loading,
 * deleting, removing and VST program picks share one list form, which is filled first and then run
 * once through Choose. The row it returns is mapped back to the source data, so the order in which
 * the list was filled matters. In the exclude editor the changes stay in the dialog's own copy
 * until OK, and only then is the list file written.
 */
#include "plugins/ui/plugin_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <unistd.h>

#include <algorithm>

#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/progress_forms.h"
#include "platform/plugins/lv2_host.h"
#include "plugins/plugin_choice.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_list.h"
#include "plugins/ui/dx_plugin_host_form.h"

namespace vx {

namespace {

// The catalogue text is used only when the id is held and its text is not empty; otherwise the
// built-in English fallback appears, so a caption is not left blank by a missing entry.
QString Text(int id, const char* fallback) {
  const std::string s = MessageIdHeld(static_cast<uint16_t>(id)) ? PS(id) : std::string();
  return QString::fromStdString(s.empty() ? std::string(fallback) : s);
}

// Behind the controls: a vertical fade from the button face darkened by 32
// to the button face.
void AddFadedBackground(QWidget* dlg) {
  // The box takes the dialog's size once, here, so a dialog must be resized before this call.
  auto* box = new TPaintBox(dlg);
  box->setObjectName("BackgroundPaintBox");
  box->setGeometry(0, 0, dlg->width(), dlg->height());
  // The box is created after the controls and would otherwise cover them; lowering puts it under
  // its siblings.
  box->lower();
  QObject::connect(box, &TPaintBox::Paint, box, [box](QPainter& p) {
    const QColor face = box->palette().color(QPalette::Button);
    // Clamped at 0 because a dark theme can have channels below 32: 240 becomes 208, while 20
    // becomes 0 rather than -12.
    const QColor dark(std::max(0, face.red() - 32), std::max(0, face.green() - 32), std::max(0, face.blue() - 32));
    PaintFadedBackground(box, p, dark, face, 50);
  });
}

// Centres on the owner's top-level window, not on the owner widget itself. With no owner, or a
// hidden one, the position is left alone. The dialog needs its final size before this runs.
void CentreOn(QWidget* dlg, QWidget* owner) {
  QWidget* on = owner ? owner->window() : nullptr;
  if (on && on->isVisible()) dlg->move(on->geometry().center() - QPoint(dlg->width() / 2, dlg->height() / 2));
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setGeometry(x, y, w, 25);
  return b;
}

}  // namespace

// Builds the name prompt. The typed name reaches NewPresetName only through the save button, so
// after a cancel that field does not hold the edited text.
TSavePresetDlg::TSavePresetDlg(QWidget* owner, const std::string& caption) : TVXForm(owner) {
  setObjectName("SavePresetDlg");
  setWindowTitle(QString::fromStdString(caption));
  resize(300, 110);
  Label1 = new QLabel(Text(15081, "New Preset Name"), this);
  Label1->setGeometry(12, 10, 270, 16);
  NewPresetNameEdit = new QLineEdit(Text(15093, "Untitled Preset"), this);
  NewPresetNameEdit->setObjectName("NewPresetNameEdit");
  NewPresetNameEdit->setGeometry(12, 30, 276, 22);
  SavePresetButton = Button(this, "SavePresetButton", Text(15084, "Save Preset"), 60, 70, 100);
  SavePresetButton->setDefault(true);
  CancelButton = Button(this, "CancelButton", Text(15057, "Cancel"), 170, 70, 80);
  connect(SavePresetButton, &QPushButton::clicked, this, [this] {
    // The name is stored before accept(), which ends the modal run and lets RunSavePresetDialog
    // read it.
    NewPresetName = NewPresetNameEdit->text().toStdString();
    accept();
  });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // Done while the dialog is still hidden, since Qt hides a visible widget when its window flags
  // change.
  setWindowFlag(Qt::FramelessWindowHint, true);
  AddFadedBackground(this);
  CentreOn(this, owner);
}

// Returns the accepted name, or an empty string on cancel. An accepted but empty name looks the
// same as a cancel to the caller. An empty proposal keeps the dialog's default text.
std::string RunSavePresetDialog(QWidget* owner, const std::string& caption, const std::string& proposed) {
  TSavePresetDlg dlg(owner, caption);
  if (!proposed.empty()) dlg.NewPresetNameEdit->setText(QString::fromStdString(proposed));
  // With the whole text selected, the first key typed replaces the proposal.
  dlg.NewPresetNameEdit->selectAll();
  if (RunModal(&dlg) != QDialog::Accepted) return "";
  return dlg.NewPresetName;
}

// Builds the options menu as a column of buttons, each ending the dialog with its own code as the
// result. The table fixes both the order on screen and the codes, and the two are independent: the
// code 8 button stands above the code 7 one.
TOptionsDlgForm::TOptionsDlgForm(QWidget* owner) : TVXForm(owner) {
  setObjectName("OptionsDlgForm");
  setWindowTitle(Text(15056, "DX/VST Options"));
  resize(260, 300);
  struct {
    QPushButton** b;
    const char* name;
    int id;
    const char* text;
    int code;
  } rows[] = {{&DXVersionButton, "DXVersionButton", 15054, "Run DirectX Diagnostic Tool...", 1},
              {&DXRegisterButton, "DXRegisterButton", 15050, "Register a New DX Plugin...", 3},
              {&ScanForNewPlugins, "ScanForNewPlugins", 15048, "Scan for New DX Plugins...", 4},
              {&DXUnregisterButton, "DXUnregisterButton", 15052, "Un-Register a DX Plugin...", 5},
              {&EditExcludeButton, "EditExcludeButton", 15046, "Edit DX Exclusion List...", 6},
              {&RemoveVSTPluginsButton, "RemoveVSTPluginsButton", 15129, "Remove VST Plugin (from list)...", 8},
              {&SaveDefaultsButton, "SaveDefaultsButton", 15130, "Save Default DXi Synths", 7},
              {&CancelButton, "CancelButton", 15057, "Cancel", 2}};
  // The eight buttons start at 10 and step by 34, so the last lies at 248 and ends at 273, inside
  // the height of 300. Another row would need a taller dialog.
  int y = 10;
  for (const auto& r : rows) {
    *r.b = Button(this, r.name, Text(r.id, r.text), 15, y, 230);
    // Copied out of the row because the table is local to the constructor and is gone when a
    // button is clicked.
    const int code = r.code;
    connect(*r.b, &QPushButton::clicked, this, [this, code] { done(code); });
    y += 34;
  }
  DXVersionButton->setToolTip(Text(15055, "Shows where the plug-in scan log is; this system has no plug-in diagnostic tool."));
  ScanForNewPlugins->setToolTip(Text(15049, "Rebuild the Plugin List"));
  EditExcludeButton->setToolTip(Text(15047, "This allows you  to edit (add or remove) plugins from the exclusion list."));
  RemoveVSTPluginsButton->setToolTip(Text(15129, "Remove VST/VSTi Plugins from list"));
  SaveDefaultsButton->setToolTip(Text(15130, "Save Plugin Default Settings"));
  // The hint is the button's own caption under a language module.
  CancelButton->setToolTip(IsEnglishLanguage() ? QStringLiteral("Exit this dialog") : Text(15057, "Cancel"));
  // Plug-ins are not registered with the system here: the two buttons add and
  // remove folders of LV2 bundles in the search path, and their hints say so
  // (the catalogue's hints speak of registering with the system).
  DXRegisterButton->setToolTip("Add a folder of LV2 plug-in bundles to the search path");
  DXUnregisterButton->setToolTip("Remove an added folder of LV2 plug-in bundles from the search path");
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  AddFadedBackground(this);
  CentreOn(this, owner);
}

// Returns the code of the chosen button, 1 to 8.
int RunOptionsDialog(QWidget* owner) {
  TOptionsDlgForm dlg(owner);
  const int r = RunModal(&dlg);
  // Closing with Escape gives QDialog's result 0, which is outside the range and becomes 2, the
  // Cancel button's code.
  return r >= 1 && r <= 8 ? r : 2;
}

// Builds the general single-choice list. The title, button text and entries set here are only the
// starting state; Choose replaces the texts and adds the entries.
TLoadDeletePresetForm::TLoadDeletePresetForm(QWidget* owner) : TVXForm(owner) {
  setObjectName("LoadDeletePresetForm");
  setWindowTitle(Text(15083, "Load/Delete Preset"));
  resize(300, 280);
  PresetListBox = new QListWidget(this);
  PresetListBox->setObjectName("PresetListBox");
  PresetListBox->setGeometry(10, 10, 280, 220);
  LoadDeleteButton = Button(this, "LoadDeleteButton", Text(15082, "Load/Delete"), 60, 242, 100);
  LoadDeleteButton->setDefault(true);
  CancelButton = Button(this, "CancelButton", Text(15057, "Cancel"), 170, 242, 80);
  connect(LoadDeleteButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // A double click on an entry counts as pressing the button.
  connect(PresetListBox, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  AddFadedBackground(this);
  CentreOn(this, owner);
}

// Appends the registry presets stored for this plug-in and returns the length of the whole list.
// That equals the number of presets only while the list was empty before, so call it first, ahead
// of Choose.
int TLoadDeletePresetForm::AddUserPresets(const std::string& clsidStr) {
  for (const std::string& name : RegistryPresetNames(clsidStr)) PresetListBox->addItem(QString::fromStdString(name));
  return PresetListBox->count();
}

// Appends the items after whatever the list already holds, runs the dialog and returns the chosen
// row, or -1. The row counts from the top of the whole list: with 3 presets added earlier,
// items[0] comes back as 3.
int TLoadDeletePresetForm::Choose(const std::string& caption, const std::string& button,
                                  const std::vector<std::string>& items, int selected) {
  setWindowTitle(QString::fromStdString(caption));
  LoadDeleteButton->setText(QString::fromStdString(button));
  for (const std::string& s : items) PresetListBox->addItem(QString::fromStdString(s));
  const int n = PresetListBox->count();
  // A start row out of range is pulled to the nearest entry: -1 selects row 0, and 9 in a list of
  // 4 selects row 3.
  if (n > 0) PresetListBox->setCurrentRow(std::clamp(selected, 0, n - 1));
  PresetListBox->setFocus();
  // An empty list gives -1 even when the button was pressed, so callers may use a non-negative
  // result as an index.
  if (RunModal(this) != QDialog::Accepted || n == 0) return -1;
  return PresetListBox->currentRow();
}

namespace {

// Finds the slot object for group g and the zero-based slot. Gives null when there is no host,
// when it is being destroyed, when the group is missing or when the slot is outside 0 to 3.
TTransGraph* SlotOf(int g, int slot) {
  TPluginHost* h = DXPluginHostForm;
  TTransGraphGroup* grp = h && !h->InProcessOfDestroying ? h->Group(g) : nullptr;
  return grp && slot >= 0 && slot < 4 ? grp->Slot(slot) : nullptr;
}

std::string TextStr(int id, const char* fallback) { return Text(id, fallback).toStdString(); }

}  // namespace

// Lets the user pick a preset for the slot and applies it. Returns false on a missing slot or a
// cancel, otherwise whether the load succeeded.
bool RunLoadPresetDialog(QWidget* owner, int g, int slot) {
  TTransGraph* s = SlotOf(g, slot);
  if (!s) return false;
  const std::string uri = s->CurCLSIDStr;
  TLoadDeletePresetForm dlg(owner);
  // The registry presets head the list, the plug-in's own presets follow.
  const int userCount = dlg.AddUserPresets(uri);
  const std::vector<std::pair<std::string, std::string>> builtIn = Lv2BuiltInPresets(uri);
  std::vector<std::string> names;
  // Only the second part of each pair is displayed; the first is what ApplySlotBuiltInPreset
  // receives. Names keep the order of builtIn, so a row converts back to an index.
  for (const auto& p : builtIn) names.push_back(p.second);
  const std::string text = TextStr(15085, "Load Preset");
  const int pick = dlg.Choose(text, text, names, 0);
  if (pick < 0) return false;
  // Rows below userCount are registry presets and load by name. Later rows are shifted back: with
  // 3 registry presets, row 4 is builtIn[1].
  if (pick < userCount) return LoadSlotPreset(g, slot, dlg.PresetListBox->item(pick)->text().toStdString());
  const size_t k = static_cast<size_t>(pick - userCount);
  return k < builtIn.size() && ApplySlotBuiltInPreset(g, slot, builtIn[k].first);
}

// Offers only the registry presets, as the plug-in's built-in ones are not added here. Returns
// false on a missing slot, a cancel or an empty list.
bool RunDeletePresetDialog(QWidget* owner, int g, int slot) {
  TTransGraph* s = SlotOf(g, slot);
  if (!s) return false;
  // A copy taken before the dialog runs, so the deletion addresses the same plug-in whose presets
  // were listed.
  const std::string uri = s->CurCLSIDStr;
  TLoadDeletePresetForm dlg(owner);
  const int userCount = dlg.AddUserPresets(uri);
  const std::string text = TextStr(15088, "Delete Preset");
  const int pick = dlg.Choose(text, text, {}, 0);
  if (pick < 0 || pick >= userCount) return false;
  return DeleteRegistryPreset(uri, dlg.PresetListBox->item(pick)->text().toStdString());
}

// Removes an added LV2 bundle folder after a confirmation. Returns true only when the folder was
// really removed, which is also when the success message appears.
bool RunUnregisterPluginDialog(QWidget* owner) {
  const std::vector<std::string> folders = Lv2BundleFolders();
  TLoadDeletePresetForm dlg(owner);
  const int pick = dlg.Choose(TextStr(15087, "Un-Register DX Plugin"), TextStr(15086, "Un-Register"), folders, 0);
  if (pick < 0) return false;
  // The list holds nothing but these folders, so the row is directly their index.
  const std::string& name = folders[static_cast<size_t>(pick)];
  if (ShowMessageBox(owner, TextStr(15089, "Are you sure you want to Un-Register") + " \"" + name + "\"?",
                     TextStr(15090, "Confirm"), MB_OKCANCEL) != IDOK)
    return false;
  if (!RemoveLv2BundleFolder(name)) return false;
  CaptionedOKMessageBox(TextStr(15092, "Success"), TextStr(15091, "Plugin was successfully Un-Registered."));
  return true;
}

// The returned row is an index into presetStrList, or -1 on cancel; itemIndx is the entry selected
// at the start.
int SelectVSTProgramToReplace(QWidget* owner, const std::vector<std::string>& presetStrList, int itemIndx) {
  TLoadDeletePresetForm dlg(owner);
  return dlg.Choose(TextStr(15132, "Select Preset To Replace"), TextStr(15131, "Select"), presetStrList, itemIndx);
}

int SelectVSTProgramToRename(QWidget* owner, const std::vector<std::string>& presetStrList, int itemIndx) {
  TLoadDeletePresetForm dlg(owner);
  return dlg.Choose(TextStr(15135, "Select Preset To Rename"), TextStr(15131, "Select"), presetStrList, itemIndx);
}

// Shows both lists as one, VST entries first, and returns a position in the joined list or -1.
// With 2 VST and 3 VSTi entries, a result of 3 means vstiList[1], so the caller has to subtract
// the VST count.
int SelectVSTPluginToRemove(QWidget* owner, const std::vector<std::string>& vstList,
                            const std::vector<std::string>& vstiList) {
  // The lists hold "name=path"; the chooser shows the names.
  std::vector<std::string> names;
  // Cut at the last equals sign, so a name containing one stays whole: "A=B=/x.so" shows as "A=B".
  // An entry without the sign is shown unchanged.
  for (const auto* list : {&vstList, &vstiList})
    for (const std::string& e : *list) names.push_back(e.substr(0, e.rfind('=')));
  TLoadDeletePresetForm dlg(owner);
  return dlg.Choose(TextStr(15133, "Select Plugin To Remove From List"), TextStr(15134, "Remove"), names, 0);
}

// Builds the two-list editor over its own copies of the scanned plug-ins and the exclude list, so
// cancelling leaves the caller's lists as they were.
TPlugDualListDlgForm::TPlugDualListDlgForm(QWidget* owner, std::vector<std::string> scanned,
                                           std::vector<std::string> exclude)
    : TVXForm(owner), Scanned(std::move(scanned)), ExcludeStrList(std::move(exclude)) {
  setObjectName("PlugDualListDlgForm");
  setWindowTitle(Text(15071, "DX Plugin Exclude List"));
  resize(520, 330);
  SrcLabel = new QLabel(Text(15072, "Include"), this);
  SrcLabel->setGeometry(10, 6, 200, 16);
  DstLabel = new QLabel(Text(15073, "Exclude"), this);
  DstLabel->setGeometry(290, 6, 200, 16);
  IncludePlugListBox = new QListWidget(this);
  IncludePlugListBox->setObjectName("IncludePlugListBox");
  IncludePlugListBox->setGeometry(10, 24, 220, 250);
  ExcludePlugListBox = new QListWidget(this);
  ExcludePlugListBox->setObjectName("ExcludePlugListBox");
  ExcludePlugListBox->setGeometry(290, 24, 220, 250);
  ExcludeBtn = Button(this, "ExcludeBtn", ">", 240, 100, 40);
  IncludeBtn = Button(this, "IncludeBtn", "<", 240, 140, 40);
  IncludeBtn->setEnabled(false);
  OKBtn = Button(this, "OKBtn", Text(15074, "OK"), 330, 290, 80);
  OKBtn->setDefault(true);
  CancelBtn = Button(this, "CancelBtn", Text(15057, "Cancel"), 420, 290, 80);
  connect(ExcludeBtn, &QPushButton::clicked, this, [this] { MoveToExclude(); });
  connect(IncludeBtn, &QPushButton::clicked, this, [this] { MoveToInclude(); });
  connect(IncludePlugListBox, &QListWidget::itemDoubleClicked, this, [this] { MoveToExclude(); });
  connect(ExcludePlugListBox, &QListWidget::itemDoubleClicked, this, [this] { MoveToInclude(); });
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // These two counts describe the lists as the dialog opened; moving entries does not update them
  // here.
  RawListCount = static_cast<int>(Scanned.size());
  ExcludeCount = static_cast<int>(ExcludeStrList.size());
  // The boxes must be filled before a row can be selected. This call also sets the enabled state
  // of both arrow buttons.
  PopulateListBoxes();
  IncludePlugListBox->setCurrentRow(0);
  ExcludePlugListBox->setCurrentRow(0);
  AddFadedBackground(this);
  if (QScreen* scr = QGuiApplication::primaryScreen())
    move(scr->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// Rebuilds both boxes from Scanned and ExcludeStrList, which hold the real state. It runs after
// each move, so the row mapping and the buttons stay in step with the data.
void TPlugDualListDlgForm::PopulateListBoxes() {
  // Read before clear(), which drops the current row.
  const int inSel = IncludePlugListBox->currentRow(), exSel = ExcludePlugListBox->currentRow();
  IncludePlugListBox->clear();
  ExcludePlugListBox->clear();
  includeIndex_.clear();
  for (size_t i = 0; i < Scanned.size(); ++i) {
    std::string name, uri;
    SplitAtLastEquals(Scanned[i], name, uri);
    bool excluded = false;
    // The two lists store their parts in opposite order: Scanned has "name=uri", split at the last
    // equals sign, and the exclude list has "uri=name", split at the first. The match is on the
    // uri, so a renamed plug-in stays excluded.
    for (const std::string& e : ExcludeStrList) excluded = excluded || e.substr(0, e.find('=')) == uri;
    if (excluded) continue;
    IncludePlugListBox->addItem(QString::fromStdString(name));
    // Maps a visible row to its place in Scanned, since excluded entries leave gaps. With three
    // scanned and the second excluded this holds 0 and 2, so row 1 is Scanned[2].
    includeIndex_.push_back(static_cast<int>(i));
  }
  // No entry is skipped, even when its plug-in was not scanned, because MoveToInclude uses the row
  // directly as an index into ExcludeStrList.
  for (const std::string& e : ExcludeStrList) {
    const size_t p = e.find('=');
    ExcludePlugListBox->addItem(QString::fromStdString(p == std::string::npos ? e : e.substr(p + 1)));
  }
  auto reselect = [](QListWidget* l, int sel) {
    // Keeps the selection near its old place: after the last of five rows moves away, row 4
    // becomes 3. An unselected list (-1) gets row 0.
    if (l->count() > 0) l->setCurrentRow(std::clamp(sel, 0, l->count() - 1));
  };
  reselect(IncludePlugListBox, inSel);
  reselect(ExcludePlugListBox, exSel);
  ExcludeBtn->setEnabled(IncludePlugListBox->count() > 0);
  IncludeBtn->setEnabled(ExcludePlugListBox->count() > 0);
}

// Adds the selected plug-in to the exclude list; Scanned is never changed. Does nothing without a
// valid selection.
void TPlugDualListDlgForm::MoveToExclude() {
  const int row = IncludePlugListBox->currentRow();
  if (row < 0 || row >= static_cast<int>(includeIndex_.size())) return;
  std::string name, uri;
  SplitAtLastEquals(Scanned[static_cast<size_t>(includeIndex_[static_cast<size_t>(row)])], name, uri);
  // The parts are swapped to "uri=name" here, the form PopulateListBoxes compares against.
  AddSortedUnique(ExcludeStrList, uri + "=" + name);
  PopulateListBoxes();
}

// Drops the selected exclude entry. The plug-in reappears on the left only if Scanned contains it;
// otherwise it just leaves the right box.
void TPlugDualListDlgForm::MoveToInclude() {
  const int row = ExcludePlugListBox->currentRow();
  if (row < 0 || row >= static_cast<int>(ExcludeStrList.size())) return;
  ExcludeStrList.erase(ExcludeStrList.begin() + row);
  PopulateListBoxes();
}

// Scans, lets the user edit the exclude list and writes it out on OK. Returns false when the scan
// found nothing or the user cancelled, and in both cases the list file is left untouched by this
// function.
bool RunTheExcludeDlg(QWidget* owner) {
  TFilterMapper2Enum scan(false, true, true);
  std::vector<std::string> all = scan.DXNameAndCLSIDStrList;
  // Both kinds of plug-in share one exclude list, so they are joined for the dialog.
  all.insert(all.end(), scan.DXiNameAndCLSIDStrList.begin(), scan.DXiNameAndCLSIDStrList.end());
  if (all.empty()) return false;
  TPlugDualListDlgForm dlg(owner, all, scan.ExcludeStrList);
  if (RunModal(&dlg) != QDialog::Accepted) return false;
  ::unlink(PluginFilePath("DXPlugExclude.ini").c_str());
  WritePluginListFile(PluginFilePath("DXPlugExclude.ini"), dlg.ExcludeStrList);
  return true;
}

}  // namespace vx
