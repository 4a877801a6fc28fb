// Feeds arbitrary bytes to the accompaniment song reader: it must refuse or
// read them within their bounds, and a song it reads must expand.
#include <cstdint>
#include <string>
#include <vector>

#include "songfiles/accomp_song.h"

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  TAccompSongRecord song;
  std::string error;
  if (ParseAccompanimentSong(bytes, "fuzz.KXM", song, error)) {
    ExpandSongForm(song);
    BuildChordSequence(song);
    TransposeSongChords(song, 1, 255, 5);
  }
  return 0;
}
