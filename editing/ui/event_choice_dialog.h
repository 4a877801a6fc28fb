#pragma once
// The event-kind chooser (TEVENTCHOICE): one radio button per kind of event;
// Search and Replace asks it for the kind to search for and the kind to
// replace with.
#include <cstdint>
#include <string>

#include "core/ui/vx_form.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace vx {

// The help context under which the chooser also offers lyrics and sysex.
constexpr int32_t kEventChoiceWithLyricsContext = 49236;

class TEVENTCHOICE : public TVXForm {
  Q_OBJECT
 public:
  // Starts on initialKind (0 selects nothing); the lyric button is offered
  // only under kEventChoiceWithLyricsContext, the sysex button only with showSysex.
  TEVENTCHOICE(QWidget* owner, const std::string& caption, uint8_t initialKind, int32_t helpContext,
               bool showSysex);

  // The chosen status kind: 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 127 (lyric)
  // or 125 (sysex); 1 while nothing is chosen.
  uint8_t ChosenKind;
  QGroupBox* EventType;
  QRadioButton* Note;
  QRadioButton* KeyAftertouch;
  QRadioButton* ControlChange;
  QRadioButton* ProgramChange;
  QRadioButton* ChannelAftertouch;
  QRadioButton* PitchBend;
  QRadioButton* Lyric;
  QRadioButton* SysexRadio;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;
};

// The chosen kind, or 0 on Cancel.
uint8_t RunEventChoiceDialog(const std::string& caption, uint8_t initialKind, int32_t helpContext, bool showSysex);

}  // namespace vx
