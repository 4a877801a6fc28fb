#include "platform/handles.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace vx {

namespace {

// Two-level table: a fixed directory of pages, each page a block of slots
// allocated on first use and kept to process exit, so a lookup is two
// acquire loads and never meets freed memory.
constexpr uint32_t kPageBits = 12;
constexpr uint32_t kPageSize = 1u << kPageBits;
constexpr uint32_t kPageCount = 1u << 14;  // 64M handles
constexpr uint32_t kMaxHandle = kPageSize * kPageCount - 1;

struct TPage {
  std::atomic<void*> Slots[kPageSize];
};

struct TTable {
  std::atomic<TPage*> Pages[kPageCount] = {};
  std::mutex Lock;  // guards everything below
  std::unordered_map<const void*, THandle> ByPointer;
  std::deque<THandle> Free;
  THandle Next = 1;
};

TTable& Table() {
  static TTable* t = new TTable;  // lives to process exit; other threads may still look up
  return *t;
}

std::atomic<void*>* SlotOf(TTable& t, THandle h, bool create) {
  if (h == 0 || h > kMaxHandle) return nullptr;
  std::atomic<TPage*>& dir = t.Pages[h >> kPageBits];
  TPage* page = dir.load(std::memory_order_acquire);
  if (!page) {
    if (!create) return nullptr;
    page = new (std::nothrow) TPage();
    if (!page) return nullptr;
    for (auto& s : page->Slots) s.store(nullptr, std::memory_order_relaxed);
    dir.store(page, std::memory_order_release);
  }
  return &page->Slots[h & (kPageSize - 1)];
}

}  // namespace

THandle RegisterHandle(void* p) {
  if (!p) return 0;
  TTable& t = Table();
  std::lock_guard<std::mutex> g(t.Lock);
  auto it = t.ByPointer.find(p);
  if (it != t.ByPointer.end()) return it->second;
  THandle h = 0;
  bool reused = false;
  if (t.Next <= kMaxHandle) {
    h = t.Next;
  } else if (!t.Free.empty()) {
    h = t.Free.front();
    reused = true;
  } else {
    return 0;
  }
  std::atomic<void*>* slot = SlotOf(t, h, true);
  if (!slot) return 0;
  try {
    t.ByPointer.emplace(p, h);
  } catch (...) {
    return 0;
  }
  if (reused)
    t.Free.pop_front();
  else
    ++t.Next;
  slot->store(p, std::memory_order_release);
  return h;
}

THandle FindHandle(const void* p) {
  if (!p) return 0;
  TTable& t = Table();
  std::lock_guard<std::mutex> g(t.Lock);
  auto it = t.ByPointer.find(p);
  return it == t.ByPointer.end() ? 0 : it->second;
}

void* HandleTarget(THandle h) {
  std::atomic<void*>* slot = SlotOf(Table(), h, false);
  return slot ? slot->load(std::memory_order_acquire) : nullptr;
}

void ReleaseHandle(THandle h) {
  TTable& t = Table();
  std::lock_guard<std::mutex> g(t.Lock);
  std::atomic<void*>* slot = SlotOf(t, h, false);
  if (!slot) return;
  void* p = slot->load(std::memory_order_relaxed);
  if (!p) return;
  slot->store(nullptr, std::memory_order_release);
  t.ByPointer.erase(p);
  try {
    t.Free.push_back(h);
  } catch (...) {
    // The handle is simply not given out again.
  }
}

void ReleasePointerHandle(const void* p) {
  if (!p) return;
  TTable& t = Table();
  std::lock_guard<std::mutex> g(t.Lock);
  auto it = t.ByPointer.find(p);
  if (it == t.ByPointer.end()) return;
  const THandle h = it->second;
  t.ByPointer.erase(it);
  if (std::atomic<void*>* slot = SlotOf(t, h, false)) slot->store(nullptr, std::memory_order_release);
  try {
    t.Free.push_back(h);
  } catch (...) {
    // The handle is simply not given out again.
  }
}

size_t LiveHandleCount() {
  TTable& t = Table();
  std::lock_guard<std::mutex> g(t.Lock);
  return t.ByPointer.size();
}

}  // namespace vx
