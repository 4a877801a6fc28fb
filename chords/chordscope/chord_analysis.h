#pragma once
// Chords, bars and tempo found in a recording: a mono signal at 22,050 Hz is
// cut into short spectra; an onset envelope gives the tempo (60-200 BPM, by
// autocorrelation) and a dynamic-programming beat track; pitch-class profiles
// per beat are matched against chord templates (major, minor, seventh, minor
// seventh) and smoothed with a Viterbi pass; bar lines go where chord changes
// line up; the key comes from the whole recording's pitch-class profile.
#include <cstdint>
#include <vector>

namespace vx::chordscope {

constexpr int kAnalysisRate = 22050;

enum class TQuality : int8_t { None = -1, Major = 0, Minor = 1, Seventh = 2, MinorSeventh = 3 };

struct TBeatChord {
  int PitchClass = -1;  // root 0..11, -1 no chord
  TQuality Quality = TQuality::None;
};

struct TDetectedBar {
  double StartMs = 0;
  double LengthMs = 0;
  int Numerator = 4;
  int Denominator = 4;
  std::vector<double> BeatMs;       // start of each beat
  std::vector<TBeatChord> Chords;   // one per beat
};

struct TAnalysis {
  double Tempo = 0;  // BPM of the beat track
  int KeyPitchClass = 0;
  bool KeyMinor = false;
  std::vector<TDetectedBar> Bars;
};

struct TAnalysisRequest {
  int Numerator = 4;
  int Denominator = 4;
  // The song's own bar starts in ms; when given, bars are these and only the
  // chords are detected (each bar cut into Numerator beats).
  std::vector<double> GridBarMs;
};

// signal: mono samples at kAnalysisRate.
TAnalysis AnalyzeRecording(const std::vector<float>& signal, const TAnalysisRequest& request);

// Mono mix of interleaved samples, brought to kAnalysisRate.
std::vector<float> MonoAtAnalysisRate(const std::vector<int16_t>& interleaved, int channels, int sampleRate);

}  // namespace vx::chordscope
