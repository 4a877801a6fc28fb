/*
 * Moves a file by rename, falling back to copy, rename and delete when source and destination are
 * on different file systems. The checks run first, so each refusal leaves both files as they were.
 */
#include "audio/formats/move_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace vx {

namespace fs = std::filesystem;

int32_t MoveFileTo(const std::string& Source, const std::string& Dest, bool Overwrite) {
  std::error_code ec;
  if (!fs::is_regular_file(Source, ec)) return -1;
  fs::path dest(Dest);
  fs::path folder = dest.parent_path().empty() ? fs::path(".") : dest.parent_path();
  if (!fs::is_directory(folder, ec)) return -2;
  bool exists = fs::exists(dest, ec);
  if (exists && !Overwrite) return -3;
  if (exists && fs::is_directory(dest, ec)) return -4;
  if (::rename(Source.c_str(), Dest.c_str()) == 0) return 0;
  if (errno != EXDEV) return -5;
  // Another file system: copy beside the destination, then rename over it.
  std::string temp = Dest + ".vxmove";
  for (int n = 0; fs::exists(temp, ec); ++n) temp = Dest + ".vxmove" + std::to_string(n);
  if (!fs::copy_file(Source, temp, fs::copy_options::none, ec) || ec) {
    fs::remove(temp, ec);
    return -6;
  }
  if (::rename(temp.c_str(), Dest.c_str()) != 0) {
    fs::remove(temp, ec);
    return exists ? -4 : -6;
  }
  // The source goes last, so a failure before this point still leaves it whole; after -7 both
  // files exist.
  if (::unlink(Source.c_str()) != 0) return -7;
  return 0;
}

}  // namespace vx
