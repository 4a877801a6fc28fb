#pragma once
// The program's calls for compressed audio: decode a file to WAV, load the
// audio of a ".wma" or ".mp3" beside a WAV name into memory, and encode a WAV
// as WMA. Progress goes to the second bar of the shared two-level progress
// form; encoding without a bar reports in flash messages.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

bool DecodeToWave(const std::string& Source, const std::string& Dest);
bool DecodeCompressedToMemory(const std::string& Source, const std::string& Dest, std::vector<int16_t>& PSrcAudio,
                              std::vector<uint8_t>& PSrcWaveFormat, uint32_t& SrcAudioDataSizeBytes,
                              uint32_t PartialLoadSampOffset, uint32_t PartialLoadNumSamps, bool AlsoSaveWavFile);
bool EncodeWaveToWMA(const std::string& Source, const std::string& Dest, int32_t QualityIndex, bool ShowProgressBar,
                     const std::string& Title, const std::string& Author, const std::string& Description,
                     const std::string& Copyright);

}  // namespace vx
