// Writes the files a completed first start of the program leaves in its
// settings folder (the installed Patches.INI and the PATCHES.BIN compiled
// from it; the configuration file with the accompaniment folders the folders
// dialog was answered with, those of the generator beside the program) into a
// folder of the build, from where the tests copy them into a fresh home. Run
// by the build.
//   make_first_start_settings <Patches.INI> <folder> <generator folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/config_file.h"
#include "settings/main_options.h"
#include "settings/patch_names.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_first_start_settings <Patches.INI> <folder> <generator folder>\n");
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
  if (!vx::CompilePatchText(text.string(), (folder / "PATCHES.BIN").string())) return 1;
  // The options of a fresh start with the folders the dialog showed and OK kept.
  vx::SetConfigDefaults();
  const std::string hn = std::filesystem::path(argv[3]).lexically_normal().string() + "/";
  vx::MainOptions.SetShortString(vx::MainOpt::GeneratorFolder, 255, hn);
  vx::MainOptions.SetShortString(vx::MainOpt::DrumsFolder, 255, hn + "Drums/");
  vx::MainOptions.SetShortString(vx::MainOpt::VivopartsFolder, 255, hn + "Vivoparts/");
  std::ofstream out(folder / vx::GetConfigFileName(), std::ios::binary | std::ios::trunc);
  out << vx::BuildConfigImage();
  return out.good() ? 0 : 1;
}
