#pragma once
// Audio drum generation runs: load the current style into a beat-map
// stretcher, plan the bars, render the result onto a track at the song's
// tempo and remove the MIDI drums of the rendered range. One run per style
// section of the song (the bar style changes), or one chosen style over the
// dialog's range.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx {

class TBeatMapStretch;

void ClearShotsList();
int32_t DrumFromBar();
int32_t DrumThruBar();

struct TAudioDrumSection {
  std::string Style;
  int32_t StartTick = 0, EndTick = 0;
};
constexpr int kMaxDrumSections = 100;

// One drum shot placed into the render; the render empties the list before
// it lays its plan.
struct TShotsRecord {
  int32_t ShotStartTime = 0;
  int32_t ShotDuration = 0;
  int64_t DrumFileLocationInBytes = 0;
  int32_t DurationInBytes = 0;
  uint8_t Volume = 0;
};
struct TShotsList {
  std::vector<TShotsRecord> Items{};
  // The record at the index, nullptr past the end.
  const TShotsRecord* GetShot(size_t item) const { return item < Items.size() ? &Items[item] : nullptr; }
};

struct TDrumRuns {
  // The dialog's range, kept between runs.
  bool DrumWholeSong = true;
  int32_t DrumRangeFrom = 1, DrumRangeThru = 100;
  std::vector<TAudioDrumSection> AudioDrumSections{};
  int32_t CurrentDrumSection = 1;  // 1-based
  bool SingleStyleRun = false;
  bool DrumForceWholeSong = false;
  // The command opened the undo level over every track: the render opens none.
  bool CommandUndoOpen = false;
  std::unique_ptr<TBeatMapStretch> DrumBeatMapStretcher{};
  TShotsList ShotsList{};
};
extern TDrumRuns DrumRunVars;

// What the runs need of the windows; empty slots skip the step.
struct TAudioDrumHooks {
  // The audio drum dialog, modal; true for OK (its output track in track).
  bool (*ShowDialog)(int& track) = nullptr;
  // The drums folder chooser (without its introduction).
  bool (*SelectDrumsFolder)(bool showIntro) = nullptr;
  // Shows the developer report file.
  void (*ShowReport)(const std::string& path) = nullptr;
  void (*WaitCursor)(bool on) = nullptr;
  // The installation of compressed style audio (the dialog's Install button).
  void (*InstallStyleAudio)() = nullptr;
};
extern TAudioDrumHooks AudioDrumHooks;

// Shows the dialog and on OK generates into its output track.
void RunAudioDrumDialog();
// A run per style section into the track (1..48); true when a section was rendered.
bool GenerateAudioDrumTrack(int track);
int32_t PlanAudioDrumSections();
bool AnyDrumSectionPlanned();
bool AnyDrumSectionUnplanned();
bool RenderAudioDrums(int track, bool fromDialog);
bool PrepareDrumRender();

// "Select and Generate Vivobeats": the style chooser's style generated onto
// the track (1..48) over the range; the track remembers the style, which
// becomes the drum style and the first Vivobeats favourite. Refused without
// the Vivobeats library, on a MIDI track with events and on a generated MIDI
// part.
bool SelectAndGenerateVivobeats(int track);
// A Vivobeats favourite (tag 1-20) generated onto the track the same way with
// its style; playback stops first. An empty entry (the "<None>" item, tag 0)
// runs the chooser.
bool GenerateFavouriteVivobeats(int track, int tag);
// Regenerate Track (and Regenerate All) on a Vivobeats track: the style the
// track remembers, over the From/Thru range or the whole song.
bool RegenerateVivobeats(int track, bool regeneratingAll);

// Run set-up and tear-down (the options, the random seed, the stretcher).
void StartAudioDrumRun();
void EndAudioDrumRun();

// The style's audio bar plan laid into the stretcher: song bar k plays the
// plan's drum bar k - lead-in offset, with the plan's gains.
void LayDrumPlanIntoStretcher(TBeatMapStretch& b, int32_t lastSongBar);

}  // namespace vx
