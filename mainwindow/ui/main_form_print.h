#pragma once
// The main window's printing: the Print command (File and Window > Editing
// Windows), which prints the active notation window (opening one when none
// is open), and the notation window's Print button.
#include <cstdint>
#include <string>

#include "platform/messages.h"

namespace vx {

class TMainForm;

void BuildPrintMenus(TMainForm* form);
void InstallNotationPrinting();
// The Preferences' notation buttons: 1 the notation window's options, 2 the lead sheet's.
void ShowNotationOptionsOf(int which);
// The notation window's lead-sheet button: a lead sheet of the current track.
// The lead sheet of the current track, opened; its handle (none when refused).
HWND OpenLeadSheetOfCurrentTrack();
// Renders a track as printed lead-sheet pages off screen in a lead sheet
// window (found, or opened and closed again): pictures and name + ".TXT"
// with the bars' rectangles. 0 when no window could be had or a file was
// not written.
int32_t ExportLeadSheetPagesAndBarRects(const std::string& name, uint8_t flag, uint8_t track, int32_t width,
                                        int32_t height);
// The MusicXML writer's drawing of a track: a lead sheet window (found, or
// opened off screen and closed again) draws it with the capture on.
void RenderTrackForMusicXmlInLeadSheet(int Track, bool& ShowsTabClef);
// The main window's export: track 1 at 1024 x 768 as "Test_Name" in the program folder.
int32_t ExportLeadSheetTestPages();

}  // namespace vx
