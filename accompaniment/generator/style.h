#pragma once
// The accompaniment program's styles. A style is written as text (one
// Key=Value a line, "#" comments): its meter and feel and, on a grid of
// steps per beat, the drum, bass and comping patterns of one bar. The build
// compiles each text into a ".STY" file: the text as the first section of a
// 12,500-byte block (sections begin with D0 E0 B0), the style's beats per bar
// plus 1 at index 12,152, the block zero-run packed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::gen {

constexpr int kStyleBlockSize = 12500;
constexpr int kStyleBeatsIndex = 12152;

// One instrument's pattern over the style's bar: a symbol per step ('.' none).
struct TStylePattern {
  std::vector<char> Steps;
  bool Empty() const;
};

struct TStyle {
  std::string Name;
  std::string Title;
  int Beats = 4;        // quarter-note beats of the style's bar
  int StepsPerBeat = 2;
  bool Swing = false;   // the second eighth of a beat falls at two thirds
  // Drums: GM note, pattern ("x" hit, "a" accented hit, "g" ghost).
  struct TDrum {
    int Note = 0;
    TStylePattern Pattern;
  };
  std::vector<TDrum> Drums;
  TStylePattern Bass;     // R root, F fifth, O octave, A approach, '-' tie on
  TStylePattern Piano;    // x hit, '-' held on
  TStylePattern Guitar;
  bool StringsPad = true;
  // General MIDI programs (1-based, as reply lines carry them) of bass, drums,
  // piano, guitar, strings.
  int Patches[5] = {34, 1, 1, 26, 49};
  // Parts played by a recorded Vivopart (its number) when the request allows
  // Vivoparts; 0 plays the MIDI pattern.
  int Vivoparts[5] = {0, 0, 0, 0, 0};
};

// Reads a style text; false with a reason (naming the line) when a pattern
// does not fit the bar or a value is out of range.
bool ParseStyleText(const std::string& text, TStyle& style, std::string& error);
// The packed .STY file of a style text.
std::vector<uint8_t> CompileStyle(const std::string& text);
constexpr size_t kMaxStyleFileBytes = 99999;
// Unpacks a .STY file's bytes into its block (at most 12,500 bytes, the end
// marker D0 E0 B0 appended before unpacking), and the start of every section.
// False when the file is shorter than 131 or longer than kMaxStyleFileBytes.
bool ExpandStyleFile(const std::vector<uint8_t>& file, std::vector<uint8_t>& block, std::vector<int>& sections);
// Reads a .STY file into a style; false with a reason (a file larger than
// kMaxStyleFileBytes is refused unread).
bool ReadStyleFile(const std::string& path, TStyle& style, std::string& error);

}  // namespace vx::gen
