#pragma once
// The song as the accompaniment program sees it: bars of at most four
// quarter notes ("generator bars"), lead-in bars, the part marker in effect,
// and the plan that cuts a long song into sections of one request each.
// Everything here reads a snapshot of the song (TGenSongView), so the plan
// can be tested without a song loaded.
#include <cstdint>
#include <string>
#include <vector>

#include "accompaniment/generator_meter_map.h"

namespace vx {

struct TBarMeter {
  uint8_t Numerator = 4;
  uint8_t Denominator = 4;
};

// What the plan reads of the song.
struct TGenSongView {
  int32_t Ppq = 480;
  int16_t BarNumberOffset = 0;
  // Meter of bar b at index b (index 0 unused); bars past the end take the last.
  std::vector<TBarMeter> BarMeters{TBarMeter{}, TBarMeter{}};
  // Part marker of bar b at index b - 1 (0 none, 1 or 2).
  std::vector<uint8_t> PartMarkers;
  int32_t LastPartMarkerBar = -1;  // highest marked index, -1 none
  // Style change of bar b at index b ("" none).
  std::vector<std::string> StyleChanges;
  bool MeterNeedsSplitting = false;
  int32_t ChorusBegin = 1;
  int32_t ChorusEnd = 1;

  const TBarMeter& MeterOfBar(int32_t bar) const;
  uint8_t MarkerOfBar(int32_t bar) const;  // bar from 1
  std::string StyleChangeOfBar(int32_t bar) const;
};

// The loaded song: meters from the meter map, markers, style changes and the
// chorus bars of the song's generation settings; the bar-number offset is an
// option the caller reads.
TGenSongView SongViewFromSong(int16_t barNumberOffset);

// Lead-in bars: the negated bar-number offset when negative, at most 2.
int32_t GenLeadInBarCount(const TGenSongView& song);

// Generator bar and beat (from 1) of beat `beat` of song bar `bar`. With
// meters, one record per generator bar of bars 1..bar is added to it. A beat
// past the bar's end gives the first generator bar of the next bar.
void BarBeatToGeneratorBar(const TGenSongView& song, int32_t bar, int32_t beat, int32_t& genBar, int32_t& genBeat,
                           TGeneratorMeterMap* meters = nullptr);
int32_t GeneratorBarOfBar(const TGenSongView& song, int32_t bar);
int32_t LastGeneratorBarOfBar(const TGenSongView& song, int32_t bar);
uint8_t PartMarkerInEffect(const TGenSongView& song, int32_t bar, bool defaultFirst);

constexpr int kSectionTableSize = 100;  // entries 0..99
constexpr int kMaxSections = kSectionTableSize - 1;

// Section state of one generation.
struct TSectionPlan {
  int32_t SectionFirstBar = 1;
  int32_t SectionLastBar = -1;
  int32_t SectionCount = 0;
  int32_t ChorusBeginBar = 1;
  int32_t SectionMaxBars = 250;
  int16_t SectionBarCounts[kSectionTableSize] = {};
  std::string SectionStyles[kSectionTableSize];
  std::string NextStyleName;
  // The generation covers all parts (no soloist, no single part, no
  // Selfpart) and is not a song-file request: style changes cut sections.
  bool AllParts = true;
  int Mode = 1;
  bool PlanCutShort = false;  // the section limit cut the plan
  // A song file (mode 5) of the From..Thru bars only: its one section runs
  // from the bar of From to, at most, the bar of Thru.
  bool PartialSongFile = false;
  int32_t PartialFirstBar = 0, PartialLastBar = 0;
};

// 250 bars, 125 in double time, 83 in triple time; 248, 124, 82 for mode 5.
int32_t SectionMaxBarsFor(int timeBase, int mode);
int32_t SnapSectionEnd(const TGenSongView& song, int32_t bar);
int32_t NextStyleChangeBar(const TGenSongView& song, TSectionPlan& plan, int32_t fromBar, int32_t toBar);
// Fills the bar counts and the section styles (entry 0 := songStyle) and
// returns the number of sections; never more than the tables hold (99).
int32_t PlanSections(const TGenSongView& song, TSectionPlan& plan, int32_t totalBars, const std::string& songStyle);
// Sets SectionFirstBar, SectionLastBar and ChorusBeginBar for section s (from
// 1); the song's chorus-begin bar is lowered when it lies past the section.
void SetSectionBounds(TGenSongView& song, TSectionPlan& plan, int32_t section);
// The song bar that is bar 1 of section s's request.
int32_t RequestStartBar(const TGenSongView& song, const TSectionPlan& plan, int32_t section);

// Runs the plan of a whole generation (section limit 99, or that of the
// partial region when lastBar > 0 and the song ends after it).
int32_t PlanGeneration(const TGenSongView& song, TSectionPlan& plan, const std::string& songStyle,
                       int32_t partialLastBar);

}  // namespace vx
