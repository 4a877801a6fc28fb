#pragma once
// The conductor window's logic: where a jump happens (the timing modes and
// the latency guard), the section, chorus and part lookups, the target of
// every loop, back and ahead action, and the QWERTY key and MIDI note tables.
// Bars are the internal bar numbers (1 = the song's first bar); ticks go
// through the song's meter map.
#include "settings/main_options.h"
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace vx {

// Its options bytes are named in settings/main_options.h.
namespace LiveOpt = MainOpt;

// Section records: ten sections, then the first, middle and last chorus.
constexpr int kConductorSections = 10;
constexpr int kConductorChoruses = 3;

struct TConductorSlot {
  int32_t Bar = 0;  // 0 or less: empty
  std::string Name;
};

// Reads and writes the song's section records (song/live_sections).
std::array<TConductorSlot, kConductorSections> LoadConductorSections();
std::array<int32_t, kConductorChoruses> LoadConductorChoruses();
void StoreConductorSections(const std::array<TConductorSlot, kConductorSections>& s);
void StoreConductorChoruses(const std::array<int32_t, kConductorChoruses>& c);

// Filled sections first in ascending bar order (equal bars: the later slot
// first), empty slots dropped.
std::array<TConductorSlot, kConductorSections> SortSections(const std::array<TConductorSlot, kConductorSections>& s);

// What the lookups read of the song.
struct TConductorSong {
  const int32_t* Sections = nullptr;  // bars of the ten sections
  const int32_t* Choruses = nullptr;  // bars of the three choruses
  const uint8_t* PartMarkers = nullptr;  // index = bar - 1; null: none
  int32_t PartMarkerCount = 0;
  int32_t LastPartMarkerBar = -1;
  int32_t EndTick = 0;  // the larger of the MIDI and the audio end
};

int32_t BarStart(int32_t bar);
int32_t BarEnd(int32_t bar);
int32_t LastBar(const TConductorSong& song);  // L: the bar of the song end

// Section (or chorus) lookups over count slots at tick x.
int32_t CurrentSlotBar(const int32_t* bars, int count, int32_t x, bool chorus);
int32_t PreviousSlotBar(const int32_t* bars, int count, int32_t x, bool chorus);
int32_t NextSlotBar(const int32_t* bars, int count, int32_t x, int32_t lastBar);
bool AnySlotSet(const int32_t* bars, int count);
// Part markers.
int32_t CurrentPartStart(const TConductorSong& song, int32_t x);
int32_t PreviousPartStart(const TConductorSong& song, int32_t x);
int32_t NextPartMarker(const TConductorSong& song, int32_t x);
bool HasPartMarker(const TConductorSong& song);

// Timing modes (the radio buttons add "Default", which reads a mode list).
enum TConductorMode : int { kModeNowStart = 0, kModeNowSamePos, kModeNextBar, kModeNextPart, kModeNextChorus, kModeNextSection };

// The tick at which a timed action happens, from tick t.
int32_t JumpPoint(const TConductorSong& song, int mode, int32_t t);

// The latency guard: while the time from t to J is not greater than the
// latency, J moves to the end of the following bar.
struct TGuardedPoint {
  int32_t J = 0;
  bool Moved = false;
};
using TMsAtTick = std::function<int64_t(int32_t tick)>;
TGuardedPoint GuardJumpPoint(int32_t J, int32_t t, int32_t latencyMs, const TMsAtTick& msAt);

enum class TLiveAction : int {
  None,
  Section,  // Arg 1..10
  Chorus,   // Arg 1..3
  LoopBar, LoopPart, LoopChorus, LoopSection, LoopScreen, Loop4Bars, LoopPrevious, LoopBars, LoopOff,
  BackBar, BackChorus, BackSection, BackScreen, BackPart, Back4Bars, BackBars,
  AheadBar, AheadChorus, AheadSection, AheadScreen, AheadPart, Ahead4Bars, AheadBars,
  RadioMode,  // Arg 0 Default, 1..6 the timed modes 0..5
  Play, Stop, Panic, StopRewindPlay, PreviousSong, NextSong, NotationWindow, LeadSheetWindow, ToggleWindow,
  PlayAtSpeed,  // Arg percent
  TempoStep,    // Arg BPM change
  TapTempo,     // Arg 0 first, 1 later taps
  LastChorusLoop, MiddleChorusLoop, MiddleToEndLoop, ChorusEndRestart,
  MasterVolumeStep,  // Arg change
  ToggleAllMutes, ToggleAccompPart,  // Arg part
  ToggleThru,
  // The toggle notes: A switches MIDI control off, Bb on (held), B to the
  // inverse of the held Bb; the Bb's release.
  MidiControlOff, MidiControlOnLatch, MidiControlByLatch, ReleaseLatch,
};

struct TLiveCommand {
  TLiveAction Action = TLiveAction::None;
  int Arg = 0;
  bool operator==(const TLiveCommand& o) const { return Action == o.Action && Arg == o.Arg; }
};

// Key codes of the QWERTY table besides letters ('A'..'Z') and digits.
constexpr int kLiveKeyF4 = 0x1004, kLiveKeyEscape = 0x1001, kLiveKeyF8 = 0x1008, kLiveKeyF12 = 0x100C,
              kLiveKeyGrave = 0x1060;
struct TLiveKeyState {
  bool Ctrl = false, Shift = false, Alt = false;
  bool Qwerty = false;   // control by QWERTY keys is on
  bool Playing = false;
};
TLiveCommand LiveKeyCommand(int key, const TLiveKeyState& s);

struct TLiveMidiState {
  bool MidiControl = false;
  bool ToggleNotes = false;  // the A/Bb/B notes switch MIDI control
  int ToggleOctave = 1;      // 1..11
  int OctaveShift = 0;       // -4..5
};
// The command of a note-on (vel 0: a release).
TLiveCommand LiveMidiCommand(int key, int vel, const TLiveMidiState& s);

// The outcome of an action: a restart at a position (the NOW modes) or a
// conductor loop handed to the engine, a message, the delay alert.
struct TLivePlan {
  bool Act = false;
  bool Restart = false;  // stop, go to Position, play
  int32_t Position = 0;
  bool Assign = false;   // AssignConductorVars(LoopStart, LoopEnd, NextEnd, Repeat, UseNext)
  int32_t LoopStart = -1, LoopEnd = -1, NextEnd = -1;
  bool Repeat = false, UseNext = false;
  bool SetsPrevious = false;  // the loop becomes the one "Prev" takes
  bool ClearFirst = false;    // the loop is cleared before (section and chorus jumps)
  bool KeepLoopStart = false; // the current loop start is handed on ("OFF")
  bool Delayed = false;       // J was moved by the latency guard
  int32_t Message = 0, MessageMs = 0;
};

struct TLiveContext {
  TConductorSong Song;
  int32_t Tick = 0;
  bool Playing = false;
  int Mode = 0;           // the timing mode the action uses
  int32_t LatencyMs = 0;
  TMsAtTick MsAt;
  int32_t Count = 1;      // the "# bars" count
  int32_t PreviousLoopStart = -1, PreviousLoopEnd = -1;
  // The first open notation window's screen: its first tick, its length and
  // the length of the screen before it; the screen actions use four bars
  // when no notation window is open.
  bool NotationOpen = false;
  int32_t ScreenStart = 0, ScreenTicks = 0, PriorScreenTicks = 0;
};

// Plans a section (Arg 1..10) or chorus (1..3) jump, a loop, back or ahead action.
TLivePlan PlanLiveAction(TLiveAction action, int arg, const TLiveContext& c);

}  // namespace vx
