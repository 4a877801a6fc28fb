#include "plugins/ui/plugin_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <unistd.h>

#include "core/message_catalogue.h"
#include "core/ui/modal_run.h"
#include "plugins/plugin_list.h"

namespace vx {

namespace {

QString Text(int id, const char* fallback) {
  const std::string s = MessageIdHeld(static_cast<uint16_t>(id)) ? PS(id) : std::string();
  return QString::fromStdString(s.empty() ? std::string(fallback) : s);
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setGeometry(x, y, w, 25);
  return b;
}

}  // namespace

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
    NewPresetName = NewPresetNameEdit->text().toStdString();
    accept();
  });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

std::string RunSavePresetDialog(QWidget* owner, const std::string& caption, const std::string& proposed) {
  TSavePresetDlg dlg(owner, caption);
  if (!proposed.empty()) dlg.NewPresetNameEdit->setText(QString::fromStdString(proposed));
  dlg.NewPresetNameEdit->selectAll();
  if (RunModal(&dlg) != QDialog::Accepted) return "";
  return dlg.NewPresetName;
}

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
  int y = 10;
  for (const auto& r : rows) {
    *r.b = Button(this, r.name, Text(r.id, r.text), 15, y, 230);
    const int code = r.code;
    connect(*r.b, &QPushButton::clicked, this, [this, code] { done(code); });
    y += 34;
  }
  DXVersionButton->setToolTip(Text(15055, "Shows where the plug-in scan log is; this system has no plug-in diagnostic tool."));
  ScanForNewPlugins->setToolTip(Text(15049, "Rebuild the Plugin List"));
  EditExcludeButton->setToolTip(Text(15047, "This allows you  to edit (add or remove) plugins from the exclusion list."));
  RemoveVSTPluginsButton->setToolTip("Remove VST/VSTi Plugins from list");
  SaveDefaultsButton->setToolTip("Save Plugin Default Settings");
  CancelButton->setToolTip("Exit this dialog");
  // On this system the buttons act on LV2 bundle folders; their hints say so.
  DXRegisterButton->setToolTip("Add a folder of LV2 plug-in bundles to the search path");
  DXUnregisterButton->setToolTip("Remove an added folder of LV2 plug-in bundles from the search path");
}

int RunOptionsDialog(QWidget* owner) {
  TOptionsDlgForm dlg(owner);
  const int r = RunModal(&dlg);
  return r >= 1 && r <= 8 ? r : 2;
}

TLoadDeletePresetForm::TLoadDeletePresetForm(QWidget* owner, const std::string& caption, const std::string& button)
    : TVXForm(owner) {
  setObjectName("LoadDeletePresetForm");
  setWindowTitle(QString::fromStdString(caption));
  resize(300, 280);
  PresetListBox = new QListWidget(this);
  PresetListBox->setObjectName("PresetListBox");
  PresetListBox->setGeometry(10, 10, 280, 220);
  LoadDeleteButton = Button(this, "LoadDeleteButton", QString::fromStdString(button), 60, 242, 100);
  LoadDeleteButton->setDefault(true);
  CancelButton = Button(this, "CancelButton", Text(15057, "Cancel"), 170, 242, 80);
  connect(LoadDeleteButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(PresetListBox, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

int RunListChooser(QWidget* owner, const std::string& caption, const std::string& button,
                   const std::vector<std::string>& items, int selected) {
  TLoadDeletePresetForm dlg(owner, caption, button);
  for (const std::string& s : items) dlg.PresetListBox->addItem(QString::fromStdString(s));
  if (!items.empty()) dlg.PresetListBox->setCurrentRow(std::clamp(selected, 0, static_cast<int>(items.size()) - 1));
  dlg.PresetListBox->setFocus();
  if (RunModal(&dlg) != QDialog::Accepted || items.empty()) return -1;
  return dlg.PresetListBox->currentRow();
}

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
  PopulateListBoxes();
  IncludePlugListBox->setCurrentRow(0);
  ExcludePlugListBox->setCurrentRow(0);
}

void TPlugDualListDlgForm::PopulateListBoxes() {
  const int inSel = IncludePlugListBox->currentRow(), exSel = ExcludePlugListBox->currentRow();
  IncludePlugListBox->clear();
  ExcludePlugListBox->clear();
  includeIndex_.clear();
  for (size_t i = 0; i < Scanned.size(); ++i) {
    std::string name, uri;
    SplitAtLastEquals(Scanned[i], name, uri);
    bool excluded = false;
    for (const std::string& e : ExcludeStrList) excluded = excluded || e.substr(0, e.find('=')) == uri;
    if (excluded) continue;
    IncludePlugListBox->addItem(QString::fromStdString(name));
    includeIndex_.push_back(static_cast<int>(i));
  }
  for (const std::string& e : ExcludeStrList) {
    const size_t p = e.find('=');
    ExcludePlugListBox->addItem(QString::fromStdString(p == std::string::npos ? e : e.substr(p + 1)));
  }
  auto reselect = [](QListWidget* l, int sel) {
    if (l->count() > 0) l->setCurrentRow(std::clamp(sel, 0, l->count() - 1));
  };
  reselect(IncludePlugListBox, inSel);
  reselect(ExcludePlugListBox, exSel);
  ExcludeBtn->setEnabled(IncludePlugListBox->count() > 0);
  IncludeBtn->setEnabled(ExcludePlugListBox->count() > 0);
}

void TPlugDualListDlgForm::MoveToExclude() {
  const int row = IncludePlugListBox->currentRow();
  if (row < 0 || row >= static_cast<int>(includeIndex_.size())) return;
  std::string name, uri;
  SplitAtLastEquals(Scanned[static_cast<size_t>(includeIndex_[static_cast<size_t>(row)])], name, uri);
  AddSortedUnique(ExcludeStrList, uri + "=" + name);
  PopulateListBoxes();
}

void TPlugDualListDlgForm::MoveToInclude() {
  const int row = ExcludePlugListBox->currentRow();
  if (row < 0 || row >= static_cast<int>(ExcludeStrList.size())) return;
  ExcludeStrList.erase(ExcludeStrList.begin() + row);
  PopulateListBoxes();
}

bool RunTheExcludeDlg(QWidget* owner) {
  TFilterMapper2Enum scan(false, true, true);
  std::vector<std::string> all = scan.DXNameAndCLSIDStrList;
  all.insert(all.end(), scan.DXiNameAndCLSIDStrList.begin(), scan.DXiNameAndCLSIDStrList.end());
  if (all.empty()) return false;
  TPlugDualListDlgForm dlg(owner, all, scan.ExcludeStrList);
  if (RunModal(&dlg) != QDialog::Accepted) return false;
  ::unlink(PluginFilePath("DXPlugExclude.ini").c_str());
  WritePluginListFile(PluginFilePath("DXPlugExclude.ini"), dlg.ExcludeStrList);
  return true;
}

}  // namespace vx
