#pragma once
// "Notation Event": the details of a notation symbol put on the staff (its
// kind, start, length, staff, and a slur's or chord height's offset), and
// whether it is inserted or the symbols of its kind at that place removed.
#include <cstdint>

#include "core/ui/vx_form.h"

class QComboBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace vx {

// The last state of the dialog's "Snap to notes" box (initially on).
extern uint8_t SnapToNotesSetting;

class TNotationEventDlg : public TVXForm {
  Q_OBJECT
 public:
  explicit TNotationEventDlg(QWidget* owner);

  QListWidget* ListBox1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLineEdit* Edit1 = nullptr;  // length in beats (of 120 ticks)
  QLineEdit* Edit2 = nullptr;  // extra ticks
  QLineEdit* EditMeasure = nullptr;
  QLineEdit* EditBeats = nullptr;
  QLineEdit* EditTicks = nullptr;
  QSpinBox* SpinEdit1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label7 = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Cancel = nullptr;
  QPushButton* Help = nullptr;

  int32_t TheTime = 0;
  int32_t LengthBeats = 0;
  int32_t LengthTicks = 0;
  int32_t TheClef = 0;
  int32_t TheOffset = 0;
  bool SnapToNotes = true;
  bool InsertEvent = true;
  uint8_t EventType = 1;

  // Puts the fields into the controls (called before showing).
  void LoadFields();
  // The controls a symbol kind (list row + 1) shows.
  void ShowControlsOfType(uint8_t type);
  void done(int result) override;
};

// Shows the dialog with the given values; false after Cancel. After OK the
// values come back; a negative offset comes back as offset - 128 (one byte).
bool RunNotationEventDialog(uint8_t& eventType, int32_t& startTime, int32_t& lengthBeats, bool& insert, bool& snap,
                            int32_t& offset, int32_t& clef, int32_t& lengthTicks, QWidget* owner);

}  // namespace vx
