#pragma once
// Generated audio parts onto song tracks: the beat-map stretcher, prepared
// by the accompaniment side (a wave-instruction composite or a drum loop),
// is played through the song's tempo map, converted to the song's sample
// rate and format, written as one mono WAV per channel and placed on the
// track (a stereo result's right channel on slot Track + 48).
#include <cstdint>
#include <memory>
#include <string>

#include "accompaniment/generated_audio_hooks.h"
#include "audio/beatmap/beatmap_stretch.h"
#include "song/song_tempo.h"  // SlowestSongTempo

namespace vx {

// What the window side offers the render. The program's start-up fills the
// slots; empty ones show nothing and never abort.
struct TGeneratedRenderHooks {
  // The progress window of an interactive render, with its caption.
  void (*OpenProgress)(const std::string& caption) = nullptr;
  // Sets the bar (0..100); true when the window's abort was pressed.
  bool (*StepProgress)(int32_t percent) = nullptr;
  void (*CloseProgress)() = nullptr;
  // The render's yes/no question (a code-built dialog).
  bool (*AskYesNo)(const std::string& title, const std::string& text) = nullptr;
  // Disables / enables the main window around the render.
  void (*EnableMainWindow)(bool enabled) = nullptr;
};
extern TGeneratedRenderHooks GeneratedRenderHooks;

// The accompaniment side's view of the render: its generation range, the
// lead-in and measure map of an interactive render, and the counters of the
// batch progress text.
struct TGeneratedRenderInfo {
  bool PartialGeneration = false;  // interactive: DialogFrom/DialogThru hold the range
  int32_t FirstBarTick = 0;        // interactive without a partial range
  int32_t LastBarEndTick = -1;
  int32_t Section = 1, Sections = 1;
  std::string StyleName;
  bool FileOnlyMode = false;       // write the files and place nothing
  int32_t BridgeStartTick = 0;     // batch with a range: added to DialogFrom
  int32_t ThruValue = 16777215;
  int32_t FileNumber = 1, FileCount = 1, PartNumber = 1;
  std::string PartName;
  // Interactive renders: the song measures' source measures and volume codes.
  int32_t LeadInOffset = 0;
  int32_t LastMeasure = 0;
  const int32_t* SourceMeasures = nullptr;  // [song measure], from 1
  const int32_t* MeasureVolumes = nullptr;  // [song measure], from 0
  // The caller has laid the stretcher's measure arrays itself (audio drums).
  bool KeepJumpMeasures = false;
};

struct TGeneratedAudioTrack {
  // The bridge's stretcher while a generated part renders (owned by the caller).
  TBeatMapStretch* GeneratedStretcher = nullptr;
  // Set while the render loop runs; set by Escape during a batch render.
  uint8_t RenderInProgress = 0;
  uint8_t RenderCancelled = 0;
};
extern TGeneratedAudioTrack GenAudio;

// True when the output files were written. Quiet: no question and no final
// report; Batch: progress in the main window's title, the render follows the
// dialog range only with UseRange; interactive renders follow the
// generation range. WithUndo makes one undo level "Generate Vivobeats".
// On any failure the track is as it was and no output file is left.
bool RenderGeneratedAudioTrack(bool Quiet, const std::string& FileName, int32_t Track, bool WithUndo, bool UseRange,
                               bool Batch, const TGeneratedRenderInfo& info = TGeneratedRenderInfo());

// An interactive render with the audio driver set to the wave devices for
// its duration (a running ASIO driver stopped first, restarted when "ASIO
// Always On" holds). The audio drums render through it.
bool RenderGeneratedAudioTrackMME(const std::string& FileName, int32_t Track, bool WithUndo,
                                  const TGeneratedRenderInfo& info = TGeneratedRenderInfo());

// Ticks of a measure through the meter map.
int32_t MeasureTicks(int32_t measure);
// A per-measure volume code in dB: -127 gives -60, 127 about +6.
double MeasureGainDb(int32_t value);
// A tick's time at the render rate, in frames rounded to an even count.
int32_t TickToStretchSamples(int32_t tick, int32_t renderRate);
// The song's tempo changes after the first, as destination frames of the
// stretcher (at most 2,000).
int32_t FillStretchTempoArray(TBeatMapStretch& b, TTempoAry& ary);
// The measure arrays of an interactive render.
void SetupJumpMeasures(TBeatMapStretch& b, const TGeneratedRenderInfo& info);

// Renders a wave-instruction file into Track as a generated audio part
// (batch, quiet, one undo level). False with message 3565 for a file that fails its checks
// or a render that fails; the track is then unchanged.
// The window says where the part goes (section, region, volume row); the
// default renders the whole file from the song's start.
bool RenderGeneratedAudioPartFile(const std::string& file, int32_t track,
                                  const TAudioPartWindow& window = TAudioPartWindow());

}  // namespace vx
