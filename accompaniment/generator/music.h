#pragma once
// The accompaniment program's music: from a request's chords, meters, part
// markers and style it plays bass, drums, piano, guitar and strings, a
// soloist, and harmony voices under a melody. Everything is at 120 ticks per
// quarter note in the generator's bar layout: two lead-in bars in the style's
// meter, then the song's bars (each a whole number of quarter notes), then
// two ending bars when the request asks for an ending. The same request (and
// the same "SameButDifferent=" value) always gives the same notes.
#include <cstdint>
#include <string>
#include <vector>

#include "accompaniment/generator/request.h"
#include "accompaniment/generator/style.h"
#include "accompaniment/trk_file.h"

namespace vx::gen {

enum TPart { kBass = 0, kDrums, kPiano, kGuitar, kStrings, kPartCount };
// MIDI channels (0-based) of the parts, and of the soloist.
constexpr uint8_t kPartChannels[kPartCount] = {1, 9, 2, 6, 5};
constexpr uint8_t kSoloistChannel = 7;
constexpr int kSoloistProgram = 67;  // 1-based: tenor sax
// Where a request's "M=" melody lines put the song's first bar.
constexpr int kRequestMelodyLeadIn = 2 * 4 * 120;

// The song laid out in generator bars.
struct TSongPlan {
  int LeadInTicks = 0;
  int SongBars = 0;
  int EndingBars = 0;
  // Bar k (1 .. SongBars + EndingBars): first tick and quarter beats; index 0 unused.
  std::vector<int> BarStart;
  std::vector<int> BarBeats;
  int EndTick = 0;  // the tick after the last bar
  // Chord per quarter beat from the first song bar (ending included).
  std::vector<uint16_t> BeatChord;
  // First song beat of each bar (index as BarStart).
  std::vector<int> BarFirstBeat;
  // Song bars that begin a part (from the part markers), bar 1 excluded.
  std::vector<int> PartStarts;
  int KeyRoot = 0;  // pitch class of the key's tonic
  bool KeyMinor = false;

  int BeatTick(int beat) const;  // tick of a song beat
  int BarOfBeat(int beat) const;
  bool ChordChangesAt(int beat) const;
};

TSongPlan MakePlan(const TRequest& request, const TStyle& style);
uint32_t RequestSeed(const TRequest& request);

// Chord tones of a chord type, as intervals above the root (root first).
std::vector<int> ChordIntervals(uint8_t type);
// The pitch class the bass plays for a chord: its slash bass, else its root.
int ChordBassPitchClass(uint16_t code);
int ChordRootPitchClass(uint16_t code);

struct TGenerated {
  std::vector<TTrkRecord> Parts[kPartCount];
  std::vector<TTrkRecord> Soloist;
  std::vector<TTrkRecord> Harmony;
};

void GenerateAccompaniment(const TRequest& request, const TStyle& style, const TSongPlan& plan, TGenerated& out);
void GenerateSoloist(const TRequest& request, const TSongPlan& plan, TGenerated& out);
// Two voices (parts 1 and 2) in chord tones under each melody note.
void GenerateHarmony(const TRequest& request, const TSongPlan& plan, TGenerated& out);

}  // namespace vx::gen
