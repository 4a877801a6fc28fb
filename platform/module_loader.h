#pragma once
// Libraries of the program that are opened on first use (the codecs, the
// time stretcher, the plug-in host's LV2 side), so a process that never
// needs them never loads them or the outside libraries they link.
//
// A module is looked for beside the program's platform library (the build
// folder; <prefix>/lib when installed), beside the executable, then in the
// executable's ../lib/vxw/ and ../lib/. VXW_MODULE_DIR, when set, is the one
// folder looked in.
#include <string>
#include <vector>

namespace vx {

struct TProgramModule {
  void* Handle = nullptr;  // dlopen handle; null when the module could not be opened
  void* Entry = nullptr;   // the entry symbol's address
  std::string Error;       // why not, naming the file and the folders tried
};

// Opens `fileName` (e.g. "libvxmedia.so") and looks up `entrySymbol` in it.
// The module stays loaded for the rest of the process. Thread-safe; each call
// opens again (the caller keeps the result).
TProgramModule OpenProgramModule(const std::string& fileName, const char* entrySymbol);

// The folders OpenProgramModule tries, in order.
std::vector<std::string> ProgramModuleFolders();

}  // namespace vx
