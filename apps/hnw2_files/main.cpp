// Lays out the accompaniment program's folder at build time: each style text
// compiled into its ".STY" file under STYLES/, the soloist table DEFAULT.SOL,
// the harmony table DEFAULT.HAR and VPExtra.bin.
//
//   make_hnw2_files <HN folder> <style texts folder>
#include <algorithm>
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

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The libraries beside the program: audio drum styles ("Drums/"), Vivoparts
// with their loops ("Vivoparts/"), Selfparts, the style list of the style
// chooser ("HNW_Sty.LSW"), the band-style list of the style pop-up
// ("Vivosets.txt") and the style-patch table ("StylePatches.bin").
bool WriteLibraries(const fs::path& folder) {
  struct TDrumStyle {
    const char* Name;
    int Tempo;
    const char* Memo;
  };
  const TDrumStyle drums[] = {
      {"Rock Straight", 120, "Straight eighths on a closed hi-hat, backbeat snare."},
      {"Funk Shuffle", 100, "Shuffled sixteenths with ghost notes."},
      {"Jazz Brushes", 140, "Brushes on the snare, feathered kick."},
      {"Bossa Nova", 132, "Cross-stick clave, soft kick on one and three."},
      {"Ballad Brushes", 72, "Slow brush sweeps, rim on four."},
  };
  std::error_code ec;
  for (const TDrumStyle& d : drums) {
    fs::create_directories(folder / "Drums" / d.Name, ec);
    if (!Write(folder / "Drums" / d.Name / "Style.txt",
               Text("Tempo=" + std::to_string(d.Tempo) + "\nMemo=" + d.Memo + "\n")))
      return false;
  }
  for (const char* v : {"361 Acoustic Strum", "362 Nylon Picking", "363 Funk Guitar", "364 String Section"}) {
    fs::create_directories(folder / "Vivoparts" / v, ec);
    if (!Write(folder / "Vivoparts" / v / "Style.txt", Text(std::string("Memo=") + (v + 4) + "\n"))) return false;
  }
  for (const char* l : {"Shaker Loop", "Conga Loop"}) {
    fs::create_directories(folder / "Vivoparts" / "loops" / l, ec);
    if (!Write(folder / "Vivoparts" / "loops" / l / "Style.txt", Text("Tempo=100\n"))) return false;
  }
  for (const char* sp : {"Jazz", "Latin"}) {
    fs::create_directories(folder / "Selfparts" / sp, ec);
    if (!Write(folder / "Selfparts" / sp / "Options.txt", Text("Tempo=110\n"))) return false;
  }
  // The style list: a line per style file.
  std::string list;
  std::vector<std::string> styles;
  for (const auto& e : fs::directory_iterator(folder / "STYLES", ec)) styles.push_back(e.path().filename().string());
  std::sort(styles.begin(), styles.end());
  for (const std::string& s : styles) list += s + "\n";
  // The band-style list: groups of styles ($$ opens, $$END closes).
  const std::string vivosets =
      "Styles by band\n"
      "$$Pop and Rock\n"
      "BRISKSTD$Brisk Pop\n"
      "BALLAD16$16th Ballad\n"
      "$$END\n"
      "$$Jazz\n"
      "SWING$Medium Swing\n"
      "SHUFFLE$Blues Shuffle\n"
      "BOSSA$Bossa Nova\n"
      "$$END\n"
      "----------------------------------------\n"
      "$$Country and Waltz\n"
      "TWOBEAT$Country Two-Beat\n"
      "WALTZ$Waltz\n"
      "BALLAD68$6/8 Ballad\n"
      "$$END\n";
  // The style-patch table: 207-byte records, the style file name at 0
  // (length byte), the audio drum style at 13, six part numbers at 143.
  const std::pair<const char*, const char*> patches[] = {
      {"BRISKSTD.STY", "Rock Straight"}, {"BALLAD16.STY", "Ballad Brushes"}, {"SWING.STY", "Jazz Brushes"},
      {"SHUFFLE.STY", "Funk Shuffle"},   {"BOSSA.STY", "Bossa Nova"},        {"TWOBEAT.STY", ""},
      {"WALTZ.STY", ""},                 {"BALLAD68.STY", ""},
  };
  std::vector<uint8_t> table(std::size(patches) * 207, 0);
  for (size_t i = 0; i < std::size(patches); ++i) {
    const size_t at = i * 207;
    const std::string name = patches[i].first, drum = patches[i].second;
    table[at] = static_cast<uint8_t>(name.size());
    Put(table, at + 1, name, 13);
    table[at + 13] = static_cast<uint8_t>(drum.size());
    Put(table, at + 14, drum, 129);
  }
  return Write(folder / "HNW_Sty.LSW", Text(list)) && Write(folder / "Vivosets.txt", Text(vivosets)) &&
         Write(folder / "STYLES" / "StylePatches.bin", table);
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
  return WriteLibraries(folder) ? 0 : 1;
}
