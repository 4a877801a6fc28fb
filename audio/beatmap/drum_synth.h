#pragma once
// Single hits on top of a stretched loop: each MIDI note names one slice of
// the loop's own source audio, and a note-on plays that slice at a constant
// amplitude from a given moment. Sixteen voices; a seventeenth note steals
// the voice that has played longest (or, when all still wait, the one due
// soonest). Slices play at their recorded speed; only the wait before a voice
// sounds is scaled by the tempo ratio. Fixed pools, no allocation after
// construction.
#include <array>
#include <cstdint>

namespace vx {

struct TNoteDef {
  int32_t SrcNoteOnSamp = 0;  // below 0: note disabled
  int32_t SrcNoteOffSamp = 0;
  int32_t SrcNoteOnTick = 0;
  int32_t SrcNoteDurTicks = 360;
  int32_t Vol = 90;
  double VolMul = 1.0;
};

struct TOsc {
  bool IsAssigned = false;
  int32_t SrcNoteOnSamp = 0;
  double NoteOnWaitAtSrcTempo = 0;  // counts up from a negative wait
  int32_t NoteSampIdx = 0;
  int32_t NoteOffSampIdxThresh = 0;
  int32_t Vel = 0;
  double AmpMul = 0;
};

class TDrumSynth {
 public:
  static constexpr int kNumVoices = 16;

  TDrumSynth() { InitToDefaults(); }
  void InitToDefaults();
  void AssignSrcWavePtrs(const int16_t* NewPSrcAudio, int32_t NewSrcAudioNumSamps, bool NewSrcIsStereo,
                         bool NewDestIsStereo);
  bool AssignNoteDef(int32_t MIDINoteNum, int32_t NewSrcNoteOnSamp, int32_t NewSrcNoteOffSamp,
                     int32_t NewSrcNoteOnTick, int32_t NewSrcNoteDurTicks, int32_t NewVol);
  void MIDINoteOn(int32_t NoteNum, int32_t Velocity, int32_t SampsInTheFuture);
  void AllNotesOff();
  // Mix the busy voices into the output (16-bit interleaved, float
  // interleaved, or two float channels). RequestedBytes: see each variant.
  bool GetSynthSamples(int16_t* OutBuf, int32_t RequestedBytes, bool ClearBuffer, double MasterVolMul,
                       double LeftPanMul, double RightPanMul);
  bool GetSynthSamplesFloat(float* OutBuf, int32_t RequestedBytes, bool ClearBuffer, double MasterVolMul,
                            double LeftPanMul, double RightPanMul);
  bool GetSynthSamplesSplitFloat(float* OutBufLt, float* OutBufRt, int32_t RequestedBytes, bool ClearBuffer,
                                 double MasterVolMul, double LeftPanMul, double RightPanMul);

  const int16_t* PSrcAudio = nullptr;
  int32_t SrcAudioNumSamps = 0;
  bool SrcIsStereo = false;
  int32_t nSrcChannels = 1;
  int32_t SrcSampFrameSizeBytes = 2;
  bool DestIsStereo = true;
  int32_t nDestChannels = 2;
  int32_t DestSampFrameSizeBytes = 4;
  std::array<TNoteDef, 128> NoteDef{};
  std::array<TOsc, kNumVoices> Osc{};
  bool ObjsExist = true;
  double TempoRatio = 1.0;

 private:
  double LeftPanMulNow = 1.0, RightPanMulNow = 1.0;
  // Calls sink(frame, left, right) for every frame a busy voice sounds in.
  template <typename Sink>
  void MixVoices(int32_t frames, double MasterVolMul, Sink sink);
};

}  // namespace vx
