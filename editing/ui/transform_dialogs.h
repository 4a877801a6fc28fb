#pragma once
// The dialogs of the range transforms. Each shows its kept options, reads and
// checks them on OK (a bad entry keeps the dialog open with its message) and
// stores them into the options of editing/transform_options.h.
#include <cstdint>

#include "editing/ui/transform_form.h"

class QToolButton;

namespace vx {

class TQUANTIZE : public TTransformForm {
  Q_OBJECT
 public:
  explicit TQUANTIZE(QWidget* owner);
  QLineEdit* MemoID101;
  QCheckBox* StartTimes;
  QCheckBox* Durations;
  QComboBox* ComboBoxID104;
  QCheckBox* UseDataFilter;
  void accept() override;
};

class TTRANSPOSE : public TTransformForm {
  Q_OBJECT
 public:
  explicit TTRANSPOSE(QWidget* owner);
  QLineEdit* MemoID101;
  QCheckBox* UseDataFilter;
  void accept() override;
};

class TCHANGEVEL : public TTransformForm {
  Q_OBJECT
 public:
  explicit TCHANGEVEL(QWidget* owner);
  QLineEdit* MemoID101;
  QCheckBox* FilterData;
  QCheckBox* NormalizeCheckbox;
  void accept() override;
};

class TVELDYNAMICS : public TTransformForm {
  Q_OBJECT
 public:
  explicit TVELDYNAMICS(QWidget* owner);
  QLineEdit* MemoID101;
  QCheckBox* UseDataFilter;
  void accept() override;
};

class TRANDOMIZE : public TTransformForm {
  Q_OBJECT
 public:
  explicit TRANDOMIZE(QWidget* owner);
  QLineEdit* MemoID101;
  QLineEdit* MemoID102;
  QLineEdit* MemoID103;
  QLineEdit* MemoID104;
  QCheckBox* UseDataFilter;
  QComboBox* ComboBox1;
  void accept() override;
};

class TRECHANNEL : public TTransformForm {
  Q_OBJECT
 public:
  explicit TRECHANNEL(QWidget* owner);
  QCheckBox* UseDataFilter;
  void accept() override;
};

class TCHANNELTABLE : public TTransformForm {
  Q_OBJECT
 public:
  TCHANNELTABLE(QWidget* owner, uint8_t* table, int helpContext);
  void accept() override;

 private:
  uint8_t* table_;
};

class TEXTRACT : public TTransformForm {
  Q_OBJECT
 public:
  explicit TEXTRACT(QWidget* owner);
  QCheckBox* UseDataFilter;
  QCheckBox* UseChannelTable;
  void accept() override;
};

// A number box with up and down buttons.
struct TSpinEdit {
  QLineEdit* Edit = nullptr;
  QToolButton* Up = nullptr;
  QToolButton* Down = nullptr;
};

// A transform form with the four linked stretch boxes: new length and speed
// in percent, old and new tempo.
class TStretchBoxesForm : public TTransformForm {
  Q_OBJECT
 public:
  using TTransformForm::TTransformForm;
  TSpinEdit LengthSpinEdit, SpeedSpinEdit, OldTempoSpinEdit, NewTempoSpinEdit;
  // Keeps the four boxes consistent: 1 from the length, 2 from the speed,
  // 3 from the two tempos.
  void UpdateRelatedValues(int basedOn);

 protected:
  // The four rows (in the open group), their arrows and their links.
  void AddStretchBoxes();
  // What a box's value counts as when the box loses the focus.
  virtual int BasisOnLeaving(const QLineEdit* edit) const;
  // Applies the box being edited; false (after its message) when a box is
  // not a number in 0.001..100000.
  bool CommitStretchBoxes();
  double Value(const TSpinEdit& s) const;
  void SetValue(const TSpinEdit& s, double v);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TSpinEdit MakeSpin(const char* labelName, const std::string& caption, const char* name);
  void Step(const TSpinEdit& s, int direction, int basedOn);
  bool updating_ = false;
};

class TLENGTH : public TStretchBoxesForm {
  Q_OBJECT
 public:
  explicit TLENGTH(QWidget* owner);
  QCheckBox* StartTimes;
  QCheckBox* Durations;
  QCheckBox* UseDataFilter;
  void accept() override;
};

class TFILL : public TTransformForm {
  Q_OBJECT
 public:
  explicit TFILL(QWidget* owner);
  QRadioButton* Controller;
  QRadioButton* PitchBend;
  QRadioButton* ChannelAftertouch;
  QLineEdit* MemoID104;
  QLineEdit* MemoID105;
  QLineEdit* MemoID106;
  void accept() override;
};

class TOVERLAP : public TTransformForm {
  Q_OBJECT
 public:
  explicit TOVERLAP(QWidget* owner);
  QCheckBox* SameNoteNumber;
  QCheckBox* SameMIDIChannel;
  QLineEdit* MemoID103;
  QCheckBox* FilterData;
  QCheckBox* DuplicateCheckBox;
  void accept() override;
};

class TSPLITPIANOHANDS : public TTransformForm {
  Q_OBJECT
 public:
  explicit TSPLITPIANOHANDS(QWidget* owner);
  void accept() override;
};

class TMIDIGuitUtilsDlg : public TTransformForm {
  Q_OBJECT
 public:
  explicit TMIDIGuitUtilsDlg(QWidget* owner);
  QLineEdit* SpinEdit1;  // minimum velocity
  QLineEdit* SpinEdit2;  // minimum duration in ms
  QCheckBox* CheckBox1;  // remove every open-string note
  QLineEdit* ChannelEdits[6];  // SpinEdit3..SpinEdit8
  QLineEdit* LatencyEdits[6];  // SpinEdit9..SpinEdit14
  QPushButton* Button1;  // de-glitch and adjust latency
  QPushButton* Button2;  // de-glitch only
  QPushButton* Button3;  // adjust latency only
  bool DeGlitch = false;
  bool AdjustLatency = false;
  void accept() override;
};

// Shows the channel table dialog on a 16-entry table of tracks; true on OK.
bool EditChannelTable(uint8_t* table, int helpContext);

}  // namespace vx
