#pragma once
// Wave-instruction files: one fixed record of 858,717 bytes (packed,
// little-endian) that says which riff WAVs play where in a generated audio
// part, at which tempo, gain and transposition. The record is kept as its
// bytes so that the fields the renderer does not read pass through
// unchanged; the accessors below read and write the fields it uses.
// ReadWaveInstructionsFile range-checks every field before a render may use
// it.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

constexpr int32_t kWavInstructionsBytes = 858717;
constexpr int32_t kRiffInstructionBytes = 412;
constexpr int32_t kMaxRiffInstructions = 2001;
constexpr int32_t kRiffInstructionsOffset = 271;

// One riff instruction, decoded.
struct TRiffInstruction {
  std::string FileName;       // empty: unused slot
  double SrcTempo = 0;        // BPM
  uint8_t BeatsPerMeasure = 0;  // 0 means 4
  int32_t StartTick = 0;      // 1,200 ticks per beat
  int32_t TickOffset = 0;     // pickup, may be negative
  int32_t EndTick = 0;        // partial: end (exclusive); whole-file: length
  int32_t DestTick = 0;
  int32_t EndKind = 0;        // 2: a fixed 150-tick fade that finishes 150 ticks early
  int16_t GainDb = 0;
  bool Mix = false;           // mix into what is there (partial riffs)
  bool WholeFile = false;
  bool Loop = false;
  double WholeTempo = 0;
  double WholeLengthBeats = 0;
  int16_t Transpose = 0;      // semitones
  bool TempoFromLength = false;
  bool TransposeApplies = false;
  bool TransposePartialToo = false;
};

struct TWAVInstructions {
  std::vector<uint8_t> Bytes = std::vector<uint8_t>(size_t(kWavInstructionsBytes), 0);

  std::string DestinationWAVFileName() const;
  int32_t RiffHead() const;
  void SetRiffHead(int32_t v);
  int32_t DestinationWAVFileTempo() const;
  void SetDestinationWAVFileTempo(int32_t v);
  uint8_t VivopartsType() const { return Bytes[269]; }
  void SetVivopartsType(uint8_t v) { Bytes[269] = v; }
  bool DestinationIsStereo() const { return Bytes[270] != 0; }
  void SetDestinationIsStereo(bool v) { Bytes[270] = v ? 1 : 0; }
  uint8_t StretchingMethodOverride() const { return Bytes[848715]; }
  void SetStretchingMethodOverride(uint8_t v) { Bytes[848715] = v; }
  TRiffInstruction Riff(int32_t i) const;
  void SetRiff(int32_t i, const TRiffInstruction& r);
  // Writes back the tempo fields the renderer fills in (257, 328, 336).
  void SetRiffTempos(int32_t i, double srcTempo, double wholeTempo, double wholeLengthBeats);
};

// Why a record cannot be rendered; empty when every field is in range:
// riff count 0..2,001, string lengths at most 255, ticks and lengths not
// negative, destination ticks within 2,000 measures.
std::string CheckWaveInstructions(const TWAVInstructions& w);
// Reads and checks a file; false with the reason in error ("Error reading
// <file>" for a short or unreadable file).
bool ReadWaveInstructionsFile(const std::string& fileName, TWAVInstructions& w, std::string& error);
bool WriteWaveInstructionsFile(const std::string& fileName, const TWAVInstructions& w);

// Fits the riffs of a generated part to the song (both at 1,200 ticks per
// beat): every riff moves by Shift (back over the generator's lead-in, on to
// the section's start); one that then begins before 0 loses its front, and
// is switched off (its name emptied) when nothing remains; one that begins
// after EndTick is switched off and one that reaches past it is cut there.
// BarStarts (the song's bar starts at 1,200 ticks per beat, ascending; empty
// when the song's meter matches the generator's bars) moves every riff onto a
// bar start: one beginning less than 150 ticks after a bar start goes to that
// start, any other to the next bar's, and the riffs after it follow by as
// much; a riff that then reaches into the next one is shortened.
struct TRiffFit {
  int32_t Kept = 0;
  int32_t Earliest = 0, Latest = 0;  // first and last tick of the kept riffs
};
TRiffFit FitRiffInstructionsToSong(TWAVInstructions& w, int32_t shift, int32_t endTick,
                                   const std::vector<int32_t>& barStarts = {});

// Render state of a wave-instruction list held by the stretcher.
struct TWaveInstructionState {
  uint32_t fErr = 0;  // 4 second instance missing, 8 no copy, 16 no composite, 64 a riff failed to open
  std::string fBadFileName;
  int32_t NumInstructs = 0;
  double DestSampsPerTick = 0;
  int32_t SampRate = 44100;
  int32_t SampSizeBytes = 2;
  int32_t SampFrameSizeBytes = 4;
  int32_t nChannels = 2;
  uint32_t StretchType = 255;
  double DestTempo = 120;
  int32_t DestWavSizeTicks = 0, DestWavSizeSamps = 0;
  int64_t DestWavSizeBytes = 0;
  int32_t DestRenderEndSamp = 0;
  int32_t LastRenderTick1200 = 0;
  int32_t RiffIdx = 0;
  int32_t LastTickOffset = 0;
  int32_t Dest10MsOfTicks = 0;
  int32_t DefaultFadeInTickOffset = 0, DefaultFadeOutTickOffset = 0;
  int32_t DestNumSampsInAnEighthNote = 0;
  uint32_t InProcess = 0;  // 0 idle, 1 prepared, 2 partly rendered
  bool HaveCopy = false;
  TWAVInstructions Copy;
  std::vector<float> PreStretch, PostStretch;
};

}  // namespace vx
