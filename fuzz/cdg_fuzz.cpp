// Arbitrary bytes as a karaoke graphics file (".CDG") beside a song's audio:
// found, decoded in step with a song position that runs forward, jumps back
// and runs to the end, the dirty rectangle taken after each step.
#include <cstdint>
#include <string>

#include "fuzz_files.h"

#include "views/performance/cdg_decoder.h"

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = vx_fuzz::FuzzHome();
  if (!vx_fuzz::WriteFuzzFile(folder + "song.cdg", data, size)) return 0;
  TCdgPlayer player;
  if (!player.Open(CdgFileBeside(folder + "song.mp3"))) return 0;
  const double packets = double(size / kCdgPacketSize);
  const double end = packets * 1000.0 / kCdgPacketsPerSecond + 1;
  for (double ms : {end / 3, end / 2, end / 4, end}) {
    player.Advance(ms);
    const TCdgRect r = player.Decoder.TakeDirty();
    (void)r;
  }
  player.Close();
  return 0;
}
