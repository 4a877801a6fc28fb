#pragma once
// "Song Settings (settings apply to this song only)": the song's generation
// switches (Vivoparts and Vivobeats allowed, a specific audio drum style,
// silent count-in, simple arrangement and drums, slash roots,
// transpositions) and three program-wide options (even feel, the two
// "ALL SONGS" boxes).
#include <string>

#include "core/ui/vx_form.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace vx {

class THNCustomDialog : public TVXForm {
  Q_OBJECT
 public:
  explicit THNCustomDialog(QWidget* owner = nullptr);

  QPushButton* Button1 = nullptr;  // OK
  QPushButton* Button9 = nullptr;  // Cancel
  QCheckBox* VivopartsCheckBox = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QCheckBox* VivobeatsCheckbox = nullptr;
  QCheckBox* SpecificVBCheckBox = nullptr;
  QPushButton* VBChooseButton = nullptr;
  QLabel* SpecificVBLabel = nullptr;
  QCheckBox* CheckBox[10] = {};  // CheckBox1..CheckBox9 at 1..9
  QPushButton* HelpButton = nullptr;
  std::string TheVBStyle;

  void VivobeatsCheckboxClick();
  void VBChooseButtonClick();

 protected:
  void done(int result) override;

 private:
  void EnableSpecific(bool on);
};

// Shows the dialog for the current song (asking the generator first for the
// audio drum style of the song's style).
void RunSongSettingsDialog();

}  // namespace vx
