// The conductor's plans without a window: jump points per timing mode, the
// latency guard, section/chorus/part lookups (also with none defined), the
// target of loop, back and ahead actions, sorting, and the key and note tables.
#include "views/performance/conductor.h"

#include <gtest/gtest.h>

#include <vector>

#include "song/live_sections.h"
#include "tests/song/song_maps_fixture.h"

namespace vx {
namespace {

// 4/4 at 120 ticks per quarter: a bar is 480 ticks; the clock below makes a
// bar last 2,000 ms.
constexpr int32_t kLiveBar = 480;
int32_t LiveAt(int32_t bar, int beat = 1) { return (bar - 1) * kLiveBar + (beat - 1) * 120; }
int64_t LiveMs(int32_t tick) { return tick * 2000LL / kLiveBar; }

class ConductorTest : public test::SongMapsTest {
 protected:
  void SetUp() override {
    SongMapsTest::SetUp();
    sections.fill(0);
    choruses.fill(0);
    markers.assign(64, 0);
  }
  TLiveContext Context(int32_t tick, int mode) {
    TLiveContext c;
    c.Song.Sections = sections.data();
    c.Song.Choruses = choruses.data();
    c.Song.PartMarkers = markers.data();
    c.Song.PartMarkerCount = static_cast<int32_t>(markers.size());
    c.Song.LastPartMarkerBar = lastMarker;
    c.Song.EndTick = LiveAt(33);  // 32 bars
    c.Tick = tick;
    c.Playing = true;
    c.Mode = mode;
    c.LatencyMs = 200;
    c.MsAt = &LiveMs;
    return c;
  }
  void Mark(int32_t bar) {
    markers[bar - 1] = 1;
    lastMarker = std::max(lastMarker, bar - 1);
  }
  std::array<int32_t, kConductorSections> sections{};
  std::array<int32_t, kConductorChoruses> choruses{};
  std::vector<uint8_t> markers;
  int32_t lastMarker = -1;
};

TEST_F(ConductorTest, JumpPointPerModeWithAndWithoutMarks) {
  const int32_t t = LiveAt(6, 2);
  // Nothing defined: the timed modes beyond "next bar" fall two bars on.
  for (int mode = 0; mode <= 5; ++mode)
    EXPECT_EQ(JumpPoint(Context(t, mode).Song, mode, t), mode <= 2 ? LiveAt(7) - 1 : LiveAt(9) - 1) << mode;
  sections = {1, 5, 9, 17};
  choruses = {13, 0, 0};
  Mark(1);
  Mark(11);
  const TConductorSong s = Context(t, 0).Song;
  EXPECT_EQ(JumpPoint(s, kModeNextPart, t), LiveAt(11) - 1);
  EXPECT_EQ(JumpPoint(s, kModeNextChorus, t), LiveAt(13) - 1);
  EXPECT_EQ(JumpPoint(s, kModeNextSection, t), LiveAt(9) - 1);
  // Past the last section the next one is the song's last bar.
  EXPECT_EQ(JumpPoint(s, kModeNextSection, LiveAt(20)), LiveAt(33) - 1);
}

TEST_F(ConductorTest, LatencyGuardMovesTheJumpABarLater) {
  // 200 ms before the bar end with 200 ms latency: not greater, so moved.
  const int32_t t = LiveAt(3) - 24;  // 100 ms before bar 3
  EXPECT_EQ(LiveMs(LiveAt(3) - 1) - LiveMs(t) <= 200, true);
  TGuardedPoint g = GuardJumpPoint(LiveAt(3) - 1, t, 200, &LiveMs);
  EXPECT_TRUE(g.Moved);
  EXPECT_EQ(g.J, LiveAt(4) - 1);
  g = GuardJumpPoint(LiveAt(3) - 1, LiveAt(2), 200, &LiveMs);
  EXPECT_FALSE(g.Moved);
  EXPECT_EQ(g.J, LiveAt(3) - 1);
  // Two bars of latency move it two bars.
  g = GuardJumpPoint(LiveAt(3) - 1, t, 4000, &LiveMs);
  EXPECT_EQ(g.J, LiveAt(5) - 1);
  // "Bar (z)" adds 50 ms: a jump 240 ms away passes the plain guard only.
  TLiveContext c = Context(LiveAt(3) - 58, kModeNextBar);
  EXPECT_EQ(PlanLiveAction(TLiveAction::LoopBar, 0, c).LoopEnd, LiveAt(4) - 1);
  EXPECT_EQ(PlanLiveAction(TLiveAction::LoopBar, 0, c).LoopStart, LiveAt(3));
  EXPECT_TRUE(PlanLiveAction(TLiveAction::LoopBar, 0, c).Delayed);
  EXPECT_EQ(PlanLiveAction(TLiveAction::Loop4Bars, 0, c).LoopEnd, LiveAt(6) - 1);
}

TEST_F(ConductorTest, SectionJumpsPerMode) {
  sections = {1, 5, 9, 0, 40};
  // Next bar: the engine jumps to bar 5 at the end of bar 2.
  TLivePlan p = PlanLiveAction(TLiveAction::Section, 2, Context(LiveAt(2, 2), kModeNextBar));
  EXPECT_TRUE(p.Act && p.Assign && p.ClearFirst && !p.Restart && !p.Repeat);
  EXPECT_EQ(p.LoopStart, LiveAt(5));
  EXPECT_EQ(p.LoopEnd, LiveAt(3) - 1);
  // Now, same relative position: beat 3 of bar 5 continues at beat 3 of bar 9.
  p = PlanLiveAction(TLiveAction::Section, 3, Context(LiveAt(5, 3) + 7, kModeNowSamePos));
  EXPECT_TRUE(p.Restart);
  EXPECT_FALSE(p.Assign);
  EXPECT_EQ(p.Position, LiveAt(9, 3) + 7);
  p = PlanLiveAction(TLiveAction::Section, 3, Context(LiveAt(5, 3), kModeNowStart));
  EXPECT_EQ(p.Position, LiveAt(9));
  // Next section from bar 2 is bar 5.
  p = PlanLiveAction(TLiveAction::Section, 1, Context(LiveAt(2, 2), kModeNextSection));
  EXPECT_EQ(p.LoopEnd, LiveAt(5) - 1);
  EXPECT_EQ(p.LoopStart, LiveAt(1));
  // Empty slots and a bar beyond the song do nothing.
  EXPECT_FALSE(PlanLiveAction(TLiveAction::Section, 4, Context(LiveAt(2), kModeNextBar)).Act);
  EXPECT_FALSE(PlanLiveAction(TLiveAction::Section, 5, Context(LiveAt(2), kModeNextBar)).Act);
  // A chorus jump reports the moved jump point even when it restarts now.
  choruses = {9, 0, 0};
  p = PlanLiveAction(TLiveAction::Chorus, 1, Context(LiveAt(3) - 10, kModeNowStart));
  EXPECT_TRUE(p.Restart && p.Delayed);
}

TEST_F(ConductorTest, LoopsWithAndWithoutMarks) {
  const int32_t E = LiveAt(33);
  // Nothing defined: part, chorus and section loops cover the whole song.
  for (TLiveAction a : {TLiveAction::LoopPart, TLiveAction::LoopChorus, TLiveAction::LoopSection}) {
    const TLivePlan p = PlanLiveAction(a, 0, Context(LiveAt(6), kModeNextBar));
    EXPECT_EQ(p.LoopStart, 0);
    EXPECT_EQ(p.LoopEnd, E);
    EXPECT_TRUE(p.Repeat && p.SetsPrevious);
  }
  sections = {1, 5, 9};
  choruses = {3, 12, 0};
  Mark(4);
  Mark(10);
  struct Case {
    TLiveAction action;
    int32_t startBar, endBar;  // the loop ends just before endBar
  } cases[] = {{TLiveAction::LoopSection, 5, 9}, {TLiveAction::LoopChorus, 3, 12}, {TLiveAction::LoopPart, 4, 10}};
  for (const Case& k : cases) {
    const TLivePlan p = PlanLiveAction(k.action, 0, Context(LiveAt(6, 2), kModeNextBar));
    EXPECT_EQ(p.LoopStart, LiveAt(k.startBar)) << int(k.action);
    EXPECT_EQ(p.LoopEnd, LiveAt(k.endBar) - 1) << int(k.action);
  }
  TLiveContext c = Context(LiveAt(6, 2), kModeNextBar);
  c.Count = 3;
  EXPECT_EQ(PlanLiveAction(TLiveAction::LoopBars, 0, c).LoopEnd, LiveAt(9) - 1);
  // "Prev" before any loop only shows its message; after one, the first pass
  // ends at the bar end and later passes at the previous end.
  TLivePlan p = PlanLiveAction(TLiveAction::LoopPrevious, 0, c);
  EXPECT_FALSE(p.Assign);
  EXPECT_EQ(p.Message, 4193);
  c.PreviousLoopStart = LiveAt(2);
  c.PreviousLoopEnd = LiveAt(4) - 1;
  p = PlanLiveAction(TLiveAction::LoopPrevious, 0, c);
  EXPECT_TRUE(p.Assign && p.UseNext && p.Repeat);
  EXPECT_EQ(p.LoopStart, LiveAt(2));
  EXPECT_EQ(p.LoopEnd, LiveAt(7) - 1);
  EXPECT_EQ(p.NextEnd, LiveAt(4) - 1);
  p = PlanLiveAction(TLiveAction::LoopOff, 0, c);
  EXPECT_TRUE(p.Assign && p.KeepLoopStart && !p.Repeat);
  EXPECT_EQ(p.LoopEnd, 2147483647);
}

TEST_F(ConductorTest, BackAndAheadTargets) {
  const int32_t t = LiveAt(10, 2);
  struct Case {
    TLiveAction action;
    int mode;
    int32_t target;
  } none[] = {
      // Nothing defined: back goes to 0, ahead to the song end.
      {TLiveAction::BackSection, kModeNowStart, 0},    {TLiveAction::BackChorus, kModeNextBar, 0},
      {TLiveAction::BackPart, kModeNextBar, 0},        {TLiveAction::AheadSection, kModeNextBar, LiveAt(33)},
      {TLiveAction::AheadChorus, kModeNowStart, LiveAt(33)}, {TLiveAction::AheadPart, kModeNextBar, LiveAt(33)},
      {TLiveAction::BackBar, kModeNowStart, LiveAt(9)},    {TLiveAction::BackBar, kModeNextBar, LiveAt(10)},
      {TLiveAction::Back4Bars, kModeNowStart, LiveAt(6)},  {TLiveAction::Back4Bars, kModeNextBar, LiveAt(7)},
      {TLiveAction::AheadBar, kModeNowStart, LiveAt(11)},  {TLiveAction::AheadBar, kModeNextBar, LiveAt(12)},
      {TLiveAction::Ahead4Bars, kModeNowStart, LiveAt(14)}, {TLiveAction::Ahead4Bars, kModeNextBar, LiveAt(15)},
      {TLiveAction::BackScreen, kModeNowStart, LiveAt(6)}, {TLiveAction::AheadScreen, kModeNextBar, LiveAt(15)},
  };
  for (const Case& k : none) {
    const TLivePlan p = PlanLiveAction(k.action, 0, Context(t, k.mode));
    const int32_t got = p.Restart ? p.Position - (k.mode == kModeNowSamePos ? 120 : 0) : p.LoopStart;
    EXPECT_EQ(got, k.target) << int(k.action) << " mode " << k.mode;
    EXPECT_EQ(p.Restart, k.mode <= 1);
    if (!p.Restart) {
      EXPECT_EQ(p.LoopEnd, LiveAt(11) - 1);
    }
  }
  sections = {1, 5, 9, 17};
  choruses = {3, 10, 20};
  Mark(8);
  Mark(10);
  Mark(16);
  const Case defined[] = {
      // At bar 10 (a section starts at 9): back to 9; timed (J in bar 10) too.
      {TLiveAction::BackSection, kModeNowStart, LiveAt(9)},
      {TLiveAction::BackSection, kModeNextBar, LiveAt(9)},
      // At the start bar of a chorus, back goes to the one before.
      {TLiveAction::BackChorus, kModeNowStart, LiveAt(3)},
      {TLiveAction::BackPart, kModeNowStart, LiveAt(8)},
      {TLiveAction::AheadSection, kModeNextBar, LiveAt(17)},
      {TLiveAction::AheadChorus, kModeNextBar, LiveAt(20)},
      {TLiveAction::AheadPart, kModeNextBar, LiveAt(16)},
  };
  for (const Case& k : defined) {
    const TLivePlan p = PlanLiveAction(k.action, 0, Context(t, k.mode));
    EXPECT_EQ(p.Restart ? p.Position - 120 * (k.mode == kModeNowSamePos) : p.LoopStart, k.target)
        << int(k.action) << " mode " << k.mode;
  }
}

TEST_F(ConductorTest, LookupsAndSorting) {
  const int32_t bars[] = {1, 5, 9, 0, 0};
  EXPECT_EQ(CurrentSlotBar(bars, 5, LiveAt(1), false), 1);
  EXPECT_EQ(CurrentSlotBar(bars, 5, LiveAt(7), false), 5);
  EXPECT_EQ(CurrentSlotBar(bars, 5, LiveAt(12), false), 9);
  EXPECT_EQ(PreviousSlotBar(bars, 5, LiveAt(12), false), 5);
  EXPECT_EQ(NextSlotBar(bars, 5, LiveAt(6), 30), 9);
  EXPECT_EQ(NextSlotBar(bars, 5, LiveAt(10), 30), 30);
  const int32_t none[] = {0, 0, 0};
  EXPECT_EQ(CurrentSlotBar(none, 3, LiveAt(7), true), 1);

  std::array<TConductorSlot, kConductorSections> s;
  s[0] = {9, "Bridge"};
  s[2] = {5, "Verse"};
  s[3] = {5, "Verse again"};
  s[5] = {1, "Intro"};
  const auto sorted = SortSections(s);
  const char* names[] = {"Intro", "Verse again", "Verse", "Bridge"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sorted[i].Name, names[i]) << i;
  EXPECT_EQ(sorted[4].Bar, 0);

  // The records keep names up to 60 characters and round-trip.
  ClearLiveWindowSections();
  s[1] = {3, std::string(70, 'x')};
  StoreConductorSections(s);
  StoreConductorChoruses({4, 0, 12});
  const auto back = LoadConductorSections();
  EXPECT_EQ(back[1].Name.size(), 60u);
  EXPECT_EQ(back[5].Name, "Intro");
  EXPECT_EQ(back[0].Bar, 9);
  EXPECT_EQ(LoadConductorChoruses()[2], 12);
  EXPECT_TRUE(AnyLiveSectionSet());
}

TEST(ConductorKeys, QwertyTable) {
  using A = TLiveAction;
  TLiveKeyState playing{false, false, false, true, true};
  EXPECT_EQ(LiveKeyCommand('2', playing), (TLiveCommand{A::Section, 2}));
  EXPECT_EQ(LiveKeyCommand('0', playing), (TLiveCommand{A::Section, 10}));
  EXPECT_EQ(LiveKeyCommand('Z', playing), (TLiveCommand{A::LoopBar, 0}));
  EXPECT_EQ(LiveKeyCommand('B', playing), (TLiveCommand{A::LoopOff, 0}));
  EXPECT_EQ(LiveKeyCommand('R', playing), (TLiveCommand{A::RadioMode, 3}));
  TLiveKeyState ctrl = playing, shift = playing;
  ctrl.Ctrl = true;
  shift.Shift = true;
  EXPECT_EQ(LiveKeyCommand('Z', ctrl), (TLiveCommand{A::BackBar, 0}));
  EXPECT_EQ(LiveKeyCommand('S', shift), (TLiveCommand{A::AheadSection, 0}));
  EXPECT_EQ(LiveKeyCommand('3', shift), (TLiveCommand{A::Section, 3})) << "digits whatever the modifiers";
  EXPECT_EQ(LiveKeyCommand('V', ctrl).Action, A::None);
  EXPECT_EQ(LiveKeyCommand(kLiveKeyF8, shift), (TLiveCommand{A::NextSong, 0}));
  // Stopped: only F4 and Ctrl+` act; without QWERTY control only Ctrl+`.
  TLiveKeyState stopped = playing;
  stopped.Playing = false;
  EXPECT_EQ(LiveKeyCommand('2', stopped).Action, A::None);
  EXPECT_EQ(LiveKeyCommand(kLiveKeyF4, stopped).Action, A::Play);
  TLiveKeyState off = playing;
  off.Qwerty = false;
  EXPECT_EQ(LiveKeyCommand('2', off).Action, A::None);
  off.Ctrl = true;
  EXPECT_EQ(LiveKeyCommand(kLiveKeyGrave, off).Action, A::ToggleWindow);
}

TEST(ConductorKeys, MidiNoteTable) {
  using A = TLiveAction;
  TLiveMidiState s{true, true, 1, 0};
  EXPECT_EQ(LiveMidiCommand(77, 100, s), (TLiveCommand{A::Section, 1}));
  EXPECT_EQ(LiveMidiCommand(86, 100, s), (TLiveCommand{A::Section, 10}));
  EXPECT_EQ(LiveMidiCommand(89, 100, s), (TLiveCommand{A::LoopBar, 0}));
  EXPECT_EQ(LiveMidiCommand(43, 100, s), (TLiveCommand{A::MiddleToEndLoop, 0}));
  EXPECT_EQ(LiveMidiCommand(60, 100, s).Action, A::None);
  // Octave shift +1: the section notes move to 89-98, the toggle notes stay.
  s.OctaveShift = 1;
  EXPECT_EQ(LiveMidiCommand(89, 100, s), (TLiveCommand{A::Section, 1}));
  EXPECT_EQ(LiveMidiCommand(21, 100, s).Action, A::MidiControlOff);
  // The toggle notes work with MIDI control off; the Bb release clears the latch.
  s.MidiControl = false;
  EXPECT_EQ(LiveMidiCommand(89, 100, s).Action, A::None);
  EXPECT_EQ(LiveMidiCommand(22, 100, s).Action, A::MidiControlOnLatch);
  EXPECT_EQ(LiveMidiCommand(23, 100, s).Action, A::MidiControlByLatch);
  EXPECT_EQ(LiveMidiCommand(22, 0, s).Action, A::ReleaseLatch);
  EXPECT_EQ(LiveMidiCommand(89, 0, s).Action, A::None);
  // In octave 5 the toggle notes are 69-71; with the toggles off they are ordinary.
  s.ToggleOctave = 5;
  EXPECT_EQ(LiveMidiCommand(70, 100, s).Action, A::MidiControlOnLatch);
  s.ToggleNotes = false;
  s.MidiControl = true;
  s.OctaveShift = 0;
  EXPECT_EQ(LiveMidiCommand(70, 100, s), (TLiveCommand{A::ToggleAccompPart, 5}));
}

}  // namespace
}  // namespace vx
