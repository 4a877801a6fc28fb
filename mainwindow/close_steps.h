#pragma once
// What closing the main window reaches in subsystems that are built apart
// from it: one table, each entry filled at start-up by the subsystem that
// owns the step. An empty entry is skipped (the subsystem is not there).
// Also the small rules of closing that need no window.
#include <cstdint>
#include <string>

namespace vx {

struct TCloseSteps {
  // The close query, in its order.
  // A generation request is pending at the accompaniment program.
  bool (*GenerationPending)() = nullptr;
  // Closes a signed-in add-on program (two WM_CLOSE with their waits) and
  // asks when it stays; false refuses the close.
  bool (*CloseSignedInAddOn)() = nullptr;
  // Sends WM_CLOSE to the accompaniment program's window when it is known.
  void (*CloseGeneratorWindow)() = nullptr;
  // Stores the plug-in host's soft-synth trim and visibility, then destroys it.
  void (*DestroyPluginHost)() = nullptr;
  // Saves the jukebox session ("$Session.JUK") when the list holds entries.
  void (*SaveJukeboxSession)() = nullptr;

  // The close itself, in its order.
  void (*DeleteHarmonyTempFiles)() = nullptr;
  void (*ReleaseJoystick)() = nullptr;
  // Records in MainOptions whether the comments window is visible.
  void (*StoreCommentsVisible)() = nullptr;
  // Stores the mixer's splitter position in MainOptions.
  void (*StoreMixerSplitter)() = nullptr;
  // Closes the VU-meter window (stopping input monitoring as asked); its
  // open state stays set so that it is saved as open.
  void (*CloseVuWindow)() = nullptr;
  // Remembers the selected add-on name for the settings file.
  void (*RememberAddOnName)() = nullptr;
  // Clears the VU window's open state after the settings were written.
  void (*ClearVuWindowOpen)() = nullptr;
  // Stores the track sheet's column widths (only when settings are saved).
  void (*StoreTrackSheetWidths)() = nullptr;
  // Restores the wave-output volume the program changed.
  void (*RestoreWaveOutVolume)() = nullptr;
  void (*DeleteLyricsFont)() = nullptr;
  // Ends the audio thread and releases the audio driver.
  void (*StopAudioEngine)() = nullptr;
};
extern TCloseSteps CloseSteps;

// What happens at exit to the MIDI events the program put on the clipboard.
enum class TClipboardExit { Nothing, Render, Ask };
// 1..500 events are rendered; more ask first.
TClipboardExit ClipboardExitAction(int32_t eventCount);
constexpr int32_t kClipboardRenderWithoutAsking = 500;

// A file name against a pattern with '?' and '*' as the system's file search
// compares them: letters without case, and a '?' before the extension's dot
// or at the end may match nothing ("Tmpbnk??.Syx" matches "TMPBNK4.SYX").
bool MatchesFilePattern(const std::string& name, const std::string& pattern);
// Erases the files of the folder whose names match the pattern; how many.
int EraseMatchingFiles(const std::string& folder, const std::string& pattern);

// The window-setup file closing writes and start-up reads.
std::string DefaultWindowSetupPath();

}  // namespace vx
