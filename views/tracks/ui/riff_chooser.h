#pragma once
// The riff chooser: listen to each generated riff in place in the song, pick
// one or several and the track each goes to; OK imports the picked riffs
// with one undo level, Cancel leaves the song as it was.
#include <QDialog>
#include <array>
#include <string>
#include <vector>
#include <cstdint>

#include "core/shared_records.h"
#include "core/ui/vx_form.h"
#include "platform/messages.h"
#include "views/tracks/riff_source.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

struct TRiffChooserVars {
  // Kept while the program runs.
  bool AllowMultipleRiffs = false;
  bool SoloRiff = false;
  int32_t AuditionedRiff = 0;
  int32_t PendingRiff = 0;
};
extern TRiffChooserVars RiffChooserVars;

class TChooseRiffDlg : public TVXForm {
 public:
  explicit TChooseRiffDlg(QWidget* owner = nullptr);
  ~TChooseRiffDlg() override;
  HWND Handle() const { return handle_; }

  std::array<QCheckBox*, kMaxRiffs + 1> RiffChecks{};
  std::array<QPushButton*, kMaxRiffs + 1> PlayButtons{};
  std::array<QLineEdit*, kMaxRiffs + 1> DestEdits{};
  std::array<QLabel*, kMaxRiffs + 1> DestLabels{};
  QPushButton* SpeedButton8 = nullptr;  // stop riff playback
  QCheckBox* CheckBox8 = nullptr;       // riffs may start earlier or end later
  QCheckBox* CheckBox9 = nullptr;       // multiple riff selection
  QCheckBox* CheckBox10 = nullptr;      // solo the riff
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;
  std::array<int32_t, kMaxRiffs + 1> DefaultDest{}, ChosenDest{};

  void RiffCheckClick(int riff);
  void MultipleClick();
  void OverhangClick();
  void SoloClick();
  void PlayButtonClick(int riff);
  void AuditionRiff(int riff);
  void PlayRiff();
  bool DestinationsVisible() const;
  // The closing steps; false keeps the dialog open.
  bool CloseQuery(bool ok);

  void accept() override;
  void reject() override;

 private:
  void SaveRiffTrack();
  void RestoreRiffTrack();
  void UpdateDestinations();
  LRESULT WindowMessage(uint32_t msg, WPARAM wParam, LPARAM lParam);
  HWND handle_ = NullWindow;
  std::array<uint8_t, 49> SavedMuteStatus{};
  // The current track's lists as the dialog found them (slot t and t + 48).
  int32_t savedTrack_ = 0;
  std::array<EvPntr, 2> savedHeads_{}, savedTails_{}, savedCursors_{};
  std::array<int32_t, 2> savedCounts_{};
  uint8_t savedType_ = 0;
  std::string savedName_;  // a riff rendered for listening may rename the track
  bool trackTaken_ = false;
  bool guard_ = false;
};

// Shows the chooser on the riffs of RiffSource; true when closed with OK.
bool RunRiffChooser(QWidget* owner = nullptr);

}  // namespace vx
