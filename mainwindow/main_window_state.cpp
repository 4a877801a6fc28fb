/*
 * Defines the main window's process-wide state, returns its stages and window handles to their
 * starting values, and keeps a reference tempo taken from the song's first tempo record.
 */
#include "mainwindow/main_window_state.h"
#include "platform/static_init.h"
#include "song/tempo_map.h"

namespace vx {

const char kProgramCaptionName[] = "Tessarelium";
const char kMainWindowTitle[] = "Tessarelium Pro Audio";

VX_CONSTINIT TMainWindowState MainWin;
bool DebugMode = false;

// WindowsVersion, the platform flags and AudioPerformanceTestRunning keep their values through a
// reset.
void ResetMainWindowState() {
  MainWin.MainFormCreated = MainWin.MainFormShown = MainWin.StartupFinished = MainWin.ClosingDown = false;
  MainWindowHandle = NullWindow;
  for (HWND* h : {&TracksWindowHandle, &TrackSheetHandle, &BarsWindowHandle, &MixerHandle, &MainWin.GuitarWindowHandle,
                  &MainWin.SysexWindowHandle, &TempoWindowHandle, &MeterMapHandle, &CopyChordsOpts.ChordsWindowHandle, &MainWin.MarkersWindowHandle,
                  &MainWin.BigPianoWindowHandle})
    *h = NullWindow;
  MainWin.ReferenceTempo = 120;
}

double FirstTempoBpm() { return TempoHead ? TempoHead->Tempo : 120.0; }

void TakeReferenceTempo() { MainWin.ReferenceTempo = FirstTempoBpm(); }

}  // namespace vx
