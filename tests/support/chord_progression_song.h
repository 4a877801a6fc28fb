#pragma once
// A song with known chords for the chord detection tests: 16 bars of 4/4 at
// 120 BPM, C G Am F four times with G7 in bar 6, piano chords on every beat
// and the root in the bass on beats 1 and 3; optionally preceded by the
// last beat of an F bar (a 500 ms cut-off bar). Rendered to WAV by the
// fluidsynth command with the General MIDI sound font.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_home.h"

namespace vx::test {

struct TProgressionChord {
  int Root;      // pitch class
  int Quality;   // 0 major, 1 minor, 2 seventh, 3 minor seventh
};

inline std::vector<TProgressionChord> ProgressionChords() {
  std::vector<TProgressionChord> bars;
  const TProgressionChord cycle[4] = {{0, 0}, {7, 0}, {9, 1}, {5, 0}};
  for (int b = 0; b < 16; ++b) bars.push_back(cycle[b % 4]);
  bars[5] = {7, 2};  // G7
  return bars;
}

// Standard MIDI file, format 0, 480 ticks per quarter.
inline std::string ProgressionMidi(bool cutOffBarInFront) {
  std::vector<uint8_t> t;
  auto delta = [&t](uint32_t d) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = d & 0x7F;
    while (d >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (d & 0x7F));
    while (n) t.push_back(buf[--n]);
  };
  // Events as (tick, bytes), sorted at the end.
  struct E {
    uint32_t tick;
    int order;
    std::vector<uint8_t> bytes;
  };
  std::vector<E> ev;
  ev.push_back({0, 0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}});  // 500,000 us per quarter
  ev.push_back({0, 0, {0xC0, 0}});                             // piano
  ev.push_back({0, 0, {0xC1, 32}});                            // acoustic bass
  const int quality[4][4] = {{0, 4, 7, -1}, {0, 3, 7, -1}, {0, 4, 7, 10}, {0, 3, 7, 10}};
  auto chord = [&](uint32_t at, TProgressionChord c, int beats) {
    for (int beat = 0; beat < beats; ++beat) {
      const uint32_t on = at + static_cast<uint32_t>(beat) * 480;
      for (int i : quality[c.Quality]) {
        if (i < 0) continue;
        const uint8_t note = static_cast<uint8_t>(60 + (c.Root + i) % 12);
        ev.push_back({on, 2, {0x90, note, 80}});
        ev.push_back({on + 440, 1, {0x80, note, 0}});
      }
      if (beats == 4 && beat % 2 == 1) continue;
      const uint8_t bass = static_cast<uint8_t>(36 + c.Root);
      ev.push_back({on, 2, {0x91, bass, 100}});
      ev.push_back({on + (beats == 4 ? 900u : 440u), 1, {0x81, bass, 0}});
    }
  };
  uint32_t start = 0;
  if (cutOffBarInFront) {
    ev.push_back({0, 0, {0xFF, 0x58, 0x04, 1, 2, 24, 8}});
    chord(0, {5, 0}, 1);
    start = 480;
  }
  ev.push_back({start, 0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}});
  const std::vector<TProgressionChord> bars = ProgressionChords();
  for (size_t b = 0; b < bars.size(); ++b) chord(start + static_cast<uint32_t>(b) * 1920, bars[b], 4);
  std::stable_sort(ev.begin(), ev.end(), [](const E& a, const E& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
  uint32_t now = 0;
  for (const E& e : ev) {
    delta(e.tick - now);
    now = e.tick;
    t.insert(t.end(), e.bytes.begin(), e.bytes.end());
  }
  delta(0);
  t.insert(t.end(), {0xFF, 0x2F, 0x00});
  std::string f = std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0", 14) + "MTrk";
  const uint32_t n = static_cast<uint32_t>(t.size());
  for (int sh = 24; sh >= 0; sh -= 8) f.push_back(static_cast<char>(n >> sh));
  f.append(t.begin(), t.end());
  return f;
}

// A chord held from a beat for some beats (4/4, 120 BPM, beats from 0).
struct TPlayedChord {
  int StartBeat;
  int Beats;
  TProgressionChord Chord;
};

// Piano chords on every beat, the root in the bass where each chord starts
// and on every beat 1 and 3 it holds; with melody, a flute in eighths over
// it (a chord tone, then a passing tone). Format 0, 480 ticks per quarter.
inline std::string PlayedChordsMidi(const std::vector<TPlayedChord>& chords, bool melody = false) {
  struct E {
    uint32_t tick;
    int order;
    std::vector<uint8_t> bytes;
  };
  std::vector<E> ev;
  ev.push_back({0, 0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}});
  ev.push_back({0, 0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}});
  ev.push_back({0, 0, {0xC0, 0}});
  ev.push_back({0, 0, {0xC1, 32}});
  ev.push_back({0, 0, {0xC2, 73}});
  const int quality[4][4] = {{0, 4, 7, -1}, {0, 3, 7, -1}, {0, 4, 7, 10}, {0, 3, 7, 10}};
  for (const TPlayedChord& c : chords)
    for (int beat = c.StartBeat; melody && beat < c.StartBeat + c.Beats; ++beat) {
      // A chord tone on the beat, a passing tone a step above it on the off-beat.
      const int tone = quality[c.Chord.Quality][1 + beat % 2];
      const uint8_t note = static_cast<uint8_t>(72 + (c.Chord.Root + tone) % 12);
      const uint32_t on = static_cast<uint32_t>(beat) * 480;
      ev.push_back({on, 2, {0x92, note, 70}});
      ev.push_back({on + 220, 1, {0x82, note, 0}});
      ev.push_back({on + 240, 2, {0x92, static_cast<uint8_t>(note + 2), 60}});
      ev.push_back({on + 460, 1, {0x82, static_cast<uint8_t>(note + 2), 0}});
    }
  for (const TPlayedChord& c : chords)
    for (int beat = c.StartBeat; beat < c.StartBeat + c.Beats; ++beat) {
      const uint32_t on = static_cast<uint32_t>(beat) * 480;
      for (int i : quality[c.Chord.Quality]) {
        if (i < 0) continue;
        const uint8_t note = static_cast<uint8_t>(60 + (c.Chord.Root + i) % 12);
        ev.push_back({on, 2, {0x90, note, 80}});
        ev.push_back({on + 440, 1, {0x80, note, 0}});
      }
      if (beat != c.StartBeat && beat % 2 == 1) continue;
      const uint8_t bass = static_cast<uint8_t>(36 + c.Chord.Root);
      ev.push_back({on, 2, {0x91, bass, 100}});
      ev.push_back({on + 440, 1, {0x81, bass, 0}});
    }
  std::stable_sort(ev.begin(), ev.end(), [](const E& a, const E& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
  std::vector<uint8_t> t;
  uint32_t now = 0;
  auto delta = [&t](uint32_t d) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = d & 0x7F;
    while (d >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (d & 0x7F));
    while (n) t.push_back(buf[--n]);
  };
  for (const E& e : ev) {
    delta(e.tick - now);
    now = e.tick;
    t.insert(t.end(), e.bytes.begin(), e.bytes.end());
  }
  delta(0);
  t.insert(t.end(), {0xFF, 0x2F, 0x00});
  std::string f = std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0", 14) + "MTrk";
  const uint32_t n = static_cast<uint32_t>(t.size());
  for (int sh = 24; sh >= 0; sh -= 8) f.push_back(static_cast<char>(n >> sh));
  f.append(t.begin(), t.end());
  return f;
}

// Renders Standard MIDI File bytes to dir + name (a 44,100 Hz stereo WAV);
// false when the fluidsynth command or the sound font is missing or the
// render failed.
inline bool RenderMidi(const std::string& dir, const std::string& name, const std::string& midi) {
  const std::string sf2 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  const std::string mid = dir + name + ".mid";
  WriteFileBytes(mid, midi);
  const std::string cmd = "fluidsynth -ni -F '" + dir + name + "' -r 44100 " + sf2 + " '" + mid + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Renders the song to dir + name (a 44,100 Hz stereo WAV); false when the
// fluidsynth command or the sound font is missing or the render failed.
inline bool RenderProgression(const std::string& dir, const std::string& name, bool cutOffBarInFront) {
  return RenderMidi(dir, name, ProgressionMidi(cutOffBarInFront));
}

}  // namespace vx::test
