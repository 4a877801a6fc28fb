#pragma once
// Audio parts: a style may play a part with a recorded Vivopart instead of
// MIDI notes. The part comes back as a wave-instruction file (one fixed
// record of 858,717 bytes naming the phrase WAVs to play where, 1,200 ticks
// per beat in the generator's bar layout) plus the per-bar volume table
// "VBA.BIN" (8 rows of 2,002 signed 16-bit volume codes).
//
// A Vivopart folder ("361 Acoustic Strum") holds one phrase per chord
// quality recorded on C ("Phrase_Maj.wav", "Phrase_Min.wav") and its
// "Style.txt" with the phrase's tempo and beats. Each chord span of the song
// plays the phrase of its quality, named with the transposition to its root
// ("Phrase_Maj-3.wav" is Phrase_Maj.wav three semitones down), which the
// renderer applies.
#include <cstdint>
#include <string>
#include <vector>

#include "accompaniment/generator/music.h"

namespace vx::gen {

constexpr int kWaveInstructionBytes = 858717;
constexpr int kMaxWaveRiffs = 2001;

struct TVivopartPhrases {
  int Number = 0;
  std::string Title;   // "Acoustic Strum"
  std::string Major, Minor;  // full paths
  int Tempo = 120;     // BPM the phrases were recorded at
  int Beats = 4;       // quarter beats of one phrase
  bool HasSheet = true;  // "Vivosheet=0" in Style.txt: no notation for it
};

// The Vivopart's folder under the Vivoparts folder (its name starts with the
// number); false when it or its phrases are missing.
bool FindVivopartPhrases(const std::string& vivopartsFolder, int number, TVivopartPhrases& out);

// One riff of a wave-instruction record, as the generator fills it.
struct TWaveRiff {
  std::string File;
  double Tempo = 120;
  int StartTick = 0, EndTick = 0;  // in the phrase, 1,200 per beat
  int DestTick = 0;                // in the generator's layout, 1,200 per beat
  bool WholeLooped = false;        // the whole file, looped; EndTick is then the length
  uint16_t Chord = 0;              // the chord the phrase plays over (0: none)
};
// The riffs of a part played by the phrases over the song's chords (the
// song's bars and ending; the lead-in bars stay silent). Variation 0 plays
// each phrase from its start; variation v (the alternatives of a Motivset)
// starts it v beats later, and from one phrase length on plays only the
// first beat of each chord run.
std::vector<TWaveRiff> PlanVivopartRiffs(const TSongPlan& plan, const TVivopartPhrases& phrases, int variation = 0);
// The notation of a riff (its Vivosheet): the chord's triad above C3 for as
// long as each phrase plays, at 120 ticks per quarter in the generator's layout.
std::vector<TTrkRecord> RiffSheetNotes(const std::vector<TWaveRiff>& riffs);
// A Selfpart or loop: a recording (the folder's first WAV) played over the
// whole song, looped by measure, from the tempo and beats its folder's
// "Options.txt" or "Style.txt" names.
struct TLoopRecording {
  std::string Wav;
  int Tempo = 120;
  int Beats = 4;
};
bool FindLoopRecording(const std::string& folder, TLoopRecording& out);
std::vector<TWaveRiff> PlanLoopRiffs(const TSongPlan& plan, const TLoopRecording& loop);

// The record's bytes; at most 2,001 riffs are kept.
std::vector<uint8_t> WaveInstructionBytes(const std::vector<TWaveRiff>& riffs, bool stereo);
// The volume table: 0 (unchanged level) for every bar of every part.
std::vector<uint8_t> BarVolumeBytes();

}  // namespace vx::gen
