// A beat-map source as the stretcher loads it: arbitrary bytes as the WAV and,
// when the first byte asks, its first 288 bytes as the ".bt1" sidecar beside
// it (the rest the WAV), loaded at a tempo and grid the first byte picks.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_files.h"

#include "audio/beatmap/beatmap_stretch.h"

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string wav = vx_fuzz::FuzzHome() + "source.wav";
  static const std::string side = SidecarName(wav, ".bt1");
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  ++data;
  --size;
  std::remove(side.c_str());
  if ((flags & 1) && size >= size_t(kSidecarBytes)) {
    if (!vx_fuzz::WriteFuzzFile(side, data, size_t(kSidecarBytes))) return 0;
    data += kSidecarBytes;
    size -= size_t(kSidecarBytes);
  }
  if (!vx_fuzz::WriteFuzzFile(wav, data, size)) return 0;
  static const double kTempos[] = {120, 60, 97.5, 240, 0.5};
  static const int32_t kPPQs[] = {480, 1200, 96, 7};
  // One stretcher for the run, as a track keeps its own across loads (making
  // one per input cost more than the load).
  static TBeatMapStretch* const stretch = new TBeatMapStretch();
  const double tempo = kTempos[(flags >> 1) % 5];
  const int32_t ppq = kPPQs[(flags >> 4) % 4];
  stretch->ReadAndParseInWAVFile(wav, 0, tempo, ppq, (flags & 64) ? ppq / 2 : 0, ppq * (3 + (flags >> 7)),
                                (flags >> 3) & 1, flags & 32);
  return 0;
}
