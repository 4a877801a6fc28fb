#pragma once
// The harmony engine's own WAV file access: 34 numbered slots, PCM samples
// converted to and from floats, up to four channels de-interleaved. A created
// file is written beside its target under a temporary name and takes the
// target's place when it is finished or closed, so an earlier file of that
// name stays whole until the new one is complete.
#include <cstdint>
#include <string>

namespace vx {

constexpr int32_t kWavSlots = 34;

struct THarmonyWavStream {
  int32_t Mode = 0;  // 2 = opened and described
  int32_t Channels = 0;
  int32_t SampleRate = 0;
  int32_t BitsPerSample = 0;
  int32_t BytesPerSample = 0;
  int32_t FileSize = 0;
  int32_t DataOffset = 0;
  int32_t Frames = 0;
  std::string FileName;
};

// Only names ending in ".wav" (any case) are opened. The file must be a PCM
// RIFF WAVE file with a format chunk of at least 16 bytes and a data chunk;
// it is left at its first sample.
bool OpenWavForReading(int32_t slot, const std::string& fileName, bool writable, THarmonyWavStream& desc);
// Creates the file (replacing any of that name once finished) with the
// template's description under the new name.
bool CreateWav(int32_t slot, const std::string& fileName, const THarmonyWavStream& templ, THarmonyWavStream& desc);
// A 44-byte canonical header with both sizes 0; the data offset becomes 44.
bool WriteWavHeader(int32_t slot, THarmonyWavStream& desc);
// Up to count frames into up to four channel buffers (8-, 16-, 24- and 32-bit
// samples converted); the frames read, -1 on a short read or an undescribed
// stream, -2 when the slot is positioned by byte.
int32_t ReadWavFrames(int32_t slot, int32_t count, const THarmonyWavStream& desc, float* const channels[4],
                      uint8_t* scratch);
// count frames from the channel buffers (8, 16, 24 or 32 bits, clamped and
// truncated toward zero); count, -1 on a short write, -2 undescribed.
int32_t WriteWavFrames(int32_t slot, int32_t count, const THarmonyWavStream& desc, const float* const channels[4]);
bool SeekWavFrame(int32_t slot, int32_t frame, const THarmonyWavStream& desc);
bool SeekWavByte(int32_t slot, int64_t offset);
int32_t WriteWavBytes(int32_t slot, int32_t count, const void* data);
// Completes the RIFF and data sizes (a frame count below 0 keeps the data
// size), fixes a LIST chunk after the data, closes the file and frees the
// slot; false when a size could not be written.
bool FinishWav(int32_t slot, THarmonyWavStream& desc, int32_t frames);
// Closes the file and frees the slot.
void CloseWav(int32_t slot);
bool WavSlotInUse(int32_t slot);

}  // namespace vx
