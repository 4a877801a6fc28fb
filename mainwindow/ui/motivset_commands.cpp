/*
 * Generates several riffs in one run, lists them in RiffSource and opens the chooser, which comes
 * back through RiffHooks to import a riff as audio or write its sheet. InstallMotivsetCommands
 * must have filled those hooks first. Riff numbers count from 1 throughout. The riffs' wave files
 * act as a cache between audition and import, so they must belong to the latest generation. Target
 * tracks run from 1 to 48, with a stereo riff's right channel 48 slots higher.
 */
#include "mainwindow/ui/motivset_commands.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generated_audio.h"
#include "accompaniment/generation_reply.h"
#include "accompaniment/trk_import.h"
#include "audio/beatmap/beatmap_stretch.h"
#include "audio/beatmap/wave_instructions.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/insert_wave.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/engine_suspension.h"
#include "editing/generation/accomp_generation.h"
#include "editing/generation/track_generation.h"
#include "editing/import/generated_audio_track.h"
#include "editing/range_helpers.h"
#include "editing/refresh_after_edit.h"
#include "platform/messages.h"
#include "mainwindow/ui/main_form.h"
#include "plugins/plugin_host_install.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_tempo.h"
#include "transport/position_displays.h"
#include "views/tracks/riff_source.h"
#include "views/tracks/ui/riff_chooser.h"

namespace vx {

namespace {

constexpr uint32_t kRiffsMayOverhang = 7139;

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Stays above zero because FitRiff divides by it; 480 stands in while the song has no usable
// resolution.
int32_t Ppq() { return Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 480; }

// Riff 1 is Riffs[0]; a number outside the list gives null. The pointer goes into the vector
// itself, so it must not be kept across another generation.
const TReplyRiff* GeneratedRiff(int32_t riff) {
  const auto& riffs = AccompGen.GeneratedRiffs.Riffs;
  return riff >= 1 && riff <= static_cast<int32_t>(riffs.size()) ? &riffs[static_cast<size_t>(riff - 1)] : nullptr;
}

void ErrorReading(const std::string& file) {
  const std::string text = "Error reading " + file;
  if (UiServices.ErrorBox) UiServices.ErrorBox(text, "");
  else ShowFlashMessage(7000, text);
}

// Riff n's instructions fitted to the song, and the song range they cover:
// the bars of the generation, widened to the riff's own first and last
// notes (which may start early or end late when the option allows).
bool FitRiff(int32_t riff, TWAVInstructions& w, int32_t& from, int32_t& thru) {
  const TReplyRiff* r = GeneratedRiff(riff);
  if (!r || r->WaveFile.empty()) return false;
  std::string error;
  if (!ReadWaveInstructionsFile(r->WaveFile, w, error)) {
    ErrorReading(r->WaveFile);
    return false;
  }
  const TAudioPartWindow& win = AccompGen.GeneratedRiffs.Window;
  const TAudioRenderWindow range = AudioRenderWindow(win);
  const double to1200 = 1200.0 / Ppq();
  // Shift and end are counted at 1200 to the quarter note. Two bars of the style are taken off and
  // the start is added: with 4 beats, 480 PPQ and StartTick 1920 that is -9600 + 4800 = -4800.
  int32_t shift = -2 * std::clamp(win.StyleBeatsPerBar, 1, 16) * 1200 + int32_t(std::lround(range.StartTick * to1200));
  if (range.LeadInBars < 2) shift += int32_t(std::lround(MeasureToTick(3 - range.LeadInBars) * to1200));
  int32_t end = int32_t(std::lround((range.StartTick + range.EndTick) * to1200));
  // Eight quarter notes of room past the end, 3840 ticks at 480 PPQ.
  if (MainOptions.GetByte(kRiffsMayOverhang) != 0) end += 8 * 1200;
  const TRiffFit fit = FitRiffInstructionsToSong(w, shift, end);
  from = range.DialogFrom;
  thru = MeasureToTick(range.LastBar + 1) - 1;
  // With nothing kept, the range stays the generation's bars. Otherwise min and max can only widen
  // it: at 480 PPQ to1200 is 2.5, so a Latest of 12000 becomes tick 4800.
  if (fit.Kept > 0) {
    from = std::min(from, int32_t(std::lround(fit.Earliest / to1200)));
    thru = std::max(thru, int32_t(std::lround(fit.Latest / to1200)));
  }
  return true;
}

// The riffs of the last generation for the chooser: names, Vivopart numbers
// and ranges (read from their instructions, nothing rendered yet).
void OfferGeneratedRiffs() {
  RiffSource = TRiffSourceRec{};
  const int count = std::min<int>(kMaxRiffs, static_cast<int>(AccompGen.GeneratedRiffs.Riffs.size()));
  auto w = std::make_unique<TWAVInstructions>();
  for (int n = 1; n <= count; ++n) {
    const TReplyRiff& r = AccompGen.GeneratedRiffs.Riffs[static_cast<size_t>(n - 1)];
    RiffSource.Names[static_cast<size_t>(n)] = r.Name;
    RiffSource.VivopartNumber[n] = r.VivoleadNumber;
    // FitRiff leaves both untouched when it fails, so a riff with unreadable instructions is still
    // listed, with these values as its range.
    int32_t from = FromValue, thru = ThruValue;
    FitRiff(n, *w, from, thru);
    RiffSource.StartTick[n] = from;
    RiffSource.EndTick[n] = thru;
  }
  RiffSource.Count = count;
}

// Renders riff n's instructions to its files (RIFF#<n>.WAV, and
// RIFF#<n>R.WAV for a stereo riff), covering its range in song time.
bool RenderRiffWaveFiles(int32_t riff, int32_t track) {
  auto w = std::make_unique<TWAVInstructions>();
  int32_t from = 0, thru = 0;
  if (!FitRiff(riff, *w, from, thru)) return false;
  auto b = std::make_unique<TBeatMapStretch>();
  b->UseElastiqueStretch = true;
  b->SlowestSongTempo = SlowestSongTempo();
  // Only a numerator of 3 gives 3; anything else, 6/8 and a missing meter map included, counts as
  // 4.
  b->SongBeatsPerBar = MeterHead && MeterHead->Numerator == 3 ? 3 : 4;
  uint32_t result = 1;
  try {
    result = b->WAVInstructionsToWAVFile(*w, -1, true);
  } catch (...) {
    result = 1;
  }
  if (result != 0) {
    ShowFlashMessage(5000, PS(3565));
    return false;
  }
  // Borrowed: b still owns the stretcher, so the pointer is cleared before b goes out of scope.
  // DialogFrom and DialogThru hold the riff's range during the render and get their former values
  // back afterwards.
  GenAudio.GeneratedStretcher = b.get();
  const int32_t keepFrom = DialogFrom, keepThru = DialogThru;
  DialogFrom = from;
  DialogThru = thru;
  TGeneratedRenderInfo info;
  info.FileOnlyMode = true;
  info.ThruValue = thru;
  const bool ok = RenderGeneratedAudioTrack(true, RiffWaveFile(riff, false), track, false, true, true, info);
  DialogFrom = keepFrom;
  DialogThru = keepThru;
  GenAudio.GeneratedStretcher = nullptr;
  // ImportRiffWaves takes its position from here, so it must match the range just rendered.
  RiffSource.StartTick[riff] = from;
  RiffSource.EndTick[riff] = thru;
  return ok;
}

// Riff n's files into the track at the riff's start: mono, or stereo with
// the right channel on the track's partner slot. No undo level of its own.
bool ImportRiffWaves(int32_t riff, int32_t track) {
  const std::string left = RiffWaveFile(riff, false), right = RiffWaveFile(riff, true);
  const bool stereo = Exists(left) && Exists(right);
  const int32_t from = std::max(0, RiffSource.StartTick[riff]);
  Song.TrackVars->TrackType[track] = stereo ? 3 : 2;
  Song.MixerTable.ExpressionOrAux4Send[track] = 0;
  bool placed = InsertWaveFileIntoTrack(from, kInsertWaveOverwrite, track, left, false, false, 0, false);
  // The right channel follows only when the left one went in; for track 5 it lands on slot 53.
  if (placed && stereo) {
    Song.TrackVars->TrackType[track + 48] = 3;
    Song.MixerTable.ExpressionOrAux4Send[track + 48] = 0;
    placed = InsertWaveFileIntoTrack(from, kInsertWaveOverwrite, track + 48, right, false, false, 0, false);
    Song.TrackVars->PlayState[track + 48] = 2;
  }
  Song.TrackVars->PlayState[track] = 2;
  UpdateSongEnd();
  RecountAllTrackEvents();
  UpdateLastAccompAudioTrack();
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  SyncTrackInputChannels();
  if (MainWindowHandle != NullWindow) {
    PostMessage(MainWindowHandle, WM_USER + 101, 0, 0);
    PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  }
  return placed;
}

void StopIfPlaying() {
  if (EngineEditHooks.StopPlayback && Song.Switches && Song.Switches->ClockRunning.load()) EngineEditHooks.StopPlayback(false);
}

// Generates the riffs of the Vivopart and lets the user pick.
bool RunMotivset(int track, int32_t number) {
  PushFavoriteVivopart(number);
  // Noted before the chooser opens, since a picked riff adds events of its own and
  // MarkTrackForRegeneration is to judge by the earlier material.
  const bool heldEvents = TrackHasEvents(track);
  StopIfPlaying();
  const int32_t timeBase = TrackGenSettings(track).TimeBase;
  // ImportRiffChoice takes an existing RIFF#<n>.WAV without rendering, so files left from the last
  // Motivset would pass for the new riffs.
  DeleteRiffWaveFiles();
  // The riffs' generation and the chooser's imports run in riff-chooser
  // mode: a riff's sheet keeps two beats either side of From..Thru.
  struct TRiffChooserModeScope {
    TRiffChooserModeScope() { RiffChooserMode = true; }
    // The destructor covers both early returns below. It sets false rather than the former value,
    // so an inner scope would end the mode for an outer one.
    ~TRiffChooserModeScope() { RiffChooserMode = false; }
  } chooserMode;
  AccompGen.GenerationOptions.MultipleRiffsMode = true;
  RunAccompGeneration(number, -1, timeBase, 1);
  AccompGen.GenerationOptions.MultipleRiffsMode = false;
  OfferGeneratedRiffs();
  if (RiffSource.Count < 1) return false;
  // ImportRiffChoice is given no track and works on the current one.
  Song.TrackVars->CurrentTrack = track;
  if (!RunRiffChooser()) return false;
  // Stored only after the chooser was accepted, so cancelling does not change what
  // RecentMotivsetOnTrack falls back on.
  MainOptions.SetInt32(MainOpt::RecentMotivsetVivopart, number);
  // A riff over part of a track that held other material marks the track
  // for regeneration instead of taking the Vivopart as its own.
  if (!MarkTrackForRegeneration(track, kGenVivopart, number, heldEvents, "")) {
    TTrackGenSettings s = TrackGenSettings(track);
    s.Kind = kGenVivopart;
    s.Id = number;
    s.Name.clear();
    StoreTrackGenSettings(track, s);
  }
  RefreshAfterEdit();
  return true;
}

int32_t PickVivopart(int track) {
  if (!GenerationChoosers.RunAudioTrackPicker) return 0;
  return GenerationChoosers.RunAudioTrackPicker(-1, track, 0);
}

}  // namespace

bool ChooseMotivsetOnTrack(int track) {
  if (!AudioPartCommandGuards(track, false)) return false;
  const int32_t number = PickVivopart(track);
  if (number <= 0) return false;
  return RunMotivset(track, number);
}

bool RecentMotivsetOnTrack(int track) {
  if (!AudioPartCommandGuards(track, false)) return false;
  int32_t number = TrackGenSettings(track).Id;
  if (number <= 0) number = MainOptions.GetInt32(MainOpt::RecentMotivsetVivopart);
  if (number <= 0) {
    ShowFlashMessage(7000, PS(5331));
    number = PickVivopart(track);
  }
  if (number <= 0) return false;
  return RunMotivset(track, number);
}

bool ImportRiffChoice(int32_t riff) {
  if (!ValidRiffNumber(riff) || !Song.TrackVars || !Song.TimeVars) return false;
  const int32_t t = std::clamp<int32_t>(Song.TrackVars->CurrentTrack, 1, 48);
  AccTracks.FreshGenerated[t] = 1;
  SetTrackVivolead(t, RiffSource.VivopartNumber[riff]);
  // Only an empty track gets a new time, so a second riff picked for the same track keeps the
  // first one's.
  if (!TrackHasEvents(t)) SetTrackGenTime(t, GenerationTimeNow());
  ChartPending[t] = 1;
  // Rendered already (during the audition): imported as it is.
  if (Exists(RiffWaveFile(riff, false))) return ImportRiffWaves(riff, t);
  const TReplyRiff* r = GeneratedRiff(riff);
  if (!r || r->WaveFile.empty()) return false;
  const int32_t number = r->VivoleadNumber;
  // With number 1234, a name already containing "1234" is left alone; -1 means there is no number
  // to show.
  if (number != -1 && TrackName(t).find(std::to_string(number)) == std::string::npos) {
    const std::string name = GenerationChoosers.SoloistName ? GenerationChoosers.SoloistName(number) : "";
    SetTrackName(t, VivopartTrackName(number, name));
  }
  // A failed render skips the import; the title's progress text is cleared either way.
  const bool ok = RenderRiffWaveFiles(riff, t) && ImportRiffWaves(riff, t);
  ShowProgressInTitle("");
  return ok;
}

void GenerateRiffVivosheet(int32_t riff, int32_t track) {
  if (!ValidRiffNumber(riff) || track < 1 || track > 48 || !Song.TrackVars) return;
  const int32_t dest = std::clamp<int32_t>(Song.TrackVars->CurrentTrack, 1, 48);
  const int32_t number = RiffSource.VivopartNumber[riff];
  SetTrackVivopartNumber(track, number);
  SetTrackGenTime(track, TrackGenTime(dest));
  // Cleared before the sheet file is checked, so a riff without a sheet does not leave its track
  // pending.
  ChartPending[dest] = 0;
  const TReplyRiff* r = GeneratedRiff(riff);
  if (!r || r->SheetFile.empty()) return;
  // Done while the track still has its old type: a stereo audio track keeps its right channel on
  // the partner slot, which would otherwise be left behind under the new MIDI track.
  if (!TrackIsMidi(track) && track + 48 <= 96) FreeTrackEvents(track + 48);
  if (TrackHasEvents(track)) FreeTrackEvents(track);
  Song.TrackVars->TrackType[track] = 1;
  Song.MixerTable.ExpressionOrAux4Send[track] = 127;
  SetTrackName(track, ("VS" + std::to_string(number) + ":" + RiffSource.Names[static_cast<size_t>(riff)]).substr(0, 60));
  // Silent on a channel of its own, so the sheet's notes never sound over the riff.
  ChooseFreeChannel(track, SendGeneratedTrackVolume);
  const TGeneratedRiffs& g = AccompGen.GeneratedRiffs;
  ImportTrkFile(r->SheetFile, track, g.SheetPrimeTick, g.SheetStartBar, g.SheetEndTick, g.SheetLeadIn, true, -1);
  RecountAllTrackEvents();
}

void InstallMotivsetCommands() {
  RiffHooks.ImportRiffChoice = &ImportRiffChoice;
  RiffHooks.FindVivosheetTrackForVivopart = &FindVivosheetTrackForVivopart;
  RiffHooks.GenerateRiffVivosheet = &GenerateRiffVivosheet;
  // Looks the form up at each press, so the hook can be filled before the main window exists and
  // does nothing without one.
  RiffHooks.PressStopButton = [] {
    if (TMainForm* form = MainForm()) form->StopButtonClick();
  };
}

}  // namespace vx
