/*
 * Runs the service installs in a fixed order and registers fonts with Qt from one static table,
 * which ProgramFontFiles also hands out.
 */
#include "mainwindow/ui/program_services.h"

#include <QFontDatabase>
#include <QString>

#include "song/wave_event.h"
#include "core/file_system.h"
#include "core/ui/message_boxes.h"
#include "song/song_clipboard.h"
#include "core/ui/ui_services_install.h"
#include "platform/paths.h"
#include "settings/settings_hooks.h"
#include "song/marker_list.h"

namespace vx {

namespace {
const char* const kFontFiles[] = {"KVMUS.TTF", "kvjazz__.ttf", "KVTEXT.TTF", "KVCHORDS.TTF", "KVTEXTJ_.TTF"};
}

const char* const* ProgramFontFiles(int& count) {
  count = static_cast<int>(sizeof kFontFiles / sizeof kFontFiles[0]);
  return kFontFiles;
}

int LoadProgramFonts() {
  int added = 0;
  const std::string folder = ResourceFolderPath();
  for (const char* name : kFontFiles) {
    // Joined without a separator, so the folder path has to end in one.
    const std::string path = folder + name;
    if (!FileExistsFF(path)) continue;
    // Qt returns -1 on failure and ids start at 0, so 0 counts as added.
    if (QFontDatabase::addApplicationFont(QString::fromStdString(path)) >= 0) ++added;
  }
  return added;
}

void InstallProgramServices() {
  InstallUiServices();
  SetProgramCaption("Tessarelium Pro");
  // Reads the caption back, so it must follow SetProgramCaption.
  SettingsBoxCaption = ProgramCaption();
  InstallSongClipboardHooks();
  LoadProgramFonts();
}

}  // namespace vx
