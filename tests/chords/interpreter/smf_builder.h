#pragma once
// Builds Standard MIDI File bytes for tests: tracks of timed events, notes
// with their note-offs, meta events, and the chord progression song the
// interpreter tests and the program's end-to-end test share.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::test {

class TSmfBuilder {
 public:
  explicit TSmfBuilder(int division = 480) : division_(division) {}
  int Division() const { return division_; }

  int AddTrack() {
    tracks_.emplace_back();
    return static_cast<int>(tracks_.size()) - 1;
  }
  void Event(int track, int64_t tick, std::vector<uint8_t> bytes) {
    tracks_[track].push_back({tick, order_++, std::move(bytes)});
  }
  // channel 1..16
  void Note(int track, int channel, int note, int64_t start, int64_t length, int velocity = 90) {
    Event(track, start, {uint8_t(0x90 | (channel - 1)), uint8_t(note), uint8_t(velocity)});
    Event(track, start + length, {uint8_t(0x80 | (channel - 1)), uint8_t(note), 0});
  }
  void NoteOnOnly(int track, int channel, int note, int64_t start) {
    Event(track, start, {uint8_t(0x90 | (channel - 1)), uint8_t(note), 90});
  }
  void Meter(int track, int64_t tick, int num, int denPower) {
    Event(track, tick, {0xFF, 0x58, 4, uint8_t(num), uint8_t(denPower), 24, 8});
  }
  void Key(int track, int64_t tick, int sharps, bool minor) {
    Event(track, tick, {0xFF, 0x59, 2, uint8_t(int8_t(sharps)), uint8_t(minor ? 1 : 0)});
  }
  void Tempo(int track, int64_t tick, int bpm) {
    const uint32_t us = 60000000u / bpm;
    Event(track, tick, {0xFF, 0x51, 3, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
  }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    out.push_back(uint8_t(tracks_.size() >> 8));
    out.push_back(uint8_t(tracks_.size()));
    out.push_back(uint8_t(division_ >> 8));
    out.push_back(uint8_t(division_));
    for (auto events : tracks_) {
      std::stable_sort(events.begin(), events.end(), [](const TEv& a, const TEv& b) {
        if (a.Tick != b.Tick) return a.Tick < b.Tick;
        // Note-offs before note-ons at the same tick.
        const bool aOff = (a.Bytes[0] & 0xF0) == 0x80, bOff = (b.Bytes[0] & 0xF0) == 0x80;
        if (aOff != bOff) return aOff;
        return a.Order < b.Order;
      });
      std::vector<uint8_t> body;
      int64_t last = 0;
      for (const TEv& e : events) {
        VarLen(body, static_cast<uint32_t>(e.Tick - last));
        last = e.Tick;
        body.insert(body.end(), e.Bytes.begin(), e.Bytes.end());
      }
      body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
      out.insert(out.end(), {'M', 'T', 'r', 'k'});
      const uint32_t n = static_cast<uint32_t>(body.size());
      out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
      out.insert(out.end(), body.begin(), body.end());
    }
    return out;
  }

 private:
  struct TEv {
    int64_t Tick;
    int Order;
    std::vector<uint8_t> Bytes;
  };
  static void VarLen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = 0x80 | (v & 0x7F);
    while (n) out.push_back(buf[--n]);
  }
  int division_;
  int order_ = 0;
  std::vector<std::vector<TEv>> tracks_;
};

// A chord of the progression song: root pitch class, chord tones (semitones
// above the root), bass pitch class when it is not the root.
struct TInterpreterChord {
  int Root;
  std::vector<int> Tones;
  int Bass = -1;
};

// 16 bars of 4/4 at 480 ticks a quarter and no key signature: bass on
// channel 2 (root on beat 1, fifth on beat 3), block chords on channel 3 on
// every beat, a melody on channel 4, drums on channel 10. Bars 1-8 and 9-16
// both play C, Am7, Dm7, G7, C/E, Am7, Dm7, G7.
inline std::vector<TInterpreterChord> InterpreterProgressionChords() {
  const TInterpreterChord c{0, {0, 4, 7}}, am7{9, {0, 3, 7, 10}}, dm7{2, {0, 3, 7, 10}}, g7{7, {0, 4, 7, 10}},
      ce{0, {0, 4, 7}, 4};
  return {c, am7, dm7, g7, ce, am7, dm7, g7, c, am7, dm7, g7, ce, am7, dm7, g7};
}

inline std::vector<uint8_t> ProgressionSong(int bars = 16, int leadingEmptyBars = 0) {
  TSmfBuilder b(480);
  const int meta = b.AddTrack(), bass = b.AddTrack(), piano = b.AddTrack(), melody = b.AddTrack(),
            drums = b.AddTrack();
  b.Meter(meta, 0, 4, 2);
  b.Tempo(meta, 0, 120);
  const std::vector<TInterpreterChord> chords = InterpreterProgressionChords();
  for (int bar = 0; bar < bars; ++bar) {
    const TInterpreterChord& ch = chords[bar % chords.size()];
    const int64_t t = int64_t(bar + leadingEmptyBars) * 1920;
    const int bassPc = ch.Bass >= 0 ? ch.Bass : ch.Root;
    b.Note(bass, 2, 36 + bassPc, t, 900);
    b.Note(bass, 2, 36 + (ch.Bass >= 0 ? ch.Bass + 3 : ch.Root + 7) % 12, t + 960, 900);
    for (int beat = 0; beat < 4; ++beat)
      for (int tone : ch.Tones) b.Note(piano, 3, 60 + (ch.Root + tone) % 12, t + beat * 480, 440, 70);
    for (int beat = 0; beat < 4; ++beat) b.Note(melody, 4, 72 + (ch.Root + (beat % 2 ? 7 : 4)) % 12, t + beat * 480, 450);
    for (int beat = 0; beat < 4; ++beat) b.Note(drums, 10, beat % 2 ? 38 : 36, t + beat * 480, 100, 100);
  }
  return b.Bytes();
}

}  // namespace vx::test
