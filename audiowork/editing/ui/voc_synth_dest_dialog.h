#pragma once
// "Choose Destination Track for Synthetic Vocals": the 48 tracks with name,
// kind and whether they are blank; a MIDI track that holds events is refused.
#include <QDialog>
#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;

namespace vx {

class TVocSynthDestTrackDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TVocSynthDestTrackDlg(QWidget* owner = nullptr);
  // On entry the suggested track (0 none); on closing the chosen one (0 none).
  int32_t TrackNumber = 0;
  QLabel* Label1 = nullptr;
  QComboBox* TrackNameCombo = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;

  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;
};

// The chosen track (1..48), or 0 when the user cancels or chooses none.
int32_t RunVocSynthDestTrackDialog(int32_t track);

}  // namespace vx
