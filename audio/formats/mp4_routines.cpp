/*
 * Wraps the MPEG-4 conversions with messages for the user. Conversion to MP4 stops early when the
 * source or the codecs are absent, whereas conversion to WAV only warns and then tries anyway.
 */
#include "audio/formats/mp4_routines.h"

#include <filesystem>

#include "audio/formats/mp4_conversion.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"

namespace vx {

bool ConvertToMP4WithQuickTime(const std::string& Source, const std::string& Dest, bool DeleteSource) {
  std::error_code ec;
  if (!std::filesystem::exists(Source, ec)) {
    ShowFlashMessage(20000, PS(5366) + " " + Source + " " + PS(5367));
    return false;
  }
  if (!CheckQuickTimeVersion()) {
    ShowFlashMessage(20000, PS(5361));
    return false;
  }
  ShowFlashMessage(10000, PS(5368) + " : " + Dest);
  if (RunQTConversionToMP4(Source, Dest)) {
    // Deletion comes only after a successful conversion; its error is ignored, so a source that
    // cannot be removed still returns true.
    if (DeleteSource) std::filesystem::remove(Source, ec);
    ShowFlashMessage(10000, Dest + " " + PS(5357));
    return true;
  }
  ShowFlashMessage(10000, PS(5359) + " " + Source + " " + PS(5339) + " " + Dest + " " + PS(5360));
  return false;
}

bool ConvertToWAVWithQuickTime(const std::string& Source, const std::string& Dest) {
  std::string text;
  if (!GetQuickTimeVersionStatus(text)) {
    ShowFlashMessage(20000, text.empty() ? PS(5361) : text);
    // Waits so that the warning can be seen before a possible failure message follows.
    WaitDispatchingMessages(2000);
  }
  int32_t r = QTAudioConversionA(Source, Dest, "WAVE");
  if (r == 0) return true;
  ShowFlashMessage(10000, "Failed to convert to WAV.  Error = " + std::to_string(r));
  return false;
}

}  // namespace vx
