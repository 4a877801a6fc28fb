// The controller chase at play start and the wave-position sampling that
// lets the audio side re-base the MIDI clock.
#include <algorithm>
#include <cstring>

#include "core/time_rounding.h"
#include "engine/engine_state.h"
#include "platform/devices/audio.h"
#include "platform/error_box.h"

namespace vx::engine {

// Sends, per port and channel, the latest controller values, program and
// pitch wheel found from each track's start up to its play cursor.
void ChaseControllersAtStart() {
  // At tick 0 nothing precedes the play position, so there is nothing to chase.
  if (!Tracks || !Time || Time->CurrentTick.load() == 0) return;
  ShowSystemWaitCursor(true);
  // Static storage keeps some 135 KB (33 * 128 * 16 two-byte values) off the stack. The tables are
  // shared between calls, so two chases must not overlap.
  static int16_t ctl[33][128][16];
  static int16_t prog[17][16];
  static int32_t wheel[17][16];
  // Filling every byte with 0xFF makes each 16-bit entry -1, which marks a value that was not
  // found and must not be sent.
  std::memset(ctl, 0xFF, sizeof(ctl));
  std::memset(prog, 0xFF, sizeof(prog));
  for (auto& p : wheel)
    for (auto& w : p) w = -1;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    const TTrackPlay& tp = EngineVars.TrackPlay[t];
    if (!tp.First || Tracks->PlayState[t] == 0 || Tracks->TrackType[t] != 1) continue;
    int port = Tracks->Port[t];
    // Ports up to 16 that lie beyond the available outputs fold onto the last one: with 4 outputs,
    // a track on port 9 is chased on port 4.
    if (port >= 1 && port <= 16 && port > OutPortCount() && OutPortCount() > 0) port = OutPortCount();
    if (port < 1 || port > 32) continue;
    const int fixed = Tracks->Channel[t];
    // A fixed channel is stored as 1 to 16 and 0 means the events carry their own. For the track's
    // patch that channel comes from the first event, so a status of 0x93 gives channel index 3.
    const int firstCh = fixed ? fixed - 1 : (tp.First->EventType >= 0x80 && tp.First->EventType < 0xF0 ? tp.First->EventType & 15 : 0);
    // The patch goes in before the walk, so a program change found among the track's events
    // overrides it.
    if (Tracks->Patch[t] >= 0 && port <= 16) prog[port][firstCh] = Tracks->Patch[t];
    // Later events overwrite earlier ones, leaving the latest value per track. Where tracks share
    // a port and channel, the higher-numbered track wins, whatever the event times.
    for (EvRec* e = tp.First; e; e = e->next) {
      const uint8_t type = e->EventType;
      if (type >= 0x80 && type < 0xF0) {
        const int ch = fixed ? fixed - 1 : (type & 15);
        switch (type & 0xF0) {
          case 0xB0:
            // Values above 127 are notation markers that are never sent.
            if (e->ByteC <= 127 && e->ByteB <= 127) ctl[port][e->ByteB][ch] = e->ByteC;
            break;
          case 0xC0: if (port <= 16) prog[port][ch] = e->ByteB; break;
          // The two data bytes are packed as low and high byte: 0 and 64 become 16384, and the
          // send below splits them into 0 and 64 again.
          case 0xE0: if (port <= 16) wheel[port][ch] = e->ByteB | (e->ByteC << 8); break;
        }
      }
      // The test comes after the event is handled, so the event at the cursor is included in the
      // chase.
      if (e == tp.Cursor || e == tp.Last) break;
    }
  }
  for (int p = 1; p <= 16; ++p)
    for (int ch = 0; ch < 16; ++ch) {
      // Controllers go out in ascending order and ahead of the program change, so bank select
      // (controllers 0 and 32) reaches the device before the program it applies to.
      for (int c = 0; c < 128; ++c) {
        if (ctl[p][c][ch] < 0) continue;
        if (c >= 84 && c <= 88 && !EngineVars.SpecialControllers.load()) continue;
        SendMixerMessage(static_cast<uint8_t>(p), static_cast<uint8_t>(0xB0 | ch), static_cast<uint8_t>(c),
                         static_cast<uint8_t>(ctl[p][c][ch]), 2);
        // The channel is packed as 1 to 16 below the port: port 2 with channel index 3 gives 516.
        // Controller 7 at value 100 gives 6553607, with the value in the upper half.
        Notify(kNotifyController, (p << 8) + ch + 1, (ctl[p][c][ch] << 16) + c);
        LastStatus[p].store(static_cast<uint8_t>(0xB0 | ch));
      }
      if (prog[p][ch] >= 0) {
        SendOut(static_cast<uint8_t>(p), static_cast<uint8_t>(0xC0 | ch), prog[p][ch], 0, 1);
        LastStatus[p].store(static_cast<uint8_t>(0xC0 | ch));
      }
      if (wheel[p][ch] >= 0) {
        SendOut(static_cast<uint8_t>(p), static_cast<uint8_t>(0xE0 | ch), wheel[p][ch] & 0xFF, wheel[p][ch] >> 8, 2);
        LastStatus[p].store(static_cast<uint8_t>(0xE0 | ch));
      }
      // The arrow comes back once the first port's values are on their way.
      if (p == 1 && ch == 15) ShowSystemWaitCursor(false);
    }
}

}  // namespace vx::engine

using namespace vx;
using namespace vx::engine;

extern "C" {

VXSEQ_EXPORT void PassAudioPortHandles(uint32_t WaveIn, uint32_t WaveOut) {
  EngineVars.WaveInHandle = WaveIn;
  EngineVars.WaveOutHandle = WaveOut;
  // Zero matches no position that GetDMAInfo accepts, so the first non-zero one from the new
  // device is taken as fresh.
  EngineVars.WaveOutPos = 0;
  EngineVars.WaveOutTime = 0;
}

// Samples the registered wave devices' byte positions. A sample whose two
// position calls together took over 10 ms is dropped.
VXSEQ_EXPORT void GetDMAInfo() {
  const bool outSet = EngineVars.WaveOutHandle != 0 && Tracks && AudioPlayingFlag(*Tracks);
  const bool inSet = EngineVars.WaveInHandle != 0;
  if (!outSet && !inSet) return;
  MMTIME out, in;
  out.wType = TIME_BYTES;
  in.wType = TIME_BYTES;
  const uint32_t t0 = timeGetTime();
  const bool outOk = outSet && waveOutGetPosition(EngineVars.WaveOutHandle, &out, sizeof out) == MMSYSERR_NOERROR;
  const bool inOk = inSet && waveInGetPosition(EngineVars.WaveInHandle, &in, sizeof in) == MMSYSERR_NOERROR;
  const uint32_t t1 = timeGetTime();
  // The unsigned difference stays right when timeGetTime wraps round to 0.
  if (t1 - t0 > 10) return;
  const int32_t outPos = static_cast<int32_t>(out.cb), inPos = static_cast<int32_t>(in.cb);
  // A driver may answer in another format than the one asked for, hence the second check of wType.
  // An unchanged position keeps its old time, so the stored pair tells when the position was last
  // seen to move.
  if (outOk && out.wType == TIME_BYTES && outPos != 0 && outPos != EngineVars.WaveOutPos) {
    EngineVars.WaveOutPos = outPos;
    EngineVars.WaveOutTime = static_cast<int32_t>(t1);
  }
  if (inOk && in.wType == TIME_BYTES && inPos != 0 && inPos != EngineVars.WaveInPos) {
    EngineVars.WaveInPos = inPos;
    EngineVars.WaveInTime = static_cast<int32_t>(t1);
  }
  if (outOk && inOk && EngineVars.Sw && EngineVars.Sw->Recording) {
    // Every sample with both positions counts, moved or not: output at 5000 and input at 4200 adds
    // 800 to the sum.
    EngineVars.WaveDiff += static_cast<int64_t>(outPos) - inPos;
    ++EngineVars.WaveDiffCount;
  }
}

VXSEQ_EXPORT void GetAudioPositionData(int32_t* Position, int32_t* Time_) {
  if (Position) *Position = EngineVars.WaveOutPos;
  if (Time_) *Time_ = EngineVars.WaveOutTime;
}

VXSEQ_EXPORT void GetAudioInPositionData(int32_t* Position, int32_t* Time_) {
  if (Position) *Position = EngineVars.WaveInPos;
  if (Time_) *Time_ = EngineVars.WaveInTime;
}

// Returns the running sum, not the mean; the caller divides by Count, which is 0 until a sample
// has been taken while recording.
VXSEQ_EXPORT int64_t AudioIODifference(int32_t* Count) {
  if (Count) *Count = EngineVars.WaveDiffCount;
  return EngineVars.WaveDiff;
}

}  // extern "C"
