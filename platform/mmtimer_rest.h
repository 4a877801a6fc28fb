#pragma once
// Resting a multimedia timer (platform/mmtimer.h) while its callback has
// nothing to do. Called in a periodic callback, RestTimerUntilWoken makes the
// event's thread wait after the callback returns until *word no longer
// equals seen (bit 0 aside: it marks a resting thread) or the event is
// killed; the timer then calls back at once and on the period's grid from
// there. seen is *word as the callback read it before it looked for work, so
// a change made while it looked is not lost. One resting timer per word.
#include <atomic>
#include <cstdint>

namespace vx {

// Does nothing outside a periodic callback.
void RestTimerUntilWoken(std::atomic<uint32_t>* word, uint32_t seen);
// Changes *word and wakes a timer resting on it (any thread; a system call
// only while one rests).
void WakeRestingTimer(std::atomic<uint32_t>* word);

}  // namespace vx
