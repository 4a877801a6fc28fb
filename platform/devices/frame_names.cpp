/*
 * Turns raw stack addresses into readable text, one line per frame in the order given. With libdw
 * built in, an address is first looked up in the debug information of the process's modules; in
 * DescribeFrames, one that gives nothing there falls back to the dynamic linker's dladdr.
 * DescribeFramesOf has no such fallback, since dladdr knows only the modules of the calling
 * process, so its line then holds the bare address.
 */
#include "platform/devices/frame_names.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#ifdef VX_HAVE_LIBDW
#include <elfutils/libdwfl.h>
#endif

namespace vx {

#ifdef VX_HAVE_LIBDW
namespace {

// Function, file and line of an address from the modules' debug information.
class TDwarfNames {
 public:
  // A failed set-up leaves dwfl_ null, which makes Describe return false, so callers need no check
  // of their own. The callbacks and debugPath are static because libdwfl keeps pointers to them
  // for as long as the session lives.
  explicit TDwarfNames(pid_t pid = ::getpid()) {
    static char* debugPath = nullptr;
    static const Dwfl_Callbacks kCallbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                              &debugPath};
    dwfl_ = dwfl_begin(&kCallbacks);
    if (!dwfl_) return;
    dwfl_report_begin(dwfl_);
    if (dwfl_linux_proc_report(dwfl_, pid) != 0 || dwfl_report_end(dwfl_, nullptr, nullptr) != 0) {
      dwfl_end(dwfl_);
      dwfl_ = nullptr;
    }
  }
  ~TDwarfNames() {
    if (dwfl_) dwfl_end(dwfl_);
  }
  // False when the address lies in no module with symbols.
  bool Describe(void* frame, std::string& function, std::string& file, int& line, std::string* module = nullptr) {
    if (!dwfl_) return false;
    // A return address points after the call: look up the call itself.
    const Dwarf_Addr addr = reinterpret_cast<Dwarf_Addr>(frame) - 1;
    Dwfl_Module* mod = dwfl_addrmodule(dwfl_, addr);
    if (!mod) return false;
    // The module is filled in before the function is looked up, so it can be set even when the
    // result is false.
    if (module) {
      const char* name = dwfl_module_info(mod, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      *module = name ? name : "?";
    }
    const char* name = dwfl_module_addrname(mod, addr);
    if (!name) return false;
    int status = 0;
    // With a null buffer the demangler allocates its result, which is freed after the copy into
    // function. A plain C name does not demangle and is kept as it is.
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    function = status == 0 && d ? d : name;
    std::free(d);
    // Without line information file and line keep the caller's values and the result is still
    // true, which is why callers test file for emptiness.
    if (Dwfl_Line* l = dwfl_module_getsrc(mod, addr)) {
      int column = 0;
      if (const char* src = dwfl_lineinfo(l, nullptr, &line, &column, nullptr, nullptr)) file = src;
    }
    return true;
  }

 private:
  Dwfl* dwfl_ = nullptr;
};

}  // namespace
#endif

std::vector<std::string> DescribeFrames(const std::vector<void*>& frames) {
  std::vector<std::string> lines;
#ifdef VX_HAVE_LIBDW
  TDwarfNames dwarf;
#endif
  for (void* f : frames) {
#ifdef VX_HAVE_LIBDW
    {
      std::string function, file;
      int line = 0;
      if (dwarf.Describe(f, function, file, line)) {
        Dl_info info{};
        const char* module = ::dladdr(f, &info) != 0 && info.dli_fname ? info.dli_fname : "?";
        char addr[32];
        std::snprintf(addr, sizeof addr, "[%p] ", f);
        std::string text = std::string(addr) + module + ": " + function;
        if (!file.empty()) text += " (" + file + ":" + std::to_string(line) + ")";
        lines.push_back(text);
        continue;
      }
    }
#endif
    Dl_info info{};
    char line[1024];
    if (::dladdr(f, &info) != 0 && info.dli_fname) {
      std::string fn;
      if (info.dli_sname) {
        int status = 0;
        char* d = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        fn = status == 0 && d ? d : info.dli_sname;
        std::free(d);
      }
      // Both offsets are plain differences: for frame 0x5010 in a module loaded at 0x4000 with its
      // symbol at 0x5000, the text shows +0x1010 after the module and + 0x10 after the function.
      const uintptr_t off = reinterpret_cast<uintptr_t>(f) - reinterpret_cast<uintptr_t>(info.dli_fbase);
      if (!fn.empty()) {
        const uintptr_t symOff = reinterpret_cast<uintptr_t>(f) - reinterpret_cast<uintptr_t>(info.dli_saddr);
        std::snprintf(line, sizeof line, "[%p] %s+0x%zx: %s + 0x%zx", f, info.dli_fname, static_cast<size_t>(off),
                      fn.c_str(), static_cast<size_t>(symOff));
      } else {
        std::snprintf(line, sizeof line, "[%p] %s+0x%zx", f, info.dli_fname, static_cast<size_t>(off));
      }
    } else {
      std::snprintf(line, sizeof line, "[%p]", f);
    }
    lines.emplace_back(line);
  }
  return lines;
}

std::vector<std::string> DescribeFramesOf(pid_t pid, const std::vector<void*>& frames) {
  std::vector<std::string> lines;
#ifdef VX_HAVE_LIBDW
  TDwarfNames dwarf(pid);
#endif
  for (void* f : frames) {
    char addr[32];
    std::snprintf(addr, sizeof addr, "[%p]", f);
    std::string text = addr;
#ifdef VX_HAVE_LIBDW
    std::string function, file, module;
    int line = 0;
    if (dwarf.Describe(f, function, file, line, &module)) {
      text += " " + module + ": " + function;
      if (!file.empty()) text += " (" + file + ":" + std::to_string(line) + ")";
    }
#else
    (void)pid;
#endif
    lines.push_back(text);
  }
  return lines;
}

}  // namespace vx
