/*
 * Defines the shared dialog values with their state before start-up code runs: ranges and sizes
 * are zero, and only the 3D look is on.
 */
#include "core/dialog_globals.h"

namespace vx {

int32_t DialogFrom = 0;
int32_t DialogThru = 0;
bool ShowSMPTE = false;
int16_t BarNumberOffset = 0;
bool Use3DControls = true;
bool TranslateDialogTexts = false;
bool TranslateStandardButtons = false;
bool SilentMessageBoxes = false;
int32_t StartupMainWidth = 0;
int32_t StartupMainHeight = 0;
std::string JapaneseFontName;
bool JapaneseFontPresent = false;

}  // namespace vx

namespace vx {

int32_t FromValue = 0;
int32_t ThruValue = 0;

}  // namespace vx
