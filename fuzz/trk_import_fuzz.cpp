// Arbitrary bytes as a generated-track file imported into a track at every
// resolution, with and without a lead-in, a part filter, a bar range and the
// re-laying of generator bars: the records land within the song's bounds.
#include <cstdint>
#include <string>

#include "fuzz_files.h"
#include "fuzz_song.h"

#include "accompaniment/trk_import.h"

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vx_fuzz::FuzzHome() + "part.TRK";
  if (size < 4) return 0;
  const uint8_t opts = data[0], lead = data[1], part = data[2], ppqIndex = data[3];
  static const int32_t kPPQs[] = {24, 96, 120, 480, 960, 7};
  vx_fuzz::FreshSong(kPPQs[ppqIndex % 6]);
  if (!vx_fuzz::WriteFuzzFile(path, data + 4, size - 4)) return 0;
  PartialGenerationFlag = opts & 1;
  BarRangeGeneration = opts & 2;
  RiffChooserMode = opts & 4;
  RiffSurveyPass = opts & 8;
  const int32_t maxTick = (opts & 16) ? Song.TempoVars->PPQ * 4 * 8 : (1 << 30);
  ImportTrkFile(path, 1 + (opts >> 5), (opts & 16) ? Song.TempoVars->PPQ * 4 : 0, 1 + lead % 4, maxTick, lead % 5,
                opts & 32, (part & 0x80) ? -1 : part);
  vx_fuzz::FreshSong();
  return 0;
}
