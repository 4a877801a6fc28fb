/*
 * Converts between song milliseconds and bars through the tempo and meter maps, and edits the
 * markers kept in the bars' change records. A change reads a bar's record into a copy, alters one
 * beat's entry, writes the record back, sorts the list and tells the chord sheet. A location of 0
 * means no marker throughout. The conversions lock TempoLock themselves, so callers must not hold
 * it.
 */
#include "audiowork/editing/bar_markers.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "audio/base/audio_time.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "core/ui_services.h"
#include "song/bar_changes.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TBarMarkerState BarMarks;
namespace {

int32_t Ppq() { return std::max<int32_t>(1, Song.TempoVars->PPQ); }

void SortBarChanges() {
  if (BarChangeList.Count() > 0) BarChangeList.Sort();
}

}  // namespace

int32_t BarOfMarker(int32_t ms, int32_t beat) {
  if (ms == 0) return 0;
  int32_t t;
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    t = MsToTicks(ms, false);
  }
  ChaseMeterToTick(t);
  // The chase above has to come first, because it sets the meter in force at t. Bars of more than
  // four beats are measured as four.
  const int32_t n = std::min<int32_t>(4, Song.MeterVars->Numerator);
  const int32_t length = n * Ppq();
  // Percent of the bar added for each beat. With 480 ticks to the bar, beat index 0 adds 288, so a
  // marker at tick 200 moves to 488, past the bar line at 480.
  static const int32_t kShare[4] = {60, 15, 0, -15};
  const int32_t offset = PercentOf(length, kShare[std::clamp(beat, 0, 3)]);
  return std::max<int32_t>(1, TickToMeasure(std::max(0, t + offset)));
}

int32_t BarBeatMs(int32_t bar, int32_t beat) {
  const int32_t tick = MeasureToTick(std::max(bar, 1)) + beat * Ppq();
  std::lock_guard<std::mutex> lock(TempoLock);
  // Loads the segment that the next line converts with, so both calls must stay under one lock.
  ChaseTempoSegment(tick);
  return int32_t(std::llround(SegmentTicksToMsFloat(tick)));
}

TBarMarkerHooks BarMarkerHooks;

namespace {

void RefreshChordSheet() {
  const HWND sheet = BarMarkerHooks.ChordSheetWindow ? BarMarkerHooks.ChordSheetWindow() : 0;
  if (sheet) SendMessage(sheet, WM_USER + 1, 0, 0);
}

}  // namespace

void SetBarMarker(int32_t ms, int32_t bar, int32_t beat, int32_t type, bool refresh) {
  // beat indexes the record's four-entry arrays.
  if (beat < 0 || beat > 3) return;
  if (BarMarkerHooks.DebugMode && BarMarkerHooks.DebugMode())
    ShowFlashMessage(8000, "Setting BarMarker for bar " + std::to_string(bar) + ", CurrentMS=" + IntToStrGrouped(ms) +
                               ", Beat=" + IntToStrGrouped(beat + 1) + ", MarkerType=" + BarMarkerTypeText(type));
  TBarChangeRec rec = GetBarChange(bar);
  rec.BarOffset_BeatOffsetmsAmount[beat] = ms;
  rec.BarOffset_OffsetType_PQ_P_Q[beat] = uint8_t(type);
  SetBarChange(bar, rec);
  SortBarChanges();
  if (refresh) RefreshChordSheet();
}

// Collects first and changes nothing until the user agrees. The count comes back after a refusal
// too, so it does not tell whether markers were cleared.
int32_t DeleteBarMarkersInMsRange(int32_t fromMs, int32_t thruMs) {
  struct TFound {
    int32_t Bar;
    int Beat;
  };
  std::vector<TFound> found;
  for (int i = 0; i < BarChangeList.Count(); ++i) {
    int32_t bar = 0;
    if (!BarChangeBarAt(i, bar)) continue;
    const TBarChangeRec& rec = GetBarChange(bar);
    if (IsDefaultBarChange(rec)) continue;
    for (int b = 0; b < 4; ++b) {
      const int32_t at = rec.BarOffset_BeatOffsetmsAmount[b];
      // A location of 0 is no marker.
      if (at != 0 && at >= fromMs && at <= thruMs) found.push_back({bar, b});
    }
  }
  if (found.empty()) return 0;
  // The question names half the width of the range: 1000 through 1500 shows 250.
  const std::string question = PS(5660) + " " + std::to_string(std::lround((thruMs - fromMs) / 2.0)) + " " + PS(5661);
  if (!AskYesNoQuestion(question)) return int32_t(found.size());
  for (const TFound& f : found) {
    // Read afresh for each marker, so a second one in the same bar does not bring back the first.
    TBarChangeRec rec = GetBarChange(f.Bar);
    rec.BarOffset_BeatOffsetmsAmount[f.Beat] = 0;
    rec.BarOffset_OffsetType_PQ_P_Q[f.Beat] = 0;
    SetBarChange(f.Bar, rec);
  }
  SortBarChanges();
  RefreshChordSheet();
  return int32_t(found.size());
}

std::string IntToStrGrouped(int64_t value) {
  // The sign is set aside first, or -123 would become "-,123". Working from the right keeps the
  // remaining positions valid: 1234567 turns into 1234,567 and then 1,234,567.
  const bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(size_t(i), ",");
  return negative ? "-" + digits : digits;
}

std::string BarMarkerTypeText(int32_t type) {
  switch (type) {
    case 0: return PS(5657);
    case 1: return PS(5658);
    case 2: return PS(5659);
    default: return "??";
  }
}

}  // namespace vx
