#pragma once
// The main window's small services: the song comments window, the crash
// report behind the application's exception handler, the game controller,
// and the level and processor-load meters. InstallMainWindowServices runs
// with the program's start-up installs, before the main window exists.
#include <string>

namespace vx {

class TMainForm;

void InstallMainWindowServices();
// One modeless notice over the shown main window (while a file is compiled,
// a dump requested): it takes no focus and stays until hidden.
void ShowModelessNotice(const std::string& text);
void HideModelessNotice();
// The output and input level meters and the processor-load caption, placed
// on the main window (main_window_meters.cpp).
void InstallMainWindowMeters(TMainForm& form);

}  // namespace vx
