#pragma once
// The codec routines the tools call: compressed sources decoded to PCM WAV,
// PCM compressed to the chosen format, CD tracks ripped, WMA encoded, all
// through the media library (FFmpeg) and the CD library. The dialogs they
// show come from the converter's window layer (InstallCodecDialogs).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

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

constexpr int kBigWaveFormatBytes = 530;
void ReportConversionError(const std::string& text);

// The MP3 source formats the MP3 decoder knows (rate, channels, kbit/s).
struct TMP3Entry {
  int32_t SampleRate, Channels, BitRate;
};
extern const std::array<TMP3Entry, 41> MP3WaveFormatArray;
// The 32-byte MPEG Layer-3 format block of an entry.
std::array<uint8_t, 32> MP3WaveFormatBlock(int entry);

// ---- WMA ----
extern std::string TitleStr, AuthorStr, DescriptionStr, CopyrightStr;
extern int32_t WMABitRate, WMANumChannels, WMASourceSampleRate;

struct TCodecVars {
  // ---- Codec state of a run ----
  std::vector<uint8_t> DlgPWaveFormatEx{};  // the chosen format block (530 bytes)
  bool WriteRawMP3 = false, VisitedRawMP3Dlg = false, ExportingMP3 = false;
  bool WMAConversionSuccessful = false;
  std::string WMAOriginalSrcWaveFileName{}, WMAInFileName{}, WMAOutFileName{};
  bool NowRunningWMAForm = false, NowRunningWMABatchForm = false;
  bool ConverterIsStandalone = false;
};
extern TCodecVars CodecVars;

// The quality list of the WMA dialogs: item 0..7 to profile, channels, rate
// and bit rate; any other item is item 7.
struct TWMAQualityItem {
  int32_t Profile, Channels, SampleRate, BitRate;
};
TWMAQualityItem WMAQualityItem(int item);
// The 16-byte profile identifier stored in the batch settings, and back.
std::array<uint8_t, 16> WMAProfileGUID(int profile);
int WMAProfileFromGUID(const std::array<uint8_t, 16>& guid);
// Steps 3 to 6 of the Encode button: converts the source when its rate or
// channels differ, encodes, checks the result. Sets WMAConversionSuccessful;
// `label` receives the text the dialog shows afterwards.
bool WMAEncode(int item, std::string& label, bool batch);
// The same for a later song of a batch, with the saved settings.
bool WMAEncodeWithSettings(int profile, bool batch);

// The dialogs the routines show; installed by the window layer.
struct TCodecDialogs {
  // The format chooser over the encoder list (MP3 only when asked); true
  // with the codec and format indexes when OK closed it.
  bool (*ChooseFormat)(const std::string& title, bool mp3Only, int& codec, int& format) = nullptr;
  bool (*AskYesNo)(const std::string& text) = nullptr;
  // The modal WMA dialogs; they call WMAEncode from their Encode button.
  void (*RunWMAForm)() = nullptr;
  void (*RunWMABatchForm)() = nullptr;
};
void SetCodecDialogs(const TCodecDialogs& dialogs);
const TCodecDialogs& CodecDialogs();

}  // namespace vx::conv
