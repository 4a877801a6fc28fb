#pragma once
// The main window's side of the small services: the game controller's
// messages, the floating windows that follow the application's minimise and
// restore, and the end-of-start-up steps of the services.
#include <cstdint>

#include "platform/messages.h"

namespace vx {

class TMainForm;

// Built with the main window (one call from BuildMenus).
void BuildServicesCommands(TMainForm* form);
// The stored "Audio I/O Thread" choice: 0 hands the wave devices' completions
// to the main thread, 1..3 run the audio thread at that priority.
void ApplyAudioThreadChoice();
// Start-up's audio driver choice, once the settings are read: the wave
// devices' user is offered the JACK driver once, when a JACK server answers;
// a JACK choice naming no driver opens the driver dialog; a build without
// JACK falls back to the wave devices.
void ChooseAudioDriverAtStartup(TMainForm* form);
// The end of start-up: the first game controller is captured when present.
void StartServicesAfterStartup(TMainForm* form);
// The services' window messages; false when msg is none of them.
bool ServicesMessage(uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

// Floating windows (the VU window and top-level windows marked with the
// property "FloatingWindow") hide with the application and come back with it;
// so does a shown plug-in host window.
void PossiblySetFloatingWinVisible(bool visible);
void AppMinimize();
void AppRestore();
// The game controller is let go (the program closes).
void ReleaseJoystick();
extern bool AppMinimized;
// The plug-in host window was hidden with the application (it counts as shown).
extern bool PluginHostHiddenWithApp;

}  // namespace vx
