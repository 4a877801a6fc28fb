/*
 * Converts a drum style to and from a flat byte record at fixed offsets, and installs the record
 * that came with a song. Encoding and decoding share one offset table and walk the fields in the
 * same order, so a field moved on one side must move on the other too. The byte helpers do no
 * range checks and rely on the size settled before they run. Taking a carried record decodes it,
 * rebases its audio path onto the local Drums folder, then stores the style, its flag and the
 * song's file name together.
 */
#include "editing/drums/styles/drum_style_record.h"

#include <algorithm>
#include <cstring>

#include "accompaniment/generator_options.h"

namespace vx {

// Changes in step with SongCarriesDrumStyle: set to the song's file when a record decodes, cleared
// when it is empty or too short.
std::string SongDrumStyleFile;

namespace {

// Field offsets.
constexpr size_t kOffset = 0;
constexpr size_t kFamilyName = 4;
// Each text slot is 256 bytes, a length byte and up to 255 characters, hence 4 + 256 = 260 and 260
// + 256 = 516.
constexpr size_t kStyleName = 260;
constexpr size_t kPatterns = 516;
// Five single bytes, three unused ones, then three int32 from +8. Pattern 1 starts at 536, so its
// WavBar is at 544.
constexpr size_t kPatternSize = 20;
constexpr size_t kShots = kPatterns + kMaxDrumPatterns * kPatternSize;  // 20,536
constexpr size_t kShotSize = 32;
constexpr size_t kBytes = kShots + 21 * kShotSize;  // 21,208: substyles, meter, six push amounts
constexpr size_t kLevels = kBytes + 8;               // three int32
constexpr size_t kFound = kLevels + 12;              // two booleans
// Two filler bytes follow the booleans (21,228 + 2 = 21,230) to bring the doubles to a multiple of
// 8.
constexpr size_t kGains = kFound + 4;                // three doubles, at 21,232
constexpr size_t kForceTempo = kGains + 24;
constexpr size_t kAllowed = kForceTempo + 4;  // two booleans
constexpr size_t kSlide = kAllowed + 4;
constexpr size_t kFlags = kSlide + 4;  // ABFills, fills must play on song fills
constexpr size_t kFieldsEnd = kFlags + 2;
// The second condition keeps every encoded field inside the buffer, since the writer's stores are
// unchecked.
static_assert(kGains % 8 == 0 && kFieldsEnd <= kDrumStyleRecordSize);

class TWriter {
 public:
  explicit TWriter(std::vector<uint8_t>& b) : b_(b) {}
  void U8(size_t at, uint8_t v) { b_[at] = v; }
  // Low byte first whatever the host's order; -3 is stored as FD FF FF FF.
  void I32(size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b_[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
  }
  void F64(size_t at, double v) { std::memcpy(&b_[at], &v, 8); }
  // Longer text is cut to 255 bytes, the most the length byte can state.
  void Text(size_t at, const std::string& s) {
    const size_t n = std::min<size_t>(s.size(), 255);
    b_[at] = uint8_t(n);
    std::memcpy(&b_[at + 1], s.data(), n);
  }

 private:
  std::vector<uint8_t>& b_;
};

class TReader {
 public:
  explicit TReader(const std::vector<uint8_t>& b) : b_(b) {}
  uint8_t U8(size_t at) const { return b_[at]; }
  int32_t I32(size_t at) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(b_[at + size_t(i)]) << (8 * i);
    return int32_t(v);
  }
  double F64(size_t at) const {
    double v = 0;
    std::memcpy(&v, &b_[at], 8);
    return v;
  }
  // Takes the stated length, then stops at an embedded zero byte if there is one; without one,
  // find gives npos and the whole text stays.
  std::string Text(size_t at) const {
    std::string s(reinterpret_cast<const char*>(&b_[at + 1]), b_[at]);
    return s.substr(0, s.find('\0'));
  }

 private:
  const std::vector<uint8_t>& b_;
};

}  // namespace

std::vector<uint8_t> EncodeDrumStyleRecord(const TDrumStyle& s) {
  // Zero filling gives the gaps between fields a fixed value, so equal styles encode to equal
  // bytes.
  std::vector<uint8_t> bytes(kDrumStyleRecordSize, 0);
  TWriter w(bytes);
  w.I32(kOffset, s.DrumStyleOffset);
  w.Text(kFamilyName, s.DrumFamilyName);
  w.Text(kStyleName, s.DrumStyleName);
  for (size_t i = 0; i < size_t(kMaxDrumPatterns); ++i) {
    const TDrumPatternRec& p = s.DrumStylePattern[i];
    const size_t at = kPatterns + i * kPatternSize;
    w.U8(at, p.Kind);
    w.U8(at + 1, p.Substyle);
    w.U8(at + 2, p.Weight);
    w.U8(at + 3, p.BarCycle);
    w.U8(at + 4, p.BarCount);
    w.I32(at + 8, p.WavBar);
    w.I32(at + 12, p.PickWeight);
    w.I32(at + 16, p.LineNumber);
  }
  for (size_t i = 0; i < s.Shots.size(); ++i) {
    const TDrumShotRec& h = s.Shots[i];
    const size_t at = kShots + i * kShotSize;
    w.U8(at, h.Group);
    w.I32(at + 4, h.WavMeasure);
    w.I32(at + 8, h.OffsetTicks);
    w.I32(at + 12, h.DurationTicks);
    w.U8(at + 16, h.Weight);
    w.I32(at + 20, h.PickWeight);
    w.I32(at + 24, h.NoteNumber);
    w.I32(at + 28, h.Velocity);
  }
  // The order of these eight is part of the format and must match the pointer list in
  // DecodeDrumStyleRecord.
  const uint8_t small[8] = {s.NumSubstyles, s.DrumStyleTimeSig, s.PushAmount8,  s.PushAmount8a,
                            s.PushAmount8b, s.PushAmount16,     s.PushAmount16a, s.PushAmount16b};
  for (size_t i = 0; i < 8; ++i) w.U8(kBytes + i, small[i]);
  w.I32(kLevels, s.DrumStyledbAdjustInteger);
  w.I32(kLevels + 4, s.DrumStyledbAdjust_ASubInteger);
  w.I32(kLevels + 8, s.DrumStyledbAdjust_BSubInteger);
  w.U8(kFound, s.DrumStyledbAdjust_ASubIntegerFOUND);
  w.U8(kFound + 1, s.DrumStyledbAdjust_BSubIntegerFOUND);
  w.F64(kGains, s.DrumStyledbAdjustReal);
  w.F64(kGains + 8, s.DrumStyledbAdjust_ASubReal);
  w.F64(kGains + 16, s.DrumStyledbAdjust_BSubReal);
  w.I32(kForceTempo, s.ForceWAVTempo);
  w.U8(kAllowed, s.DrumStyleASubstyleAllowed);
  w.U8(kAllowed + 1, s.DrumStyleBSubstyleAllowed);
  w.I32(kSlide, s.DrumStyleMSSlide);
  w.U8(kFlags, s.ABFills);
  w.U8(kFlags + 1, s.WAVFileFillsMustPlayOnSongFills);
  return bytes;
}

bool DecodeDrumStyleRecord(const std::vector<uint8_t>& bytes, TDrumStyle& s) {
  // Needs only the bytes up to the last field, 21,270, so a record lacking its tail padding still
  // decodes. The test precedes the reset, so a failure leaves s as it was.
  if (bytes.size() < kFieldsEnd) return false;
  const TReader r(bytes);
  s = TDrumStyle();
  s.DrumStyleOffset = r.I32(kOffset);
  s.DrumFamilyName = r.Text(kFamilyName);
  s.DrumStyleName = r.Text(kStyleName);
  for (size_t i = 0; i < size_t(kMaxDrumPatterns); ++i) {
    TDrumPatternRec& p = s.DrumStylePattern[i];
    const size_t at = kPatterns + i * kPatternSize;
    p.Kind = r.U8(at);
    p.Substyle = r.U8(at + 1);
    p.Weight = r.U8(at + 2);
    p.BarCycle = r.U8(at + 3);
    p.BarCount = r.U8(at + 4);
    p.WavBar = r.I32(at + 8);
    p.PickWeight = r.I32(at + 12);
    p.LineNumber = r.I32(at + 16);
  }
  for (size_t i = 0; i < s.Shots.size(); ++i) {
    TDrumShotRec& h = s.Shots[i];
    const size_t at = kShots + i * kShotSize;
    h.Group = r.U8(at);
    h.WavMeasure = r.I32(at + 4);
    h.OffsetTicks = r.I32(at + 8);
    h.DurationTicks = r.I32(at + 12);
    h.Weight = r.U8(at + 16);
    h.PickWeight = r.I32(at + 20);
    h.NoteNumber = r.I32(at + 24);
    h.Velocity = r.I32(at + 28);
  }
  uint8_t* small[8] = {&s.NumSubstyles, &s.DrumStyleTimeSig, &s.PushAmount8,   &s.PushAmount8a,
                       &s.PushAmount8b, &s.PushAmount16,     &s.PushAmount16a, &s.PushAmount16b};
  for (size_t i = 0; i < 8; ++i) *small[i] = r.U8(kBytes + i);
  s.DrumStyledbAdjustInteger = r.I32(kLevels);
  s.DrumStyledbAdjust_ASubInteger = r.I32(kLevels + 4);
  s.DrumStyledbAdjust_BSubInteger = r.I32(kLevels + 8);
  // Any nonzero byte counts as true.
  s.DrumStyledbAdjust_ASubIntegerFOUND = r.U8(kFound) != 0;
  s.DrumStyledbAdjust_BSubIntegerFOUND = r.U8(kFound + 1) != 0;
  s.DrumStyledbAdjustReal = r.F64(kGains);
  s.DrumStyledbAdjust_ASubReal = r.F64(kGains + 8);
  s.DrumStyledbAdjust_BSubReal = r.F64(kGains + 16);
  s.ForceWAVTempo = r.I32(kForceTempo);
  s.DrumStyleASubstyleAllowed = r.U8(kAllowed) != 0;
  s.DrumStyleBSubstyleAllowed = r.U8(kAllowed + 1) != 0;
  s.DrumStyleMSSlide = r.I32(kSlide);
  s.ABFills = r.U8(kFlags) != 0;
  s.WAVFileFillsMustPlayOnSongFills = r.U8(kFlags + 1) != 0;
  return true;
}

// A failed decode also drops the flag and file name left by an earlier song; SongDrumStyle itself
// keeps its old content, so check the flag before using it.
void TakeCarriedDrumStyle(const std::vector<uint8_t>& record, const std::string& songFile) {
  TDrumStyle style;
  if (record.empty() || !DecodeDrumStyleRecord(record, style)) {
    DrumStyleVars.SongCarriesDrumStyle = false;
    SongDrumStyleFile.clear();
    return;
  }
  std::string name = style.DrumStyleName;
  // Stored paths may use backslashes and start with a separator: "\Rock\Rock_120.wav" becomes
  // "Rock/Rock_120.wav", which can be appended to the Drums folder.
  std::replace(name.begin(), name.end(), '\\', '/');
  while (!name.empty() && name.front() == '/') name.erase(0, 1);
  // Must come after the leading slashes are gone, or the first part would be empty. A name without
  // a folder becomes the family as a whole.
  if (style.DrumFamilyName.empty()) style.DrumFamilyName = name.substr(0, name.find('/'));
  std::string drums = GenOptText(TGeneratorOption::DrumsFolder);
  // An empty folder option gets no slash, which leaves the path relative instead of pointing at
  // the root.
  if (!drums.empty() && drums.back() != '/') drums += '/';
  style.DrumStyleName = drums + name;
  DrumStyleVars.SongDrumStyle = style;
  DrumStyleVars.SongCarriesDrumStyle = true;
  SongDrumStyleFile = songFile;
}

}  // namespace vx
