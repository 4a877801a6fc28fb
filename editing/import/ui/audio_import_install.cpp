#include "editing/import/ui/audio_import_install.h"

#include <QApplication>
#include <vector>

#include "audio/base/wave_file.h"
#include "audio/converter/ui/converter_forms.h"
#include "audiowork/editing/insert_wave.h"
#include "core/message_catalogue.h"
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

std::string UpperExt(const std::string& name) {
  const size_t dot = name.rfind('.');
  std::string e = dot == std::string::npos ? std::string() : name.substr(dot);
  for (char& c : e)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return e;
}

std::string ChooseWaveFile() {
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
  if (decoder.Open(name) == 0 && decoder.Read(block) > 0) return true;
  ErrorMessageBox(name + ": " + PS(1565) + ". The file is damaged or holds no audio that can be read.");
  return false;
}

bool ExtractVideoAudio(const std::string& video, const std::string& wav) {
  return media::DecodeFileToWav(video, wav) == 0;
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
