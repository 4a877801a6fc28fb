/*
 * Sorts the parameters into options and pieces of one song file name. PLAY sets a flag, OPEN is
 * accepted without effect, and the other option-like parameters are listed as unknown unless they
 * turn out to be files. The pieces are joined and made absolute by text alone, so the song need
 * not exist.
 */
#include "mainwindow/command_line.h"

#include <filesystem>

namespace vx {

namespace {

// On this system "/" also begins an absolute path: a parameter that holds a
// second "/" or names an existing file is a file name, not an option.
bool IsOption(const std::string& p) {
  if (p.empty()) return false;
  if (p[0] == '-') return true;
  if (p[0] != '/') return false;
  std::error_code ec;
  return p.find('/', 1) == std::string::npos && !std::filesystem::exists(p, ec);
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& params, const std::string& currentFolder) {
  TCommandLine cl;
  std::string name;
  for (const std::string& p : params) {
    if (IsOption(p)) {
      std::string opt = p.substr(1);
      for (char& c : opt)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (opt == "PLAY") {
        cl.Play = true;
        continue;
      }
      if (opt == "OPEN") continue;
      std::error_code ec;
      const std::filesystem::path named = std::filesystem::path(currentFolder) / p;
      // Only a "-" parameter gets this second chance, since IsOption has already let existing "/"
      // names through. "-take.seq" found in currentFolder falls through and joins the name.
      if (p[0] != '-' || !std::filesystem::exists(named, ec)) {
        cl.UnknownOptions.push_back(p);
        continue;
      }
    }
    if (!name.empty()) name += ' ';
    name += p;
  }
  if (!params.empty() &&
      (params[0].find("/Play") != std::string::npos || params[0].find("/Open") != std::string::npos))
    cl.SuppressTips = true;
  if (!name.empty()) {
    std::filesystem::path path(name);
    if (path.is_relative()) path = std::filesystem::path(currentFolder) / path;
    cl.FileName = path.lexically_normal().string();
  }
  return cl;
}

std::string WithDefaultSongExtension(const std::string& fileName) {
  if (fileName.empty()) return fileName;
  std::filesystem::path p(fileName);
  // "my.song" counts as having an extension and stays as it is.
  if (p.has_extension()) return fileName;
  return fileName + ".SEQ";
}

}  // namespace vx
