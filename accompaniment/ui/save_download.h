#pragma once
// Saving a file from a web server under a name the user chooses.
#include <string>

namespace vx {

// Asks where to save (the name source's last part proposed, its extension as
// the file type), asks before overwriting, downloads and writes the file
// through a temporary file renamed only when complete; with showInFolder the
// saved file is then shown in the file manager. False when nothing was
// chosen, the user kept the old file or the download failed (the target is
// then untouched).
bool SaveDownloadAs(const std::string& url, const std::string& nameSource, bool showInFolder);

}  // namespace vx
