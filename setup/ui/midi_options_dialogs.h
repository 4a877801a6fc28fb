#pragma once
// The "MIDI Thru" dialog (thru on or off, global or track-specific, the global
// mapping) and the "MIDI Out" dialog (sync and start-up messages, output
// options).
#include <functional>

#include "core/ui/vx_form.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace vx {

class TMidiThruDialog : public TVXForm {
  Q_OBJECT
 public:
  // panic silences every port; it runs when OK switches thru off.
  TMidiThruDialog(QWidget* owner, std::function<void()> panic);
  QCheckBox* EnableThru;
  QRadioButton* Global;
  QRadioButton* TrackSpecific;
  QLineEdit* EditID104;  // channel, 0 keeps the incoming one
  QLineEdit* EditID105;  // key
  QLineEdit* EditID106;  // velocity
  QLineEdit* EditID107;  // port
  void accept() override;

 private:
  std::function<void()> panic_;
};

class TMidiOutDialog : public TVXForm {
  Q_OBJECT
 public:
  explicit TMidiOutDialog(QWidget* owner);
  QCheckBox* SendMIDISPP;
  QLineEdit* EditID102;  // SPP locate delay
  QCheckBox* Zerocontinuouscontrollers;
  QCheckBox* SendRealtimeMessages;
  QCheckBox* CheckBoxID105;  // chase patch, wheel and controllers
  QLineEdit* EditID106;      // sync port
  QCheckBox* CheckBoxID107;  // cache patches
  QLineEdit* EditID108;      // sysex delay
  QCheckBox* CheckBoxID109;  // bank MSB
  QCheckBox* DisableSpecialControllersCheckBox;
  QCheckBox* SendMTCCheckbox;
  void accept() override;
};

// Modal; after OK the song counts as changed and local control follows thru
// (controller 122 off while thru is on, on otherwise).
bool ShowMidiThruDialog(std::function<void()> panic);
// Modal; after OK the song counts as changed and the settings file is written.
bool ShowMidiOutDialog();

}  // namespace vx
