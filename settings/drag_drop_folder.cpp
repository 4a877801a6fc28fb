/*
 * Settles on a folder for dragged-out files, falling back to a program subfolder.
 */
#include "settings/drag_drop_folder.h"

#include <filesystem>

#include "platform/paths.h"
#include "settings/main_options.h"

namespace vx {

namespace {
constexpr uint32_t kFolderNameMax = 255;
}

std::string GetDragDropFolder() {
  std::error_code ec;
  std::string folder = MainOptions.GetShortString(MainOpt::DragDropFolder, kFolderNameMax);
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    folder = ProgramFolderPath() + "DragDrop/";
    MainOptions.SetShortString(MainOpt::DragDropFolder, kFolderNameMax, folder);
  }
  // Needed for the fallback, whose existence was not tested; with ec a failure does not throw and
  // the path is still returned.
  std::filesystem::create_directories(folder, ec);
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace vx
