// Arbitrary bytes as the effect tool's request "INPUT.TXT" and as the wave it
// reads: each group of the request reads that wave from its offset and frame
// range (the request's own file names are not followed) and gets its tool.
#include <cstdint>
#include <string>

#include "fuzz_files.h"

#include "audio/processing/fx_tools/fx_effects.h"
#include "audio/processing/fx_tools/fx_exchange.h"
#include "audio/processing/fx_tools/fx_wave.h"

using namespace vx::fx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = vx_fuzz::FuzzHome();
  if (!vx_fuzz::WriteFuzzFile(folder + "INPUT.TXT", data, size)) return 0;
  TFxRequest request;
  std::string error;
  if (!ReadFxRequest(folder + "INPUT.TXT", request, error)) return 0;
  int groups = 0;
  for (const TFxGroup& g : request.Groups) {
    if (++groups > 4) break;
    TPcm pcm;
    if (!ReadPcmWave(folder + "INPUT.TXT", g.FileOffset, g.StartFrame, g.EndFrame, pcm, error)) continue;
    if (pcm.Samples.size() <= 1 << 20) ApplyFx(request.Tool, pcm, g.AppendMaxMS % 2000);
  }
  return 0;
}
