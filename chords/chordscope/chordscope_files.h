#pragma once
// The two files through which the program and the chord detection program
// talk: the project file "CSPVX.BIN" (the song's context in, the detected
// bars, chords, tempo, meter and key out) and the song-grid file "CSPSVX.BIN"
// (the start frames of the song's own bars). Both are raw little-endian
// records of fixed size; names inside are short strings (a length byte and up
// to 255 characters).
#include <cstdint>
#include <string>
#include <vector>

namespace vx::chordscope {

constexpr const char* kProjectFileName = "CSPVX.BIN";
constexpr const char* kSongGridFileName = "CSPSVX.BIN";

constexpr size_t kProjectSize = 777228;
constexpr size_t kSongGridSize = 10016;
constexpr int32_t kMaxBars = 2001;
constexpr int32_t kCellsPerBar = 12;

// Project header.
constexpr size_t kKindAt = 0;           // int32, 2
constexpr size_t kResultsMarkAt = 4;    // int32, -1: results (or the song's bars) present
constexpr size_t kAudioFileAt = 8;      // short string, 256 bytes
constexpr size_t kTitleAt = 520;        // short string, 256 bytes
constexpr size_t kFirstBarFrameAt = 792;  // int32
constexpr size_t kTempoAt = 808;        // double
constexpr size_t kNumeratorAt = 816;    // int32
constexpr size_t kDenominatorAt = 820;  // int32
constexpr size_t kKeyRootAt = 824;      // int32, root index 1..17
constexpr size_t kBarCountAt = 828;     // int32
constexpr size_t kLeadInAt = 832;       // int32
constexpr size_t kBarsAt = 836;         // kMaxBars records of kBarSize
constexpr size_t kBarSize = 384;
constexpr size_t kFlagsAt = 769216;     // int32 per bar b = 1..2002 at kFlagsAt + 4 b

// Bar record.
constexpr size_t kBarNumberAt = 0;      // int32
constexpr size_t kBarNumeratorAt = 4;   // int32
constexpr size_t kBarDenominatorAt = 8; // int32
constexpr size_t kEighthCountAt = 12;   // int32
constexpr size_t kBarTempoAt = 16;      // double, BPM
constexpr size_t kBarLengthAt = 24;     // double, ms
constexpr size_t kBarMarkAt = 32;       // int32, -1
constexpr size_t kCellsAt = 36;         // 5 bytes per eighth
constexpr size_t kCellSize = 5;
constexpr size_t kEighthStartsAt = 192; // double per eighth, ms

// Song grid.
constexpr size_t kGridKindAt = 0;       // int32, 3
constexpr size_t kGridTempoAt = 4;      // double
constexpr size_t kGridFramesAt = 12;    // int32 per bar from bar 1
constexpr int32_t kGridMaxBars = static_cast<int32_t>((kSongGridSize - kGridFramesAt) / 4);

// Chord types of the cells as the song's chord codes have them.
constexpr uint8_t kTypeMajor = 1;
constexpr uint8_t kTypeMinor = 16;
constexpr uint8_t kTypeSeventh = 64;
constexpr uint8_t kTypeMinorSeventh = 19;

// Root indexes 1..17 and their pitch classes (C, Db, D, Eb, E, F, Gb, G, Ab,
// A, Bb, B, C#, D#, F#, G#, A#).
int PitchClassOfRoot(int root);
// The flat spelling of a pitch class, as a root index 1..12.
inline int RootOfPitchClass(int pc) { return ((pc % 12) + 12) % 12 + 1; }

struct TChordCell {
  uint8_t Root = 0;  // 0: no chord
  uint8_t Type = 0;
  uint8_t Bass = 0;  // 0: no slash bass
  uint8_t Push = 0;
  uint8_t Hold = 0;
};

// A fixed-size record with little-endian field access.
class TRecord {
 public:
  explicit TRecord(size_t size) : bytes_(size, 0) {}
  std::vector<uint8_t>& Bytes() { return bytes_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

  int32_t Int(size_t at) const;
  void SetInt(size_t at, int32_t v);
  double Real(size_t at) const;
  void SetReal(size_t at, double v);
  std::string ShortString(size_t at) const;
  void SetShortString(size_t at, const std::string& s);  // cut to 255 bytes

  // Offsets of bar b (1..kMaxBars) and of its flags word (1..kMaxBars + 1).
  static size_t BarAt(int32_t bar) { return kBarsAt + kBarSize * static_cast<size_t>(bar - 1); }
  static size_t FlagsAt(int32_t bar) { return kFlagsAt + 4 * static_cast<size_t>(bar); }
  TChordCell Cell(int32_t bar, int eighth) const;
  void SetCell(int32_t bar, int eighth, const TChordCell& c);

 private:
  std::vector<uint8_t> bytes_;
};

// Reads a whole file into the record (zero-filled first); the bytes read.
size_t ReadRecordFile(const std::string& path, TRecord& record);
// Writes the record to a new file beside the path and renames it into place;
// false (and an error text) when it cannot.
bool WriteRecordFile(const std::string& path, const TRecord& record, std::string& error);

}  // namespace vx::chordscope
