#pragma once
// The Mixer window: up to 24 track strips over the 48 tracks with a scroll
// bar and the view-range list, the all-track controls (reverb, chorus,
// volume, pan), the tune knob and the Default button. Created once at
// start-up; closing it only minimises it.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>
#include <array>
#include <vector>

#include "mixer/ui/controls/bmp_controls.h"
#include "mixer/mixer_output.h"
#include "mixer/ui/mixer_strip_frame.h"
#include "platform/messages.h"

namespace vx {

class TNewMixerForm : public QWidget, public TMixerView {
 public:
  explicit TNewMixerForm(QWidget* parent = nullptr);
  ~TNewMixerForm() override;
  HWND Handle() const { return handle_; }

  // The change notice: sends the value, records a move while recording,
  // and refreshes the strip that shows the track.
  void NotifyNewMixerThatTrkInfoChanged(int track, int code);
  void UpdateATrackGUISingleValue(int track, int code) override;
  void UpdateATrackGUI(int track) override;
  void UpdateAllStrips();
  void SelectCurrentTrack(int track);
  void ResetGeneralMidi();
  // The record button shows down while a recording runs.
  void SetRecordButtonDown(bool down);
  // "Ins." and "Del.": ask, then insert or delete the mixer events.
  void SnapshotButtonClick();
  void DeleteButtonClick();
  // The plug-in group whose effects code 23 opens: an audio track's own,
  // else its soft synth's (port + 50 on ports 17..32, the default synth 82).
  static int EffectsGroupOfTrack(int track);
  // Shows the plug-in host window on a group; set by the main window.
  static inline void (*ShowPluginHostOnGroup)(int group) = nullptr;
  void CalcWindowSizes();
  void SetLeftTrack(int left);

  int LeftTrack = 1, RightTrack = 1;
  int VisibleStrips() const { return RightTrack - LeftTrack + 1; }
  TMixerStripFrame* StripOfTrack(int track) const;

  std::array<TMixerStripFrame*, 24> Strips{};
  QScrollBar* TrackHScrollBar;
  QComboBox* RangeCombo;
  QPushButton* DefaultButton;
  QPushButton* RecordButton;
  QPushButton* DeleteButton;    // "Del."
  QPushButton* SnapshotButton;  // "Ins."
  QCheckBox* MonoCheckBox;
  TLkbmBmpKnob* AllFX1LkbmBmpKnob;  // master reverb
  TLkbmBmpKnob* AllFX2LkbmBmpKnob;  // master chorus
  TLkbmBmpSlider* AllVolLkbmBmpSlider;
  TLkbmBmpKnob* AllPanLkbmBmpKnob;
  TLkbmBmpKnob* TuneLkbmBmpKnob;

 protected:
  void closeEvent(QCloseEvent*) override;
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  LRESULT WindowMessage(uint32_t msg, WPARAM w, LPARAM l);
  void LayStrips();
  void RebuildRangeList();
  QWidget* trackPanel_;
  QWidget* masterPanel_;
  HWND handle_ = NullWindow;
  int laidOut_ = -1;
  bool shownOnce_ = false;
};

// The range list's items for n visible strips: "1-24", "25-48", ...
std::vector<std::string> MixerRangeItems(int n);

}  // namespace vx
