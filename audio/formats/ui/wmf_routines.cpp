/*
 * Drives the WMA reader and writer for decoding to a file, decoding to memory and encoding. The
 * functions share the global Wmf record: the decoders leave their file names and last error there,
 * and its WMFShowProgress switch decides whether SecondBar hands the codec a progress bar. The two
 * functions that change that switch save it first and put it back before they return, so a new
 * exit path has to do the same.
 */
#include "audio/formats/ui/wmf_routines.h"

#include <filesystem>

#include "audio/formats/wmf_codec.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/progress_forms.h"
#include "platform/media/media_errors.h"

namespace vx {

namespace fs = std::filesystem;

namespace {

// The bar is static, so the returned pointer stays valid while the codec works. Each callback
// tests the form when it is called, not when the bar is handed out; nullptr stands for no bar.
const TWMFProgress* SecondBar() {
  static const TWMFProgress bar = {
      [](const std::string& caption, int32_t steps) {
        if (Progress2LevelForm) Progress2LevelForm->OpenProgress2(caption, steps, true);
      },
      [] {
        if (Progress2LevelForm) Progress2LevelForm->UpdateProgress2(true, 0);
      },
      [] {
        if (Progress2LevelForm) Progress2LevelForm->CloseProgress2();
      },
  };
  return Wmf.WMFShowProgress ? &bar : nullptr;
}

// Only the last extension is replaced: "loop.v2.wav" with ".wma" gives "loop.v2.wma".
std::string WithExtension(const std::string& name, const char* ext) {
  return fs::path(name).replace_extension(ext).string();
}

}  // namespace

bool DecodeToWave(const std::string& Source, const std::string& Dest) {
  EnsureProgress2LevelForm();
  Wmf.WMFSourceName = Source;
  Wmf.WMFDestName = Dest;
  TWMAReader reader(Source, Dest);
  if (reader.fReadyToGo != 0) {
    SetWMFLastError(media::kMediaNotRecognized);
    return false;
  }
  int32_t r = reader.ReadSamples(SecondBar());
  SetWMFLastError(r, reader.IOText);
  // Success is judged by the code that SetWMFLastError leaves in the shared record, not by r
  // itself.
  return Wmf.WMFLastError == 0;
}

bool DecodeCompressedToMemory(const std::string& Source, const std::string& Dest, std::vector<int16_t>& PSrcAudio,
                              std::vector<uint8_t>& PSrcWaveFormat, uint32_t& SrcAudioDataSizeBytes,
                              uint32_t PartialLoadSampOffset, uint32_t PartialLoadNumSamps, bool AlsoSaveWavFile) {
  EnsureProgress2LevelForm();
  bool saved = Wmf.WMFShowProgress;
  Wmf.WMFShowProgress = false;
  bool ok = false;
  std::error_code ec;
  // The body runs once; a break takes each failure to the line below that restores
  // WMFShowProgress.
  do {
    if (PartialLoadSampOffset != 0 && PartialLoadNumSamps == 0) break;
    std::string compressed = WithExtension(Source, ".wma");
    // The ".wma" is preferred when both exist; the ".mp3" is looked for only without it.
    if (!fs::exists(compressed, ec)) compressed = WithExtension(Source, ".mp3");
    if (!fs::exists(compressed, ec)) break;
    std::string wav = WithExtension(Dest, ".wav");
    // A WAV already made from this file, and not older, is not written again.
    if (AlsoSaveWavFile && fs::exists(wav, ec) && fs::last_write_time(wav, ec) >= fs::last_write_time(compressed, ec))
      AlsoSaveWavFile = false;
    Wmf.WMFSourceName = compressed;
    Wmf.WMFDestName = wav;
    TWMAReader reader(compressed, wav);
    if (reader.fReadyToGo != 0) {
      SetWMFLastError(media::kMediaNotRecognized);
      break;
    }
    int32_t r = reader.ReadSamplesToMemory(PSrcAudio, PSrcWaveFormat, SrcAudioDataSizeBytes, PartialLoadSampOffset,
                                           PartialLoadNumSamps, AlsoSaveWavFile);
    SetWMFLastError(r, reader.IOText);
    ok = Wmf.WMFLastError == 0;
  } while (false);
  Wmf.WMFShowProgress = saved;
  return ok;
}

bool EncodeWaveToWMA(const std::string& Source, const std::string& Dest, int32_t QualityIndex, bool ShowProgressBar,
                     const std::string& Title, const std::string& Author, const std::string& Description,
                     const std::string& Copyright) {
  EnsureProgress2LevelForm();
  bool saved = Wmf.WMFShowProgress;
  Wmf.WMFShowProgress = ShowProgressBar;
  if (!ShowProgressBar) ShowFlashMessage(10000, PS(5980) + " " + Dest);
  std::error_code ec;
  // With the error_code form a Dest that does not exist raises no exception. An earlier Dest is
  // gone even if the encoding then fails.
  fs::remove(Dest, ec);
  if (QualityIndex < 0 || QualityIndex > 8) QualityIndex = 0;
  TWMAWriter writer(Source, Dest, WMAQualityProfiles[QualityIndex], Title, Author, Description, Copyright);
  // WriteSamples runs only if the writer came up ready; SecondBar gives nullptr here when
  // ShowProgressBar is false.
  bool ok = writer.fReadyToGo == 0 && writer.WriteSamples(SecondBar(), PS(3463) + "0") == 0;
  Wmf.WMFShowProgress = saved;
  if (!ShowProgressBar) {
    if (ok)
      ShowFlashMessage(10000, Dest + " " + PS(5357));
    else
      ShowFlashMessage(10000, PS(5359) + " " + Source + " " + PS(5339) + " " + Dest + " " + PS(5360));
  }
  return ok;
}

}  // namespace vx
