#include "accompaniment/generated_audio.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace vx {

int16_t BarVolumeTable[kBarVolumeRows][kBarVolumeColumns];

std::string GeneratedAudioKey(const std::string& file) {
  const size_t slash = file.find_last_of("/\\");
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

int GeneratedAudioPartOfKey(const std::string& key) {
  static const char* kKeys[] = {"VivoHNBass_WI",    "VivoHNDrums_WI", "VivoHNPiano_WI",  "VivoHNGuitar_WI",
                                "VivoHNStrings_WI", "VivoHNMelody_WI", "VivoHNSoloist_WI"};
  std::string upper = key;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper == "VBA") return 0;
  for (int p = 0; p < 7; ++p)
    if (key == kKeys[p]) return p + 1;
  return -1;
}

bool LoadBarVolumeTable(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes(sizeof BarVolumeTable);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const size_t got = static_cast<size_t>(in.gcount());
  std::memcpy(BarVolumeTable, bytes.data(), got - got % 2);
  return got == bytes.size();
}

int VolumeCodeToDB(int16_t v) {
  if (v == 0) return 0;
  const double db = v < 0 ? v * 0.4724409 : v / 21.17;
  return static_cast<int>(std::nearbyint(db));
}

}  // namespace vx
