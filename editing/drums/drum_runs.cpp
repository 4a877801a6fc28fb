/*
 * Puts rendered audio drums on a song track, for one chosen style or a series of style sections. A
 * command checks the track and the drum library, picks a style and opens the undo level. Then a
 * run starts, the range is planned into sections, and a section's style audio is loaded, its bars
 * planned and the plan laid into a stretcher for the track renderer. StartAudioDrumRun has to come
 * before RenderAudioDrums and EndAudioDrumRun after it, since the stretcher and the plan options
 * live between the two. DrumRunVars, DrumPlanVars and the From/Thru globals carry the state from
 * step to step.
 */
#include "editing/drums/drum_runs.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <new>

#include "accompaniment/accomp_tracks.h"
#include "core/text_helpers.h"
#include "editing/drums/styles/drum_plan.h"
#include "editing/drums/styles/drum_style.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/generator_pickers.h"
#include "audio/beatmap/beatmap_stretch.h"
#include "audiowork/editing/audio_undo.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/ui_services.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "editing/engine_suspension.h"
#include "editing/generation/accomp_generation.h"
#include "editing/generation/track_generation.h"
#include "editing/import/generated_audio_track.h"
#include "editing/range_helpers.h"
#include "editing/track_operations.h"
#include "editing/undo_history.h"
#include "platform/paths.h"
#include "settings/generation_favourites.h"
#include "settings/main_options.h"
#include "settings/song_file_settings.h"
#include "song/bar_changes.h"
#include "song/generation_settings.h"
#include "transport/position_displays.h"
#include "platform/static_init.h"

namespace fs = std::filesystem;

namespace vx {

VX_CONSTINIT TDrumRuns DrumRunVars;
TAudioDrumHooks AudioDrumHooks;

namespace {

constexpr uint8_t kMonoAudio = 2, kStereoAudio = 3;
// DrumPlanVars.AudioDrumOptions points at this object while a run is open, so it must outlive the
// function that fills it.
TAudioDrumOptions g_options;
// True between StartAudioDrumRun and EndAudioDrumRun; RenderAudioDrums and PrepareDrumRender
// return false while it is not set.
bool g_runActive = false;
// The song bars of the render under way.
int32_t g_fromBar = 1, g_thruBar = 1;

void Flash(int32_t ms, const std::string& text) {
  if (DrumStyleHooks.Flash) DrumStyleHooks.Flash(ms, text);
}
void Message(const std::string& text) {
  if (DrumStyleHooks.Message) DrumStyleHooks.Message(text);
}

bool IsAudioTrack(int t) { return Song.TrackVars && (Song.TrackVars->TrackType[t] == kMonoAudio || Song.TrackVars->TrackType[t] == kStereoAudio); }
bool HasEvents(int t) { return Song.TrackVars && Song.TrackVars->EventCount[t] > 0; }

// One tick before the next bar starts, so that a range ending here shares no tick with one
// starting on that bar.
int32_t LastTickOfBar(int32_t bar) { return MeasureToTick(bar + 1) - 1; }

// The report is written under a ".part" name and renamed once the stream has closed without error.
// A failed write therefore leaves an earlier report as it was, and the viewer opens only after the
// rename has succeeded.
void WriteDeveloperReport() {
  if (!DrumPlanVars.AudioDrumOptions || !DrumPlanVars.AudioDrumOptions->DeveloperMode) return;
  const std::string path = (fs::temp_directory_path() / "DrumAudioResults.TXT").string();
  std::ofstream out(path + ".part");
  for (const std::string& line : DrumPlanVars.DrumReport) out << line << "\n";
  out.close();
  if (!out) return;
  std::error_code ec;
  fs::rename(path + ".part", path, ec);
  if (!ec && AudioDrumHooks.ShowReport) AudioDrumHooks.ShowReport(path);
}

}  // namespace

void ClearShotsList() { DrumRunVars.ShotsList.Items.clear(); }

int32_t DrumFromBar() { return DrumRunVars.DrumWholeSong ? 1 : DrumRunVars.DrumRangeFrom; }

// A range from the dialog is returned as it stands. For the whole song the chorus end counts, and
// the song's last measure steps in when that is below 1. The lead-in is added to the chorus end
// alone: chorus end 32 with two lead-in bars gives 34.
int32_t DrumThruBar() {
  if (!DrumRunVars.DrumWholeSong) return DrumRunVars.DrumRangeThru;
  int32_t end = SongGenerationSettings.ChorusEndBar();
  if (end < 1) end = SongLastMeasure();
  // A song with two lead-in bars plays its drums two bars further.
  else if (LeadInBarCount(BarNumberOffset) == 2) end += 2;
  return std::clamp(end, 1, 2000);
}

void StartAudioDrumRun() {
  g_options = TAudioDrumOptions();
  g_options.Enabled = true;
  g_options.DeveloperMode = MainOptions.GetBool(MainOpt::DrumDeveloperMode);
  DrumPlanVars.AudioDrumOptions = &g_options;
  DrumStyleVars.DrumDeveloperModeOn = g_options.DeveloperMode;
  // Every run plans afresh: the generator starts from the clock.
  SeedAudioDrumRandom(uint32_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  // Drum bar 1 is the song's first bar after its lead-in bars.
  const int32_t leadIn = LeadInBarCount(BarNumberOffset);
  // One or two lead-in bars are taken as they are, and a song without them gets 2. The plan and
  // the layout below use the offset only while DrumLeadInOn() is true, so that 2 has no effect on
  // them when the lead-in is off.
  DrumPlanVars.LeadInBarOffset = leadIn >= 1 ? leadIn : 2;
  // A stretcher that cannot be made is told when the render asks for it.
  DrumRunVars.DrumBeatMapStretcher.reset(new (std::nothrow) TBeatMapStretch());
  if (DrumRunVars.DrumBeatMapStretcher) DrumRunVars.DrumBeatMapStretcher->UseElastiqueStretch = true;
  g_runActive = true;
  ProcessAllMessages();
}

// Closes what StartAudioDrumRun opened. The pointers lent to the planner and the renderer are
// cleared before their target goes away.
void EndAudioDrumRun() {
  g_runActive = false;
  DrumPlanVars.AudioDrumOptions = nullptr;
  DrumStyleVars.DrumDeveloperModeOn = false;
  // Must come before the reset: afterwards get() would be null, the comparison would miss, and the
  // renderer would keep a dangling pointer. A different stretcher set there is left alone.
  if (GenAudio.GeneratedStretcher == DrumRunVars.DrumBeatMapStretcher.get()) GenAudio.GeneratedStretcher = nullptr;
  DrumRunVars.DrumBeatMapStretcher.reset();
}

// Fills one entry per song bar, from bar 1 to one bar past lastSongBar. RenderAudioDrums already
// passes its last bar plus one, so a range ending at bar 34 gets 36 entries. Bars for which the
// plan has no entry get jump measure 0 and gain 0.0.
void LayDrumPlanIntoStretcher(TBeatMapStretch& b, int32_t lastSongBar) {
  const int32_t offset = DrumLeadInOn() ? DrumPlanVars.LeadInBarOffset : 0;
  const int32_t count = std::clamp(lastSongBar + 1, 1, 1999);
  b.PlayUsingJumpMeasureAry = true;
  for (int32_t k = 1; k <= count; ++k) {
    const int32_t drumBar = k - offset;
    // The plan's arrays begin at drum bar -1, hence the extra one. With an offset of 2, song bar 1
    // is drum bar -1 and reads entry 0, while song bar 3 is drum bar 1 and reads entry 2.
    const int32_t idx = drumBar + 1;
    b.JumpMeasureAry[size_t(k)] = idx >= 0 && idx < int32_t(DrumPlanVars.DrumJumpMeasures.size()) ? DrumPlanVars.DrumJumpMeasures[size_t(idx)] : 0;
    const int32_t ticks = MeasureTicks(k);
    // A bar without a usable length takes the source's bar length. The clamp comes before the cast
    // because the array holds 16-bit values.
    b.DestTicksPerMeasureAry[size_t(k)] = int16_t(std::clamp(ticks > 0 ? ticks : b.SrcTicksPerMeasure, 1, 32767));
    // The gains are stored from index 0, unlike the jump measures and bar lengths above, which are
    // stored from index 1.
    b.MeasureGainMulAry[size_t(k - 1)] = idx >= 0 && idx < int32_t(DrumPlanVars.DrumBarGains.size()) ? DrumPlanVars.DrumBarGains[size_t(idx)] : 0.0;
  }
  b.SetJumpMeasureAryNumMeasures(count);
}

// Readies the stretcher for the range in g_thruBar: checks the run, loads the style and its audio,
// then plans the bars. It returns false before planning if a step fails, and the caller must not
// render then.
bool PrepareDrumRender() {
  if (!g_runActive) {
    if (DrumRunVars.DrumBeatMapStretcher) DrumRunVars.DrumBeatMapStretcher->FreeTheWaveData();
    return false;
  }
  if (!DrumRunVars.DrumBeatMapStretcher) {
    Message(PS(27041));
    return false;
  }
  if (!LoadCurrentDrumStyle()) return false;
  if (!StyleAudioExists(DrumStyle.DrumStyleName)) {
    Message(DrumStyle.DrumStyleName + PS(27038));
    return false;
  }
  TBeatMapStretch& b = *DrumRunVars.DrumBeatMapStretcher;
  // Without a usable resolution in the song, 480 ticks per quarter note are assumed.
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 480;
  // The style's offset counts in 120ths of a quarter note and is scaled to the song's resolution:
  // at 480 ticks per quarter note an offset of 10 becomes 40.
  const int32_t srcOffset = AudioDrumRound(double(ppq) / 120.0 * DrumStyle.DrumStyleOffset);
  int32_t srcTempo = TempoFromStyleWaveName(DrumStyle.DrumStyleName);
  // 9999 is treated as no tempo found in the name, and 120 is used instead.
  if (srcTempo == 9999) srcTempo = 120;
  // The stretcher lives for the whole run, so when the next section uses the same audio only the
  // source parameters are set again. Names are compared without regard to case, and an empty
  // buffer forces a fresh read.
  if (UpperCaseChars(b.InWAVFileName) != UpperCaseChars(DrumStyle.DrumStyleName) || b.SrcAudio.empty()) {
    if (!b.ReadAndParseInWAVFile(DrumStyle.DrumStyleName, 0, srcTempo, ppq, srcOffset,
                                 ppq * std::max<int32_t>(1, DrumStyle.DrumStyleTimeSig), 0, true)) {
      Message(PS(27042));
      return false;
    }
  } else {
    b.SetSrcParms(srcTempo, ppq, srcOffset, ppq * std::max<int32_t>(1, DrumStyle.DrumStyleTimeSig), 0);
  }
  // The plan: drum bars 1..N are the range's bars (less the lead-in).
  const int32_t thru = g_thruBar;
  // The count runs from the start of the song, not from the start of the range: a range of bars 17
  // to 34 with an offset of 2 plans 32 drum bars.
  DrumPlanVars.DrumBarCount = thru - (DrumLeadInOn() ? DrumPlanVars.LeadInBarOffset : 0);
  // With an ending the plan stops two bars early, so 32 drum bars give 30 here. The floor of -1
  // covers very short ranges.
  DrumPlanVars.LastPlannedBar = std::max(-1, DrumEndingOn() ? DrumPlanVars.DrumBarCount - 2 : DrumPlanVars.DrumBarCount);
  PlanDrumBars(&b);
  BuildJumpMeasures();
  // The drums always may play; the plan's bar gains set their level.
  static const bool kAlwaysPlay = true;
  // The stretcher keeps the address, so the flag has to be static; a local one would be gone by
  // the time the render reads it.
  b.POKToPlay = &kAlwaysPlay;
  WriteDeveloperReport();
  ClearShotsList();
  return true;
}

// Renders one range onto the track and needs an open run. It settles the range, prepares the style
// and plan, makes room on the track, lays the plan and hands the stretcher to the renderer.
bool RenderAudioDrums(int track, bool fromDialog) {
  if (!g_runActive) return false;
  // The section's range, or the dialog's.
  int32_t fromTick = MeasureToTick(std::max(1, DrumFromBar())), thruTick = LastTickOfBar(std::max(1, DrumThruBar()));
  // The section number is 1-based. When it matches no planned section, the dialog's range worked
  // out above stays in force.
  if (DrumRunVars.CurrentDrumSection >= 1 && DrumRunVars.CurrentDrumSection <= int32_t(DrumRunVars.AudioDrumSections.size())) {
    fromTick = DrumRunVars.AudioDrumSections[size_t(DrumRunVars.CurrentDrumSection - 1)].StartTick;
    thruTick = DrumRunVars.AudioDrumSections[size_t(DrumRunVars.CurrentDrumSection - 1)].EndTick;
  }
  g_fromBar = std::max<int32_t>(1, TickToMeasure(fromTick));
  g_thruBar = std::clamp<int32_t>(TickToMeasure(std::max(fromTick, thruTick)), g_fromBar, 2000);
  if (AudioDrumHooks.WaitCursor) AudioDrumHooks.WaitCursor(true);
  // Preparation comes before any change to the track, so a missing style or unreadable audio
  // leaves the tracks as they were.
  const bool prepared = PrepareDrumRender();
  if (!prepared) {
    if (AudioDrumHooks.WaitCursor) AudioDrumHooks.WaitCursor(false);
    return false;
  }
  if (HasEvents(track)) {
    // Earlier audio drums are recognised by the track being audio and its name containing the
    // catalogue text, in either case. They are rendered over in place; other contents get a blank
    // track inserted at this number instead.
    const bool earlierDrums =
        IsAudioTrack(track) && UpperCaseChars(TrackNames[track]).find(UpperCaseChars(PS(3379))) != std::string::npos;
    if (!earlierDrums) InsertBlankTrack(track, false);
  }
  TBeatMapStretch& b = *DrumRunVars.DrumBeatMapStretcher;
  // Lent for the length of the render call and taken back right after it; the run still owns the
  // stretcher.
  GenAudio.GeneratedStretcher = &b;
  // The range in ticks; the render lays the plan over it.
  const int32_t thruBar = g_thruBar;
  TGeneratedRenderInfo info;
  info.PartialGeneration = true;
  info.KeepJumpMeasures = true;
  info.Section = DrumRunVars.CurrentDrumSection;
  info.Sections = std::max<int32_t>(1, int32_t(DrumRunVars.AudioDrumSections.size()));
  info.StyleName = GenOptText(TGeneratorOption::VivobeatsStyle);
  DialogFrom = fromTick;
  DialogThru = std::max(fromTick, thruTick);
  // Has to follow PrepareDrumRender, which makes the plan and sets the source bar length used as a
  // fallback.
  LayDrumPlanIntoStretcher(b, thruBar + 1);
  (void)fromDialog;
  // Rendered with the block device's driver setting; a running JACK driver
  // stops for the render and starts again afterwards.
  const bool ok = RenderGeneratedAudioTrackMME(ProgramFolderPath() + "DRUMS_RENDER_TEMP.WAV", track,
                                               !DrumRunVars.CommandUndoOpen, info);
  GenAudio.GeneratedStretcher = nullptr;
  if (AudioDrumHooks.WaitCursor) AudioDrumHooks.WaitCursor(false);
  return ok;
}

// Rebuilds the section list and returns its size, which is at least 1; DialogFrom and DialogThru
// are set to the full range on the way. A new section starts at each later bar whose style change
// differs from the style in force. Bars 1 to 32 with one change at bar 17 give two sections, the
// first ending one tick before bar 17.
int32_t PlanAudioDrumSections() {
  DrumRunVars.AudioDrumSections.clear();
  int32_t from, thru;
  if (DrumRunVars.DrumForceWholeSong || FromValue == ThruValue) {
    from = MeasureToTick(DrumFromBar());
    thru = LastTickOfBar(DrumThruBar());
  } else {
    from = FromValue;
    thru = ThruValue;
  }
  DialogFrom = from;
  DialogThru = thru;
  TAudioDrumSection first{GenOptText(TGeneratorOption::VivobeatsStyle), from, thru};
  const std::string specific = GenOptText(TGeneratorOption::SpecificVivobeatsStyle);
  // A specific style overrides the song's style changes, so it covers the range as a single
  // section.
  if (SongGenerationSettings.Switch(SongGen::SpecificVivobeats) && !specific.empty()) {
    first.Style = specific;
    DrumRunVars.AudioDrumSections.push_back(first);
    return 1;
  }
  const int32_t firstBar = TickToMeasure(from), lastBar = TickToMeasure(thru);
  // Swaps the song's style for the length of the lookup and puts it back, so a section's style can
  // be asked for without changing the song.
  auto drumStyleOf = [](const std::string& midiStyle) {
    const std::string keep = SongStyle;
    SongStyle = midiStyle;
    const std::string name = GetAudioDrumStyleName("", true, true);
    SongStyle = keep;
    return name;
  };
  // A range starting in bar 1 keeps the chosen style; a later start searches backwards for the
  // nearest change at or before it.
  if (!DrumRunVars.SingleStyleRun && firstBar >= 2) {
    // The style change in force at the range's first bar.
    for (int32_t c = firstBar; c >= 1; --c)
      if (const std::string change = GetBarStyleChange(c); !change.empty()) {
        first.Style = drumStyleOf(change);
        break;
      }
  }
  DrumRunVars.AudioDrumSections.push_back(first);
  if (DrumRunVars.SingleStyleRun) return 1;
  // This second search keeps the name of the MIDI style itself, because the loop below compares
  // MIDI styles. Two MIDI styles that lead to the same drum style still make two sections.
  std::string inForce = SongStyle;
  for (int32_t c = firstBar; c >= 1; --c)
    if (const std::string change = GetBarStyleChange(c); !change.empty()) {
      inForce = change;
      break;
    }
  for (int32_t c = firstBar + 1; c <= lastBar; ++c) {
    const std::string change = GetBarStyleChange(c);
    if (change.empty() || UpperCaseChars(change) == UpperCaseChars(inForce)) continue;
    inForce = change;
    // At the limit no more sections are added, and the last one keeps its end at the end of the
    // range.
    if (DrumRunVars.AudioDrumSections.size() >= size_t(kMaxDrumSections)) break;
    TAudioDrumSection s{drumStyleOf(change), MeasureToTick(c), thru};
    // Each section is created reaching to the end of the range and is cut back here once its
    // successor is known.
    DrumRunVars.AudioDrumSections.back().EndTick = std::min(thru, s.StartTick - 1);
    std::error_code ec;
    if (s.Style.empty() || !fs::is_directory(AddSlash(GenOptText(TGeneratorOption::DrumsFolder)) + s.Style, ec)) {
      Flash(5000, s.Style + " " + PS(3706));
      // The section stays in the list with an empty style, so its bars are not given to a
      // neighbour; GenerateAudioDrumTrack passes over it.
      s.Style.clear();
    }
    DrumRunVars.AudioDrumSections.push_back(s);
  }
  DrumRunVars.AudioDrumSections.back().EndTick = std::min(thru, DrumRunVars.AudioDrumSections.back().EndTick);
  return int32_t(DrumRunVars.AudioDrumSections.size());
}

// Plans afresh and makes the first section with a style the current one. The current section is
// left unchanged when none has a style.
bool AnyDrumSectionPlanned() {
  PlanAudioDrumSections();
  for (size_t i = 0; i < DrumRunVars.AudioDrumSections.size(); ++i)
    if (!DrumRunVars.AudioDrumSections[i].Style.empty()) {
      DrumRunVars.CurrentDrumSection = int32_t(i) + 1;
      return true;
    }
  return false;
}

// The counterpart: it stops at the first section whose style is empty, again leaving it as the
// current section.
bool AnyDrumSectionUnplanned() {
  PlanAudioDrumSections();
  for (size_t i = 0; i < DrumRunVars.AudioDrumSections.size(); ++i)
    if (DrumRunVars.AudioDrumSections[i].Style.empty()) {
      DrumRunVars.CurrentDrumSection = int32_t(i) + 1;
      return true;
    }
  return false;
}

// Makes sure a drums folder and style list exist, opens a run and renders the planned sections in
// order. Returns true when at least one was rendered; a section that fails does not stop those
// after it.
bool GenerateAudioDrumTrack(int track) {
  if (track < 1 || track > 48) return false;
  if (TrackFrozen(track)) {
    Flash(7000, PS(74) + " " + std::to_string(track) + " " + PS(5287));
    return false;
  }
  if (EngineEditHooks.StopPlayback && Song.Switches && Song.Switches->ClockRunning.load()) EngineEditHooks.StopPlayback(false);
  // The folder beside the accompaniment program first, then the chooser.
  if (GenOptText(TGeneratorOption::DrumsFolder).empty()) FillDefaultGeneratorFolders();
  if (GenOptText(TGeneratorOption::DrumsFolder).empty()) {
    if (AudioDrumHooks.SelectDrumsFolder) AudioDrumHooks.SelectDrumsFolder(false);
    if (!GenOptText(TGeneratorOption::DrumsFolder).empty()) RebuildDrumStyleList();
  }
  if (GenOptText(TGeneratorOption::DrumsFolder).empty()) return false;
  if (DrumStyleVars.DrumStyleFolders.empty()) RebuildDrumStyleList();
  StartAudioDrumRun();
  const int32_t sections = PlanAudioDrumSections();
  // The loop works on a copy, so its reference to a section stays valid even if the shared list is
  // rebuilt during a render. The shared list is set from the copy afterwards.
  const std::vector<TAudioDrumSection> plan = DrumRunVars.AudioDrumSections;
  const int32_t keepFrom = FromValue, keepThru = ThruValue;
  const bool keepForce = DrumRunVars.DrumForceWholeSong;
  const std::string keepStyle = GenOptText(TGeneratorOption::VivobeatsStyle);
  // With several sections the flag must be off, or the deletion below would clear the MIDI drums
  // of the whole track after the first section.
  if (sections > 1) DrumRunVars.DrumForceWholeSong = false;
  bool any = false;
  for (int32_t i = 0; i < sections; ++i) {
    DrumRunVars.CurrentDrumSection = i + 1;
    const TAudioDrumSection& s = plan[size_t(i)];
    // The render takes its style from the options, so each section's style and range are put into
    // the globals first. A single-style run leaves both as the command set them.
    if (!DrumRunVars.SingleStyleRun) {
      SetGenOptText(TGeneratorOption::VivobeatsStyle, s.Style);
      FromValue = s.StartTick;
      ThruValue = s.EndTick;
    }
    if (GenOptText(TGeneratorOption::VivobeatsStyle).empty()) continue;
    if (!RenderAudioDrums(track, false)) continue;
    any = true;
    // Looked up after each successful render, because inserting a blank track can shift the track
    // numbers. Sections that were skipped or failed keep their MIDI drums.
    const int midiDrums = GetTrackOfAccompPart(2);
    if (midiDrums >= 1 && HasEvents(midiDrums) && !DrumRunVars.SingleStyleRun && midiDrums != track) {
      if (sections == 1 || s.StartTick == s.EndTick || DrumRunVars.DrumForceWholeSong)
        DeleteTrackEventsInRange(0, 16777215, midiDrums, false);
      else
        DeleteTrackEventsInRange(s.StartTick, s.EndTick, midiDrums, false);
    }
  }
  DrumRunVars.AudioDrumSections = plan;
  if (!DrumRunVars.SingleStyleRun && sections > 1) SetGenOptText(TGeneratorOption::VivobeatsStyle, keepStyle);
  DrumRunVars.DrumForceWholeSong = keepForce;
  FromValue = keepFrom;
  ThruValue = keepThru;
  EndAudioDrumRun();
  return any;
}

namespace {

// The refusals of the Vivobeats commands: the library must be there, and a
// MIDI track with events (or a generated MIDI part) keeps them.
bool VivobeatsGuards(int track, bool favourite) {
  if (track < 1 || track > 48) return false;
  std::error_code ec;
  auto libraryThere = [&ec] {
    const std::string folder = GenOptText(TGeneratorOption::DrumsFolder);
    return !folder.empty() && fs::is_directory(folder, ec);
  };
  // The folder is tested again after each attempt to supply it: first the default folders, then
  // the chooser.
  if (!libraryThere()) FillDefaultGeneratorFolders();
  if (!libraryThere()) {
    Flash(10000, PS(3382));
    if (AudioDrumHooks.SelectDrumsFolder) AudioDrumHooks.SelectDrumsFolder(false);
    if (!libraryThere()) return false;
    RebuildDrumStyleList();
  }
  auto refuse = [](int message) {
    if (UiServices.ErrorBox) UiServices.ErrorBox(PS(message), "");
    else Flash(7000, PS(message));
    return false;
  };
  if (favourite) {
    // Tested before playback is stopped, so refusing a generated MIDI part here does not interrupt
    // the song.
    if (IsGeneratedMidiTrack(track)) return refuse(3384);
    if (EngineEditHooks.StopPlayback && Song.Switches && Song.Switches->ClockRunning.load())
      EngineEditHooks.StopPlayback(false);
  }
  // Set before the two refusals below, so the track becomes current even when they refuse it. The
  // undo level relies on this when it saves the selected tracks.
  Song.TrackVars->CurrentTrack = track;
  if (TrackIsMidi(track) && TrackHasEvents(track)) return refuse(3388);
  if (IsGeneratedMidiTrack(track)) return refuse(3384);
  return true;
}

// Which command generates: the chooser, a favourites item or a regeneration.
enum class TVivobeatsCommand { Choose, Favourite, Regenerate };

// One style over the range onto the track, remembered as the track's
// Vivobeats. In a regenerate-all run that run's level holds the undo.
bool GenerateVivobeatsStyle(int track, const std::string& style, TVivobeatsCommand command,
                            bool regeneratingAll = false) {
  SetGenOptText(TGeneratorOption::VivobeatsStyle, style);
  // The chooser's style goes to the front of the favourites at once.
  if (command == TVivobeatsCommand::Choose) PushFavouriteText(TFavouriteList::Vivobeats, style);
  // The drums follow the song's lead-in: one bar or two shift drum bar 1
  // that far, a song without lead-in bars starts its drums on bar 1.
  MainOptions.SetBool(MainOpt::DrumLeadInBars, true);
  const int32_t leadIn = LeadInBarCount(BarNumberOffset);
  if (leadIn == 1) DrumPlanVars.LeadInBarOffset = 1;
  else if (leadIn == 2) DrumPlanVars.LeadInBarOffset = 2;
  else MainOptions.SetBool(MainOpt::DrumLeadInBars, false);
  TGenerationOptions& gen = AccompGen.GenerationOptions;
  gen.ReplaceFlag = false;
  gen.GenerationRunning = true;
  // Without a From/Thru range the whole song.
  DialogFrom = FromValue == ThruValue ? 0 : FromValue;
  DialogThru = FromValue == ThruValue ? 0 : ThruValue;
  // Afterwards (also when the undo level is refused) the drum options are
  // back at lead-in on, two bars, and no generation is running.
  struct TAfter {
    ~TAfter() {
      MainOptions.SetBool(MainOpt::DrumLeadInBars, true);
      DrumPlanVars.LeadInBarOffset = 2;
      AccompGen.GenerationOptions.GenerationRunning = false;
    }
  } after;
  // Must be read before generating, since afterwards the track holds the new drums.
  const bool heldEvents = Song.TrackEventHeads[track] != nullptr;
  // A track holding other data than earlier Vivobeats moves down a place for
  // the drums (a blank track goes in), so the undo level takes every track;
  // else the selected ones (the current track among them).
  const bool allTracks = TrackHasEvents(track) &&
                         (TrackIsMidi(track) || UpperCaseChars(TrackNames[track]).find(UpperCaseChars(PS(3379))) ==
                                                    std::string::npos);
  if (!regeneratingAll) {
    UndoVars.GenericUndoText = PS(3359);
    if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
    if (!AddUndoLevel(254, true, 0)) return false;
    if (!SaveAudioTracksUndo(allTracks, true, false)) {
      // The level has already been added at this point, so it is taken back when the audio cannot
      // be saved.
      if (AudioUndoHooks.TakeBackFailedLevel) AudioUndoHooks.TakeBackFailedLevel();
      return false;
    }
  }
  // Set in a regenerate-all run too, where the block above is skipped, so the render opens no
  // level of its own there either.
  DrumRunVars.CommandUndoOpen = true;
  ShowProgressInTitle("");
  // One chosen style over the range: no sections, the MIDI drums stay.
  DrumRunVars.SingleStyleRun = true;
  const bool ok = GenerateAudioDrumTrack(track);
  DrumRunVars.SingleStyleRun = false;
  DrumRunVars.CommandUndoOpen = false;
  // The settings are stored once the drums are on the track: a track that
  // held other data has moved down a place by then, and keeps its own.
  const bool store = command == TVivobeatsCommand::Choose
                         ? ok
                         : ok && !MarkTrackForRegeneration(track, kGenVivobeats, 0, heldEvents, style);
  // For a favourite or a regeneration, MarkTrackForRegeneration is reached only after a successful
  // render, and the settings are stored here only when it returns false.
  if (store) {
    TTrackGenSettings settings = TrackGenSettings(track);
    settings.Kind = kGenVivobeats;
    settings.Id = 0;
    settings.Name = style;
    StoreTrackGenSettings(track, settings);
  }
  Song.SongModified = true;
  if (command == TVivobeatsCommand::Favourite) PushFavouriteText(TFavouriteList::Vivobeats, style);
  return ok;
}

}  // namespace

bool SelectAndGenerateVivobeats(int track) {
  // The guards run before the chooser, so a refused track does not ask for a style first.
  if (!VivobeatsGuards(track, false)) return false;
  if (DrumStyleVars.DrumStyleFolders.empty()) RebuildDrumStyleList();
  const std::string style = RunAudioDrumPicker();
  if (style.empty()) return false;
  const bool ok = GenerateVivobeatsStyle(track, style, TVivobeatsCommand::Choose);
  if (ok && MainOptions.GetBool(MainOpt::SimpleDrumsAllSongs)) Flash(7000, PS(6155));
  return ok;
}

bool GenerateFavouriteVivobeats(int track, int tag) {
  const std::string style = tag > 0 ? FavouriteText(TFavouriteList::Vivobeats, tag) : std::string();
  if (style.empty()) return SelectAndGenerateVivobeats(track);
  // Comes after the hand-over to the chooser command, which runs guards of its own.
  if (!VivobeatsGuards(track, true)) return false;
  return GenerateVivobeatsStyle(track, style, TVivobeatsCommand::Favourite);
}

bool RegenerateVivobeats(int track, bool regeneratingAll) {
  if (!VivobeatsGuards(track, true)) return false;
  if (DrumStyleVars.DrumStyleFolders.empty()) RebuildDrumStyleList();
  // Read before generation starts; a track that remembers no style is left as it is.
  const std::string style = TrackGenSettings(track).Name;
  if (style.empty()) return false;
  return GenerateVivobeatsStyle(track, style, TVivobeatsCommand::Regenerate, regeneratingAll);
}

// Builds its single section by hand from the dialog's bars instead of calling
// PlanAudioDrumSections, so the From/Thru range and the song's style changes play no part. It does
// not delete MIDI drums either.
void RunAudioDrumDialog() {
  int track = 0;
  if (!AudioDrumHooks.ShowDialog || !AudioDrumHooks.ShowDialog(track)) return;
  if (DrumStyleVars.DrumStyleFolders.empty()) RebuildDrumStyleList();
  StartAudioDrumRun();
  DrumRunVars.AudioDrumSections.clear();
  DrumRunVars.AudioDrumSections.push_back({GenOptText(TGeneratorOption::VivobeatsStyle), MeasureToTick(DrumFromBar()),
                               MeasureToTick(DrumThruBar() + 1) - 1});
  DrumRunVars.CurrentDrumSection = 1;
  RenderAudioDrums(track, true);
  EndAudioDrumRun();
}

}  // namespace vx
