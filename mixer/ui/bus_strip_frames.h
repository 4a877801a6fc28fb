#pragma once
// The Mixer's aux bus strips (send, return, output port, effects) and audio
// output port strips (name, master volume, effects), 36 pixels wide. Their
// controls write the program options through the window's callbacks; the
// Update methods copy stored values back without firing events.
#include <QLabel>
#include <QWidget>
#include <functional>
#include <string>

#include "core/ui/controls/bmp_controls.h"

namespace vx {

// What a strip reports to its window: the status bar's two panels.
using TStatusText = std::function<void(const std::string& left, const std::string& right)>;

class TAuxFrame : public QWidget {
 public:
  explicit TAuxFrame(QWidget* parent = nullptr);
  int AuxNumber = 1;
  void SetAuxNumber(int aux);
  void UpdateAuxSend();
  void UpdateAuxReturn();
  void UpdateOutPort();
  void UpdateFX();
  void UpdateAll();

  TLkbmBmpBacker* LkbmBmpBacker1;
  QLabel* AuxNumberLabel;
  QLabel* OutPortLabel;
  TLkbmBmpKnob* AuxSendLkbmBmpKnob;
  TLkbmBmpKnob* AuxRetLkbmBmpKnob;
  TLKBMSpeedButton* FXLkbmSpeedButton;

  std::function<void(int aux, int value)> SendChanged;
  std::function<void(int aux, int value)> ReturnChanged;
  std::function<void(int group)> FXClicked;
  // The port label was pressed: the window's output port menu at a global point.
  std::function<void(int aux, QPoint global)> PortPressed;
  TStatusText Status;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TMasterFrame : public QWidget {
 public:
  explicit TMasterFrame(QWidget* parent = nullptr);
  int MasterNumber = 1;
  void SetMasterNumber(int port);
  void UpdateMasterVol();
  void UpdateFX();
  void UpdateAll();
  // "Master A3" or "SubGroup G3".
  std::string StripTitle() const;
  // The strip's height (at least its designed 160 px): the fader and the
  // port's name grow with it, the port label stays at the foot.
  void SetStripHeight(int h);

  QLabel* MasterNumberLabel;
  TLkbmBmpBacker* LkbmBmpBacker1;
  TLkbmVertLabel* TrackNameVertLabel;  // the port's name; a press renames it
  TLkbmBmpSlider* VolLkbmBmpSlider;
  TLKBMSpeedButton* FXLkbmSpeedButton;

  // (port, value, left button held): the window stores and restarts.
  std::function<void(int port, int value, bool leftHeld)> VolumeChanged;
  std::function<void(int group)> FXClicked;
  // The name label was pressed: rename the port.
  std::function<void(int port)> NamePressed;
  TStatusText Status;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vx
