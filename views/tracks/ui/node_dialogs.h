#pragma once
// The node dialogs: shifting or scaling all nodes of a track
// (TNodeVolAdjustDlg), a track's volume and boost (TVOLEDITDlg), and the dB
// range the node bands of audio tracks show (TGainNodeRangeDlg).
#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

// The amount last accepted (the dialog's text the next time).
extern int32_t NodeAdjustAmount;

class TNodeVolAdjustDlg : public QDialog {
  Q_OBJECT
 public:
  TNodeVolAdjustDlg(int32_t track, int32_t kind, QWidget* owner = nullptr);
  int32_t TrNum = 0;
  int32_t NodeEditType = 0;  // 0 volume nodes, 1 gain nodes
  QLabel* Label2 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  void accept() override;

 private:
  bool AudioGain() const;
  void UpdateLabel();
  void CheckBoxClick();
};

class TVOLEDITDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TVOLEDITDlg(QWidget* owner = nullptr);
  bool Audio = false;
  int32_t TheValue = 0, TheMinValue = 0, TheMaxValue = 127, TheTrim = 0, TrNum = 0;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* MemoID217 = nullptr;
  QLineEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;
};

class TGainNodeRangeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TGainNodeRangeDlg(QWidget* owner = nullptr);
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  void accept() override;
};

// Changes the nodes of a track (From..Thru, or the whole song when they are
// equal) by an amount asked for; false on Cancel.
bool RunNodeVolAdjustDialog(int32_t track, int32_t kind);
// A track's volume and trim in dB; true on OK with both written back. The
// trim is only shown unless editTrim.
bool RunVolEditDialog(int32_t& value, int32_t& trim, bool isAudio, int32_t minValue, int32_t maxValue,
                      int32_t helpContext, const std::string& caption, QWidget* owner, int32_t track,
                      bool editTrim = false);
// The volume-and-trim dialog of an audio track or a MIDI track on a soft
// synth (the Mixer's and the Tracks window's right press on a volume): the
// trim is the audio track's own or its synth's, shared by every track on it.
// True on OK with the volume written back and the trim given to the plug-in
// host; port 32's changed trim warns that every track on it follows.
bool EditVolumeAndTrim(int track, int32_t& volume, QWidget* owner);
// The visible dB range of audio gain nodes; true on OK.
bool RunGainNodeRangeDialog();

}  // namespace vx
