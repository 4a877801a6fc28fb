#pragma once
// MPEG-4 audio (.mp4, .m4a) to and from WAV through the media library's AAC
// encoder and decoder. The logic half: the converter calls and the cached
// check; the program's calls with their alerts are in mp4_routines.h.
#include <cstdint>
#include <string>

namespace vx {

struct TMp4ConversionVars {
  // -1 not yet checked, 0 unusable, 1 usable; checked once per run.
  int32_t QuickTimeVersionState = -1;
  int32_t QuickTimeMajor = -1, QuickTimeMinor = -1, QuickTimeRelease = -1;
};
extern TMp4ConversionVars Mp4ConversionVars;

// The library's version (the codec library's major, minor and micro
// numbers); 0 when the AAC encoder, its decoder and the MP4 writer are all
// present, else -1.
int32_t QTVersion(int32_t& major, int32_t& minor, int32_t& release);
// Converts Source to Dest: "mpg4" writes AAC in MP4 (an ".m4a" name gets the
// M4A brand), "WAVE" writes a 16-bit PCM WAV. 0 or a negative error number.
// Paths pass whole.
int32_t QTAudioConversionA(const std::string& source, const std::string& dest, const std::string& formatCode);

bool CheckQuickTimeVersion();
bool RunQTConversionToMP4(const std::string& Source, const std::string& Dest);
bool GetQuickTimeVersionText(std::string& Text);
bool GetQuickTimeVersionStatus(std::string& Text);
// Forgets the cached check (program start-up and tests).
void ResetQuickTimeVersionState();

}  // namespace vx
