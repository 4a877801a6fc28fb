#include "editing/audio_tools/ui/selfpart_save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "accompaniment/generator_folders.h"
#include "audio/base/audio_time.h"
#include "audio/formats/wav_description.h"
#include "audiowork/editing/ui/acidize_dialog.h"
#include "audiowork/mixdown/track_export.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/song_file_io.h"
#include "song/meter_map.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "editing/audio_tools/selfpart_files.h"
#include "editing/audio_tools/ui/selfparts_dialog.h"
#include "editing/generation/accomp_generation.h"
#include "editing/import/audio_import.h"
#include "editing/refresh_after_edit.h"
#include "editing/time_stretch.h"
#include "platform/paths.h"
#include "settings/generation_favourites.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/generation_settings.h"
#include "song/song_audio_format.h"
#include "transport/position_displays.h"

namespace vx {

namespace {

constexpr uint32_t kFolderChars = 255;

bool FolderThere(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileThere(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

std::string VivopartsOption() { return MainOptions.GetShortString(MainOpt::VivopartsFolder, kFolderChars); }

// The accompaniment program plays a Selfpart from two bars before the
// chorus begins: a take that starts later gets one or two bars of silence
// in front, one that starts earlier loses the bars before that.
void AlignSelfpartToChorusBegin(const std::string& file) {
  const int32_t from = TickToMeasure(FromValue), chorus = SongGenerationSettings.ChorusBeginBar();
  const int32_t pad = from >= chorus ? 2 : from == chorus - 1 ? 1 : 0;
  const int32_t cut = from < chorus - 2 ? chorus - from - 2 : 0;
  if (pad <= 0 && cut <= 0) return;
  auto wav = TWAVdescription::create(file);
  if (!wav) return;
  const auto frames = static_cast<int32_t>(EngineTicksToSamples(MeasureToTick((pad > 0 ? pad : cut) + 1)));
  if (pad > 0) wav->insertFrames(0, frames);
  else wav->deleteFrames(0, frames);
}

}  // namespace

void SaveTrackAsSelfpart(QWidget* parent) {
  SelfpartsDialogVars.SelfpartFolder.clear();
  const int32_t track = Song.TrackVars->CurrentTrack;
  // Only an audio track can be a Selfpart: an empty track of no type would
  // render as nothing.
  if (track < 1 || track > kSongTrackCount || (Song.TrackVars->TrackType[track] != 2 && Song.TrackVars->TrackType[track] != 3)) {
    ShowFlashMessage(15000, PS(6095));
    return;
  }
  if (TempoHead != TempoTail || MeterHead != MeterTail) {
    ShowFlashMessage(15000, PS(6096));
    return;
  }
  // The user's Selfparts live in the user's data folder, not in the
  // accompaniment program's (installed) Vivoparts library.
  const std::string selfparts = UserSelfpartsFolder();
  std::string vivoparts = VivopartsOption();
  if (!vivoparts.empty() && FolderThere(vivoparts)) {
    vivoparts = WithSlash(vivoparts);
    MainOptions.SetShortString(MainOpt::VivopartsFolder, kFolderChars, vivoparts);
    if (!FolderThere(selfparts)) {
      if (!EnsureFolder(selfparts)) {
        ShowFlashMessage(10000, PS(6097));
        return;
      }
      // The folder is made; the next save shows the dialog.
      return;
    }
  } else {
    RunGeneratorFolders(false);
    vivoparts = WithSlash(VivopartsOption());
    MainOptions.SetShortString(MainOpt::VivopartsFolder, kFolderChars, vivoparts);
    if (!EnsureFolder(selfparts)) {
      ShowFlashMessage(10000, PS(6097));
      return;
    }
  }
  bool drums = false, ending = false;
  if (!RunSelfpartsDialog(parent, selfparts, TrackNames[track], drums, ending)) return;

  const int32_t oldFrom = FromValue, oldThru = ThruValue;
  auto restoreRange = [&] {
    FromValue = oldFrom;
    ThruValue = oldThru;
    RefreshFromThruDisplays();
  };
  if (FromValue == ThruValue) {
    FromValue = 0;
    ThruValue = std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick) + 100;
    DeselectAllTracks();
    RefreshFromThruDisplays();
    RefreshAfterEdit();
  }
  FromValue = SnapTickToNearestBar(FromValue);
  ThruValue = SnapTickToNearestBar(ThruValue);

  const std::string name = SelfpartNameOfFolder(SelfpartsDialogVars.SelfpartFolder);
  const bool popUp = MainOptions.GetBool(MainOpt::AcidizePopUpAfterWavSave);
  MainOptions.SetBool(MainOpt::AcidizePopUpAfterWavSave, false);
  const std::string file = MakeNumberedFileName(SelfpartsDialogVars.SelfpartFolder + name + ".WAV");
  LastExportedAudioFile.clear();
  // The take is the highlighted bars exactly, as the accompaniment program
  // loops it whole from the song's first bar: silence where the recording
  // starts late or ends early, and nothing of the bar after Thru.
  const int32_t snappedThru = ThruValue;
  ThruValue = std::max(FromValue, snappedThru - 1);
  const bool exported = ExportAudioTrack(file, true, true, false, true);
  ThruValue = snappedThru;
  if (!exported || LastExportedAudioFile.empty()) {
    MainOptions.SetBool(MainOpt::AcidizePopUpAfterWavSave, popUp);
    restoreRange();
    return;
  }
  // A take in a folder of its own heads the Selfpart favourites.
  if (!name.empty()) PushFavouriteText(TFavouriteList::Selfparts, "Selfparts/" + name + "/Options.txt");
  AlignSelfpartToChorusBegin(file);
  MainOptions.SetBool(MainOpt::AcidizePopUpAfterWavSave, popUp);

  const size_t slash = file.rfind('/');
  const std::string folder = file.substr(0, slash + 1);
  const std::string temp321 = folder + "TEMP321.WAV";
  // A take that cannot be renamed is reported with the system's reason.
  auto renameFailed = [&](const std::string& to) {
    const int code = errno;
    DosErrorInFile(code, file + " -> " + to);
    restoreRange();
  };
  if (SongSampleRate == 44100 && SongFileBits == 16) {
    if (std::rename(file.c_str(), temp321.c_str()) != 0) return renameFailed(temp321);
  } else {
    const std::string temp320 = folder + "TEMP320.WAV";
    if (std::rename(file.c_str(), temp320.c_str()) != 0) return renameFailed(temp320);
    const bool converted = ConvertWaveFileSampleRate(44100, 16, temp320, temp321) && FileThere(temp321);
    std::remove(temp320.c_str());
    if (!converted) {
      ShowFlashMessage(7000, PS(2188));
      restoreRange();
      return;
    }
  }
  // The loop's tempo, meter and root are tagged here; a take left untagged
  // (Cancel) is saved all the same.
  Acidize.AcidizeFileName = temp321;
  RunAcidizeWavDialog();

  const std::string base = file.substr(0, file.size() - 4);
  TGenerationOptions saved = AccompGen.GenerationOptions;
  AccompGen.GenerationOptions.DestinationSongFileBase = base;
  AccompGen.GenerationOptions.SelfpartMode = true;
  AccompGen.GenerationOptions.SelfpartChosen = true;
  AccompGen.GenerationOptions.SelfpartName = name;
  RunAccompGeneration(0, 0, 0, 5);
  AccompGen.GenerationOptions = saved;
  const bool made = FileThere(base + ".KXS");
  if (made) ShowFlashMessage(10000, PS(6098) + " " + base + " " + PS(6099));
  const double tempo = TempoHead ? TempoHead->Tempo : 120.0;
  const bool waltz = MeterHead && MeterHead->Numerator == 3;
  WriteSelfpartSettings(folder, SelfpartSettingsLines(tempo, drums, waltz, ending));
  // From and Thru stay on the bars, whether or not the song file was made.
  if (FileThere(temp321)) std::rename(temp321.c_str(), file.c_str());
}

}  // namespace vx
