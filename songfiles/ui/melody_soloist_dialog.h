#pragma once
// "Choose Melody & Soloist Tracks": which tracks of the song are its melody,
// its soloist and the audio track to export when the song is saved as an
// accompaniment song file. Every close stores the three choices.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace vx {

struct TMelodySoloistDialogVars {
  // 0 = none, else the track number 1..48.
  int MelodyTrackChoice = 0;
  int SoloistTrackChoice = 0;
  int AudioTrackChoice = 0;
};
extern TMelodySoloistDialogVars MelodySoloistDialogVars;

class TMelodySoloistSetupDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kHelpContext = 49176;
  explicit TMelodySoloistSetupDialog(QWidget* parent = nullptr);

  // Fills the three lists (None, then tracks 1-48) and preselects the melody
  // and soloist tracks.
  void SetupTrackNameCombos();

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QComboBox* TrackNameCombo1 = nullptr;  // melody
  QComboBox* TrackNameCombo2 = nullptr;  // soloist
  QComboBox* TrackNameCombo3 = nullptr;  // audio track
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;

 protected:
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void StoreChoices();
};

// The track a part (6 melody, 7 soloist) is preselected on, as the dialog
// chooses it: the part's track when it holds events, else the first MIDI track
// with events whose name holds the word, else the part's track; 0 when none.
int PreselectedTrack(int part, const char* word);

// Shows the dialog modally; true when closed with OK.
bool RunMelodySoloistSetup();

}  // namespace vx
