// Wave-instruction files (858,717 bytes, too large for one input): a zero
// record whose riff count and riffs the input patches anywhere, read and
// checked, then fitted to a song of 16 bars with and without the song's own
// bar starts.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_files.h"

#include "audio/beatmap/wave_instructions.h"

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vx_fuzz::FuzzHome() + "PART_WI.BIN";
  if (size < 2) return 0;
  // Buffers kept for the run: fresh ones of this size cost more than the read.
  static std::vector<uint8_t> record;
  static TWAVInstructions w;
  record.assign(size_t(kWavInstructionsBytes), 0);
  // The riff count (int32 at 256) from the first byte, so most inputs hold riffs.
  record[256] = data[0] % 9;
  for (int i = 0; i < record[256]; ++i) {
    record[size_t(kRiffInstructionsOffset + kRiffInstructionBytes * i)] = 1;
    record[size_t(kRiffInstructionsOffset + kRiffInstructionBytes * i + 1)] = 'A';
  }
  vx_fuzz::ApplyPatches(record, data + 2, size - 2);
  if (data[1] & 1) record.resize(record.size() - 1 - data[1]);
  if (!vx_fuzz::WriteFuzzFile(path, record.data(), record.size())) return 0;
  std::string error;
  if (!ReadWaveInstructionsFile(path, w, error)) return 0;
  std::vector<int32_t> bars;
  if (data[1] & 2)
    for (int b = 0; b < 17; ++b) bars.push_back(b * 3600 + (b > 4 ? 1200 : 0));
  FitRiffInstructionsToSong(w, -4800 + 1200 * (data[1] >> 4), 16 * 4800, bars);
  return 0;
}
