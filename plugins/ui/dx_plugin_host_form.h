#pragma once
// The plug-in host window: pick one of the 89 plug-in groups, fill its four
// slots, bypass slots, edit the shown slot's plug-in with controls built from
// its ports, keep presets, save and load groups, set a synth's trim, pan and
// aux sends or a track's trim, and open the plug-in options. Created hidden
// at start-up and only shown and hidden afterwards.
#include <functional>
#include <QSize>
#include <memory>
#include <string>
#include <vector>

#include "core/ui/vx_form.h"
#include "platform/messages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace vx {

class TCustomKnob;
class TPluginHostView;

// What the window tells the rest of the program (filled by the main window's start-up).
struct TPluginWindowHooks {
  // After a plug-in change in (group, slot 0..3): the effect displays refresh.
  std::function<void(int group, int slot)> PluginChanged;
  // After a slot-1 change: the Tracks window and the mixer refresh the group's button.
  std::function<void(int group)> Slot1Changed;
  // The window became active (true) or left (false): the main window takes its
  // single-key shortcuts away while this window has the keyboard.
  std::function<void(bool active)> ActiveChanged;
  // The window's place goes into the remembered window placements.
  std::function<void(QWidget* window)> StorePlacement;
  // The transport runs (a synth's slot-1 list is disabled meanwhile).
  std::function<bool()> TransportRunning;
};
extern TPluginWindowHooks PluginWindowHooks;

// Fills the VST host's window services (its boxes, file dialog and windows
// made for plug-ins) and the plug-in scan's progress window; start-up calls
// it once.
void InstallVstHostUi();

class TDXPluginHostForm : public TVXForm {
  Q_OBJECT
 public:
  explicit TDXPluginHostForm(QWidget* owner);
  ~TDXPluginHostForm() override;
  static TDXPluginHostForm* Instance;
  // Captions and hints from the catalogue: at creation, and again once the
  // start-up has read the language (the window is created before it).
  void ApplyTexts();

  // -1 hides, -2 shows without changing the group, G shows G (hides it when shown already).
  void ShowHidePluginHost(int trackNumOneBased);
  void ChangeOneTrackName(const std::string& newTrackName, int g);
  // After the groups moved with their tracks or were replaced: the group
  // list and the shown group's panel anew.
  void GroupsChanged();
  void TrackNameComboChange();
  bool LoadAPlugin(int g, int slotOneBased, int pos);
  // Rebuilds the lists from the system and every list in the window.
  void RefreshPluginLists();
  // Fills a list with the slot-1 list of a synth group (synths) or of another
  // group, entry 0 selected; numPlugins counts the plug-ins it offers.
  void PopulateAComboBoxWithPluginNames(bool getDXiPluginsNotDXPlugins, int& numPlugins, QComboBox* theComboBox);
  void SelectSlot(int slot);
  // Lets the user add a VST (or VSTi) library to the lists; its list position or -1.
  int AddNewVSTPlugin(int slotZeroBased, bool checkForSynth);
  std::string VST_AddNewPluginDir;

  void UpdatePlugControlPanel();
  // Each slot list shows the slot's plug-in; a plug-in no list holds is
  // emptied from its slot first.
  void UpdatePlugNameComboIndexes();
  // The trim, pan and send knobs of the shown group.
  void RefreshKnobs();
  // Group g's line in the group list (and a synth's port name).
  void RefreshGroupEntry(int g);
  void ShowPropPages();
  void KillPropPages();

  // The window's own message target: WM_USER+99 (posted by the main window's
  // timer once NextVSTIdle has passed) runs DoVSTIdle.
  HWND Handle() const { return handle_; }
  // Idle time for the shown slot's VST plug-in and its editor, at most every
  // 100 ms; a synth's slot-1 list is disabled while the transport runs.
  void DoVSTIdle();
  int64_t NextVSTIdle = 0;  // ms of the monotonic clock
  bool VstIdleDue() const;
  bool CurrentlyInVSTIdle = false;

  // The buttons' commands.
  void SavePresetButtonClick();
  void LoadPresetButtonClick();
  void DeletePresetButtonClick();
  void SaveGroupButtonClick();
  void LoadGroupButtonClick();
  void OptionsButtonClick();
  void RunOptionsCode(int code);
  void SaveBankButtonClick();
  void LoadBankButtonClick();
  void PopulateVSTPresetComboBox();
  void SelectVstProgram(int k);
  // The program list's entry k reads "nnn: name" and is selected.
  void SetVstProgramEntry(int k, const std::string& name);
  // The slot's stored state follows the plug-in after a program change.
  void KeepSlotPresetInStep(int g, int slot);

  int CurTGGAryIndx = 48;  // group 49 after creation
  int CurSlot = 0;
  bool DoNotRespondToPlugControlPanelChanges = false;

  QLabel* Label1;
  QComboBox* TrackNameCombo;
  QRadioButton* EditSlotRadio[4];
  QCheckBox* BypassSlotCheck[4];
  QComboBox* PlugNameCombo[4];
  QPushButton *LoadGroupButton, *SaveGroupButton, *LoadPresetButton, *SavePresetButton, *DeletePresetButton,
      *OptionsButton;
  // The scrolled client area: the striped background holds the control
  // panel (faded), the editor area and the VST panel.
  QScrollArea* ScrollBox;
  QWidget* Background;
  QWidget* ControlPanel;
  QWidget* KnobPanel;
  TCustomKnob *TrimKnob, *PanKnob, *Aux1Knob, *Aux2Knob;
  QTabWidget* PlugPropPageControl;
  QWidget* VSTPresetPanel;
  QComboBox* VSTPresetComboBox;
  QSpinBox* VSTPresetUpDown;
  QPushButton *LoadBankButton, *SaveBankButton;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  friend class TPluginHostWindowView;
  void BuildControls();
  void FillTrackNameCombo();
  void FillSlotCombos();
  void PlugNameComboChange(int slot);
  void KnobChanged(TCustomKnob* k);
  void NotifyChange(int g, int slot);
  QWidget* BuildGenericEditor(int g, int slot);
  int ShownGroup() const { return CurTGGAryIndx + 1; }
  std::string VstFolder() const;
  LRESULT WindowMessage(uint32_t msg, WPARAM w, LPARAM l);
  // Sizes the client to the control panel and, when given, an editor of
  // that size: scroll bars when the screen is too small, the window kept
  // 8 pixels inside the screen, the control panel centred over a wide editor.
  void SizeToEditor(QSize editor);
  int PanelWidth() const;
  int ScreenHeight() const;
  std::unique_ptr<TPluginHostView> view_;
  HWND handle_ = NullWindow;
  int lastShownGroup_ = 49;
  bool laidOut_ = false;
  int dropLines_ = 20;
};

// The editor area of a plug-in shown with generic controls (no editor of its own).
QSize GenericEditorSize(int paramCount, int screenHeight);

// Adds or removes a folder of LV2 bundles in the program's search path (kept
// in "LV2BundleFolders.ini" in the program folder); LoadLv2BundleFolders
// loads the kept ones at start-up.
bool AddLv2BundleFolder(const std::string& folder);
// The VST folder (a registry-INI value, default the folder Debian's VST packages use).
std::string VstPluginsPath();
// Tests the library in a child process and adds it to the VST or VSTi list:
// its list position, -1 when it is missing, refused (message 15099) or of the other kind.
int TestVSTPluginAndAddToList(const std::string& fileName, bool checkForSynth);
bool RemoveLv2BundleFolder(const std::string& folder);
std::vector<std::string> Lv2BundleFolders();
void LoadLv2BundleFolders();

}  // namespace vx
