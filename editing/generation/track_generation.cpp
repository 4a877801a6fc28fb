/*
 * Generates music onto a single chosen track, keeps on that track what made it, and runs the same
 * generation again later. The generator takes no track number, so a command passes its guards,
 * makes the track current, sets the shared AccompGen options, calls RunAccompGeneration and reads
 * LastGenerationReport. The result is then either stored as the track's settings or, when only a
 * part of older music was replaced, marked for regeneration. RegenerateTrack and
 * RegenerateAllTracks read those settings back and send each track to the matching generating
 * function. The favourites lists and the search for Vivosheet tracks serve the same track
 * commands.
 */
#include "editing/generation/track_generation.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generated_audio_hooks.h"
#include "accompaniment/generator_pickers.h"
#include "accompaniment/generator_bridge.h"
#include "audiowork/editing/audio_undo.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui_services.h"
#include "editing/engine_suspension.h"
#include "editing/generation/accomp_generation.h"
#include "editing/refresh_after_edit.h"
#include "editing/undo_history.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "transport/position_displays.h"

namespace vx {

TFavoriteStore FavoriteStore;
// The members are callbacks that may be unset, so each is tested before it is called. Without a
// number or name chooser the command ends as if the user had cancelled.
TGenerationChoosers GenerationChoosers;

namespace {

// Byte offset of the Part number inside a track's GeneratedTrackInfo record. It is not a multiple
// of four, so the value is copied with memcpy instead of being read through an int pointer.
constexpr int kPartListOff = 267;

// Stand in for FavoriteStore when it has no reader or writer, and last only as long as the program
// runs. They are indexed by TFavoriteList, so a new list there needs a larger array here.
std::vector<int32_t> g_numbers[7];
std::vector<std::string> g_names[7];

void Refuse(int message) {
  if (UiServices.ErrorBox) UiServices.ErrorBox(PS(message), "");
  else ShowFlashMessage(7000, PS(message));
}

void StopIfPlaying() {
  if (EngineEditHooks.StopPlayback && Song.Switches && Song.Switches->ClockRunning.load()) EngineEditHooks.StopPlayback(false);
}

// This is how a command aims the generator. A track outside 1..48 leaves the current track as it
// was.
void MakeCurrent(int track) {
  if (Song.TrackVars && track >= 1 && track <= 48) Song.TrackVars->CurrentTrack = track;
}

int32_t Events(int track) { return Song.TrackVars ? Song.TrackVars->EventCount[track] : 0; }

// A generation filled the track when its events changed.
bool Filled(int track, EvPntr headBefore, int32_t countBefore) {
  // Callers take the head and the count before the run. A track with 40 events before and 52 after
  // counts as filled; one that ends up empty does not, although it changed.
  return Song.TrackEventHeads[track] != nullptr && (Song.TrackEventHeads[track] != headBefore || Events(track) != countBefore);
}

// The mark MarkTrackForRegeneration leaves: kind 4 without id or name.
bool RegenerationMarked(int track) {
  const TTrackGenSettings s = TrackGenSettings(track);
  return s.Kind == kGenMidiSoloist && s.Id == 0 && s.Name.empty();
}

std::string SoloistNameOf(int number) {
  return GenerationChoosers.SoloistName ? GenerationChoosers.SoloistName(number) : "";
}

// The generator's folder; a flash and false when it is missing.
bool FileExistsForGenerator() {
  if (!GeneratorFolderPath().empty() && std::filesystem::exists(GeneratorFolderPath())) return true;
  ShowFlashMessage(10000, PS(3342));
  return false;
}

void DeselectAllTrackSlots() {
  for (int t = 1; t <= kTrackSlotCount; ++t) Song.TrackVars->Selected[t] = false;
}

}  // namespace

// Track numbers begin at 1 and the records at 0, so track 1 reads GeneratedTrackInfo[0]. A track
// outside 1..48 gives the default settings.
TTrackGenSettings TrackGenSettings(int track) {
  TTrackGenSettings s;
  if (track < 1 || track > 48) return s;
  s.Kind = TrackGeneratedKind(track);
  s.Id = TrackVivolead(track);
  std::memcpy(&s.Part, Song.MixerTable.GeneratedTrackInfo[track - 1] + kPartListOff, 4);
  s.Name = TrackGeneratedName(track);
  s.TimeBase = TrackGenTimeBase(track);
  return s;
}

// Writes every field. A caller that wants to keep some of them must start from
// TrackGenSettings(track), as ResetTimeBase does; one that starts from an empty TTrackGenSettings,
// as GenerateMidiTrackPart does, puts the fields it leaves out back to their defaults.
void StoreTrackGenSettings(int track, const TTrackGenSettings& s) {
  if (track < 1 || track > 48) return;
  SetTrackGeneratedKind(track, s.Kind);
  SetTrackVivolead(track, s.Id);
  std::memcpy(Song.MixerTable.GeneratedTrackInfo[track - 1] + kPartListOff, &s.Part, 4);
  SetTrackGeneratedName(track, s.Name);
  SetTrackGenTimeBase(track, s.TimeBase);
}

// True means that the track now mixes older music with new, and the caller must leave the stored
// settings alone. False means that the caller should store the new ones. Callers pass in enabled
// whether the track held events before the run, since a track that was empty has nothing to mix.
bool MarkTrackForRegeneration(int track, uint8_t kind, int32_t id, bool enabled, const std::string& name) {
  if (track < 1 || track > 48 || !enabled || !TrackHasEvents(track)) return false;
  const TTrackGenSettings now = TrackGenSettings(track);
  // A region made again from the same source still agrees with the stored settings, so it needs no
  // mark.
  if (now.Kind == kind && now.Id == id && now.Name == name) return false;
  // Only part of the track was generated: a range that is not the whole song.
  if (FromValue == ThruValue) return false;
  // The range counts as the whole song when it begins at tick 0 and reaches the start of this bar.
  // With ChorusEndBar 32 and BarNumberOffset 0 that is bar 34.
  const int32_t endBar = SongGenerationSettings.ChorusEndBar() + BarNumberOffset + 2;
  if (FromValue == 0 && ThruValue >= MeasureToTick(endBar)) return false;
  SetTrackRegenerationMark(track, true);
  return true;
}

// Keeps the list at kFavoriteCount entries, latest first and without a second copy of the entry.
// In a list of three holding 5, 7, 9, pushing 9 gives 9, 5, 7; pushing 3 after that drops the last
// one and gives 3, 9, 5.
void PushFavorite(std::vector<int32_t>& list, int32_t entry) {
  list.resize(kFavoriteCount, 0);
  auto at = std::find(list.begin(), list.end(), entry);
  if (at == list.begin()) return;
  if (at == list.end()) at = list.end() - 1;
  std::move_backward(list.begin(), at, at + 1);
  list[0] = entry;
}

void PushFavorite(std::vector<std::string>& list, const std::string& entry, size_t width) {
  // The entry is cut before the search because the list holds cut names. With width 80, a name of
  // 95 characters would otherwise never match its stored copy and would be added again on each
  // use.
  const std::string e = entry.substr(0, width);
  list.resize(kFavoriteCount);
  auto at = std::find(list.begin(), list.end(), e);
  if (at == list.begin()) return;
  if (at == list.end()) at = list.end() - 1;
  std::move_backward(list.begin(), at, at + 1);
  list[0] = e;
}

std::vector<int32_t> FavoriteNumbers(TFavoriteList list) {
  if (FavoriteStore.ReadNumbers) return FavoriteStore.ReadNumbers(list);
  g_numbers[list].resize(kFavoriteCount, 0);
  return g_numbers[list];
}

std::vector<std::string> FavoriteNames(TFavoriteList list) {
  if (FavoriteStore.ReadNames) return FavoriteStore.ReadNames(list);
  g_names[list].resize(kFavoriteCount);
  return g_names[list];
}

// Reads the whole list, changes it and writes it back. ReadNumbers and WriteNumbers have to be set
// together, or a pushed entry would go to one place and be looked for in another.
void PushFavoriteNumber(TFavoriteList list, int32_t entry) {
  std::vector<int32_t> v = FavoriteNumbers(list);
  PushFavorite(v, entry);
  if (FavoriteStore.WriteNumbers) FavoriteStore.WriteNumbers(list, v);
  else g_numbers[list] = v;
}

void PushFavoriteName(TFavoriteList list, const std::string& entry) {
  std::vector<std::string> v = FavoriteNames(list);
  PushFavorite(v, entry, list == kFavVivobeats ? 80 : 255);
  if (FavoriteStore.WriteNames) FavoriteStore.WriteNames(list, v);
  else g_names[list] = v;
}

void PushFavoriteVivopart(int32_t number) { PushFavoriteNumber(kFavVivoparts, number); }
void PushFavoriteVivobeats(const std::string& drumStyle) { PushFavoriteName(kFavVivobeats, drumStyle); }
void PushFavoriteSelfpart(const std::string& name) { PushFavoriteName(kFavSelfparts, name); }
void PushFavoriteLoop(const std::string& name) { PushFavoriteName(kFavLoops, name); }
void PushFavoriteMidiSoloist(int32_t number) { PushFavoriteNumber(kFavSoloists, number); }
void PushFavoriteMegalane(int32_t number) { PushFavoriteNumber(kFavMegalanes, number); }
void PushFavoriteMidiHarmony(int32_t number) { PushFavoriteNumber(kFavHarmonies, number); }

// Goes by position and not by the stored kind: the tracks from 1 up to the last accompaniment MIDI
// track count. When that last track is 0, no track does.
bool IsGeneratedMidiTrack(int track) { return track >= 1 && track <= LastAccompMidiTrackNoAudio(); }

// Puts one of the parts 1..5 onto the track in the given style, or in the song's style when the
// name is empty. A track among the generated MIDI tracks is accepted only when regenerating, and
// an audio track only while it has no events.
bool GenerateMidiTrackPart(int track, int part, const std::string& styleName, bool regenerating) {
  if (track < 1 || track > 48 || part < 1 || part > 5) return false;
  if (!regenerating && IsGeneratedMidiTrack(track)) {
    Refuse(3380);
    return false;
  }
  if (!TrackIsMidi(track) && TrackHasEvents(track)) {
    Refuse(3381);
    return false;
  }
  // The style is swapped for the run and put back near the end. The lines between also read
  // SongStyle to store the name, so the restore has to come after them, and an early return added
  // here would leave the song in the wrong style.
  const std::string savedStyle = SongStyle;
  if (!styleName.empty()) SongStyle = styleName;
  const EvPntr head = Song.TrackEventHeads[track];
  const int32_t count = Events(track);
  MakeCurrent(track);
  const bool whole = AccompGen.GenerationOptions.WholeSongGeneration;
  // The options outlive the command, so the flag is saved, cleared for this one run and then
  // restored for the next song generation.
  AccompGen.GenerationOptions.WholeSongGeneration = false;
  RunAccompGeneration(-1, part, 0, 1);
  AccompGen.GenerationOptions.WholeSongGeneration = whole;
  // Both tests are needed: the report tells that the generator aimed at the current track, and
  // Filled that events really changed there.
  const bool ok = AccompGen.LastGenerationReport.TargetedCurrentTrack && Filled(track, head, count);
  if (ok && !MarkTrackForRegeneration(track, kGenMidiPart, 0, count > 0, SongStyle)) {
    TTrackGenSettings s;
    s.Kind = kGenMidiPart;
    s.Part = part;
    s.Name = SongStyle;
    StoreTrackGenSettings(track, s);
  }
  if (ok) {
    if (TrackAccompPart(track) > 0) SetTrackName(track, AccompPartTrackName(part));
    RefreshAfterEdit();
  }
  SongStyle = savedStyle;
  // The message is shown only when a request was attempted; a run that stopped in its preparation
  // does not get it.
  if (!ok && AccompGen.LastGenerationReport.Ran)
    ShowFlashMessage(7000, "MIDI " + AccompPartName(part) + " " + PS(3383));
  return ok;
}

// Shared by soloists, harmonies and Megalanes, which run as modes 2, 3 and 4. A number of 1 is not
// used as a choice but means that the chooser is to be opened, and -1 from the chooser ends the
// command.
bool GenerateMidiPartOnTrack(int track, int number, const std::string& styleName, bool harmony, bool megalane) {
  if (track < 1 || track > 48) return false;
  if (harmony) {
    if (!TrackIsMidi(track)) {
      Refuse(5168);
      return false;
    }
    if (!GenerationChoosers.ConfirmHarmonyDestination) return false;
    TGenerationOptions& o = AccompGen.GenerationOptions;
    // Cleared before any choice is made, so that a track preset by an earlier harmony cannot
    // direct this one. It is cleared again after the run and when the destination is not
    // confirmed.
    o.HarmonyTrackPreset = -1;
    if (number == 1) {
      number = GenerationChoosers.GetMidiHarmonyNumber ? GenerationChoosers.GetMidiHarmonyNumber() : -1;
      if (number == -1 || !GenerationChoosers.ConfirmHarmonyDestination(track)) return false;
      PushFavoriteNumber(kFavHarmonies, number);
    } else {
      // Regenerating a harmony writes it back onto its own track; a favourite
      // follows the destination like a harmony chosen in the picker.
      if (!o.HarmonyFromFavourite) o.HarmonyTrackPreset = track;
      MidiHarmonyNumber = number;
      MidiHarmonyName = SoloistNameOf(number);
      if (!GenerationChoosers.ConfirmHarmonyDestination(track)) {
        o.HarmonyTrackPreset = -1;
        return false;
      }
    }
    o.MidiHarmonyNumber = number;
  } else if (number == 1) {
    auto chooser = megalane ? GenerationChoosers.GetMidiMegalanesNumber : GenerationChoosers.GetMidiSoloistNumber;
    number = chooser ? chooser() : -1;
    if (number == -1) return false;
    PushFavoriteNumber(megalane ? kFavMegalanes : kFavSoloists, number);
  }
  if (!harmony) {
    AccompGen.GenerationOptions.MidiSoloistNumber = number;
    AccompGen.GenerationOptions.MidiSoloistName = SoloistNameOf(number);
    if (megalane) {
      AccompGen.GenerationOptions.MidiMegalanesNumber = number;
      AccompGen.GenerationOptions.MidiMegalanesName = AccompGen.GenerationOptions.MidiSoloistName;
    }
  }
  if (!TrackIsMidi(track) && TrackHasEvents(track)) {
    Refuse(3381);
    return false;
  }
  const std::string savedStyle = SongStyle;
  if (!styleName.empty()) SongStyle = styleName;
  const EvPntr head = Song.TrackEventHeads[track];
  const int32_t count = Events(track);
  MakeCurrent(track);
  const bool whole = AccompGen.GenerationOptions.WholeSongGeneration;
  AccompGen.GenerationOptions.WholeSongGeneration = false;
  Song.TrackVars->Selected[track] = true;
  RunAccompGeneration(-1, -1, 0, harmony ? 3 : megalane ? 4 : 2);
  AccompGen.GenerationOptions.WholeSongGeneration = whole;
  AccompGen.GenerationOptions.HarmonyTrackPreset = -1;
  // A harmony may land on another track than the one the command began on. No head or count was
  // taken for that track, so having events is the only test left for it.
  const int target = AccompGen.LastGenerationReport.HarmonyResultTrack > 0 ? AccompGen.LastGenerationReport.HarmonyResultTrack : track;
  const bool ok = target != track ? TrackHasEvents(target) : Filled(track, head, count);
  const uint8_t kind = harmony ? kGenMidiHarmony : megalane ? kGenMegalane : kGenMidiSoloist;
  // Zero for another target track makes MarkTrackForRegeneration return false, so that track gets
  // the new settings directly.
  const int32_t countBefore = target != track ? 0 : count;
  if (ok && !MarkTrackForRegeneration(target, kind, number, countBefore > 0, styleName)) {
    TTrackGenSettings s;
    s.Kind = kind;
    s.Part = 1;
    s.Name = styleName;
    s.Id = number;
    StoreTrackGenSettings(target, s);
  }
  if (ok) RefreshAfterEdit();
  SongStyle = savedStyle;
  if (!ok && AccompGen.LastGenerationReport.Ran && !harmony)
    ShowFlashMessage(7000, std::string(megalane ? "MIDI Megalane" : "MIDI Soloist") + " " + PS(3383));
  return ok;
}

namespace {

// A tag of 0 or less means no favourite was picked and goes to the chooser. Otherwise the tag is
// the number itself, and the name stored on the track serves as the style for the run.
bool FavoriteMidi(int track, int tag, bool harmony, bool megalane) {
  if (!FileExistsForGenerator()) return false;
  StopIfPlaying();
  MakeCurrent(track);
  if (tag <= 0) return harmony ? GenerateMidiHarmonyFromMenu(track) : GenerateMidiPartOnTrack(track, 1, "", harmony, megalane);
  const std::string name = TrackGenSettings(track).Name;
  TGenerationOptions& o = AccompGen.GenerationOptions;
  // HarmonyFromFavourite keeps GenerateMidiPartOnTrack from presetting the track, so the harmony
  // follows its confirmed destination. Both flags must be cleared after the call, because the
  // options stay set.
  o.HarmonyFromFavourite = o.HarmonyFromMenu = harmony;
  const bool ok = GenerateMidiPartOnTrack(track, tag, name, harmony, megalane);
  o.HarmonyFromFavourite = o.HarmonyFromMenu = false;
  const int target = AccompGen.LastGenerationReport.HarmonyResultTrack > 0 ? AccompGen.LastGenerationReport.HarmonyResultTrack : track;
  if (ok) {
    TTrackGenSettings s = TrackGenSettings(target);
    s.TimeBase = 0;
    // A track the generation marked for regeneration keeps its mark.
    if (!RegenerationMarked(target)) {
      // The mark is recognised by an Id of 0 with an empty name, so writing the tag into a marked
      // track would erase it.
      s.Id = tag;
      s.Name.clear();
    }
    StoreTrackGenSettings(target, s);
  }
  // The number moves to the front of its list whether or not the generation succeeded.
  PushFavoriteNumber(harmony ? kFavHarmonies : megalane ? kFavMegalanes : kFavSoloists, tag);
  return ok;
}

}  // namespace

bool GenerateMidiHarmonyFromMenu(int track) {
  AccompGen.GenerationOptions.HarmonyFromMenu = true;
  const bool ok = GenerateMidiPartOnTrack(track, 1, "", true, false);
  AccompGen.GenerationOptions.HarmonyFromMenu = false;
  return ok;
}

bool GenerateFavoriteSoloist(int track, int tag) { return FavoriteMidi(track, tag, false, false); }
bool GenerateFavoriteMegalane(int track, int tag) { return FavoriteMidi(track, tag, false, true); }
bool GenerateFavoriteHarmony(int track, int tag) { return FavoriteMidi(track, tag, true, false); }

namespace {

bool AudioPartGuards(int track, bool favourite) { return AudioPartCommandGuards(track, favourite); }

}  // namespace

// Favourites and regeneration stop playback first and refuse with their own
// message.
bool AudioPartCommandGuards(int track, bool favourite) {
  if (track < 1 || track > 48) return false;
  const TGenerationPrefs prefs = ReadGenerationPrefs ? ReadGenerationPrefs() : TGenerationPrefs{};
  std::error_code ec;
  // With the error code argument a folder that cannot be examined counts as missing instead of
  // throwing.
  if (prefs.VivopartsFolder.empty() || !std::filesystem::is_directory(prefs.VivopartsFolder, ec)) {
    ShowFlashMessage(10000, PS(3386));
    return false;
  }
  if (favourite) StopIfPlaying();
  if (IsGeneratedMidiTrack(track)) {
    Refuse(3387);
    return false;
  }
  // RunVivopart and RunSelfpartOrLoop do not make the track current themselves, so they depend on
  // this guard having passed first.
  MakeCurrent(track);
  if (TrackIsMidi(track) && TrackHasEvents(track)) {
    Refuse(favourite ? 3392 : 3385);
    return false;
  }
  return true;
}

namespace {

// One Vivopart on the track; its kind is set while the generation runs.
bool RunVivopart(int track, int number, int timeBase) {
  StopIfPlaying();
  const TTrackGenSettings before = TrackGenSettings(track);
  const int32_t count = Events(track);
  SetTrackGeneratedKind(track, kGenVivopart);
  RunAccompGeneration(number, -1, timeBase, 1);
  // The old kind must be back before MarkTrackForRegeneration compares it. Otherwise a track that
  // held harmony 12 with an empty name would pass for one that already held Vivopart 12.
  SetTrackGeneratedKind(track, before.Kind);
  if (MarkTrackForRegeneration(track, kGenVivopart, number, count > 0, "")) return AccompGen.LastGenerationReport.Completed;
  TTrackGenSettings s = TrackGenSettings(track);
  s.Kind = kGenVivopart;
  s.Id = number;
  s.Name.clear();
  s.TimeBase = timeBase;
  StoreTrackGenSettings(track, s);
  // The strip shows what the track now holds.
  RefreshAfterEdit();
  return AccompGen.LastGenerationReport.Completed;
}

// Favourites generate without the chooser, so the track keeps no chosen time base.
void ResetTimeBase(int track) {
  // Changes the time base alone. This matters for a marked track, where RunVivopart and
  // RunSelfpartOrLoop return before they store the time base of 0 they were given.
  TTrackGenSettings s = TrackGenSettings(track);
  s.TimeBase = 0;
  StoreTrackGenSettings(track, s);
}

// A Selfpart or loop on the track, by name.
bool RunSelfpartOrLoop(int track, bool selfpart, const std::string& name, int timeBase) {
  StopIfPlaying();
  TGenerationOptions& o = AccompGen.GenerationOptions;
  // The run gets -1 for both number and part, so these options alone carry the choice.
  // SelfpartMode is cleared right after the run so that a later generation does not take the name
  // again.
  o.SelfpartMode = true;
  o.SelfpartChosen = selfpart;
  (selfpart ? o.SelfpartName : o.AnyLoopName) = name;
  const int32_t count = Events(track);
  RunAccompGeneration(-1, -1, timeBase, 1);
  o.SelfpartMode = false;
  if (MarkTrackForRegeneration(track, selfpart ? kGenSelfpart : kGenLoop, 0, count > 0, name))
    return AccompGen.LastGenerationReport.Completed;
  TTrackGenSettings s = TrackGenSettings(track);
  s.Kind = selfpart ? kGenSelfpart : kGenLoop;
  s.Id = 0;
  s.Name = name;
  s.TimeBase = timeBase;
  StoreTrackGenSettings(track, s);
  RefreshAfterEdit();
  return AccompGen.LastGenerationReport.Completed;
}

}  // namespace

bool SelectAndGenerateVivopart(int track) {
  if (!AudioPartGuards(track, false)) return false;
  if (!GenerationChoosers.RunAudioTrackPicker) return false;
  const int number = GenerationChoosers.RunAudioTrackPicker(-1, track, 0);
  if (number <= 0) return false;
  PushFavoriteNumber(kFavVivoparts, number);
  // The time base is read after the picker has closed, so a value that the picker stored on the
  // track reaches the run.
  return RunVivopart(track, number, TrackGenSettings(track).TimeBase);
}

bool GenerateFavoriteVivopart(int track, int tag) {
  if (tag <= 0) return SelectAndGenerateVivopart(track);
  if (!AudioPartGuards(track, true)) return false;
  const bool ok = RunVivopart(track, tag, 0);
  ResetTimeBase(track);
  PushFavoriteNumber(kFavVivoparts, tag);
  return ok;
}

bool SelectAndGenerateSelfpartOrLoop(int track, bool selfpart) {
  if (!AudioPartGuards(track, false)) return false;
  if (!GenerationChoosers.GetSelfpartOrLoopName) return false;
  const std::string name = GenerationChoosers.GetSelfpartOrLoopName(selfpart);
  if (name.empty()) return false;
  PushFavoriteName(selfpart ? kFavSelfparts : kFavLoops, name);
  return RunSelfpartOrLoop(track, selfpart, name, TrackGenSettings(track).TimeBase);
}

bool GenerateFavoriteSelfpartOrLoop(int track, bool selfpart, int tag) {
  if (tag <= 0) return SelectAndGenerateSelfpartOrLoop(track, selfpart);
  const TFavoriteList list = selfpart ? kFavSelfparts : kFavLoops;
  const std::vector<std::string> names = FavoriteNames(list);
  // Tags count from 1, so tag 1 is names[0]. A tag past the end or on an empty slot ends the
  // command before playback is stopped or the current track changes.
  if (tag > static_cast<int>(names.size()) || names[static_cast<size_t>(tag - 1)].empty()) return false;
  if (!AudioPartGuards(track, true)) return false;
  const std::string name = names[static_cast<size_t>(tag - 1)];
  const bool ok = RunSelfpartOrLoop(track, selfpart, name, 0);
  ResetTimeBase(track);
  PushFavoriteName(list, name);
  return ok;
}

void ToggleAlsoGenerateVivosheet() {
  MainOptions.SetBool(MainOpt::AlsoGenerateVivosheet, !MainOptions.GetBool(MainOpt::AlsoGenerateVivosheet));
}
bool AlsoGenerateVivosheetChecked() { return MainOptions.GetBool(MainOpt::AlsoGenerateVivosheet); }

void ChooseVivoleadForTrack(int track) {
  // Only tracks 1..8 are looked up as MIDI part tracks; others, and those without a part, are
  // tried as audio part tracks. Part 2 opens the song settings instead of the picker.
  int part = track <= 8 ? GetAccompPartOfTrack(track) : -1;
  if (part < 1) part = GetAccompPartOfAudioTrack(track);
  if (part < 1) return;
  if (part == 2) {
    if (GenerationChoosers.ShowSongSettings) GenerationChoosers.ShowSongSettings();
    return;
  }
  if (GenerationChoosers.RunAudioTrackPicker) GenerationChoosers.RunAudioTrackPicker(part, track, 1);
}

bool GenerateVivobeatsOnTrack(int track) {
  if (!GeneratedAudioHooks.GenerateAudioDrumTrack) return false;
  MakeCurrent(track);
  return GeneratedAudioHooks.GenerateAudioDrumTrack(track);
}

// Works out settings from the part that the track plays, for tracks whose stored ones are missing
// or out of date. The MIDI part is looked at last and so wins over the audio part. A track with
// neither keeps what it had.
void RecoverGenerationSettings(int track) {
  if (track < 1 || track > 48) return;
  TTrackGenSettings s = TrackGenSettings(track);
  // Soloist settings are left alone. The regeneration mark uses the same kind, so it survives as
  // well.
  if (s.Kind == kGenMidiSoloist) return;
  const int audioPart = GetAccompPartOfAudioTrack(track);
  if (audioPart >= 1 && audioPart <= 7) {
    const std::string& name = TrackName(track);
    if (PartVivopartNumbers[audioPart] >= 1) {
      // The part's chosen Vivopart says more than the name.
      s.Kind = kGenVivopart;
      s.Id = PartVivopartNumbers[audioPart];
    } else if (audioPart == 2) {
      s.Kind = kGenVivobeats;
      // Everything after the first dash is the name: "Drums-Soft-Jazz" gives "Soft-Jazz", and a
      // name without a dash gives an empty one.
      const size_t dash = name.find('-');
      s.Name = dash == std::string::npos ? "" : name.substr(dash + 1);
    } else {
      s.Kind = kGenVivopart;
      // "HN Vivolows 123: Name": the number after the first two words.
      size_t at = name.find(' ');
      // For "HN Vivolows 123: Name" the spaces are at 2 and 11 and the colon at 15, so three
      // characters from position 12 give 123. A name of another shape leaves Id at 0, which
      // RegenerateByKind refuses.
      at = at == std::string::npos ? at : name.find(' ', at + 1);
      const size_t colon = name.find(':');
      s.Id = 0;
      if (at != std::string::npos && colon != std::string::npos && colon > at + 1) {
        const std::string digits = name.substr(at + 1, colon - at - 1);
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) s.Id = std::stoi(digits);
      }
    }
  }
  const int midiPart = track <= 8 ? GetAccompPartOfTrack(track) : -1;
  if (midiPart >= 1 && midiPart <= 8) {
    s.Kind = kGenMidiPart;
    s.Part = midiPart;
    s.Name = SongStyle;
  }
  StoreTrackGenSettings(track, s);
}

namespace {

// Expects the track to be current already, because the Vivobeats hook is called without making it
// so here.
bool RegenerateByKind(int track) {
  const TTrackGenSettings s = TrackGenSettings(track);
  switch (s.Kind) {
    case kGenMidiPart:
      return GenerateMidiTrackPart(track, s.Part, s.Name, true);
    case kGenMidiSoloist:
    case kGenMidiHarmony:
    case kGenMegalane:
      return GenerateMidiPartOnTrack(track, s.Id, s.Name, s.Kind == kGenMidiHarmony, s.Kind == kGenMegalane);
    case kGenVivobeats:
      return GeneratedAudioHooks.RegenerateVivobeats &&
             GeneratedAudioHooks.RegenerateVivobeats(track, AccompGen.GenerationOptions.RegenerateAllActive);
    case kGenVivopart:
      if (s.Id <= 0 || !AudioPartGuards(track, true)) return false;
      return RunVivopart(track, s.Id, s.TimeBase);
    case kGenSelfpart:
    case kGenLoop:
      if (!s.Name.empty()) {
        AccompGen.GenerationOptions.SelfpartChosen = s.Kind == kGenSelfpart;
        (s.Kind == kGenSelfpart ? AccompGen.GenerationOptions.SelfpartName : AccompGen.GenerationOptions.AnyLoopName) = s.Name;
      }
      if (s.Name.empty() || !AudioPartGuards(track, true)) return false;
      return RunSelfpartOrLoop(track, s.Kind == kGenSelfpart, s.Name, s.TimeBase);
    default: {
      // Without a known kind, a track of parts 1..5 is still regenerated, in the song's present
      // style.
      const int part = track <= 8 ? GetAccompPartOfTrack(track) : -1;
      if (part >= 1 && part <= 5) return GenerateMidiTrackPart(track, part, SongStyle, true);
      return false;
    }
  }
}

}  // namespace

// The settings are recovered before the dispatch, which reads them. The selection of every track
// is cleared on the way, so this is not for use inside a loop that still tests which tracks are
// selected.
bool RegenerateTrack(int track) {
  if (track < 1 || track > 48) return false;
  MakeCurrent(track);
  DeselectAllTrackSlots();
  RecoverGenerationSettings(track);
  return RegenerateByKind(track);
}

int CountGeneratedAudioTracks() {
  int n = 0;
  for (int t = LastAccompTrack() + 1; t <= 48; ++t) {
    const uint8_t k = TrackGeneratedKind(t);
    if (k >= 1 && k <= 3) ++n;
  }
  return n;
}

bool RegenerateAllTracks() {
  if (LastAccompTrack() == 0 && CountGeneratedAudioTracks() == 0) {
    ShowFlashMessage(8000, PS(4105));
    return false;
  }
  // When there are accompaniment tracks, the song command does the whole job. The loop below
  // serves songs that have generated audio tracks only.
  if (LastAccompTrack() > 0) return GenerateSongCommand(false);
  // The generated audio tracks go into the undo level with the MIDI.
  UndoVars.GenericUndoText = PS(3345);
  SetWaitCursor(true);
  ShowProgressInTitle(PS(3346).c_str());
  // The audio is saved only if the undo level could be opened, and nothing is generated unless
  // both succeed.
  const bool saved = AddUndoLevel(kUndoGeneric, true, 0) && SaveAudioTracksUndo(true, false, false);
  ShowProgressInTitle("");
  if (!saved) {
    SetWaitCursor(false);
    AccompGen.GenerationOptions.GenerationRunning = false;
    return false;
  }
  const bool range = FromValue != ThruValue;
  // Taken before the loop, which changes the current track at each step. With a region, the
  // selected tracks and this one are regenerated: with track 3 selected and 12 current, those two.
  const int current = Song.TrackVars->CurrentTrack;
  AccompGen.GenerationOptions.RegenerateAllActive = true;
  for (int t = LastAccompTrack() + 1; t <= 48; ++t) {
    if (TrackGeneratedKind(t) == 0) continue;
    if (range && !IsTrackSelected(t) && t != current) continue;
    MakeCurrent(t);
    // The result is not looked at, so a track that fails does not stop the ones after it. Calling
    // this instead of RegenerateTrack keeps the selection that the region test reads.
    RegenerateByKind(t);
  }
  AccompGen.GenerationOptions.RegenerateAllActive = false;
  SetWaitCursor(false);
  if (range) ShowFlashMessage(8000, PS(4106));
  MakeCurrent(current);
  return true;
}

void ToggleFreezeTrack(int track) { SetTrackFrozen(track, !TrackFrozen(track)); }

// Accepts either side of the pair: a Vivosheet track gives itself, and a Vivopart's audio track
// gives the first MIDI track with the same number and a name beginning with "VS". 0 means none. A
// "VS" track with number 0 belongs to no Vivopart and is not found.
int FindVivosheetTrack(int track) {
  if (track < 1 || track > 48) return 0;
  if (TrackIsMidi(track) && TrackVivopartNumber(track) != 0 && TrackName(track).rfind("VS", 0) == 0) return track;
  if (!TrackIsMidi(track) && TrackGeneratedKind(track) == kGenVivopart && TrackVivolead(track) > 0)
    for (int t = 1; t <= 48; ++t)
      if (TrackIsMidi(t) && TrackVivopartNumber(t) == TrackVivolead(track) && TrackName(t).rfind("VS", 0) == 0) return t;
  return 0;
}

// Indexed by track number, so slot 0 is unused. Only tracks flagged here are found by
// FindVivopartTrackWithChart.
uint8_t ChartPending[49] = {};

int FindVivopartTrackWithChart(int32_t number) {
  for (int t = 1; t <= 48; ++t)
    if (!TrackIsMidi(t) && TrackVivolead(t) == number && ChartPending[t]) return t;
  return 0;
}

double VivopartGenerationTimeStamp(int32_t number) {
  const int t = FindVivopartTrackWithChart(number);
  return t > 0 ? TrackGenTime(t) : 0;
}

// Several "VS" tracks can carry the same Vivopart number, so the generation time picks the one
// that belongs to the flagged audio track. The times must be exactly equal. Without a flagged
// track the time is 0, and only a Vivosheet whose own time is 0 matches.
int FindVivosheetTrackForVivopart(int32_t number) {
  const double stamp = VivopartGenerationTimeStamp(number);
  for (int t = 1; t <= 48; ++t)
    if (TrackIsMidi(t) && TrackVivopartNumber(t) == number && TrackName(t).rfind("VS", 0) == 0 &&
        TrackGenTime(t) == stamp)
      return t;
  return 0;
}

}  // namespace vx
