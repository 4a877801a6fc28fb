#include "audioengine/soft_synth_schedule.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "audioengine/audio_playback.h"
#include "core/shared_records.h"
#include "core/time_rounding.h"
#include "engine/vxseq32.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/master_tuning.h"
#include "settings/transport_state.h"
#include "song/gain_node_arrays.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"

namespace vx {

TSoftSynthScheduleHooks SoftSynthScheduleHooks;
void (*ResetPluginHostToDefault)() = nullptr;

namespace {

constexpr int32_t kNever = 2147483647;

struct TPendingNode {
  int16_t Later = -1, Earlier = -1;
  uint8_t Status = 0, Note = 0, Port = 0;
  int32_t Time = 0;
  int32_t Track = 0;
};

std::array<TPendingNode, kPendingPoolSize> PendingPool;
std::array<bool, kPendingPoolSize> PendingUsed{};
int PendingHead = -1, PendingTail = -1, PendingNodes = 0;
int32_t BlockEndTick = -1;
int64_t BlockEndSample = -1;
EvPntr SynthCursor[kSongTrackCount + 1];
// Per track in the block being scheduled: the loop pass the cursor is in and
// the length of one pass (0: the track does not loop).
int32_t SynthRepeat[kSongTrackCount + 1];
int32_t SynthLoopLen[kSongTrackCount + 1];
// Per track, its gain envelope (GainNodeArrays): the next point to send
// (from 1; 0 when the stream is over), the loop pass it is in (a pass of its
// own: a point after the track's last event belongs to the pass that event
// ended) and the last point before the tick the cursors were chased to (0:
// none).
int32_t GainIndex[kSongTrackCount + 1];
int32_t GainPass[kSongTrackCount + 1];
int32_t GainLastBefore[kSongTrackCount + 1];
// The metronome on a soft synth: the next click, the next click end (both
// kNever while no click sounds) and the beat of the last click.
int32_t NextClickTick = kNever, NextClickOffTick = kNever;
int ClickBeat = 1;


// Channel 0..15 of a track's messages to its synth: the forced channel, else
// the channel of its first event (0 without events or when that event is
// no channel message).
uint8_t SynthChannel(int track) {
  if (Song.TrackVars->Channel[track] >= 1 && Song.TrackVars->Channel[track] <= 16)
    return static_cast<uint8_t>(Song.TrackVars->Channel[track] - 1);
  const EvRec* e = Song.TrackEventHeads[track];
  return e && e->EventType >= 0x80 && e->EventType < 0xF0 ? e->EventType & 0x0F : 0;
}

void ChaseSoftSynthCursors(int32_t tick);

bool GainNodesOn() { return !MainOptions.GetBool(MainOpt::GainNodeOption); }

// Points of a track's gain envelope (elements 1..count).
int32_t GainCount(int t) {
  return std::clamp<int32_t>(GainNodeCounts[t], 0, static_cast<int32_t>(GainNodeArrays[t].size()) - 1);
}

int32_t Ms(int32_t tick) { return TickToMsForSynths(tick); }

void Send(int port, int32_t ms, uint32_t msg) {
  if (SoftSynthScheduleHooks.SendToSoftSynth) SoftSynthScheduleHooks.SendToSoftSynth(port, ms, msg);
}


void DropFirstPending() {
  if (PendingHead < 0) return;
  const int n = PendingHead;
  PendingHead = PendingPool[n].Later;
  if (PendingHead >= 0) PendingPool[PendingHead].Earlier = -1;
  else PendingTail = -1;
  PendingUsed[n] = false;
  --PendingNodes;
}

void SendPendingNoteOff(int n, int32_t msOffset) {
  const TPendingNode& p = PendingPool[n];
  Send(p.Port, Ms(p.Time) + msOffset, p.Status | (uint32_t(p.Note) << 8));
}

// A full pool never loses a note-off: the earliest pending one is sent at
// once to make room.
// The first unused node of the pool, -1 when all are taken.
int TakePoolNode() {
  for (int i = 0; i < kPendingPoolSize; ++i)
    if (!PendingUsed[i]) return i;
  return -1;
}

void QueuePendingNoteOff(uint8_t status, uint8_t note, int32_t time, int track, int port, int32_t msOffset) {
  const int n = TakePoolNode();
  if (n < 0) {
    SendPendingNoteOff(PendingHead, msOffset);
    DropFirstPending();
    return QueuePendingNoteOff(status, note, time, track, port, msOffset);
  }
  PendingUsed[n] = true;
  ++PendingNodes;
  TPendingNode& node = PendingPool[n];
  node = TPendingNode{-1, -1, status, note, static_cast<uint8_t>(port), time, track};
  if (PendingHead < 0) {
    PendingHead = PendingTail = n;
  } else if (time < PendingPool[PendingHead].Time) {
    node.Later = static_cast<int16_t>(PendingHead);
    PendingPool[PendingHead].Earlier = static_cast<int16_t>(n);
    PendingHead = n;
  } else {
    // After the latest node whose time is not later: equal times keep order.
    int PendingCurrent = PendingTail;
    while (PendingPool[PendingCurrent].Time > time) PendingCurrent = PendingPool[PendingCurrent].Earlier;
    node.Earlier = static_cast<int16_t>(PendingCurrent);
    node.Later = PendingPool[PendingCurrent].Later;
    if (node.Later >= 0) PendingPool[node.Later].Earlier = static_cast<int16_t>(n);
    else PendingTail = n;
    PendingPool[PendingCurrent].Later = static_cast<int16_t>(n);
  }
}

bool ShouldSendToSoftSynth(const EvRec* e, int track, bool SoloActive) {
  if (!Song.TrackVars || Song.TrackVars->PlayState[track] != 2) return false;
  if (SoloActive && !Song.TrackVars->Solo[track]) return false;
  if (Song.TrackVars->TrackType[track] != 1) return false;
  switch (e->EventType & 0xF0) {
    case 0x80: case 0x90: case 0xA0: case 0xC0: case 0xE0: return true;
    case 0xB0: return e->ByteB < 84 || e->ByteB > 88;
    default: return false;
  }
}

bool AnySolo() {
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackVars->Solo[t]) return true;
  return false;
}

}  // namespace

namespace {

// A port 17..32 whose group in the plug-in host holds a synth.
bool LoadedSynthPort(int port) {
  return port >= 17 && port <= 32 && IsSoftSynthPortLoaded && IsSoftSynthPortLoaded(static_cast<uint8_t>(port));
}

bool RoutingToSoftSynth() { return Song.Switches && Song.Switches->RouteToSoftSynth.load(); }

}  // namespace

int GetSoftSynthPort(int track) {
  if (!Song.TrackVars || track < 1 || track > kSongTrackCount) return 0;
  const int port = Song.TrackVars->Port[track];
  // Re-routing sends everything that no synth of its own plays to port 32.
  if (RoutingToSoftSynth() && !LoadedSynthPort(port)) return 32;
  return port;
}

void SendShortToSoftSynth(uint8_t port, uint8_t status, uint8_t data1, uint8_t kind, uint8_t data2) {
  if (status == 127 || !SoftSynthScheduleHooks.SendToSoftSynth) return;
  uint32_t msg = status;
  if (kind != 0) msg |= uint32_t(data1) << 8;
  if (kind == 2) msg |= uint32_t(data2) << 16;
  SoftSynthScheduleHooks.SendToSoftSynth(port, 0, msg);
  SendMidiToSoftSynth(msg);
}

void SendMidiToSoftSynth(uint32_t message) {
  AddDXiToDLLBuffer(32, static_cast<uint8_t>(message & 0xFF), (message >> 8) & 0xFF, (message >> 16) & 0xFF, 2);
}

bool AnySoftSynthPortLoaded() {
  if (!IsSoftSynthPortLoaded) return false;
  for (int p = 17; p <= 32; ++p)
    if (IsSoftSynthPortLoaded(static_cast<uint8_t>(p))) return true;
  return false;
}

void SendControllerToSoftSynths(uint8_t controller, uint8_t value) {
  if (!IsSoftSynthPortLoaded) return;
  for (int p = 17; p <= 32; ++p) {
    if (!IsSoftSynthPortLoaded(static_cast<uint8_t>(p))) continue;
    for (uint32_t ch = 0; ch < 16; ++ch) {
      const uint32_t msg = controller == 128 ? (0xE0u | ch) | (0x40u << 16) : (0xB0u | ch) | (uint32_t(controller) << 8) | (uint32_t(value) << 16);
      Send(p, 0, msg);
    }
  }
}

void SendAllNotesOffToSoftSynths() {
  SendControllerToSoftSynths(64, 0);
  SendControllerToSoftSynths(120, 0);
  SendControllerToSoftSynths(123, 0);
}

void SendTrackPatchToSoftSynth(int track, int program) {
  // Only the plug-in host's ports take it.
  const int port = GetSoftSynthPort(track);
  if (port <= 16 || port > 32 || !Song.TrackVars) return;
  const auto p = static_cast<uint8_t>(port);
  const auto status = static_cast<uint8_t>(0xB0 | SynthChannel(track));
  const uint8_t msb = Song.TrackVars->BankMSB[track], lsb = Song.TrackVars->BankLSB[track];
  if (msb != 255 || lsb != 255) {
    SendShortToSoftSynth(p, status, 0, 2, msb == 255 ? 0 : msb);
    SendShortToSoftSynth(p, status, 32, 2, lsb == 255 ? 0 : lsb);
  }
  if (program >= 0) SendShortToSoftSynth(p, static_cast<uint8_t>(0xC0 | SynthChannel(track)), static_cast<uint8_t>(program & 0x7F), 1, 0);
}

void SendAllPatchesToSoftSynths() {
  if (!Song.TrackVars) return;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackVars->EventCount[t] > 0 && Song.TrackVars->Patch[t] >= 0 && GetSoftSynthPort(t) > 16)
      SendTrackPatchToSoftSynth(t, Song.TrackVars->Patch[t]);
}

uint8_t GetTrackOutputPort(int track) {
  if (!Song.TrackVars || track < 1 || track > 96) return 1;
  const uint8_t p = Song.TrackVars->Port[track];
  // A MIDI track that no synth of its own plays goes to port 32 while
  // re-routing is on and port 32 holds a synth (an audio track's port is an
  // audio output).
  if (Song.TrackVars->TrackType[track] == 1 && RoutingToSoftSynth() && !LoadedSynthPort(p) && LoadedSynthPort(32)) return 32;
  return p >= 1 ? p : 1;
}

int GetMetronomePort() {
  if (RoutingToSoftSynth()) return 32;
  return MetroRec ? MetroRec->Port : 1;
}

namespace {

// Volume, reverb and chorus scaled by their master levels (the engine does
// it for a MIDI port, the soft-synth senders here); other controllers as
// they are.
uint8_t MasterScaled(uint8_t controller, uint8_t value) {
  if (!Song.Switches || (controller != 7 && controller != 91 && controller != 93)) return value;
  const uint8_t master = controller == 7    ? Song.Switches->MasterVolume.load()
                         : controller == 91 ? Song.Switches->MasterReverb.load()
                                            : Song.Switches->MasterChorus.load();
  return ScaleByLevel(master, value);
}

}  // namespace

uint8_t ScaleByLevel(uint8_t level, uint8_t value) {
  return static_cast<uint8_t>(RoundHalfEven(level / 127.0 * value));
}

uint32_t SoftSynthMixerMessage(uint8_t status, uint8_t data1, uint8_t data2) {
  if (status >= 0xB0 && status <= 0xBF) data2 = MasterScaled(data1, data2);
  return status | (uint32_t(data1) << 8) | (uint32_t(data2) << 16);
}

void SendMixerValueToSoftSynth(uint8_t port, uint8_t status, uint8_t data1, uint8_t data2) {
  if (port < 17 || port > 32) return;
  // Due at once.
  if (!SoftSynthScheduleHooks.SendToSoftSynthSorted) return;
  const uint32_t msg = SoftSynthMixerMessage(status, data1, data2);
  SoftSynthScheduleHooks.SendToSoftSynthSorted(port, 0, msg);
  SendMidiToSoftSynth(msg);
}

void SendAllMixerValuesToSoftSynths() {
  if (!Song.TrackVars) return;
  const bool gains = GainNodesOn();
  for (int t = 1; t <= kSongTrackCount; ++t) {
    const int port = GetSoftSynthPort(t);
    if (Song.TrackVars->TrackType[t] != 1 || port <= 16 || (Song.TrackVars->Channel[t] == 0 && !Song.TrackEventHeads[t])) continue;
    const auto p = static_cast<uint8_t>(port);
    const auto status = static_cast<uint8_t>(0xB0 | SynthChannel(t));
    SendMixerValueToSoftSynth(p, status, 91, Song.MixerTable.ReverbOrAux1Send[t]);
    SendMixerValueToSoftSynth(p, status, 93, Song.MixerTable.ChorusOrAux2Send[t]);
    SendMixerValueToSoftSynth(p, status, 1, Song.MixerTable.ModulationOrAux3Send[t]);
    SendMixerValueToSoftSynth(p, status, 11, Song.MixerTable.ExpressionOrAux4Send[t]);
    // The gain envelope's level at the play position.
    if (gains && GainLastBefore[t] > 0 && GainLastBefore[t] <= GainCount(t))
      SendMixerValueToSoftSynth(p, status, 11,
                                static_cast<uint8_t>(std::min(127, 2 * GainNodeArrays[t][GainLastBefore[t]].Level)));
    SendMixerValueToSoftSynth(p, status, 7, Song.MixerTable.Volume[t]);
    SendMixerValueToSoftSynth(p, status, 10, std::min<uint8_t>(Song.MixerTable.Pan[t], 127));
  }
}

namespace {

// The controllers, program and pitch wheel the tracks left on each soft-synth
// port and channel before the play position (255: not set).
struct TChasedChannel {
  uint8_t Controller[128];
  uint8_t Program;
  uint8_t WheelLsb, WheelMsb;
};
TChasedChannel g_chased[17][16];  // ports 17..32

void RecordChased(int port, uint8_t ch, const EvRec* e) {
  if (port < 17 || port > 32) return;
  TChasedChannel& c = g_chased[port - 17][ch & 0x0F];
  switch (e->EventType & 0xF0) {
    case 0xB0: c.Controller[e->ByteB & 0x7F] = e->ByteC & 0x7F; break;
    case 0xC0: c.Program = e->ByteB & 0x7F; break;
    case 0xE0: c.WheelLsb = e->ByteB & 0x7F; c.WheelMsb = e->ByteC & 0x7F; break;
    default: break;
  }
}

bool SpecialController(int c) { return (c >= 84 && c <= 89) || c == 102; }

// Walks the tracks up to their chased cursors and sends what they left set.
void ChaseControllersIntoSynths() {
  std::memset(g_chased, 255, sizeof(g_chased));
  for (int t = 1; t <= kSongTrackCount; ++t) {
    const int port = GetSoftSynthPort(t);
    if (Song.TrackVars->TrackType[t] != 1 || !Song.TrackEventHeads[t] || Song.TrackVars->PlayState[t] == 0 || port <= 16) continue;
    const uint8_t forced = Song.TrackVars->Channel[t];
    if (Song.TrackVars->Patch[t] >= 0 && port >= 17) g_chased[port - 17][SynthChannel(t)].Program = static_cast<uint8_t>(Song.TrackVars->Patch[t]);
    // Up to the cursor the chase left (the whole track when it has played out).
    for (EvPntr e = Song.TrackEventHeads[t]; e && e != SynthCursor[t]; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
      if (e->EventType < 0x80 || e->EventType >= 0xF0) continue;
      const uint8_t ch = forced >= 1 && forced <= 16 ? static_cast<uint8_t>(forced - 1) : e->EventType & 0x0F;
      RecordChased(port, ch, e);
    }
  }
  const bool skipSpecial = Ini.DisableSpecialControllers == 1;
  for (int port = 17; port <= 32; ++port) {
    if (!LoadedSynthPort(port)) continue;
    const auto p = static_cast<uint8_t>(port);
    for (uint32_t ch = 0; ch < 16; ++ch) {
      const TChasedChannel& c = g_chased[port - 17][ch];
      for (int n = 0; n < 128; ++n) {
        const uint8_t v = c.Controller[n];
        if (v == 255 || (skipSpecial && SpecialController(n))) continue;
        SendShortToSoftSynth(p, static_cast<uint8_t>(0xB0 | ch), static_cast<uint8_t>(n), 2, MasterScaled(static_cast<uint8_t>(n), v));
      }
      if (c.Program != 255) SendShortToSoftSynth(p, static_cast<uint8_t>(0xC0 | ch), c.Program, 1, 0);
      if (c.WheelLsb != 255) SendShortToSoftSynth(p, static_cast<uint8_t>(0xE0 | ch), c.WheelLsb, 2, c.WheelMsb);
    }
  }
}

}  // namespace

void ChaseSoftSynthControllers() {
  if (!Song.TrackVars || !AnySoftSynthPortLoaded()) return;
  // The gain envelopes the chase and the first blocks read are built before
  // them (the engine's copy is handed over again while it is stopped).
  if (GainNodesOn() && SoftSynthScheduleHooks.AssignGainNodes && Song.Switches && !Song.Switches->ClockRunning.load())
    SoftSynthScheduleHooks.AssignGainNodes();
  const int32_t tick = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;
  ChaseSoftSynthCursors(tick);
  SendAllPatchesToSoftSynths();
  SendAllMixerValuesToSoftSynths();
  if (tick != 0 && Song.Switches && Song.Switches->ChaseControllers.load()) ChaseControllersIntoSynths();
}

void ClearPendingSynthEvents() {
  PendingUsed.fill(false);
  PendingHead = PendingTail = -1;
  PendingNodes = 0;
  BlockEndTick = -1;
  BlockEndSample = -1;
  NextClickTick = NextClickOffTick = kNever;
}

int32_t PendingCount() { return PendingNodes; }

void FlushPendingSynthEvents(bool immediate, int32_t ms) {
  if (!AnySoftSynthPortLoaded()) {
    ClearPendingSynthEvents();
    return;
  }
  while (PendingHead >= 0) {
    const TPendingNode& p = PendingPool[PendingHead];
    const uint32_t msg = p.Status | (uint32_t(p.Note) << 8);
    if (p.Port >= 17 && p.Port <= 32) {
      if (immediate) Send(p.Port, ms, msg);
      else if (SoftSynthScheduleHooks.SendToSoftSynthSorted)
        SoftSynthScheduleHooks.SendToSoftSynthSorted(p.Port, kNever, msg);
    }
    DropFirstPending();
  }
  ClearPendingSynthEvents();
}

namespace {

// The meter in force at a tick, read from the meter list without moving any
// of its cursors: its start, its beat in ticks (0 for a broken record) and
// its beats per bar.
struct TMeterAt {
  int32_t Time = 0;
  int32_t Beat = 0;
  int32_t Numerator = 0;
};
TMeterAt MeterAt(int32_t tick) {
  const MeterRec* m = MeterHead;
  if (!m || !Song.TempoVars) return {};
  while (m->next && m->next->Time <= tick) m = m->next;
  const int32_t beat = m->Denominator > 0 ? static_cast<int32_t>(4.0 / m->Denominator * Song.TempoVars->PPQ) : 0;
  return {m->Time, beat, m->Numerator};
}

// The start of the bar k bars after the bar holding tick, under the meter in
// force at tick (bars counted from that meter's own start, as the engine
// counts them for its track loops).
int64_t SynthBarStart(int32_t tick, int k) {
  const TMeterAt m = MeterAt(tick);
  const int64_t bar = static_cast<int64_t>(m.Beat) * m.Numerator;
  if (bar <= 0) return tick;
  return m.Time + ((tick - m.Time) / bar + k) * bar;
}

// One pass of a looping track: whole bars from the bar of its first event
// through the bar of its last; 0 for a track that does not loop.
int32_t SynthLoopLength(int t) {
  if (Song.TrackVars->LoopCount[t] == 0 || !Song.TrackEventHeads[t] || !Song.TrackEventTails[t]) return 0;
  const int64_t len = SynthBarStart(Song.TrackEventTails[t]->TimeStamp, 1) - SynthBarStart(Song.TrackEventHeads[t]->TimeStamp, 0);
  return len > 0 && len < kNever ? static_cast<int32_t>(len) : 0;
}

// The loop pass of track t that a tick falls in, counting passes from the
// stream's first tick, and the tick within that pass (the tick itself past
// the last pass or for a track that does not loop).
void PassAt(int t, int32_t firstTick, int32_t tick, int32_t& pass, int32_t& within) {
  pass = 0;
  within = tick;
  if (SynthLoopLen[t] <= 0 || tick < firstTick) return;
  const int64_t p = (int64_t(tick) - firstTick) / SynthLoopLen[t];
  pass = static_cast<int32_t>(std::min<int64_t>(p, 65536));
  if (p <= Song.TrackVars->LoopCount[t]) within = static_cast<int32_t>(tick - p * SynthLoopLen[t]);
}

// Cursors of the tracks on soft synths and of their gain envelopes at a tick.
void ChaseSoftSynthCursors(int32_t tick) {
  const int last = std::min<int>(Song.TrackVars->LastUsedTrack, kSongTrackCount);
  const bool gains = GainNodesOn();
  for (int t = 1; t <= kSongTrackCount; ++t) {
    SynthCursor[t] = nullptr;
    SynthRepeat[t] = SynthLoopLen[t] = GainIndex[t] = GainPass[t] = GainLastBefore[t] = 0;
    EvPntr first = Song.TrackEventHeads[t];
    if (t > last || Song.TrackVars->TrackType[t] != 1 || Song.TrackVars->EventCount[t] <= 0 || !first || GetSoftSynthPort(t) <= 16)
      continue;
    SynthLoopLen[t] = SynthLoopLength(t);
    int32_t from = tick;
    PassAt(t, first->TimeStamp, tick, SynthRepeat[t], from);
    EvPntr e = first;
    while (e && e->TimeStamp < from) e = e == Song.TrackEventTails[t] ? nullptr : e->next;
    if (!e && SynthLoopLen[t] > 0 && SynthRepeat[t] < Song.TrackVars->LoopCount[t]) {
      ++SynthRepeat[t];
      e = first;
    }
    SynthCursor[t] = e;
    // The gain envelope: the same pass rule from its first point.
    const int32_t n = GainCount(t);
    if (!gains || n < 1) continue;
    const auto& a = GainNodeArrays[t];
    int32_t gainFrom = tick;
    PassAt(t, a[1].TimeStamp, tick, GainPass[t], gainFrom);
    const auto at = std::lower_bound(a.begin() + 1, a.begin() + 1 + n, gainFrom,
                                     [](const GainNodeElement& g, int32_t k) { return g.TimeStamp < k; });
    const auto i = static_cast<int32_t>(at - a.begin());
    GainLastBefore[t] = i - 1;
    if (i <= n) {
      GainIndex[t] = i;
    } else if (SynthLoopLen[t] > 0 && GainPass[t] < Song.TrackVars->LoopCount[t]) {
      ++GainPass[t];
      GainIndex[t] = 1;
    }
  }
}

int32_t Shifted(int32_t tick, int t, int32_t pass) {
  return static_cast<int32_t>(std::min<int64_t>(kNever - 1, int64_t(tick) + int64_t(pass) * SynthLoopLen[t]));
}

// The tick at which the track's cursor event (gain point) sounds in its pass.
int32_t DueTick(int t) { return Shifted(SynthCursor[t]->TimeStamp, t, SynthRepeat[t]); }
int32_t GainDueTick(int t) { return Shifted(GainNodeArrays[t][GainIndex[t]].TimeStamp, t, GainPass[t]); }

// Moves a gain stream on; after its last point a looping track's next pass
// starts from its first point while passes are left.
void AdvanceGainCursor(int t) {
  if (GainIndex[t] < GainCount(t)) {
    ++GainIndex[t];
  } else if (SynthLoopLen[t] > 0 && GainPass[t] < Song.TrackVars->LoopCount[t]) {
    ++GainPass[t];
    GainIndex[t] = 1;
  } else {
    GainIndex[t] = 0;
  }
}

// Moves a track's cursor on; at its last event a looping track starts its
// next pass while passes are left.
void AdvanceSynthCursor(int t) {
  EvPntr e = SynthCursor[t];
  if (e != Song.TrackEventTails[t] && e->next) {
    SynthCursor[t] = e->next;
  } else if (SynthLoopLen[t] > 0 && SynthRepeat[t] < Song.TrackVars->LoopCount[t]) {
    ++SynthRepeat[t];
    SynthCursor[t] = Song.TrackEventHeads[t];
  } else {
    SynthCursor[t] = nullptr;
  }
}

// The first click of a run (or after a jump), on the first beat at or after
// the block's start tick; none unless the metronome sounds on a soft synth
// in this run.
void SetUpSoftSynthClicks(int32_t startTick) {
  NextClickTick = NextClickOffTick = kNever;
  if (!Song.Switches || !MetroRec || !Song.Switches->MetronomeOn.load()) return;
  const int port = GetMetronomePort();
  if (port < 17 || port > 32 || !IsSoftSynthPortLoaded || !IsSoftSynthPortLoaded(static_cast<uint8_t>(port))) return;
  const bool recording = Song.Switches->Recording.load();
  // While a play start runs (its first blocks are mixed before the clock
  // starts) or once the clock runs.
  const bool playing = Song.Switches->ClockRunning.load() || Song.BeginPlaybackBusy || Song.StartPlaybackBusy;
  if (!((MetroRec->OnRecord && recording) || (MetroRec->OnPlay && playing))) return;
  if (Song.Switches->MetronomeOffAfterCountIn.load() && (recording || Song.Switches->AllowCountIn.load()) && CountInBars() > 0)
    return;
  const TMeterAt m = MeterAt(startTick);
  const int32_t beat = std::max<int32_t>(1, m.Beat);
  int64_t click = m.Time + int64_t(startTick - m.Time) / beat * beat;
  if (click < startTick) click += beat;
  NextClickTick = static_cast<int32_t>(std::min<int64_t>(click, kNever - 1));
  NextClickOffTick = static_cast<int32_t>(std::min<int64_t>(click + MetroRec->Length, kNever - 1));
}

// Sends the click or click end due first and moves it on by a beat.
void SendDueClick() {
  const bool start = NextClickTick <= NextClickOffTick;
  int32_t& due = start ? NextClickTick : NextClickOffTick;
  const TMeterAt m = MeterAt(due);
  const int32_t beat = std::max<int32_t>(1, m.Beat);
  if (start) ClickBeat = static_cast<int>((due - m.Time) / beat % std::max<int32_t>(1, m.Numerator)) + 1;
  SendMetronomeClickToSoftSynth(Ms(due), start ? 127 : 0, ClickBeat);
  due = static_cast<int32_t>(std::min<int64_t>(int64_t(due) + beat, kNever));
}

}  // namespace

void SendMetronomeClickToSoftSynth(int32_t ms, uint8_t velocity, int beat) {
  if (!MetroRec || !MetroRec2) return;
  const int port = GetMetronomePort();
  if (port < 17 || port > 32) return;
  const int count = MetroRec2->ThreeBeatPattern ? 3 : 4;
  if (MetroRec2->RepeatPattern && beat > count) {
    beat %= count;
    if (beat == 0) beat = count;
  }
  beat = std::clamp(beat, 1, 4);
  const uint8_t v = velocity == 127 ? MetroRec2->BeatVelocity[beat] : velocity;
  Send(port, ms, MetroRec->Status | (uint32_t(MetroRec2->BeatNote[beat] & 0x7F) << 8) | (uint32_t(v & 0x7F) << 16));
}

void ScheduleSynthMidiForBlock(int64_t startSample, int64_t endSample, int64_t offsetSamples) {
  ScheduleSynthMidiForSpan(startSample, endSample, offsetSamples, false);
}

void ScheduleSynthMidiForSpan(int64_t startSample, int64_t endSample, int64_t offsetSamples, bool beforeJump) {
  if (!Song.TrackVars || !AnySoftSynthPortLoaded()) return;
  // The offset is a span of samples (the jumps the stream has made), not a
  // song position: milliseconds at the song's rate.
  const int32_t msOffset = offsetSamples < 0 || SongSampleRate <= 0
                               ? 0
                               : static_cast<int32_t>(std::llround(offsetSamples * 1000.0 / SongSampleRate));
  int32_t startTick = SampleToTick(startSample);
  // A block that continues the previous one starts after its end tick.
  const bool continues = startSample >= 1 && BlockEndTick != -1 && startSample == BlockEndSample + 1;
  if (continues && startTick >= BlockEndTick + 2) startTick = BlockEndTick + 1;
  if (startSample >= 1 && startTick == BlockEndTick) ++startTick;
  const int32_t endTick = beforeJump ? SampleToTick(endSample + 1) - 1 : SampleToTick(endSample);
  BlockEndTick = endTick;
  BlockEndSample = endSample;
  ChaseSoftSynthCursors(startTick);
  // The clicks start with the run and start again after a jump (a loop or
  // repeat going back).
  if (!continues) SetUpSoftSynthClicks(startTick);
  const bool SoloActive = AnySolo();
  const int last = std::min<int>(Song.TrackVars->LastUsedTrack, kSongTrackCount);
  for (;;) {
    // The next track event and the next gain point due, in time order across tracks.
    int best = 0, gainTrack = 0;
    int32_t due = kNever, gainDue = kNever;
    for (int t = 1; t <= last; ++t) {
      if (SynthCursor[t] && DueTick(t) < due) {
        due = DueTick(t);
        best = t;
      }
      if (GainIndex[t] > 0 && GainDueTick(t) < gainDue) {
        gainDue = GainDueTick(t);
        gainTrack = t;
      }
    }
    const int32_t offDue = PendingHead >= 0 ? PendingPool[PendingHead].Time : kNever;
    const int32_t clickDue = Song.Switches && Song.Switches->MetronomeOn.load() ? std::min(NextClickTick, NextClickOffTick) : kNever;
    // The earliest within the block; at one tick a gain point goes first,
    // then note-offs, the track event and the click.
    if (gainDue <= endTick && gainDue <= offDue && gainDue <= due && gainDue <= clickDue) {
      const int t = gainTrack;
      const uint8_t level = GainNodeArrays[t][GainIndex[t]].Level;
      const uint8_t ch = Song.TrackVars->Channel[t] >= 1 && Song.TrackVars->Channel[t] <= 16 ? Song.TrackVars->Channel[t] - 1 : 0;
      Send(GetSoftSynthPort(t), Ms(gainDue) + msOffset,
           (0xB0u | ch) | (11u << 8) | (uint32_t(std::min(127, 2 * level)) << 16));
      AdvanceGainCursor(t);
      continue;
    }
    if (offDue <= endTick && offDue <= due && offDue <= clickDue) {
      SendPendingNoteOff(PendingHead, msOffset);
      DropFirstPending();
      continue;
    }
    if (due > endTick) {
      if (clickDue > endTick) break;
      SendDueClick();
      continue;
    }
    if (clickDue < due) {
      SendDueClick();
      continue;
    }
    EvPntr e = SynthCursor[best];
    AdvanceSynthCursor(best);
    if (e->EventType < 0x80 || e->EventType >= 0xF0) continue;
    if (!ShouldSendToSoftSynth(e, best, SoloActive)) continue;
    const int port = GetSoftSynthPort(best);
    uint8_t status = e->EventType;
    if (Song.TrackVars->Channel[best] != 0) status = static_cast<uint8_t>((status & 0xF0) | ((Song.TrackVars->Channel[best] - 1) & 0x0F));
    uint8_t b = e->ByteB, c = e->ByteC;
    const int kind = status & 0xF0;
    if (kind == 0x90 || kind == 0x80) b = static_cast<uint8_t>(std::clamp(b + Song.TrackVars->Transpose[best], 0, 127));
    if (kind == 0x90 && c != 0) c = static_cast<uint8_t>(std::clamp(c + Song.TrackVars->VelocityOffset[best], 1, 127));
    uint32_t msg = status | (uint32_t(b) << 8);
    if (kind != 0xC0 && kind != 0xD0) msg |= uint32_t(c) << 16;
    Send(port, Ms(due) + msOffset, msg);
    if (kind == 0x90 && c != 0) QueuePendingNoteOff(status, b, due + e->Dur, best, port, msOffset);
  }
}

int32_t GetLongestLoopedTrackLength() {
  if (!Song.TrackVars) return 0;
  int64_t longest = 0;
  for (int t = 1; t <= 48; ++t) {
    const int32_t len = SynthLoopLength(t);
    if (len <= 0) continue;
    // The looped track ends after its last pass, counted from its first bar.
    const int64_t end = SynthBarStart(Song.TrackEventHeads[t]->TimeStamp, 0) + int64_t(len) * (Song.TrackVars->LoopCount[t] + 1);
    longest = std::max(longest, end);
  }
  return static_cast<int32_t>(std::min<int64_t>(longest, kNever - 1));
}

bool SoftSynthSongDone(int32_t tick) {
  // While recording the clock runs on past the end, and MIDI thru to the
  // synths must still be heard.
  if (!Song.TimeVars || PendingCount() > 0 || (Song.Switches && Song.Switches->Recording.load())) return false;
  return tick >= Song.TimeVars->EndTick && tick >= GetLongestLoopedTrackLength();
}

}  // namespace vx
