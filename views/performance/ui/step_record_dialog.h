#pragma once
// The step record dialog: notes and chords played on a MIDI keyboard are
// stored at the song position with the chosen duration, and the position
// moves on by the chosen step; OK merges them into the track, Cancel drops them.
#include <QDialog>
#include <array>
#include <functional>

#include "song/song_notice.h"
#include "views/performance/step_record.h"

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace vx {

class TSTEPRECORD : public QDialog {
 public:
  explicit TSTEPRECORD(QWidget* owner);
  ~TSTEPRECORD() override;
  static TSTEPRECORD* Instance;

  std::array<QRadioButton*, 10> StepButtons{};      // tags 101..110
  std::array<QRadioButton*, 11> DurationButtons{};  // tags 112..122
  QCheckBox* DottedStep;
  QCheckBox* Autoadvance;
  QPushButton* BackupButton;
  QPushButton* AdvanceButton;
  QPushButton* pGoto;
  QPushButton* OK;
  QPushButton* Cancel;
  QPushButton* Help;

  void ChangeStepVal(int tag);
  void ChangeDurVal(int tag);
  void AdvanceButtonClick();
  void BackupButtonClick();
  // "Go to...": the chord played so far is kept, and the user types a new
  // song position (input is not recorded meanwhile).
  void GotoClick();
  // A MIDI-input record of the engine (status + data1 x 256 + data2 x 65536).
  void StepRecordInput(uint32_t message);
  int32_t StepTicks() const { return stepTicks_; }
  int32_t DurationTicks() const { return recorder_.DurationTicks; }
  const TStepRecorder& Recorder() const { return recorder_; }
  TStepRecorder& Recorder() { return recorder_; }

  // Set by the main window: the position displays after a move (WM_USER+4).
  static std::function<void()> PositionMoved;

 protected:
  void closeEvent(QCloseEvent*) override;
  void done(int r) override;

 private:
  // The input's notes and controls, heard while the dialog is open.
  TSongNoticeSubscription Notices;
  void MoveBy(int32_t ticks);
  TStepRecorder recorder_;
  int32_t stepTicks_ = 0;
};

// The Step Record command for a track: false when it could not run (the song
// plays, or the track is an audio track: message 1657). trackEdited runs when
// recorded events were merged into the track.
bool RunStepRecord(QWidget* owner, int track, const std::function<void(int track)>& trackEdited);

}  // namespace vx
