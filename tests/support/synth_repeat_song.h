#pragma once
// A soft-synth song with a repeated bar, for the tests of synth MIDI across
// repeat jumps on the wave devices and through the driver.
#include <cstdint>
#include <vector>

#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "tests/support/bar_repeat.h"

namespace vx::test {

struct TSynthNote {
  double At;  // seconds into the stream heard
  double Hz;  // the test synth's pitch of the note
};

// 240 BPM (a bar is a second) with bar 2 played three times, so the stream
// holds bars 1, 2, 2, 2, 3. Track 1 (on the synth) holds A4 10 ms into bar 2
// (the section's first note), E5 in its middle and A5 on bar 3's downbeat,
// the first tick after the section. Fills `heard` with the notes the stream
// must hold, in order; false when a note could not be put in.
inline bool PutRepeatedSynthBar(std::vector<TSynthNote>& heard) {
  TempoHead->Tempo = 240.0;
  Song.TempoVars->BPM = 240.0;
  const int32_t bar = Song.TempoVars->PPQ * 4;
  const int32_t first = bar + bar / 100, middle = bar + bar / 2, after = 2 * bar;
  for (const auto& [tick, key] : {std::pair{first, 69}, std::pair{middle, 76}, std::pair{after, 81}})
    if (!InsertEvent(1, 0x90, uint8_t(key), 110, tick, bar / 8, false)) return false;
  SetBarRepeat(2, 1, 2);
  heard.clear();
  for (int pass = 0; pass < 3; ++pass) {
    heard.push_back({double(first) / bar + pass, 440.0});
    heard.push_back({double(middle) / bar + pass, 659.26});
  }
  heard.push_back({double(after) / bar + 2, 880.0});
  return true;
}

}  // namespace vx::test
