#pragma once
// Tools 3 to 6: compression to a chosen format (3), rate, bits, stretch and
// pitch (4), WMA encoding (5) and one song of a batch compression (6), and the
// rate conversion the WMA encoders ask for.
#include <array>
#include <cstdint>
#include <string>

namespace vx::conv {

void RunTool3();
void CnvSRConvertAndSave();  // tool 4
void RunTool5();
void RunTool6();

// Converts the input to `rate` and `channels` at 16 bits when it differs;
// result is the input itself or a new file in the audio temp folder, which
// the caller deletes. False when the conversion failed.
bool WMASampleRateConvert(const std::string& input, int32_t rate, int32_t channels, std::string& result);

// "BatchCmpSettings.bin": the format of the first song of a batch.
constexpr int kBatchSettingsBytes = 560;
struct TBatchCompressSettings {
  std::array<uint8_t, 16> WMAWriterQualityGUID{};
  int32_t WMABitRate = 0;
  int32_t WMANumChannels = 0;
  int32_t WMASourceSampleRate = 0;
  std::array<uint8_t, 530> MP3_Big_WaveFormatEx{};
};
extern TBatchCompressSettings BatchCompressSettings;
std::array<uint8_t, kBatchSettingsBytes> BatchSettingsToBytes(const TBatchCompressSettings& s);
TBatchCompressSettings BatchSettingsFromBytes(const uint8_t* bytes, size_t size);
// True when the saved settings name a format for the method (MP3: the format
// block's channels and rate; WMA: channels and rate); a later song whose
// settings are missing or zero is then run as a first song.
bool BatchSettingsUsable(const TBatchCompressSettings& s, bool mp3);
std::string BatchSettingsFileName();

}  // namespace vx::conv
