/*
 * Divides a song into sections short enough for one request and converts song bars to generator
 * bars, which hold one to four quarter beats. SongViewFromSong copies the song's globals into a
 * view that the other functions work on. PlanGeneration then sets the number of sections, and
 * SetSectionBounds derives the bounds of each in turn. It starts from the previous section's last
 * bar, so it has to be called in ascending order from section 1. RequestStartBar reads the bounds
 * it leaves in the plan.
 */
#include "accompaniment/generation_sections.h"

#include <algorithm>
#include <cmath>

#include "song/bar_changes.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"

namespace vx {

namespace {

// Nearest whole number, halves to the even one.
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

// Bars below 1 use bar 1's meter and bars past the end repeat the last one, so callers may ask for
// the bar after the song. The fallback is static because a reference is returned.
const TBarMeter& TGenSongView::MeterOfBar(int32_t bar) const {
  if (BarMeters.size() < 2) {
    static const TBarMeter kDefault;
    return kDefault;
  }
  const size_t i = std::clamp<size_t>(static_cast<size_t>(std::max(1, bar)), 1, BarMeters.size() - 1);
  return BarMeters[i];
}

// Markers are stored from index 0 for bar 1, unlike meters and style changes, which are indexed by
// the bar number itself.
uint8_t TGenSongView::MarkerOfBar(int32_t bar) const {
  if (bar < 1 || static_cast<size_t>(bar) > PartMarkers.size()) return 0;
  return PartMarkers[static_cast<size_t>(bar - 1)];
}

std::string TGenSongView::StyleChangeOfBar(int32_t bar) const {
  if (bar < 0 || static_cast<size_t>(bar) >= StyleChanges.size()) return "";
  return StyleChanges[static_cast<size_t>(bar)];
}

// A negative offset gives the lead-in length, capped at two bars: -1 gives 1, and both -2 and -5
// give 2.
int32_t GenLeadInBarCount(const TGenSongView& song) {
  if (song.BarNumberOffset >= 0) return 0;
  const uint8_t n = static_cast<uint8_t>(-song.BarNumberOffset);
  return std::min<int32_t>(n, 2);
}

void BarBeatToGeneratorBar(const TGenSongView& song, int32_t bar, int32_t beat, int32_t& genBar, int32_t& genBeat,
                           TGeneratorMeterMap* meters) {
  // Walks from bar 1 and cuts each bar into chunks of up to four quarters, one per generator bar.
  // A 7/4 bar becomes 4 + 3, so beat 6 of bar 1 is generator bar 2, beat 2.
  genBar = 1;
  genBeat = 1;
  const int32_t ppq = std::max(1, song.Ppq);
  for (int32_t m = 1; m <= bar; ++m) {
    const TBarMeter& meter = song.MeterOfBar(m);
    const int32_t beatLen = RoundEven(4.0 / std::max<int>(1, meter.Denominator) * ppq);
    const int32_t barLen = meter.Numerator * beatLen;
    int32_t pos = 0;
    do {
      // The lower limit of 1 keeps the loop moving when less than half a quarter remains or
      // rounding gives 0. In 5/8, 2.5 rounds to 2, then the remaining 0.5 rounds to 0 and is
      // raised to 1, making two generator bars.
      const int32_t chunk = std::clamp(RoundEven(static_cast<double>(barLen - pos) / ppq), 1, 4);
      // Recorded before the return test, so the map includes the chunk in which the target beat
      // lies.
      if (meters) meters->SetMeter(genBar, static_cast<uint8_t>(chunk), 4);
      const int32_t previous = pos;
      pos += ppq * chunk;
      if (m == bar && pos > (beat - 1) * beatLen) {
        genBeat = ((beat - 1) * beatLen - previous) / ppq + 1;
        return;
      }
      ++genBar;
    } while (pos < barLen);
  }
}

int32_t GeneratorBarOfBar(const TGenSongView& song, int32_t bar) {
  int32_t g = 0, b = 0;
  BarBeatToGeneratorBar(song, bar, 1, g, b);
  return g;
}

// The generator bar before the next bar's first one, which covers bars split into several chunks.
int32_t LastGeneratorBarOfBar(const TGenSongView& song, int32_t bar) { return GeneratorBarOfBar(song, bar + 1) - 1; }

// Only values 1 and 2 replace the marker in force; others are passed over.
uint8_t PartMarkerInEffect(const TGenSongView& song, int32_t bar, bool defaultFirst) {
  uint8_t r = defaultFirst ? 1 : 0;
  for (int32_t b = 1; b <= bar; ++b) {
    const uint8_t m = song.MarkerOfBar(b);
    if (m == 1 || m == 2) r = m;
  }
  return r;
}

int32_t SectionMaxBarsFor(int timeBase, int mode) {
  const bool file = mode == 5;
  // Time bases 2 and 3 get a half and a third of the full limit, rounded down: 250 gives 125 and
  // 83, 248 gives 124 and 82.
  if (timeBase == 2) return file ? 124 : 125;
  if (timeBase == 3) return file ? 82 : 83;
  return file ? 248 : 250;
}

int32_t SnapSectionEnd(const TGenSongView& song, int32_t bar) {
  // Finds the last marker up to the given bar. Index i holds bar i + 1, so m = i is the bar just
  // before the marker, and the next section starts on it.
  int32_t m = GenLeadInBarCount(song);
  const int32_t last = std::min<int32_t>(bar, static_cast<int32_t>(song.PartMarkers.size()));
  for (int32_t i = 0; i < last; ++i)
    if (song.PartMarkers[static_cast<size_t>(i)] != 0) m = i;
  // Whole 16-bar groups are added to use the available length: for bar 250 and a marker on bar
  // 201, m is 200, and 50 / 16 = 3 groups move the end to 248.
  if (bar - m > 16) m += ((bar - m) / 16) * 16;
  return m;
}

int32_t NextStyleChangeBar(const TGenSongView& song, TSectionPlan& plan, int32_t fromBar, int32_t toBar) {
  if (fromBar > toBar) return -1;
  const int32_t last = std::min<int32_t>(toBar, static_cast<int32_t>(song.StyleChanges.size()) - 1);
  for (int32_t b = std::max(0, fromBar); b <= last; ++b) {
    const std::string s = song.StyleChangeOfBar(b);
    if (!s.empty()) {
      // The style name is stored only when a change is found; with -1 the earlier name remains.
      plan.NextStyleName = s;
      return b;
    }
  }
  return -1;
}

int32_t PlanSections(const TGenSongView& song, TSectionPlan& plan, int32_t totalBars, const std::string& songStyle) {
  // SectionStyles[i] holds the style with which section i + 1 starts, so the song's style goes in
  // entry 0.
  plan.SectionStyles[0] = songStyle;
  plan.SectionLastBar = -1;
  const int32_t leadIn = GenLeadInBarCount(song);
  int32_t i = 0;
  // The tables hold 100 entries: the plan stops after section 99.
  while (i < kMaxSections && plan.SectionLastBar < song.ChorusEnd &&
         plan.SectionLastBar - song.ChorusBegin + 1 < totalBars) {
    ++i;
    if (i == 1) {
      plan.SectionFirstBar = leadIn + 1;
      plan.ChorusBeginBar = song.ChorusBegin;
    } else {
      plan.ChorusBeginBar = plan.SectionLastBar + 1;
      plan.SectionFirstBar = plan.ChorusBeginBar;
    }
    // The test measures the whole song, so the last section of a long song may be planned past
    // ChorusEnd; SetSectionBounds ends it there.
    if (song.ChorusEnd - leadIn + 1 > plan.SectionMaxBars)
      plan.SectionLastBar =
          SnapSectionEnd(song, std::min(plan.ChorusBeginBar, plan.SectionFirstBar) + plan.SectionMaxBars - 1);
    else
      plan.SectionLastBar = song.ChorusEnd;
    // Split meters can use more generator bars than song bars, so a section that fits in bars may
    // still be too long. The end moves back at least one bar, snapping again above bar 16, until
    // the count fits.
    if (song.MeterNeedsSplitting &&
        GeneratorBarOfBar(song, plan.SectionLastBar) - GeneratorBarOfBar(song, plan.SectionFirstBar) + 1 >
            plan.SectionMaxBars) {
      do {
        --plan.SectionLastBar;
        if (plan.SectionLastBar > 16) plan.SectionLastBar = SnapSectionEnd(song, plan.SectionLastBar);
      } while (LastGeneratorBarOfBar(song, plan.SectionLastBar) - GeneratorBarOfBar(song, plan.SectionFirstBar) + 1 >
               plan.SectionMaxBars);
    }
    // The search starts one bar after the section's first, because a change on the first bar would
    // leave a section of no bars.
    const int32_t change = plan.AllParts && plan.Mode != 5
                               ? NextStyleChangeBar(song, plan, plan.SectionFirstBar + 1, plan.SectionLastBar)
                               : -1;
    if (change > 0) {
      plan.SectionLastBar = change - 1;
      plan.SectionStyles[i] = plan.NextStyleName;
    } else {
      plan.SectionStyles[i] = plan.SectionStyles[i - 1];
    }
    // Saved because SetSectionBounds reads these counts when meters need splitting, instead of
    // repeating the search.
    plan.SectionBarCounts[i] = static_cast<int16_t>(plan.SectionLastBar - plan.SectionFirstBar + 1);
  }
  return i;
}

int32_t PlanGeneration(const TGenSongView& song, TSectionPlan& plan, const std::string& songStyle,
                       int32_t partialLastBar) {
  plan.SectionMaxBars = SectionMaxBarsFor(0, plan.Mode);
  plan.SectionFirstBar = GenLeadInBarCount(song) + 1;
  const int32_t total = song.ChorusEnd - plan.SectionFirstBar + 1;
  int32_t limit = kMaxSections;
  if (partialLastBar > 0 && song.ChorusEnd > partialLastBar) {
    // A trial plan on a copy counts the sections needed to reach the partial range's end, leaving
    // the real plan untouched.
    TSectionPlan probe = plan;
    limit = PlanSections(song, probe, partialLastBar - plan.SectionFirstBar + 1, songStyle);
  }
  const int32_t planned = PlanSections(song, plan, total, songStyle);
  // Records that the whole song would need more sections than the partial range does.
  plan.PlanCutShort = planned > limit;
  plan.SectionCount = std::min(planned, limit);
  return plan.SectionCount;
}

void SetSectionBounds(TGenSongView& song, TSectionPlan& plan, int32_t s) {
  if (s == 1) {
    plan.SectionFirstBar = GenLeadInBarCount(song) + 1;
    plan.ChorusBeginBar = song.ChorusBegin;
  } else {
    plan.ChorusBeginBar = plan.SectionLastBar + 1;
    plan.SectionFirstBar = plan.ChorusBeginBar;
  }
  if (plan.SectionCount == 1) {
    // A single section runs to the end of the chorus without snapping to a marker.
    plan.SectionLastBar = song.ChorusEnd;
  } else if (s < plan.SectionCount) {
    plan.SectionLastBar = song.MeterNeedsSplitting
                              ? plan.SectionBarCounts[s] + plan.SectionFirstBar - 1
                              : SnapSectionEnd(song, plan.SectionMaxBars - 1 + plan.SectionFirstBar);
    const int32_t change = NextStyleChangeBar(song, plan, plan.SectionFirstBar + 1, plan.SectionLastBar);
    if (change > 0) plan.SectionLastBar = change - 1;
  } else {
    plan.SectionLastBar = song.ChorusEnd;
  }
  if (plan.Mode == 5 && plan.PartialSongFile) {
    // A partial song file replaces the planned start and can only shorten the end.
    plan.ChorusBeginBar = plan.SectionFirstBar = plan.PartialFirstBar;
    plan.SectionLastBar = std::min(plan.PartialLastBar, plan.SectionLastBar);
  }
  // Changes the caller's view as well as the plan, so that neither chorus start lies after the
  // section's end.
  if (song.ChorusBegin > plan.SectionLastBar) song.ChorusBegin = plan.SectionLastBar;
  if (plan.ChorusBeginBar > plan.SectionLastBar) plan.ChorusBeginBar = plan.SectionLastBar;
}

int32_t RequestStartBar(const TGenSongView& song, const TSectionPlan& plan, int32_t section) {
  if (plan.Mode == 5 && plan.PartialSongFile) return plan.PartialFirstBar;
  // Skips the whole lead-in: an offset of -2 starts the request at bar 3.
  if (section == 1 && song.BarNumberOffset < 0) return -song.BarNumberOffset + 1;
  return plan.ChorusBeginBar;
}

TGenSongView SongViewFromSong(int16_t barNumberOffset) {
  TGenSongView v;
  v.Ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  v.BarNumberOffset = barNumberOffset;
  v.ChorusBegin = SongGenerationSettings.ChorusBeginBar();
  v.ChorusEnd = SongGenerationSettings.ChorusEndBar();
  // Leaves room past the chorus and the last measure, since the planning code also looks at the
  // bar after a section.
  const int32_t lastBar = std::max<int32_t>({v.ChorusEnd + 3, static_cast<int32_t>(SongLastMeasure()) + 1, 2});
  v.BarMeters.assign(static_cast<size_t>(lastBar) + 1, TBarMeter{});
  for (int32_t b = 1; b <= lastBar; ++b) {
    v.BarMeters[static_cast<size_t>(b)].Numerator = NumeratorAtMeasure(b);
    const int32_t tpb = TicksPerBeatAtMeasure(b);
    // Derived from the ticks per beat: with Ppq 120 and 60 ticks, 4 * 120 / 60 = 8. A missing beat
    // length counts as 4, and the clamp keeps the value within a byte.
    v.BarMeters[static_cast<size_t>(b)].Denominator =
        static_cast<uint8_t>(std::clamp<int32_t>(tpb > 0 ? 4 * v.Ppq / tpb : 4, 1, 64));
  }
  v.PartMarkers.assign(PartMarkers, PartMarkers + std::min<int32_t>(kPartMarkerCount, lastBar + 1));
  v.LastPartMarkerBar = LastPartMarkerBar;
  v.StyleChanges.assign(static_cast<size_t>(lastBar) + 1, "");
  for (int i = 0; i < BarChangeList.Count(); ++i) {
    int32_t bar = 0;
    // Changes on bars outside the view are dropped, which keeps the index inside StyleChanges.
    if (BarChangeBarAt(i, bar) && bar >= 0 && bar <= lastBar) v.StyleChanges[static_cast<size_t>(bar)] = GetBarStyleChange(bar);
  }
  v.MeterNeedsSplitting = MeterNeedsGeneratorMapping();
  return v;
}

}  // namespace vx
