#pragma once
// The codec routines the tools call: compressed sources decoded to PCM WAV,
// PCM compressed to the chosen format, CD tracks ripped, WMA encoded. They
// come with the codecs of the converter; until then each reports that no
// codec is available, and the tools end as they do on a computer without one.
#include <cstdint>
#include <string>

namespace vx::conv {

bool ACMSignIn();
void ACMSignOut();
bool MakeTmpConvert(const std::string& source, const std::string& tempWav);
bool MakeMP3Convert(const std::string& source, const std::string& tempWav);
bool ConvertWMAOrMP3ToWav(const std::string& source, const std::string& tempWav);
int32_t RipCDTrack(const std::string& track, const std::string& tempWav);
bool ConvertToWMA(const std::string& source, const std::string& dest);
bool BatchConvertToWMA(const std::string& source, const std::string& dest);
// The format choice of tools 3 and 6; false when none was chosen. The chosen
// format's tag, channels, rate and bits fill the target of the PCM stage.
struct TTargetFormat {
  uint16_t FormatTag = 1;
  int32_t Channels = 2;
  int32_t SampleRate = 44100;
  int32_t Bits = 16;
  uint8_t Block[32] = {};  // the first bytes of the chosen format block
};
bool RunSaveDialog(TTargetFormat& format);
bool BatchRunSaveDialog(TTargetFormat& format);
void SetMP3BatchOutputDefault(const uint8_t* savedFormat, TTargetFormat& format);
bool QueryDirectConvert(const std::string& source);
bool ConvertTmpToFinal(const std::string& source, const std::string& dest);

}  // namespace vx::conv
