#pragma once
// Installs the whole table of UI services (core/ui_services.h) on Qt: the
// message boxes, the alert pop-up, the cursor, the message pump and the key
// states. The program's start-up calls it once after the QApplication exists.
namespace vx {

void InstallUiServices();

}  // namespace vx
