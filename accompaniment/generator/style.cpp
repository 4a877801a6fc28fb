/*
 * Converts styles between their text form and the packed block kept in a style file. CompileStyle
 * puts the text behind a three-byte marker in a zero-filled block and packs it; ReadStyleFile
 * undoes this through ExpandStyleFile and passes the text to ParseStyleText, which checks it.
 * Patterns hold one character per step and must fill the bar exactly. A failed parse can leave the
 * style partly filled, so it may be used only after a return of true.
 */
#include "accompaniment/generator/style.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "accompaniment/zero_run.h"
#include "song/exchange_lines.h"

namespace vx::gen {

namespace {

struct TDrumName {
  const char* Key;
  int Note;
};
// The notes are General MIDI percussion numbers. None may be 0, which ParseStyleText takes as "not
// a drum", and its downbeat check relies on the kick being 36.
constexpr TDrumName kDrumNames[] = {{"Kick", 36}, {"Snare", 38}, {"SideStick", 37}, {"HiHat", 42},
                                    {"PedalHat", 44}, {"OpenHat", 46}, {"Ride", 51}, {"Crash", 49},
                                    {"Clap", 39}, {"Shaker", 70}, {"Tambourine", 54}, {"LowTom", 45},
                                    {"HighTom", 50}, {"Cowbell", 56}, {"Claves", 75}};

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// Blanks and bar lines only help the reader: "R... | 5..." becomes the eight steps "R...5...". The
// characters themselves are not checked here.
TStylePattern ReadPattern(const std::string& value) {
  TStylePattern p;
  for (char c : value)
    if (c != ' ' && c != '\t' && c != '|') p.Steps.push_back(c);
  return p;
}

}  // namespace

// Dots and dashes do not count as content, so a pattern made of them alone is empty, as is one
// without steps.
bool TStylePattern::Empty() const {
  for (char c : Steps)
    if (c != '.' && c != '-') return false;
  return true;
}

bool ParseStyleText(const std::string& text, TStyle& style, std::string& error) {
  style = TStyle{};
  struct TPending {
    std::string Key;
    TStylePattern Pattern;
    int Line;
  };
  // Patterns wait here until the whole text is read, because their length depends on Beats and
  // Steps, which may come later. The line number is kept for the error messages.
  std::vector<TPending> patterns;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so the numbers in the messages match the text.
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      error = "line " + std::to_string(number) + ": no \"=\"";
      return false;
    }
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    int n = 0;
    if (key == "Name") {
      style.Name = value;
    } else if (key == "Title") {
      style.Title = value;
    } else if (key == "Beats") {
      if (!ParseDecimal(value, n) || n < 2 || n > 4) {
        error = "line " + std::to_string(number) + ": Beats must be 2 to 4";
        return false;
      }
      style.Beats = n;
    } else if (key == "Steps") {
      if (!ParseDecimal(value, n) || n < 1 || n > 4) {
        error = "line " + std::to_string(number) + ": Steps must be 1 to 4";
        return false;
      }
      style.StepsPerBeat = n;
    } else if (key == "Feel") {
      if (value != "straight" && value != "swing") {
        error = "line " + std::to_string(number) + ": Feel is straight or swing";
        return false;
      }
      style.Swing = value == "swing";
    } else if (key == "Strings") {
      style.StringsPad = value == "pad";
    } else if (key == "Vivopart") {
      // "Vivopart=Guitar,361": the part is played by that Vivopart.
      std::string rest = value;
      // The cut returns the part before the comma and leaves the number in rest: "Guitar,361"
      // gives index 3 and stores 361 there.
      const std::string part = Trim(CutAtDelimiter(',', rest));
      static const char* kParts[] = {"Bass", "Drums", "Piano", "Guitar", "Strings"};
      int index = -1;
      for (int i = 0; i < 5; ++i)
        if (part == kParts[i]) index = i;
      if (index < 0 || !ParseDecimal(Trim(rest), n) || n < 1 || n > 32767) {
        error = "line " + std::to_string(number) + ": Vivopart=<part>,<number>";
        return false;
      }
      style.Vivoparts[index] = n;
    } else if (key == "Patches") {
      std::string rest = value;
      // The programs come in the same part order as kParts above; text after the fifth is not
      // looked at.
      for (int i = 0; i < 5; ++i) {
        const std::string f = CutAtDelimiter(',', rest);
        if (!ParseDecimal(Trim(f), n) || n < 1 || n > 128) {
          error = "line " + std::to_string(number) + ": five programs 1 to 128";
          return false;
        }
        style.Patches[i] = n;
      }
    } else {
      // Any other key is taken for a pattern, so a misspelt setting is reported later as an
      // unknown part.
      patterns.push_back({key, ReadPattern(value), number});
    }
  }
  // With 4 beats of 4 steps, each pattern needs exactly 16 characters once its blanks and bar
  // lines are gone.
  const size_t steps = static_cast<size_t>(style.Beats * style.StepsPerBeat);
  for (const TPending& p : patterns) {
    int drum = 0;
    for (const TDrumName& d : kDrumNames)
      if (p.Key == d.Key) drum = d.Note;
    if (drum == 0 && p.Key != "Bass" && p.Key != "Piano" && p.Key != "Guitar") {
      error = "line " + std::to_string(p.Line) + ": unknown part " + p.Key;
      return false;
    }
    if (p.Pattern.Steps.size() != steps) {
      error = "line " + std::to_string(p.Line) + ": " + p.Key + " has " + std::to_string(p.Pattern.Steps.size()) +
              " steps, the bar " + std::to_string(steps);
      return false;
    }
    if (p.Key == "Bass") {
      style.Bass = p.Pattern;
    } else if (p.Key == "Piano") {
      style.Piano = p.Pattern;
    } else if (p.Key == "Guitar") {
      style.Guitar = p.Pattern;
    } else {
      // Drum lines add up, so one drum may have several patterns, while a second Bass, Piano or
      // Guitar line replaces the first.
      style.Drums.push_back({drum, p.Pattern});
    }
  }
  if (style.Name.empty()) {
    error = "the style has no Name";
    return false;
  }
  // A missing Bass line leaves Steps empty and is refused here as well; that test has to stand
  // before the read of Steps[0].
  if (style.Bass.Steps.empty() || style.Bass.Steps[0] != 'R') {
    error = "the bass pattern must begin with its root (R)";
    return false;
  }
  bool kick = false;
  for (const TStyle::TDrum& d : style.Drums)
    if (d.Note == 36 && !d.Pattern.Steps.empty() && d.Pattern.Steps[0] != '.') kick = true;
  if (!kick) {
    error = "the kick must play on the downbeat";
    return false;
  }
  return true;
}

std::vector<uint8_t> CompileStyle(const std::string& text) {
  std::vector<uint8_t> block(kStyleBlockSize, 0);
  block[0] = 0xD0;
  block[1] = 0xE0;
  block[2] = 0xB0;
  // The text starts at index 3 and ends at kStyleBeatsIndex - 6 at the latest, which leaves five
  // zero bytes before the beats byte. ReadStyleFile needs a zero there to find the end; longer
  // text is cut.
  const size_t room = kStyleBeatsIndex - 8;
  const size_t n = std::min(text.size(), room);
  // A zero inside the text would end it early when read back, so it is stored as a blank.
  for (size_t i = 0; i < n; ++i) block[3 + i] = static_cast<uint8_t>(text[i] == 0 ? ' ' : text[i]);
  TStyle style;
  std::string error;
  // Text that does not parse is still packed, with 4 beats assumed. The byte holds one more than
  // the beats, so 4 is stored as 5.
  const int beats = ParseStyleText(text, style, error) ? style.Beats : 4;
  block[kStyleBeatsIndex] = static_cast<uint8_t>(beats + 1);
  return ZeroRunPack(block.data(), block.size());
}

bool ExpandStyleFile(const std::vector<uint8_t>& file, std::vector<uint8_t>& block, std::vector<int>& sections) {
  block.clear();
  sections.clear();
  if (file.size() < 131 || file.size() > kMaxStyleFileBytes) return false;
  std::vector<uint8_t> in = file;
  in.push_back(0xD0);
  in.push_back(0xE0);
  in.push_back(0xB0);
  block = ZeroRunUnpack(in.data(), in.size(), kStyleBlockSize);
  // Writing the bound as i + 2 avoids the unsigned wrap that size() - 2 would give for a very
  // short block. A block without markers still returns true with sections empty, so the caller has
  // to test for that.
  for (size_t i = 0; i + 2 < block.size(); ++i)
    if (block[i] == 0xD0 && block[i + 1] == 0xE0 && (block[i + 2] == 0xB0 || block[i + 2] == 0xC0 || block[i + 2] == 0xD0))
      sections.push_back(static_cast<int>(i));
  return true;
}

bool ReadStyleFile(const std::string& path, TStyle& style, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be opened";
    return false;
  }
  // Style files are a few kilobytes; a huge file is refused before it is read.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The error code is tested first, because size means nothing when the call failed.
  if (ec || size > kMaxStyleFileBytes) {
    error = path + ": not a style file (" + (ec ? ec.message() : std::to_string(size) + " bytes") + ")";
    return false;
  }
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> block;
  std::vector<int> sections;
  // A marker must stand at index 0, where CompileStyle writes it, since the text is read from
  // index 3 on.
  if (!ExpandStyleFile(file, block, sections) || sections.empty() || sections[0] != 0) {
    error = path + ": not a style file";
    return false;
  }
  std::string text;
  for (size_t i = 3; i < block.size() && block[i] != 0; ++i) text += static_cast<char>(block[i]);
  if (!ParseStyleText(text, style, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace vx::gen
