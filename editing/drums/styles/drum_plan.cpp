/*
 * Fills DrumPlanVars with a recorded bar for each drum bar, a gain per bar, and the hits and rests
 * handed to the stretcher. PlanDrumBars clears the old plan, then walks the song bar by bar;
 * PlanDrumBar reads the markers around a bar to decide what is wanted there, and PickDrumBars
 * weighs the style's patterns, draws one and writes its bars. One pattern may cover several bars,
 * so later calls find those bars taken and leave them. FinishDrumPlan adds the ending, the levels
 * and the report totals. The style has to be in DrumStyle beforehand, and bars must be planned in
 * rising order because each choice depends on the recorded bar before it.
 */
#include "editing/drums/styles/drum_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editing/drums/styles/drum_style.h"
#include "audio/beatmap/beatmap_stretch.h"
#include "audio/dsp/sample_conversion.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/song_tempo.h"
#include "settings/main_options.h"
#include "settings/main_options.h"
#include "song/generation_settings.h"
#include "song/song_chords.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TDrumPlan DrumPlanVars;
std::mt19937 DrumRandom;

namespace {

// The pick under way.
struct TPick {
  // Sub is 0 for A, 1 for B and 2 for the count-in. MaxBars is the room left, up to and including
  // the bar before the next marker.
  int32_t Sub = 0, Bar = 0, CyclePos = 1, MaxBars = 1, Kind = 0;
  bool FillAhead = false;
  // While true, patterns longer than MaxBars are refused; the last resort in PickDrumBars turns it
  // off.
  bool Rule8 = true;
};

// Falls back to 480 when there is no usable tempo data, so callers can divide by the result.
int32_t Ppq() { return Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 480; }

void Flash(int32_t ms, const std::string& text) {
  if (DrumStyleHooks.Flash) DrumStyleHooks.Flash(ms, text);
}

// Drum bar -1 sits at index 0. Bars outside the table are ignored, which cuts off a phrase running
// past bar 1999.
void SetMeasure(int32_t bar, int32_t wavBar) {
  if (bar >= -1 && bar <= 1999) DrumPlanVars.AudioDrumMeasures[size_t(bar + 1)] = wavBar;
}

// Bars that fall before song bar 1 show the time of bar 1. For example 125000 ms gives 125 s and
// so "2:05".
std::string TimeText(int32_t bar) {
  if (!Song.TempoVars) return "";
  const int32_t song = std::max(1, SongBarOfDrumBar(bar));
  const double ms = MsAtTick(MeasureToTick(song));
  const int32_t s = int32_t(ms / 1000);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

// The order follows the numbers DrumFieldValue gives the kind words: NORMAL 0, PREFILL 1, FILL 2,
// POSTFILL 3, ENDING 4, COUNTIN 5.
const char* KindName(int32_t k) {
  static const char* names[] = {"Normal", "PreFill", "Fill", "PostFill", "Ending", "CountIn"};
  return k >= 0 && k <= 5 ? names[k] : "?";
}
const char* SubName(int32_t s) {
  static const char* names[] = {"a sub.", "b sub.", "ab sub.", "a->b fill", "b->a fill", "a ending", "b ending"};
  return s >= 0 && s <= 6 ? names[s] : "?";
}

// The fill type an audio bar is marked with (ABFills styles).
const char* FillTypeName(int32_t type) {
  static const char* names[] = {"none", "a->a fill", "b->b fill", "a->b fill", "b->a fill"};
  return type >= 0 && type <= 4 ? names[type] : "?";
}

// Compares the part at bar x with the part at the bar after it, so x must be the bar the fill
// itself lands on. With A at bar 8 and a B marker at bar 9, x = 8 gives 3.
int32_t TransitionFillType(int32_t x) {
  const bool a = SubstyleAt(x) != 2, next = SubstyleAt(x + 1) != 2;
  if (a && next) return 1;
  if (!a && !next) return 2;
  return a ? 3 : 4;
}

bool IsFillBar(int32_t wavBar) { return FillKindOfWavBar(wavBar) != 0; }
bool Marked(int32_t b) { return PartMarkerAt(b) != 0; }

// Candidate weights of one pass; the count of candidates left.
int32_t WeighDrumPatterns(int32_t pass, const TPick& p) {
  // Each rule below can only set a weight to zero, never raise it, so a pattern has to pass them
  // all and their order does not affect the result.
  const TDrumStyle& s = DrumStyle;
  int32_t left = 0;
  for (int32_t i = 0; i < DrumStyleVars.DrumPatternCount; ++i) {
    TDrumPatternRec& r = DrumStyle.DrumStylePattern[size_t(i)];
    // Restored from the style on each pass, since the zeros of the pass before must not carry
    // over.
    r.PickWeight = r.Weight;
    // The recorded bar the phrase would end on; a bar count of 0 is taken as 1. The fill rules
    // look at this bar.
    const int32_t last = r.WavBar + std::max<int32_t>(1, r.BarCount) - 1;
    auto zero = [&] { r.PickWeight = 0; };
    // Pass 0 admits only patterns of weight 9, which gives them first call over the rest.
    if (pass == 0 && r.Weight != 9) zero();
    // Row is the recorded bar played last, column the first bar of the candidate. The start value
    // -3 lies outside the table, so nothing is blocked for the first pick.
    if (DrumBarBlocked(DrumPlanVars.PrevWavBar, r.WavBar)) zero();
    // Fills, post-fills, endings and the count-in need a pattern of exactly that kind. A pre-fill
    // is looser: normal patterns stay in the draw for it.
    if (p.Kind >= dkFill && r.Kind != p.Kind) zero();
    // A multi-bar groove with no cycle rule that would use up all the room is not started on an
    // even bar after the marker.
    if (r.Kind == dkNormal && p.Kind == dkNormal && r.BarCount >= p.MaxBars && r.BarCount > 1 &&
        BarsSinceMarker(p.Bar) % 2 == 0 && r.BarCycle == 0)
      zero();
    if (DrumPlanVars.MultiBarOnly && r.BarCount < 2) zero();
    // With typed fills, the fill at the phrase's end must suit the change of part where it lands.
    // A two-bar phrase from bar 7 ends on bar 8, so the parts at bars 8 and 9 are compared.
    if (s.ABFills && p.Bar >= 1 && FillTypeOfWavBar(last) != 0 &&
        FillTypeOfWavBar(last) != TransitionFillType(p.Bar + r.BarCount - 1))
      zero();
    // Short grooves that reach the marker: when a fill is due and the room is under four bars they
    // must end in one, and when none is due they must not, if the style ties its fills to the
    // song's.
    if (p.Kind == dkNormal && r.BarCount >= p.MaxBars && r.BarCount <= 2) {
      if (p.FillAhead && p.MaxBars < 4 && !IsFillBar(last)) zero();
      if (!p.FillAhead && IsFillBar(last) && s.WAVFileFillsMustPlayOnSongFills) zero();
    }
    if (p.Rule8 && r.BarCount > p.MaxBars) zero();
    // A longer phrase that ends right before the marker has to bring the fill itself, as no bar is
    // left for a separate one.
    if (r.BarCount > 1 && p.FillAhead && r.BarCount == p.MaxBars && !IsFillBar(last)) zero();
    // The other direction: a phrase ending in a fill needs a marker on the very next bar, and
    // fills that are not suppressed.
    if (r.BarCount > 1 && IsFillBar(last) && (!Marked(p.Bar + r.BarCount) || FillsSuppressed()) &&
        s.WAVFileFillsMustPlayOnSongFills)
      zero();
    if (r.Kind < dkEnding && ((p.Sub == 0 && !s.DrumStyleASubstyleAllowed) || (p.Sub == 1 && !s.DrumStyleBSubstyleAllowed)))
      zero();
    // Together with the next rule this keeps special patterns out of ordinary bars; a normal pick
    // is left with normal patterns only.
    if (r.Kind >= dkFill && r.Kind <= dkCountIn && r.Kind != p.Kind) zero();
    if (r.Kind == dkPreFill && p.Kind != dkPreFill) zero();
    if (p.Kind == dkEnding) {
      // Endings made for one part are kept for that part. An ending with a plain substyle passes
      // here and can serve as a generic one.
      if (r.Substyle == dsAEnding && !(p.Sub == 0 && s.DrumStyleASubstyleAllowed)) zero();
      if (r.Substyle == dsBEnding && !(p.Sub == 1 && s.DrumStyleBSubstyleAllowed)) zero();
    }
    if (p.Kind != dkEnding && p.Kind != dkCountIn && s.NumSubstyles > 1 && (p.Sub == 0 || p.Sub == 1)) {
      // A fill into the other part counts as a fill of the part it leaves.
      int32_t own = r.Substyle;
      // Without this step an A to B fill would match neither part and be dropped by the comparison
      // below.
      if (p.Kind == dkFill && own == dsAToB) own = dsA;
      if (p.Kind == dkFill && own == dsBToA) own = dsB;
      if (own != p.Sub) zero();
      // A fill across parts is used only when the next marker really changes to the other part.
      if (p.Kind == dkFill && r.Substyle == dsAToB && !(p.Sub == 0 && NextSubstyle(p.Bar) == 2)) zero();
      if (p.Kind == dkFill && r.Substyle == dsBToA && !(p.Sub == 1 && NextSubstyle(p.Bar) != 2)) zero();
    }
    // Wraps the position into 1 to 8, also for zero or negative values: 9 becomes 1 and 0 becomes
    // 8.
    const int32_t P = ((p.CyclePos - 1) % 8 + 8) % 8 + 1;
    // Cycle 1 means odd bars, 2 even bars, 3 bars 3 and 7, 4 bars 4 and 8, and 5 to 8 that one
    // bar. Other values set no limit.
    switch (r.BarCycle) {
      case 1: if (P % 2 == 0) zero(); break;
      case 2: if (P % 2 != 0) zero(); break;
      case 3: if (P != 3 && P != 7) zero(); break;
      case 4: if (P != 4 && P != 8) zero(); break;
      case 5: case 6: case 7: case 8: if (P != r.BarCycle) zero(); break;
      default: break;
    }
    if (r.PickWeight > 0) ++left;
  }
  return left;
}

// Draws a number below the sum of the weights and returns the first pattern whose running total
// exceeds it. With weights 3, 0, 5 the draws 0 to 2 give the first and 3 to 7 the third; the
// strict comparison keeps zero weights from being chosen.
int32_t PickWeightedPattern() {
  int64_t sum = 0;
  for (int32_t i = 0; i < DrumStyleVars.DrumPatternCount; ++i) sum += DrumStyle.DrumStylePattern[size_t(i)].PickWeight;
  if (sum <= 0) return kDrumNoBar;
  const int64_t r = DrumRandomBelow(int32_t(std::min<int64_t>(sum, 2147483647)));
  int64_t run = 0;
  for (int32_t i = 0; i < DrumStyleVars.DrumPatternCount; ++i) {
    run += DrumStyle.DrumStylePattern[size_t(i)].PickWeight;
    if (run > r) return i;
  }
  return kDrumNoBar;
}

// Report statistics. TryPass overwrites g_candidates, so after a search it holds the count of the
// last pass tried; the other three add up over one plan.
int32_t g_candidates = 0, g_patternsWritten = 0, g_fewCandidates = 0;
int64_t g_candidateSum = 0;

// Weighing has to come first, because the draw reads the PickWeight values it leaves in the style.
int32_t TryPass(int32_t pass, const TPick& p) {
  g_candidates = WeighDrumPatterns(pass, p);
  return PickWeightedPattern();
}

// A shot of a group, weighted; -1 when the group has none.
int32_t PickShotOfGroup(int32_t group) {
  // Same running-total draw as for patterns, with shots of other groups given weight zero. The
  // working weights stay in the style's shot records until the next draw.
  int64_t sum = 0;
  for (int32_t k = 0; k < DrumStyleVars.DrumShotCount; ++k) {
    TDrumShotRec& s = DrumStyle.Shots[size_t(k)];
    s.PickWeight = s.Group == group ? s.Weight : 0;
    sum += s.PickWeight;
  }
  if (sum <= 0) return -1;
  const int64_t r = DrumRandomBelow(int32_t(sum));
  int64_t run = 0;
  for (int32_t k = 0; k < DrumStyleVars.DrumShotCount; ++k) {
    run += DrumStyle.Shots[size_t(k)].PickWeight;
    if (run > r) return k;
  }
  return -1;
}

// From 120 ticks per quarter to the song's resolution: at 480 per quarter, 105 becomes 420.
int32_t ToPpq(int32_t ticks120) { return AudioDrumRound(double(Ppq()) / 120.0 * ticks120); }

// Turns slices of the recording into notes, so that a shot can be played at any place by its note
// number.
void DefineDrumShotNotes(TBeatMapStretch& b) {
  const int32_t audioBars = b.SrcAudioNumMeasures - 1;  // the first source bar leads in
  for (int32_t k = 0; k < DrumStyleVars.DrumShotCount; ++k) {
    const TDrumShotRec& s = DrumStyle.Shots[size_t(k)];
    // A shot beyond the end of the recording is reported and skipped; the remaining shots are
    // still defined.
    if (s.WavMeasure < 0 || audioBars < s.WavMeasure + 1) {
      Flash(5000, PS(27043) + std::to_string(s.WavMeasure) + PS(27044) + std::to_string(audioBars) + PS(27045) +
                      DrumStyle.DrumStyleName + "\".");
      continue;
    }
    // The extra 1 steps over the lead-in bar. Shot bar 3 in a style of 4 beats starts at 4 * 4 *
    // 120 = 1920, or 7680 at 480 per quarter.
    const int32_t on = ToPpq((s.WavMeasure + 1) * DrumStyle.DrumStyleTimeSig * 120 + s.OffsetTicks);
    const int32_t dur = ToPpq(s.DurationTicks);
    if (!b.AssignNoteDef(s.NoteNumber, on, dur, 100))
      Flash(5000, PS(27046) + std::to_string(s.NoteNumber) + PS(27047));
  }
}

void ScheduleDrumRest(TBeatMapStretch& b, int32_t bar, int32_t beat, int32_t offset, int32_t length) {
  // A push on the next beat can use up the whole rest, leaving nothing to silence.
  if (length <= 0) return;
  b.ScheduleARest(ToPpq(BeatTick120(bar, beat, 0) + offset), ToPpq(length));
}

// Group 1 holds the hits for pushes and group 0 those for shots. When the style has none in the
// group, the beat passes with no hit and no report line.
void ScheduleHit(TBeatMapStretch& b, int32_t bar, int32_t beat, int32_t group, int32_t push) {
  const int32_t k = PickShotOfGroup(group);
  if (k < 0) return;
  const TDrumShotRec& s = DrumStyle.Shots[size_t(k)];
  // The push is subtracted, so the hit sounds ahead of its beat.
  const int32_t tick = ToPpq(BeatTick120(bar, beat, -push));
  b.ScheduleBeatMapStretchMIDINoteOn(s.NoteNumber, s.Velocity, tick, ToPpq(s.DurationTicks));
  std::string line = group == 1 ? PS(27048) + std::to_string(bar) + PS(27049) + std::to_string(beat) + PS(27050) +
                                      std::to_string(push) + PS(27051) + std::to_string(s.NoteNumber) + PS(27052) +
                                      std::to_string(s.WavMeasure) + PS(27053)
                                : PS(27054) + std::to_string(bar) + PS(27055) + std::to_string(beat) + PS(27056) +
                                      std::to_string(s.NoteNumber) + PS(27057) + std::to_string(s.WavMeasure) + PS(27058);
  line += std::to_string(s.Velocity);
  DrumPlanVars.DrumReport.push_back(line);
}

void ScheduleShotsAndRests(TBeatMapStretch& b) {
  // Both schedules are emptied first, or those of an earlier plan would sound along with the new
  // ones.
  b.ClearScheduleNoteOns();
  b.ClearScheduleRests();
  for (int32_t bar = 1; bar <= DrumPlanVars.DrumBarCount; ++bar) {
    const int32_t beats = QuarterBeatsInBar(bar);
    for (int32_t j = 1; j <= beats; ++j) {
      const TDrumMark m = DrumMarkAt(bar, j);
      const int32_t push = PushAmountTicks(bar, j, m);
      // A push wins over a shot on the same beat. A rest mark has a push amount of 0 and therefore
      // reaches its own branch.
      if (push > 0) {
        ScheduleHit(b, bar, j, 1, push);
      } else if (m == dmShot) {
        ScheduleHit(b, bar, j, 0, 0);
        // The rest begins 15 ticks after the shot and lasts 105, so it ends exactly on the next
        // beat at 120 and the groove stays out from under the hit.
        ScheduleDrumRest(b, bar, j, 15, 105);
      } else if (m == dmRest) {
        // After the last beat of a bar the beat to look at is the first of the next bar.
        const int32_t nb = j < beats ? bar : bar + 1, nj = j < beats ? j + 1 : 1;
        // The rest stops where the next beat's pushed hit starts: with a push of 60 it lasts 60
        // ticks instead of 120.
        ScheduleDrumRest(b, bar, j, 0, 120 - PushAmountTicks(nb, nj, DrumMarkAt(nb, nj)));
      }
    }
  }
}

std::string Two(double v) {
  char buf[32];
  if (v == std::floor(v)) std::snprintf(buf, sizeof buf, "%.0f", v);
  else std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Needs the grooves in place, since the ending follows the last part and the levels follow the
// part of each bar. Without a stretcher all but the master gain is still done.
void FinishDrumPlan(TBeatMapStretch* b) {
  const int32_t L = DrumPlanVars.LastPlannedBar;
  const int32_t lastPart = PartMarkerAt(L) != 0 ? PartMarkerAt(L) : SubstyleAt(L);
  // The ending may take two bars after the last planned one. If that place is already covered, the
  // call only adds a report line.
  PickDrumBars(lastPart == 2 ? 1 : 0, L + 1, 1, 2, dkEnding, false);
  const TDrumStyle& s = DrumStyle;
  auto levelAt = [&](int32_t bar) -> int32_t& { return DrumPlanVars.DrumBarDb[size_t(std::clamp(bar, -1, 2000) + 1)]; };
  // The general level goes everywhere first; the loops after it replace it for the song's own
  // bars.
  DrumPlanVars.DrumBarDb.fill(s.DrumStyledbAdjustInteger);
  for (int32_t bar = 1; bar <= L && bar <= 2000; ++bar)
    levelAt(bar) = SubstyleAt(bar) == 2 ? s.DrumStyledbAdjust_BSubInteger : s.DrumStyledbAdjust_ASubInteger;
  // The ending keeps the level of the last bar unless a marker right after it names a part.
  int32_t tail = L >= 1 ? levelAt(L) : s.DrumStyledbAdjustInteger;
  if (PartMarkerAt(L + 1) == 1) tail = s.DrumStyledbAdjust_ASubInteger;
  if (PartMarkerAt(L + 1) == 2) tail = s.DrumStyledbAdjust_BSubInteger;
  levelAt(L + 1) = tail;
  levelAt(L + 2) = tail;
  DrumPlanVars.DrumBarGains.fill(0.0);
  const int32_t gainsEnd = std::min(2000, L + 3);
  for (int32_t bar = -1; bar <= gainsEnd; ++bar) DrumPlanVars.DrumBarGains[size_t(bar + 1)] = DBToGain(levelAt(bar));
  const int32_t normEnd = std::min(2000, L + 2);
  // Starting at 0.1 keeps the divisor away from zero when the levels are very low.
  double loudest = 0.1;
  for (int32_t bar = -1; bar <= normEnd; ++bar) loudest = std::max(loudest, DrumPlanVars.DrumBarGains[size_t(bar + 1)]);
  // Scales the bars against the loudest one, so gains of 2.0 and 1.0 become 1.0 and 0.5.
  for (int32_t bar = -1; bar <= normEnd; ++bar) DrumPlanVars.DrumBarGains[size_t(bar + 1)] /= loudest;
  if (b) b->SetMasterGainDB(s.DrumStyledbAdjustInteger);
  DrumPlanVars.DrumReport.push_back(PS(27064));
  const int32_t covered = std::max(0, L);
  // The averages are guarded for a plan in which no pattern was written.
  DrumPlanVars.DrumReport.push_back(PS(27065) + std::to_string(covered) + PS(27066) + std::to_string(g_patternsWritten) +
                                    PS(27067) + Two(g_patternsWritten ? double(covered) / g_patternsWritten : 0) +
                                    PS(27068));
  DrumPlanVars.DrumReport.push_back(PS(27069) +
                                    Two(g_patternsWritten ? double(g_candidateSum) / g_patternsWritten : 0) +
                                    PS(27070) + std::to_string(g_fewCandidates) + PS(27071) +
                                    std::to_string(DrumStyleVars.MultiBarPercent));
  // Built again here because the ending was picked after the first build and would otherwise stay
  // silent.
  BuildJumpMeasures();
}

}  // namespace

void SeedAudioDrumRandom(uint32_t seed) { DrumRandom.seed(seed); }

int32_t DrumRandomBelow(int32_t n) {
  // Also covers zero and negative n, for which the distribution's range would be invalid.
  if (n <= 1) return 0;
  return int32_t(std::uniform_int_distribution<int32_t>(0, n - 1)(DrumRandom));
}

// 2.5 gives 2 and 3.5 gives 4, as long as the default rounding mode is in force.
int32_t AudioDrumRound(double x) { return int32_t(std::nearbyint(x)); }

// Bars outside -1 to 1999 read as uncovered, the same limits SetMeasure writes within.
int32_t AudioDrumMeasureOf(int32_t bar) {
  return bar >= -1 && bar <= 1999 ? DrumPlanVars.AudioDrumMeasures[size_t(bar + 1)] : kDrumNoBar;
}

bool DrumLeadInOn() { return MainOptions.GetBool(MainOpt::DrumLeadInBars); }
bool DrumEndingOn() { return MainOptions.GetBool(MainOpt::DrumEnding); }
bool FillsSuppressed() {
  return MainOptions.GetBool(MainOpt::SimpleDrumsAllSongs) || SongGenerationSettings.Switch(SongGen::SimpleDrumsForSong);
}

// With the lead-in on and an offset of 2, drum bar -1 is song bar 1 and drum bar 1 is song bar 3.
int32_t SongBarOfDrumBar(int32_t b) { return DrumLeadInOn() ? b + DrumPlanVars.LeadInBarOffset : b; }

int32_t PartMarkerAt(int32_t b) {
  // Anything before the song reads the marker of song bar 1; bars past the marker table have none.
  const int32_t song = std::max(1, SongBarOfDrumBar(b));
  return song <= kPartMarkerCount ? PartMarkers[size_t(song - 1)] : 0;
}

// The nearest marker at or before the bar decides, and A holds where there is none.
int32_t SubstyleAt(int32_t b) {
  for (int32_t x = b; x >= 0; --x)
    if (const int32_t m = PartMarkerAt(x); m != 0) return m;
  return 1;
}

// Counts the marked bar as 1 and wraps after 16: with the last marker at bar 1, bar 18 gives 2.
int32_t BarsSinceMarker(int32_t b) {
  int32_t count = 0;
  for (int32_t x = 0; x <= b; ++x) count = PartMarkerAt(x) != 0 ? 1 : count + 1;
  return ((std::max(1, count) - 1) % 16) + 1;
}

int32_t NextSubstyle(int32_t b) {
  // The last marked song bar, as a drum bar, plus one.
  const int32_t lastDrum = LastPartMarkerBar + 1 - (DrumLeadInOn() ? DrumPlanVars.LeadInBarOffset : 0) + 1;
  for (int32_t x = b + 1; x <= lastDrum; ++x)
    if (const int32_t m = PartMarkerAt(x); m != 0) return m;
  // With no marker ahead the part does not change.
  return SubstyleAt(b);
}

int32_t QuarterBeatsInBar(int32_t b) {
  const int32_t song = std::max(1, SongBarOfDrumBar(b));
  // Moves the shared meter cursor to this bar, so it has to run before the cursor is read.
  ChaseMeterByMeasurePrivate(song);
  const MeterRec* m = PrivateMeterCursor;
  if (!m || m->Denominator == 0) return 4;
  // Length in quarter notes, capped at four: 6/8 gives 3 and 5/4 gives 4.
  return std::min(4, AudioDrumRound(4.0 / m->Denominator * m->Numerator));
}

// Adds in the song's resolution, then scales down. At 480 per quarter, a bar starting at 1920 with
// beat 2 and offset -60 gives 1920 + 480 - 240 = 2160, returned as 540.
int32_t BeatTick120(int32_t b, int32_t beat, int32_t offset) {
  const int32_t song = std::max(1, SongBarOfDrumBar(b));
  const int32_t ppq = Ppq();
  const int64_t tick = int64_t(MeasureToTick(song)) + int64_t(beat - 1) * ppq + AudioDrumRound(double(offset) * ppq / 120);
  return AudioDrumRound(double(tick) * 120 / ppq);
}

namespace {
int32_t SlotOf(int32_t b, int32_t beat) {
  const int32_t song = std::max(1, SongBarOfDrumBar(b));
  const int32_t tick = MeasureToTick(song) + (beat - 1) * Ppq();
  // Beats outside the chord sheet use its first or last slot, which keeps the table reads below in
  // range.
  return std::clamp(TickToBeatNumber(tick), 0, kLastChordSlotIndex);
}
bool DrumsException(int32_t slot) { return ChordExceptions[size_t(slot)][1] != 0; }
}  // namespace

// A mark on the beat itself decides first, then a chord, then what came before. A mark with the
// drums excepted counts as no mark.
TDrumMark DrumMarkAt(int32_t b, int32_t beat) {
  const int32_t slot = SlotOf(b, beat);
  const uint8_t mark = ChordMarks[size_t(slot)][cmRest];
  if (mark != 0) {
    if (DrumsException(slot)) return dmNone;
    return mark == 1 ? dmRest : dmShot;
  }
  if (SongChords[size_t(slot)] != 0) return dmNone;
  // An empty slot inherits from the nearest earlier slot that holds something. After a rest or a
  // shot the drums therefore stay silent until the next chord: a shot followed by three empty
  // beats gives three rests.
  for (int32_t s = slot - 1; s >= 0; --s) {
    if (ChordMarks[size_t(s)][cmRest] != 0) return DrumsException(s) ? dmNone : dmRest;
    if (SongChords[size_t(s)] != 0) return dmNone;
  }
  return dmNone;
}

int32_t PushCountAt(int32_t b, int32_t beat) { return ChordMarks[size_t(SlotOf(b, beat))][cmPush]; }

// A count of 1 takes the PushAmount8 values and any higher count the PushAmount16 ones. A part's
// own amount is used when it is not 0, else the general one.
int32_t PushAmountTicks(int32_t b, int32_t beat, TDrumMark m) {
  const int32_t c = m == dmRest ? 0 : PushCountAt(b, beat);
  if (c == 0) return 0;
  const bool inB = SubstyleAt(b) == 2;
  const TDrumStyle& s = DrumStyle;
  if (c == 1) {
    const uint8_t special = inB ? s.PushAmount8b : s.PushAmount8a;
    return special ? special : s.PushAmount8;
  }
  const uint8_t special = inB ? s.PushAmount16b : s.PushAmount16a;
  return special ? special : s.PushAmount16;
}

void BuildJumpMeasures() {
  for (size_t i = 0; i < DrumPlanVars.DrumJumpMeasures.size(); ++i) {
    const int32_t a = DrumPlanVars.AudioDrumMeasures[i];
    // Adding 2 leaves 0 free to mean silence: recorded bar 0 becomes 2, while empty and negative
    // entries become 0.
    DrumPlanVars.DrumJumpMeasures[i] = a == kDrumNoBar || a < 0 ? 0 : a + 2;
  }
}

int32_t PickDrumBars(int32_t sub, int32_t bar, int32_t cyclePos, int32_t maxBars, int32_t kind, bool fillAhead) {
  if (bar < -1 || bar > 1999) return kDrumNoBar;
  // PlanDrumBar is called for bars inside a longer phrase too. They must not be overwritten, so
  // they only get a report line.
  if (AudioDrumMeasureOf(bar) != kDrumNoBar) {
    // Covered by an earlier phrase: whether the song's fill and the audio's agree.
    const int32_t wavBar = AudioDrumMeasureOf(bar);
    const bool songFill = Marked(bar + 1), audioFill = IsFillBar(wavBar);
    std::string line = PS(27076) + std::to_string(bar) + PS(27077) + std::to_string(wavBar) + " ,time=" +
                       TimeText(bar) + PS(27072) + FillTypeName(FillTypeOfWavBar(wavBar));
    if (songFill && audioFill) line += PS(27073);
    else if (songFill) line += PS(27074);
    else if (audioFill) line += PS(27075);
    DrumPlanVars.DrumReport.push_back(line);
    return kDrumNoBar;
  }
  // A part the style does not allow is replaced by the other. The count-in belongs to neither part
  // and is left out of this.
  if (kind != dkCountIn) {
    if (sub == 0 && !DrumStyle.DrumStyleASubstyleAllowed) sub = 1;
    else if (sub == 1 && !DrumStyle.DrumStyleBSubstyleAllowed) sub = 0;
  }
  TPick p{sub, bar, cyclePos, maxBars, kind, fillAhead, true};
  // The share of picks that first look for patterns of two bars or more; 100 skips the random
  // draw.
  const bool multi = DrumStyleVars.MultiBarPercent >= 100 || DrumRandomBelow(100) < DrumStyleVars.MultiBarPercent;
  int32_t found = TryPass(0, p);
  // With multi there are two rounds, the first limited to multi-bar patterns and the second open
  // to single bars. Without it there is one open round.
  for (int32_t attempt = 0; found == kDrumNoBar && attempt < 1 + (multi ? 1 : 0); ++attempt) {
    DrumPlanVars.MultiBarOnly = multi && attempt == 0;
    found = TryPass(1, p);
    if (found == kDrumNoBar) found = TryPass(2, p);
    if (found == kDrumNoBar) {
      // Last resort: ask for one bar with no fill, and let longer patterns in. MaxBars stays at 1
      // afterwards, so only the first bar of such a pattern is written.
      p.MaxBars = 1;
      p.FillAhead = false;
      p.Rule8 = false;
      found = TryPass(2, p);
      p.Rule8 = true;
    }
  }
  // Cleared here so that the first pass of the next pick is not limited.
  DrumPlanVars.MultiBarOnly = false;
  if (found == kDrumNoBar) {
    // Missing audio and a lack of fitting patterns get different messages.
    if (!StyleAudioExists(DrumStyle.DrumStyleName))
      Flash(5000, PS(27078) + std::to_string(bar));
    else
      Flash(5000, PS(27079) + std::to_string(bar));
    DrumPlanVars.DrumReport.push_back(PS(27080) + std::to_string(bar) + " ,time=" +
                         TimeText(bar));
    return kDrumNoBar;
  }
  const TDrumPatternRec& r = DrumStyle.DrumStylePattern[size_t(found)];
  // With fills suppressed, a phrase that would run into a recorded fill is stopped two bars
  // sooner, 8 becoming 6, and the bars left open are picked anew.
  if (p.MaxBars > 1 && FillsSuppressed()) {
    const bool fill = IsFillBar(r.WavBar + p.MaxBars - 1);
    if ((p.FillAhead && !fill) || (!p.FillAhead && fill && DrumStyle.WAVFileFillsMustPlayOnSongFills))
      p.MaxBars = std::max(1, p.MaxBars - 2);
  }
  // Neither longer than the room nor longer than the recorded pattern.
  const int32_t L = std::min<int32_t>(p.MaxBars, std::max<int32_t>(1, r.BarCount));
  for (int32_t i = 0; i < L; ++i) {
    SetMeasure(bar + i, r.WavBar + i);
    // Ends up as the last bar written, which is what the blocked-bar rule compares the next
    // candidate with.
    DrumPlanVars.PrevWavBar = r.WavBar + i;
    DrumPlanVars.LastAssignedBar = bar + i;
  }
  ++g_patternsWritten;
  g_candidateSum += g_candidates;
  if (g_candidates <= 3) ++g_fewCandidates;
  std::string line = PS(27081) + std::to_string(bar) + PS(27082) + std::to_string(cyclePos) + PS(27083) +
                     std::to_string(p.MaxBars) + PS(27084) + std::to_string(found) + PS(27085) +
                     std::to_string(r.LineNumber) + "\r" + KindName(r.Kind) + " " +
                     (r.Substyle == dsA && bar > DrumPlanVars.LastPlannedBar ? "Generic Ending" : SubName(r.Substyle));
  if (DrumStyle.ABFills) line += PS(27072) + FillTypeName(FillTypeOfWavBar(r.WavBar));
  line += PS(27086) + std::to_string(r.BarCycle) + PS(27087) + std::to_string(r.BarCount) + PS(27088) +
                     std::to_string(L) + PS(27089) + std::to_string(r.WavBar);
  if (bar <= DrumPlanVars.LastPlannedBar + 1)
    line += PS(g_candidates <= 3 ? 27091 : 27090) + std::to_string(g_candidates);
  line += " ,time=" + TimeText(bar);
  DrumPlanVars.DrumReport.push_back(line);
  if (AudioDrumMeasureOf(bar) == kDrumNoBar) Flash(5000, PS(27092) + std::to_string(bar));
  return found;
}

// Turns the markers near bar b into a request: the part, the place in the cycle, the room and the
// kind of pattern.
void PlanDrumBar(int32_t b) {
  const int32_t sub = SubstyleAt(b) == 2 ? 1 : 0;
  // Folds the 1 to 16 count into 1 to 8, so bar 9 after a marker is position 1 again.
  const int32_t cyclePos = ((BarsSinceMarker(b) - 1) % 8) + 1;
  int32_t maxBars = 8;
  bool fillAhead = false;
  // Looks up to eight bars ahead. A marker at b + 3 is met at i = 2 and leaves room for three
  // bars, so the phrase ends just before it.
  for (int32_t i = 0; i <= 7; ++i)
    if (Marked(b + 1 + i)) {
      maxBars = i + 1;
      // No fill is asked for before a marker that directly follows the last bar when an ending
      // will play there.
      fillAhead = !((DrumEndingOn() && b + i == DrumPlanVars.LastPlannedBar) || FillsSuppressed());
      break;
    }
  int32_t kind = dkNormal;
  // The order settles overlaps: a marked bar directly before another marker is a fill, not a
  // post-fill.
  if (Marked(b + 1)) kind = dkFill;
  else if (Marked(b)) kind = dkPostFill;
  else if (Marked(b + 2)) kind = dkPreFill;
  // The last two bars before an ending stay plain so that the ending does not follow a fill or
  // pre-fill pattern.
  if ((DrumEndingOn() && (b == DrumPlanVars.LastPlannedBar || b + 1 == DrumPlanVars.LastPlannedBar)) || FillsSuppressed()) kind = dkNormal;
  PickDrumBars(sub, b, cyclePos, maxBars, kind, fillAhead);
}

void PlanDrumBars(TBeatMapStretch* b) {
  // Returns before anything is cleared, so the previous plan stays as it was.
  if (!DrumPlanVars.AudioDrumOptions || !DrumPlanVars.AudioDrumOptions->Enabled) return;
  // Must be complete, as PickDrumBars takes any other value for a bar already covered.
  DrumPlanVars.AudioDrumMeasures.fill(kDrumNoBar);
  DrumPlanVars.PrevWavBar = -3;
  DrumPlanVars.LastAssignedBar = -1;
  g_patternsWritten = g_fewCandidates = 0;
  g_candidateSum = 0;
  ++DrumPlanVars.DrumPlanCount;
  DrumPlanVars.DrumReport.clear();
  DrumPlanVars.DrumReport.push_back(PS(2608));
  char tempo[32];
  std::snprintf(tempo, sizeof tempo, "%g", SlowestSongTempo());
  DrumPlanVars.DrumReport.push_back(PS(27060) + DrumStyle.DrumStyleName + PS(27061) + tempo + PS(27062) +
                                    std::to_string(DrumPlanVars.DrumBarCount) + PS(27063) +
                                    std::to_string(DrumPlanVars.DrumPlanCount));
  // The shots become notes before the hits that refer to their numbers are scheduled.
  if (b) {
    DefineDrumShotNotes(*b);
    ScheduleShotsAndRests(*b);
  }
  // Part 2 lets the count-in past the rules for A and B. It may take drum bars -1 and 0.
  PickDrumBars(2, -1, 1, 2, dkCountIn, false);
  for (int32_t bar = 1; bar <= DrumPlanVars.LastPlannedBar && bar <= 1999; ++bar) PlanDrumBar(bar);
  BuildJumpMeasures();
  // A long phrase may have spilled into the bar after the last one; freeing it lets the ending be
  // picked there.
  if (DrumEndingOn()) SetMeasure(DrumPlanVars.LastPlannedBar + 1, kDrumNoBar);
  FinishDrumPlan(b);
}

}  // namespace vx
