#include "platform/module_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/paths.h"

namespace vx {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void AddFolder(std::vector<std::string>& folders, std::string folder) {
  if (folder.empty()) return;
  if (folder.back() != '/') folder += '/';
  for (const std::string& f : folders)
    if (f == folder) return;
  folders.push_back(folder);
}

}  // namespace

std::vector<std::string> ProgramModuleFolders() {
  std::vector<std::string> folders;
  if (const char* dir = std::getenv("VXW_MODULE_DIR"); dir && *dir) {
    AddFolder(folders, dir);
    return folders;
  }
  // The folder of the library this function is in: the build folder, or the
  // installed library folder.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ProgramModuleFolders), &info) && info.dli_fname)
    AddFolder(folders, FolderOf(info.dli_fname));
  const std::string exe = ExecutableFolderPath();
  AddFolder(folders, exe);
  AddFolder(folders, exe + "../lib/vxw/");
  AddFolder(folders, exe + "../lib/");
  return folders;
}

TProgramModule OpenProgramModule(const std::string& fileName, const char* entrySymbol) {
  TProgramModule m;
  std::string tried;
  for (const std::string& folder : ProgramModuleFolders()) {
    const std::string path = folder + fileName;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      tried += (tried.empty() ? "" : ", ") + folder;
      continue;
    }
    // Local binding: the module's symbols stay its own and never replace the
    // program's. Loaded for good: nothing unloads it while objects it made live.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!h) {
      const char* why = ::dlerror();
      m.Error = "Cannot load " + path + ": " + (why ? why : "unknown error");
      return m;
    }
    void* entry = ::dlsym(h, entrySymbol);
    if (!entry) {
      m.Error = "Cannot load " + path + ": it has no entry " + entrySymbol;
      ::dlclose(h);
      return m;
    }
    m.Handle = h;
    m.Entry = entry;
    return m;
  }
  m.Error = "Cannot find the program library " + fileName + " (looked in " + tried + ")";
  return m;
}

}  // namespace vx
