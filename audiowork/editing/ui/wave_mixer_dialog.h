#pragma once
// "MultiTracks Wave Mixer": volume, pan and play switch of the eight tracks
// that stand for a multichannel wave file's channels while the multitrack
// player plays it. Each change takes effect at once (the playback restarts
// for the track where the audio cannot follow).
#include <QDialog>
#include <array>

class QCheckBox;
class QLabel;
class QScrollBar;

namespace vx {

class TCustomKnob;

// The channel count shown in the mixer (set by the multitrack player).
extern int32_t MultiWaveTrackCount;

class TWaveMixer : public QDialog {
  Q_OBJECT
 public:
  explicit TWaveMixer(QWidget* owner = nullptr);
  std::array<TCustomKnob*, 8> Knobs{};
  std::array<QScrollBar*, 8> ScrollBars{};
  std::array<QCheckBox*, 8> CheckBoxes{};
  QLabel* Label9 = nullptr;

  void KnobValueChanged(int track);
  void KnobFinishedEditing(int track);
  void CheckBoxClick(int track);
  void ScrollBarScroll(int track, bool ended);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  // True from creation until first shown: setting the controls writes nothing back.
  bool Initializing = true;
};

}  // namespace vx
