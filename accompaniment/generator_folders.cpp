#include "accompaniment/generator_folders.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_options.h"
#include "core/file_system.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace vx {

TGeneratorFolderHooks GeneratorFolderHooks;

namespace {

using O = TGeneratorOption;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool Exists(const std::string& folder) { return !folder.empty() && FolderExists(AddSlash(folder)); }

// Replaces a library folder that is empty, or missing and not on removable
// media, by the first candidate that exists (or empties it).
void DefaultFolder(O option, const std::vector<std::string>& candidates) {
  const std::string now = GenOptText(option);
  if (Exists(now) || (!now.empty() && OnRemovableMedia(now))) return;
  for (const std::string& c : candidates)
    if (Exists(c)) {
      SetGenOptText(option, AddSlash(c));
      return;
    }
  SetGenOptText(option, "");
}

}  // namespace

std::string AddSlash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

bool OnRemovableMedia(const std::string& path) {
  for (const char* root : {"/media/", "/mnt/", "/run/media/"})
    if (path.rfind(root, 0) == 0) return true;
  return false;
}

bool EndsWithText(const std::string& text, const std::string& suffix) {
  const size_t at = Upper(text).find(Upper(suffix));
  return at != std::string::npos && at + suffix.size() == text.size();
}

bool IsDrumsFolderPath(const std::string& folder) {
  const std::string u = Upper(folder);
  for (const std::string key : {"/DRUMS", "/DRUMS/"}) {
    const size_t at = u.find(key);
    if (at != std::string::npos && at + key.size() == u.size()) return true;
  }
  return false;
}

bool GeneratorFolderValid(const std::string& folder) {
  if (folder.empty()) return false;
  const std::string f = AddSlash(folder);
  return FileExistsFF(f + "hnw2") && FileExistsFF(f + "DEFAULT.SOL") && FileExistsFF(f + "VPExtra.bin") &&
         (FileExistsFF(f + "BRISKSTD.STY") || FileExistsFF(f + "STYLES/BRISKSTD.STY"));
}

bool GeneratorFoldersValid() { return GeneratorFolderValid(GeneratorFolderPath()); }

void FillDefaultGeneratorFolders() {
  const std::string hn = GeneratorFolderPath(), own = ProgramFolderPath(), parent = ParentFolder(own),
                    built = ExecutableFolderPath() + "HN/";
  DefaultFolder(O::VivopartsFolder, {hn + "Vivoparts/", own + "Vivoparts/", parent + "HN/Vivoparts/", built + "Vivoparts/"});
  DefaultFolder(O::DrumsFolder, {hn + "Drums/", own + "Drums/", parent + "HN/Drums/", built + "Drums/"});
  const std::string drums = GenOptText(O::DrumsFolder);
  if (!drums.empty() && GenOptText(O::GeneratorFolder).empty()) SetGenOptText(O::GeneratorFolder, ParentFolder(drums));
}

void RunGeneratorFolders(bool derive) {
  if (GenOptNumber(O::NoFoldersDialog) != 0) return;
  if (derive) FillDefaultGeneratorFolders();
  if (GeneratorFolderHooks.ShowFoldersDialog) GeneratorFolderHooks.ShowFoldersDialog();
  if (!HNFolder.empty()) WriteStyleLocationIni();
}

std::string ReadStyleLocationIni() {
  std::ifstream in(ProgramFolderPath() + "DATA/StyleLocation.Ini", std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() < 14 || Upper(line.substr(0, 14)) != "STYLELOCATION=") return {};
  return AddSlash(line.substr(14));
}

bool WriteStyleLocationIni() {
  const std::string folder = ProgramFolderPath() + "DATA/";
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string path = folder + "StyleLocation.Ini", temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << "StyleLocation=" << HNFolder << "\r\n";
    if (!out) return false;
  }
  fs::rename(temp, path, ec);
  return !ec;
}

}  // namespace vx
