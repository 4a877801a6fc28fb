#pragma once
// The "Master Tune" dialog: the master tuning number, a test note on any port
// with any patch, and a test whether a sound source follows master tuning.
#include <cstdint>

#include "core/ui/vx_form.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vx {

class TFINETUNEDIALOG : public TVXForm {
  Q_OBJECT
 public:
  explicit TFINETUNEDIALOG(QWidget* owner);
  QLineEdit* EditID16;
  QPushButton* ButtonID371;  // +
  QPushButton* ButtonID372;  // -
  QPushButton* Cent;         // + 1 cent
  QPushButton* Cent1;        // - 1 cent
  QPushButton* ResettoA440;
  QComboBox* ComboBoxID740;  // patch
  QComboBox* ComboBox1;      // port
  QPushButton* SoundnoteA;
  QPushButton* Test;
  int32_t aFineTune = 0;
  int32_t aPatch = 0;
  uint8_t aPort = 1;

  bool GetSettings();
  void DisplaySettings();
  void FineTuneAndSound();
  void DisplaySettingsFineTuneAndSound();
  void TestSoundCard();
  void accept() override;
  void reject() override;

 private:
  void Step(int32_t delta);
};

// Modal, without an owner.
void ShowMasterTuning();

}  // namespace vx
