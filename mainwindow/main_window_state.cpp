#include "mainwindow/main_window_state.h"

namespace vx {

const char kProgramCaptionName[] = "Tessarelium";
const char kMainWindowTitle[] = "Tessarelium Pro Audio";

bool MainFormCreated = false;
bool MainFormShown = false;
bool StartupFinished = false;
bool ClosingDown = false;
bool DebugMode = false;
bool AudioPerformanceTestRunning = false;
uint64_t MainThreadId = 0;
double WindowsVersion = 0;
bool IsNTPlatform = false;
bool ModernWindows = false;

HWND GuitarWindowHandle = NullWindow;
HWND SysexWindowHandle = NullWindow;
HWND MarkersWindowHandle = NullWindow;
HWND BigPianoWindowHandle = NullWindow;

void ResetMainWindowState() {
  MainFormCreated = MainFormShown = StartupFinished = ClosingDown = false;
  MainWindowHandle = NullWindow;
  for (HWND* h : {&TracksWindowHandle, &TrackSheetHandle, &BarsWindowHandle, &MixerHandle, &GuitarWindowHandle,
                  &SysexWindowHandle, &TempoWindowHandle, &MeterMapHandle, &ChordsWindowHandle, &MarkersWindowHandle,
                  &BigPianoWindowHandle})
    *h = NullWindow;
}

}  // namespace vx
