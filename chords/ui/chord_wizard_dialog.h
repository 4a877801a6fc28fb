#pragma once
// "Chord Wizard": the interpreter's settings before chords are interpreted
// (bass and chording channels, key, resolution, slash chords, bass part type,
// method, four permissions) with nine genre presets. It opens with what the
// analysis detected and writes back into the settings on OK.
#include "chords/interpreter/chord_interpreter.h"
#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TChordWizardDlg : public TVXForm {
  Q_OBJECT
 public:
  explicit TChordWizardDlg(TCAM& cam, QWidget* owner = nullptr);
  static constexpr int kHelpContext = 49357;

  // Every control from the settings; without sevenths the method becomes pop.
  void DisplaySettings();
  // Every control back into the settings.
  void GetSettings();

  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
  QLineEdit *Edit1, *Edit2;
  QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox5;
  QGroupBox *GroupBox1, *GroupBox2;
  QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4;
  QPushButton* Presets[9];
  QPushButton *Button10, *Button11, *HelpButton;

 private:
  TCAM& cam_;
};

// Shows the dialog modally over cam; false on Cancel (or the close box).
bool RunChordWizardDialog(TCAM& cam);

}  // namespace vx
