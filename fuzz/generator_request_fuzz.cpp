// Arbitrary text as the request "HNInput.Txt", run by the accompaniment
// program as it runs one: read, planned against a style of its folder,
// generated and answered. The process works inside its private folder, and
// inputs naming a folder ('/' or '\') are left out, so that the song file and
// track files a request may write stay in it.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_files.h"

#include "accompaniment/generator/request_run.h"
#include "accompaniment/generator/style.h"

namespace {

const char kStyle[] =
    "Name=BRISKSTD\nTitle=Brisk Pop\nBeats=4\nSteps=2\nFeel=straight\n"
    "Kick=   x . . . x x . .\nSnare=  . . a . . . a .\nHiHat=  x x x x x x x x\n"
    "Bass=   R . . R F . A .\nPiano=  x - . x - . x -\nGuitar= . x . x . x . x\n"
    "Strings=pad\nPatches=34,1,1,26,49\n";

bool Init() {
  const std::string home = vx_fuzz::FuzzHome();
  std::filesystem::create_directories(home + "HN/STYLES");
  std::filesystem::create_directories(home + "DATA");
  const std::vector<uint8_t> sty = vx::gen::CompileStyle(kStyle);
  vx_fuzz::WriteFuzzFile(home + "HN/STYLES/BRISKSTD.STY", sty.data(), sty.size());
  return ::chdir(home.c_str()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Init();
  if (!ready) return 0;
  for (size_t i = 0; i < size; ++i)
    if (data[i] == '/' || data[i] == '\\') return 0;
  const std::string exchange = vx_fuzz::FuzzHome() + "DATA/";
  if (!vx_fuzz::WriteFuzzFile(exchange + "HNInput.Txt", data, size)) return 0;
  vx::gen::RunRequest(exchange, vx_fuzz::FuzzHome() + "HN/", 7);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(exchange, ec)) std::filesystem::remove(e.path(), ec);
  return 0;
}
