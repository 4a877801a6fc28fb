#pragma once
// Two small transport dialogs: the endless loop (on or off, its bars and its
// type) and the record filter (which channels and kinds of channel messages
// are recorded).
#include <QDialog>
#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vx {

struct TEndlessLoopSettings {
  bool On = false;
  int FromBar = 1;  // without the bar-number offset
  int ThruBar = 4;
  int LoopType = 0;  // 0 chosen bars, 1 entire song, 2 current section, 3 highlighted region
};

class TEndlessLoopDlg : public QDialog {
 public:
  TEndlessLoopDlg(QWidget* owner, const TEndlessLoopSettings& s, int barOffset);
  QCheckBox* Enabled;
  QLineEdit* MemoID102;  // From bar
  QLineEdit* MemoID103;  // Thru bar
  QComboBox* LoopTypeCombo;
  QPushButton* OK;
  QPushButton* Cancel;
  QPushButton* Help;
  TEndlessLoopSettings Result;

 protected:
  void done(int r) override;

 private:
  bool Accept();
  int offset_;
};

// Runs the dialog on the settings; true (and the settings changed) on OK.
bool RunEndlessLoopDialog(QWidget* owner, TEndlessLoopSettings& s, int barOffset);

class TRecordFilterDlg : public QDialog {
 public:
  explicit TRecordFilterDlg(QWidget* owner);
  std::array<QCheckBox*, 16> Channels{};
  QCheckBox* Note;
  QCheckBox* KeyAft;
  QCheckBox* Control;
  QCheckBox* pProg;
  QCheckBox* ChannelAft;
  QCheckBox* Wheel;
  QPushButton* OK;
  QPushButton* Cancel;
  QPushButton* Help;
  // Stores the boxes into the engine's record switches.
  void Store() const;
};

bool RunRecordFilterDialog(QWidget* owner);

}  // namespace vx
