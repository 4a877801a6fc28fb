/*
 * Counts each beep and hands its type to a hook, if one is installed, with two atomics in place of
 * a lock.
 */
#include "platform/beep.h"

#include <atomic>

namespace vx {

namespace {
std::atomic<uint32_t> g_beeps{0};
std::atomic<void (*)(uint32_t)> g_hook{nullptr};
}  // namespace

void MessageBeep(uint32_t type) {
  g_beeps.fetch_add(1, std::memory_order_relaxed);
  // A single load serves both test and call, so the pointer cannot turn null between them.
  if (auto hook = g_hook.load(std::memory_order_acquire)) hook(type);
}

uint32_t MessageBeepCount() { return g_beeps.load(std::memory_order_relaxed); }

void SetMessageBeepHook(void (*hook)(uint32_t type)) { g_hook.store(hook, std::memory_order_release); }

bool MessageBeepHookInstalled() { return g_hook.load(std::memory_order_acquire) != nullptr; }

}  // namespace vx
