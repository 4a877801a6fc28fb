#pragma once
// One track strip of the Mixer window: patch (MIDI) or FX button (audio),
// four send knobs, mute and solo, the vertical name, volume and pan sliders, port and number. Its
// controls write MixerTable or the track table and call the window's notice;
// the Update methods copy stored values back without firing events.
#include <QFrame>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <string>

#include "core/ui/controls/bmp_controls.h"

namespace vx {

// A control's hint from the message catalogue (the language module's text
// when one is loaded), wrapped as every hint; English where neither has it.
void SetMixerHint(QWidget* w, int id, const char* english);
// A strip's upright name (track or output port) at r, in light text.
TLkbmVertLabel* StripNameLabel(QWidget* strip, QRect r, int pixelSize);
// A strip's background of the given size, showing frame 0 of frames.
TLkbmBmpBacker* StripBacker(QWidget* strip, QSize size, const TFrameList* frames);

class TMixerStripFrame : public QWidget {
 public:
  explicit TMixerStripFrame(QWidget* parent = nullptr);
  // Called with (track, change code) after a control wrote its value.
  std::function<void(int, int)> Notify;
  std::function<void(int)> SelectTrack;
  // A press on the number label with Ctrl or Shift (track, modifiers).
  std::function<void(int, Qt::KeyboardModifiers)> SelectWithKeys;
  // The status bar's two panels, and the exact-volume dialog of the window.
  std::function<void(const std::string&, const std::string&)> Status;
  std::function<void(int)> VolumeRightClick;
  // The Tracks window's track menu for a track at a screen point, installed
  // by the program's start-up; a press on the port label or the strip below
  // the pan slider's top pops it up.
  static inline void (*PopupTrackMenu)(int track, QPoint global) = nullptr;
  // The Tracks window's aux bus menu for send 1..4 of a track; an audio
  // strip's FX label opens it.
  static inline void (*PopupAuxMenu)(int track, int send, QPoint global) = nullptr;

  int TrackNumber = 0;
  std::string StripTrackName;
  // The strip's height (at least its designed 331 px): the fader, its level
  // bars and its name grow with it, the pan and the labels stay at the foot.
  void SetStripHeight(int h);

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
  // The information hint of the number and port labels.
  void UpdateInfoHint();
  // The volume slider's change event and its button-up action.
  void VolumeSliderChanged();
  void SliderReleased();
  // The patch label's click: the patch chooser (patch names in use) or the
  // number dialog; on OK the track takes the patch and the notice sends it.
  void EditPatch();
  // The level bars: a level 0..1 lights the bar from the bottom. Without
  // allowRedraw a bar is drawn only when its level changed; both levels are
  // kept for the next paint.
  void DrawTheVuMeters(float left, float right, bool allowRedraw);
  void ClearVuMeters();
  float LastLeftVULevel = 0, LastRightVULevel = 0;
  // The level a bar shows (0..1).
  float ShownVULevel(bool right) const;
  int BackgroundFrame() const { return LkbmBmpBacker1->Val(); }

  // The strip's background (frames 0..2 audio, 3..5 MIDI: not selected,
  // selected, current) and the track's name written upright.
  TLkbmBmpBacker* LkbmBmpBacker1;
  TLkbmVertLabel* TrackNameVertLabel;
  TLkbmBmpSlider* VolLkbmBmpSlider;
  TLkbmBmpSlider* PanLkbmBmpSlider;
  QWidget* VULTPaintBox;
  QWidget* VURTPaintBox;
  TLkbmBmpKnob* FXKnob[4];
  TLKBMSpeedButton* MuteLKBMSpdBut;
  TLKBMSpeedButton* SoloSpeedButton;
  TLKBMSpeedButton* FXButton;
  QLabel* PatchLabel;
  QFrame* Bevel1;  // the frame around the patch label (MIDI tracks)
  QLabel* FXLabel[4];  // audio track: the aux bus (1..8) each send feeds
  QLabel* OutPortLabel;
  QLabel* TrackNumberLabel;

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FXKnobChanged(int i);
};


}  // namespace vx
