#pragma once
// A small Standard MIDI File for the loader and end-to-end tests: format 0,
// 480 ticks per quarter, 120 BPM, a change to 60 BPM at tick 960, and four
// notes a quarter apart on channel 1.
#include <cstdint>
#include <vector>

namespace vx::test {

struct TSmfNote {
  int32_t tick;
  uint8_t note;
  int32_t expectedMs;  // from the tempo map
};

inline const std::vector<TSmfNote>& SmfTestNotes() {
  static const std::vector<TSmfNote> notes = {{0, 60, 0}, {480, 62, 500}, {960, 64, 1000}, {1440, 65, 2000}};
  return notes;
}

inline std::vector<uint8_t> SmfTestFile() {
  std::vector<uint8_t> trk;
  auto delta = [&](uint32_t d) {
    uint8_t buf[4];
    int n = 0;
    buf[n++] = d & 0x7F;
    while (d >>= 7) buf[n++] = static_cast<uint8_t>((d & 0x7F) | 0x80);
    while (n) trk.push_back(buf[--n]);
  };
  auto bytes = [&](std::initializer_list<uint8_t> b) { trk.insert(trk.end(), b); };
  delta(0);
  bytes({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 500,000 us per quarter
  int32_t now = 0;
  for (const TSmfNote& n : SmfTestNotes()) {
    if (n.tick == 960) {
      delta(static_cast<uint32_t>(n.tick - now));
      bytes({0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});  // 1,000,000 us per quarter
      now = n.tick;
    }
    delta(static_cast<uint32_t>(n.tick - now));
    bytes({0x90, n.note, 100});
    delta(240);
    bytes({0x80, n.note, 0});
    now = n.tick + 240;
  }
  delta(240);
  bytes({0xFF, 0x2F, 0x00});
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  const uint32_t len = static_cast<uint32_t>(trk.size());
  for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<uint8_t>(len >> s));
  f.insert(f.end(), trk.begin(), trk.end());
  return f;
}

}  // namespace vx::test
