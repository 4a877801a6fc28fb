// Plays a dense song (48 tracks of notes and controllers with tempo changes)
// for ten seconds through the engine library to the capture device, at the
// default 10 ms timer period and at 1 ms, and prints how far each sent event
// lies from its ideal time on the tempo map: median, 99th percentile and
// maximum of the lateness, and the earliest (negative: sent early).
// Usage: engine_timing_tool [seconds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

#include "engine/vxseq32.h"
#include "platform/devices/midi.h"
#include "platform/mmtimer.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

using namespace vx;

namespace {

// Wake-up lateness of the play timer's ticks (from the tick callback).
std::vector<double> g_wakeLate;
// Ticks without a deadline (0) are left out. Comparing with capacity() means push_back never
// reallocates inside the timer callback; RunOnce reserves the room beforehand, and ticks beyond it
// are dropped.
void OnTick(void*) {
  const int64_t deadline = CurrentTimerDeadline();
  if (deadline && g_wakeLate.size() < g_wakeLate.capacity()) g_wakeLate.push_back((MicroTime() - deadline) / 1000.0);
}

// Owns the event nodes through Heads, while the engine reaches the same nodes through the shared
// track pointers. DueTicks is a separate record of what should be sent, used for scoring after the
// run.
struct TTimedSong {
  std::vector<EvRec*> Heads;
  std::map<std::vector<uint8_t>, std::vector<int32_t>> DueTicks;  // message -> due ticks in order
  int32_t EndTick = 0;
};

// Call it only after StopClock, since the engine walks these nodes while playing. next is read
// before the delete because the node is gone afterwards.
void FreeSong(TTimedSong& song) {
  for (EvRec* e : song.Heads)
    while (e) {
      EvRec* n = e->next;
      delete e;
      e = n;
    }
  song.Heads.clear();
}

// Every message is unique so that each captured message names its event.
TTimedSong BuildSong(int seconds) {
  TTimedSong song;
  // 240 ticks a second is 120 BPM at 120 PPQ, with one second more at the end: 10 s gives 2,640
  // ticks.
  const int32_t endTick = seconds * 240 + 240;  // about 120 BPM on average
  song.EndTick = endTick;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    const uint8_t ch = static_cast<uint8_t>((t - 1) % 16);
    EvRec* first = nullptr;
    EvRec* last = nullptr;
    // Appends at the tail without sorting, so calls must come in time order. They do: a controller
    // lies 5 ticks after its note and the next note 30 ticks after it.
    auto add = [&](int32_t tick, uint8_t type, uint8_t b, uint8_t c, uint16_t dur) {
      auto* e = new EvRec{};
      e->EventType = type;
      e->ByteB = b;
      e->ByteC = c;
      e->TimeStamp = tick;
      e->Dur = dur;
      (last ? last->next : first) = e;
      last = e;
    };
    int k = 0;
    // Tracks start on ten different ticks, so the load is staggered but several tracks still fall
    // due together.
    for (int32_t tick = (t - 1) % 10; tick < endTick - 60; tick += 30, ++k) {
      // Channel and note range together identify the track: 1, 17 and 33 share channel 0 but start
      // at notes 24, 56 and 88. Track 17 at k = 130 sends note 24 + 32 + 1 = 57 with velocity 4.
      const uint8_t note = static_cast<uint8_t>(24 + ((t - 1) / 16) * 32 + (k / 127) % 32);
      // Runs from 1 to 127 and never 0, because a note on with velocity 0 means note off and the
      // scoring skips it.
      const uint8_t vel = static_cast<uint8_t>(1 + k % 127);
      add(tick, 0x90 | ch, note, vel, 20);
      song.DueTicks[{static_cast<uint8_t>(0x90 | ch), note, vel}].push_back(tick);
      if (k % 4 == 2) {
        const uint8_t value = static_cast<uint8_t>(k % 128);
        const uint8_t ctrl = static_cast<uint8_t>(20 + (t - 1) / 16);
        add(tick + 5, 0xB0 | ch, ctrl, value, 0);
        // Controller values come round again after 128 steps (3,840 ticks), so in longer runs one
        // message has several due ticks. They stay in order and are handed out one per arrival.
        song.DueTicks[{static_cast<uint8_t>(0xB0 | ch), ctrl, value}].push_back(tick + 5);
      }
    }
    song.Heads.push_back(first);
    Song.TrackEventHeads[t] = first;
    Song.TrackEventTails[t] = last;
    Song.TrackVars->PlayState[t] = 2;
    Song.TrackVars->Port[t] = 1;
    Song.TrackVars->Patch[t] = -1;
    Song.TrackVars->BankMSB[t] = 255;
    Song.TrackVars->BankLSB[t] = 255;
    AssignTrackPointer(first, first, last, t);
  }
  Song.TrackVars->LastUsedTrack = kSongTrackCount;
  Song.TrackVars->UsedTrackCount = kSongTrackCount;
  for (auto& [m, v] : song.DueTicks) std::sort(v.begin(), v.end());
  return song;
}

// Takes the nearest rank from its own sorted copy, so the caller's order is kept. With 100 values,
// p = 0.99 gives index 98; an empty list gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

bool RunOnce(int device, uint8_t period, int seconds) {
  TTimedSong song = BuildSong(seconds);
  SetTimerPeriod(period);
  Song.TimeVars->EndTick = song.EndTick;
  Song.TimeVars->CurrentTick = 0;
  Song.Switches->MetronomeOn = false;

  // The capture device counts from its first open; find that origin.
  const int64_t t0 = MicroTime();
  // A single Active Sensing byte serves as a probe. Its capture time is set against the midpoint
  // of the two clock readings: sent between 5,000 and 5,040 and captured at 20, the offset is
  // 5,000, which turns capture times into MicroTime.
  midiOutShortMsg(PortVars->OutHandle[1], 0xFE);
  const int64_t t1 = MicroTime();
  const int64_t offsetUs = (t0 + t1) / 2 - CapturedMidiOut(device).back().TimeUs;
  ClearCapturedMidiOut(device);

  TNotification old;
  // Empties the queue so that a stop request left from the previous run does not end this one at
  // once.
  while (CircBuf->Read(old)) {
  }
  Song.Switches->NotifyPending = false;
  g_wakeLate.clear();
  // Must come before the callback is switched on, since OnTick stores nothing beyond the reserved
  // capacity.
  g_wakeLate.reserve(100000);
  Song.Switches->TickCallback = {&OnTick, nullptr};
  Song.Switches->TickCallbackOn = true;
  if (!BeginPlay(0, 0)) {
    std::fprintf(stderr, "the play timer could not be started\n");
    return false;
  }
  const uint32_t start = timeGetTime();
  TNotification n;
  bool stop = false;
  // Ends on the engine's stop request, or 5 s after the nominal length if none comes. The unsigned
  // difference stays right when timeGetTime wraps.
  while (!stop && timeGetTime() - start < static_cast<uint32_t>(seconds * 1000 + 5000)) {
    while (CircBuf->Read(n)) stop |= n.NotifyType == kNotifyStopRequest;
    Song.Switches->NotifyPending = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Playback is stopped before the captured messages and g_wakeLate are read below.
  StopClock();
  Song.Switches->TickCallbackOn = false;
  const int64_t startMs = Song.TimeVars->StartTimeMs;

  std::map<std::vector<uint8_t>, size_t> used;
  std::vector<double> errors;
  size_t missing = 0;
  for (const auto& r : CapturedMidiOut(device)) {
    // System messages and note offs in the form of velocity 0 are not scored.
    if (r.Bytes.empty() || r.Bytes[0] >= 0xF0 || ((r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[2] == 0)) continue;
    auto it = song.DueTicks.find(r.Bytes);
    // Counts messages that match no event or come more often than planned. Events that were never
    // sent show up instead as a gap between the two counts printed.
    if (it == song.DueTicks.end() || used[r.Bytes] >= it->second.size()) {
      ++missing;
      continue;
    }
    const int32_t due = it->second[used[r.Bytes]++];
    // The start time and the tempo map are in milliseconds, the capture in microseconds. Tick 240
    // at 120 BPM is 1,000 ms, so with a start of 5,000 ms it is due at 6,000,000.
    const double idealUs = startMs * 1000.0 + TickToMsExact(due) * 1000.0;
    errors.push_back((r.TimeUs + offsetUs - idealUs) / 1000.0);
  }
  size_t expected = 0;
  for (auto& [m, v] : song.DueTicks) expected += v.size();
  std::printf("period %2u ms: %zu of %zu events  lateness ms: median %.3f  p99 %.3f  max %.3f  earliest %.3f%s\n",
              period, errors.size(), expected, Percentile(errors, 0.5), Percentile(errors, 0.99),
              errors.empty() ? 0.0 : *std::max_element(errors.begin(), errors.end()),
              errors.empty() ? 0.0 : *std::min_element(errors.begin(), errors.end()),
              missing ? "  (unexpected messages!)" : "");
  std::printf("               timer wake-up lateness ms: median %.3f  p99 %.3f  max %.3f (%zu ticks)\n",
              Percentile(g_wakeLate, 0.5), Percentile(g_wakeLate, 0.99),
              g_wakeLate.empty() ? 0.0 : *std::max_element(g_wakeLate.begin(), g_wakeLate.end()), g_wakeLate.size());
  SendNoteOffs(false);
  StartIdleClock();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  StopClock();
  FreeSong(song);
  return true;
}

}  // namespace

// The order matters: the environment variable is set before the device scan, the shared records
// exist before tempos go in, and the library gets its pointers before the first run.
int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  setenv("VXW_MIDI", "capture", 1);
  MidiRescanDevices();
  if (!DLLCompatibleWithProgram(1.191) || GetMIDIDLLVersion() < 1.3799) return 1;
  if (!AllocateSharedRecords() || !InitTempoMap() || !InitMeterMap()) return 1;
  // At 120 PPQ this falls after 8 beats, 4 s at the initial 120 BPM. The default run ends at tick
  // 2,640, so the change at 2,880 only affects runs of 12 s or more.
  InsertTempo(960, false, 140.0);
  InsertTempo(1920, false, 100.0);
  InsertTempo(2880, false, 132.0);
  ChaseTempoToTick(0);
  ChaseMeterToTick(0);
  AssignTrackVars(Song.TrackVars);
  AssignPortVars(PortVars);
  AssignTimeVars(Song.TimeVars);
  AssignTempoVars(Song.TempoVars);
  AssignSwitches(Song.Switches);
  AssignSMPTERec(SMPTERec);
  AssignMeterVars(Song.MeterVars);
  AssignMetroRec(MetroRec);
  AssignMetroRec2(MetroRec2);
  AssignCircBuf(CircBuf);
  // Passed after the inserts, so that head and tail span the finished tempo list.
  AssignTempo(TempoHead, TempoHead, TempoTail);
  AssignMeter(MeterHead, MeterHead, MeterTail);
  SetThisVariable(1, 0);  // no MTC: only the song's events
  const int device = FindMidiOutDevice("Capture Out 1");
  if (device < 0) {
    std::fprintf(stderr, "no capture device\n");
    return 1;
  }
  // Slot 1 is the port BuildSong gives every track and the handle RunOnce probes.
  PortVars->OutDeviceID[1] = device;
  if (!OpenMidiOut(1)) return 1;
  PortVars->OutPortCount = 1;
  std::printf("dense song: 48 tracks, %d s, tempo 120/140/100/132 BPM, 120 PPQ; timer real-time: %s\n", seconds,
              TimerRealtimeState() == 1 ? "yes" : "no (normal priority)");
  bool ok = RunOnce(device, 10, seconds);
  // RunOnce stands before && so that the 1 ms run takes place even if the 10 ms run failed.
  ok = RunOnce(device, 1, seconds) && ok;
  std::printf("timer real-time priority: %s\n", TimerRealtimeState() == 1 ? "granted" : "refused");
  CloseMidiOut(1);
  return ok ? 0 : 1;
}
