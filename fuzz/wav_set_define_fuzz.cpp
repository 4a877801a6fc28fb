// Arbitrary text as a WAV set's definition file ("Define.txt", or the
// language file "Define.TX" + letter) applied to a song of one or of several
// tracks for recording AB012.WAV of the set.
#include <cstdint>
#include <string>

#include "fuzz_files.h"
#include "fuzz_song.h"

#include "editing/audio_tools/tool_catalogue.h"
#include "editing/audio_tools/wav_set_define.h"
#include "song/event_list.h"

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = vx_fuzz::FuzzHome();
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  ToolCatalogueVars.ToolLanguageCode = (flags & 1) ? 4 : 0;
  if (!vx_fuzz::WriteFuzzFile(folder + ((flags & 1) ? "Define.TXD" : "Define.txt"), data + 1, size - 1)) return 0;
  vx_fuzz::FreshSong(480);
  const int tracks = 1 + (flags >> 1) % 60;
  for (int t = 1; t <= tracks && t <= kTrackSlotCount; ++t) InsertEvent(t, 0x90, 60, 90, 0, 10, false);
  ImportWavWithDefine(folder + ((flags & 2) ? "ab012.wav" : "AB012.WAV"));
  vx_fuzz::FreshSong();
  return 0;
}
