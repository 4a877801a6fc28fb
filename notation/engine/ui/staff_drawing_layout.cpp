/*
 * Turns the note groups collected for a bar into x positions, and play times into bars, pages and
 * marker positions. With engraver spacing on, DrawBarGroups weighs the slots, measures the finely
 * divided beats, converts the widths to slot positions, then places the notes, lays the insertion
 * pegs and draws. The steps share SpacingWork, barSlotPos_, microPegs_ and the engine's tables in
 * NotationEng, so their order matters. The second half keeps the page: FollowPosition moves its
 * start to a bar line through AdjustToMeasureBoundary, and the scroll-ahead and marker methods
 * measure Now against that start.
 */
#include "notation/engine/ui/staff_drawing.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "core/ui/vx_form.h"
#include "notation/engine/musicxml_capture.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/pitch_spelling.h"
#include "notation/engine/print_settings.h"
#include "notation/engine/ui/staff_drawing_common.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "settings/main_options.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/song_chords.h"

// Where the bars and their notes stand on the line (engraver spacing, micro
// beat pegs) and the measure arithmetic that follows the play position.

namespace vx {

namespace {

// The notation engine rounds halves to even.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

// While the clock runs, the engraver spacing needs its separate playback option as well; the
// editable mode rules it out in either case.
bool StaffWinObj2::EngraverSpacingApplies() const {
  const bool playing = Song.Switches && Song.Switches->ClockRunning.load();
  return NotationSet.EngraverSpacing && !NotationVars.EditableNotationMode && (!playing || NotationSet.EngraverDuringPlayback);
}

// The first step is integer arithmetic and drops fractions before the scales apply: size 7 at 144
// dpi on the screen gives 7 * 144 / 96 = 10, a zoom of 150 makes it 15, and a 1280 pixel window
// doubles that to 30.
int32_t StaffWinObj2::SpacingSizeToPixels(int32_t size) const {
  const int32_t dpi = std::max(1, Round(target_.DotsPerInch));
  // The notation's own scale, as the music font takes it (unset = 100).
  const int32_t zoom = MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent);
  // A zoom outside 10 to 1000, the unset 0 included, counts as 100.
  const int32_t scale = zoom >= 10 && zoom <= 1000 ? zoom : 100;
  double px = (size * dpi / (PrintVal == 1 ? 72 : 96)) * (scale / 100.0);
  // On the screen the sizes grow with the width of the drawing.
  if (PrintVal != 1 && !Printing) px *= std::max(1.0, NoteWindowWidth / 640.0);
  return Round(px);
}

// Builds a pixel width for each slot in w, then turns the running sum into positions. A slot's own
// head and left-hand signs count before its position; what stands right of its head is added to
// the next slot's entry. SlotKinds, the displacement flags and BeatNeed must be filled in
// beforehand.
void StaffWinObj2::CalcEngraverSpacing(TSpacingWork& work, int32_t scalePercent) const {
  (void)scalePercent;
  const int used = std::clamp(work.SlotCount > 0 ? work.SlotCount : 4 * work.BeatsPerBar, 0, kMaxBarSlots);
  // The default positions go in first, so both early returns below leave a usable table.
  for (int s = 0; s < kMaxBarSlots; ++s) work.SlotPercents[s] = DefaultSlotPosition(s);
  if (used <= 0) return;
  // The extra entry takes the room after the last slot and the right pad, so w[s + 1] stays inside
  // the vector.
  std::vector<int32_t> w(static_cast<size_t>(std::max(used, 16)) + 1, 0);
  const int32_t head = SpacingSizeToPixels(spNoteHead);
  for (int s = 0; s < used; ++s) {
    switch (work.SlotKinds[s]) {
      case 1: w[s] += head; break;
      case 2: w[s] += head + SpacingSizeToPixels(spAccidental); break;
      case 3: w[s] += SpacingSizeToPixels(spRest); break;
      case 4: w[s] += SpacingSizeToPixels(spContinuedHead); break;
      case 5: w[s] += SpacingSizeToPixels(spContinuedHead) + SpacingSizeToPixels(spContinuedAccidental); break;
      default: break;
    }
    // Room after the slot for what stands right of its head.
    if (work.SlotDisplacedRight[s]) w[s + 1] += SpacingSizeToPixels(spDisplacedRight);
    else if (work.SlotFlagsUp[s]) w[s + 1] += SpacingSizeToPixels(spFlag);
    else if (work.SlotDots[s]) w[s + 1] += SpacingSizeToPixels(spDot);
    if (work.SlotDisplacedLeft[s] == 1) w[s] += SpacingSizeToPixels(spDisplacedLeft);
    else if (work.SlotDisplacedLeft[s] == 2) w[s] += SpacingSizeToPixels(spAccidental);
  }
  w[0] += SpacingSizeToPixels(spLeftPad);
  // The right pad counts in the total but lies past the last slot summed below, so it holds the
  // slots back from the bar's end.
  w[std::max(used, 16)] += SpacingSizeToPixels(spRightPad);
  // The bar spans 25 hundredths a quarter.
  const int32_t scale = static_cast<int32_t>(used * 0.0625 * 100);
  // A beat whose micro notes need more room than its slots give is widened:
  // the shortfall goes an eighth before the beat's first slot, a quarter to
  // each of its other three and an eighth after it.
  for (int k = 1; k <= 4 && 4 * k <= used; ++k) {
    if (work.BeatNeed[k] == 0 || scale <= 0) continue;
    // BeatNeed is in the same hundredths as scale. A need of 40 at scale 100 in 400 pixels is 160
    // pixels; if the four slots hold 80, the missing 80 is dealt out as 10, 20, 20, 20 and 10. The
    // last 10 falls in the next beat's first slot and so counts as room there when that beat is
    // checked.
    const int32_t f = Round(static_cast<double>(work.BeatNeed[k]) / scale * work.AvailableWidth);
    const int first = 4 * (k - 1);
    const int32_t g = w[first] + w[first + 1] + w[first + 2] + w[first + 3];
    if (g < 0 || g >= f) continue;
    const int32_t d = f - g;
    w[first] += Round(d * 0.125);
    for (int i = 1; i <= 3; ++i) w[first + i] += Round(d * 0.25);
    w[first + 4] += Round(d * 0.125);
  }
  int32_t total = 0;
  for (int32_t v : w) total += v;
  // Free room goes to the empty slots, at most a head's width each.
  int empties = 0;
  for (int s = 0; s < used; ++s) empties += work.SlotKinds[s] == 0;
  if (total < work.AvailableWidth && empties > 0) {
    // The integer division rounds the share down, so the filled bar doesn't exceed the available
    // width.
    const int32_t share = std::min(head, (work.AvailableWidth - total) / empties);
    for (int s = 0; s < used; ++s)
      if (work.SlotKinds[s] == 0) w[s] += share;
    total += share * empties;
  }
  if (total <= 0) return;
  int32_t sum = 0;
  for (int i = 0; i < std::max(used, 16); ++i) {
    // The slot's own width is summed before its position is taken. With a total of 200 and scale
    // 100, widths of 20 and 30 put the first two slots at 10 and 25.
    sum += w[i];
    work.SlotPercents[i] = std::clamp(Round(static_cast<double>(sum) * scale / total), 0, std::max(scale, 100));
  }
}

// Starts from a cleared record, which also wipes BeatNeed, so it has to run before
// MeasureMicroBeats. Several groups may fall on one slot, from both staves, and are merged into
// one entry.
void StaffWinObj2::FillSpacingWork(int32_t keyChangeWidth, int32_t lineEndRoom) {
  SpacingWork = TSpacingWork{};
  SpacingWork.BeatsPerBar = (BarSlots_ + 3) / 4;
  SpacingWork.SlotCount = BarSlots_;
  SpacingWork.AvailableWidth = std::max(1, BarW_ - keyChangeWidth - lineEndRoom);
  const int32_t key = CurrentKeySig();
  // Kinds: 1 head, 2 head with accidental, 3 rest, 4 tied head, 5 tied head with accidental. A
  // struck head replaces a tied one, but a tied one doesn't replace a struck one. Slots outside
  // the bar are ignored.
  auto mark = [&](int slot, uint8_t kind) {
    if (slot < 0 || slot >= BarSlots_) return;
    uint8_t& k = SpacingWork.SlotKinds[slot];
    // A sounding head outweighs a rest; an accidental outweighs none.
    if (k == 0 || k == 3 || (kind == 2 && k == 1) || (kind == 5 && k == 4) || ((kind == 1 || kind == 2) && k >= 4))
      k = kind;
  };
  for (const TBarGroup& g : barGroups_) {
    for (const TDrawItem& it : g.Items) {
      if (it.Hidden) continue;
      // A micro item is folded onto the four ordinary slots of its beat: in beat 2, division 5 of
      // 6 gives 4 + min(3, 20 / 6) = slot 7.
      const int slot = g.Micro ? (g.Beat - 1) * 4 + std::min(3, it.Slot * 4 / std::max(g.Divisions, 1)) : it.Slot;
      if (it.Value >= nvRest) {
        mark(slot, 3);
        continue;
      }
      bool accidental = false;
      int lo = 100, hi = -100, prev = -1000;
      bool second = false;
      for (const auto& [n, e] : it.Notes) {
        const int acc = AccidentalOfNote(n, g.Chord, e, key);
        // Room for a sign is kept when the note departs from the key signature or carries a forced
        // natural.
        if (acc != KeySigAccidentalOfNote(n, key) || GetForcedAccidental(e) == faNatural) accidental = true;
        const int st = StaffPositionOfNote(n, g.Chord, e, key);
        // Neighbouring steps make a second, whose heads can't share one side of the stem. The
        // notes come in rising pitch, and the start value of -1000 keeps the first from matching.
        second |= st - prev == 1;
        prev = st;
        lo = std::min(lo, st);
        hi = std::max(hi, st);
      }
      mark(slot, it.Tied ? (accidental ? 5 : 4) : (accidental ? 2 : 1));
      if (slot < 0 || slot >= BarSlots_) continue;
      const int local = g.Treble ? 4 : -8;  // the middle line's step
      // The stem goes up when the lowest note lies farther from the middle line than the highest.
      // Treble steps 0 and 6 give 2 < 4, so up; a tie goes down, as a single note on the middle
      // line does in DrawNote.
      const bool up = (hi - local) < (local - lo);
      if (it.Dots) SpacingWork.SlotDots[slot] = true;
      if (!it.Beamed && BeamsOfValue(it.Value) > 0 && up) SpacingWork.SlotFlagsUp[slot] = true;
      if (second && up) SpacingWork.SlotDisplacedRight[slot] = true;
      // With the stem down the displaced head goes to the left, where an accidental may stand too;
      // code 2 makes CalcEngraverSpacing keep an accidental's width instead of a displaced head's.
      if (second && !up) SpacingWork.SlotDisplacedLeft[slot] = accidental ? 2 : 1;
    }
  }
}

// Places and draws the groups that DrawTheNoteGroup and DrawTheMicroNoteGroup have queued for the
// bar. The x positions of both staves are settled first, then the pegs are laid, then the notes
// drawn. The end-of-line room counts only under engraver spacing.
void StaffWinObj2::DrawBarGroups(int32_t keyChangeWidth, int32_t lineEndRoom) {
  const bool spaced = EngraverSpacingApplies();
  if (!spaced) lineEndRoom = 0;
  if (spaced) {
    FillSpacingWork(keyChangeWidth, lineEndRoom);
    MeasureMicroBeats();
    CalcEngraverSpacing(SpacingWork, MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent));
  }
  const double quarters = BarSlots_ / 4.0;
  const int32_t span = std::max(100, static_cast<int32_t>(BarSlots_ * 0.0625 * 100));
  barSlotPos_.assign(static_cast<size_t>(std::max(BarSlots_, kSlotsPerBar)), 0);
  for (int i = 0; i < static_cast<int>(barSlotPos_.size()); ++i)
    barSlotPos_[i] = i < kSlotsPerBar ? NotationEng.SlotPositions[i] : DefaultSlotPosition(i);
  if (spaced || keyChangeWidth > 0) {
    // A key change at the bar's start pushes the slots right by its width;
    // room kept at the bar's end draws them together.
    const int32_t available = std::max(1, BarW_ - keyChangeWidth - lineEndRoom);
    const int32_t mw = std::max(BarW_ * BarSlots_ / 16, 2);
    const int32_t shift = keyChangeWidth > 0 ? Round((HalfofNoteWidth + keyChangeWidth) * 100.0 / mw) : 0;
    for (int i = 0; i < static_cast<int>(barSlotPos_.size()); ++i) {
      int32_t p = spaced ? SpacingWork.SlotPercents[i] : DefaultSlotPosition(i);
      if (keyChangeWidth > 0 || lineEndRoom > 0) p = Round(static_cast<double>(available) / BarW_ * p) + (shift >= 1 ? shift : 0);
      barSlotPos_[i] = std::clamp(p, 0, span);
      // The engine's table holds bytes for an ordinary bar, so it gets the positions cut at 100;
      // barSlotPos_ keeps the full values for longer bars, such as up to 150 with 24 slots.
      if (i < kSlotsPerBar) NotationEng.SlotPositions[i] = static_cast<uint8_t>(std::clamp(p, 0, 100));
    }
  }
  // Pixels per hundredth: a bar of 16 slots, 400 pixels wide, gives 4, so position 25 stands 100
  // pixels into the bar.
  const double unit = BarW_ / (quarters * 25.0);
  // The upper staff's micro pegs by beat (with their divisions): a lower
  // staff beat of the same resolution takes them, so notes struck together
  // stand one above the other.
  std::map<int32_t, std::pair<int32_t, std::array<double, kMicroSlots>>> upperPegs;
  // When only the lower staff is printed, its beats must not line up with upper notes nobody sees.
  const bool upperShown = !(Printing && OneClef() && !FNIncludeTrebleClef());
  microPegs_[0].clear();
  microPegs_[1].clear();
  // The upper staff goes first, since the lower one looks up its pegs.
  for (int staff = 0; staff < 2; ++staff) {
    const bool treble = staff == 0;
    for (TBarGroup& g : barGroups_) {
      if (g.Treble != treble) continue;
      if (g.Micro) {
        // The beat spans its first slot's place up to the next beat's.
        const double beatX0 = BarX_ + barSlotPos_[(g.Beat - 1) * 4] * unit;
        const double beatX1 = g.Beat * 4 < BarSlots_ ? BarX_ + barSlotPos_[g.Beat * 4] * unit : BarX_ + BarW_ - lineEndRoom - HalfofNoteWidth;
        double pegs[kMicroSlots] = {};
        // Even pegs are the fallback; MicroPegSpacing leaves them alone when it finds no usable
        // width.
        for (int i = 0; i < kMicroSlots; ++i) pegs[i] = static_cast<double>(i) / g.Divisions;
        const auto upper = upperPegs.find(g.Beat);
        if (!treble && upper != upperPegs.end() && upper->second.first == g.Divisions) {
          std::copy(upper->second.second.begin(), upper->second.second.end(), pegs);
        } else if (spaced) {
          MicroPegSpacing(g, Round(beatX1 - beatX0), pegs);
        }
        if (treble && upperShown) {
          auto& kept = upperPegs[g.Beat];
          kept.first = g.Divisions;
          std::copy(pegs, pegs + kMicroSlots, kept.second.begin());
        }
        for (TDrawItem& it : g.Items)
          it.X = Round(beatX0 + (beatX1 - beatX0) * pegs[std::clamp(it.Slot, 0, kMicroSlots - 1)]) - HalfofNoteWidth;
        // The beat's pegs, where a click puts a note in this beat.
        TMicroPegs& mp = microPegs_[staff][g.Beat];
        // These are the centres of the pegs, whereas the items' X above is the left edge of the
        // head, half a note width less.
        mp.Divisions = std::clamp<int32_t>(g.Divisions, 1, kMicroSlots);
        for (int i = 0; i < mp.Divisions; ++i) mp.X[i] = Round(beatX0 + (beatX1 - beatX0) * pegs[i]);
      } else {
        for (TDrawItem& it : g.Items)
          it.X = BarX_ + Round(barSlotPos_[std::clamp(it.Slot, 0, static_cast<int32_t>(barSlotPos_.size()) - 1)] * unit) - HalfofNoteWidth;
      }
    }
  }
  // The pegs (and in the editable mode their lines) go under the notes.
  AddBarPegs();
  // The accidentals in force are cleared per staff, as FsnOfNote tracks them within one bar of one
  // staff. The staff flag and the chord are set before DrawItems because the note drawing reads
  // them for the step and the spelling.
  for (int staff = 0; staff < 2; ++staff) {
    const bool treble = staff == 0;
    std::fill(std::begin(FlatSharpArray), std::end(FlatSharpArray), 0);
    Notation->IsTreble = treble;
    for (TBarGroup& g : barGroups_) {
      if (g.Treble != treble) continue;
      CurrentChordSymbol = g.Chord;
      DrawItems(g.Items, g.Tuplet, g.Variant, g.Micro);
    }
  }
  // The queue must be emptied, or the next bar would draw these groups again.
  barGroups_.clear();
  if (spaced) PreviousSlotPositions = barSlotPos_;
  // The next bar reads this table as its starting positions when it has no spacing of its own, so
  // this bar's values must not stay in it.
  std::memcpy(NotationEng.SlotPositions, kSlotPositionsDefault, sizeof NotationEng.SlotPositions);
}

// Describes one micro beat peg by peg for ComputeMicroPegSpacing. With merge set, the marks are
// added to what e already holds, so both staves can share a record; otherwise e is cleared first.
void StaffWinObj2::FillMicroESInfo(const TBarGroup& g, int32_t beatWidth, TMicroESInfo& e, bool merge) {
  if (!merge) e = TMicroESInfo{};
  e.PixelWidthOfThisBeat = std::max(beatWidth, 1);
  e.Resolution = std::clamp(g.Divisions, 1, static_cast<int32_t>(kMicroSlots));
  e.BeatNumber = g.Beat;
  e.BeatsPerBar = std::clamp<int32_t>(BarBeats_, 1, 4);
  e.PixelsPerInch = target_.DotsPerInch;
  const int32_t key = CurrentKeySig();
  const int local = g.Treble ? 4 : -8;  // the middle line's step
  for (const TDrawItem& it : g.Items) {
    const int s = it.Slot;
    if (s < 0 || s >= kMicroSlots || it.Hidden) continue;
    if (it.Value >= nvRest) {
      // A rest marks a peg nothing else has used yet, and a whole rest marks none.
      if (it.Value != nvRest + nvWhole && e.PegsUsed[s] == 0) e.PegsUsed[s] = 3;
      continue;
    }
    bool accidental = false;
    int lo = 100, hi = -100, prev = -1000;
    bool second = false;
    for (const auto& [n, ev] : it.Notes) {
      const int acc = AccidentalOfNote(n, g.Chord, ev, key);
      if (acc != KeySigAccidentalOfNote(n, key) || GetForcedAccidental(ev) == faNatural) accidental = true;
      const int st = StaffPositionOfNote(n, g.Chord, ev, key);
      second |= st - prev == 1;
      prev = st;
      lo = std::min(lo, st);
      hi = std::max(hi, st);
    }
    // Peg codes: 1 note, 2 note with accidental, 3 rest, 4 grace note, 5 grace note with
    // accidental.
    uint8_t used = accidental ? 2 : 1;
    if (it.Grace) used += 3;
    e.PegsUsed[s] = std::max(e.PegsUsed[s], used);
    if (it.Dots) e.NoteIsDotted[s] = it.Dots;
    const bool up = (hi - local) < (local - lo);
    if (!it.Beamed && BeamsOfValue(it.Value) > 0 && up) e.StemUpFlagPresent[s] = 1;
    if (second && up) e.CloseVoicingToTheRight[s] = 1;
    if (second && !up) e.CloseVoicingToTheLeft[s] = e.PegsUsed[s];
  }
}

// Leaves the needs of the bar's micro beats in SpacingWork.BeatNeed for CalcEngraverSpacing. The
// measuring works through the engine's own arrays, which are saved before and put back after.
void StaffWinObj2::MeasureMicroBeats() {
  // Each micro beat is measured at the bar's even beat width; a lower staff
  // beat of the upper's resolution adds to the upper's record, as its notes
  // stand one above the other.
  const int beats = std::max(1, (BarSlots_ + 3) / 4);
  const int32_t beatWidth = Round(static_cast<double>(BarW_) / beats);
  // Micro beats are numbered 1 to 4, so five entries let the beat number serve as the index.
  uint8_t need[5], start[5];
  std::memcpy(need, NotationEng.BeatNeed, sizeof need);
  std::memcpy(start, NotationEng.BeatStart, sizeof start);
  std::fill(std::begin(NotationEng.BeatNeed), std::end(NotationEng.BeatNeed), 0);
  std::map<int32_t, std::pair<int32_t, TMicroESInfo>> upper;  // beat -> (divisions, record)
  double x[kMicroSlots] = {};
  for (int staff = 0; staff < 2; ++staff) {
    for (const TBarGroup& g : barGroups_) {
      if (!g.Micro || g.Treble != (staff == 0)) continue;
      TMicroESInfo e;
      const auto u = upper.find(g.Beat);
      const bool merge = staff == 1 && u != upper.end() && u->second.first == g.Divisions;
      if (merge) e = u->second.second;
      FillMicroESInfo(g, beatWidth, e, merge);
      ComputeMicroPegSpacing(e, x, false);
      if (staff == 0) upper[g.Beat] = {g.Divisions, e};
    }
  }
  for (int b = 1; b <= 4; ++b) SpacingWork.BeatNeed[b] = NotationEng.BeatNeed[b];
  std::memcpy(NotationEng.BeatNeed, need, sizeof need);
  std::memcpy(NotationEng.BeatStart, start, sizeof start);
}

// Fills pegs with fractions of the beat's width, 0 at its first slot and 1 at the next beat. The
// caller's values stay as they are if the computed beat has no width.
void StaffWinObj2::MicroPegSpacing(const TBarGroup& g, int32_t beatWidth, double* pegs) {
  TMicroESInfo e;
  FillMicroESInfo(g, beatWidth, e, false);
  // The measuring run gives the beat's need, the final run spreads the pegs
  // over it; the engine's records of the beat are left as they were.
  const int b = e.BeatNumber;
  const uint8_t need = NotationEng.BeatNeed[b], start = NotationEng.BeatStart[b];
  double x[kMicroSlots] = {};
  NotationEng.BeatNeed[b] = 0;
  ComputeMicroPegSpacing(e, x, false);
  // Each beat starts at its place in hundredths of the bar, so beat 2 starts at 25.
  NotationEng.BeatStart[b] = static_cast<uint8_t>(25 * (b - 1));
  ComputeMicroPegSpacing(e, x, true);
  const double end = NotationEng.BeatStart[b] + NotationEng.BeatNeed[b];
  NotationEng.BeatNeed[b] = need;
  NotationEng.BeatStart[b] = start;
  // The first peg stands at the beat's first slot, the beat ends at the next one.
  if (end - x[0] <= 0) return;
  // With the first peg at 25 and the end at 50, a peg at 31 becomes 6 / 25 = 0.24.
  for (int i = 0; i < e.Resolution; ++i) pegs[i] = std::clamp((x[i] - x[0]) / (end - x[0]), 0.0, 1.0);
}

void StaffWinObj2::AddBarPegs() {
  // The insertion grid: four pegs a quarter at the slot positions in force,
  // and in a finely divided beat one peg a division where its notes stand.
  const double unit = BarW_ / (BarSlots_ / 4.0 * 25.0);
  // In the editable mode each peg shows as a dotted grey line down its staff.
  const bool lines = dc_ && !Printing && NotationVars.EditableNotationMode;
  const int32_t gap = Round((StaffDistance - StaffHeight) * 0.5);
  if (lines) {
    dc_->save();
    dc_->setRenderHint(QPainter::Antialiasing, false);
    dc_->setPen(QPen(QColor(192, 192, 192), 1, Qt::DotLine, Qt::FlatCap));
  }
  // The counter is raised before use, so pegs are numbered from 1. A peg left of the signature's
  // end is dropped, as is one past the array's limit.
  const auto add = [&](int clef, int32_t x, int32_t time) {
    if (GridArrayCounter[clef] >= kMaxPegsPerClef || x < SignatureWidth) return;
    const int i = ++GridArrayCounter[clef];
    GridArray[clef][i] = x;
    GridArrayTime[clef][i] = time;
    GridArrayAdjustedPeg[clef][i] = i;
    if (!lines || ClefIsTablature(clef)) return;
    if (clef == 0) {
      // The line runs on through a lower tablature staff, which draws none of its own; otherwise
      // it stops halfway between the staves, where the lower staff's lines begin.
      const int32_t bottom = ClefIsTablature(1) ? StaffTop[1] + Round(StaffHeight * TabHeightRatio()) : StaffTop[1] - gap;
      dc_->drawLine(x, StaffTop[0], x, bottom);
    } else {
      dc_->drawLine(x, StaffTop[1] - gap, x, StaffTop[1] + StaffHeight - 1);
    }
  };
  for (int clef = 0; clef < 2; ++clef) {
    for (int s = 0; s < BarSlots_ && s < static_cast<int>(barSlotPos_.size()); ++s) {
      const int32_t beatStart = BarStart_ + (s / 4) * BarBeatTicks_;
      const auto micro = microPegs_[clef].find(s / 4 + 1);
      if (micro != microPegs_[clef].end()) {
        // The beat's first slot lays the pegs for the whole beat, so its other three slots are
        // skipped. With 120 ticks a beat and 6 divisions, the last peg lies at tick 100 of the
        // beat.
        if (s % 4 != 0) continue;
        const TMicroPegs& mp = micro->second;
        for (int k = 0; k < mp.Divisions; ++k) add(clef, mp.X[k], beatStart + Round(static_cast<double>(k) * BarBeatTicks_ / mp.Divisions));
        continue;
      }
      // In triplet feel a beat has three slots.
      if (NotationEng.SlotDivisionsPerBeat == 3 && s % 4 == 3) continue;
      add(clef, BarX_ + Round(barSlotPos_[s] * unit), SlotTime(s));
    }
  }
  if (lines) dc_->restore();
}

// Counts whole bars from the meter change in force: a 4/4 meter set at bar 5, tick 1920, with 120
// ticks a beat puts tick 2900 in bar 5 + 980 / 480 = 7. Without a meter it answers 1.
uint16_t StaffWinObj2::CurrentMeasureNumber(int32_t time) {
  NChaseMeter(time);
  if (!NMeterPTR || NTicksPerBeat <= 0) return 1;
  return static_cast<uint16_t>(NMeterPTR->Measure + (time - NMeterPTR->Time) / (NMeterPTR->Numerator * NTicksPerBeat));
}

// The integer division drops the part of the bar already passed: in the same meter tick 2900 gives
// 1920 + 2 * 480 = 2880.
int32_t StaffWinObj2::CurrentMeasureStart(int32_t time) {
  NChaseMeter(time);
  if (!NMeterPTR || NTicksPerBeat <= 0) return 0;
  const int32_t len = NMeterPTR->Numerator * NTicksPerBeat;
  return NMeterPTR->Time + (time - NMeterPTR->Time) / len * len;
}

uint8_t StaffWinObj2::CurrentBeatInMeasure(int32_t time) {
  const int32_t start = CurrentMeasureStart(time);
  const int32_t tpb = std::max(TicksPerBeatAtTick(time), 1);
  return static_cast<uint8_t>((time - start) / tpb + 1);
}

// A time up to 20 ticks before an odd beat moves onto it; others are kept. With 120 ticks a beat,
// tick 225 in beat 2 becomes 240, while 200 stays.
int32_t StaffWinObj2::SnapToOddBeat(int32_t time) {
  if (CurrentBeatInMeasure(time) % 2 != 0) return time;
  const int32_t next = time - CurrentMeasureStart(time);
  const int32_t tpb = std::max(TicksPerBeatAtTick(time), 1);
  const int32_t nextBeat = CurrentMeasureStart(time) + (next / tpb + 1) * tpb;
  return nextBeat - time <= 20 ? nextBeat : time;
}

void StaffWinObj2::MoveNowToNextOrLastBeat(int32_t& currentTime, int8_t direction) {
  const int32_t old = currentTime;
  const int32_t beat = std::max(TickToBeatNumber(currentTime) + direction, 0);
  currentTime = BeatNumberToTick(beat);
  // A two-beat step into another bar that lands on an even beat goes back one: from beat 3 of a
  // 3/4 bar it would reach beat 2 of the next, and so stops on beat 1.
  if (direction == 2 && CurrentMeasureNumber(currentTime) != CurrentMeasureNumber(old) &&
      CurrentBeatInMeasure(currentTime) % 2 == 0)
    currentTime -= TicksPerBeatAtTick(currentTime);
}

int32_t StaffWinObj2::TicksToXPos(int32_t ticks) const {
  const int32_t tps = TicksPerScreen > 0 ? TicksPerScreen : 1;
  return Round(static_cast<double>(IncludedTicksFromLineStart(ticks)) / tps * NoteRollWidth) + SignatureWidth;
}

// Starts the page at the bar holding theNow and works out how many ticks it spans. The bar count
// comes from a marker or the option; a count of 0 means a page of a fixed number of quarters. The
// window sizes are recomputed after the tick span is known.
void StaffWinObj2::AdjustToMeasureBoundary(int32_t theNow) {
  const bool playing = Song.Switches && Song.Switches->ClockRunning.load();
  if (!playing) {
    MostRecentChasedTime = 0;
    MostRecentBarsPerLineController = 0;
  }
  const int32_t ppq = PPQ();
  HPos = std::max(theNow, 0) / ppq;
  FirstQNote = HPos + 1;
  FirstQNoteTime = HPos * ppq;
  const int32_t startTime = CurrentMeasureStart(FirstQNoteTime);
  const int32_t m = CurrentMeasureNumber(FirstQNoteTime);
  int32_t r = NotationSet.OptionsBarsPerLine;
  if (playing) {
    EvPntr bpl = nullptr, res = nullptr;
    uint8_t div = CurrentDivisionsPerBeat;
    const int32_t a = LookForBarsPerLineMarker(startTime, true, bpl, res, div);
    const int32_t b = LookForBarsPerLineMarker(startTime, false, bpl, res, div);
    CurrentDivisionsPerBeat = div;
    MostRecentChasedTime = startTime + ppq - 1;
    // The second lookup wins over the first; without either, the last count used holds, then the
    // option.
    if (b) r = b;
    else if (a) r = a;
    else r = MostRecentBarsPerLineController ? MostRecentBarsPerLineController : NotationSet.OptionsBarsPerLine;
  } else {
    EvPntr bpl = nullptr, res = nullptr;
    uint8_t div = CurrentDivisionsPerBeat;
    if (const int32_t a = LookForBarsPerLineMarker(startTime, true, bpl, res, div)) r = a;
  }
  if (r != 0) {
    MostRecentBarsPerLineController = static_cast<uint8_t>(r);
    CalcTicksPerScreen(m, r, false);
    MostRecentChasedTime = startTime + TicksPerScreen - 1;
    TheQNotesPerScreen = static_cast<uint8_t>(std::clamp(Round(static_cast<double>(TicksPerScreen) / ppq), 1, 255));
  } else {
    const int qn = playing ? 4 : std::max<int>(NotationSet.QuarterNotesPerScreen, 1);
    TicksPerScreen = ppq * qn;
    // The extra measure is shown at the same scale: 800 pixels for 1920 ticks plus 200 extra
    // pixels make 2400 ticks.
    TotalTicksPerScreen = Round(static_cast<double>(NoteRollWidth + ExtraMeasureWidth) / std::max(NoteRollWidth, 1) * TicksPerScreen);
    TheQNotesPerScreen = static_cast<uint8_t>(qn);
  }
  ReComputeWindowSizeParameters();
  // The page was first set to the quarter holding theNow and now goes back to its bar's start.
  // HPos counts quarters from 0, FirstQNote from 1.
  HPos = startTime / ppq;
  FirstQNote = HPos + 1;
  FirstQNoteTime = startTime;
}

// Stores the play position and returns true when the page had to move, so the caller knows the
// staff has changed.
bool StaffWinObj2::FollowPosition(int32_t now, bool playing) {
  if (TicksPerScreen <= 0) return false;
  NChaseMeter(FirstQNoteTime);
  Now = now;
  int32_t span = TicksPerWindow;
  if (NotationSet.ScrollAheadEnabled && playing) span = TicksPerScreen;
  // The page begins at a bar line, so a span shorter than the bar would set the same page again on
  // each call until the bar ended.
  if (playing && NMeterPTR) span = std::max(span, NMeterPTR->Numerator * NTicksPerBeat);
  if (Now < FirstQNoteTime || Now >= FirstQNoteTime + span) {
    AdjustToMeasureBoundary(Now);
    LineXOffset = 0;
    ScrollAheadOccurred = false;
    return true;
  }
  return false;
}

// Reads the Now that FollowPosition stored, so that runs first. With 1920 ticks over 800 pixels
// and a trigger at 50, it is due from tick 960 of the page. ScrollAheadOccurred is not set here;
// until it is, the answer stays true.
bool StaffWinObj2::ScrollAheadDue(bool playing) {
  if (!NotationSet.ScrollAheadEnabled || ScrollAheadOccurred || TicksPerScreen <= 0) return false;
  if (!playing || !Song.Switches || !Song.Switches->EngineActive.load()) return false;
  // The page is followed for at least a bar, so the marker is measured
  // against that length: in a bar longer than the page it moves slower.
  NChaseMeter(FirstQNoteTime);
  const int32_t length = std::max<int32_t>(TicksPerScreen, NMeterPTR ? NMeterPTR->Numerator * NTicksPerBeat : 0);
  const int32_t x = Round(static_cast<double>(Now - FirstQNoteTime) / length * NoteRollWidth);
  return x >= NotationSet.ScrollAheadTriggerAt / 100.0 * NoteRollWidth;
}

// Measured from the signature to the right edge without the extra measure: width 1000, extra 200,
// signature 101 and amount 50 give 0.5 * 700 + 101 = 451.
int32_t StaffWinObj2::ScrollAheadSeam(int32_t width) const {
  const int32_t right = width - ExtraMeasureWidth;
  return Round(NotationSet.ScrollAheadAmount / 100.0 * (right - SignatureWidth + 1) + SignatureWidth);
}

// LineXOffset remembers where the marker stands, 0 meaning none, so the old one can be wiped
// before the new one is drawn. With no painter just the position is updated.
void StaffWinObj2::DrawCurrentTimeIndicator(QPainter* dc) {
  const int32_t h = std::max(2, Round(HeaderH / 3.5));
  // The old marker goes back to the header's background.
  if (LineXOffset != 0 && dc) dc->fillRect(QRect(LineXOffset - 2, HeaderH - h, 3, h - 1), HeaderColour);
  if (Now < FirstQNoteTime || Now > FirstQNoteTime + TotalTicksPerScreen) {
    LineXOffset = 0;
    return;
  }
  LineXOffset = Round(static_cast<double>(Now - FirstQNoteTime) / std::max(TicksPerScreen, 1) * NoteRollWidth) + SignatureWidth;
  if (dc) dc->fillRect(QRect(LineXOffset - 2, HeaderH - h, 3, h - 1), Qt::black);
}

// Also moves the current meter to this bar, which later readers of NMeterPTR will see.
bool StaffWinObj2::BarIsDrawable(int32_t bar) {
  NChaseMeterMeasure(bar);
  return NMeterPTR && NMeterPTR->Numerator >= 1 && NMeterPTR->Denominator >= 1;
}

// An early long note can outlast the last event, so the whole list is searched: a note at 0
// lasting 1000 ticks beats a final event at 480. An empty track gives 0.
int32_t StaffWinObj2::SongEndTick() const {
  int32_t end = 0;
  for (EvPntr e = FirstTrackPointer; e; e = e->next) {
    end = std::max<int32_t>(end, e->TimeStamp + (IsNoteOnEvent(e) ? e->Dur : 0));
    if (e == LastTrackPointer) break;
  }
  return end;
}

}  // namespace vx
