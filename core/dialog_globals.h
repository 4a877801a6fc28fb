#pragma once
// Program-wide values that the dialogs read: the working range of the range
// dialogs, the time display choice and the dialog-look options set at start-up.
#include <cstdint>
#include <string>

namespace vx {

// The working range of the range dialogs, in ticks: the caller copies the
// song-wide range here, and a dialog writes it back only when it validates.
extern int32_t DialogFrom;
extern int32_t DialogThru;

// Times are shown as hours:minutes:seconds:frames instead of measure:beat:tick.
extern bool ShowSMPTE;
// Added to internal measure numbers for display, subtracted on entry.
extern int16_t BarNumberOffset;

// Dialog-look options (start-up and preferences).
extern bool Use3DControls;
extern bool TranslateDialogTexts;
extern bool TranslateStandardButtons;

// The own message box stands in for the system box.
extern bool SilentMessageBoxes;

// The main window's width and height as the start-up left it (0 before):
// owned windows restored from a saved place are pulled into reach of it.
extern int32_t StartupMainWidth;
extern int32_t StartupMainHeight;

// The Japanese user-interface face as its Shift-JIS bytes, and whether it is present.
extern std::string JapaneseFontName;
extern bool JapaneseFontPresent;

}  // namespace vx

namespace vx {

// The song-wide From/Thru range in ticks.
extern int32_t FromValue;
extern int32_t ThruValue;

}  // namespace vx
