#pragma once
// The small modal dialogs of the plug-in host window: the preset name entry,
// the plug-in options, the list chooser for presets and plug-ins, and the
// two-list editor of the exclusion list. Each is made for one use.
#include <string>
#include <vector>

#include "core/ui/vx_form.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vx {

class TSavePresetDlg : public TVXForm {
  Q_OBJECT
 public:
  explicit TSavePresetDlg(QWidget* owner, const std::string& caption);
  std::string NewPresetName;
  QLabel* Label1;
  QLineEdit* NewPresetNameEdit;
  QPushButton* SavePresetButton;
  QPushButton* CancelButton;
};
// The entered name, or empty when cancelled.
std::string RunSavePresetDialog(QWidget* owner, const std::string& caption, const std::string& proposed = "");

// Result codes: 1 diagnostic tool, 2 cancel, 3 add a bundle folder, 4 rescan,
// 5 remove a bundle folder, 6 exclusion list, 7 save default synths, 8 remove a VST plug-in.
class TOptionsDlgForm : public TVXForm {
  Q_OBJECT
 public:
  explicit TOptionsDlgForm(QWidget* owner);
  QPushButton *DXVersionButton, *DXRegisterButton, *ScanForNewPlugins, *DXUnregisterButton, *EditExcludeButton,
      *RemoveVSTPluginsButton, *SaveDefaultsButton, *CancelButton;
};
int RunOptionsDialog(QWidget* owner);

// The list chooser. Each use sets its caption and button text, fills the
// list and acts only on OK with a selection.
class TLoadDeletePresetForm : public TVXForm {
  Q_OBJECT
 public:
  explicit TLoadDeletePresetForm(QWidget* owner);
  // The chosen position in the list, or -1 (cancel, empty list, no selection).
  int Choose(const std::string& caption, const std::string& button, const std::vector<std::string>& items,
             int selected);
  // The slot's plug-in's registry presets added to the list; the list's
  // entry count afterwards.
  int AddUserPresets(const std::string& clsidStr);
  QListWidget* PresetListBox;
  QPushButton* LoadDeleteButton;
  QPushButton* CancelButton;
};
// Loads a registry or built-in preset chosen from the list into slot 0..3 of
// group g (false when nothing was loaded).
bool RunLoadPresetDialog(QWidget* owner, int g, int slot);
// Deletes a registry preset of the slot's plug-in chosen from the list.
bool RunDeletePresetDialog(QWidget* owner, int g, int slot);
// Plug-ins are not registered with the system here: the folders of LV2
// bundles added to the search path stand for them. One chosen, confirmed and
// taken out of the path: true.
bool RunUnregisterPluginDialog(QWidget* owner);
// A VST program chosen from the list (position, -1 when none).
int SelectVSTProgramToReplace(QWidget* owner, const std::vector<std::string>& presetStrList, int itemIndx);
int SelectVSTProgramToRename(QWidget* owner, const std::vector<std::string>& presetStrList, int itemIndx);
// A position in the VST list followed by the VSTi list, -1 when none.
int SelectVSTPluginToRemove(QWidget* owner, const std::vector<std::string>& vstList,
                            const std::vector<std::string>& vstiList);

class TPlugDualListDlgForm : public TVXForm {
  Q_OBJECT
 public:
  // scanned: "name=URI" of every plug-in found; exclude: "URI=name".
  TPlugDualListDlgForm(QWidget* owner, std::vector<std::string> scanned, std::vector<std::string> exclude);
  void PopulateListBoxes();
  std::vector<std::string> Scanned, ExcludeStrList;
  int RawListCount = 0;  // plug-ins found
  int ExcludeCount = 0;  // entries in the exclusion list
  QLabel *SrcLabel, *DstLabel;
  QListWidget *IncludePlugListBox, *ExcludePlugListBox;
  QPushButton *ExcludeBtn, *IncludeBtn, *OKBtn, *CancelBtn;

 private:
  void MoveToExclude();
  void MoveToInclude();
  std::vector<int> includeIndex_;
};
// Scans without the exclusion list, shows the two lists and on OK rewrites
// "DXPlugExclude.ini"; true when it was rewritten.
bool RunTheExcludeDlg(QWidget* owner);

}  // namespace vx
