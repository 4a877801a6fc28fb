#pragma once
// SongSettings: the per-song settings block (7,824 bytes) kept as its exact
// byte image, with typed access at fixed offsets like MainOptions.
#include <array>
#include <cstdint>

namespace vx {

constexpr uint32_t kSongSettingsSize = 7824;

// The settings of audio edit window k (1..3).
constexpr uint32_t AudioEditSetting1(int k) { return 6416 + static_cast<uint32_t>(k) - 1; }
constexpr uint32_t AudioEditSetting2(int k) { return 6419 + static_cast<uint32_t>(k) - 1; }
// Byte: the take records only mixer moves (the Mixer's record button).
constexpr uint32_t kRecordOnlyMixerMoves = 6443;
// Audio harmonies (int32 track numbers, 0 = none): the output, input and
// melody tracks and the four MIDI harmony tracks.
constexpr uint32_t kHarmonyOutputTrack = 6448;
constexpr uint32_t kHarmonyInputTrack = 6452;
constexpr uint32_t kHarmonyMelodyTrack = 6456;
constexpr uint32_t kHarmonyMidiTracks = 6460;  // four entries

struct TSongSettingsRec {
  std::array<uint8_t, kSongSettingsSize> Bytes{};
  uint8_t GetByte(uint32_t off) const { return off < kSongSettingsSize ? Bytes[off] : 0; }
  void SetByte(uint32_t off, uint8_t v) {
    if (off < kSongSettingsSize) Bytes[off] = v;
  }
  int32_t GetInt32(uint32_t off) const;
  void SetInt32(uint32_t off, int32_t v);
};

extern TSongSettingsRec SongSettings;

// Zeroes the block and gives it its start values.
void SetSongSettingsDefaults(TSongSettingsRec& s);

}  // namespace vx
