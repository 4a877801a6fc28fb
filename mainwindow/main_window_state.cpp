#include "mainwindow/main_window_state.h"
#include "platform/static_init.h"

namespace vx {

const char kProgramCaptionName[] = "Tessarelium";
const char kMainWindowTitle[] = "Tessarelium Pro Audio";

VX_CONSTINIT TMainWindowState MainWin;
bool DebugMode = false;

void ResetMainWindowState() {
  MainWin.MainFormCreated = MainWin.MainFormShown = MainWin.StartupFinished = MainWin.ClosingDown = false;
  MainWindowHandle = NullWindow;
  for (HWND* h : {&TracksWindowHandle, &TrackSheetHandle, &BarsWindowHandle, &MixerHandle, &MainWin.GuitarWindowHandle,
                  &MainWin.SysexWindowHandle, &TempoWindowHandle, &MeterMapHandle, &CopyChordsOpts.ChordsWindowHandle, &MainWin.MarkersWindowHandle,
                  &MainWin.BigPianoWindowHandle})
    *h = NullWindow;
}

}  // namespace vx
