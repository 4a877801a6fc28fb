#pragma once
// The guitar view among the standing windows (Ctrl+7), fed by the engine's
// note, hand-position and bend records.

#include "platform/messages.h"

namespace vx {

class TMainForm;

void InstallGuitarWindow();
// The settings were read: an open guitar view shows the new open strings and,
// when colourChanged, redraws its fretboard colours.
void GuitarSettingsChanged(bool colourChanged);
// Another song (loaded, opened from the clipboard) or another key: an open
// guitar view re-lays its fretboard from the song's size and re-captions its
// open strings; after a key change it first marks the new key's guide notes.
void GuitarSongChanged(bool keyChanged);
// Transport > Real-Time Control.
void BuildGuitarMenus(TMainForm& form);
// WM_USER+23/+24 while the guitar view exists: its group steps (wParam the
// track, high word of lParam the group distance, low word 1 of +24 silent);
// the answer is 1 when a group was found. -1 without the view.
LRESULT GuitarGroupStepMessage(uint32_t msg, WPARAM wParam, LPARAM lParam);

}  // namespace vx
