/*
 * Appends an entry with the program version and local time to the error log in the settings
 * folder, and gives up silently when the folder or the file is not available.
 */
#include <cstdio>
#include <ctime>

#include "core/program_version.h"
#include "platform/paths.h"
#include "songfiles/small_files.h"

namespace vx {

void AppendErrorLog(const std::string& Message, bool inException, uint32_t address) {
  std::string version;
  VersionText(version);
  char when[64] = {};
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(when, sizeof when, "%x,%X", &tm);
  std::string line = " \n(" + version + ") " + when + " - " + Message;
  if (inException) {
    char hex[16];
    // Padded to eight digits: 0x1A2B is logged as 00001A2B.
    std::snprintf(hex, sizeof hex, "%08X", address);
    line += std::string(" at: ") + hex;
  }
  line += "\n";
  if (!EnsureFolder(SettingsFolderPath())) return;
  if (std::FILE* f = std::fopen((SettingsFolderPath() + kErrorLogName).c_str(), "a")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

}  // namespace vx
