// Modules opened on first use: where they are looked for and what a caller
// learns when one cannot be had.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/module_loader.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

constexpr const char* kModule = "libvx_test_program_module.so";
constexpr const char* kEntry = "vx_test_module_entry";

int CallEntry(const TProgramModule& m) { return reinterpret_cast<int (*)()>(m.Entry)(); }

// Sets VXW_MODULE_DIR for one scope.
struct TModuleDir {
  explicit TModuleDir(const std::string& dir) { ::setenv("VXW_MODULE_DIR", dir.c_str(), 1); }
  ~TModuleDir() { ::unsetenv("VXW_MODULE_DIR"); }
};

TEST(ProgramModule, FoundBesideThePlatformLibraryFirst) {
  ::unsetenv("VXW_MODULE_DIR");
  const auto folders = ProgramModuleFolders();
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(std::filesystem::canonical(folders[0]), std::filesystem::canonical(VX_BUILD_DIR));
  // The installed layout: beside the executable and its ../lib folders.
  bool lib = false;
  for (const std::string& f : folders) lib = lib || f.ends_with("/../lib/vxw/");
  EXPECT_TRUE(lib);
  const TProgramModule m = OpenProgramModule(kModule, kEntry);
  ASSERT_NE(m.Entry, nullptr) << m.Error;
  EXPECT_EQ(CallEntry(m), 42);
  EXPECT_TRUE(m.Error.empty());
}

TEST(ProgramModule, TheModuleFolderIsTheOneLookedIn) {
  const std::string dir = test::MakeTempDir("modules");
  std::filesystem::copy_file(std::string(VX_BUILD_DIR) + "/" + kModule, dir + "copy.so");
  test::WriteFileBytes(dir + "text.so", "not a library");
  TModuleDir scope(dir);
  struct TCase {
    const char* file;
    const char* entry;
    std::string error;  // a part of the message; empty: opened
  };
  const TCase cases[] = {
      {"copy.so", kEntry, ""},
      // Present beside the platform library, but not in the module folder.
      {kModule, kEntry, std::string("Cannot find the program library ") + kModule + " (looked in " + dir + ")"},
      {"text.so", kEntry, "Cannot load " + dir + "text.so: "},
      {"copy.so", "no_such_entry", "Cannot load " + dir + "copy.so: it has no entry no_such_entry"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.entry);
    const TProgramModule m = OpenProgramModule(c.file, c.entry);
    if (c.error.empty()) {
      ASSERT_NE(m.Entry, nullptr) << m.Error;
      EXPECT_EQ(CallEntry(m), 42);
      Dl_info info{};
      ASSERT_TRUE(::dladdr(m.Entry, &info));
      EXPECT_EQ(std::string(info.dli_fname), dir + "copy.so");
    } else {
      EXPECT_EQ(m.Entry, nullptr);
      EXPECT_EQ(m.Handle, nullptr);
      EXPECT_NE(m.Error.find(c.error), std::string::npos) << m.Error;
    }
  }
}

}  // namespace
}  // namespace vx
