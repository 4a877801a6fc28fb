#pragma once
// One track strip of the Mixer window: patch (MIDI) or FX button (audio),
// four send knobs, mute and solo, the vertical name, volume and pan sliders, port and number. Its
// controls write MixerTable or the track table and call the window's notice;
// the Update methods copy stored values back without firing events.
#include <QLabel>
#include <QWidget>
#include <functional>
#include <string>

#include "mixer/ui/controls/bmp_controls.h"

namespace vx {

class TMixerStripFrame : public QWidget {
 public:
  explicit TMixerStripFrame(QWidget* parent = nullptr);
  // Called with (track, change code) after a control wrote its value.
  std::function<void(int, int)> Notify;
  std::function<void(int)> SelectTrack;

  int TrackNumber = 0;
  std::string StripTrackName;

  void SetTrackNumber(int track);
  void UpdateTrackName();
  void UpdateTrackGUI();
  void UpdateVol();
  void UpdatePan();
  void UpdateSends();
  void UpdateMute();
  void UpdateSolo();
  void UpdatePort();
  void UpdatePatch();
  // The FX button (audio tracks) is down while the track's group holds a plug-in.
  void UpdateFX();
  void SetTrackSelectedOrCurrent(int state);

  TLkbmBmpSlider* VolLkbmBmpSlider;
  TLkbmBmpSlider* PanLkbmBmpSlider;
  TLkbmBmpKnob* FXKnob[4];
  TLKBMSpeedButton* MuteLKBMSpdBut;
  TLKBMSpeedButton* SoloSpeedButton;
  TLKBMSpeedButton* FXButton;
  QLabel* PatchLabel;
  QLabel* OutPortLabel;
  QLabel* TrackNumberLabel;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  void FXKnobChanged(int i);
  int background_ = 3;
};

// The output port text: M1..M16 and S1..S16 for MIDI tracks, A1.. for audio.
std::string TrackPortText(int track);

}  // namespace vx
