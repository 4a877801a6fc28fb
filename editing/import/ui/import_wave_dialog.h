#pragma once
// The position dialog of the Import Wave command: where the audio starts
// (DialogFrom), in bars:beats:ticks or SMPTE.
#include "song/ui/range_forms.h"

class QLabel;
class QPushButton;

namespace vx {

class TImportWaveDlg : public TMyForm2 {
  Q_OBJECT
 public:
  TImportWaveDlg(QWidget* owner, bool showSMPTE);
  QLabel* TimeLocationLabel = nullptr;
  QPushButton* StartOfSongButton = nullptr;
  QPushButton* StartOfBarButton = nullptr;
  void accept() override;
};

// Shows the dialog over the main window: true with OK (DialogFrom set).
bool RunImportWaveDialog();

}  // namespace vx
