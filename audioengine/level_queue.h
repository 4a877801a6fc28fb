#pragma once
// Peaks of finished audio blocks on their way to the level meters. The
// thread that finishes blocks (the audio thread, or the main thread draining
// the JACK driver's rings) pushes one entry per block; the meters' timer on
// the main thread pops them in order and runs the meter's per-buffer steps.
// One writer and one reader; indexes are acquire/release; a full queue drops
// the newest entry (a meter misses one buffer, nothing else is lost).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vx {

struct TLevelEntry {
  int32_t PeakLeft = 0;   // 0..32767
  int32_t PeakRight = 0;
  int32_t Bytes = 0;      // bytes of the block at 16 bits a sample (the meters' fall rate)
};

class TLevelQueue {
 public:
  // Writer thread.
  void Push(const TLevelEntry& e) {
    const size_t h = head_.load(std::memory_order_relaxed);
    if (h - tail_.load(std::memory_order_acquire) >= kSize) return;
    cells_[h % kSize] = e;
    head_.store(h + 1, std::memory_order_release);
  }
  // Reader thread (main).
  bool Pop(TLevelEntry& e) {
    const size_t t = tail_.load(std::memory_order_relaxed);
    if (t == head_.load(std::memory_order_acquire)) return false;
    e = cells_[t % kSize];
    tail_.store(t + 1, std::memory_order_release);
    return true;
  }
  // Reader thread: entries waiting.
  size_t Waiting() const { return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed); }
  // Reader thread: forgets what waits.
  void Clear() { tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release); }

 private:
  static constexpr size_t kSize = 512;
  std::array<TLevelEntry, kSize> cells_{};
  std::atomic<size_t> head_{0};
  std::atomic<size_t> tail_{0};
};

struct TLevelQueueVars {
  // The main window's input and output meters read these (and the floating
  // level window takes copies of the main window's meters).
  TLevelQueue InputLevelQueue{};
  TLevelQueue OutputLevelQueue{};

  // The ports whose blocks feed the main window's meters: the current track's
  // port limited to the ports open (set by the main thread, read by the thread
  // that finishes blocks).
  std::atomic<int32_t> OutputMeterPort{1};
  std::atomic<int32_t> InputMeterPort{1};
};
extern TLevelQueueVars LevelQueueVars;

// The meter port for a track's port with openPorts ports open (1 when none are).
int32_t MeterPortFor(int32_t trackPort, int32_t openPorts);

// Peaks of interleaved samples (16-bit or packed 24-bit, one or two
// channels), scaled to 16 bits; a mono block gives the same peak twice.
TLevelEntry BlockPeaks(const void* data, size_t bytes, int bits, int channels);

}  // namespace vx
