#pragma once
// "Run Chordscope": asks whether chord detection is to open an audio file or
// use the song, then starts it (StartChordscope, installed by the main window).
#include <cstdint>

#include "core/ui/vx_form.h"

class QRadioButton;

namespace vx {

class TCSPDlg : public TVXForm {
  Q_OBJECT
 public:
  explicit TCSPDlg(QWidget* owner = nullptr);
  QRadioButton* RadioButton1;  // &Open Audio File...
  QRadioButton* RadioButton2;  // &Use existing song

 protected:
  void done(int result) override;
};

// 0 open an audio file, 1 use the song; kept for the program run.
extern uint8_t ChordscopeLastChoice;
// Starts chord detection on an audio file (true) or the song (false).
extern void (*StartChordscope)(bool openAudioFile);

void RunChordscopeDialog();

}  // namespace vx
