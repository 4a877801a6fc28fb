// Everything the engine sends: the single send point, the output rings, the
// per-event send with channel, transposition, velocity and master levels,
// controller sweeps, patches, note ends and system-exclusive buffers.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "core/time_rounding.h"
#include "engine/engine_state.h"
#include "platform/devices/midi.h"

namespace vx::engine {

namespace {

// Guards the capture ring's write index against two sending threads (a sweep
// on the caller's thread while the timer sends); held for a few stores.
std::atomic_flag CaptureLock = ATOMIC_FLAG_INIT;

// With CaptureLock held.
void WriteCaptureEntryLocked(TCaptureRing* buf, uint16_t port, uint32_t message) {
  // Valid slots run from 1 to 1000, so a write index of 1000 is followed by 1. One slot stays
  // free: the ring counts as full when the next index meets the read index, which limits it to 999
  // waiting entries.
  const uint16_t w = buf->WriteIndex.load(std::memory_order_relaxed);
  const uint16_t next = w >= 1000 ? 1 : static_cast<uint16_t>(w + 1);
  // An index outside 1 to 1000 is treated like a full ring: nothing is written, the index stays as
  // it is and only the drop counter moves.
  if (w < 1 || w > 1000 || next == buf->ReadIndex.load(std::memory_order_acquire)) {
    EngineVars.CaptureDropped.fetch_add(1, std::memory_order_relaxed);
  } else {
    buf->Entries[w].Port = port;
    buf->Entries[w].Message = static_cast<int32_t>(message);
    // The release store comes after both fields are written, so a reader that loads the index with
    // acquire sees a complete entry. Moving it up would expose a half-written one.
    buf->WriteIndex.store(next, std::memory_order_release);
  }
}

// Takes the lock itself and then hands over to WriteCaptureEntryLocked. The flag is not recursive,
// so code that already holds CaptureLock must call the locked variant or it spins forever.
void WriteCaptureEntry(uint16_t port, uint32_t message) {
  TCaptureRing* buf = EngineVars.CaptureBuffer.load(std::memory_order_acquire);
  if (!buf) return;
  while (CaptureLock.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  WriteCaptureEntryLocked(buf, port, message);
  CaptureLock.clear(std::memory_order_release);
}

// The entry names the port of the handle among the hardware ports, 1 when
// it is none of them.
void AddToCapture(uint32_t handle, uint32_t message) {
  // An early exit that spares the port search when nothing is being captured. WriteCaptureEntry
  // loads the pointer again, since it may have changed in between.
  if (!EngineVars.CaptureBuffer.load(std::memory_order_acquire)) return;
  uint16_t port = 1;
  // The lowest matching port wins when two ports share a handle. The search ends at OutPortCount,
  // so with two hardware ports a handle held only by port 32 is logged as port 1.
  if (Ports)
    for (int p = 1; p <= std::min<int>(Ports->OutPortCount, 32); ++p)
      if (Ports->OutHandle[p] == handle) {
        port = static_cast<uint16_t>(p);
        break;
      }
  WriteCaptureEntry(port, message);
}

// Handle values 17 to 32 stand for software synth ports and go to the SoftSynthSend callback.
// SendShort passes every other non-zero handle to the MIDI driver.
bool IsSoftSynthHandle(uint32_t h) { return h >= 17 && h <= 32; }

int32_t Nearest(long double x) { return static_cast<int32_t>(RoundHalfEven(x)); }

// Scales volume, reverb and chorus by their master level, where 127 leaves the value as it is.
// With MasterVolume at 64, a controller 7 value of 100 becomes 64 / 127 * 100 = 50.4, sent as 50.
// Other controllers pass through unchanged.
uint8_t ScaleMaster(uint8_t controller, uint8_t value) {
  if (!EngineVars.Sw) return value;
  switch (controller) {
    case 7: return static_cast<uint8_t>(Nearest(EngineVars.Sw->MasterVolume.load() / 127.0L * value));
    case 91: return static_cast<uint8_t>(Nearest(EngineVars.Sw->MasterReverb.load() / 127.0L * value));
    case 93: return static_cast<uint8_t>(Nearest(EngineVars.Sw->MasterChorus.load() / 127.0L * value));
    default: return value;
  }
}

// Modulation, volume, pan, expression, reverb and chorus. SendMidiEvent uses this set to choose
// what it reports for tracks of type 2 and 3, and when a controller notification carries a port.
bool IsMixerController(uint8_t c) { return c == 1 || c == 7 || c == 10 || c == 11 || c == 91 || c == 93; }

// Note number after transposition; out-of-range results fold by octaves.
uint8_t TransposeNote(uint8_t note, int transpose) {
  const int n = note + transpose;
  if (n > 127) {
    int r = note;
    while (r + 12 <= 127) r += 12;
    return static_cast<uint8_t>(r);
  }
  if (n < 0) return static_cast<uint8_t>(note % 12);
  return static_cast<uint8_t>(n);
}

// The unsigned subtraction keeps the elapsed time right when timeGetTime wraps round to 0 during
// the wait.
void PollWait(uint32_t ms) {
  const uint32_t start = timeGetTime();
  while (timeGetTime() - start < ms) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace

int OutPortCount() { return Ports ? Ports->OutPortCount : 0; }

// Returns 0 for a port outside 1 to 32 or before Ports exists. Enqueue refuses handle 0 and
// SendShort ignores it, so callers may pass a bad port number on without a check.
uint32_t PortHandle(int port) {
  if (!Ports || port < 1 || port > 32) return 0;
  return Ports->OutHandle[port];
}

// Returns 0 on success, and also for handle 0 or a software synth without a callback, so callers
// do not retry what has nowhere to go. A non-zero result is the driver's or the callback's error.
uint32_t SendShort(uint32_t handle, uint32_t message) {
  // A top byte of 1 is the plugin mark set by SendOutMessage. It is read here and then masked off,
  // so the device receives only the three MIDI bytes.
  const bool fromPlugin = (message >> 24) == 1;
  message &= 0x00FFFFFFu;
  if (handle == 0) return 0;
  uint32_t result;
  if (IsSoftSynthHandle(handle)) {
    const TSoftSynthSendMethod m = EngineVars.Sw ? EngineVars.Sw->SoftSynthSend : TSoftSynthSendMethod{};
    result = m.Code ? static_cast<uint32_t>(m.Code(m.Data, handle, 0, message)) : 0;
  } else {
    result = midiOutShortMsg(handle, message);
  }
  // Only a message that was accepted is recorded, so one that fails and later succeeds from the
  // retry ring appears once in the capture. Plugin messages are left out.
  if (result == 0 && !fromPlugin && EngineVars.CaptureOn.load(std::memory_order_acquire)) AddToCapture(handle, message);
  return result;
}

template <uint32_t N>
bool Enqueue(TMessageRing<TOutMsg, N>& ring, uint32_t handle, uint32_t message) {
  // Software synth handles are accepted even with no hardware port open. A false result means
  // either that the target was refused here or that the ring did not take the message.
  if (handle == 0 || (OutPortCount() == 0 && !IsSoftSynthHandle(handle))) return false;
  const bool pushed = ring.Push(TOutMsg{handle, message});
  // The wake follows the push, so a clock woken by it already finds the message in the ring.
  WakeIdleClock();
  return pushed;
}

template <uint32_t N>
void Drain(TMessageRing<TOutMsg, N>& ring) {
  TOutMsg m;
  // The head is only peeked at and leaves the ring after its send has been settled. A message the
  // port cannot take yet therefore keeps its place and the order is preserved.
  while (ring.Peek(m)) {
    // Blank entries left by DropQueuedFor, and hardware messages when no port is open, skip the
    // send and are simply popped.
    if (m.Handle != 0 && (OutPortCount() > 0 || IsSoftSynthHandle(m.Handle))) {
      const uint32_t r = SendShort(m.Handle, m.Message);
      // A busy driver keeps the head for the next tick; a message its port
      // refuses for good (closed handle, running status the device lost) is
      // dropped, so it never holds up the messages behind it.
      if (r != 0 && (IsSoftSynthHandle(m.Handle) || r == MIDIERR_NOTREADY)) return;
      if (r != 0) {
        ring.PopDropped();
        continue;
      }
    }
    ring.Pop();
  }
}

// Blanks every queued message for a handle that is going away (reader only);
// the drains pass blank entries by.
static void DropQueuedFor(uint32_t handle) {
  const auto match = [handle](const TOutMsg& m) { return m.Handle == handle; };
  const TOutMsg blank{0, 0};
  MainRing.DropWhere(match, blank);
  RetryRing.DropWhere(match, blank);
  ThruRing.DropWhere(match, blank);
}

// The template bodies live in this source file, so other sources can link only against the sizes
// instantiated here. A ring of another size needs its own pair of lines.
template bool Enqueue<300>(TMessageRing<TOutMsg, 300>&, uint32_t, uint32_t);
template bool Enqueue<1000>(TMessageRing<TOutMsg, 1000>&, uint32_t, uint32_t);
template void Drain<300>(TMessageRing<TOutMsg, 300>&);
template void Drain<1000>(TMessageRing<TOutMsg, 1000>&);

void DrainThru() { Drain(ThruRing); }

// The retry ring goes first because its messages were due before anything still queued. The result
// is true only when all five queues are empty, so a busy port that keeps a message back makes it
// false.
bool IdleTickBody() {
  Drain(RetryRing);
  DrainStaging();
  DrainThru();
  Drain(MainRing);
  return RetryRing.Empty() && MainRing.Empty() && ThruRing.Empty() && InputStaging.Empty() && SurfaceStaging.Empty();
}

// A send that fails directly waits on the retry ring for the next tick.
static void SendOrRetry(uint32_t handle, uint32_t message) {
  if (SendShort(handle, message) != 0) Enqueue(RetryRing, handle, message);
}

// Only queues the message. The handle is looked up now and not when the ring is drained, which is
// why CloseMidiOut must purge entries that still carry the old handle.
void SendOutMessage(uint8_t port, uint32_t message, bool pluginMark) {
  if (pluginMark) message |= 0x01000000u;
  Enqueue(MainRing, PortHandle(port), message);
}

// Packs the status in the low byte with the data bytes above it: 0x90, 60, 100 becomes 0x643C90.
// Data is cut to eight bits, and bytes beyond dataBytes are left at zero.
static uint32_t Pack(uint8_t status, int32_t d1, int32_t d2, uint8_t dataBytes) {
  uint32_t m = status;
  if (dataBytes >= 1) m |= (static_cast<uint32_t>(d1) & 0xFF) << 8;
  if (dataBytes == 2) m |= (static_cast<uint32_t>(d2) & 0xFF) << 16;
  return m;
}

// Sends at once, past the main ring. Returns true when the message went out or there was nothing
// to send, and false when the port refused it and it was put on the retry ring.
bool SendEventWithRunningStatus(int dataBytes, uint8_t status, uint8_t data1, int portMode, int track,
                                uint8_t data2) {
  if (!Tracks || !Ports || !EngineVars.Sw) return true;
  if (track == WaveTrack.load()) return true;
  if (track >= 1 && track <= kTrackSlotCount && (Tracks->TrackType[track] == 2 || Tracks->TrackType[track] == 3))
    return true;
  int port = FNOutputPort(track);
  // In portMode 1 anything routed above port 16 falls back to port 1. SendMidiEvent repeats this
  // step for the note end, and the two must agree or the release goes to another port than the
  // note.
  if (portMode == 1 && port > 16) port = 1;
  if (port < 1 || port > 32) return true;
  uint32_t msg;
  // When the status equals the last one on this port it is left out and the data bytes move down:
  // a second 0x90, 60, 100 goes out as 0x643C. This relies on LastStatus matching what the device
  // last received.
  if (LastStatus[port].load(std::memory_order_relaxed) != status || EngineVars.Sw->AlwaysSendStatus.load()) {
    msg = status;
    if (dataBytes >= 1) msg |= static_cast<uint32_t>(data1) << 8;
    if (dataBytes >= 2) msg |= static_cast<uint32_t>(data2) << 16;
    LastStatus[port].store(status, std::memory_order_relaxed);
  } else {
    msg = data1;
    if (dataBytes >= 2) msg |= static_cast<uint32_t>(data2) << 8;
  }
  if (OutPortCount() > 0 || port > 16) {
    // Ports 17 to 32 get a real handle only in portMode 2. Otherwise the handle stays 0, SendShort
    // does nothing and returns 0, and the event counts as sent.
    uint32_t handle = 0;
    if (port <= 16) handle = Ports->OutHandle[port];
    else if (portMode == 2) handle = Ports->OutHandle[port];
    const uint32_t r = SendShort(handle, msg);
    if (r != 0) {
      Enqueue(RetryRing, handle, msg);
      return false;
    }
  }
  return true;
}

// Applies the track's settings to one event, sends it and tells the windows. Returns 0 for a null
// event, a track out of range or a send that had to be queued for retry. Events with nothing to
// send return 1.
uint8_t SendMidiEvent(EvRec* e, bool queueNoteOff, int32_t track, int32_t portMode) {
  if (!e || !Tracks || track < 0 || track > kTrackSlotCount) return 0;
  const uint8_t type = e->EventType;
  bool ok = true;
  uint8_t status = type;
  if (type >= 0x80 && type < 0xF0) {
    const uint8_t ch = Tracks->Channel[track];
    // Track channel 0 keeps the channel stored in the event, while 1 to 16 replace it: channel 10
    // turns 0x90 into 0x99.
    if (ch != 0) status = static_cast<uint8_t>((status & 0xF0) | ((ch - 1) & 0x0F));
    const uint8_t chan = status & 0x0F;
    // Tracks of type 2 and 3 send no MIDI. Their mixer controllers are passed on as a notification
    // instead, with the track above the low byte and the channel, counted from 1, in it.
    if (track >= 1 && (Tracks->TrackType[track] == 2 || Tracks->TrackType[track] == 3)) {
      if ((status & 0xF0) == 0xB0 && IsMixerController(e->ByteB))
        Notify(kNotifyAudioTrackMixer, (track << 8) + chan + 1, (e->ByteC << 16) + e->ByteB);
      return 1;
    }
    switch (status & 0xF0) {
      case 0x80: {
        const uint8_t note = TransposeNote(e->ByteB, Tracks->Transpose[track]);
        ok = SendEventWithRunningStatus(2, status, note, portMode, track, e->ByteC);
        break;
      }
      case 0x90: {
        const uint8_t note = TransposeNote(e->ByteB, Tracks->Transpose[track]);
        int vel = e->ByteC;
        const int off = Tracks->VelocityOffset[track];
        // A note-on with velocity 0 is a release in MIDI, so the offset must leave it alone or it
        // would start a note. Other velocities are clamped: 120 with an offset of 20 gives 127.
        if (vel != 0 && off != 0) vel = std::clamp(vel + off, 0, 127);
        ok = SendEventWithRunningStatus(2, status, note, portMode, track, static_cast<uint8_t>(vel));
        if (queueNoteOff) {
          int port = FNOutputPort(track);
          if (portMode == 1 && port > 16) port = 1;
          // Track numbers may run up to kTrackSlotCount, but play state is read only up to
          // kSongTrackCount, so higher tracks share the last entry.
          const TTrackPlay& tp = EngineVars.TrackPlay[std::min(track, kSongTrackCount)];
          const int32_t handle = AddressParam(e);
          // The end tick counts the loop passes already played: LoopLen 1920, RepeatIndex 2,
          // TimeStamp 480 and Dur 240 give 3840 + 480 + 240 = 4560. The transposed note is stored,
          // so the release hits the same key even if the transposition changes meanwhile.
          TNoteEnd end{static_cast<int32_t>(static_cast<int64_t>(tp.LoopLen) * tp.RepeatIndex + e->TimeStamp + e->Dur),
                       status, note, type, static_cast<uint8_t>(port), track, static_cast<uint32_t>(handle)};
          TNoteEnd evicted{};
          // A true result means another note end had to make room. It is sent right away, because
          // a note end that is simply lost would leave its note sounding.
          if (AddNoteEnd(end, evicted)) {
            EngineVars.NoteEndsSentEarly.fetch_add(1, std::memory_order_relaxed);
            SendNoteEndNow(evicted, true, false);
          }
          Notify(kNotifyQueuedNote, track, handle);
        } else {
          Notify(kNotifyNote, track, status | (note << 8) | (vel << 16));
        }
        break;
      }
      case 0xA0:
      case 0xE0:
        ok = SendEventWithRunningStatus(2, status, e->ByteB, portMode, track, e->ByteC);
        break;
      case 0xB0: {
        const uint8_t ctrl = e->ByteB;
        const uint8_t value = e->ByteC;
        // Notation markers may hold values above 127 (CC 85 = 128, CC 88 = 128):
        // they stay in the song but would corrupt the MIDI stream.
        if (value > 127 || ctrl > 127) break;
        // Controllers 84..88 reach the ports only while the special controllers
        // are enabled; the windows hear of them either way.
        if (!(ctrl >= 84 && ctrl <= 88 && !EngineVars.SpecialControllers.load()))
          ok = SendEventWithRunningStatus(2, status, ctrl, portMode, track, ScaleMaster(ctrl, value));
        int portByte = 0;
        // The parameter holds the track from bit 16, the port in the next byte and the channel
        // from 1 in the lowest: track 3, port 2, channel 1 is 0x030201. The port stays 0 for
        // controllers outside the mixer set.
        if (IsMixerController(ctrl)) portByte = portMode == 1 ? 1 : FNOutputPort(track);
        Notify(kNotifyController, (track << 16) + (portByte << 8) + chan + 1, (value << 16) + ctrl);
        if (ctrl == 85) Notify(kNotifyController, (track << 8) + (type & 0x0F) + 1, (value << 16) + ctrl);
        if (ctrl == 84) Notify(kNotifyController84, track, value);
        break;
      }
      default:  // 0xC0, 0xD0
        ok = SendEventWithRunningStatus(1, status, e->ByteB, portMode, track, 0);
        break;
    }
  } else if (type >= 0xF0) {
    // The number of data bytes follows the MIDI standard for each system message. Types 0xF0,
    // 0xF4, 0xF5 and 0xF7 match no branch, so nothing is sent for them here.
    if (type == 0xF1 || type == 0xF3) ok = SendEventWithRunningStatus(1, type, e->ByteB, portMode, track, 0);
    else if (type == 0xF2) ok = SendEventWithRunningStatus(2, type, e->ByteB, portMode, track, e->ByteC);
    else if (type == 0xF6 || type >= 0xF8) ok = SendEventWithRunningStatus(0, type, 0, portMode, track, 0);
  }
  // Types 127 and 125 lie below 0x80 and put no bytes on a port; the windows are only told about
  // them.
  if (type == 127) Notify(kNotifyLyric, track, e->Dur);
  else if (type == 125) Notify(kNotifySysexEventSent, track, AddressParam(e));
  else if (type >= 0xE0) Notify(kNotifyPitchWheel, track, AddressParam(e));
  return ok ? 1 : 0;
}

bool ScheduledSendEvent(EvRec* e, int track) { return SendMidiEvent(e, true, track, 0) != 0; }

namespace {

// The release of a queued note for the windows: its event by handle, or, when
// the event was deleted while it sounded, the note-off message itself so a
// lit key is still released.
void NotifyNoteEnd(const TNoteEnd& n) {
  const auto handle = static_cast<int32_t>(n.EventHandle);
  // Adding 256 to the track tells the end of a queued note from its start, which SendMidiEvent
  // reports with the plain track number.
  if (AddressParamLive(handle))
    Notify(kNotifyQueuedNote, n.Track + 256, handle);
  else
    Notify(kNotifyNote, n.Track, n.Status | (static_cast<int32_t>(n.Note) << 8));
}

}  // namespace

// Sends the stored status and note with velocity 0, which releases a note started by a note-on. On
// the direct path ports above 16 get handle 0, so only the notification takes effect for them.
void SendNoteEndNow(const TNoteEnd& n, bool notify, bool viaMainRing) {
  if (n.Port < 1 || n.Port > 32) return;
  const uint32_t handle = n.Port <= 16 ? PortHandle(n.Port) : 0;
  uint32_t msg;
  // Running status is used only for a direct send. A message that waits in the main ring may
  // follow any other message by the time it leaves, so it carries its status.
  if (!viaMainRing && EngineVars.Sw && !EngineVars.Sw->AlwaysSendStatus.load() && LastStatus[n.Port].load() == n.Status) {
    msg = n.Note;
  } else {
    msg = n.Status | (static_cast<uint32_t>(n.Note) << 8);
    LastStatus[n.Port].store(n.Status);
  }
  if (viaMainRing) Enqueue(MainRing, PortHandle(n.Port), msg);
  else if (OutPortCount() > 0) SendOrRetry(handle, msg);
  if (notify) NotifyNoteEnd(n);
}

// The variant for the timer's own use, as in LoopJump: it sends directly instead of filling the
// main ring. The full status is always sent and recorded in LastStatus.
void ShutOffSustainedNotesDirect(bool notify) {
  TNoteEnd n;
  while (TakeEarliestNoteEnd(n)) {
    const uint32_t handle = PortHandle(n.Port);
    const uint32_t msg = n.Status | (static_cast<uint32_t>(n.Note) << 8);
    if (n.Port >= 1 && n.Port <= 32) LastStatus[n.Port].store(n.Status);
    if (OutPortCount() > 0 || IsSoftSynthHandle(handle)) SendOrRetry(handle, msg);
    if (notify) NotifyNoteEnd(n);
  }
}

// Controller 128 is no MIDI controller but stands for pitch bend, sent with data bytes 0 and 64,
// which is the centre position 8192. The value argument is ignored then.
void DirectControllerSweep(uint8_t controller, uint8_t value) {
  for (int p = 1; p <= OutPortCount() && p <= 32; ++p) {
    TSuspend s;
    for (int ch = 0; ch < 16; ++ch) {
      const uint32_t msg = controller == 128 ? (0xE0u | ch) | (0u << 8) | (64u << 16)
                                             : (0xB0u | ch) | (uint32_t(controller) << 8) | (uint32_t(value) << 16);
      SendOrRetry(PortHandle(p), msg);
    }
    LastStatus[p].store(0xBF);
  }
}

}  // namespace vx::engine

using namespace vx;
using namespace vx::engine;

extern "C" {

VXSEQ_EXPORT bool CaptureRingEnabled() {
  return EngineVars.CaptureOn.load(std::memory_order_acquire) &&
         EngineVars.CaptureBuffer.load(std::memory_order_acquire) != nullptr;
}

VXSEQ_EXPORT void AddSysexToCapture(bool Sent, const uint8_t* Bytes, size_t Count) {
  TCaptureRing* buf = EngineVars.CaptureBuffer.load(std::memory_order_acquire);
  // Both the switch and the buffer must be present, and empty input leaves no marks in the ring.
  if (!buf || !Bytes || Count == 0 || !EngineVars.CaptureOn.load(std::memory_order_acquire)) return;
  constexpr uint32_t kLast = sizeof(buf->SysexData) - 1;  // 64,000
  while (CaptureLock.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  // The bytes go into a circular store of their own, and the capture ring gets only two marks with
  // the first and last position. The lock covers both, so no other sender can move the position or
  // slip an entry between the marks.
  uint32_t pos = EngineVars.CaptureSysexPos > kLast ? 0 : EngineVars.CaptureSysexPos;
  const uint32_t first = pos;
  uint32_t last = pos;
  for (size_t i = 0; i < Count; ++i) {
    buf->SysexData[pos] = Bytes[i];
    last = pos;
    pos = pos >= kLast ? 0 : pos + 1;
  }
  EngineVars.CaptureSysexPos = pos;
  // F0 or F7, the position high byte first, then 0.
  auto entry = [](uint8_t mark, uint32_t at) { return mark | ((at >> 8) & 0xFFu) << 8 | (at & 0xFFu) << 16; };
  // For these entries the port field carries the direction, 1 for sent and 0 for received. A
  // position of 0x1234 gives the first mark as 0x3412F0.
  const uint16_t direction = Sent ? 1 : 0;
  WriteCaptureEntryLocked(buf, direction, entry(0xF0, first));
  WriteCaptureEntryLocked(buf, direction, entry(0xF7, last));
  CaptureLock.clear(std::memory_order_release);
}

// Everything goes to port 32 while software synth routing is on and the engine is running,
// recording or playing, or a send callback is set. Otherwise the track's own port counts, and bad
// input gives port 1.
VXSEQ_EXPORT uint8_t FNOutputPort(int32_t Track) {
  if (!Tracks || !EngineVars.Sw || Track < 0 || Track > kTrackSlotCount) return 1;
  if (EngineVars.Sw->RouteToSoftSynth.load() && (EngineVars.Sw->ClockRunning.load() || EngineVars.Sw->Recording.load() || EngineVars.Sw->SongPlaying.load() ||
                                      EngineVars.Sw->SoftSynthSend.Code != nullptr))
    return 32;
  return Tracks->Port[Track];
}

// The enqueueing exports need no suspension: the rings take writers from any
// thread while the timer drains them.
VXSEQ_EXPORT void SendOut(uint8_t Port, uint8_t Status, int32_t Data1, int32_t Data2, uint8_t DataBytes) {
  if (Status == 127) return;
  SendOutMessage(Port, Pack(Status, Data1, Data2, DataBytes), false);
}

VXSEQ_EXPORT void SendOutAndHighlightNote(uint8_t Port, uint8_t Status, int32_t Data1, int32_t Data2,
                                          uint8_t DataBytes, uint8_t Track) {
  if (Status == 127) return;
  const uint32_t msg = Pack(Status, Data1, Data2, DataBytes);
  SendOutMessage(Port, msg, false);
  Notify(kNotifyNote, Track, static_cast<int32_t>(msg));
}

VXSEQ_EXPORT void SendOutForMIDIPlugin(uint8_t Port, uint8_t Status, int32_t Data1, int32_t Data2,
                                       uint8_t DataBytes) {
  if (Status == 127) return;
  SendOutMessage(Port, Pack(Status, Data1, Data2, DataBytes), true);
}

// The caller has already handed the message to its synth: it is only
// recorded, so that port 32's synth never plays another port's messages.
VXSEQ_EXPORT void AddDXiToDLLBuffer(uint8_t Port, uint8_t Status, int32_t Data1, int32_t Data2, uint8_t DataBytes) {
  if (Status == 127 || !EngineVars.CaptureOn.load(std::memory_order_acquire)) return;
  // Ports up to 16 are recorded as 32 and higher ones keep their number, so 3 becomes 32 and 20
  // stays 20.
  WriteCaptureEntry(Port <= 16 ? 32 : Port, Pack(Status, Data1, Data2, DataBytes));
}

// Applies the master levels and always packs two data bytes; the last parameter is not used.
VXSEQ_EXPORT void SendMixerMessage(uint8_t Port, uint8_t Status, uint8_t Data1, uint8_t Data2, uint8_t) {
  if ((Status & 0xF0) == 0xB0) Data2 = ScaleMaster(Data1, Data2);
  Enqueue(MainRing, PortHandle(Port), Pack(Status, Data1, Data2, 2));
}

VXSEQ_EXPORT void SendOutAllPorts(uint8_t Status) {
  for (int p = 1; p <= OutPortCount() && p <= 32; ++p) Enqueue(MainRing, PortHandle(p), Status);
}

// Queues one message for each of the 16 channels on each port. With no hardware port open, and
// software synth routing on, port 32 alone is served.
VXSEQ_EXPORT void SendControllerChanges(uint8_t Controller, uint8_t Value) {
  if (!EngineVars.Sw) return;
  int first = 1, last = OutPortCount();
  if (last == 0 && EngineVars.Sw->RouteToSoftSynth.load()) first = last = 32;
  for (int p = first; p <= last && p <= 32; ++p) {
    for (int ch = 0; ch < 16; ++ch) {
      if (Controller == 128) SendOut(p, 0xE0 | ch, 0, 64, 2);
      else SendOut(p, 0xB0 | ch, Controller, Value, 2);
      // The pauses give the timer time to drain the main ring, so they must not run while the
      // timer is kept out. With three ports they add up to at least 3 * (5 + 10) = 45 ms.
      if (ch == 7) PollWait(5);
    }
    LastStatus[p].store(0xBF);
    if (OutPortCount() >= 3) PollWait(10);
  }
}

VXSEQ_EXPORT uint8_t ForegroundSendMidiEvent(EvRec* Event, bool QueueNoteOff, int32_t Track, int32_t PortMode) {
  // Keeps the timer out, because SendMidiEvent works on the running status and the note-end queue
  // that the timer uses as well.
  TSuspend s;
  return SendMidiEvent(Event, QueueNoteOff, Track, PortMode);
}

VXSEQ_EXPORT void SendPatch(int32_t Track, int32_t Program) {
  if (!Tracks || Track < 1 || Track > kSongTrackCount) return;
  int ch = Tracks->Channel[Track] - 1;
  // Without a track channel the first event decides, provided it is a channel message; otherwise
  // channel 1 is used.
  if (Tracks->Channel[Track] == 0) {
    const EvRec* first = EngineVars.TrackPlay[Track].First;
    ch = first && first->EventType >= 0x80 && first->EventType < 0xF0 ? (first->EventType & 0x0F) : 0;
  }
  const uint8_t port = FNOutputPort(Track);
  const uint8_t msb = Tracks->BankMSB[Track], lsb = Tracks->BankLSB[Track];
  // 255 marks an unset bank byte. If only one is set the other goes out as 0, and the bank
  // precedes the program change because a device applies it when the program arrives. Program -1
  // sends the bank alone.
  if (msb != 255 || lsb != 255) {
    SendOut(port, 0xB0 | ch, 0, msb == 255 ? 0 : msb, 2);
    SendOut(port, 0xB0 | ch, 32, lsb == 255 ? 0 : lsb, 2);
    if (port >= 1 && port <= 32) LastStatus[port].store(0xB0 | ch);
  }
  if (Program != -1) {
    SendOut(port, 0xC0 | ch, Program, 0, 1);
    if (port >= 1 && port <= 32) LastStatus[port].store(0xC0 | ch);
  }
}

VXSEQ_EXPORT void CacheThePatches(bool Drums) {
  if (!Tracks || !Ports) return;
  for (int p = 1; p <= OutPortCount() && p <= 16; ++p) {
    const uint32_t h = PortHandle(p);
    if (h == 0) continue;
    MIDIOUTCAPS caps{};
    if (midiOutGetDevCaps(h, &caps, sizeof(caps)) != MMSYSERR_NOERROR || !(caps.dwSupport & MIDICAPS_CACHE)) continue;
    uint16_t patches[128] = {};
    uint16_t keys[128] = {};
    for (int t = 1; t <= kSongTrackCount; ++t) {
      EvRec* e = EngineVars.TrackPlay[t].First;
      // A track counts for this port if it is routed here or to another port with the same handle.
      if (!e || (FNOutputPort(t) != p && PortHandle(FNOutputPort(t)) != h)) continue;
      const int ch = e->EventType >= 0x80 && e->EventType < 0xF0 ? (e->EventType & 0x0F) : 0;
      // Each program has one bit per channel: program 5 on the third channel sets bit 2, the value
      // 4, in patches[5].
      if (Tracks->Patch[t] != -1) patches[Tracks->Patch[t] & 0x7F] |= static_cast<uint16_t>(1u << ch);
      const bool drumTrack = Drums && ch == 9;
      int n = 0;
      for (; e; e = (e == EngineVars.TrackPlay[t].Last ? nullptr : e->next), ++n) {
        // Other tracks are scanned for at least five events and then up to the first event after
        // tick 0. A drum track is read to its end, because the keys it uses can appear anywhere.
        if (!drumTrack && n >= 5 && e->TimeStamp != 0) break;
        if (e->EventType >= 0xC0) patches[e->ByteB & 0x7F] |= static_cast<uint16_t>(1u << (e->EventType & 0x0F));
        if (drumTrack && (e->EventType & 0xF0) == 0x90) keys[e->ByteB & 0x7F] |= static_cast<uint16_t>(1u << 9);
      }
    }
    for (int t = 1; t <= kSongTrackCount; ++t)
      if (Tracks->Patch[t] != -1 && Tracks->Channel[t] != 0)
        patches[Tracks->Patch[t] & 0x7F] |= static_cast<uint16_t>(1u << ((Tracks->Channel[t] - 1) & 15));
    midiOutCachePatches(h, 0, patches, 1);
    if (Drums) midiOutCacheDrumPatches(h, 0, keys, 1);
  }
}

// Every queued end leaves through the main ring; when the ring is full the
// caller drains it itself (the timer is kept out meanwhile), so no note-off
// is ever dropped.
VXSEQ_EXPORT void ShutOffSustainedNotes(bool Notify_) {
  TNoteEnd n;
  for (;;) {
    // Taken anew for each note, so the timer can run in between, while taking a note end and
    // queueing it stay one step.
    TSuspend s;
    if (!TakeEarliestNoteEnd(n)) break;
    if (MainRing.Full()) Drain(MainRing);
    SendNoteEndNow(n, Notify_, true);
  }
}

// The pedal release follows the note-offs and controller 123, since notes held by the sustain
// pedal go on sounding until controller 64 returns to 0.
VXSEQ_EXPORT void SendNoteOffs(bool Notify_) {
  ShutOffSustainedNotes(Notify_);
  SendControllerChanges(123, 0);
  SendControllerChanges(64, 0);
}

VXSEQ_EXPORT void SendNoteOffsWithoutController123(bool Notify_) {
  ShutOffSustainedNotes(Notify_);
  SendControllerChanges(64, 0);
}

// Returns at once when no timer runs, as nothing would then drain the rings, and gives up after
// 300 ms so that a blocked port cannot hang the caller.
VXSEQ_EXPORT void WaitForBufferToEmpty() {
  const uint32_t start = timeGetTime();
  while (!(MainRing.Empty() && RetryRing.Empty())) {
    if (!Time || Time->TimerID.load() == 0) return;
    if (timeGetTime() - start >= 300) return;
    std::this_thread::yield();
  }
}

VXSEQ_EXPORT bool OpenMidiOut(uint8_t Port) {
  if (!Ports || Port < 1 || Port > 32) return false;
  const UINT id = static_cast<UINT>(Ports->OutDeviceID[Port]);
  MIDIOUTCAPS caps{};
  midiOutGetDevCaps(id, &caps, sizeof(caps));
  HMIDIOUT h = 0;
  const MMRESULT r = midiOutOpen(&h, id, 0, 0, CALLBACK_NULL);
  if (r == MMSYSERR_NOERROR) {
    // The timer is kept out only while the new handle and the cleared status are stored together,
    // not during the slow opening. Otherwise a message without its status could reach the new
    // handle.
    TSuspend s;
    Ports->OutHandle[Port] = h;
    LastStatus[Port].store(0);  // a new handle has no running status yet
    return true;
  }
  const std::string name(caps.szPname, strnlen(caps.szPname, sizeof(caps.szPname)));
  std::string text;
  if (r == MMSYSERR_ALLOCATED) {
    // There is no MIDI Mapper here to share the device with: the text without
    // it (20002) is the one that holds, as is the mapper note's absence.
    text = EngineText(20002);
  } else {
    char buf[150] = {};
    midiOutGetErrorText(r, buf, sizeof(buf));
    text = buf;
    // The back end's own reason says more than the general error text.
    const std::string why = vx::MidiLastOpenError();
    if (r == MMSYSERR_ERROR && !why.empty()) text = why;
  }
  // Some drivers cannot be shared with the audio driver: the note says so.
  text += "\n\n" + EngineText(20011);
  EngineErrorBox(text, name);
  return false;
}

VXSEQ_EXPORT void CloseMidiOut(uint8_t Port) {
  if (!Ports || Port < 1 || Port > 32) return;
  // Must come before the drains below, so that the note-offs it produces are still sent through
  // the open handle.
  ReleaseHeldThruNotes(false);
  TSuspend s;
  const uint32_t h = Ports->OutHandle[Port];
  if (h != 0) {
    // What is queued goes out while the port is still open (the held notes'
    // note-offs among it); whatever is left for the handle is dropped with it.
    Drain(RetryRing);
    DrainThru();
    Drain(MainRing);
    // A software synth handle is only a number in the port table, so there is no device to close
    // and the entry is just cleared.
    if (!IsSoftSynthHandle(h)) {
      midiOutClose(h);
      DropQueuedFor(h);
    }
    Ports->OutHandle[Port] = 0;
    LastStatus[Port].store(0);
  }
}

// Returns a prepared header that the caller owns until DeleteOutBuffer. The port is forced into 1
// to OutPortCount. Size 0 still allocates one byte, with a buffer length of 0, and each failure
// frees what was allocated before it.
VXSEQ_EXPORT MIDIHDR* AllocateOutBuffer(uint8_t Port, int32_t Size) {
  if (OutPortCount() == 0 || Size < 0) return nullptr;
  if (Port > OutPortCount()) Port = static_cast<uint8_t>(OutPortCount());
  if (Port < 1) Port = 1;
  char* data = new (std::nothrow) char[Size > 0 ? Size : 1]();
  if (!data) {
    EngineErrorBox(EngineText(20004), "OutBlockHandle = 0");
    return nullptr;
  }
  MIDIHDR* hdr = new (std::nothrow) MIDIHDR();
  if (!hdr) {
    delete[] data;
    EngineErrorBox(EngineText(20004), "OutHeaderPtr = Nil");
    return nullptr;
  }
  hdr->lpData = data;
  hdr->dwBufferLength = static_cast<DWORD>(Size);
  // Remembers the port after the clamp, so DeleteOutBuffer can unprepare the header on the device
  // that prepared it.
  hdr->dwUser = Port;
  const MMRESULT r = midiOutPrepareHeader(PortHandle(Port), hdr, sizeof(MIDIHDR));
  if (r != MMSYSERR_NOERROR) {
    char buf[299] = {};
    midiOutGetErrorText(r, buf, sizeof(buf));
    EngineErrorBox(buf, EngineText(20004));
    delete[] data;
    delete hdr;
    return nullptr;
  }
  return hdr;
}

VXSEQ_EXPORT bool SendSysexBuffer(uint8_t Port, MIDIHDR* Header) {
  if (!Header || OutPortCount() == 0) return false;
  // The same clamp as in AllocateOutBuffer, so equal port arguments reach the same device as long
  // as the port count has not changed.
  if (Port > OutPortCount()) Port = static_cast<uint8_t>(OutPortCount());
  if (Port < 1) Port = 1;
  return midiOutLongMsg(PortHandle(Port), Header, sizeof(MIDIHDR)) == MMSYSERR_NOERROR;
}

VXSEQ_EXPORT void DeleteOutBuffer(MIDIHDR** Header) {
  if (!Header || !*Header) return;
  MIDIHDR* hdr = *Header;
  int port = static_cast<int>(hdr->dwUser);
  if (port > OutPortCount()) port = OutPortCount();
  // Unprepares before the memory is freed, since the device must let go of the header first. With
  // no port left the step is skipped and the memory is still released.
  if (port >= 1) midiOutUnprepareHeader(PortHandle(port), hdr, sizeof(MIDIHDR));
  delete[] hdr->lpData;
  delete hdr;
  *Header = nullptr;
}

}  // extern "C"
