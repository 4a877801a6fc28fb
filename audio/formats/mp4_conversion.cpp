/*
 * Converts audio to AAC or WAV through the media library and reports whether the needed codecs are
 * present. QTVersion does the actual check; CheckQuickTimeVersion remembers its answer in
 * Mp4ConversionVars, while the two text calls ask afresh each time. Conversion goes through
 * QTAudioConversionA, which picks the direction from the format code.
 */
#include "audio/formats/mp4_conversion.h"

#include <filesystem>

#include "core/message_catalogue.h"
#include "platform/file_io.h"
#include "platform/media/media_decoder.h"
#include "platform/media/media_encoder.h"
#include "platform/media/media_errors.h"
#include "platform/static_init.h"

extern "C" {
#include <libavcodec/version.h>
}

namespace vx {

VX_CONSTINIT TMp4ConversionVars Mp4ConversionVars;
void ResetQuickTimeVersionState() {
  Mp4ConversionVars.QuickTimeVersionState = -1;
  Mp4ConversionVars.QuickTimeMajor = Mp4ConversionVars.QuickTimeMinor = Mp4ConversionVars.QuickTimeRelease = -1;
}

int32_t QTVersion(int32_t& major, int32_t& minor, int32_t& release) {
  major = LIBAVCODEC_VERSION_MAJOR;
  minor = LIBAVCODEC_VERSION_MINOR;
  release = LIBAVCODEC_VERSION_MICRO;
  // Both directions must work: an encoder without its decoder still counts as unusable. The
  // version numbers are filled in either way.
  bool usable = media::EncoderAvailable("aac", "mp4") && media::DecoderAvailableFor("aac");
  return usable ? 0 : -1;
}

int32_t QTAudioConversionA(const std::string& source, const std::string& dest, const std::string& formatCode) {
  if (formatCode == "WAVE") return media::DecodeFileToWav(source, dest);
  if (formatCode != "mpg4") return -1;
  media::TMediaDecoder dec;
  int32_t r = dec.Open(source);
  if (r != media::kMediaOk) return r;
  std::string ext = std::filesystem::path(dest).extension().string();
  // Lower-casing lets ".M4A" select the same container as ".m4a". The cast keeps bytes above 127
  // from reaching tolower as negative values, which is undefined.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  media::TEncodeSettings s;
  s.Encoder = "aac";
  s.Container = ext == ".m4a" ? "ipod" : "mp4";
  s.BitRate = dec.Format().Channels == 1 ? 96000 : 160000;
  // Written into a new file beside the destination and renamed over it when
  // complete (keeping the replaced file's mode).
  const std::string temp = CreateEmptyFileBeside(dest);
  if (temp.empty()) return media::kEncoderOutputRefused;
  media::TMediaEncoder enc;
  r = enc.Open(temp, s, dec.Format());
  std::vector<int16_t> block;
  int32_t n = 0;
  while (r == 0 && (n = dec.Read(block)) > 0) r = enc.Write(block.data(), n);
  // A negative count from the decoder ends the loop just as the end of the audio does, so it is
  // turned into the result here. Otherwise a truncated file would be finished and put in place.
  if (r == 0 && n < 0) r = n;
  if (r == 0) r = enc.Finish();
  std::error_code ec;
  if (r == 0 && !CommitFileReplacing(temp, dest)) r = media::kEncoderOutputRefused;
  if (r != 0) std::filesystem::remove(temp, ec);
  return r;
}

namespace {
bool Usable(int32_t result) { return result == 0; }
}  // namespace

bool CheckQuickTimeVersion() {
  if (Mp4ConversionVars.QuickTimeVersionState == 1) return true;
  if (Mp4ConversionVars.QuickTimeVersionState == 0) return false;
  // The state is set to unusable before the check, so a failed result is remembered too and later
  // calls return false without asking again until the state is reset.
  Mp4ConversionVars.QuickTimeVersionState = 0;
  if (Usable(QTVersion(Mp4ConversionVars.QuickTimeMajor, Mp4ConversionVars.QuickTimeMinor, Mp4ConversionVars.QuickTimeRelease))) Mp4ConversionVars.QuickTimeVersionState = 1;
  return Mp4ConversionVars.QuickTimeVersionState == 1;
}

bool RunQTConversionToMP4(const std::string& Source, const std::string& Dest) {
  return QTAudioConversionA(Source, Dest, "mpg4") == 0;
}

bool GetQuickTimeVersionText(std::string& Text) {
  int32_t major, minor, release;
  if (QTVersion(major, minor, release) != 0) {
    Text = PS(5365);
    return false;
  }
  Text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release);
  return true;
}

// Leaves QuickTimeVersionState alone, so it neither uses nor fills the cached check. When the
// codecs are unusable, Text keeps the message set here, not the one from GetQuickTimeVersionText,
// and the stored version numbers stay 0.
bool GetQuickTimeVersionStatus(std::string& Text) {
  Mp4ConversionVars.QuickTimeMajor = Mp4ConversionVars.QuickTimeMinor = Mp4ConversionVars.QuickTimeRelease = 0;
  Text = PS(5361);
  int32_t major, minor, release;
  bool usable = Usable(QTVersion(major, minor, release));
  std::string version;
  if (GetQuickTimeVersionText(version)) {
    Text = version;
    Mp4ConversionVars.QuickTimeMajor = major;
    Mp4ConversionVars.QuickTimeMinor = minor;
    Mp4ConversionVars.QuickTimeRelease = release;
  }
  return usable;
}

}  // namespace vx
