/*
 * Saves a web file under a name the user confirms: ProposedName builds the suggestion, the dialog
 * returns the target and DownloadToFile fetches and writes it, with an early false at each step
 * that fails or is declined.
 */
#include "accompaniment/ui/save_download.h"

#include <cctype>
#include <filesystem>
#include <string>

#include "accompaniment/web_routines.h"
#include "core/message_catalogue.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui/vx_form.h"

namespace vx {

namespace {

// The last part of an address or path, its %XX escapes decoded.
std::string ProposedName(const std::string& source) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is kept.
  // "a/My%20Song.mp3?x=1" ends up as "My Song.mp3".
  std::string last = source.substr(source.find_last_of('/') + 1);
  last = last.substr(0, last.find_first_of("?#"));
  std::string out;
  for (size_t i = 0; i < last.size(); ++i) {
    if (last[i] == '%' && i + 2 < last.size() && std::isxdigit(static_cast<unsigned char>(last[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(last[i + 2]))) {
      out += static_cast<char>(std::stoi(last.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += last[i];
    }
  }
  return out;
}

}  // namespace

bool SaveDownloadAs(const std::string& url, const std::string& nameSource, bool showInFolder) {
  const std::string proposed = ProposedName(nameSource);
  std::string ext;
  const size_t dot = proposed.find_last_of('.');
  // Takes at most four characters after the last dot; a name without a dot leaves ext empty.
  if (dot != std::string::npos) ext = proposed.substr(dot + 1, 4);
  const std::string filter = ext + "file|*." + ext;
  std::string chosen;
  SaveFileDialogEx(proposed, ext, {ext}, filter, PS(1730), MainFormWidget(), false, chosen);
  if (chosen.empty()) return false;
  std::error_code ec;
  if (std::filesystem::exists(chosen, ec) && !YesNoMessageBox(chosen + " " + PS(30934))) return false;
  if (!DownloadToFile(url, chosen, true)) return false;
  if (showInFolder && std::filesystem::exists(chosen, ec)) ShowFileInExplorer(chosen);
  return true;
}

}  // namespace vx
