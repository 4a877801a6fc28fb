/*
 * Answers each codec request with failure, false or, from the CD rip, -1, and leaves paths and
 * formats untouched; the one routine that does work fills in a format block.
 */
#include "audio/processing/converter/codec_calls.h"

#include <cstring>

namespace vx::conv {

bool ACMSignIn() { return false; }
void ACMSignOut() {}
bool MakeTmpConvert(const std::string&, const std::string&) { return false; }
bool MakeMP3Convert(const std::string&, const std::string&) { return false; }
bool ConvertWMAOrMP3ToWav(const std::string&, const std::string&) { return false; }
int32_t RipCDTrack(const std::string&, const std::string&) { return -1; }
bool ConvertToWMA(const std::string&, const std::string&) { return false; }
bool BatchConvertToWMA(const std::string&, const std::string&) { return false; }
bool RunSaveDialog(TTargetFormat&) { return false; }
bool BatchRunSaveDialog(TTargetFormat&) { return false; }

void SetMP3BatchOutputDefault(const uint8_t* savedFormat, TTargetFormat& format) {
  // Copies 32 bytes, the size of Block, so savedFormat must hold at least that many; tag,
  // channels, rate and bits stay unchanged.
  std::memcpy(format.Block, savedFormat, sizeof format.Block);
}

bool QueryDirectConvert(const std::string&) { return false; }
bool ConvertTmpToFinal(const std::string&, const std::string&) { return false; }

}  // namespace vx::conv
