#include "settings/program_start.h"

#include <filesystem>
#include <cstdio>
#include <dirent.h>
#include <cstdlib>

#include "core/chord_aliases.h"
#include "core/dialog_globals.h"
#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/folders.h"
#include "core/language_setting.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "song/mixer_table.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "core/tension_map.h"
#include "song/text_pool.h"
#include "engine/vxseq32.h"
#include "platform/devices/midi.h"
#include "platform/mmtime.h"
#include "platform/paths.h"
#include "settings/config_file.h"
#include "settings/crash_marker.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/patch_names.h"
#include "settings/port_setup.h"
#include "settings/settings_hooks.h"
#include "settings/song_settings.h"
#include "platform/static_init.h"

namespace vx {

namespace {

// The drum patterns that ship with the program, into the program folder's
// "MidiDrums" folder (the folder is made when missing).
void InstallShippedDrumPatterns() {
  const std::string source = ResourceFolderPath() + "MidiDrums/";
  DIR* d = opendir(source.c_str());
  if (!d) return;
  const std::string dest = ProgramFolder + "MidiDrums/";
  EnsureFolder(dest);
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    InstallSupportFile(source + name, dest + name, false, false);
  }
  closedir(d);
}

}  // namespace

VX_CONSTINIT TProgramStartVars ProgramStartVars;
std::string CurrentSongFile;

namespace {

// Which exit procedure runs when the process ends: none before the first
// start-up, the start-up one while InitProgram allocates, then the exit handler.
enum class TExitProc { None, Startup, Handler };
TExitProc ActiveExitProc = TExitProc::None;
bool ExitProcRegistered = false;

void ClearEngineRecords() {
  AssignMetroRec(nullptr);
  AssignMetroRec2(nullptr);
  AssignCircBuf(nullptr);
  AssignTrackVars(nullptr);
  AssignPortVars(nullptr);
  AssignTimeVars(nullptr);
  AssignSwitches(nullptr);
  AssignSMPTERec(nullptr);
  AssignTempoVars(nullptr);
  AssignMeterVars(nullptr);
}

// Frees the records after the engine has let go of them.
void ReleaseSharedRecords() {
  if (MetroRec || Song.TrackVars || Song.Switches) ClearEngineRecords();
  FreeSharedRecords();
}

void StartupExitProc() { ReleaseSharedRecords(); }

void ProcessExitProc() {
  if (ActiveExitProc == TExitProc::Startup)
    StartupExitProc();
  else if (ActiveExitProc == TExitProc::Handler)
    ExitHandler();
}

void InstallExitProc(TExitProc proc) {
  ActiveExitProc = proc;
  if (!ExitProcRegistered) ExitProcRegistered = std::atexit(ProcessExitProc) == 0;
}

bool OutOfMemory() {
  ShowSettingsMessage(PS(51));
  return false;
}

std::string TrimUpper(const std::string& line) {
  size_t b = 0, e = line.size();
  while (b < e && static_cast<unsigned char>(line[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(line[e - 1]) <= 32) --e;
  std::string s = line.substr(b, e - b);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

void ReadConfigLocation(bool exeFile) {
  FILE* f = std::fopen((ProgramFolder + (exeFile ? "EXECFG.INI" : "VXWCFG.INI")).c_str(), "rb");
  if (!f) return;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line = buf;
    // A longer line continues in the next read; only its first 255 characters count.
    if (!line.empty() && line.back() != '\n' && !std::feof(f)) {
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
    }
    const std::string s = TrimUpper(line);
    if (s == "CONFIGFILESLOCATION=VXW DIRECTORY" || s == "CONFIGFILESLOCATION=EXE DIRECTORY") {
      SettingsFolder = ProgramFolder;
    } else if (s == "CONFIGFILESLOCATION=NONE") {
      ConfigVars.SettingsSaveEnabled = false;
    } else if (s == "CONFIGFILESLOCATION=WORKING DIRECTORY") {
      // The folder the program was started in.
      std::error_code ec;
      const std::string cwd = std::filesystem::current_path(ec).string();
      if (!ec && !cwd.empty()) SettingsFolder = WithSlash(cwd);
    }
    // "WINDOWS DIRECTORY" names a folder this system does not have: the
    // settings stay where they are.
  }
  std::fclose(f);
}

void ActivateLanguageSetting() {
  // The engine reads its texts from the module it was handed: it lets go of
  // it before the module is replaced or freed.
  SetHResourceDLL(nullptr);
  LoadLanguageSetting();
  TranslateDialogTexts = false;
  TranslateStandardButtons = false;
  ActiveLanguageCode = 0;
  if (LanguageCode != 0) {
    TranslateDialogTexts = true;
    TranslateStandardButtons = true;
    ActiveLanguageCode = LanguageCode;
    SetLanguage(LanguageCode);
    SetHResourceDLL(LanguageDLL);
    if (LanguageCode == 10 && SystemCodePage != 932) SystemCodePage = 932;
  }
}

void AssignRecordsToEngine() {
  AssignMetroRec(MetroRec);
  AssignMetroRec2(MetroRec2);
  AssignCircBuf(CircBuf);
  AssignTrackVars(Song.TrackVars);
  AssignPortVars(PortVars);
  AssignTimeVars(Song.TimeVars);
  AssignSwitches(Song.Switches);
  AssignSMPTERec(SMPTERec);
  for (int t = 1; t <= kSongTrackCount; ++t)
    AssignTrackPointer(Song.TrackEventCursors[t], Song.TrackEventHeads[t], Song.TrackEventTails[t], t);
  AssignMeter(MeterCursor, MeterHead, MeterTail);
  AssignTempo(TempoCursor, TempoHead, TempoTail);
  AssignTempoVars(Song.TempoVars);
  AssignMeterVars(Song.MeterVars);
}

bool InitProgram() {
  if (ProgramStartVars.ProgramStartTime == 0) ProgramStartVars.ProgramStartTime = static_cast<int64_t>(timeGetTime());
  // Folders come from the platform layer; the plug-ins keep their default
  // settings below the program folder.
  InitFolders();
  CurrentSongFile.clear();
  EnsureFolder(ProgramFolder + "DX Settings/Default Settings/");
  ConfigVars.SettingsSaveEnabled = true;
  ReadConfigLocation(true);
  ReadConfigLocation(false);

  ActivateLanguageSetting();

  SetIniVariableDefaults();
  TimerPeriod = 10;
  Ini.UseBankMSB = 1;
  FirstMidiOutDeviceId = MidiOutDeviceName(static_cast<int32_t>(MIDI_MAPPER)).empty() ? 0 : -1;

  InstallExitProc(TExitProc::Startup);
  if (!AllocateSharedRecords()) {
    ReleaseSharedRecords();
    return OutOfMemory();
  }
  if (!InitTempoMap() || !InitMeterMap()) {
    ReleaseSharedRecords();
    return OutOfMemory();
  }
  for (int s = 0; s <= kTrackSlotCount; ++s) {
    Song.TrackEventHeads[s] = Song.TrackEventTails[s] = Song.TrackEventCursors[s] = nullptr;
    if (s >= 1 && Song.TrackVars) Song.TrackVars->EventCount[s] = 0;
  }
  Song.SongModified = false;
  InitMixerTable();

  Ini.FavoritePPQ = 480;
  SetConfigDefaults();
  SetSongSettingsDefaults(SongSettings);
  if (!InitTextPool()) return OutOfMemory();
  ClearPatchLists();
  if (Song.Switches) {
    Song.Switches->MasterVolume = 127;
    Song.Switches->MasterChorus = 127;
    Song.Switches->MasterReverb = 127;
  }

  // Files the program ships go to their place of use when missing there; the
  // user's own copies are never replaced.
  InstallSupportFile(ResourceFolderPath() + "Patches.INI", SettingsFolder + "Patches.INI", false, false);
  InstallSupportFile(ResourceFolderPath() + "LatencyAdjust.SEQ", ProgramFolder + "LatencyAdjust.SEQ", false, false);
  InstallShippedDrumPatterns();

  MarkerMode = FileExistsInProgramFolder("ASTERISK.YES");
  TranslatorMode = FileExistsInProgramFolder("NUMBERS.YES");
  if (MarkerMode || TranslatorMode) {
    TranslateDialogTexts = true;
    TranslateStandardButtons = true;
  }
  ProgramStartVars.WaveBankFileName = SettingsFolder + "DEFAULT.WVB";
  TempFolder = DefaultTempFolder;

  Song.Switches->MetronomeOn = true;
  Song.Switches->SoftSynthSend = SettingsHooks.SoftSynthThruSend;
  AssignRecordsToEngine();
  // The chord-type table that decides sharps and flats under chords.
  if (!AllocTensionMap()) return OutOfMemory();
  InitDLLTensionMap(TensionMap);

  InstallPatchNameHooks();
  InstallExitProc(TExitProc::Handler);
  LoadChordAliases();
  return true;
}

void ShutdownProgram() {
  WriteIniSettings();
  WriteConfigFile();
  if (Song.TimeVars && Song.TimeVars->TimerID.load() != 0) StopClock();
  CloseMidiPorts();
  if (SettingsHooks.TranzportClose) SettingsHooks.TranzportClose();
  if (Song.Switches) Song.Switches->SoftSynthSend = TSoftSynthSendMethod{};
  DeleteCrashMarker();
}

void ExitHandler() {
  if (Song.TimeVars && Song.TimeVars->TimerID.load() != 0) StopClock();
  if (PortVars && (PortVars->InPortCount > 0 || PortVars->OutPortCount > 0)) CloseMidiPorts();
  ReleaseSharedRecords();
  ActiveExitProc = TExitProc::None;
}

}  // namespace vx
