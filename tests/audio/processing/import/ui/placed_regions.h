#pragma once
// What the importer placed on the tracks: slot, tick, mode and file of each
// region insertion, in order.
#include <string>
#include <vector>

#include "audio/processing/import/audio_import.h"
#include "platform/paths.h"

namespace vx::test {

struct TPlacedRegion {
  int32_t Tick, Mode, Track;
  std::string File;
};

inline std::vector<TPlacedRegion>& PlacedList() {
  static std::vector<TPlacedRegion> list;
  return list;
}

// Records each insertion the importer asks for.
inline void WatchPlacedRegions() {
  PlacedList().clear();
  AudioImportHooks.InsertWaveFileIntoTrack = [](int32_t tick, int32_t mode, int32_t track, const std::string& file,
                                                bool, bool, int32_t, bool) {
    PlacedList().push_back({tick, mode, track, file});
  };
  AudioImportHooks.NewTempWaveFileName = [] {
    static int n = 0;
    return AudioTempFolderPath() + "#" + std::to_string(++n) + ".WAV";
  };
}
inline void ForgetPlacedRegions() { PlacedList().clear(); }
inline std::vector<TPlacedRegion> PlacedRegions() { return PlacedList(); }

}  // namespace vx::test
