#pragma once
// The small entry and selection dialogs that the rest of the program opens
// through one function each: a number, a line of text, a MIDI or audio port,
// a track, a marker, one time of the song (From, Thru or Now) and the punch-in
// range with its options. Each dialog lives for one call of its function.
#include <QDialog>
#include <atomic>
#include <cstdint>
#include <string>

#include "core/ui/vx_form.h"
#include "song/ui/range_forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vx {

// The number dialog: one right-aligned field.
class TINTEGEREDIT : public TVXForm {
  Q_OBJECT
 public:
  explicit TINTEGEREDIT(QWidget* owner);
  QLineEdit* MemoID217;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;
  int32_t TheMinValue = 0;
  int32_t TheValue = 0;
  int32_t TheMaxValue = 0;
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
};

// The one-line text dialog.
class TStringEdit : public TVXForm {
  Q_OBJECT
 public:
  explicit TStringEdit(QWidget* owner);
  QLineEdit* MemoID217;
  QPushButton* OK;
  QPushButton* Cancel;
  QPushButton* Help;
  std::string StringWindName;
  std::string EditString;
  uint8_t Length = 255;
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
};

// The port dialog: input ports, output ports 1..32, audio output ports or
// the soft-synth ports 17..32 alone.
class TPORT : public TVXForm {
  Q_OBJECT
 public:
  explicit TPORT(QWidget* owner);
  QListWidget* ListBoxID101;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;
  int8_t PortNum = 1;
  bool InputPort = false;
  bool AudioPort = false;
  bool DXiOnly = false;
  // Fills the list for the fields above and selects PortNum's line.
  void FillPortList();
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
};

// The track chooser: tracks 1..48 with their types, "<None>" first when allowed.
class TSELECTTRACK : public TVXForm {
  Q_OBJECT
 public:
  TSELECTTRACK(QWidget* owner, int* track, bool allowNone);
  QListWidget* ListBoxID101;
  QPushButton* OK;
  QPushButton* Cancel;
  QPushButton* Help;
  int* Track;
  bool AllowNone;
  void accept() override;
};

// The marker chooser: every marker of the song in a drop-down list.
class TChooseMarker : public TVXForm {
  Q_OBJECT
 public:
  explicit TChooseMarker(QWidget* owner);
  QComboBox* ComboBox1;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;
  int32_t SelectedMarker = 0;  // 1-based
  void done(int result) override;
};

// One time of the song, in bars:beats:ticks or SMPTE (DialogFrom).
class TBLOCK : public TMyForm2 {
  Q_OBJECT
 public:
  TBLOCK(QWidget* owner, bool showSMPTE);
  QLabel* Time;
  void accept() override;
};

// The punch-in range (DialogFrom, DialogThru) and the punch options.
class TPUNCHIN : public TMyForm {
  Q_OBJECT
 public:
  explicit TPUNCHIN(QWidget* owner);
  QCheckBox* Enabled;
  QComboBox* TimesCombo;
  QCheckBox* PunchCheckBox;
  QLabel* Label6;
  QLineEdit* Memo1;  // pre-roll bars 0..10
  QLineEdit* Memo2;  // pre-roll beats 0..4
  QCheckBox* CheckBox1;
  void accept() override;
};

// True and value := the number on OK; the field takes max(digits, 4) characters.
bool InputIntegerValue(int32_t& value, int32_t minimum, int32_t maximum, int digits, int32_t helpContext,
                       const std::string& caption, QWidget* owner);
// As InputIntegerValue for a byte and a 16-bit value (digits are not used).
bool InputByteValue(uint8_t& value, int32_t minimum, int32_t maximum, int digits, int32_t helpContext,
                    const std::string& caption, QWidget* owner);
bool InputWordValue(uint16_t& value, int32_t minimum, int32_t maximum, int digits, int32_t helpContext,
                    const std::string& caption, QWidget* owner);
// True and text := the edited text (at most maxLength characters) on OK.
bool RunStringEditDialog(std::string& text, const std::string& caption, int maxLength, int32_t helpContext);
// True and port := the chosen port on OK.
bool RunMidiPortDialog(int8_t& port, bool isInput, bool isAudio, bool wantSynthPortsOnly, int32_t helpContext,
                       QWidget* owner);
// The chosen track (0 = none when allowed); the given track when cancelled.
int RunSelectTrackDialog(int track, QWidget* owner, int32_t helpContext, bool allowNone,
                         const std::string& caption);
// The chosen marker's 1-based index; 0 when cancelled or the song has none.
int32_t RunChooseMarkerDialog();
// Asks for From or Thru (time is FromValue or ThruValue) or for the current
// position (TimeVars->CurrentTick); on OK stores it and updates the displays.
void RunTimeEntryDialog(int32_t& time, bool showSMPTE);
void RunTimeEntryDialog(std::atomic<int32_t>& time, bool showSMPTE);
// On OK stores the punch range into TimeVars and the options into MainOptions.
void RunPunchInDialog();

}  // namespace vx
