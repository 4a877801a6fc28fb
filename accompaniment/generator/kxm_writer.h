#pragma once
// Writes a song file of the accompaniment program (".KXM" family) in the
// layout the song-file reader reads: the packed header block, the melody and
// soloist tables, one chunk per generated part, the memo chunk, the trailer.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <utility>

#include "accompaniment/trk_file.h"

namespace vx::gen {

struct TKxmSong {
  std::string Title;
  int Key = 1;  // key table index
  int Tempo = 120;
  int StyleNumber = 0;
  std::string StyleName;  // "BRISKSTD.STY"
  int Bars = 0;           // source bars 1..255
  // Per source bar (index 0 unused): quarter beats (0 = as the style),
  // chord codes of beats 1-4 (0 = none), part marker, tempo (0 = none), key
  // change (key index, 0 = none).
  std::vector<int> BarBeats, PartMarker, BarTempo, KeyChange;
  std::vector<std::array<uint16_t, 4>> Chords;
  int ChorusFirst = 1, ChorusLast = 1, ChorusCount = 1;
  bool Ending = true;
  std::vector<TTrkRecord> Melody, Soloist;  // song time at 120 ticks per quarter
  std::vector<TTrkRecord> Parts[5];         // bass, drums, piano, guitar, strings
  std::string Memo;
  // The audio drum style record the song carries (26,320 bytes; empty: none).
  std::vector<uint8_t> DrumSettings;
  // The lyric table: texts at song times (120 ticks per quarter).
  std::vector<std::pair<int32_t, std::string>> Lyrics;
  // Instrument preset names of parts 1..7, six characters at most (none
  // written when all are empty).
  std::array<std::string, 7> PresetNames;
  // Programs of the parts from 1 (bass, drums, piano, guitar, strings,
  // melody, soloist ...); 0 = the style's own.
  std::array<uint8_t, 10> Patches{};

  void Resize(int bars);
};

std::vector<uint8_t> BuildKxmFile(const TKxmSong& song, std::string& error);
// False with a reason; the file is written beside the target and renamed.
bool WriteKxmFile(const std::string& path, const TKxmSong& song, std::string& error);

}  // namespace vx::gen
