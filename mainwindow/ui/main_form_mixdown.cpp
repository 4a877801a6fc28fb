// Mixdown and export in the main window: the File menu's merge items, the
// track export, Test Wave File and Launch CD Burner, and the window services
// the mixdown uses (its save and open dialogs, the progress window).
#include <QAction>
#include <QMenu>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "audio/formats/mp4_routines.h"
#include "audio/formats/ui/wmf_routines.h"
#include "audiowork/editing/ui/acidize_dialog.h"
#include "audiowork/mixdown/media_handoff.h"
#include "audiowork/mixdown/mixdown.h"
#include "audiowork/mixdown/track_export.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/file_dialog_options.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "core/ui/custom_choice_dialog.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/progress_forms.h"
#include "accompaniment/generator_folders.h"
#include "editing/generation/track_generation.h"
#include "editing/import/batch_convert.h"
#include "editing/refresh_after_edit.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/meter_map.h"
#include "transport/position_displays.h"
#include "mainwindow/ui/batch_convert_dialog.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_mixdown.h"
#include "mainwindow/ui/program_install.h"
#include "platform/paths.h"
#include "plugins/plugin_host_install.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "songfiles/converter_client.h"
#include "songfiles/save_song.h"

namespace vx {

namespace {

std::unique_ptr<TProgressForm>& MixdownProgress() {
  static std::unique_ptr<TProgressForm> form;
  return form;
}

bool MixdownStopped() { return !(Song.Switches && Song.Switches->ClockRunning); }

// A WAV just written by a merge or Save As: the loop-information dialog opens
// on it when its pop-up option is on.
void OfferAcidize(const std::string& wave) {
  if (!wave.empty() && MixdownHooks.OpenAcidizeDialog) MixdownHooks.OpenAcidizeDialog(wave, false);
}

// Nothing highlighted: the whole song is, up to 100 ticks past its end, and
// stays so after the command.
void HighlightWholeSongWhenEmpty() {
  if (FromValue != ThruValue || !Song.TimeVars) return;
  FromValue = 0;
  ThruValue = std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick) + 100;
  DeselectAllTracks();
  RefreshFromThruDisplays();
  RefreshAfterEdit();
}

// The tick moved to its nearest beat: a remainder of more than half a
// quarter note within the beat goes on to the next beat.
int32_t RoundTickToBeat(int32_t tick) {
  tick = std::max(0, tick);
  uint16_t measure = 0;
  uint8_t beat = 0;
  int32_t within = 0;
  TickToMBT(tick, measure, beat, within);
  int32_t rounded = tick - within;
  const int32_t ppq = Song.TempoVars ? Song.TempoVars->PPQ : 120;
  if (ppq - within < within) rounded += TicksPerBeatAtTick(tick);
  return rounded;
}

// Audio Files > Export Acid Loop: the current audio track's highlighted
// range, on beats, written into the loops folder of the Vivoparts library
// with its loop information, and remembered among the recent loops.
void MenuExportAcidLoopClick() {
  if (!Song.TrackVars || !Song.TimeVars) return;
  const int32_t track = Song.TrackVars->CurrentTrack >= 1 ? Song.TrackVars->CurrentTrack : 1;
  if (track > kSongTrackCount || Song.TrackVars->TrackType[track] == 1) {
    ShowFlashMessage(15000, PS(6047) + "\r\n\r\n" + PS(6048));
    return;
  }
  HighlightWholeSongWhenEmpty();
  if (RoundTickToBeat(FromValue) != FromValue || RoundTickToBeat(ThruValue) != ThruValue) {
    const int choice = CustomChoiceDialog(PS(6049), {PS(6050), PS(6051), PS(6052)});
    if (choice == 3) return;
    if (choice == 2) {
      FromValue = RoundTickToBeat(FromValue);
      ThruValue = RoundTickToBeat(ThruValue);
      RefreshFromThruDisplays();
      RefreshAfterEdit();
    }
  }
  std::error_code ec;
  std::string vivoparts = MainOptions.GetShortString(MainOpt::VivopartsFolder, 255);
  if (vivoparts.empty() || !std::filesystem::is_directory(vivoparts, ec)) {
    RunGeneratorFolders(false);
    vivoparts = MainOptions.GetShortString(MainOpt::VivopartsFolder, 255);
  }
  const std::string loops = AddSlash(vivoparts) + "loops/";
  if (!vivoparts.empty() && std::filesystem::is_directory(vivoparts, ec) && !std::filesystem::is_directory(loops, ec))
    ShowFlashMessage(10000, PS(6053));
  // The export dialog starts in the loops folder; the folder options come back afterwards.
  const bool remembered = MainOptions.GetBool(MainOpt::SeparateDialogFolders);
  const std::string savedFolder = LastSaveFolderOption();
  MainOptions.SetBool(MainOpt::SeparateDialogFolders, true);
  SetLastSaveFolderOption(loops);
  LastExportedAudioFile.clear();
  const bool ran = ExportAudioTrack("*", false, true, true);
  MainOptions.SetBool(MainOpt::SeparateDialogFolders, remembered);
  SetLastSaveFolderOption(savedFolder);
  if (!ran || LastExportedAudioFile.empty()) return;
  std::string lower = LastExportedAudioFile;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t at = lower.find("/loops/");
  if (at != std::string::npos) PushFavoriteLoop(lower.substr(at + 7));
}

void MergeToWave() {
  std::string out;
  if (MixdownSongToAudioFile(false, false, false, out, false, "", "")) OfferAcidize(out);
}

void MergeCompressed(bool asWma) {
  std::string out;
  MixdownSongToAudioFile(true, false, asWma, out, false, "", "");
}

// A WAV encoded into a compressed type (WMA by the WMA quality and the
// song's width, MP3, MP4 or M4A); the WAV is kept.
bool EncodeWaveAs(int type, const std::string& wave, const std::string& target) {
  if (type == kSaveTypeWma) {
    const int32_t q = BatchWmaQuality();
    return q <= 8 && SongFileBits == 16 ? EncodeWaveToWMA(wave, target, q, true, "", "", "", "")
                                        : ConvertWaveToWMA(wave, target, q);
  }
  if (type == kSaveTypeMp3) return CompressWaveToMP3(0, wave, target, false);
  return ConvertToMP4WithQuickTime(wave, target, false);
}

// The encoder may name its file with the extension in another case ("x.mp3"
// for "x.MP3"): the file is put under the name asked for. False when there
// is no such file.
bool PutUnderNameAskedFor(const std::string& target) {
  std::error_code ec;
  if (std::filesystem::exists(target, ec)) return true;
  const std::filesystem::path want(target);
  for (const auto& e : std::filesystem::directory_iterator(want.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() != want.filename().string().size() || name == want.filename().string()) continue;
    if (QString::fromStdString(name).compare(QString::fromStdString(want.filename().string()), Qt::CaseInsensitive) == 0) {
      std::filesystem::rename(e.path(), want, ec);
      return !ec;
    }
  }
  return false;
}

// Save As to an audio type: the mixdown into the target (WAV), or into a
// temporary WAV handed to the encoder.
bool SaveSongAsAudio(int type, const std::string& target) {
  std::string out;
  if (type == kSaveTypeWav) {
    if (!MixdownSongToAudioFile(false, false, false, out, false, "", target)) return false;
    OfferAcidize(out.empty() ? target : out);
    return true;
  }
  const std::string temp = TempFolderPath() + "TEMP123A.WAV";
  std::remove(temp.c_str());
  if (!MixdownSongToAudioFile(false, false, false, out, false, "", temp)) return false;
  const bool ok = EncodeWaveAs(type, temp, target) && PutUnderNameAskedFor(target);
  if (ok && type != kSaveTypeWma) ShowFlashMessage(7000, PS(type == kSaveTypeMp3 ? 5499 : type == kSaveTypeMp4 ? 5500 : 5501));
  std::remove(temp.c_str());
  return ok;
}

}  // namespace

bool EncodeWaveFile(const std::string& wave, const std::string& target) {
  const size_t dot = target.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : target.substr(dot);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  const int type = ext == ".WMA" ? kSaveTypeWma : ext == ".MP3" ? kSaveTypeMp3 : ext == ".MP4" ? kSaveTypeMp4
                   : ext == ".M4A" ? kSaveTypeM4a : 0;
  return type != 0 && EncodeWaveAs(type, wave, target) && PutUnderNameAskedFor(target);
}

bool SaveOtherTypeAsAudio(int type, const std::string& target) {
  if (type >= kSaveTypeWav && type <= kSaveTypeM4a) return SaveSongAsAudio(type, target);
  // No writer for the type: the save's own refusal.
  const size_t dot = target.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : target.substr(dot);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  ShowErrorBox(PS(1926) + " [" + ext + "] \r\n\r\n" + PS(41), PS(28));
  return false;
}

void InstallMixdown() {
  MixdownHooks.SoftSynthEventsPending = &SoftSynthEventsPending;
  MixdownHooks.AskSaveFileName = [](const std::string& proposed, const std::string& title, const std::string& filter,
                                    const std::string& defExt) {
    // The dialog opens on the type of the default extension.
    const std::vector<std::string> types = FilterExtensions(filter);
    for (size_t i = 0; i < types.size(); ++i)
      if (UpperCaseAscii(types[i]) == UpperCaseAscii(defExt)) {
        SaveFilterIndex = static_cast<int32_t>(i + 1);
        break;
      }
    std::string chosen;
    return SaveFileDialogEx(proposed, defExt, FilterExtensions(filter), filter, title, MainForm(), true, chosen);
  };
  MixdownHooks.OpenAcidizeDialog = [](const std::string& file, bool forced) {
    if (!forced && !MainOptions.GetBool(MainOpt::AcidizePopUpAfterWavSave)) return;
    Acidize.AcidizeFileName = file;
    RunAcidizeWavDialog();
  };
  MixdownHooks.AskOpenFileName = [](const std::string& title, const std::string& filter) {
    std::string chosen;
    return OpenFileDialogEx("WAV", filter, title, chosen, MainForm());
  };
  MixdownHooks.OpenProgress = [](const std::string& caption) {
    auto& form = MixdownProgress();
    // A window of its own: the main window is disabled during the render,
    // and the abort button must stay usable.
    if (!form) form = std::make_unique<TProgressForm>(nullptr);
    form->OpenProgress(caption);
  };
  MixdownHooks.UpdateProgress = [](int32_t percent) {
    auto& form = MixdownProgress();
    if (!form) return false;
    ProgressStepCount = percent - 1;
    form->UpdateProgress(true);
    return form->WantToAbort;
  };
  MixdownHooks.CloseProgress = [] {
    auto& form = MixdownProgress();
    if (!form) return;
    form->CloseProgress();
    form.reset();  // never outlives the application
  };
  MixdownHooks.EnableMainWindow = [](bool enable) {
    if (TMainForm* f = MainForm()) f->setEnabled(enable);
  };
  MixdownHooks.OpenMidiDevicesDialog = [] {
    if (TMainForm* f = MainForm())
      if (QAction* a = f->findChild<QAction*>(QStringLiteral("MenuMIDIDevices"))) a->trigger();
  };
  MixdownHooks.EncodeWaveToWMA = [](const std::string& source, const std::string& dest) {
    return EncodeWaveToWMA(source, dest, 0, true, "", "", "", "");
  };
  MixdownHooks.ConvertWaveToMP4 = [](const std::string& source, const std::string& dest) {
    return ConvertToMP4WithQuickTime(source, dest, false);
  };
  BatchConvertHooks.MixdownSongToAudioFile = &MixdownSongToWaveQuietly;
}

void BuildMixdownMenus(TMainForm* form) {
  QMenu* audio = form->findChild<QMenu*>(QStringLiteral("AudioFilesMenu"));
  const auto item = [form](const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); };
  QAction* mergeWave = item("MenuMergeWave");
  if (!audio || !mergeWave) return;
  // The compressed and WMA merges follow the stereo wave merge.
  const auto add = [&](const char* name, const QString& caption, QAction* before) {
    auto* a = new QAction(caption, form);
    a->setObjectName(QString::fromLatin1(name));
    audio->insertAction(before, a);
    return a;
  };
  QAction* next = nullptr;
  const QList<QAction*> actions = audio->actions();
  const qsizetype at = actions.indexOf(mergeWave);
  if (at >= 0 && at + 1 < actions.size()) next = actions[at + 1];
  QAction* compressed =
      add("MenuMergeAudioTrackstoCompressedFile", QObject::tr("Merge Audio and VSTi/LV2 Tracks to &Compressed File..."), next);
  QAction* wma = add("MenuMergeAudioTracksToWMAFile", QObject::tr("Merge Audio and VSTi/LV2 Tracks to &WMA File..."), next);

  QObject::connect(mergeWave, &QAction::triggered, form, [] {
    if (MixdownStopped()) MergeToWave();
  });
  QObject::connect(compressed, &QAction::triggered, form, [] {
    if (MixdownStopped()) MergeCompressed(false);
  });
  QObject::connect(wma, &QAction::triggered, form, [] {
    if (MixdownStopped()) MergeCompressed(true);
  });
  if (QAction* exportTrack = item("MenuExporttoWaveFile")) {
    QAction* acidLoop = add(
        "MenuExportAcidLoop",
        QObject::tr("Export Acid Loop - Highlighted section or entire track to WAV in Loops Folder..."), exportTrack);
    acidLoop->setEnabled(true);
    QObject::connect(acidLoop, &QAction::triggered, form, [] {
      if (MixdownStopped()) MenuExportAcidLoopClick();
    });
  }
  if (QAction* exportTrack = item("MenuExporttoWaveFile"))
    QObject::connect(exportTrack, &QAction::triggered, form, [] {
      if (!MixdownStopped()) return;
      HighlightWholeSongWhenEmpty();
      ExportAudioTrack("*", false, true, false);
    });
  if (QAction* test = item("MenuTestWaveFileorCompressedFile"))
    QObject::connect(test, &QAction::triggered, form, [] { PlayInMediaPlayer(""); });
  if (QAction* burner = item("MenuLaunchCDBurner"))
    QObject::connect(burner, &QAction::triggered, form, [] {
      if (MixdownStopped()) LaunchCDBurnerCommand();
    });
  for (const char* name : {"MenuMergeWave", "MenuExporttoWaveFile", "MenuTestWaveFileorCompressedFile",
                           "MenuLaunchCDBurner"})
    if (QAction* a = item(name)) a->setEnabled(true);
}

}  // namespace vx
