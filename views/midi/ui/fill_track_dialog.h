#pragma once
// The "Fill Track With Drum Pattern" dialog (TFILLTRACKWITHDP): the track,
// the bars and the pattern; OK fills (views/midi/drum_fill.h) and closes,
// unless the fill refuses.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TFillTrackWithDP : public QDialog {
  Q_OBJECT
 public:
  explicit TFillTrackWithDP(QWidget* owner);
  QLineEdit *MemoID102, *MemoID103, *MemoID104;
  QPushButton* SelectPattern;
  QLabel* Panel1;
  QComboBox* ComboBox1;
  std::string FileName;
  void SetPatternName();
  void SelectPatternClick();
  void done(int r) override;
};

// The menu command and the drum grid editor's Fill button.
void RunFillTrackDialog(QWidget* owner = nullptr);

}  // namespace vx
