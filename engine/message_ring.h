#pragma once
// A bounded ring of {handle, message} pairs (or any small trivially copyable
// item) between threads. It never overwrites an unread entry: a push into a
// full ring drops the new item and counts it.
//
// Several threads may push at once (the caller's thread and the audio thread
// for the output rings); exactly one thread at a time pops: the one that
// holds the engine (a timer tick, or a caller's thread inside TSuspend). No locks; each slot carries a
// sequence number that tells the writers and the reader whose turn it is.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vx::engine {

template <typename T, uint32_t Capacity>
class TMessageRing {
 public:
  TMessageRing() { Reset(); }

  // Only while no thread pushes or pops.
  void Reset() {
    for (uint32_t i = 0; i < Capacity; ++i) slots_[i].Seq.store(i, std::memory_order_relaxed);
    head_.store(0, std::memory_order_relaxed);
    tail_.store(0, std::memory_order_release);
  }

  bool Push(const T& item) {
    uint64_t pos = tail_.load(std::memory_order_relaxed);
    for (;;) {
      TSlot& s = slots_[pos % Capacity];
      const uint64_t seq = s.Seq.load(std::memory_order_acquire);
      const int64_t diff = static_cast<int64_t>(seq) - static_cast<int64_t>(pos);
      if (diff == 0) {
        if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          s.Item = item;
          s.Seq.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
      } else {
        pos = tail_.load(std::memory_order_relaxed);
      }
    }
  }

  // The oldest entry without taking it (reader only).
  bool Peek(T& out) const {
    const uint64_t pos = head_.load(std::memory_order_relaxed);
    const TSlot& s = slots_[pos % Capacity];
    if (s.Seq.load(std::memory_order_acquire) != pos + 1) return false;
    out = s.Item;
    return true;
  }

  // Removes the entry Peek answered (reader only).
  void Pop() {
    const uint64_t pos = head_.load(std::memory_order_relaxed);
    slots_[pos % Capacity].Seq.store(pos + Capacity, std::memory_order_release);
    head_.store(pos + 1, std::memory_order_release);
  }

  // Removes the entry Peek answered and counts it as dropped (reader only).
  void PopDropped() {
    Pop();
    dropped_.fetch_add(1, std::memory_order_relaxed);
  }

  // Replaces every unread entry that matches with blank and counts it as
  // dropped (reader only: published entries stay the reader's until popped).
  template <typename Match>
  uint32_t DropWhere(Match match, const T& blank) {
    uint32_t n = 0;
    for (uint64_t pos = head_.load(std::memory_order_relaxed);; ++pos) {
      TSlot& s = slots_[pos % Capacity];
      if (s.Seq.load(std::memory_order_acquire) != pos + 1) break;
      if (match(s.Item)) {
        s.Item = blank;
        ++n;
      }
    }
    dropped_.fetch_add(n, std::memory_order_relaxed);
    return n;
  }

  bool Empty() const {
    const uint64_t pos = head_.load(std::memory_order_acquire);
    return slots_[pos % Capacity].Seq.load(std::memory_order_acquire) != pos + 1;
  }

  // No room for another entry (a snapshot while writers run).
  bool Full() const {
    const uint64_t pos = tail_.load(std::memory_order_acquire);
    return static_cast<int64_t>(slots_[pos % Capacity].Seq.load(std::memory_order_acquire)) -
               static_cast<int64_t>(pos) < 0;
  }

  uint32_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  struct TSlot {
    std::atomic<uint64_t> Seq;
    T Item;
  };
  TSlot slots_[Capacity];
  std::atomic<uint64_t> head_{0};
  std::atomic<uint64_t> tail_{0};
  std::atomic<uint32_t> dropped_{0};
};

// A short message for a handle (ports 17..32 use the pseudo handles 17..32).
struct TOutMsg {
  uint32_t Handle;
  uint32_t Message;
};

// A notification staged by an input callback for the next timer tick.
struct TStagedNote {
  uint8_t Type;
  int32_t WParam;
  int32_t LParam;
};

}  // namespace vx::engine
