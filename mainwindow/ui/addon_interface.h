#pragma once
// State of the add-on interface: add-ons read and change the open song
// through the main window's WM_USER+200 .. +260 messages. An add-on program
// of another process passes numbers only; its records travel in shared maps
// it made (platform/shared_memory.h).
#include <cstdint>

#include "platform/messages.h"

namespace vx {

struct TAddonInterface {
  // An add-on program has signed in (its process is AddOnPid; 0 = in-process).
  bool AddOnSignedIn = false;
  int32_t AddOnPid = 0;
  // The track the event and track-info messages address (1..48).
  int16_t AddOnTrack = 1;
  // The capture of outgoing MIDI for the add-on is on.
  bool MidiCaptureOn = false;
  // The last deferred transport request (WM_MD_Play / WM_MD_Record).
  uint32_t MostRecentDLLMsg = 0;
};
extern TAddonInterface AddonIf;

// WM_USER+200 .. +260, +33 and +109; false when msg is none of them.
bool AddOnMessage(uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
// Signs a signed-in add-on program out and releases its map.
void SignOutAddOn();
// Sends WM_CLOSE to every window of a signed-in add-on program; false when
// it has none.
bool CloseAddOnWindows();
// Closing the program: two close requests a second apart; a program still
// signed in after them (other than the tuner, which is signed out) lets the
// user refuse the close (message 1215). True when closing may go on.
bool CloseSignedInAddOnProgram();

}  // namespace vx
