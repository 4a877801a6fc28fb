// Writes the patch-name files a completed first start of the program leaves in
// its settings folder (the installed Patches.INI and the PATCHES.BIN compiled
// from it) into a folder of the build, from where the tests copy them into a
// fresh home. Run by the build.
//   make_first_start_settings <Patches.INI> <folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "settings/patch_names.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_first_start_settings <Patches.INI> <folder>\n");
    return 2;
  }
  const std::filesystem::path folder(argv[2]);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path text = folder / "Patches.INI";
  std::filesystem::copy_file(argv[1], text, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    std::fprintf(stderr, "make_first_start_settings: cannot copy %s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }
  return vx::CompilePatchText(text.string(), (folder / "PATCHES.BIN").string()) ? 0 : 1;
}
