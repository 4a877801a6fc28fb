/*
 * Works out the names, bar positions and settings text needed to save a Selfpart, going to disk
 * only to test whether a name is taken and to write the two settings files. The functions share no
 * state, so they can be called in any order.
 */
#include "editing/audio_tools/selfpart_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "song/meter_map.h"

namespace vx {

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

}  // namespace

std::string MakeNumberedFileName(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  // A dot counts only behind the last slash: "a.b/take" has no extension.
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string base = hasExt ? name.substr(0, dot) : name;
  const std::string ext = hasExt ? name.substr(dot + 1, 3) : std::string();
  for (int n = 0; n < 1000000; ++n) {
    const std::string candidate = base + "_" + std::to_string(n) + "." + ext;
    if (!Exists(candidate)) return candidate;
  }
  return name;
}

int32_t SnapTickToNearestBar(int32_t tick) {
  tick = std::max(tick, 0);
  const int32_t bar = TickToMeasure(tick);
  const int32_t s = MeasureToTick(bar), e = MeasureToTick(bar + 1);
  // For a bar from 1920 to 3840, tick 2880 is a tie and gives 1920, while 2881 gives 3840.
  return e - tick < tick - s ? e : s;
}

int32_t SelfpartFolderRefusal(const std::string& answer, const std::string& selfpartsFolder) {
  if (Lower(answer).find("selfparts") == std::string::npos) return 6100;
  // Both sides get a closing slash and lower case first, so neither difference lets the Selfparts
  // folder itself through.
  if (Lower(WithSlash(answer)) == Lower(WithSlash(selfpartsFolder))) return 6101;
  return 0;
}

std::string SelfpartNameOfFolder(const std::string& folder) {
  const std::string key = "/selfparts/";
  const size_t p = Lower(folder).find(key);
  if (p == std::string::npos) return std::string();
  // Lowering keeps every byte in its place, so the position found also fits the original text and
  // the name keeps its case: "/data/Selfparts/Bass/" gives "Bass".
  std::string name = folder.substr(p + key.size());
  while (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

std::vector<std::string> SelfpartSettingsLines(double tempo, bool drums, bool waltz, bool ending) {
  return {"Tempo=" + std::to_string(std::lround(tempo)), std::string("Drums=") + (drums ? "true" : "false"),
          std::string("ThisIsWaltz=") + (waltz ? "true" : "false"), "Feel=Even",
          std::string("Ending=") + (ending ? "true" : "false")};
}

bool WriteSelfpartSettings(const std::string& folder, const std::vector<std::string>& lines) {
  bool ok = true;
  for (const char* name : {"Info.txt", "Options.txt"}) {
    std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) out << l << "\r\n";
    // A failure with the first file is remembered, but the second is still written.
    ok = ok && out.good();
  }
  return ok;
}

}  // namespace vx
