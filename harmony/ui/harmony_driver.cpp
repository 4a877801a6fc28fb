/*
 * Carries one harmony run from the request to the engine and back. RunAudioHarmonyGeneration gets
 * a THarmonyEngineArgs, built from HarmonyDriverVars and MainOptions or read from the host's
 * record in worker mode, passes its fields one by one to RunHarmonyEngine, and then has
 * CollectHarmonyResult turn the outcome into codes and a level text. HarmonyDriverVars is shared
 * state: the request is read from it, and the separate-tracks flag and level text are written
 * back. Outside worker mode the input WAV must already be in the temp folder.
 */
#include "harmony/ui/harmony_driver.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "audio/base/wave_file.h"
#include "core/file_system.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "harmony/ui/harmony_entry.h"
#include "harmony/ui/harmony_worker.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "settings/song_settings.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT THarmonyDriverVars HarmonyDriverVars;
namespace {

// Adds the slash only when the folder lacks one. An empty folder name gives the bare file name,
// which is then relative to the current folder.
std::string TempPath(const std::string& name) {
  EnsureFoldersInitialised();
  std::string folder = TempFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + name;
}

}  // namespace

// Voice 2 reads cell 0 and voice 16 cell 14; voice 1 and numbers outside the range get the
// caller's fallback.
int32_t HarmonyVoiceOutputTrack(int32_t voice, int32_t otherwise) {
  return voice >= 2 && voice <= 16 ? HarmonyDriverVars.HarmonyVoiceTracks[voice - 2] : otherwise;
}

std::string HarmonyInputWavPath() { return TempPath("#HARMINPUT.WAV"); }
std::string HarmonyOutputWavPath() { return TempPath("#HARMOUTPUT.WAV"); }
std::string HarmonyVoiceTemplatePath() { return TempPath("Harmony # .WAV"); }
std::string HarmonyVoiceWavPath(int32_t voice) {
  char name[32];
  // Two digits with a leading zero: voice 3 gives "Harmony # 03.wav".
  std::snprintf(name, sizeof name, "Harmony # %02d.wav", voice);
  return TempPath(name);
}
std::string HarmonyTempMidiPath() { return TempPath("TempHarmony5174.MID"); }

void DeleteHarmonyTempFiles() {
  std::vector<std::string> files = {HarmonyInputWavPath(), TempPath("^HARMINPUT.ovu"), HarmonyOutputWavPath(),
                                    HarmonyVoiceTemplatePath()};
  // All sixteen names are tried however many voices were rendered; unlink just fails for a file
  // that is not there.
  for (int32_t v = 1; v <= 16; ++v) files.push_back(HarmonyVoiceWavPath(v));
  files.push_back(TempPath("^TempInp.Wav"));
  files.push_back(HarmonyTempMidiPath());
  for (const std::string& f : files) ::unlink(f.c_str());
}

std::string HarmonyErrorText(int32_t code) {
  switch (code) {
    case 0: return "No Error";
    case 1: return "Cannot open the input .WAV/MIDI file " + HarmonyInputWavPath() + "'";
    case 2: return "Cannot open the output .WAV file";
    case 3: return "Out of Memory error";
    case 4: return "Error writing output file.";
    case 5: return "Error initializing subcomponents.";
    case 6: return "Processing error.";
    case 7: return "";
    default: return "Unknown Error";
  }
}

int32_t WavChannelCount(const std::string& fileName) {
  if (FileSizeOf(fileName) < 0) return 0;
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(fileName, info)) return 0;
  // A file with more than two channels gives 0, the same as one that cannot be read.
  return info.Channels == 1 || info.Channels == 2 ? info.Channels : 0;
}

bool BuildHarmonyArguments(THarmonyEngineArgs& a) {
  const std::string input = HarmonyInputWavPath();
  if (FileSizeOf(input) < 1) {
    OKStringMessageBox(input + PS(2206));
    return false;
  }
  const TAudioHarmonies& h = HarmonyDriverVars.AudioHarmonies;
  a.InputPath = input;
  a.MidiPath = HarmonyTempMidiPath();
  // Must come before the next line: h refers to this same record, so the flag set here is the one
  // that picks the output path.
  HarmonyDriverVars.AudioHarmonies.SeparateTracksForOutputHarmonies = MainOptions.GetByte(MainOpt::HarmonyOutputType) == 2;
  a.Separate = h.SeparateTracksForOutputHarmonies;
  a.OutputPath = a.Separate ? HarmonyVoiceTemplatePath() : HarmonyOutputWavPath();
  a.HelpFile.clear();
  a.HelpContext = 49361;
  a.StartMs = static_cast<float>(h.MSStart);
  a.EndMs = static_cast<float>(h.MSEnd);
  for (int32_t& t : a.VoiceTracks) t = 0;
  if (h.HarmonyType == 0) {
    a.NumVoices = 1;
    a.VoiceTracks[0] = 1;
  } else if (h.HarmonyType == 1) {
    // Voices are numbered 1..n without gaps, whichever cells are set: track cells 5, 0, 7, 0 give
    // two voices with VoiceTracks 1, 2, 0, 0.
    int32_t n = 0;
    for (int i = 0; i < 4; ++i)
      if (SongSettings.GetInt32(kHarmonyMidiTracks + 4 * i) > 0) ++n;
    a.NumVoices = n;
    for (int k = 0; k < n; ++k) a.VoiceTracks[k] = k + 1;
  } else {
    a.NumVoices = 4;
    a.VoiceTracks[0] = 1;
  }
  MainOptions.SetBool(MainOpt::HarmonyStereoOutput, MainOptions.GetByte(MainOpt::HarmonyOutputType) == 1);
  a.Stereo = MainOptions.GetBool(MainOpt::HarmonyStereoOutput);
  // With a single output file and an end time set, the input's own channel count overrides the
  // option. The default MSEnd of -1 keeps the option, and the stored option itself is not changed.
  if (!a.Separate && h.MSEnd > 0) a.Stereo = WavChannelCount(input) == 2;
  // Voicings 0..24 become 1..25, which leaves 0 to mean that no chordal voicing is used.
  a.HarmonyNumber = h.HarmonyType <= 1 ? 0 : h.BRVHarmonyNumber + 1;
  // For chord symbols NumVoices is fixed at 4, so the level follows the voicing number; for the
  // other types it falls as voices are added, from 0.45 each for two to 0.275 each for four.
  float level;
  if (h.HarmonyType == 2) {
    switch (a.HarmonyNumber) {
      case 1: case 6: level = 0.275f; break;
      case 2: case 3: case 4: case 5: level = 0.31f; break;
      case 7: level = 0.45f; break;
      default: level = 0.5f;
    }
  } else {
    switch (a.NumVoices) {
      case 1: level = h.HarmonyType == 0 ? 1.0f : 0.5f; break;
      case 2: level = 0.45f; break;
      case 3: level = 0.31f; break;
      // Reached with four voices, giving 0.275, or with none because no track cell was above 0,
      // giving 0.5.
      default: level = a.NumVoices >= 4 ? 0.275f : 0.5f;
    }
  }
  for (int i = 0; i < 4; ++i) {
    a.Levels[i] = level;
    a.Pans[i] = 0.5f;
    a.Genders[i] = 0.0f;
  }
  // Melody only mutes the dry signal, as its single voice already plays at level 1.0.
  a.DryLevel = h.HarmonyType == 0 ? 0.0f : 0.5f;
  if (a.Stereo) {
    // A single voice keeps the centre value 0.5 set above; chord symbols always use the first
    // table, having four voices.
    static const float three[4] = {0.5f, 0.2f, 0.7f, 0.6f}, two[4] = {0.2f, 0.7f, 0.5f, 0.5f};
    if (a.NumVoices >= 3)
      for (int i = 0; i < 4; ++i) a.Pans[i] = three[i];
    else if (a.NumVoices == 2)
      for (int i = 0; i < 4; ++i) a.Pans[i] = two[i];
  }
  return true;
}

void CollectHarmonyResult(bool ok, float peak, int32_t clipped, int32_t codes[kHarmonyErrorCodes]) {
  if (ok) {
    codes[0] = GetHarmonyEngineError();
    if (codes[0] != kHarmonyCancelled) {
      // A peak of 0.5 gives -6.02 and is shown as -6. The floor keeps a silent render, whose peak
      // is 0, away from the logarithm.
      const double db = peak < 0.000016f ? -96.0 : 20.0 * std::log10(peak);
      HarmonyDriverVars.AudioHarmonies.dBLevelString = PS(2589) + std::to_string(static_cast<int>(std::lround(db))) + " " + PS(2590) +
                                     " " + std::to_string(clipped) + " " + PS(2591);
    }
    return;
  }
  // Asks for codes until one is 0, eleven at most. Cells after that 0 are not written, so the
  // caller must clear the array first, as RunAudioHarmonyGeneration does.
  for (int i = 0; i < kHarmonyErrorCodes; ++i) {
    codes[i] = GetHarmonyEngineError();
    if (codes[i] == 0) break;
  }
}

bool RunAudioHarmonyGeneration(int32_t codes[kHarmonyErrorCodes]) {
  HarmonyDriverVars.AudioHarmonies.dBLevelString.clear();
  if (HarmonyDriverVars.AudioHarmonies.NumBRVTracksWritten > 4) HarmonyDriverVars.AudioHarmonies.NumBRVTracksWritten = 4;
  for (int i = 0; i < kHarmonyErrorCodes; ++i) codes[i] = 0;
  THarmonyEngineArgs args;
  THarmonyHost host;
  if (ProgramStartVars.HarmonyWorkerMode) {
    // The order matters, since the record names the host to be probed. If either step fails, the
    // run ends with all codes 0 and no report to the host.
    if (!ReadWorkerParameters(args, host) || !ConfirmHarmonyHost(host)) return false;
  } else if (!BuildHarmonyArguments(args)) {
    return false;
  }
  float peak = 0.0f;
  int32_t clipped = 0;
  const bool ok = RunHarmonyEngine(args.InputPath.c_str(), args.MidiPath.c_str(), args.OutputPath.c_str(),
                                   args.Separate ? 1 : 0, args.StartMs, args.EndMs, args.NumVoices, args.VoiceTracks,
                                   args.HarmonyNumber, args.Stereo ? 1 : 0, args.DryLevel, args.Levels, args.Pans,
                                   args.Genders, 0, ProgramStartVars.HarmonyWorkerMode ? host.Handle : NullWindow,
                                   args.HelpFile.c_str(), args.HelpContext, &peak, &clipped, 0, 0) == 1;
  // Has to precede the report to the host, which reads these codes.
  CollectHarmonyResult(ok, peak, clipped, codes);
  if (ProgramStartVars.HarmonyWorkerMode) ReportToHarmonyHost(host, ok, codes);
  return ok;
}

}  // namespace vx
