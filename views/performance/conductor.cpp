/*
 * Turns live key presses and MIDI notes into actions, and actions into plans that say where
 * playback should loop or jump. Bars count from 1 and a slot bar of 0 or less is unset; positions
 * are ticks, converted through the meter map. A plan is built by finding the target bar from
 * slots, part markers or the notation screen, choosing a jump point at a bar's end, and pushing
 * that point later when it is too near. Planning changes no song or playback state: the caller
 * receives a TLivePlan to carry out. The section and chorus slots themselves are loaded from and
 * stored to the shared LiveWindowSections bytes.
 */
#include "views/performance/conductor.h"

#include <algorithm>
#include <cstring>

#include "song/live_sections.h"
#include "song/meter_map.h"

namespace vx {

namespace {

constexpr int kNameMax = 60;

int32_t SlotBarAt(int slot) {
  int32_t bar = 0;
  // The bar is the record's first four bytes. It is copied bytewise because a record in a byte
  // array need not be aligned for an int32_t.
  std::memcpy(&bar, LiveWindowSections + slot * kLiveSectionSize, 4);
  return bar;
}

void SetSlotBar(int slot, int32_t bar) { std::memcpy(LiveWindowSections + slot * kLiveSectionSize, &bar, 4); }

// Ticks before the song count as tick 0.
int32_t Measure(int32_t tick) { return TickToMeasure(std::max(tick, 0)); }

}  // namespace

std::array<TConductorSlot, kConductorSections> LoadConductorSections() {
  std::array<TConductorSlot, kConductorSections> s;
  for (int i = 0; i < kConductorSections; ++i) {
    s[i].Bar = SlotBarAt(i);
    const uint8_t* rec = LiveWindowSections + i * kLiveSectionSize + 4;
    // The name is a length byte followed by its characters; the length is capped so that a bad
    // byte cannot read past the 60 allowed.
    const int len = std::min<int>(rec[0], kNameMax);
    s[i].Name.assign(reinterpret_cast<const char*>(rec + 1), static_cast<size_t>(len));
  }
  return s;
}

std::array<int32_t, kConductorChoruses> LoadConductorChoruses() {
  std::array<int32_t, kConductorChoruses> c{};
  // Chorus records follow directly after the section records in the same table.
  for (int i = 0; i < kConductorChoruses; ++i) c[i] = SlotBarAt(kConductorSections + i);
  return c;
}

void StoreConductorSections(const std::array<TConductorSlot, kConductorSections>& s) {
  for (int i = 0; i < kConductorSections; ++i) {
    SetSlotBar(i, s[i].Bar);
    uint8_t* rec = LiveWindowSections + i * kLiveSectionSize + 4;
    // Clearing the rest of the record first keeps the tail of a longer old name from staying
    // behind the new one.
    std::memset(rec, 0, kLiveSectionSize - 4);
    const size_t len = std::min<size_t>(s[i].Name.size(), kNameMax);
    rec[0] = static_cast<uint8_t>(len);
    std::memcpy(rec + 1, s[i].Name.data(), len);
  }
}

void StoreConductorChoruses(const std::array<int32_t, kConductorChoruses>& c) {
  // Just the bar is written; the name bytes of a chorus record stay as they are.
  for (int i = 0; i < kConductorChoruses; ++i) SetSlotBar(kConductorSections + i, c[i]);
}

// Selection by lowest bar, with unset slots dropped and the free places left at the end. Because
// of the <=, the later of two equal bars comes first: bars 5, 9, 5 come out as third, first,
// second slot.
std::array<TConductorSlot, kConductorSections> SortSections(const std::array<TConductorSlot, kConductorSections>& s) {
  std::array<TConductorSlot, kConductorSections> out;
  std::array<bool, kConductorSections> taken{};
  for (int n = 0; n < kConductorSections; ++n) {
    int best = -1;
    for (int i = 0; i < kConductorSections; ++i)
      if (!taken[i] && s[i].Bar > 0 && (best < 0 || s[i].Bar <= s[best].Bar)) best = i;
    if (best < 0) break;
    taken[best] = true;
    out[n] = s[best];
  }
  return out;
}

// The clamp lets callers pass 0 or a bar past the limit: bar 0 gives the start of bar 1.
int32_t BarStart(int32_t bar) { return MeasureToTick(std::clamp(bar, 1, 65535)); }
int32_t BarEnd(int32_t bar) { return BarStart(bar + 1) - 1; }
int32_t LastBar(const TConductorSong& song) { return Measure(song.EndTick); }

// Finds the slot that x lies in by looking for the first slot still ahead and stepping back one
// index. This relies on the set slots standing first and in rising order. With slots at 5, 9 and
// 13 and x in bar 10, slot 13 is the first ahead and 9 is returned; before the first slot the
// answer is bar 1.
int32_t CurrentSlotBar(const int32_t* bars, int count, int32_t x, bool chorus) {
  int seen = 0;
  for (int i = 0; i < count; ++i) {
    if (bars[i] <= 0) continue;
    ++seen;
    if (BarStart(bars[i]) - 1 > x) {
      if (i == 0) return 1;
      return chorus ? std::max(bars[i - 1], 1) : bars[i - 1];
    }
  }
  if (seen == 0) return 1;
  const int32_t last = bars[seen - 1];
  return last > 0 && BarStart(last) <= x ? last : 1;
}

int32_t PreviousSlotBar(const int32_t* bars, int count, int32_t x, bool chorus) {
  const int32_t cur = CurrentSlotBar(bars, count, x, chorus);
  // Asks again from the bar just before the current slot. With slots at 5 and 9 and x in bar 10,
  // the current slot is 9, so bar 8 is looked up and gives 5.
  return CurrentSlotBar(bars, count, BarStart(std::max(cur - 1, 1)), chorus);
}

// The comparison stops one tick short of a slot's start, so a position at the jump point right
// before a slot already looks for the one after it. With no slot ahead the last bar stands in.
int32_t NextSlotBar(const int32_t* bars, int count, int32_t x, int32_t lastBar) {
  for (int i = 0; i < count; ++i)
    if (bars[i] > 0 && x < BarStart(bars[i]) - 1) return bars[i];
  return lastBar;
}

bool AnySlotSet(const int32_t* bars, int count) {
  for (int i = 0; i < count; ++i)
    if (bars[i] > 0) return true;
  return false;
}

int32_t CurrentPartStart(const TConductorSong& song, int32_t x) {
  if (!song.PartMarkers) return 1;
  // Markers are indexed from 0, so bar k is entry k - 1. The walk goes backwards from x's bar, or
  // from the last entry when x lies beyond the array, and bar 1 is the start when no marker is
  // met.
  for (int32_t k = std::min<int32_t>(Measure(x), song.PartMarkerCount); k >= 1; --k)
    if (song.PartMarkers[k - 1]) return k;
  return 1;
}

int32_t PreviousPartStart(const TConductorSong& song, int32_t x) {
  return CurrentPartStart(song, BarStart(std::max(CurrentPartStart(song, x) - 1, 1)));
}

int32_t NextPartMarker(const TConductorSong& song, int32_t x) {
  if (song.PartMarkers) {
    const int32_t last = std::min(song.LastPartMarkerBar, song.PartMarkerCount - 1);
    // The search starts in the bar after x's, so a marker on the current bar is not its own
    // successor.
    for (int32_t k = Measure(x) + 1; k - 1 <= last; ++k)
      if (song.PartMarkers[k - 1]) return k;
  }
  return LastBar(song);
}

bool HasPartMarker(const TConductorSong& song) {
  if (!song.PartMarkers) return false;
  // Markers are looked for up to the bar after the song's last; ones further on do not count as
  // having parts.
  const int32_t n = std::min(LastBar(song) + 1, song.PartMarkerCount);
  for (int32_t i = 0; i < n; ++i)
    if (song.PartMarkers[i]) return true;
  return false;
}

// Returns the last tick before playback may switch, which is why the starts found here lose one
// tick. In the next-part, next-chorus and next-section modes a song without such marks gets the
// end of the second bar on: from bar 5, the end of bar 7. Other modes use the end of the current
// bar.
int32_t JumpPoint(const TConductorSong& song, int mode, int32_t t) {
  const int32_t m = Measure(t);
  switch (mode) {
    case kModeNextPart:
      return HasPartMarker(song) ? BarStart(NextPartMarker(song, t)) - 1 : BarEnd(m + 2);
    case kModeNextChorus:
      return AnySlotSet(song.Choruses, kConductorChoruses)
                 ? BarStart(NextSlotBar(song.Choruses, kConductorChoruses, t, LastBar(song))) - 1
                 : BarEnd(m + 2);
    case kModeNextSection:
      return AnySlotSet(song.Sections, kConductorSections)
                 ? BarStart(NextSlotBar(song.Sections, kConductorSections, t, LastBar(song))) - 1
                 : BarEnd(m + 2);
    default:
      return BarEnd(m);
  }
}

// A switch needs more than latencyMs of lead. With 200 ms latency, 2000 ms bars and a jump point
// 150 ms away, one pass moves it to 2150 ms and sets Moved, which plans report as Delayed. Without
// a time function the point is returned unchanged.
TGuardedPoint GuardJumpPoint(int32_t J, int32_t t, int32_t latencyMs, const TMsAtTick& msAt) {
  TGuardedPoint g{J, false};
  if (!msAt) return g;
  const int64_t now = msAt(t);
  // Each pass moves J a whole bar on; the bar numbers end at 65,535.
  while (msAt(g.J) - now <= latencyMs && Measure(g.J) < 65535) {
    g.J = BarEnd(Measure(g.J) + 1);
    g.Moved = true;
  }
  return g;
}

// The order of the tests matters. Ctrl+grave works even with the QWERTY keys off, F4 works while
// stopped, and the commands after that need playback.
TLiveCommand LiveKeyCommand(int key, const TLiveKeyState& s) {
  using A = TLiveAction;
  if (key == kLiveKeyGrave && s.Ctrl) return {A::ToggleWindow, 0};
  if (!s.Qwerty) return {};
  if (key == kLiveKeyF4) return {A::Play, 0};
  if (!s.Playing) return {};
  if (key == kLiveKeyEscape) return {A::Stop, 0};
  if (key == kLiveKeyF12) return {A::Panic, 0};
  if (key == kLiveKeyF8 && s.Shift) return {s.Ctrl ? A::PreviousSong : A::NextSong, 0};
  // Both W shortcuts must be tested before the radio row below, where W otherwise selects mode 1.
  if (key == 'W' && s.Alt) return {A::NotationWindow, 0};
  if (key == 'W' && s.Shift && !s.Ctrl) return {A::LeadSheetWindow, 0};
  struct TRow {
    char Key;
    A Loop, Back, Ahead;
  };
  static constexpr TRow kLetters[] = {
      {'S', A::LoopSection, A::BackSection, A::AheadSection}, {'F', A::LoopBars, A::BackBars, A::AheadBars},
      {'C', A::LoopPart, A::BackPart, A::AheadPart},          {'V', A::LoopPrevious, A::None, A::None},
      {'D', A::LoopScreen, A::BackScreen, A::AheadScreen},    {'Z', A::LoopBar, A::BackBar, A::AheadBar},
      {'X', A::Loop4Bars, A::Back4Bars, A::Ahead4Bars},      {'B', A::LoopOff, A::None, A::None},
      {'A', A::LoopChorus, A::BackChorus, A::AheadChorus},
  };
  for (const TRow& r : kLetters) {
    if (key != r.Key || s.Alt) continue;
    // A plain letter loops, Ctrl goes back and Shift goes ahead. Ctrl and Shift together, or a row
    // without that action, fall through to the tests below.
    const A a = !s.Ctrl && !s.Shift ? r.Loop : s.Ctrl && !s.Shift ? r.Back : !s.Ctrl && s.Shift ? r.Ahead : A::None;
    if (a != A::None) return {a, 0};
  }
  if (key >= '1' && key <= '9') return {A::Section, key - '0'};
  if (key == '0') return {A::Section, 10};
  // The position in the string is the mode number, so T gives 4. No letter here is also in the
  // table above, so one cannot hide the other.
  static constexpr char kRadios[] = "QWERTYU";
  for (int i = 0; i < 7; ++i)
    if (key == kRadios[i]) return {A::RadioMode, i};
  return {};
}

TLiveCommand LiveMidiCommand(int key, int vel, const TLiveMidiState& s) {
  using A = TLiveAction;
  // The toggle notes sit at 21 to 23 above the chosen octave's base: octave 1 uses notes 21 to 23,
  // octave 3 uses 45 to 47.
  const int b = (std::clamp(s.ToggleOctave, 1, 11) - 1) * 12;
  // A velocity of 0 is a key release, and the latch key is the one key whose release has an
  // effect. It is handled before the switches are checked, so the latch is released even if they
  // have been turned off meanwhile.
  if (vel == 0) return key == b + 22 ? TLiveCommand{A::ReleaseLatch, 0} : TLiveCommand{};
  // These come before the MidiControl test because they must be able to turn control on while it
  // is off.
  if (s.ToggleNotes) {
    if (key == b + 21) return {A::MidiControlOff, 0};
    if (key == b + 22) return {A::MidiControlOnLatch, 0};
    if (key == b + 23) return {A::MidiControlByLatch, 0};
  }
  if (!s.MidiControl) return {};
  // Undoes the octave shift so the table below stays fixed: key 60 with a shift of 2 becomes 36.
  // Negative results wrap to the top of 0..255, where no command lies, as with key 10 and a shift
  // of 1, which becomes 254.
  const int note = ((key - 12 * s.OctaveShift) % 256 + 256) % 256;
  if (note >= 77 && note <= 86) return {A::Section, note - 76};
  switch (note) {
    case 36: return {A::PlayAtSpeed, 100};
    case 37: return {A::PlayAtSpeed, 50};
    case 38: return {A::PlayAtSpeed, 25};
    case 40: return {A::LoopSection, 0};
    case 41: return {A::LastChorusLoop, 0};
    case 42: return {A::MiddleChorusLoop, 0};
    case 43: return {A::MiddleToEndLoop, 0};
    case 44: return {A::Chorus, 3};
    case 45: return {A::ChorusEndRestart, 0};
    case 46: return {A::LoopScreen, 0};
    case 47: return {A::TempoStep, -1};
    case 48: return {A::TempoStep, 1};
    case 49: return {A::TempoStep, -5};
    case 50: return {A::TempoStep, 5};
    case 51: return {A::TapTempo, 0};
    case 52: return {A::TapTempo, 1};
    case 53: return {A::Play, 0};
    case 54:
    case 55: return {A::Stop, 0};
    case 56: return {A::StopRewindPlay, 0};
    case 57: return {A::Panic, 0};
    case 58: return {A::PreviousSong, 0};
    case 59: return {A::NextSong, 0};
    case 61: return {A::NotationWindow, 0};
    case 62: return {A::LeadSheetWindow, 0};
    case 63: return {A::MasterVolumeStep, -5};
    case 64: return {A::MasterVolumeStep, 5};
    case 65: return {A::ToggleAllMutes, 0};
    case 66: return {A::ToggleAccompPart, 1};
    // Parts 3 and 2 are crossed against the note order, so the argument cannot be calculated from
    // the note.
    case 67: return {A::ToggleAccompPart, 3};
    case 68: return {A::ToggleAccompPart, 2};
    case 69: return {A::ToggleAccompPart, 4};
    case 70: return {A::ToggleAccompPart, 5};
    case 71: return {A::ToggleAccompPart, 6};
    case 72: return {A::ToggleAccompPart, 7};
    case 73: return {A::ToggleThru, 0};
    case 74: return {A::ToggleAccompPart, 8};
    case 87: return {A::LoopChorus, 0};
    case 88: return {A::LoopSection, 0};
    case 89: return {A::LoopBar, 0};
    case 90: return {A::Loop4Bars, 0};
    case 91: return {A::LoopPart, 0};
    case 92: return {A::LoopPrevious, 0};
    case 93: return {A::LoopOff, 0};
    case 94: return {A::BackChorus, 0};
    case 95: return {A::BackSection, 0};
    case 96: return {A::BackScreen, 0};
    case 97: return {A::BackBar, 0};
    case 98: return {A::Back4Bars, 0};
    case 99: return {A::BackPart, 0};
    case 100: return {A::AheadChorus, 0};
    case 101: return {A::AheadSection, 0};
    case 102: return {A::AheadScreen, 0};
    case 103: return {A::AheadBar, 0};
    case 104: return {A::Ahead4Bars, 0};
    case 105: return {A::AheadPart, 0};
    default: return {};
  }
}

namespace {

constexpr int32_t kDelayAlert = 4188;

bool NowMode(int mode) { return mode == kModeNowStart || mode == kModeNowSamePos; }

// A loop action's plan: the loop repeats and becomes the previous loop.
TLivePlan LoopPlan(int32_t start, int32_t end, bool delayed, int32_t message = 0, int32_t ms = 0) {
  TLivePlan p;
  p.Act = p.Assign = p.Repeat = p.SetsPrevious = true;
  p.LoopStart = start;
  p.LoopEnd = end;
  p.Delayed = delayed;
  p.Message = message;
  p.MessageMs = ms;
  return p;
}

// A jump to target T, now (restart) or at the jump point J.
TLivePlan JumpPlan(const TLiveContext& c, int32_t T, const TGuardedPoint& g) {
  TLivePlan p;
  p.Act = true;
  if (NowMode(c.Mode)) {
    p.Restart = true;
    const int32_t m = Measure(c.Tick);
    // The same-position mode keeps the distance into the bar: 100 ticks after the current bar's
    // start lands 100 ticks after T.
    p.Position = c.Mode == kModeNowStart ? T : T + (c.Tick - BarStart(m));
    p.LoopStart = T;
    return p;
  }
  // A later jump is expressed as a loop: its end is the jump point and its start is the target,
  // which may lie on either side of the present position.
  p.Assign = true;
  p.LoopStart = T;
  p.LoopEnd = g.J;
  p.Delayed = g.Moved;
  return p;
}

}  // namespace

// Loops and direct jumps return from the first switch. The back and ahead actions leave it and
// share one jump point, one reference position and the JumpPlan call at the end. Actions that have
// no plan get an empty one.
TLivePlan PlanLiveAction(TLiveAction action, int arg, const TLiveContext& c) {
  using A = TLiveAction;
  const TConductorSong& s = c.Song;
  const int32_t t = c.Tick, m = Measure(t), E = s.EndTick, L = LastBar(s);
  const auto guard = [&](int32_t J, int32_t extraMs = 0) { return GuardJumpPoint(J, t, c.LatencyMs + extraMs, c.MsAt); };
  const bool anySection = AnySlotSet(s.Sections, kConductorSections);
  const bool anyChorus = AnySlotSet(s.Choruses, kConductorChoruses);
  switch (action) {
    case A::Section:
    case A::Chorus: {
      const bool section = action == A::Section;
      const int n = section ? std::clamp(arg, 1, kConductorSections) : std::clamp(arg, 1, kConductorChoruses);
      const int32_t B = section ? s.Sections[n - 1] : s.Choruses[n - 1];
      // An unset slot, or one beyond the song's last bar, gives an empty plan, so the key press
      // changes nothing.
      if (B < 1 || B > L) return {};
      const TGuardedPoint g = guard(JumpPoint(s, c.Mode, t));
      TLivePlan p = JumpPlan(c, BarStart(B), g);
      p.ClearFirst = true;
      // A chorus jump shows the delay alert whatever the mode.
      if (!section) p.Delayed = g.Moved;
      return p;
    }
    case A::LoopBar: {
      // The loop follows its jump point. If the end of bar 5 is too near, J moves to the end of
      // bar 6 and bar 6 is looped instead.
      const TGuardedPoint g = guard(BarEnd(m), 50);
      return LoopPlan(BarStart(std::max<int32_t>(Measure(g.J - 1), 1)), g.J, g.Moved);
    }
    case A::Loop4Bars: {
      // Here the start stays at the current bar, so a moved end makes the loop longer: from bar 5
      // it becomes bars 5 to 9 instead of 5 to 8.
      const TGuardedPoint g = guard(BarEnd(m + 3));
      return LoopPlan(BarStart(std::max(m, 1)), g.J, g.Moved);
    }
    case A::LoopBars: {
      // The end is the tick before bar m + Count: a count of 2 in bar 5 loops bars 5 and 6.
      const TGuardedPoint g = guard(BarStart(m + std::clamp(c.Count, 1, 250)) - 1);
      return LoopPlan(BarStart(std::max(m, 1)), g.J, g.Moved);
    }
    case A::LoopPart:
      // A song without part markers is looped as a whole, from tick 0 to its end; the chorus and
      // section loops do the same without slots.
      if (!HasPartMarker(s)) return LoopPlan(0, E, false, 4189, 7000);
      return LoopPlan(BarStart(CurrentPartStart(s, t)), BarStart(NextPartMarker(s, t)) - 1, false, 4189, 7000);
    case A::LoopChorus:
      if (!anyChorus) return LoopPlan(0, E, false, 4190, 7000);
      return LoopPlan(BarStart(CurrentSlotBar(s.Choruses, kConductorChoruses, t, true)),
                      BarStart(NextSlotBar(s.Choruses, kConductorChoruses, t, L)) - 1, false, 4190, 7000);
    case A::LoopSection:
      if (!anySection) return LoopPlan(0, E, false, 4191, 7000);
      return LoopPlan(BarStart(CurrentSlotBar(s.Sections, kConductorSections, t, false)),
                      BarStart(NextSlotBar(s.Sections, kConductorSections, t, L)) - 1, false, 4191, 7000);
    case A::LoopScreen: {
      if (c.NotationOpen) {
        const TGuardedPoint g = guard(c.ScreenStart + c.ScreenTicks - 1);
        return LoopPlan(c.ScreenStart, g.J, g.Moved);
      }
      // Without a notation window the screen is four bars.
      const TGuardedPoint g = guard(BarEnd(m + 3));
      return LoopPlan(BarStart(std::max(m, 1)), g.J, g.Moved, 5391, 10000);
    }
    case A::LoopPrevious: {
      TLivePlan p;
      p.Act = true;
      p.Message = 4193;
      p.MessageMs = 1000;
      // -1 at either end means no loop has been remembered, so the plan carries just the message.
      if (c.PreviousLoopStart == -1 || c.PreviousLoopEnd == -1) return p;
      TGuardedPoint g{0, false};
      if (c.Playing) g = guard(BarEnd(m), 50);
      p.Assign = p.Repeat = p.UseNext = true;
      p.LoopStart = c.PreviousLoopStart;
      // LoopEnd is the guarded end of the bar being played, or 0 when stopped; the remembered
      // loop's own end travels in NextEnd.
      p.LoopEnd = g.J;
      p.NextEnd = c.PreviousLoopEnd;
      p.Delayed = g.Moved;
      return p;
    }
    case A::LoopOff: {
      TLivePlan p;
      p.Act = p.Assign = true;
      p.KeepLoopStart = true;
      // The largest int32_t puts the end beyond any song position, so the loop end is not reached.
      p.LoopEnd = 2147483647;
      p.Message = 4192;
      p.MessageMs = 7000;
      return p;
    }
    default:
      break;
  }

  // Back and ahead.
  const TGuardedPoint g = guard(JumpPoint(s, c.Mode, t));
  const bool now = NowMode(c.Mode);
  // X is where playback will leave from: the present tick for immediate modes, the jump point for
  // the others. Back actions are measured from it, not from the moment of the key press.
  const int32_t X = now ? t : g.J;
  const int32_t N = std::clamp(c.Count, 1, 250);
  int32_t T = 0;
  int32_t message = 0, messageMs = 0;
  const auto backBy = [&](const int32_t* bars, int count, bool chorus) -> int32_t {
    const int32_t cur = CurrentSlotBar(bars, count, X, chorus);
    // In the slot's first bar this goes to the previous slot, later on to the start of the current
    // one. With slots at 5 and 9, bar 11 leads to 9 and bar 9 leads to 5.
    return Measure(X) == cur ? BarStart(PreviousSlotBar(bars, count, X, chorus)) : BarStart(cur);
  };
  switch (action) {
    // With a jump point at the end of bar 5, one bar back replays bar 5, the bar just finished; an
    // immediate jump from bar 5 goes to bar 4.
    case A::BackBar: T = now ? BarStart(std::max(m - 1, 1)) : BarStart(std::max<int32_t>(Measure(g.J - 1), 1)); break;
    // J + 1 is the first tick of the next bar. From the end of bar 5 that is bar 6, so four back
    // is bar 2 and bars 2 to 5 are heard again.
    case A::Back4Bars: T = now ? BarStart(std::max(m - 4, 1)) : BarStart(std::max<int32_t>(Measure(g.J + 1) - 4, 1)); break;
    case A::BackBars: T = now ? BarStart(std::max(m - N, 1)) : BarStart(std::max<int32_t>(Measure(g.J + 1) - N, 1)); break;
    case A::BackChorus: T = anyChorus ? backBy(s.Choruses, kConductorChoruses, true) : 0; break;
    case A::BackSection: T = anySection ? backBy(s.Sections, kConductorSections, false) : 0; break;
    case A::BackPart:
      if (!HasPartMarker(s)) T = 0;
      else {
        const int32_t cur = CurrentPartStart(s, X);
        T = Measure(X) == cur ? BarStart(PreviousPartStart(s, X)) : BarStart(cur);
      }
      break;
    case A::BackScreen:
      if (c.NotationOpen) {
        // The screen's start, or the screen before when already in its first bar.
        const int32_t S = c.ScreenStart;
        T = Measure(S) == Measure(X) ? std::max(S - c.PriorScreenTicks, 0) : S;
        break;
      }
      T = BarStart(std::max<int32_t>(Measure(X + 1) - 4, 1));
      if (now) message = 5393, messageMs = 10000;
      break;
    // Bar 6 would follow a jump point at the end of bar 5 anyway, so one bar ahead means bar 7,
    // and four ahead means bar 10.
    case A::AheadBar: T = now ? BarStart(m + 1) : BarStart(Measure(g.J) + 2); break;
    case A::Ahead4Bars: T = now ? BarStart(m + 4) : BarStart(Measure(g.J + 1) + 4); break;
    case A::AheadBars: T = now ? BarStart(std::max(m + N, 1)) : BarStart(std::max<int32_t>(Measure(g.J + 1) + N, 1)); break;
    case A::AheadChorus:
      // Searching from J + 1 passes over a chorus that starts there. In next-chorus mode with
      // choruses at 9 and 17, J lies just before 9 and the target is 17. Without slots the target
      // is the song's end.
      T = anyChorus ? BarStart(NextSlotBar(s.Choruses, kConductorChoruses, g.J + 1, L)) : E;
      break;
    case A::AheadSection:
      T = anySection ? BarStart(NextSlotBar(s.Sections, kConductorSections, g.J + 1, L)) : E;
      break;
    case A::AheadPart: T = HasPartMarker(s) ? BarStart(NextPartMarker(s, g.J + 1)) : E; break;
    case A::AheadScreen:
      if (c.NotationOpen) {
        T = c.ScreenStart + c.ScreenTicks - 1;
        break;
      }
      T = BarStart(std::max<int32_t>(Measure(g.J + 1) + 4, 1));
      message = 5392, messageMs = 10000;
      break;
    default:
      return {};
  }
  TLivePlan p = JumpPlan(c, T, g);
  p.Message = message;
  p.MessageMs = messageMs;
  return p;
}

}  // namespace vx
