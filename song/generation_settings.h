#pragma once
// The per-song accompaniment generation block, 21 bytes as the song file
// carries them:
//   0 byte (not used by generation)     10 AllowVivopartsForSong
//   1 SongHasEnding                     11 AllowVivobeatsForSong
//   2 ChorusBegin (word, bar)           12 SpecificVivobeats
//   4 ChorusEnd (word, bar)             13 StylesChangePatchesForSong
//   6 LastAccompAudioTrack (int32)      14 SilentCountIn
//  15 shots-and-holds switch            16 its source MIDI track
//  17 SimpleDrumsForSong                18 SimpleArrangementForSong
//  19 AvoidVivopartTranspositions       20 IgnoreSlashRoots
#include <cstdint>

namespace vx {

constexpr int kSongGenerationSettingsSize = 21;

// Offsets of the block's byte switches.
namespace SongGen {
constexpr int SongHasEnding = 1;
constexpr int AllowVivopartsForSong = 10;
constexpr int AllowVivobeatsForSong = 11;
constexpr int SpecificVivobeats = 12;
constexpr int StylesChangePatchesForSong = 13;
constexpr int SilentCountIn = 14;
constexpr int ShotsAndHolds = 15;
constexpr int ShotsAndHoldsTrack = 16;
constexpr int SimpleDrumsForSong = 17;
constexpr int SimpleArrangementForSong = 18;
constexpr int AvoidVivopartTranspositions = 19;
constexpr int IgnoreSlashRoots = 20;
}  // namespace SongGen

struct TSongGenerationSettings {
  uint8_t Bytes[kSongGenerationSettingsSize];
  uint8_t Flag() const { return Bytes[0]; }
  void SetFlag(uint8_t v) { Bytes[0] = v; }
  bool Switch(int offset) const { return Bytes[offset] != 0; }
  void SetSwitch(int offset, bool on) { Bytes[offset] = on ? 1 : 0; }
  // Chorus bars are words: a bar past 65,535 is kept as 65,535.
  int32_t ChorusBeginBar() const;
  int32_t ChorusEndBar() const;
  void SetChorusBeginBar(int32_t bar);
  void SetChorusEndBar(int32_t bar);
  int32_t LastAccompAudioTrack() const;
  void SetLastAccompAudioTrack(int32_t track);
};
extern TSongGenerationSettings SongGenerationSettings;

void SetSongGenerationDefaults();
// A block written when the chorus bars were kept as 32-bit values at bytes 2
// and 6 has a zero end word and the end bar at byte 6: its bars are moved to
// their words and the last audio track is cleared. True when it was such a
// block.
bool RepairOldChorusLayout(TSongGenerationSettings& s);
// Lead-in bars: the negated bar-number offset when negative, at most 2; else 0.
int32_t LeadInBarCount(int16_t barNumberOffset);

}  // namespace vx
