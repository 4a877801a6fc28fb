// Wave devices: the handle table, the device threads that move headers
// through a back end's stream, and the completion queue.
#include "platform/devices/audio.h"

#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/devices/audio_driver.h"
#include "platform/device_log.h"
#include "platform/realtime_mark.h"

namespace vx {

using namespace audio_detail;

// Derives the two dependent sizes: 2 channels at 44100 Hz and 16 bits give a block of 2 * (16 / 8)
// = 4 bytes and 176400 bytes a second.
WAVEFORMATEX MakePcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<uint16_t>(channels * (bits / 8));
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  f.cbSize = 0;
  return f;
}

namespace audio_detail {

// Float samples are named either by the tag itself or by the subformat of the extensible tag.
bool FormatIsFloat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
         (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE && f.SubFormatTag == WAVE_FORMAT_IEEE_FLOAT);
}

// OpenDevice lets no other format through. The device code divides by nBlockAlign and counts bytes
// with it, so the derived sizes must agree with channels, bits and rate: 24-bit stereo needs a
// block of 6.
bool FormatIsUsable(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM && f.wFormatTag != WAVE_FORMAT_EXTENSIBLE &&
      f.wFormatTag != WAVE_FORMAT_IEEE_FLOAT)
    return false;
  if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE && f.SubFormatTag != WAVE_FORMAT_PCM &&
      f.SubFormatTag != WAVE_FORMAT_IEEE_FLOAT)
    return false;
  if (f.nChannels < 1 || f.nChannels > 8) return false;
  if (f.nSamplesPerSec < 4000 || f.nSamplesPerSec > 384000) return false;
  const uint16_t b = f.wBitsPerSample;
  if (FormatIsFloat(f) ? b != 32 : (b != 8 && b != 16 && b != 24 && b != 32)) return false;
  return f.nBlockAlign == f.nChannels * (b / 8) && f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

}  // namespace audio_detail

// ---- Completion queue --------------------------------------------------------

struct TWaveMessageQueue::Cell {
  // Tells whose turn the cell is. Equal to a position, it is free for the producer of that
  // position; position + 1, it is filled for the consumer; position + cell count, it is free for
  // the next round.
  std::atomic<size_t> Seq;
  TWaveMsg Msg;
};

// Rounds the capacity up to a power of two, at least 2, so that position & mask_ picks the cell:
// 100 becomes 128 cells with mask 127.
TWaveMessageQueue::TWaveMessageQueue(size_t capacity) {
  size_t n = 2;
  while (n < capacity) n <<= 1;
  cells_ = new Cell[n];
  for (size_t i = 0; i < n; ++i) cells_[i].Seq.store(i, std::memory_order_relaxed);
  mask_ = n - 1;
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

namespace {
// Declared ahead for the destructor; it needs the handle table defined further down.
void StopDevicesPostingTo(const TWaveMessageQueue* queue);
}  // namespace

TWaveMessageQueue::~TWaveMessageQueue() {
  // A device still open with this queue as its target posts no more.
  StopDevicesPostingTo(this);
  // The device threads have ended by now, so none can still write to the descriptor or the cells.
  if (wakeFd_ >= 0) close(wakeFd_);
  delete[] cells_;
}

// Several threads may post without a lock: a producer claims a position by advancing head_, fills
// the cell, then publishes it through Seq. A full queue drops the message, counts it and returns
// false, since a device thread must not wait here.
bool TWaveMessageQueue::Post(UINT msg, uintptr_t wParam, intptr_t lParam) {
  size_t pos = head_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& c = cells_[pos & mask_];
    const size_t seq = c.Seq.load(std::memory_order_acquire);
    // Zero means free for this position. Negative means the cell still holds a message from one
    // round earlier, so the queue is full. Positive means another producer has taken the position.
    const intptr_t diff = static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos);
    if (diff == 0) {
      if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        c.Msg = TWaveMsg{msg, wParam, lParam};
        // The release order makes Msg visible before the consumer can see the cell as filled.
        c.Seq.store(pos + 1, std::memory_order_release);
        const uint64_t one = 1;
        // Wakes a poll in Get. The result may be ignored: the message is already in its cell, and
        // the write fails for a full counter only when the descriptor is readable anyway.
        [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
        return true;
      }
    } else if (diff < 0) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    } else {
      pos = head_.load(std::memory_order_relaxed);
    }
  }
}

// Reading an eventfd sets its counter to zero, so it no longer polls as readable. Messages in the
// cells stay.
void TWaveMessageQueue::ClearWake() {
  uint64_t v;
  [[maybe_unused]] ssize_t n = read(wakeFd_, &v, sizeof v);
}

// Takes the next message only if it is of the wanted kind. Another kind waits in peek_, ahead of
// the cells, for a later TakeIf or Get, so order is kept. peek_ and tail_ are not atomic: one
// thread at a time may consume.
bool TWaveMessageQueue::TakeIf(UINT msg, TWaveMsg& out) {
  if (!havePeek_) {
    Cell& c = cells_[tail_ & mask_];
    if (c.Seq.load(std::memory_order_acquire) != tail_ + 1) return false;
    peek_ = c.Msg;
    // Frees the cell for the producer one round later: with 8 cells, position 3 leaves 3 + 7 + 1 =
    // 11.
    c.Seq.store(tail_ + mask_ + 1, std::memory_order_release);
    ++tail_;
    havePeek_ = true;
  }
  if (peek_.Msg != msg) return false;
  out = peek_;
  havePeek_ = false;
  return true;
}

// A timeout of 0 only looks, a negative one waits without limit, as poll does.
bool TWaveMessageQueue::Get(TWaveMsg& out, int timeoutMs) {
  for (;;) {
    // The peeked message left its cell earlier, so it is older than whatever the cells hold.
    if (havePeek_) {
      out = peek_;
      havePeek_ = false;
      return true;
    }
    Cell& c = cells_[tail_ & mask_];
    if (c.Seq.load(std::memory_order_acquire) == tail_ + 1) {
      out = c.Msg;
      c.Seq.store(tail_ + mask_ + 1, std::memory_order_release);
      ++tail_;
      return true;
    }
    if (timeoutMs == 0) return false;
    pollfd p{wakeFd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) {
      // A message posted between the check and the poll still wakes us above.
      if (c.Seq.load(std::memory_order_acquire) == tail_ + 1) continue;
      return false;
    }
    uint64_t v;
    // The counter is cleared before the cell is checked again. A post after this read raises it
    // anew, so the next poll does not sleep through it.
    [[maybe_unused]] ssize_t n = read(wakeFd_, &v, sizeof v);
  }
}

// ---- Devices -----------------------------------------------------------------

namespace {

// The kernel sleeps only if the value still equals seen, so a change made since the caller's load
// returns at once. It may also return without cause; callers check again in a loop.
void FutexWait(std::atomic<uint32_t>& a, uint32_t seen) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&a), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}
void FutexWake(std::atomic<uint32_t>& a) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&a), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Headers one device can hold queued. RingHead and RingTail run on and are reduced modulo this
// size just for indexing.
constexpr size_t kHeaderRing = 1024;
// Must stay within 256, as the slot is kept in the low byte of the handle.
constexpr int kMaxHandles = 128;
// Lifts handles above small device numbers, so calls that accept either can tell them apart.
constexpr uint32_t kHandleBase = 0x3000;

// One open device. Callers (any non-real-time thread, serialised by CallLock)
// push headers and requests; the device thread moves the data.
struct TWaveDevice {
  bool Input = false;
  UINT Id = 0;
  WAVEFORMATEX Fmt;
  std::unique_ptr<TPcmStream> Stream;
  // Receives the device's messages, or null when it was opened without a queue. The device does
  // not own it.
  std::atomic<TWaveMessageQueue*> Queue{nullptr};
  uint32_t Handle = 0;
  std::mutex CallLock;
  std::mutex JoinLock;  // the thread is joined once, by a close or by its queue's end

  std::array<WAVEHDR*, kHeaderRing> Ring{};
  std::atomic<size_t> RingHead{0};  // callers
  std::atomic<size_t> RingTail{0};  // device thread
  std::atomic<uint32_t> Wake{0};
  // Changed (and woken) by a reset or stop request and by closing: a stream
  // taking a long input step ends it early for these only.
  std::atomic<uint32_t> Urgent{0};
  std::atomic<uint32_t> Waiting{0};  // the device thread is in (or entering) its wait on Wake
  std::atomic<bool> Running{false};  // output: not paused; input: started
  std::atomic<bool> Quit{false};
  std::atomic<bool> Failed{false};
  std::atomic<uint32_t> ResetReq{0};   // 1 reset, 2 stop (input: hand back partial)
  // Counts answered requests; Request waits for it to change.
  std::atomic<uint32_t> ResetDone{0};
  uint32_t Offset = 0;  // bytes of the front header done (device thread)
  std::thread Thread;

  // Input only: while started and no header is queued the device goes on
  // capturing into Reserve (made before the start); what does not fit is
  // counted in LostPending and handed on as silence after the reserve, so
  // later input stays in time. Device thread only, except LostBytes.
  std::vector<char> Reserve;
  std::vector<char> Scratch;
  // The reserve is a ring: ResRead is the byte offset of its oldest data, ResFill the number of
  // bytes held.
  size_t ResRead = 0, ResFill = 0;
  uint64_t LostPending = 0;
  std::atomic<uint64_t> LostBytes{0};

  size_t Queued() const { return RingHead.load(std::memory_order_acquire) - RingTail.load(std::memory_order_acquire); }

  // The thread waits on Wake only while nothing is to be moved; a poke makes
  // the wake call only then (a requeued input buffer comes every block).
  void Poke() {
    // Wake is raised before Waiting is read, while the thread sets Waiting before the futex
    // compares Wake. With sequentially consistent order, either this sees Waiting or the wait sees
    // the new Wake, so no poke is lost.
    Wake.fetch_add(1, std::memory_order_seq_cst);
    if (Waiting.load(std::memory_order_seq_cst)) FutexWake(Wake);
  }

  // The thread may be inside a long transfer, watching Urgent, or asleep on Wake, so both are
  // raised and woken.
  void PokeUrgent() {
    Urgent.fetch_add(1, std::memory_order_release);
    FutexWake(Urgent);
    Poke();
  }

  void HandBack(WAVEHDR* h) {
    // The flags change before the message goes out, so the receiver finds the header done and may
    // queue it again at once. From here on the device uses just its address.
    h->dwFlags.store((h->dwFlags.load(std::memory_order_relaxed) | WHDR_DONE) & ~WHDR_INQUEUE,
                     std::memory_order_release);
    if (TWaveMessageQueue* q = Queue.load(std::memory_order_acquire))
      q->Post(Input ? MM_WIM_DATA : MM_WOM_DONE, Handle, reinterpret_cast<intptr_t>(h));
  }

  void PopFront(uint32_t recorded) {
    const size_t t = RingTail.load(std::memory_order_relaxed);
    WAVEHDR* h = Ring[t % kHeaderRing];
    if (Input) h->dwBytesRecorded = recorded;
    Offset = 0;
    // The slot is freed before the header goes back, so an owner who answers by queueing it again
    // finds room even if the ring was full.
    RingTail.store(t + 1, std::memory_order_release);
    HandBack(h);
  }

  // Frames queued behind the next step: the rest of the front header and
  // every header after it.
  uint32_t FramesQueuedBehind(uint32_t frontLen, uint32_t stepFrames) const {
    const uint32_t align = Fmt.nBlockAlign;
    // With 4-byte frames, a front header of 4096 bytes, Offset 1024 and a step of 220 frames, 4096
    // - 1024 - 880 = 2192 bytes or 548 frames remain, before the later headers are added.
    uint64_t bytes = frontLen - Offset - stepFrames * align;
    const size_t tail = RingTail.load(std::memory_order_relaxed);
    const size_t head = RingHead.load(std::memory_order_acquire);
    for (size_t i = tail + 1; i != head; ++i) bytes += Ring[i % kHeaderRing]->dwBufferLength;
    // The cap keeps the sum within 32 bits however much is queued.
    return static_cast<uint32_t>(std::min<uint64_t>(bytes / align, 1u << 30));
  }

  bool HeldBack() const { return ResFill > 0 || LostPending > 0; }

  // Moves held-back input (the reserve, then the lost span as silence) into
  // the queued headers; false when no header is queued.
  bool HandOnHeldBack() {
    const uint32_t align = Fmt.nBlockAlign;
    while (HeldBack()) {
      if (Queued() == 0) return false;
      WAVEHDR* h = Ring[RingTail.load(std::memory_order_relaxed) % kHeaderRing];
      // Only whole frames are filled: 1003 bytes at 4 a frame count as 1000.
      const uint32_t len = h->dwBufferLength - h->dwBufferLength % align;
      uint32_t room = len - Offset;
      while (room > 0 && ResFill > 0) {
        // Limited by the room in the header, the bytes held and the distance to the ring's end.
        // Data that wraps takes a second turn of the loop.
        const size_t n = std::min<size_t>({room, ResFill, Reserve.size() - ResRead});
        std::memcpy(h->lpData + Offset, &Reserve[ResRead], n);
        ResRead = (ResRead + n) % Reserve.size();
        ResFill -= n;
        Offset += static_cast<uint32_t>(n);
        room -= static_cast<uint32_t>(n);
      }
      // The lost span came after everything in the reserve, so its silence must wait until the
      // reserve is empty.
      if (room > 0 && ResFill == 0 && LostPending > 0) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(room, LostPending));
        // 8-bit samples are unsigned with their middle at 0x80; the other formats are silent at 0.
        std::memset(h->lpData + Offset, Fmt.wBitsPerSample == 8 ? 0x80 : 0, n);
        LostPending -= n;
        Offset += n;
        room -= n;
      }
      // A header too short for a single frame goes back at once, or the loop would never get past
      // it. One filled in part stays in front, and capturing continues at Offset.
      if (room == 0 || len == 0) PopFront(len);
    }
    return true;
  }

  // Captures one step with no header queued: into the reserve while it has
  // room and nothing was lost before; else the step is lost (in time).
  bool CaptureHeldBack(uint32_t frames) {
    const uint32_t align = Fmt.nBlockAlign;
    const size_t bytes = static_cast<size_t>(frames) * align;
    const size_t write = (ResRead + ResFill) % Reserve.size();
    // There is room without wrapping, so the stream writes straight into the ring. Once something
    // was lost nothing more is stored, or it would be handed on ahead of the silence for the lost
    // span.
    if (LostPending == 0 && Reserve.size() - ResFill >= bytes && Reserve.size() - write >= bytes) {
      if (!Stream->Transfer(&Reserve[write], frames, 0)) return false;
      ResFill += bytes;
      return true;
    }
    if (LostPending == 0 && Reserve.size() - ResFill >= bytes) {
      // The step wraps round the ring's end: capture it whole, then split it.
      if (!Stream->Transfer(Scratch.data(), frames, 0)) return false;
      // With a reserve of 4000 bytes, writing at 3600 and a step of 880, 400 bytes go to the end
      // and 480 to the front.
      const size_t first = Reserve.size() - write;
      std::memcpy(&Reserve[write], Scratch.data(), first);
      std::memcpy(Reserve.data(), Scratch.data() + first, bytes - first);
      ResFill += bytes;
      return true;
    }
    // The step is still read from the stream, though its data is dropped, so that capturing keeps
    // its place in time.
    if (!Stream->Transfer(Scratch.data(), frames, 0)) return false;
    // LostPending shrinks as silence is handed on; LostBytes keeps the total for WaveInLostBytes.
    LostPending += bytes;
    LostBytes.fetch_add(bytes, std::memory_order_relaxed);
    return true;
  }

  // The device thread's loop. A pass looks first for closing, then for a request, then for input
  // without a header, then for a reason to sleep; failing these it moves one step of the front
  // header.
  void Run() {
    const uint32_t align = Fmt.nBlockAlign;
    // About 5 ms a step, so pause, reset and positions answer promptly.
    const uint32_t chunkFrames = std::max<uint32_t>(32, Fmt.nSamplesPerSec / 200);
    MarkRealtimeThread(true);
    const bool longSteps = Input && Stream->LongInputSteps();
    for (;;) {
      // Both counters are read before any state is checked. A request or header arriving after the
      // checks has changed them, so the wait or long transfer begun with these values ends at
      // once.
      const uint32_t seen = Wake.load(std::memory_order_acquire);
      const uint32_t urgentSeen = Urgent.load(std::memory_order_acquire);
      if (Quit.load(std::memory_order_acquire)) break;
      const uint32_t req = ResetReq.load(std::memory_order_acquire);
      if (req != 0) {
        Stream->Idle();
        // A stop hands on what was held back first, as far as headers go.
        if (Input && req == 2) HandOnHeldBack();
        // The header filled in part goes back with the bytes it has; those behind it stay queued
        // for the next start.
        if (Input && req == 2 && Offset > 0 && Queued() > 0) PopFront(Offset);
        // A reset returns every header. For input the front one reports its Offset bytes and the
        // rest 0, as PopFront clears Offset. Held-back input is discarded and a failure forgotten.
        if (req == 1) {
          while (Queued() > 0) PopFront(Input ? Offset : 0);
          ResRead = ResFill = 0;
          LostPending = 0;
          Stream->Rewind();
          Failed.store(false, std::memory_order_release);
        }
        // Cleared before the count is raised; the other way round, a new request from the released
        // caller could be wiped out.
        ResetReq.store(0, std::memory_order_release);
        ResetDone.fetch_add(1, std::memory_order_release);
        FutexWake(ResetDone);
        continue;
      }
      if (Input && Running.load(std::memory_order_acquire) && !Failed.load(std::memory_order_acquire) &&
          !Reserve.empty()) {
        if (HeldBack() && HandOnHeldBack()) continue;
        // With a reserve the thread does not sleep for want of a header: the step is kept or
        // counted as lost.
        if (Queued() == 0) {
          if (!CaptureHeldBack(chunkFrames)) Failed.store(true, std::memory_order_release);
          continue;
        }
      }
      // Paused, empty or failed: sleep until a poke. After a failure the headers stay queued until
      // a reset hands them back.
      if (!Running.load(std::memory_order_acquire) || Queued() == 0 || Failed.load(std::memory_order_acquire)) {
        Stream->Idle();
        Waiting.store(1, std::memory_order_seq_cst);
        FutexWait(Wake, seen);
        Waiting.store(0, std::memory_order_relaxed);
        continue;
      }
      WAVEHDR* h = Ring[RingTail.load(std::memory_order_relaxed) % kHeaderRing];
      const uint32_t len = h->dwBufferLength - h->dwBufferLength % align;
      uint32_t frames = (len - Offset) / align;
      if (longSteps) {
        // The rest of the buffer in one wait: the thread sleeps until the
        // buffer is due, unless a request comes first.
        if (frames > 0) {
          const int64_t got = Stream->TransferUntilUrgent(h->lpData + Offset, frames, FramesQueuedBehind(len, frames),
                                                          Urgent, urgentSeen);
          if (got < 0) {
            Failed.store(true, std::memory_order_release);
            continue;
          }
          // An urgent request can end the transfer early. Offset then moves on by the frames
          // really got and the header stays in front.
          frames = static_cast<uint32_t>(got);
        }
      } else {
        // At 44100 Hz a step is 220 frames, so a header of 1000 frames takes five passes, the last
        // one of 120.
        if (frames > chunkFrames) frames = chunkFrames;
        if (frames > 0 && !Stream->Transfer(h->lpData + Offset, frames, FramesQueuedBehind(len, frames))) {
          Failed.store(true, std::memory_order_release);
          continue;
        }
      }
      Offset += frames * align;
      // This also catches a header shorter than one frame: its len is 0 and it goes straight back.
      if (Offset >= len) {
        // The last queued header: the position is exact by the time it is handed back.
        if (Queued() == 1) Stream->Idle();
        PopFront(len);
      }
    }
    Stream->Idle();
    MarkRealtimeThread(false);
    // A request made while the device closed waits no longer.
    ResetDone.fetch_add(1, std::memory_order_release);
    FutexWake(ResetDone);
  }
};

// Lock guards the device set, the handle table and Generation. It is not held while a stream is
// opened or a device thread joined, as both may take long.
struct TAudioState {
  std::mutex Lock;
  std::unique_ptr<TAudioDeviceSet> Set;
  std::array<std::shared_ptr<TWaveDevice>, kMaxHandles> Handles;
  uint32_t Generation = 0;
};

TAudioState& State() {
  // Never freed, so device calls made while static objects are destroyed at exit still find it.
  static auto* s = new TAudioState;
  return *s;
}

// The caller holds State().Lock. The list is built at first use and again after AudioRescanDevices
// has dropped it.
TAudioDeviceSet& DevicesLocked() {
  TAudioState& s = State();
  if (!s.Set) {
    s.Set = std::make_unique<TAudioDeviceSet>();
    // Unset or empty means ALSA and "null" the null devices; another name is logged once and falls
    // back to ALSA.
    const char* env = std::getenv("VXW_AUDIO");
    const std::string which = env && *env ? env : "alsa";
    if (which == "null") {
      AddNullAudioDevices(*s.Set);
    } else {
      if (which != "alsa") DeviceLogOnce("audio-backend", "Audio: unknown VXW_AUDIO=" + which + "; using ALSA");
      AddAlsaAudioDevices(*s.Set);
    }
    if (s.Set->Outs.empty())
      DeviceLogOnce("audio-none", "Audio: no audio output device found (" + s.Set->Backend +
                                      "); audio tracks will not sound, MIDI plays as usual");
  }
  return *s.Set;
}

// Turns a handle into its device, or null for a wrong, closed or wrong-direction handle. The
// shared pointer keeps the device alive for the caller even if another thread closes it meanwhile.
std::shared_ptr<TWaveDevice> Find(uint32_t handle, bool input) {
  TAudioState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  const uint32_t slot = (handle - kHandleBase) & 0xFF;
  if (handle < kHandleBase || slot >= kMaxHandles) return nullptr;
  auto d = s.Handles[slot];
  // Comparing the whole handle rejects an old one whose slot was reused: 0x3105 and 0x3205 both
  // name slot 5, but from different opens.
  if (!d || d->Handle != handle || d->Input != input) return nullptr;
  return d;
}

// Looks up the device under the lock, opens its stream without it, then takes the lock again to
// enter the handle. The thread starts last, when the device is complete.
MMRESULT OpenDevice(bool input, uint32_t* ph, UINT id, const WAVEFORMATEX* fmt, DWORD_PTR cb, DWORD flags) {
  if (!fmt) return MMSYSERR_INVALPARAM;
  TAudioState& s = State();
  std::unique_lock<std::mutex> g(s.Lock);
  TAudioDeviceSet& set = DevicesLocked();
  const auto& list = input ? set.Ins : set.Outs;
  if (id == WAVE_MAPPER) id = 0;
  if (id >= list.size()) return list.empty() ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
  if (!FormatIsUsable(*fmt)) return WAVERR_BADFORMAT;
  const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
  // A copy, since a rescan may delete the list once the lock is released.
  const TAudioEntry entry = list[id];
  g.unlock();
  std::unique_ptr<TPcmStream> stream;
  std::string why;
  const MMRESULT r = entry.Open(*fmt, query, (flags & WAVE_FORMAT_DIRECT) != 0, stream, why);
  if (r != MMSYSERR_NOERROR) {
    if (!why.empty()) DeviceLog("Audio: " + entry.Name + ": " + why);
    return r;
  }
  // A query ends with the answer about the format; no handle is made and no thread started.
  if (query) return MMSYSERR_NOERROR;
  if (!ph) return MMSYSERR_INVALPARAM;
  auto d = std::make_shared<TWaveDevice>();
  d->Input = input;
  d->Id = id;
  d->Fmt = *fmt;
  d->Stream = std::move(stream);
  // Only CALLBACK_THREAD makes cb a queue. Without it the device posts nothing, and the owner has
  // to watch the header flags.
  d->Queue.store((flags & CALLBACK_THREAD) ? reinterpret_cast<TWaveMessageQueue*>(cb) : nullptr);
  // An output plays as soon as a header arrives; an input waits for waveInStart.
  d->Running.store(!input);
  g.lock();
  int slot = -1;
  for (int i = 0; i < kMaxHandles; ++i)
    if (!s.Handles[static_cast<size_t>(i)]) {
      slot = i;
      break;
    }
  // The table is full. No thread runs yet, so the device and its stream simply go with the local
  // pointer.
  if (slot < 0) return MMSYSERR_ALLOCATED;
  s.Generation = (s.Generation + 1) & 0xFFFF;
  // The low byte names the slot, the rest tells reused slots apart.
  d->Handle = kHandleBase + (static_cast<uint32_t>(slot) | (s.Generation << 8));
  s.Handles[static_cast<size_t>(slot)] = d;
  g.unlock();
  // The thread holds its own reference, so the device exists until Run returns.
  d->Thread = std::thread([d] { d->Run(); });
  *ph = d->Handle;
  if (TWaveMessageQueue* q = d->Queue.load()) q->Post(input ? MM_WIM_OPEN : MM_WOM_OPEN, d->Handle, 0);
  return MMSYSERR_NOERROR;
}

// Asks the device thread to reset (1) or stop (2) and waits for it; a device
// being closed (its thread ends or has ended) answers nothing and is not
// waited for.
void Request(TWaveDevice& d, uint32_t what) {
  // Read before the request is stored, so that even an immediate answer shows as a change. Callers
  // hold CallLock, which keeps requests from overlapping.
  const uint32_t before = d.ResetDone.load(std::memory_order_acquire);
  d.ResetReq.store(what, std::memory_order_release);
  d.PokeUrgent();
  for (;;) {
    const uint32_t now = d.ResetDone.load(std::memory_order_acquire);
    // Looping covers wake-ups without an answer; Quit ends the wait for a thread that is leaving.
    if (now != before || d.Quit.load(std::memory_order_acquire)) break;
    FutexWait(d.ResetDone, now);
  }
}

void JoinDeviceThread(TWaveDevice& d) {
  std::lock_guard<std::mutex> g(d.JoinLock);
  // A second caller finds the thread no longer joinable, and the device thread itself must not
  // wait for its own end.
  if (d.Thread.joinable() && d.Thread.get_id() != std::this_thread::get_id()) d.Thread.join();
}

void StopDevicesPostingTo(const TWaveMessageQueue* queue) {
  // Gathered under the table lock but stopped after it is released, as the joins below wait for
  // threads.
  std::vector<std::shared_ptr<TWaveDevice>> posting;
  {
    TAudioState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    for (const auto& d : s.Handles)
      if (d && d->Queue.load() == queue) posting.push_back(d);
  }
  for (const auto& d : posting) {
    {
      std::lock_guard<std::mutex> g(d->CallLock);
      d->Quit.store(true, std::memory_order_release);
      d->PokeUrgent();
    }
    JoinDeviceThread(*d);
    // Cleared only once the thread has ended, since HandBack may post until then.
    d->Queue.store(nullptr);
  }
}

MMRESULT CloseDevice(uint32_t h, bool input) {
  auto d = Find(h, input);
  if (!d) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> g(d->CallLock);
    if (d->Queued() > 0) {
      // An output with headers queued stays open; the caller has to reset it first.
      if (!input) return WAVERR_STILLPLAYING;
      Request(*d, 1);  // an input hands back what it holds, as the system does on close
    }
    d->Quit.store(true, std::memory_order_release);
    d->PokeUrgent();
  }
  // The join comes after CallLock is released and before the slot is freed, so a new open cannot
  // take the slot while the old thread still runs.
  JoinDeviceThread(*d);
  {
    TAudioState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    s.Handles[(h - kHandleBase) & 0xFF].reset();
  }
  // Posted after the thread has ended, so it follows the completions of this device.
  if (TWaveMessageQueue* q = d->Queue.load()) q->Post(input ? MM_WIM_CLOSE : MM_WOM_CLOSE, h, 0);
  d->Stream.reset();
  return MMSYSERR_NOERROR;
}

// Preparing only sets a flag that Queue insists on. A header still in the queue cannot be
// unprepared.
MMRESULT Prepare(uint32_t h, bool input, WAVEHDR* hdr, bool prepare) {
  auto d = Find(h, input);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!hdr) return MMSYSERR_INVALPARAM;
  const DWORD f = hdr->dwFlags.load(std::memory_order_acquire);
  if (!prepare && (f & WHDR_INQUEUE)) return WAVERR_STILLPLAYING;
  hdr->dwFlags.store(prepare ? (f | WHDR_PREPARED) : (f & ~WHDR_PREPARED), std::memory_order_release);
  return MMSYSERR_NOERROR;
}

// Puts the caller's header at the end of the ring. Only its address is stored, so header and data
// must stay valid until it is handed back.
MMRESULT Queue(uint32_t h, bool input, WAVEHDR* hdr) {
  auto d = Find(h, input);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!hdr || !hdr->lpData) return MMSYSERR_INVALPARAM;
  const DWORD f = hdr->dwFlags.load(std::memory_order_acquire);
  if (!(f & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (f & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  std::lock_guard<std::mutex> g(d->CallLock);
  if (d->Queued() >= kHeaderRing) return MMSYSERR_NOMEM;
  // Set before the ring publishes the header. The device thread may finish it at once, and a later
  // store here would erase its WHDR_DONE.
  hdr->dwFlags.store((f & ~WHDR_DONE) | WHDR_INQUEUE, std::memory_order_release);
  if (input) hdr->dwBytesRecorded = 0;
  const size_t head = d->RingHead.load(std::memory_order_relaxed);
  d->Ring[head % kHeaderRing] = hdr;
  // The release order shows the device thread the filled slot together with the new head.
  d->RingHead.store(head + 1, std::memory_order_release);
  d->Poke();
  return MMSYSERR_NOERROR;
}

MMRESULT SetRunning(uint32_t h, bool input, bool run, uint32_t request) {
  auto d = Find(h, input);
  if (!d) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> g(d->CallLock);
  // Running changes before the request is made, so once a stop or reset is answered the thread
  // finds the device halted and does not begin another step.
  d->Running.store(run, std::memory_order_release);
  if (request) Request(*d, request);
  d->Poke();
  return MMSYSERR_NOERROR;
}

// Answers in the unit asked for: 22050 frames at 44100 Hz are 500 ms. For a unit not handled here
// it gives bytes and changes wType to say so, which callers must check.
MMRESULT Position(uint32_t h, bool input, MMTIME* t) {
  auto d = Find(h, input);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!t) return MMSYSERR_INVALPARAM;
  const uint64_t frames = d->Stream->FramesDone();
  switch (t->wType) {
    case TIME_SAMPLES: t->sample = static_cast<DWORD>(frames); break;
    case TIME_MS: t->ms = static_cast<DWORD>(frames * 1000 / d->Fmt.nSamplesPerSec); break;
    default:
      t->wType = TIME_BYTES;
      t->cb = static_cast<DWORD>(frames * d->Fmt.nBlockAlign);
  }
  return MMSYSERR_NOERROR;
}

void CopyName(char* dst, const std::string& name) {
  // With the closing zero, dst needs room for 32 bytes.
  std::string n = name.substr(0, 31);
  while (!n.empty() && (static_cast<unsigned char>(n.back()) & 0xC0) == 0x80) n.pop_back();
  if (!n.empty() && (static_cast<unsigned char>(n.back()) & 0xC0) == 0xC0) n.pop_back();
  std::memcpy(dst, n.c_str(), n.size() + 1);
}

// An unknown code still succeeds, with a general text. The text is cut to n - 1 characters and
// always terminated.
MMRESULT ErrorText(MMRESULT err, char* text, UINT n) {
  if (!text || n == 0) return MMSYSERR_INVALPARAM;
  const char* s = "Unknown error.";
  switch (err) {
    case MMSYSERR_NOERROR: s = "The command was successful."; break;
    case MMSYSERR_BADDEVICEID: s = "The device identifier is out of range."; break;
    case MMSYSERR_ALLOCATED: s = "The device is already in use."; break;
    case MMSYSERR_INVALHANDLE: s = "The handle is not valid."; break;
    case MMSYSERR_NODRIVER: s = "There is no audio device."; break;
    case MMSYSERR_NOMEM: s = "Out of memory."; break;
    case WAVERR_BADFORMAT: s = "The device does not support this wave format."; break;
    case WAVERR_STILLPLAYING: s = "Buffers are still queued on the device."; break;
    case WAVERR_UNPREPARED: s = "The header is not prepared."; break;
  }
  std::strncpy(text, s, n - 1);
  text[n - 1] = 0;
  return MMSYSERR_NOERROR;
}

}  // namespace

UINT waveOutGetNumDevs() {
  std::lock_guard<std::mutex> g(State().Lock);
  return static_cast<UINT>(DevicesLocked().Outs.size());
}
UINT waveInGetNumDevs() {
  std::lock_guard<std::mutex> g(State().Lock);
  return static_cast<UINT>(DevicesLocked().Ins.size());
}

namespace {
// The caps of an output or input device; an open handle's id names its device.
template <class TCaps>
MMRESULT GetDevCaps(UINT id, TCaps* caps, bool input) {
  if (!caps) return MMSYSERR_INVALPARAM;
  // An open handle is turned into its device number first. Find takes the same mutex, which is not
  // recursive, so it must come before the lock below.
  if (auto d = Find(id, input)) id = d->Id;
  std::lock_guard<std::mutex> g(State().Lock);
  const auto& l = input ? DevicesLocked().Ins : DevicesLocked().Outs;
  if (id == WAVE_MAPPER) id = 0;
  if (id >= l.size()) return MMSYSERR_BADDEVICEID;
  CopyName(caps->szPname, l[id].Name);
  caps->dwFormats = 0xFFFFF;
  caps->wChannels = 2;
  // Input caps are kept out of this statement at compile time. Volume is offered only if it can be
  // both read and set.
  if constexpr (std::is_same_v<TCaps, WAVEOUTCAPS>)
    caps->dwSupport = (l[id].GetVolume && l[id].SetVolume) ? (WAVECAPS_VOLUME | WAVECAPS_LRVOLUME) : 0;
  return MMSYSERR_NOERROR;
}

// The volume calls of an output device; called outside the device-set lock
// (a mixer may take its time).
bool OutputVolumeCalls(UINT id, std::function<bool(DWORD&)>& get, std::function<bool(DWORD)>& set) {
  if (auto d = Find(id, false)) id = d->Id;
  std::lock_guard<std::mutex> g(State().Lock);
  const auto& l = DevicesLocked().Outs;
  if (id == WAVE_MAPPER) id = 0;
  if (id >= l.size()) return false;
  // The copies may be empty, which the callers report as not supported rather than as an error.
  get = l[id].GetVolume;
  set = l[id].SetVolume;
  return true;
}
}  // namespace

MMRESULT waveOutGetVolume(UINT id, DWORD* volume) {
  if (!volume) return MMSYSERR_INVALPARAM;
  std::function<bool(DWORD&)> get;
  std::function<bool(DWORD)> set;
  if (!OutputVolumeCalls(id, get, set)) return MMSYSERR_BADDEVICEID;
  if (!get) return MMSYSERR_NOTSUPPORTED;
  return get(*volume) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

MMRESULT waveOutSetVolume(UINT id, DWORD volume) {
  std::function<bool(DWORD&)> get;
  std::function<bool(DWORD)> set;
  if (!OutputVolumeCalls(id, get, set)) return MMSYSERR_BADDEVICEID;
  if (!set) return MMSYSERR_NOTSUPPORTED;
  return set(volume) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

MMRESULT waveOutGetDevCaps(UINT id, WAVEOUTCAPS* caps, UINT) { return GetDevCaps(id, caps, false); }
MMRESULT waveInGetDevCaps(UINT id, WAVEINCAPS* caps, UINT) { return GetDevCaps(id, caps, true); }

MMRESULT waveOutGetErrorText(MMRESULT e, char* t, UINT n) { return ErrorText(e, t, n); }
MMRESULT waveInGetErrorText(MMRESULT e, char* t, UINT n) { return ErrorText(e, t, n); }

MMRESULT waveOutOpen(HWAVEOUT* ph, UINT id, const WAVEFORMATEX* fmt, DWORD_PTR cb, DWORD_PTR, DWORD flags) {
  return OpenDevice(false, ph, id, fmt, cb, flags);
}
MMRESULT waveInOpen(HWAVEIN* ph, UINT id, const WAVEFORMATEX* fmt, DWORD_PTR cb, DWORD_PTR, DWORD flags) {
  return OpenDevice(true, ph, id, fmt, cb, flags);
}
MMRESULT waveOutClose(HWAVEOUT h) { return CloseDevice(h, false); }
MMRESULT waveInClose(HWAVEIN h) { return CloseDevice(h, true); }
MMRESULT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* hdr, UINT) { return Prepare(h, false, hdr, true); }
MMRESULT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR* hdr, UINT) { return Prepare(h, false, hdr, false); }
MMRESULT waveInPrepareHeader(HWAVEIN h, WAVEHDR* hdr, UINT) { return Prepare(h, true, hdr, true); }
MMRESULT waveInUnprepareHeader(HWAVEIN h, WAVEHDR* hdr, UINT) { return Prepare(h, true, hdr, false); }
MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR* hdr, UINT) { return Queue(h, false, hdr); }
MMRESULT waveInAddBuffer(HWAVEIN h, WAVEHDR* hdr, UINT) { return Queue(h, true, hdr); }
MMRESULT waveOutPause(HWAVEOUT h) { return SetRunning(h, false, false, 0); }
MMRESULT waveOutRestart(HWAVEOUT h) { return SetRunning(h, false, true, 0); }
// Leaves Running as it was, so a paused output is still paused after the reset; waveInReset, by
// contrast, also halts the input.
MMRESULT waveOutReset(HWAVEOUT h) {
  auto d = Find(h, false);
  if (!d) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> g(d->CallLock);
  Request(*d, 1);
  return MMSYSERR_NOERROR;
}
MMRESULT waveInStart(HWAVEIN h) { return SetRunning(h, true, true, 0); }
// Hands back the header in progress and keeps the rest queued, where waveInReset returns them all.
MMRESULT waveInStop(HWAVEIN h) { return SetRunning(h, true, false, 2); }
MMRESULT waveInReset(HWAVEIN h) { return SetRunning(h, true, false, 1); }
MMRESULT waveOutGetPosition(HWAVEOUT h, MMTIME* t, UINT) { return Position(h, false, t); }
MMRESULT waveInGetPosition(HWAVEIN h, MMTIME* t, UINT) { return Position(h, true, t); }

MMRESULT waveOutGetID(HWAVEOUT h, UINT* id) {
  auto d = Find(h, false);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!id) return MMSYSERR_INVALPARAM;
  *id = d->Id;
  return MMSYSERR_NOERROR;
}

// Gives the input a reserve for the times when no header is queued; 0 bytes turns it off.
MMRESULT WaveInSetReserve(HWAVEIN h, uint32_t bytes) {
  auto d = Find(h, true);
  if (!d) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> g(d->CallLock);
  // The device thread uses both buffers without a lock while it runs, so they may be replaced only
  // before the start.
  if (d->Running.load()) return MMSYSERR_INVALPARAM;
  const uint32_t align = d->Fmt.nBlockAlign;
  const uint32_t step = std::max<uint32_t>(32, d->Fmt.nSamplesPerSec / 200) * align;
  // Rounded down to whole frames but never less than one step. At 44100 Hz and 4 bytes a frame a
  // step is 880 bytes: 10001 becomes 10000, and 500 becomes 880.
  d->Reserve.assign(bytes == 0 ? 0 : std::max(bytes - bytes % align, step), 0);
  d->Scratch.assign(step, 0);
  return MMSYSERR_NOERROR;
}

// The total since the device was opened, not lowered when the gap is handed on as silence; 0 for a
// bad handle.
uint64_t WaveInLostBytes(HWAVEIN h) {
  auto d = Find(h, true);
  return d ? d->LostBytes.load() : 0;
}

// A failure lasts until a reset. A bad handle also answers false.
bool WaveInFailed(HWAVEIN h) {
  auto d = Find(h, true);
  return d && d->Failed.load();
}

int64_t WaveOutFirstFrameTime(HWAVEOUT h) {
  auto d = Find(h, false);
  return d ? d->Stream->FirstFrameTime() : 0;
}

// The name must match exactly; among devices of the same name the first wins, and -1 means none.
int FindWaveOutDevice(const std::string& name) {
  std::lock_guard<std::mutex> g(State().Lock);
  const auto& l = DevicesLocked().Outs;
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i].Name == name) return static_cast<int>(i);
  return -1;
}
int FindWaveInDevice(const std::string& name) {
  std::lock_guard<std::mutex> g(State().Lock);
  const auto& l = DevicesLocked().Ins;
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i].Name == name) return static_cast<int>(i);
  return -1;
}

std::string AudioBackendName() {
  std::lock_guard<std::mutex> g(State().Lock);
  return DevicesLocked().Backend;
}

uint32_t WaveOutNativeRate(UINT id, uint32_t wanted) {
  std::unique_lock<std::mutex> g(State().Lock);
  const auto& l = DevicesLocked().Outs;
  if (id == WAVE_MAPPER) id = 0;
  if (id >= l.size() || !l[id].NativeRate) return 0;
  // Copied so that it can be called without the lock and outlive a rescan.
  auto f = l[id].NativeRate;
  g.unlock();
  return f(wanted);
}

// Only drops the list; the next call that needs it builds a new one. Device numbers may then name
// other devices, while open handles stay in their table.
void AudioRescanDevices() {
  std::lock_guard<std::mutex> g(State().Lock);
  State().Set.reset();
}

}  // namespace vx
