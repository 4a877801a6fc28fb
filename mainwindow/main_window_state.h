#pragma once
// Start-up stages and process-wide state of the main window, and the window
// handles through which code without a window's object posts to it.
#include <cstdint>

#include "chords/copy_chords.h"  // ChordsWindowHandle
#include "core/window_handles.h"

namespace vx {

// The program's version as the engine handshake states it.
constexpr double kProgramVersion = 1.191;
// The oldest engine library the program works with.
constexpr double kOldestEngineVersion = 1.3799;
// Every main-window title begins with this; the single-instance probe looks for it.
extern const char kProgramCaptionName[];  // "Tessarelium"
extern const char kMainWindowTitle[];  // "Tessarelium Pro Audio"

// "Debug.txt" exists in the program folder.
extern bool DebugMode;

struct TMainWindowState {
  // Start-up stages: created -> shown -> FinishInit -> StartupFinished.
  bool MainFormCreated = false;
  bool MainFormShown = false;
  bool StartupFinished = false;
  bool ClosingDown = false;
  // Set around the audio performance test's first File > New: the song stays
  // empty (no template).
  bool AudioPerformanceTestRunning = false;
  // Windows version as the program sees it (major + minor / 100).
  double WindowsVersion = 0;
  bool IsNTPlatform = false;
  bool ModernWindows = false;
  // The BPM of the song's first tempo record when it was last opened, made
  // or saved: Save redraws the notation when the tempo moved since.
  double ReferenceTempo = 120;

  // Single windows that other code posts to (NullWindow while not created).
  HWND GuitarWindowHandle = NullWindow;
  HWND SysexWindowHandle = NullWindow;
  HWND MarkersWindowHandle = NullWindow;
  HWND BigPianoWindowHandle = NullWindow;
};
extern TMainWindowState MainWin;

// Clears the stages and the handles, as before the main window is created.
void ResetMainWindowState();

// The BPM of the song's first tempo record (120 without a tempo map).
double FirstTempoBpm();
// ReferenceTempo takes the first tempo record's BPM.
void TakeReferenceTempo();

}  // namespace vx
