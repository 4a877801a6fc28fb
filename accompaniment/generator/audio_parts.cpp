/*
 * Turns recordings on disk into the wave-instruction bytes that tell a renderer which file to play
 * where. Chord phrases go from FindVivopartPhrases to PlanVivopartRiffs, which cuts the song into
 * chord runs. A loop goes from FindLoopRecording to PlanLoopRiffs, which covers the song with one
 * riff. Both paths end in WaveInstructionBytes, and RiffSheetNotes derives notation from the
 * phrase riffs. No state is kept between calls. The plan counts 120 ticks per beat and riffs
 * 1,200, hence the factors of 10.
 */
#include "accompaniment/generator/audio_parts.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vx::gen {

namespace fs = std::filesystem;

namespace {

// Riff i starts at 271 + i * 412, so the second one lies at 683. With 2,001 riffs the table ends
// at byte 824,683, inside the fixed record.
constexpr int kRiffsAt = 271;
constexpr int kRiffBytes = 412;

// Copies the value in the host's byte order. memcpy is needed because offsets such as 265 are not
// aligned for the type. The caller must leave sizeof(T) bytes after the offset, as nothing is
// checked here.
template <typename T>
void Put(std::vector<uint8_t>& b, size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof(T));
}

// One length byte, then at most 255 characters without a terminator. In a riff the longest name
// ends at offset 255, just short of the tempo at 257.
void PutShortString(std::vector<uint8_t>& b, size_t at, const std::string& s) {
  const size_t n = std::min<size_t>(s.size(), 255);
  b[at] = static_cast<uint8_t>(n);
  std::memcpy(b.data() + at + 1, s.data(), n);
}

// An empty path stays empty; a slash added to it would point at the root folder.
std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// "Key=Value" lines of a Vivopart's Style.txt.
int StyleValue(const std::string& file, const std::string& key, int fallback) {
  // A file that cannot be opened yields no lines, so the fallback is returned without an error.
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The key must open the line and be followed directly by "=". The first such line decides,
    // even when its value turns out unreadable.
    if (line.rfind(key + "=", 0) != 0) continue;
    try {
      // stoi takes the leading integer and ignores what follows, so "120 bpm" gives 120. Text
      // without a number, or a number too large for an int, throws and ends in the fallback.
      return std::stoi(line.substr(key.size() + 1));
    } catch (...) {
      return fallback;
    }
  }
  return fallback;
}

// The chord type sits in the high byte. A tone three semitones above the root decides, so
// diminished chords take the minor phrase, while suspended chords and bare fifths take the major
// one.
bool IsMinor(uint16_t code) {
  const std::vector<int> tones = ChordIntervals(static_cast<uint8_t>(code >> 8));
  return std::find(tones.begin(), tones.end(), 3) != tones.end();
}

// The phrase for a chord: the quality's file, named with the transposition
// from C to the chord's root (-5 .. +6 semitones).
std::string PhraseFor(const TVivopartPhrases& p, uint16_t code) {
  const std::string& file = IsMinor(code) ? p.Minor : p.Major;
  const int root = ChordRootPitchClass(code);
  // Roots above 6 are reached downwards to keep the shift small: A (9) becomes -3 and G (7)
  // becomes -5, while F sharp (6) stays +6.
  const int shift = root <= 6 ? root : root - 12;
  if (shift == 0) return file;
  // The shift goes in front of the extension, so the name must contain a dot; FindVivopartPhrases
  // builds names that do.
  const size_t dot = file.rfind('.');
  return file.substr(0, dot) + (shift < 0 ? "-" : "+") + std::to_string(std::abs(shift)) + file.substr(dot);
}

}  // namespace

bool FindVivopartPhrases(const std::string& vivopartsFolder, int number, TVivopartPhrases& out) {
  std::error_code ec;
  // The trailing space keeps number 36 from matching the folder "361 Acoustic Strum".
  const std::string prefix = std::to_string(number) + " ";
  // With the error code a missing folder gives an empty loop instead of an exception, and the
  // result is false.
  for (const auto& e : fs::directory_iterator(vivopartsFolder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || !e.is_directory(ec)) continue;
    const std::string folder = WithSlash(e.path().string());
    out.Number = number;
    out.Title = name.substr(prefix.size());
    out.Major = folder + "Phrase_Maj.wav";
    out.Minor = folder + "Phrase_Min.wav";
    out.Tempo = StyleValue(folder + "Style.txt", "Tempo", 120);
    // Beats must be at least 1, because PlanVivopartRiffs divides by it when taking remainders.
    out.Beats = std::clamp(StyleValue(folder + "Style.txt", "Beats", 4), 1, 16);
    out.HasSheet = StyleValue(folder + "Style.txt", "Vivosheet", 1) != 0;
    // The first matching folder decides. The output is already filled when this returns false, so
    // callers must go by the result and not by the fields.
    return fs::is_regular_file(out.Major, ec) && fs::is_regular_file(out.Minor, ec);
  }
  return false;
}

std::vector<TWaveRiff> PlanVivopartRiffs(const TSongPlan& plan, const TVivopartPhrases& phrases, int variation) {
  std::vector<TWaveRiff> riffs;
  const int bars = plan.SongBars + plan.EndingBars;
  // With a phrase of 4 beats, variation 5 gives a rotation of 1 and hitsOnly true. Negative
  // variations count as 0.
  const int rotate = std::max(0, variation) % phrases.Beats;
  const bool hitsOnly = variation >= phrases.Beats;
  for (int b = 1; b <= bars; ++b) {
    const int first = plan.BarFirstBeat[static_cast<size_t>(b)];
    const int beats = plan.BarBeats[static_cast<size_t>(b)];
    // Runs of beats on one chord within the bar, cut where the phrase ends.
    int k = 0;
    while (k < beats) {
      const int beat = first + k;
      if (beat >= static_cast<int>(plan.BeatChord.size())) break;
      const uint16_t chord = plan.BeatChord[static_cast<size_t>(beat)];
      // The position in the phrase follows the beat of the bar, not the start of the chord. For a
      // 4-beat bar on one chord, a 4-beat phrase and rotation 1, the run stops at end = 3: beats 0
      // to 2 play phrase ticks 1,200 to 4,800, and beat 3 becomes a second riff from tick 0.
      int end = k + 1;
      while (end < beats && first + end < static_cast<int>(plan.BeatChord.size()) &&
             plan.BeatChord[static_cast<size_t>(first + end)] == chord && (end + rotate) % phrases.Beats != 0)
        ++end;
      // Beats without a chord produce no riff and leave a gap, but k still moves past them.
      if (chord != 0) {
        TWaveRiff r;
        r.File = PhraseFor(phrases, chord);
        r.Tempo = phrases.Tempo;
        r.StartTick = ((k + rotate) % phrases.Beats) * 1200;
        r.EndTick = r.StartTick + (hitsOnly ? 1 : end - k) * 1200;
        r.DestTick = plan.BeatTick(beat) * 10;
        r.Chord = chord;
        riffs.push_back(r);
      }
      k = end;
    }
  }
  // Riffs were added in song order, so the cap drops those at the end of the song.
  if (riffs.size() > static_cast<size_t>(kMaxWaveRiffs)) riffs.resize(kMaxWaveRiffs);
  return riffs;
}

std::vector<TTrkRecord> RiffSheetNotes(const std::vector<TWaveRiff>& riffs) {
  std::vector<TTrkRecord> notes;
  for (const TWaveRiff& r : riffs) {
    // A looped recording has no single chord to notate.
    if (r.Chord == 0 || r.WholeLooped) continue;
    const int root = ChordRootPitchClass(r.Chord);
    const std::vector<int> tones = ChordIntervals(static_cast<uint8_t>(r.Chord >> 8));
    // Sevenths are left out, and a bare fifth gives just two notes. A minor (root 9, tones 0, 3,
    // 7) becomes 57, 60 and 64.
    for (size_t i = 0; i < tones.size() && i < 3; ++i) {
      TTrkRecord n;
      n.Time = r.DestTick / 10;
      n.Status = 0x90;
      n.Data1 = static_cast<uint8_t>(48 + root + tones[i]);
      n.Data2 = 90;
      n.Duration = static_cast<uint16_t>(std::clamp((r.EndTick - r.StartTick) / 10, 1, 65535));
      notes.push_back(n);
    }
  }
  return notes;
}

bool FindLoopRecording(const std::string& folder, TLoopRecording& out) {
  std::error_code ec;
  std::vector<std::string> wavs;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::string ext = e.path().extension().string();
    // The cast matters: tolower is undefined for negative char values, which non-ASCII names can
    // contain.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".wav" && e.is_regular_file(ec)) wavs.push_back(e.path().string());
  }
  if (wavs.empty()) return false;
  // Directory order is unspecified; sorting makes the same file win on each run. The comparison is
  // bytewise, so capitals come before small letters.
  std::sort(wavs.begin(), wavs.end());
  out.Wav = wavs.front();
  const std::string dir = WithSlash(folder);
  // One file supplies both values. When Options.txt exists, a key missing from it takes its
  // default and is not looked up in Style.txt.
  const std::string text = fs::is_regular_file(dir + "Options.txt", ec) ? dir + "Options.txt" : dir + "Style.txt";
  out.Tempo = std::clamp(StyleValue(text, "Tempo", 120), 20, 500);
  out.Beats = std::clamp(StyleValue(text, "Beats", 4), 1, 16);
  return true;
}

std::vector<TWaveRiff> PlanLoopRiffs(const TSongPlan& plan, const TLoopRecording& loop) {
  const int bars = plan.SongBars + plan.EndingBars;
  if (bars < 1) return {};
  TWaveRiff r;
  r.File = loop.Wav;
  r.Tempo = loop.Tempo;
  r.WholeLooped = true;
  r.DestTick = plan.BarStart[1] * 10;
  r.StartTick = 0;
  // The length runs from bar 1 to the end of the ending. Four 4/4 bars without an ending give
  // 1,920 plan ticks, stored as 19,200. Chord keeps its 0, which marks the riff as having no
  // harmony.
  r.EndTick = (plan.EndTick - plan.BarStart[1]) * 10;
  return {r};
}

std::vector<uint8_t> WaveInstructionBytes(const std::vector<TWaveRiff>& riffs, bool stereo) {
  // The record has its full size whatever the number of riffs; unused slots and unset fields stay
  // zero.
  std::vector<uint8_t> b(kWaveInstructionBytes, 0);
  const int count = static_cast<int>(std::min<size_t>(riffs.size(), kMaxWaveRiffs));
  Put<int32_t>(b, 256, count);
  Put<int32_t>(b, 265, 0);  // the composite at the song's slowest tempo
  b[269] = 1;               // melodic phrases
  b[270] = stereo ? 1 : 0;
  for (int i = 0; i < count; ++i) {
    const TWaveRiff& r = riffs[static_cast<size_t>(i)];
    const size_t a = kRiffsAt + static_cast<size_t>(i) * kRiffBytes;
    PutShortString(b, a, r.File);
    Put<double>(b, a + 257, r.Tempo);
    Put<int32_t>(b, a + 274, r.StartTick);
    Put<int32_t>(b, a + 282, r.EndTick);
    Put<int32_t>(b, a + 294, r.DestTick);
    if (r.WholeLooped) {
      b[a + 326] = 1;                  // whole file
      b[a + 327] = 1;                  // looped by measure
      Put<double>(b, a + 328, r.Tempo);  // its own tempo
      b[a + 346] = 1;                  // stretched from that tempo
    }
  }
  return b;
}

// 8 rows of 2,002 two-byte codes make 32,032 bytes.
std::vector<uint8_t> BarVolumeBytes() { return std::vector<uint8_t>(8 * 2002 * 2, 0); }

}  // namespace vx::gen
