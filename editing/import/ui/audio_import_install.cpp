/*
 * Connects the import code to the Qt interface and does the file work that needs the media
 * decoder. InstallAudioImport fills hook slots with dialogs, message boxes and converter calls,
 * which run later, when a slot is called. The other functions stand apart from that: one probes
 * whether a file yields audio, another decodes a video's sound into a 16-bit WAV while keeping the
 * window responsive.
 */
#include "editing/import/ui/audio_import_install.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <vector>

#include "audio/base/wave_file.h"
#include "audio/converter/ui/converter_forms.h"
#include "audiowork/editing/insert_wave.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/ui_services.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "editing/import/audio_import.h"
#include "editing/import/batch_convert.h"
#include "editing/import/stereo_take.h"
#include "editing/import/ui/generated_audio_install.h"
#include "editing/import/ui/import_wave_dialog.h"
#include "platform/media/media_decoder.h"
#include "songfiles/converter_client.h"
#include "transport/recorded_takes.h"

namespace vx {

namespace {

// Takes the text from the last dot, so "take.1.wav" gives ".WAV"; a name without a dot gives an
// empty string. Only a to z are raised.
std::string UpperExt(const std::string& name) {
  const size_t dot = name.rfind('.');
  std::string e = dot == std::string::npos ? std::string() : name.substr(dot);
  for (char& c : e)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return e;
}

std::string ChooseWaveFile() {
  // Both letter cases are listed because a file system or dialog may match patterns
  // case-sensitively.
  const std::string pattern = "*.WAV;*.MP3;*.WMA;*.CDA;*.MP4;*.M4A;*.wav;*.mp3;*.wma;*.cda;*.mp4;*.m4a";
  std::string chosen;
  OpenFileDialogEx("WAV", pattern + "|" + pattern + "|", "", chosen, QApplication::activeWindow());
  return chosen;
}

}  // namespace

bool AudioFileReadable(const std::string& name) {
  if (UpperExt(name) == ".WAV") {
    // The header reader shows why a WAV cannot be read.
    WaveFileInfoRec info{};
    if (!ReadWaveFileInfo(name, info)) return false;
    if (info.Channels > 0 && info.SampleRate > 0) return true;
    ErrorMessageBox(name + ": the file holds no audio.");
    return false;
  }
  media::TMediaDecoder decoder;
  std::vector<int16_t> block;
  // Opening alone proves little, so one block must also decode to at least one frame.
  if (decoder.Open(name) == 0 && decoder.Read(block) > 0) return true;
  ErrorMessageBox(name + ": " + PS(1565) + ". The file is damaged or holds no audio that can be read.");
  return false;
}

// Returns 0 when the WAV is complete, 1 on a failure and 2 when Escape stopped it. Once the output
// has been opened, any result but 0 removes it.
int32_t ExtractVideoAudio(const std::string& video, const std::string& wav) {
  media::TMediaDecoder decoder;
  if (decoder.Open(video) != 0) return 1;
  const media::TPcmFormat format = decoder.Format();
  std::FILE* f = std::fopen(wav.c_str(), "wb");
  if (!f) return 1;
  // Writes the low bytes of v, lowest first, as WAV requires: 44100 (0xAC44) in four bytes becomes
  // 44 AC 00 00.
  auto put = [f](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
  };
  // Both size fields start as zero because the length is unknown until decoding ends; they are
  // filled in afterwards at offsets 4 and 40.
  std::fwrite("RIFF\0\0\0\0WAVEfmt ", 1, 16, f);
  put(16, 4);
  put(1, 2);
  put(static_cast<uint32_t>(format.Channels), 2);
  put(static_cast<uint32_t>(format.SampleRate), 4);
  put(static_cast<uint32_t>(format.SampleRate) * static_cast<uint32_t>(format.BlockAlign()), 4);
  put(static_cast<uint32_t>(format.BlockAlign()), 2);
  put(16, 2);
  std::fwrite("data\0\0\0\0", 1, 8, f);
  SetWaitCursor(true);
  int32_t result = 0;
  uint64_t bytes = 0;
  std::vector<int16_t> block;
  auto lastPump = std::chrono::steady_clock::now();
  for (;;) {
    const int32_t frames = decoder.Read(block);
    if (frames == 0) break;
    const size_t want = block.size() * sizeof(int16_t);
    if (frames < 0 || std::fwrite(block.data(), 1, want, f) != want) {
      result = 1;
      break;
    }
    bytes += want;
    // Messages are pumped at most once per 50 ms, so short blocks don't slow the decoding, while
    // Escape is tested after each block.
    if (std::chrono::steady_clock::now() - lastPump >= std::chrono::milliseconds(50)) {
      ProcessAllMessages();
      lastPump = std::chrono::steady_clock::now();
    }
    if (EscapePressed()) {
      result = 2;
      break;
    }
  }
  if (result == 0 && bytes + 36 > 0xFFFFFFFFull) result = 1;  // past what a WAV can hold
  if (result == 0) {
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header adds 36: 1000 data
    // bytes give 1036 here and 1000 at offset 40.
    std::fseek(f, 4, SEEK_SET);
    put(static_cast<uint32_t>(bytes + 36), 4);
    std::fseek(f, 40, SEEK_SET);
    put(static_cast<uint32_t>(bytes), 4);
  }
  // Closing flushes buffered data, so a full disk may show up only now. A cancel keeps its 2.
  if (std::fclose(f) != 0 && result == 0) result = 1;
  if (result != 0) std::remove(wav.c_str());
  SetWaitCursor(false);
  return result;
}

bool DropWithCtrl = false;

bool BatchConversionRunning() { return BatchVars.BatchConvertRunning != 0; }

void InstallAudioImport() {
  AudioImportHooks.RunConverter = [] { conv::RunInProcessConverter(QApplication::activeWindow()); };
  AudioImportHooks.ShowImportDialog = RunImportWaveDialog;
  ConvertWaveFileToSongRate = [](const std::string& source, const std::string& dest) {
    return RunImportConverter(source, dest, false);
  };
  AudioImportHooks.AskTwoButtons = TwoButtonMessageBox;
  InstallGeneratedAudio();
  // The flag is read at each call, so a change after installation still counts.
  ImportCtrlHeld = [] { return DropWithCtrl; };
  ChooseImportWaveFile = ChooseWaveFile;
  ConverterClientHooks.RunInProcessConverter = [] { conv::RunInProcessConverter(nullptr); };
  ConverterClientHooks.EnableApplication = [](bool enable) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->setEnabled(enable);
  };
  ConverterClientHooks.ShowMessage = [](const std::string& text) { OKStringMessageBox(text); };
}

}  // namespace vx
