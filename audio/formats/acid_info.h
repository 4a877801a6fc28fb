#pragma once
// Loop information in a WAV file's "acid" chunk: tempo, meter, number of
// beats, root note and the one-shot or stretch flags; the audio is padded or
// shortened to a whole number of beats. The file is rewritten through a
// scrap copy beside it that replaces it only once complete.
#include <cstdint>
#include <string>

namespace vx {

// 0 on success; -1 the file is missing or not a WAV chunk list; -2 it cannot
// be written; -3 its acid chunk is not 24 bytes; -4 the padding failed.
// Beats <= 0 (unless OneShot) are computed from the length and tempo: a
// negative value rounds, 0 rounds up; the beats written are |Beats|.
int32_t WriteWavLoopInfo(const std::string& fileName, int32_t& beats, int32_t rootNote, float tempo,
                         uint8_t numerator, uint8_t denominator, bool oneShot, bool rootNoteSet);

// The file's acid chunk as read back; false when it has none.
struct TAcidInfo {
  uint32_t Flags = 0;
  uint16_t RootNote = 0;
  uint32_t Beats = 0;
  uint16_t Numerator = 0, Denominator = 0;
  float Tempo = 0;
};
bool ReadWavAcidInfo(const std::string& fileName, TAcidInfo& info);

}  // namespace vx
