#pragma once
// Calls from the settings files into parts of the program that sit above
// them or are not always present (the control surface, the audio side,
// windows). The program's start-up fills every hook in one place; an empty
// hook does nothing (or reports "nothing there", as its comment says).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/shared_records.h"

namespace vx {

struct TSettingsHooks {
  // The control surface opens its own MIDI devices before the ports are read.
  void (*TranzportOpen)() = nullptr;

  // Audio side.
  void (*AddAudioOutputPortByName)(const std::string& name) = nullptr;
  void (*AddAudioInputPortByName)(const std::string& name) = nullptr;
  void (*LoadAsioDriver)(const std::string& name) = nullptr;
  // Names to store (empty when the only port is the system's default device).
  std::vector<std::string> (*AudioOutputPortNamesToSave)() = nullptr;
  std::vector<std::string> (*AudioInputPortNamesToSave)() = nullptr;
  // The chosen, loaded ASIO driver; empty when there is none.
  std::string (*AsioDriverNameToSave)() = nullptr;

  // Recent files, oldest first.
  int (*RecentFileCount)() = nullptr;
  void (*AddToRecentFiles)(const std::string& name) = nullptr;
  std::vector<std::string> (*RecentFileNames)() = nullptr;

  // Windows.
  // The guitar window shows the new open strings; colourChanged asks it to
  // redraw its fretboard colours too.
  void (*GuitarSettingsRead)(bool colourChanged) = nullptr;
  // A lyrics window is open and takes the new lyric font.
  void (*LyricFontChanged)() = nullptr;
  // The mixer and the main menu show the name of the stored add-on file.
  void (*MixerDllNameShown)(const std::string& fileName) = nullptr;
  // A modeless notice over the disabled main window while a file is compiled.
  void (*ShowModelessMessage)(const std::string& text) = nullptr;
  void (*HideModelessMessage)() = nullptr;

  // The MIDI Driver Setup dialog; true when closed with OK.
  bool (*ShowMidiDriverSetup)(bool atStartup) = nullptr;
  void (*TranzportClose)() = nullptr;

  // Main window and song files.
  bool (*SaveSong)() = nullptr;
  bool (*JukeboxMode)() = nullptr;
  bool (*BatchConvertBusy)() = nullptr;
  // The signed-in remote partner window; NullWindow when there is none.
  HWND (*RemotePartnerWindow)() = nullptr;
  void (*ClearPianoNotes)() = nullptr;
  void (*ForgetCurrentTrackSelection)() = nullptr;
  // Undo level of a kind for a track; false when refused.
  bool (*AddUndoLevel)(uint8_t kind, int32_t track, const std::string& text) = nullptr;
  // The engine's soft-synth callback (MIDI thru to ports 17..32) from the
  // plug-in host, stored in Switches when start-up allocates them.
  TSoftSynthSendMethod SoftSynthThruSend{};
};

extern TSettingsHooks SettingsHooks;

// Caption of the program's message boxes.
extern std::string SettingsBoxCaption;
// An OK box with the program's caption.
void ShowSettingsMessage(const std::string& text);

}  // namespace vx
