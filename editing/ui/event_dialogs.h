#pragma once
// The dialogs that edit one event: the generic dialog for MIDI channel
// messages (notes, aftertouch, controllers, programs, pitch bend, and the
// volume and gain nodes of the track overview), the program-change dialog
// for tracks with a patch-name list, and the lyric dialog for text events.
// A dialog changes only the event it is handed (and, for text, the pool),
// and only when it is closed with OK.
#include <cstdint>
#include <string>
#include <vector>

#include "core/shared_records.h"
#include "song/ui/range_forms.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace vx {

// An up and a down button side by side in a small box.
struct TSpinPair {
  QWidget* Box = nullptr;
  QToolButton* Up = nullptr;
  QToolButton* Down = nullptr;
};

class TEVENT : public TEventEditForm {
  Q_OBJECT
 public:
  TEVENT(QWidget* owner, EvPntr event, int32_t helpContext, bool* deletePressed, uint8_t* noteType, int track);

  EvPntr PEventRec;
  bool* PDeleteButtonPressed;
  uint8_t* TheNoteType;
  int Track;
  uint8_t MidiStatus;
  uint8_t Channel = 1;
  int NumberofBytes = 2;
  std::string Strng;
  std::string Byte1Prompt, Byte2Prompt;
  int32_t Tempnote = 0;
  int32_t WheelVal = 8192;
  int32_t DurBeats = 0, DurTicks = 0;
  bool Node = false, FirstNode = false;

  TSpinPair ChannelSpin, Byte1Spin, Byte2Spin;
  QGroupBox* GroupBox1;
  QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
  QComboBox* ComboBox1;
  QLabel* Label4;
  QPushButton* DeleteButton;

  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StepChannel(int direction);
  void StepByte1(int direction);
  void StepByte2(int direction);
  bool ReadTime(int32_t& tick);
};

class TPATCHEVENT : public TEventEditForm {
  Q_OBJECT
 public:
  TPATCHEVENT(QWidget* owner, EvPntr event, int32_t helpContext, bool* deletePressed, uint8_t* noteType, int track);

  EvPntr PEventRec;
  bool* PDeleteButtonPressed;
  int Track;
  uint8_t MidiStatus;
  uint8_t Channel = 1;
  QComboBox* PatchCombo;
  std::vector<uint8_t> ComboPatchesArray;
  QPushButton* DeleteButton;

  void accept() override;
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TLYRICEVENT : public TEventEditForm {
  Q_OBJECT
 public:
  TLYRICEVENT(QWidget* owner, EvPntr event, int32_t helpContext, bool* deletePressed);

  EvPntr PEventRec;
  bool* PDeleteButtonPressed;
  uint8_t MidiStatus = 127;
  QLineEdit* EditID103;
  QPushButton* DeleteButton;

  void accept() override;
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The dialog of one system-exclusive event: its bytes as hex text, loaded
// from a ".SYX" file, received from a synth or requested with a dump-request
// macro through the sysex librarian.
class TSysexEvent : public TEventEditForm {
  Q_OBJECT
 public:
  TSysexEvent(QWidget* owner, bool* deletePressed, EvPntr event);
  ~TSysexEvent() override;

  EvPntr PEventRec;
  bool* PDeleteButtonPressed;
  uint8_t MidiStatus = 125;
  int NumberofBytes = 1;
  class QPlainTextEdit* EditID103;
  QPushButton* LoadButton;
  QPushButton* Button1;  // Receive
  QPushButton* Button2;  // Request...
  QPushButton* DeleteBtn;

  // Loads a ".SYX" file into the data text; false (after a message) when it
  // cannot be read or does not begin with F0.
  bool LoadSysexFile(const std::string& path);
  void accept() override;
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  uint32_t handle_ = 0;
};

struct TEventDialogs {
  // The remembered focus of each dialog kind (the tag of the last field).
  int LastEventFieldTag = 0;
  int LastPatchFieldTag = 0;
  int LastLyricFieldTag = 0;
  int LastSysexFieldTag = 0;
};
extern TEventDialogs EventDlgs;

// Edits the event in the dialog that fits its kind. 1 when closed with OK,
// 255 when closed otherwise after Delete, 0 otherwise. noteType (1 normal,
// 2 grace, 3 invisible, 4 guitar bend) may be null for other kinds.
uint8_t RunEventEditDialog(EvPntr event, QObject* sender, int32_t helpContext, uint8_t* noteType, int track,
                           bool isNode, bool isFirstNode);

}  // namespace vx
