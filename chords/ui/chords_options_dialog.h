#pragma once
// "Chords Window Options": the chord sheet's bars per line, visible lines,
// chord font, the auto interpretation of songs loaded without chords, and a
// new line per section with extra space between sections.
#include <cstdint>
#include <string>

#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TChordsWinOptDlg : public TVXForm {
  Q_OBJECT
 public:
  explicit TChordsWinOptDlg(QWidget* owner = nullptr);
  static constexpr int kHelpContext = 49356;

  QLabel* BarsPerLineLabel;
  QLineEdit* BarsPerLineEdit;
  QLabel* LinesPerScreenLabel;
  QLineEdit* LinesPerScreenEdit;
  QComboBox* FontCombo;
  QPushButton* ChooseFont;
  QGroupBox* GroupBox1;
  QComboBox* AutoInterpretCombo;
  QCheckBox* CheckBox1;
  QLabel* Label1;
  QLineEdit* Edit1;
  QCheckBox* ScrollAheadCheckbox;
  QPushButton* OK;
  QPushButton* Cancel;
  QPushButton* Help;

  // OK: the fields in order, each within its range; a bad one stops the
  // reading there (the later fields keep their values). The dialog closes.
  void done(int result) override;
};

// The face of a font choice: 0 "Comic Sans MS", 1 "KV Text", 2 "Arial", 3
// the face of the stored description.
std::string ChordFontFaceName(uint8_t choice);
// The stored description becomes bold in the chosen face at its height; the
// settings are written at once.
void ApplyChordFontChoice();
// The system font dialog over the stored description; false when cancelled.
bool ChooseChordFont(QWidget* owner);
void RunChordsWinOptions(QWidget* owner);

}  // namespace vx
