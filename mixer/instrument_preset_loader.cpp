/*
 * Loads instrument presets into the plug-in host's soft-synth groups, keeps the track's port,
 * patch and preset name in step with them, and reports problems with the sampler's installation.
 * LoadInstrumentPresetToSynth does the main work: it checks samples and file, picks a port, fills
 * the group numbered port + 50, then leaves name and patch to SetTrackPresetPatch.
 * LoadSongTrackPresets runs the same path for the tracks of a song. The results are shared through
 * Song, whose TrackVars must exist before a preset can be loaded.
 */
#include "mixer/instrument_preset_loader.h"

#include <cctype>
#include <filesystem>
#include <vector>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/instrument_presets.h"
#include "audioengine/soft_synth_schedule.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "core/text_helpers.h"
#include "engine/vxseq32.h"
#include "platform/file_io.h"
#include "plugins/plugin_choice.h"
#include "settings/ini_variables.h"
#include "plugins/plugin_host.h"
#include "song/mixer_table.h"
#include "song/track_notice.h"
#include "song/track_presets.h"
#include "transport/position_displays.h"

namespace vx {

namespace {

// MsgText can return null, and a std::string must not be built from null.
std::string TextOrEmpty(int id) {
  const char* t = MsgText(static_cast<uint16_t>(id));
  return t ? std::string(t) : std::string();
}

std::string FullPresetPath(const std::string& preset) {
  return !preset.empty() && preset[0] == '/' ? preset : DXSettingsFolder() + preset;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// False without a plug-in host too, so callers may ask before the host window exists.
bool PortHoldsSynth(int port) {
  return DXPluginHostForm && port >= 17 && port <= 31 && DXPluginHostForm->IsSoftSynthPortLoaded(port);
}

// The port shows the name of the synth its group now holds, and the host
// window follows.
void GroupsChanged(int group) {
  TTransGraphGroup* g = DXPluginHostForm ? DXPluginHostForm->Group(group) : nullptr;
  // Reads the group's first slot, so it must run after the group was filled or emptied; an empty
  // slot brings back the default name.
  SetGroupName(group, g && g->Slot(0) ? g->PlugNameStr[0] : DefaultGroupName(group));
  RefreshSynthPortName(group);
  if (PluginHostHooks.GroupsChanged) PluginHostHooks.GroupsChanged();
}

}  // namespace

// The plug-in being found decides the answer; whether the folder itself exists is not tested here.
std::string OrrerySynthFolder() {
  std::string file;
  return FindOrrerySynthDll(file) ? GeneratorFolderPath() + "Orrery/" : std::string();
}

void CheckOrreryInstall() {
  // Searched for directly rather than through OrrerySynthFolder, because the first alert below
  // shows the file found.
  std::string file;
  const bool installed = FindOrrerySynthDll(file);
  const std::string folder = installed ? GeneratorFolderPath() + "Orrery/" : std::string();
  const std::string problems = OrreryInstallProblems(folder);
  if (installed && problems.empty()) return;
  if (installed) {
    ShowImportantFlashMessage(40000, TextOrEmpty(33565) + file);
    ShowImportantFlashMessage(40000, problems);
    WarnOldOrreryFolders();
  } else {
    ShowFlashMessage(40000, TextOrEmpty(33566) + problems);
  }
}

void CheckOrreryIfNeeded(const std::string& name) {
  // Only the start of the name counts, in either case: "Orrery 5 Bells" runs the check, "My
  // Orrery" does not.
  if (UpperCaseChars(name).rfind("ORRERY", 0) == 0) CheckOrreryInstall();
}

void WarnOldOrreryFolders() {
  const std::string synth = OrrerySynthFolder();
  if (synth.empty()) return;
  const std::string folder = OrreryInstrumentFolder(synth);
  // Once the present folder exists, leftovers of the older layouts raise no alert.
  if (!folder.empty() && FolderExists(folder)) return;
  const std::string old = OrreryOldFolder(synth), old25 = OrreryOldFolder25(synth);
  // The two older layouts are tested separately, so both alerts can appear.
  if (!old.empty() && FolderExists(old))
    ShowImportantFlashMessage(60000, TextOrEmpty(33562) + old + "\r\n" + TextOrEmpty(33563) + folder);
  if (!old25.empty() && FolderExists(old25))
    ShowImportantFlashMessage(60000, TextOrEmpty(33562) + old25 + "\r\n" + TextOrEmpty(33564) + folder);
}

bool PresetSamplesMissing(const std::string& preset, bool warn) {
  const std::string synth = OrrerySynthFolder();
  const std::string path = FullPresetPath(preset);
  // The sample list lies beside the preset: "Bells.tgs" goes with "Bells info.txt". A preset
  // without a list counts as complete.
  const std::string info = StripExtension(path) + " info.txt";
  if (!FileExistsFF(info)) return false;
  const std::string folder = OrreryInstrumentFolder(synth);
  const bool missing = !MissingPresetSamples(path, folder).empty();
  if (missing && warn && !OrreryInstrumentPath(synth).empty())
    ShowFlashMessage(30000, info + "\r\n" + TextOrEmpty(33556) + folder);
  // The answer does not depend on the alert: missing samples stop a load even when no instrument
  // path is known and nothing is shown.
  return missing;
}

bool TrackUsesOrrery(int track) {
  // The preset name decides first and may hold the word anywhere; only then does the name of a
  // soft-synth port count.
  if (UpperCaseChars(TrackPresetName(track)).find("ORRERY") != std::string::npos) return true;
  if (!Song.TrackVars || track < 1 || track > 48) return false;
  const int port = Song.TrackVars->Port[track];
  if (port < 17 || port > 32) return false;
  return UpperCaseChars(Ini.OutputPortNames[static_cast<size_t>(port)]).find("SAMPLETANK") != std::string::npos;
}

void SetTrackPresetPatch(const std::string& preset, int track) {
  if (track < 1 || track > 48 || !Song.TrackVars) return;
  const std::string name = FileNameOf(preset);
  SetTrackPresetName(track, name);
  const int n = OrreryPatchNumber(name);
  // The upper limit of 127 keeps the number within int8_t; with 0 or a larger number the track's
  // patch stays as it was, and that patch is sent below.
  if (n > 0 && n <= 127) Song.TrackVars->Patch[track] = static_cast<int8_t>(n);
  const int program = Song.TrackVars->Patch[track];
  // A negative patch still goes to a soft synth, but nothing is sent to a port up to 16.
  if (Song.TrackVars->Port[track] > 16)
    SendTrackPatchToSoftSynth(track, program);
  else if (program >= 0)
    SendPatch(track, program);
  NotifyArrangerThatTrkInfoChanged(track, kTrkPatch);
}

void LoadInstrumentPresetToSynth(int track, const std::string& preset) {
  if (track < 1 || track > 48 || !Song.TrackVars) return;
  // Leaves before anything is changed, so the track keeps its port, patch and preset name.
  if (!DXPluginHostForm || PresetSamplesMissing(preset, true)) return;
  const std::string trackName = TrackNames[track];
  if (!preset.empty()) {
    const std::string path = FullPresetPath(preset);
    std::error_code ec;
    // On failure file_size returns a huge value, not 0, so ec has to be tested after the call.
    if (!FileExistsFF(path) || std::filesystem::file_size(path, ec) == 0 || ec) {
      ShowFlashMessage(10000, preset + PS(32810) + trackName);
      return;
    }
    std::string data;
    // Reads at most 64 MiB (64 << 20 = 67108864 bytes).
    const bool read = ReadWholeFile(path, data, 64u << 20).Ok() && !data.empty();
    const std::string title = (UpperCaseChars(path).find("ORRERY") != std::string::npos ? PS(33705) : PS(33706)) +
                              FileNameOf(path) + " to " + trackName;
    ShowProgressInTitle(title.c_str());
    int port = Song.TrackVars->Port[track];
    // A synth on the track's own port is replaced in place; otherwise 0 from the search means that
    // no port is free, which is reported below.
    if (!PortHoldsSynth(port)) port = FirstFreeSoftSynthPort();
    // A file that could not be read whole loads nothing; its name and patch are still kept.
    if (read && port) {
      // Port 17 fills group 67. The group is filled before GroupsChanged, which takes the port's
      // name from it.
      DXPluginHostForm->SetTransGraphGroupSettings(reinterpret_cast<const uint8_t*>(data.data()), data.size(), true,
                                                   port + 50);
      Song.TrackVars->Port[track] = static_cast<uint8_t>(port);
      GroupsChanged(port + 50);
      NotifyArrangerThatTrkInfoChanged(track, kTrkGeneral);
    } else if (read) {
      ShowFlashMessage(7000, PS(5694));
    }
    // Follows the port change, because SetTrackPresetPatch picks the way to send the patch from
    // the track's port.
    SetTrackPresetPatch(preset, track);
    ShowProgressInTitle(nullptr);
    Song.SongModified = true;
    return;
  }
  const int port = Song.TrackVars->Port[track];
  if (PortHoldsSynth(port)) {
    if (TrackUsesOrrery(track)) {
      const std::string title = PS(33704) + TrackPresetName(track);
      ShowProgressInTitle(title.c_str());
    }
    // Null data of size 0 empties the group; the track's port number is left alone.
    DXPluginHostForm->SetTransGraphGroupSettings(nullptr, 0, true, port + 50);
    GroupsChanged(port + 50);
    ShowProgressInTitle(nullptr);
    NotifyArrangerThatTrkInfoChanged(track, kTrkGeneral);
  }
  // Must read the name before it is cleared: a track that had none does not mark the song as
  // modified here.
  if (!TrackPresetName(track).empty()) Song.SongModified = true;
  SetTrackPresetName(track, "");
}

void LoadSongTrackPresets() {
  if (!Song.TrackVars) return;
  for (int t = 1; t <= 48; ++t) {
    const std::string name = TrackPresetName(t);
    // The port is looked at afresh for each track, so a synth loaded for an earlier track also
    // makes a later track on that port be passed over.
    if (name.empty() || PortHoldsSynth(Song.TrackVars->Port[t])) continue;
    // The preset is found anywhere below the presets folder.
    std::vector<std::string> files;
    ListFilesInFolder(files, DXSettingsFolder(), "", true, "*.tgs");
    // The comparison respects case, and when several folders hold the same name the first one
    // listed is loaded.
    for (const std::string& f : files)
      if (FileNameOf(f) == name) {
        LoadInstrumentPresetToSynth(t, f);
        break;
      }
  }
}

}  // namespace vx
