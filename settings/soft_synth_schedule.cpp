#include "settings/soft_synth_schedule.h"

#include <algorithm>
#include <array>

#include "core/shared_globals.h"
#include "core/shared_records.h"
#include "core/meter_map.h"
#include "settings/master_tuning.h"

namespace vx {

TSoftSynthScheduleHooks SoftSynthScheduleHooks;
void (*ResetPluginHostToDefault)() = nullptr;

namespace {

struct TPendingNode {
  int16_t Later = -1, Earlier = -1;
  uint8_t Status = 0, Note = 0, Port = 0;
  int32_t Time = 0;
  int32_t Track = 0;
};

std::array<TPendingNode, kPendingPoolSize> g_nodes;
std::array<bool, kPendingPoolSize> g_used{};
int g_head = -1, g_tail = -1, g_count = 0;
int32_t g_blockEndTick = -1;
int64_t g_blockEndSample = -1;
EvPntr g_cursor[kSongTrackCount + 1];
// Per track in the block being scheduled: the loop pass the cursor is in and
// the length of one pass (0: the track does not loop).
int32_t g_pass[kSongTrackCount + 1];
int32_t g_loopLen[kSongTrackCount + 1];

constexpr int32_t kNever = 2147483647;

int32_t Ms(int32_t tick) { return SoftSynthScheduleHooks.TickToMs ? SoftSynthScheduleHooks.TickToMs(tick) : 0; }

void Send(int port, int32_t ms, uint32_t msg) {
  if (SoftSynthScheduleHooks.SendToSoftSynth) SoftSynthScheduleHooks.SendToSoftSynth(port, ms, msg);
}

void DropFirstPending() {
  if (g_head < 0) return;
  const int n = g_head;
  g_head = g_nodes[n].Later;
  if (g_head >= 0) g_nodes[g_head].Earlier = -1;
  else g_tail = -1;
  g_used[n] = false;
  --g_count;
}

void SendPendingNoteOff(int n, int32_t msOffset) {
  const TPendingNode& p = g_nodes[n];
  Send(p.Port, Ms(p.Time) + msOffset, p.Status | (uint32_t(p.Note) << 8));
}

// A full pool never loses a note-off: the earliest pending one is sent at
// once to make room.
void QueuePendingNoteOff(uint8_t status, uint8_t note, int32_t time, int track, int port, int32_t msOffset) {
  int n = -1;
  for (int i = 0; i < kPendingPoolSize; ++i)
    if (!g_used[i]) {
      n = i;
      break;
    }
  if (n < 0) {
    SendPendingNoteOff(g_head, msOffset);
    DropFirstPending();
    return QueuePendingNoteOff(status, note, time, track, port, msOffset);
  }
  g_used[n] = true;
  ++g_count;
  TPendingNode& node = g_nodes[n];
  node = TPendingNode{-1, -1, status, note, static_cast<uint8_t>(port), time, track};
  if (g_head < 0) {
    g_head = g_tail = n;
  } else if (time < g_nodes[g_head].Time) {
    node.Later = static_cast<int16_t>(g_head);
    g_nodes[g_head].Earlier = static_cast<int16_t>(n);
    g_head = n;
  } else {
    // After the latest node whose time is not later: equal times keep order.
    int at = g_tail;
    while (g_nodes[at].Time > time) at = g_nodes[at].Earlier;
    node.Earlier = static_cast<int16_t>(at);
    node.Later = g_nodes[at].Later;
    if (node.Later >= 0) g_nodes[node.Later].Earlier = static_cast<int16_t>(n);
    else g_tail = n;
    g_nodes[at].Later = static_cast<int16_t>(n);
  }
}

bool ShouldSendToSoftSynth(const EvRec* e, int track, bool soloActive) {
  if (!TrackVars || TrackVars->PlayState[track] != 2) return false;
  if (soloActive && !TrackVars->Solo[track]) return false;
  if (TrackVars->TrackType[track] != 1) return false;
  switch (e->EventType & 0xF0) {
    case 0x80: case 0x90: case 0xA0: case 0xC0: case 0xE0: return true;
    case 0xB0: return e->ByteB < 84 || e->ByteB > 88;
    default: return false;
  }
}

bool AnySolo() {
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (TrackVars->Solo[t]) return true;
  return false;
}

}  // namespace

int GetSoftSynthPort(int track) {
  if (!TrackVars || track < 1 || track > kSongTrackCount) return 0;
  const int port = TrackVars->Port[track];
  if (port >= 17 && port <= 32) return port;
  if (Switches && Switches->RouteToSoftSynth.load() && IsSoftSynthPortLoaded && IsSoftSynthPortLoaded(32)) return 32;
  return 0;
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

void SendTrackPatchToSoftSynth(int track, int program) {
  const int port = GetSoftSynthPort(track);
  if (port == 0 || !TrackVars) return;
  uint8_t ch = 0;
  if (TrackVars->Channel[track] != 0) ch = static_cast<uint8_t>(TrackVars->Channel[track] - 1);
  else if (TrackEventHeads[track]) ch = TrackEventHeads[track]->EventType & 0x0F;
  const uint8_t msb = TrackVars->BankMSB[track], lsb = TrackVars->BankLSB[track];
  if (msb != 255 || lsb != 255) {
    Send(port, 0, (0xB0u | ch) | (msb == 255 ? 0u : uint32_t(msb) << 16));
    Send(port, 0, (0xB0u | ch) | (32u << 8) | (lsb == 255 ? 0u : uint32_t(lsb) << 16));
  }
  if (program >= 0) Send(port, 0, (0xC0u | ch) | (uint32_t(program & 0x7F) << 8));
}

void SendAllPatchesToSoftSynths() {
  if (!TrackVars) return;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (TrackVars->EventCount[t] > 0 && TrackVars->Patch[t] >= 0 && GetSoftSynthPort(t) > 16)
      SendTrackPatchToSoftSynth(t, TrackVars->Patch[t]);
}

void ChaseSoftSynthControllers() {
  if (!AnySoftSynthPortLoaded()) return;
  SendAllPatchesToSoftSynths();
}

void ClearPendingSynthEvents() {
  g_used.fill(false);
  g_head = g_tail = -1;
  g_count = 0;
  g_blockEndTick = -1;
  g_blockEndSample = -1;
}

int32_t PendingCount() { return g_count; }

void FlushPendingSynthEvents(bool immediate, int32_t ms) {
  if (!AnySoftSynthPortLoaded()) {
    ClearPendingSynthEvents();
    return;
  }
  while (g_head >= 0) {
    const TPendingNode& p = g_nodes[g_head];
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

// The start of the bar k bars after the bar holding tick, under the meter in
// force at tick (bars counted from that meter's own start, as the engine
// counts them for its track loops). Reads the meter list without moving any
// of its cursors.
int64_t SynthBarStart(int32_t tick, int k) {
  const MeterRec* m = MeterHead;
  if (!m || !TempoVars) return tick;
  while (m->next && m->next->Time <= tick) m = m->next;
  const int32_t beat = m->Denominator > 0 ? static_cast<int32_t>(4.0 / m->Denominator * TempoVars->PPQ) : 0;
  const int64_t bar = static_cast<int64_t>(beat) * m->Numerator;
  if (bar <= 0) return tick;
  return m->Time + ((tick - m->Time) / bar + k) * bar;
}

// One pass of a looping track: whole bars from the bar of its first event
// through the bar of its last; 0 for a track that does not loop.
int32_t SynthLoopLength(int t) {
  if (TrackVars->LoopCount[t] == 0 || !TrackEventHeads[t] || !TrackEventTails[t]) return 0;
  const int64_t len = SynthBarStart(TrackEventTails[t]->TimeStamp, 1) - SynthBarStart(TrackEventHeads[t]->TimeStamp, 0);
  return len > 0 && len < kNever ? static_cast<int32_t>(len) : 0;
}

// The tick at which the track's cursor event sounds in its pass.
int32_t DueTick(int t) {
  return static_cast<int32_t>(std::min<int64_t>(kNever - 1, int64_t(g_cursor[t]->TimeStamp) + int64_t(g_pass[t]) * g_loopLen[t]));
}

// Moves a track's cursor on; at its last event a looping track starts its
// next pass while passes are left.
void AdvanceSynthCursor(int t) {
  EvPntr e = g_cursor[t];
  if (e != TrackEventTails[t] && e->next) {
    g_cursor[t] = e->next;
  } else if (g_loopLen[t] > 0 && g_pass[t] < TrackVars->LoopCount[t]) {
    ++g_pass[t];
    g_cursor[t] = TrackEventHeads[t];
  } else {
    g_cursor[t] = nullptr;
  }
}

}  // namespace

void ScheduleSynthMidiForBlock(int64_t startSample, int64_t endSample, int64_t offsetSamples) {
  if (!TrackVars || !SoftSynthScheduleHooks.SampleToTick || !AnySoftSynthPortLoaded()) return;
  const int32_t msOffset = offsetSamples < 0 ? 0 : Ms(SoftSynthScheduleHooks.SampleToTick(offsetSamples));
  int32_t startTick = SoftSynthScheduleHooks.SampleToTick(startSample);
  // A block that continues the previous one starts after its end tick.
  if (g_blockEndTick != -1 && startSample == g_blockEndSample + 1 && startTick >= g_blockEndTick + 2)
    startTick = g_blockEndTick + 1;
  if (startTick == g_blockEndTick) ++startTick;
  const int32_t endTick = SoftSynthScheduleHooks.SampleToTick(endSample);
  g_blockEndTick = endTick;
  g_blockEndSample = endSample;
  const bool soloActive = AnySolo();
  const int last = std::min<int>(TrackVars->LastUsedTrack, kSongTrackCount);
  for (int t = 1; t <= kSongTrackCount; ++t) {
    g_cursor[t] = nullptr;
    if (t > last || TrackVars->TrackType[t] != 1 || TrackVars->EventCount[t] <= 0 || GetSoftSynthPort(t) <= 16)
      continue;
    // A looping track: the pass the block starts in, and the block's start
    // within that pass.
    EvPntr first = TrackEventHeads[t];
    g_loopLen[t] = SynthLoopLength(t);
    g_pass[t] = 0;
    int32_t from = startTick;
    if (g_loopLen[t] > 0 && first && startTick >= first->TimeStamp) {
      const int64_t pass = (int64_t(startTick) - first->TimeStamp) / g_loopLen[t];
      g_pass[t] = static_cast<int32_t>(std::min<int64_t>(pass, 65536));
      if (pass <= TrackVars->LoopCount[t]) from = static_cast<int32_t>(startTick - pass * g_loopLen[t]);
    }
    EvPntr e = first;
    while (e && e->TimeStamp < from) e = e == TrackEventTails[t] ? nullptr : e->next;
    if (!e && g_loopLen[t] > 0 && g_pass[t] < TrackVars->LoopCount[t]) {
      ++g_pass[t];
      e = first;
    }
    g_cursor[t] = e;
  }
  for (;;) {
    // The next track event due in this block, in time order across tracks.
    int best = 0;
    int32_t due = kNever;
    for (int t = 1; t <= last; ++t)
      if (g_cursor[t] && DueTick(t) < due) {
        due = DueTick(t);
        best = t;
      }
    const bool done = best == 0 || due > endTick;
    // Note-offs not later than the next event (or all left in the block).
    if (g_head >= 0 && g_nodes[g_head].Time <= endTick && (done || g_nodes[g_head].Time <= due)) {
      SendPendingNoteOff(g_head, msOffset);
      DropFirstPending();
      continue;
    }
    if (done) break;
    EvPntr e = g_cursor[best];
    AdvanceSynthCursor(best);
    if (e->EventType < 0x80 || e->EventType >= 0xF0) continue;
    if (!ShouldSendToSoftSynth(e, best, soloActive)) continue;
    const int port = GetSoftSynthPort(best);
    uint8_t status = e->EventType;
    if (TrackVars->Channel[best] != 0) status = static_cast<uint8_t>((status & 0xF0) | ((TrackVars->Channel[best] - 1) & 0x0F));
    uint8_t b = e->ByteB, c = e->ByteC;
    const int kind = status & 0xF0;
    if (kind == 0x90 || kind == 0x80) b = static_cast<uint8_t>(std::clamp(b + TrackVars->Transpose[best], 0, 127));
    if (kind == 0x90 && c != 0) c = static_cast<uint8_t>(std::clamp(c + TrackVars->VelocityOffset[best], 1, 127));
    uint32_t msg = status | (uint32_t(b) << 8);
    if (kind != 0xC0 && kind != 0xD0) msg |= uint32_t(c) << 16;
    Send(port, Ms(due) + msOffset, msg);
    if (kind == 0x90 && c != 0) QueuePendingNoteOff(status, b, due + e->Dur, best, port, msOffset);
  }
}

int32_t GetLongestLoopedTrackLength() {
  if (!TrackVars) return 0;
  int64_t longest = 0;
  for (int t = 1; t <= 48; ++t) {
    const int32_t len = SynthLoopLength(t);
    if (len <= 0) continue;
    // The looped track ends after its last pass, counted from its first bar.
    const int64_t end = SynthBarStart(TrackEventHeads[t]->TimeStamp, 0) + int64_t(len) * (TrackVars->LoopCount[t] + 1);
    longest = std::max(longest, end);
  }
  return static_cast<int32_t>(std::min<int64_t>(longest, kNever - 1));
}

bool SoftSynthSongDone(int32_t tick) {
  // While recording the clock runs on past the end, and MIDI thru to the
  // synths must still be heard.
  if (!TimeVars || PendingCount() > 0 || (Switches && Switches->Recording.load())) return false;
  return tick >= TimeVars->EndTick && tick >= GetLongestLoopedTrackLength();
}

}  // namespace vx
