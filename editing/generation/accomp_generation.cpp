#include "editing/generation/accomp_generation.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generated_audio_hooks.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/generation_reply.h"
#include "accompaniment/generation_request.h"
#include "accompaniment/generation_sections.h"
#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/generator_meter_map.h"
#include "accompaniment/generator_pickers.h"
#include "accompaniment/trk_import.h"
#include "accompaniment/trk_parts.h"
#include "audiowork/editing/audio_range_tools.h"
#include "audiowork/editing/audio_undo.h"
#include "core/dialog_globals.h"
#include "core/file_paths.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/file_system.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/engine_suspension.h"
#include "editing/generation/track_generation.h"
#include "editing/range_helpers.h"
#include "editing/refresh_after_edit.h"
#include "editing/track_operations.h"
#include "editing/undo_history.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "settings/track_services.h"
#include "song/generation_settings.h"
#include "song/mixer_table.h"
#include "songfiles/accomp_song.h"
#include "songfiles/seq_writer.h"
#include "transport/position_displays.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TAccompGeneration AccompGen;
TGenerationPrefs (*ReadGenerationPrefs)() = nullptr;
void (*SendGeneratedTrackVolume)(int track) = nullptr;
bool (*TracksVisibleRange)(int32_t& first, int32_t& last) = nullptr;
void (*RememberForegroundWindow)() = nullptr;
void (*RestoreForegroundWindow)() = nullptr;
void (*ReapplyAudioFormat)() = nullptr;
void (*RefreshMainWindowAfterGeneration)() = nullptr;

namespace {

namespace fs = std::filesystem;

bool FileExists(const std::string& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The undo level keeps the song as it was: its saved tracks stay where they were.
bool InsertBlank(int track) { return InsertBlankTrack(track, false); }
void DeleteRange(int32_t from, int32_t thru, int slot) { DeleteTrackEventsInRange(from, thru, slot, false); }
// The generation's undo level holds copies of the accompaniment's audio
// tracks (SaveGeneratedTracksUndo): the lists the erase replaces are freed.
bool DeleteAudioRange(int32_t from, int32_t thru, int track) {
  if (track < 1 || track > kSongTrackCount) return false;
  EvPntr heads[2] = {Song.TrackEventHeads[track], Song.TrackEventHeads[track + kSongTrackCount]};
  EvPntr tails[2] = {Song.TrackEventTails[track], Song.TrackEventTails[track + kSongTrackCount]};
  if (!EraseAudioRangeFromTrack(from, thru, track)) return false;
  for (int i = 0; i < 2; ++i) {
    if (!heads[i] || Song.TrackEventHeads[track + i * kSongTrackCount] == heads[i]) continue;
    EvPntr walk = nullptr;
    FreeEventRange(walk, heads[i], tails[i], true);
  }
  return true;
}
void Flash(int32_t ms, const std::string& text) { ShowFlashMessage(ms, text); }
bool Ask(const std::string& q) { return AskYesNoQuestion(q); }
std::string PatchName(int track) {
  std::string name;
  GetPatchName(track, Song.TrackVars->Patch[track], Song.TrackVars->BankMSB[track], name, Song.TrackVars->BankLSB[track]);
  return name;
}

void EnableMain(bool enable) {
  if (GeneratorBridgeHooks.EnableMainWindow) GeneratorBridgeHooks.EnableMainWindow(enable);
}

std::vector<TTempoPoint> SongTempos() {
  std::vector<TTempoPoint> out;
  for (TempoRec* r = TempoHead; r; r = r == TempoTail ? nullptr : r->next) out.push_back({r->Time, r->Tempo});
  if (out.empty()) out.push_back({0, 120.0});
  return out;
}

// The song's generated tracks are cleared before a whole-song generation;
// lists the undo level holds already are handed to it instead of freed.
// The audio of a part that a loaded accompaniment song plays with its own
// Vivopart stays: the reply's line for that part is left out.
void ClearPreviousGeneration(bool loadedFromAccompSong) {
  ShowProgressInTitle(PS(3566).c_str());
  const uint8_t level = GetCurrentUndoLevel();
  const int audio = GetAccompAudioPartTrack();
  const int melody = GetTrackOfAccompPart(6), soloist = GetTrackOfAccompPart(7);
  for (int t = 1, last = LastAccompTrack(); t <= last; ++t) {
    if (t == audio || t == melody || t == soloist || TrackFrozen(t)) continue;
    const int audioPart = GetAccompPartOfAudioTrack(t);
    if (GetAccompPartOfTrack(t) <= 0 && audioPart <= 0) continue;
    if (loadedFromAccompSong && audioPart > 0 && AccompSongPartVivopart(audioPart) > 0) continue;
    const bool stereo = Song.TrackVars->TrackType[t] == 3;
    if (level > 0 && Song.TrackEventHeads[t] && UndoVars.UndoLevelHeads[level][t] == Song.TrackEventHeads[t]) {
      Song.TrackEventHeads[t] = Song.TrackEventTails[t] = Song.TrackEventCursors[t] = nullptr;
      Song.TrackVars->EventCount[t] = 0;
      if (stereo && t + 48 <= kTrackSlotCount) {
        Song.TrackEventHeads[t + 48] = Song.TrackEventTails[t + 48] = Song.TrackEventCursors[t + 48] = nullptr;
        Song.TrackVars->EventCount[t + 48] = 0;
      }
    } else {
      FreeTrackEvents(t);
      if (stereo && t + 48 <= kTrackSlotCount) FreeTrackEvents(t + 48);
    }
    SetTrackAccompPart(t, 0);
  }
}

// The drums type (1 audio drums) when the song allows Vivobeats, else 0.
int AudioAccompAllowed() {
  return SongGenerationSettings.Switch(SongGen::AllowVivobeatsForSong) ? GenOptNumber(TGeneratorOption::AllowVivobeats) : 0;
}

bool AnySectionWithoutAudioDrumStyle() {
  return GeneratedAudioHooks.AnyDrumSectionUnplanned && GeneratedAudioHooks.AnyDrumSectionUnplanned();
}

// A one-part, soloist or Selfpart generation renders over the current track
// only: its audio (both halves) goes into the level. False when the copies
// could not be made.
bool SaveCurrentTrackAudioUndo() {
  const int current = Song.TrackVars->CurrentTrack;
  return current < 1 || current > kSongTrackCount ||
         (SaveAudioTrackUndo(current) && SaveAudioTrackUndo(current + kSongTrackCount));
}

// The riffs of a section's reply, with the window of the section they were
// generated for (its lead-in as in section 1: a riff covers the song from
// its start) and the import bounds of their Vivosheets.
void KeepRiffs(const TReplyResults& results, const TReplyContext& rc, int32_t chorusEnd) {
  TGeneratedRiffs& g = AccompGen.GeneratedRiffs;
  g.Riffs = results.Riffs;
  std::copy(std::begin(results.RiffPartVivopartNumbers), std::end(results.RiffPartVivopartNumbers),
            std::begin(g.PartVivopartNumbers));
  TAudioPartWindow& w = g.Window;
  w.Part = 7;
  w.Section = 1;
  w.SectionCount = 1;
  w.SectionFirstBar = rc.SectionFirstBar;
  w.SectionLastBar = std::max(rc.SectionFirstBar, rc.SectionLastBar);
  w.LeadInBarCount = rc.LeadInBarCount;
  w.ChorusEndBar = chorusEnd;
  w.SongHasEnding = rc.SongHasEnding;
  w.PartialRegion = rc.PartialRegion;
  w.PartialFirstBar = rc.PartialFirstBar;
  w.PartialLastBar = rc.PartialLastBar;
  w.From = rc.From;
  w.Thru = rc.Thru;
  w.StyleBeatsPerBar = rc.StyleBeatsPerBar;
  w.OwnUndoLevel = false;
  g.SheetLeadIn = static_cast<uint8_t>(rc.Section == 1 ? 2 - std::clamp(rc.LeadInBarCount, 0, 2) : 2);
  g.SheetPrimeTick = MeasureToTick(rc.SectionFirstBar);
  g.SheetStartBar = std::max(0, rc.RequestStartBar - 2 + g.SheetLeadIn);
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  const bool ending = rc.SongHasEnding && rc.Section >= rc.SectionCount;
  const int32_t last = ending ? rc.SectionLastBar + 3 : rc.SectionLastBar + 1;
  g.SheetEndTick = 2 * std::max(1, rc.StyleBeatsPerBar) * ppq + MeasureToTick(last) - MeasureToTick(rc.RequestStartBar) +
                   (ending ? 1 : -1);
}

}  // namespace

// A part played by audio: the style reply gave it a Vivopart, or one was chosen.
bool PartUsesAudioAccomp(int part) {
  return (part >= 1 && part <= kPickerPartCount && GenPickers.PartUsesVivopart[part - 1] != 0) ||
         (part >= 1 && part <= 7 && PartVivopartNumbers[part] > 0);
}

bool GeneratedPartNeedsNewTrack() {
  for (int p = 1; p <= 6; ++p) {
    if (PartUsesAudioAccomp(p) && GetAudioTrackOfAccompPart(p) <= 0) return true;
    if (GenPickers.PartTrackTypes[p - 1] != 0 && GetTrackOfAccompPart(p) <= 0 &&
        (p != 2 || AnySectionWithoutAudioDrumStyle()))
      return true;
  }
  return AudioAccompAllowed() == 1 && GetAudioTrackOfAccompPart(2) <= 0 && GeneratedAudioHooks.AnyDrumSectionPlanned &&
         GeneratedAudioHooks.AnyDrumSectionPlanned();
}

bool SaveGeneratedTracksUndo(bool allTracks, bool showProgress, bool checkMissingParts) {
  bool missingPart = false;
  for (int p = 1; checkMissingParts && p <= 7; ++p) missingPart = missingPart || GetTrackOfAccompPart(p) <= 0;
  const bool newTrack = missingPart || GeneratedPartNeedsNewTrack();
  const int audioPartTrack = std::max(0, GetAccompAudioPartTrack());
  const int lastMidi = LastAccompMidiTrack(), last = LastAccompTrack();
  const bool wholeSong = FromValue == ThruValue || AccompGen.GenerationOptions.ForceWholeSong ||
                         AccompGen.GenerationOptions.WholeSongGeneration;
  TSlotChoice chosen{};
  for (int t = 1; t <= kTrackSlotCount; ++t) {
    if (Song.TrackVars->TrackType[t] == 1 || !(allTracks || IsTrackSelected(t))) continue;
    // A right half goes with its track.
    const int m = t > kSongTrackCount ? t - kSongTrackCount : t;
    const int part = GetAccompPartOfAudioTrack(m);
    // Tracks a new part track moves up (a missing MIDI part's track goes in
    // before every track after the accompaniment's MIDI parts), and frozen
    // parts the generator leaves.
    const bool moved = missingPart || (newTrack && t >= audioPartTrack);
    const bool frozen = part > 0 && TrackFrozen(m);
    // The audio parts the generator renders anew.
    const bool rendered = m > lastMidi && m <= last && part != -1 &&
                          (PartUsesAudioAccomp(part) || (part == 2 && AudioAccompAllowed() == 1)) &&
                          (IsTrackSelected(t) || (GetTrackOfAccompPart(part) > 0 && IsTrackSelected(GetTrackOfAccompPart(part))) ||
                           wholeSong);
    // Every accompaniment audio track as well: a whole-song generation
    // clears them before the style reply tells which parts audio plays.
    const bool accompaniment = part > 0 || (m > lastMidi && m <= last);
    // Copied, not handed over: the generator edits some of these lists in
    // place (a region's range), and a list the song and the level shared
    // would be freed under one of them.
    chosen[size_t(t)] = (moved || frozen || rendered || accompaniment) && Song.TrackEventHeads[t] != nullptr;
  }
  return SaveAudioSlotsUndo(chosen, allTracks, showProgress);
}

void MoveVivosheetTracksAside(bool (*duplicateTrack)(int source, int dest)) {
  for (int p = 1; p <= 7; ++p) {
    if (GetAudioTrackOfAccompPart(p) <= 0 || !TrackHasEvents(p) || !AccTracks.PartVivosheetFlags[p]) continue;
    int dest = 0;
    for (int t = std::max(1, LastAccompTrack()) + 1; t <= 48 && dest == 0; ++t)
      if (!TrackHasEvents(t)) dest = t;
    if (dest == 0 || !duplicateTrack(p, dest)) continue;
    const int q = GetAccompPartOfTrack(p);
    if (q >= 1 && q <= 7) {
      SetTrackVivopartNumber(dest, PartVivopartNumbers[q]);
      SetTrackName(dest, "VS" + std::to_string(PartVivopartNumbers[q]) + ":" + AccTracks.PartVivopartNames[q]);
    } else {
      SetTrackVivopartNumber(dest, 0);
    }
    Song.TrackVars->PlayState[dest] = 1;
    SetTrackGeneratedKind(dest, 0);
    FreeTrackEvents(p);
  }
}

void RunAccompGeneration(int soloistNumber, int singlePart, int timeBase, int mode) {
  const TGenerationOptions& opt = AccompGen.GenerationOptions;
  TGenerationPrefs prefs = ReadGenerationPrefs ? ReadGenerationPrefs() : TGenerationPrefs{};
  if (!ReadGenerationPrefs) prefs.AlsoGenerateVivosheets = AlsoGenerateVivosheetChecked();
  AccompGen.LastGenerationReport = TGenerationReport{};
  AccompGen.GeneratedRiffs = TGeneratedRiffs{};
  for (int t = 1; t <= 48; ++t) AccTracks.FreshGenerated[t] = 0;
  const int current = std::clamp<int>(Song.TrackVars->CurrentTrack, 1, 48);
  if ((singlePart != -1 || soloistNumber != -1) && TrackFrozen(current)) {
    ShowFlashMessage(7000, PS(74) + " " + std::to_string(current) + " " + PS(5300));
    return;
  }
  // A missing or unfit generator folder is told and the folders are asked
  // for again, the dialog shown even to a user who turned it off; the
  // generation goes on.
  auto askFolders = [](int message) {
    ShowFlashMessage(10000, PS(message));
    SetGenOptNumber(TGeneratorOption::NoFoldersDialog, 0);
    RunGeneratorFolders(true);
  };
  if (!FileExists(GeneratorFolderPath())) askFolders(3342);
  else if (!GeneratorFoldersValid()) askFolders(5196);
  // A Vivopart style ("_" or "=") cannot play without its Vivoparts folder.
  if (!SongStyle.empty() && (SongStyle[0] == '_' || SongStyle[0] == '=') &&
      !FolderExists(AddSlash(GenOptText(TGeneratorOption::VivopartsFolder)))) {
    askFolders(3386);
    return;
  }

  if (RememberForegroundWindow) RememberForegroundWindow();
  // The song's audio drum style: its own when it names one, else the one the
  // generator gives the song's MIDI style (asked only where the picker's
  // folder check passes, as for the Vivopart choices below).
  std::string audioDrumStyle;
  if (SongGenerationSettings.Switch(SongGen::SpecificVivobeats) &&
      !GenOptText(TGeneratorOption::SpecificVivobeatsStyle).empty())
    audioDrumStyle = GenOptText(TGeneratorOption::SpecificVivobeatsStyle);
  else if (FileExists(GeneratorFolderPath()) && GeneratorFoldersValid() &&
           FolderExists(AddSlash(GenOptText(TGeneratorOption::VivopartsFolder))))
    audioDrumStyle = GetAudioDrumStyleName("", true, false);
  const bool partialSelected = FromValue != ThruValue && !opt.ForceWholeSong && FromValue < ThruValue;
  const bool partialRegion = partialSelected && !(mode == 5 && !opt.PartialSongFile);
  GenBridge.GenerationBusy = true;
  PartialGenerationFlag = FromValue != ThruValue && !opt.ForceWholeSong;
  BarRangeGeneration = false;
  const int32_t partialFirstBar = partialRegion ? TickToMeasure(FromValue) : 0;
  const int32_t partialLastBar = partialRegion ? TickToMeasure(ThruValue) : 0;
  // The range dialogs start from the region being generated.
  if (partialRegion) {
    DialogFrom = FromValue;
    DialogThru = ThruValue;
  }
  if (EngineEditHooks.StopPlayback && Song.Switches && Song.Switches->ClockRunning.load()) EngineEditHooks.StopPlayback(false);

  const std::string exchange = GeneratorExchangeFolder();
  const std::string songFile = CurrentSongFile.empty() ? exchange + "DummyTW123.KXS" : CurrentSongFile;
  const std::string stylePath = FindStyleFile(CurrentSongFile, SongStyle);
  if (stylePath.empty() && soloistNumber == -1) {
    if (UiServices.ErrorBox) UiServices.ErrorBox(PS(3343) + " " + SongStyle, "");
    else ShowFlashMessage(7000, PS(3343) + " " + SongStyle);
    GenBridge.GenerationBusy = false;
    SetWaitCursor(false);
    return;
  }
  for (const char* f : {"HNBass.TRK", "HNDrums.TRK", "HNPiano.TRK", "HNGuitar.TRK", "HNStrings.TRK", "HarmonyTrack.TRK"})
    std::remove((exchange + f).c_str());
  if (mode != 5) ShowProgressInTitle(PS(3344).c_str());
  EnableMain(false);

  auto abandonPreparation = [&] {
    SetWaitCursor(false);
    EnableMain(true);
    if (RestoreForegroundWindow) RestoreForegroundWindow();
    GenBridge.GenerationBusy = false;
    ShowProgressInTitle("");
  };
  if (!opt.RegenerateAllActive && !opt.MultipleRiffsMode && mode != 5) {
    UndoVars.GenericUndoText = PS(4103);
    SetWaitCursor(true);
    ShowProgressInTitle(PS(3346).c_str());
    // A part without a track gets one inserted before the tracks after the
    // accompaniment, moving them up: those audio tracks go into the level too.
    const bool currentOnly = singlePart > 0 || soloistNumber >= 1 || opt.SelfpartMode;
    if (!AddUndoLevel(kUndoGeneric, true, 0) ||
        !(currentOnly ? SaveCurrentTrackAudioUndo() : SaveGeneratedTracksUndo(true, true, true))) {
      abandonPreparation();
      return;
    }
  }
  // The style against the song's meter: warnings about a lead-in played in
  // the style's meter and about a compound meter.
  if (!stylePath.empty()) WarnStyleTimeSigMismatch(stylePath);
  int styleBeats = 4;
  if (!stylePath.empty() && !ReadStyleBeats(stylePath, styleBeats)) styleBeats = 4;
  StyleBeatsPerBar = styleBeats;
  if ((FromValue == ThruValue || opt.ForceWholeSong) && soloistNumber < 1 && singlePart < 1 && !opt.SelfpartMode &&
      mode != 5)
    ClearPreviousGeneration(opt.LoadedFromAccompSong);
  // A region out of the tracks window's sight: the Now time goes to it, so
  // the windows show what is generated.
  int32_t firstVisible = 0, lastVisible = 0;
  if (PartialGenerationFlag && TracksVisibleRange && TracksVisibleRange(firstVisible, lastVisible) &&
      (FromValue > lastVisible || ThruValue < firstVisible)) {
    ChaseAllTracks(FromValue);
    Song.TimeVars->CurrentTick = FromValue;
    UpdatePositionDisplays(0, false);
    RefreshAfterEdit();
  }
  if (mode != 5) ShowProgressInTitle(PS(3344).c_str());

  // From here the clean-up runs however the generation ends.
  AccompGen.LastGenerationReport.Ran = true;
  // The Vivoparts the song's style plays its parts with, asked of the
  // generator first. Without a Vivoparts folder there is nothing to ask.
  std::error_code folderError;
  if (soloistNumber == -1 && !prefs.VivopartsFolder.empty() &&
      fs::is_directory(prefs.VivopartsFolder, folderError)) {
    GetStyleVivopartChoices(stylePath.empty() ? SongStyle : stylePath);
    GenBridge.GenerationBusy = true;  // the request's reply ends its own busy state
    EnableMain(false);
  }
  TGenSongView song = SongViewFromSong(BarNumberOffset);
  TSectionPlan plan;
  plan.Mode = mode;
  plan.AllParts = soloistNumber == -1 && singlePart == -1 && !opt.SelfpartMode;
  // A song file of the region alone is one section of its bars.
  plan.PartialSongFile = mode == 5 && opt.PartialSongFile && partialRegion;
  plan.PartialFirstBar = partialFirstBar;
  plan.PartialLastBar = partialLastBar;
  PlanGeneration(song, plan, SongStyle, partialRegion ? partialLastBar : 0);
  if (plan.PartialSongFile) plan.SectionCount = std::min(plan.SectionCount, 1);
  plan.SectionMaxBars = SectionMaxBarsFor(timeBase, mode);

  TGenRequestInputs in;
  in.Mode = mode;
  in.SoloistNumber = soloistNumber;
  in.SinglePart = singlePart;
  in.TimeBase = timeBase;
  in.DestinationSongFileBase = opt.DestinationSongFileBase;
  in.SongHasEnding = SongGenerationSettings.Bytes[1] != 0;
  in.VivopartsFolder = prefs.VivopartsFolder;
  in.DrumsFolder = prefs.DrumsFolder;
  in.SongFileName = CurrentSongFile;
  in.CurrentDirectory = WithSlash(CurrentFolderPath());
  in.ProgramFolder = ProgramFolder;
  in.AllowVivoparts = prefs.AllowVivoparts && SongGenerationSettings.Bytes[10] != 0;
  in.WindowHandle = MainWindowHandle;
  in.Tempos = SongTempos();
  in.SongStyleFile = SongStyle;
  in.SongStyleFullPath = stylePath;
  in.SongKeySig = SongKeySig;
  // The song's Vivopart choice per part and, for a Vivopart alone, the
  // current track's options, as the Vivopart picker left them.
  for (int p = 1; p <= kPickerPartCount; ++p) {
    in.PartVivopartNumbers[p] = PartVivopartNumbers[p];
    in.PartTimeBases[p] = PartTimeBases[p - 1];
    in.PartBluesy[p] = PartBluesy[p - 1];
    in.PartDirectInput[p] = PartDirectInput[p - 1];
    in.PartSimple[p] = PartSimple[p - 1];
    in.PartMultipleVivoparts[p].assign(std::begin(PartMultipleVivoparts[p - 1]), std::end(PartMultipleVivoparts[p - 1]));
  }
  if (soloistNumber != -1) {
    const TTrackVivopartOptions track = TrackVivopartOptions(current);
    in.TrackVivopartBluesy = track.Bluesy;
    in.TrackVivopartDirectInput = track.DirectInput;
    in.TrackVivopartSimple = track.Simple;
    in.TrackMultipleVivoparts = track.Multiple;
  }
  in.AllowTempoSubstitution = prefs.AllowTempoSubstitution;
  in.AlsoGenerateVivosheets = prefs.AlsoGenerateVivosheets;
  in.StyleBeatsPerBar = styleBeats;
  in.MultipleRiffsMode = opt.MultipleRiffsMode;
  in.PartialRegionActive = partialRegion;
  in.PartialFirstBar = partialFirstBar;
  in.PartialLastBar = partialLastBar;
  in.MidiHarmonyNumber = opt.MidiHarmonyNumber;
  in.MidiSoloistNumber = opt.MidiSoloistNumber;
  in.MidiMegalanesNumber = opt.MidiMegalanesNumber;
  in.SelfpartMode = opt.SelfpartMode;
  in.SelfpartChosen = opt.SelfpartChosen;
  in.SelfpartName = opt.SelfpartName;
  in.AnyLoopName = opt.AnyLoopName;
  in.LoadedFromAccompSong = opt.LoadedFromAccompSong;
  if (opt.LoadedFromAccompSong)
    for (int p = 0; p <= 6; ++p) in.SongLoopNames[p] = AccompSongPartLoopName(p + 1);
  in.SimpleArrangement = prefs.SimpleArrangementAllSongs || SongGenerationSettings.Bytes[18] != 0;
  in.SimpleDrums = prefs.SimpleDrumsAllSongs || SongGenerationSettings.Bytes[17] != 0;
  in.AvoidVivopartTranspositions = SongGenerationSettings.Bytes[19] != 0;
  in.IgnoreSlashRoots = SongGenerationSettings.Bytes[20] != 0;
  // A melody that cannot be written or read back abandons the generation
  // (the export named the file).
  bool melodyFailed = false;
  if (mode == 3 && TrackHasEvents(current)) {
    std::vector<std::string> melody;
    if (ExportMelodyTrk(melody, current, 6, 0, true, 0)) in.MelodyLines = melody;
    else melodyFailed = true;
  }

  TReplyContext rc;
  rc.SoloistNumber = soloistNumber;
  rc.SinglePart = singlePart;
  rc.Mode = mode;
  rc.WholeSongGeneration = opt.WholeSongGeneration;
  rc.ForceWholeSong = opt.ForceWholeSong;
  rc.SelfpartMode = opt.SelfpartMode;
  rc.SelfpartChosen = opt.SelfpartChosen;
  rc.SelfpartName = opt.SelfpartName;
  rc.AnyLoopName = opt.AnyLoopName;
  rc.MultipleRiffsMode = opt.MultipleRiffsMode;
  rc.LoadedFromAccompSong = opt.LoadedFromAccompSong;
  if (opt.LoadedFromAccompSong)
    for (int p = 1; p <= 7; ++p) {
      rc.AccompSongPartVivopart[p] = AccompSongPartVivopart(p);
      rc.AccompSongPartLoopName[p] = AccompSongPartLoopName(p);
    }
  rc.RegenerateAllActive = opt.RegenerateAllActive;
  rc.AudioDrums = AudioAccompAllowed();
  rc.AudioDrumStyleName = audioDrumStyle;
  // Styles send their own patches only where the program and the song both allow it.
  rc.StylesChangePatches = prefs.StylesChangePatches && SongGenerationSettings.Switch(SongGen::StylesChangePatchesForSong);
  rc.HarmonyTrackMode = opt.HarmonyTrackMode;
  rc.HarmonyTrackPreset = opt.HarmonyTrackPreset;
  rc.MidiSoloistName = opt.MidiSoloistName;
  rc.MidiMegalanesName = opt.MidiMegalanesName;
  rc.PartialRegion = partialRegion;
  rc.From = FromValue;
  rc.Thru = ThruValue;
  rc.SongHasEnding = in.SongHasEnding;
  rc.SilentCountIn = SongGenerationSettings.Bytes[14] != 0;
  rc.StyleBeatsPerBar = styleBeats;
  rc.LeadInBarCount = GenLeadInBarCount(song);
  rc.CurrentTrack = current;
  rc.ExchangeFolder = exchange;
  rc.SectionCount = plan.SectionCount;
  rc.ChorusEndBar = song.ChorusEnd;
  rc.PartialFirstBar = partialFirstBar;
  rc.PartialLastBar = partialLastBar;
  TReplyOps ops;
  ops.InsertBlankTrack = InsertBlank;
  ops.DeleteTrackEventsInRange = DeleteRange;
  ops.DeleteAudioRange = DeleteAudioRange;
  ops.EscapeDown = EscapePressed;
  ops.AskYesNo = Ask;
  ops.Flash = Flash;
  ops.TrackNameFromPatch = PatchName;
  ops.SoloistName = GenerationChoosers.SoloistName;
  ops.SendTrackVolume = SendGeneratedTrackVolume;
  TReplyResults results;
  TGenRequestState state;
  bool completed = plan.SectionCount > 0 && !melodyFailed;
  for (int s = 1; completed && s <= plan.SectionCount; ++s) {
    const int count = plan.SectionBarCounts[s];
    if (count >= 127 && timeBase == 2)
      ShowFlashMessage(7000, "Warning: Track Generation may not work properly because double-time Vivopart generation "
                             "was enabled, and a section of the song has more than 126 bars");
    if (count >= 63 && timeBase == 3)
      ShowFlashMessage(7000, "Warning: Track Generation may not work properly because triple-time Vivopart generation "
                             "was enabled, and a section of the song has more than 63 bars");
    SetSectionBounds(song, plan, s);
    if (song.ChorusBegin != SongGenerationSettings.ChorusBeginBar()) SongGenerationSettings.SetChorusBeginBar(song.ChorusBegin);
    in.Section = s;
    if (mode == 5) {
      // Each song file carries the melody and soloist up to its section's last bar.
      in.MelodyLines.clear();
      for (int t : {opt.KXMMelodyTrack, opt.KXMSoloistTrack})
        if (t >= 1) {
          std::vector<std::string> lines;
          if (!ExportMelodyTrk(lines, t, t == opt.KXMMelodyTrack ? 6 : 7, 0, true, plan.SectionLastBar)) {
            completed = false;
            break;
          }
          in.MelodyLines.insert(in.MelodyLines.end(), lines.begin(), lines.end());
        }
      if (!completed) break;
    }
    in.SectionStyleFile = plan.SectionStyles[s - 1];
    in.SectionStyleFullPath = s == 1 ? stylePath : FindStyleFile(CurrentSongFile, plan.SectionStyles[s - 1]);
    const std::vector<std::string> lines = WriteGenerationRequest(in, song, plan, state);
    const TGeneratorOutcome outcome =
        RunGeneratorRequest(lines[0].substr(5), std::vector<std::string>(lines.begin() + 1, lines.end()));
    AccompGen.LastGenerationReport.Sections = s;
    // The bridge has shown why the request failed.
    if (outcome.End != TRequestEnd::Done) {
      completed = false;
      break;
    }
    rc.Section = s;
    rc.SectionFirstBar = plan.SectionFirstBar;
    rc.SectionLastBar = plan.SectionLastBar;
    rc.RequestStartBar = RequestStartBar(song, plan, s);
    ImportGenerationReply(outcome.Reply, rc, results, ops);
    AccompGen.LastGenerationReport.SectionBars.emplace_back(plan.ChorusBeginBar, plan.SectionLastBar);
    if (opt.MultipleRiffsMode) KeepRiffs(results, rc, rc.ChorusEndBar);
    if (results.EscapeDuringImport) {
      completed = false;
      break;
    }
  }

  // Clean-up.
  if (!FileExists(exchange + "temp4481.Txt")) std::remove((exchange + "HNInput.Txt").c_str());
  else AccompGen.LastGenerationReport.LastRequestPath = exchange + "HNInput.Txt";
  if (prefs.StereoPanGeneratedTracks && soloistNumber == -1 && singlePart == -1 && !opt.SelfpartMode &&
      !results.LastLineMelodyPart && !partialRegion)
    SpreadGeneratedPans();
  if (opt.LoadedFromAccompSong) MoveVivosheetTracksAside(DuplicateTrack);
  if (completed && IsAccompSongExtension(CurrentSongFile)) ApplyAccompSongPatchChanges();
  UpdateLastAccompAudioTrack();
  if (!TempFolder.empty()) SaveSEQFile(TempFolder + "#RECOVER.SEQ", false);
  GenBridge.GenerationBusy = false;
  SetWaitCursor(false);
  EnableMain(true);
  RefreshAfterEdit();
  Song.SongModified = true;
  const int32_t now = partialRegion ? MeasureToTick(partialFirstBar) : 0;
  if (Song.TimeVars) Song.TimeVars->CurrentTick.store(now);
  ChaseAllTracks(now);
  if (RestoreForegroundWindow) RestoreForegroundWindow();
  if (ReapplyAudioFormat) ReapplyAudioFormat();
  // What the windows queued while disabled is handled before the title comes back.
  WaitDispatchingMessages(10);
  ShowProgressInTitle("");
  AccompGen.LastGenerationReport.Completed = completed;
  AccompGen.LastGenerationReport.TargetedCurrentTrack = results.TargetedCurrentTrack;
  AccompGen.LastGenerationReport.HarmonyResultTrack = results.HarmonyResultTrack;
  AccompGen.LastGenerationReport.FileSavedText = results.FileSavedText;
}

bool RegionHasGeneratedTrackSelected() {
  for (int t = 1; t <= 7; ++t)
    if ((IsTrackSelected(t) || Song.TrackVars->CurrentTrack == t) && GetAccompPartOfTrack(t) > 0) return true;
  // Which parts audio plays comes from the generator's answer for the song's
  // style; with the generator's own window open, its last answer stands. Asked
  // only where the picker's folder check passes.
  if (GeneratorWindow == 0 && GeneratorFoldersValid() && FolderExists(AddSlash(GenOptText(TGeneratorOption::VivopartsFolder))))
    GetAudioDrumStyleName("", true, false);
  for (int t = LastAccompMidiTrack() + 1; t <= 48; ++t) {
    const int p = GetAccompPartOfAudioTrack(t);
    if (IsTrackSelected(t) && p > 0 && (PartUsesAudioAccomp(p) || p == 2)) return true;
  }
  return false;
}

bool GenerateSongCommand(bool entireSong) {
  if (!FileExists(GeneratorFolderPath())) {
    // The folders are asked for again, the dialog shown even to a user who
    // turned it off.
    ShowFlashMessage(7000, PS(3412));
    SetGenOptNumber(TGeneratorOption::NoFoldersDialog, 0);
    RunGeneratorFolders(true);
    return false;
  }
  if (FromValue != ThruValue && !entireSong && !RegionHasGeneratedTrackSelected()) {
    // The jukebox and the batch converter run on without messages.
    if (!IsJukeboxOrBatchBusy()) ShowFlashMessage(7000, PS(3413));
    return false;
  }
  if (EngineEditHooks.StopPlayback && Song.Switches && Song.Switches->ClockRunning.load()) EngineEditHooks.StopPlayback(true);
  if (SongStyle.empty()) {
    std::string style;
    if (RunMidiStyleChooser(style, kSongStyleLength) && !style.empty()) SongStyle = style;
    UpdateTitleAndPunchState();
  }
  const int32_t from = FromValue, thru = ThruValue;
  AccompGen.GenerationOptions.WholeSongGeneration = from == thru || entireSong;
  // The generation may change the program's Vivoparts choice on its way
  // (the generator's dialogs); the musician's choice is back afterwards.
  const uint8_t allowVivoparts = MainOptions.GetByte(MainOpt::AllowVivoparts);
  const bool force = AccompGen.GenerationOptions.ForceWholeSong;
  AccompGen.GenerationOptions.ForceWholeSong = force || entireSong;
  RunAccompGeneration(-1, -1, 0, 1);
  AccompGen.GenerationOptions.ForceWholeSong = force;
  FromValue = from;
  ThruValue = thru;
  DialogFrom = from;
  DialogThru = thru;
  if (AccompGen.LastGenerationReport.Completed) GenerateSongAudioDrums(AccompGen.GenerationOptions.WholeSongGeneration);
  MainOptions.SetByte(MainOpt::AllowVivoparts, allowVivoparts);
  if (RefreshMainWindowAfterGeneration) RefreshMainWindowAfterGeneration();
  return true;
}

bool GenerateSongAudioDrums(bool wholeSong) {
  // Audio drums when the song allows Vivobeats and the drums type is audio.
  if (!SongGenerationSettings.Switch(SongGen::AllowVivobeatsForSong) || GenOptNumber(TGeneratorOption::AllowVivobeats) != 1)
    return false;
  if (!GeneratedAudioHooks.GenerateAudioDrumTrack) return false;
  // The song's own audio drum style when it names one, else the generator's for the song's style.
  std::string style = GetAudioDrumStyleName("", true, true);
  if (SongGenerationSettings.Switch(SongGen::SpecificVivobeats) &&
      !GenOptText(TGeneratorOption::SpecificVivobeatsStyle).empty())
    style = GenOptText(TGeneratorOption::SpecificVivobeatsStyle);
  if (!style.empty()) SetGenOptText(TGeneratorOption::VivobeatsStyle, style);
  const int midiDrums = GetTrackOfAccompPart(2);
  int track = GetAudioTrackOfAccompPart(2);
  const bool chosen = wholeSong || (midiDrums > 0 && IsTrackSelected(midiDrums)) || (track > 0 && IsTrackSelected(track));
  if (!chosen) return false;
  // The whole song, or the highlighted region of the selected tracks;
  // nothing to make when no section of it got an audio drum style.
  const int32_t from = FromValue, thru = ThruValue;
  if (wholeSong) FromValue = ThruValue = 0;
  const bool planned = !GeneratedAudioHooks.AnyDrumSectionPlanned || GeneratedAudioHooks.AnyDrumSectionPlanned();
  FromValue = from;
  ThruValue = thru;
  if (!planned) return false;
  if (PartUsesAudioAccomp(2)) {
    // A real instrument of the style plays the drum part.
    ShowFlashMessage(7000, PS(3414) + " " + AccTracks.PartVivopartNames[2] + " " + PS(3415));
    return false;
  }
  if (track < 1)
    for (int t = std::max(LastAccompTrack(), LastAccompMidiTrack()) + 1; t <= 48 && track < 1; ++t)
      if (!TrackHasEvents(t) && TrackName(t).empty()) track = t;
  if (track < 1) {
    ShowFlashMessage(7000, PS(5153));
    return false;
  }
  if (wholeSong) FromValue = ThruValue = 0;
  const bool made = GeneratedAudioHooks.GenerateAudioDrumTrack(track);
  FromValue = from;
  ThruValue = thru;
  if (made) SetTrackAccompPart(track, 2);
  UpdateLastAccompAudioTrack();
  RefreshAfterEdit();
  return made;
}

bool MakeFirstEightAccompTracks() {
  if (EngineEditHooks.StopPlayback && Song.Switches && Song.Switches->ClockRunning.load()) EngineEditHooks.StopPlayback(false);
  UndoVars.GenericUndoText = PS(3418);
  if (!AddUndoLevel(kUndoGeneric, true, 0)) return false;
  if (!SaveGeneratedTracksUndo(true, true, false)) {
    if (AudioUndoHooks.TakeBackFailedLevel) AudioUndoHooks.TakeBackFailedLevel();
    return false;
  }
  for (int p = 1; p <= 8; ++p) GiveTrackAccompPart(p, p);
  UpdateLastAccompAudioTrack();
  RefreshAfterEdit();
  return true;
}

bool MakeAccompTracksOrdinary() {
  const int last = LastAccompTrack();
  if (last <= 0) return false;
  if (EngineEditHooks.StopPlayback && Song.Switches && Song.Switches->ClockRunning.load()) EngineEditHooks.StopPlayback(false);
  UndoVars.GenericUndoText = PS(3419);
  if (!AddUndoLevel(kUndoGeneric, false, 0)) return false;
  for (int t = 1; t <= last; ++t) {
    if (TrackName(t).rfind("HN", 0) == 0) SetTrackName(t, TrackName(t).size() > 3 ? TrackName(t).substr(3) : "");
    SetTrackAccompPart(t, 0);
  }
  UpdateLastAccompAudioTrack();
  RefreshAfterEdit();
  return true;
}

}  // namespace vx
