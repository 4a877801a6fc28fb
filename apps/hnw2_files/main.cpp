// Lays out the accompaniment program's folder at build time: each style text
// compiled into its ".STY" file under STYLES/, the soloist table DEFAULT.SOL,
// the harmony table DEFAULT.HAR and VPExtra.bin.
//
//   make_hnw2_files <HN folder> <style texts folder>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "accompaniment/generator/style.h"
#include "accompaniment/trk_file.h"

namespace fs = std::filesystem;
using namespace vx;

namespace {

struct TSoloist {
  const char* Description;
  const char* Display;
  const char* File;
};

constexpr TSoloist kSoloists[] = {
    {"Tenor Sax^^ Jazz", "Tenor Sax Jazz", "TENORJZ.SOL"},
    {"Alto Sax^^ Pop", "Alto Sax Pop", "ALTOPOP.SOL"},
    {"Jazz%%Guitar^^ Swing", "Jazz Guitar Swing", "JAZZGTR.SOL"},
    {"Piano^^ Ballad", "Piano Ballad", "PIANOBAL.SOL"},
    {"Flute^^ Bossa", "Flute Bossa", "FLUTEBOS.SOL"},
    {"Trumpet^^ Swing", "Trumpet Swing", "TRUMPSW.SOL"},
};

constexpr const char* kHarmonies[] = {"", "Duet", "Close Trio", "Open Trio", "Strings Pad", "Brass Section"};

void Put(std::vector<uint8_t>& b, size_t at, const std::string& text, size_t max) {
  for (size_t i = 0; i < text.size() && i + 1 < max; ++i) b[at + i] = static_cast<uint8_t>(text[i]);
}

bool Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  if (!WriteFileAtomically(path.string(), bytes)) {
    std::fprintf(stderr, "%s: cannot be written\n", path.string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_hnw2_files <HN folder> <style texts folder>\n");
    return 2;
  }
  const fs::path folder = argv[1], texts = argv[2];
  std::error_code ec;
  fs::create_directories(folder / "STYLES", ec);
  int styles = 0;
  for (const auto& e : fs::directory_iterator(texts, ec)) {
    if (e.path().extension() != ".txt") continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gen::TStyle style;
    std::string error;
    if (!gen::ParseStyleText(text, style, error)) {
      std::fprintf(stderr, "%s: %s\n", e.path().string().c_str(), error.c_str());
      return 1;
    }
    if (!Write(folder / "STYLES" / (style.Name + ".STY"), gen::CompileStyle(text))) return 1;
    ++styles;
  }
  if (styles == 0) {
    std::fprintf(stderr, "%s: no style texts\n", texts.string().c_str());
    return 1;
  }
  std::vector<uint8_t> sol(3000 * 248, 0);
  for (size_t i = 0; i < std::size(kSoloists); ++i) {
    const size_t at = (i + 1) * 248;
    Put(sol, at, kSoloists[i].Description, 100);
    Put(sol, at + 100, kSoloists[i].Display, 30);
    Put(sol, at + 130, kSoloists[i].File, 14);
  }
  std::vector<uint8_t> har(256 * 251, 0);
  for (size_t i = 1; i < std::size(kHarmonies); ++i) Put(har, i * 251, kHarmonies[i], 31);
  std::vector<uint8_t> extra = {'V', 'P', 'X', '1', 0, 0, 0, 0};
  if (!Write(folder / "DEFAULT.SOL", sol) || !Write(folder / "DEFAULT.HAR", har) || !Write(folder / "VPExtra.bin", extra))
    return 1;
  return 0;
}
