/*
 * Finds the text description of an audio drum style and reads it into DrumStyle and DrumStyleVars,
 * which the bar planner then works from. A load starts from the record carried by the song or from
 * a style name; the name is resolved to a folder, the description nearest the song's tempo is
 * chosen there, and its lines are parsed one by one. Resolving a family name relies on the folder
 * list that RebuildDrumStyleList makes. Reading replaces the shared style, so a failed load leaves
 * default values in place of the previous style. Messages go through DrumStyleHooks and are
 * dropped when no hook is set.
 */
#include "editing/drums/styles/drum_style.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/text_helpers.h"
#include "editing/drums/styles/drum_style_record.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/generator_options.h"
#include "audio/dsp/sample_conversion.h"
#include "song/song_tempo.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "platform/static_init.h"

namespace fs = std::filesystem;

namespace vx {

TDrumStyle DrumStyle;
VX_CONSTINIT TDrumStyleState DrumStyleVars;
TDrumStyleHooks DrumStyleHooks;

namespace {

constexpr int32_t kBlockedSide = kBarsBlockedMax + 2;  // -1..2000
// Allocated on first use: about 4 MB.
std::unique_ptr<std::vector<bool>> g_blocked;

std::vector<bool>& Blocked() {
  if (!g_blocked) g_blocked = std::make_unique<std::vector<bool>>(size_t(kBlockedSide) * kBlockedSide, false);
  return *g_blocked;
}

// Strips spaces and tabs at both ends, and at the end also the carriage return left by files read
// in binary mode.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\0' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

void Flash(int32_t ms, const std::string& text) {
  if (DrumStyleHooks.Flash) DrumStyleHooks.Flash(ms, text);
}
void Message(const std::string& text) {
  if (DrumStyleHooks.Message) DrumStyleHooks.Message(text);
}
// Remarks about the contents of style files, shown only in developer mode.
void DevMessage(const std::string& text) {
  if (DrumStyleVars.DrumDeveloperModeOn) Message(text);
}

// Splits at '/' only; a path that ends in one gives an empty name.
std::string LastPart(const std::string& path) {
  const size_t at = path.find_last_of('/');
  return at == std::string::npos ? path : path.substr(at + 1);
}

bool WholeNumber(const std::string& s, int32_t& v) {
  // Nine digits at most, so the value fits 32 bits. Signs and blanks are refused, and v is left
  // alone on failure.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  v = std::atoi(s.c_str());
  return true;
}

// The folder of a style, with a trailing '/'.
std::string CurrentStyleFolder(const std::string& name) { return AddSlash(DrumStyleFolderPath(name)); }

// Works out which recorded bars are fills and how many parts the style has. It has to run after
// the patterns change, since the planner reads both results.
void RebuildFillKindsAndSubstyles() {
  DrumStyleVars.WavBarFillKind.fill(0);
  bool anyA = false, anyB = false;
  for (int32_t i = 0; i < DrumStyleVars.DrumPatternCount; ++i) {
    const TDrumPatternRec& p = DrumStyle.DrumStylePattern[size_t(i)];
    if (p.Substyle == dsA || p.Substyle == dsBoth) anyA = true;
    if (p.Substyle == dsB || p.Substyle == dsBoth) anyB = true;
    // Only fills inside the table's range of recorded bars -1 to 500 are noted.
    if (p.Kind != dkFill || p.WavBar < -1 || p.WavBar > 500) continue;
    uint8_t kind = 0;
    // A fill into the other part is filed under the part it leaves. If two patterns name the same
    // recorded bar, the later one stands.
    if (p.Substyle == dsA || p.Substyle == dsAToB) kind = 1;
    else if (p.Substyle == dsB || p.Substyle == dsBToA) kind = 2;
    else if (p.Substyle == dsBoth) kind = 3;
    DrumStyleVars.WavBarFillKind[size_t(p.WavBar + 1)] = kind;
  }
  DrumStyle.NumSubstyles = uint8_t((anyB ? 1 : 0) + (anyA ? 1 : 0));
}

// The fields of a comma line: field n lies between the n-th and the (n+1)-th
// comma; field 0 is the keyword.
std::vector<std::string> CommaFields(const std::string& line) {
  // Empty fields are kept, so positions hold: "SHOT,0,,30" gives four fields with the third empty.
  // A line without commas gives one.
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    const size_t at = line.find(',', start);
    f.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return f;
}

// The value after the first '=' (up to a second '=').
std::string EqualsValue(const std::string& line) {
  const size_t at = line.find('=');
  // A line without '=' gives an empty value, which DrumFieldValue reads as 0.
  if (at == std::string::npos) return "";
  const size_t end = line.find('=', at + 1);
  return line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// The line being parsed with its number, so that a bad field can be reported together with its
// place.
struct TLineReader {
  int32_t LineNumber = 0;
  std::string Line;
  // An unreadable field counts as 0 and parsing goes on; developers are told unless the field is
  // optional.
  int32_t Value(const std::string& field, bool optional = false) const {
    bool ok = true;
    const int32_t v = DrumFieldValue(field, ok);
    if (!ok && !optional)
      DevMessage(PS(27099) + std::to_string(LineNumber) + PS(28000) + "\"" + field + PS(28001) + Line);
    return ok ? v : 0;
  }
  // A field missing at the end of the line is 0 without a message.
  int32_t Field(const std::vector<std::string>& f, size_t n) const { return n < f.size() ? Value(f[n]) : 0; }
};

// The first number is the recorded bar just played, the rest are the bars that may or may not
// follow it. Lines take effect in file order, a later one changing what an earlier one set.
void ReadBarList(const TLineReader& r, bool allowed) {
  const std::vector<std::string> f = CommaFields(r.Line);
  if (f.size() < 2) return;
  bool ok = true;
  const int32_t row = DrumFieldValue(f[1], ok);
  if (!ok) return;
  if (row < -1) {
    // Outside the table: refused like a value above it.
    Message(std::string(allowed ? "Bars Allowed Bars" : "Blocked Bars") +
            " cannot be lower than -1, error in this string:" + r.Line);
    return;
  }
  if (allowed) {
    if (row > kBarsBlockedMax) {
      Message(PS(3705) + r.Line);
      return;
    }
    // An allowed list first blocks the row and then opens the bars it names. "BARSALLOWED,4,5,8"
    // blocks columns -1 to 1999 of row 4, then clears 5 and 8.
    if (row < kBarsBlockedMax)
      for (int32_t c = -1; c < kBarsBlockedMax; ++c) SetDrumBarBlocked(row, c, true);
  } else if (row > kBarsBlockedMax) {
    Message("Blocked Bars cannot be higher than 2000, error in this string:" + r.Line);
    return;
  }
  for (size_t i = 2; i < f.size() && i < 2 + 2001; ++i) {
    bool fieldOk = true;
    const std::string cleaned = Trim(f[i]);
    // An empty or unreadable field ends the list, and what follows it on the line is ignored.
    if (cleaned.empty()) break;
    const int32_t c = DrumFieldValue(cleaned, fieldOk);
    if (!fieldOk) break;
    // A number outside the table is reported and skipped, but the list goes on after it.
    if (c > kBarsBlockedMax || c < -1) {
      if (allowed && c > kBarsBlockedMax) Message(PS(3705) + r.Line);
      else
        Message(std::string(allowed ? "Bars Allowed Bars" : "Blocked Bars") +
                (c < -1 ? " cannot be lower than -1" : " cannot be higher than 2000") + ", error in this string:" +
                r.Line);
      continue;
    }
    SetDrumBarBlocked(row, c, !allowed);
  }
}

// Takes the line in its original letters, because file names may be case sensitive.
void ReadWaveName(const std::string& rawLine, const std::string& descriptionPath, const std::string& styleName) {
  const size_t eq = rawLine.find('=');
  std::string file = Trim(eq == std::string::npos ? "" : rawLine.substr(eq + 1));
  std::string path = CurrentStyleFolder(styleName) + file;
  // Also satisfied by a compressed file of the same name, so the stored path may name a file that
  // exists only in that form.
  if (!StyleAudioExists(path)) {
    if (rawLine.find('\\') != std::string::npos)
      DevMessage(PS(28002) + rawLine);
    // The audio of another style: the name before its first '_'.
    const std::string other = file.substr(0, file.find('_'));
    // A name such as "Funk_120.wav" is looked for in the folder of the style "Funk". Without a '_'
    // the whole file name is used as the style.
    path = AddSlash(DrumStyleFolderPath(other)) + file;
    if (!StyleAudioExists(path))
      DevMessage(descriptionPath + PS(28003) + path);
  }
  // Stored even when no audio was found, so a later check can tell that it is missing. The field
  // holds a full path, not the bare style name.
  DrumStyle.DrumStyleName = path;
}

// Set by ChooseDrumStyleFile and used by ReadDrumStyleFile to find the audio's folder, so the
// choice has to come before the read.
std::string g_currentStyleName;

}  // namespace

// Asks whether recorded bar c may not follow recorded bar r. Values outside the table, or a table
// not yet made, mean not blocked; asking does not allocate it.
bool DrumBarBlocked(int32_t r, int32_t c) {
  if (r < -1 || c < -1 || r > kBarsBlockedMax || c > kBarsBlockedMax || !g_blocked) return false;
  return (*g_blocked)[size_t(r + 1) * kBlockedSide + size_t(c + 1)];
}

void SetDrumBarBlocked(int32_t r, int32_t c, bool blocked) {
  if (r < -1 || c < -1 || r > kBarsBlockedMax || c > kBarsBlockedMax) return;
  // The first write creates the table. Adding 1 to both numbers puts bar -1 at index 0.
  Blocked()[size_t(r + 1) * kBlockedSide + size_t(c + 1)] = blocked;
}

// Both lookups give 0, no fill, for bars outside the tables.
uint8_t FillKindOfWavBar(int32_t bar) { return bar >= -1 && bar <= 500 ? DrumStyleVars.WavBarFillKind[size_t(bar + 1)] : 0; }
uint8_t FillTypeOfWavBar(int32_t bar) { return bar >= -1 && bar <= 500 ? DrumStyleVars.WavBarFillType[size_t(bar + 1)] : 0; }

// Reads a word or a whole number. The caller has to know the column, as words of different columns
// share values: FILL is a kind, while COUNTIN and AENDING are both 5.
int32_t DrumFieldValue(const std::string& field, bool& ok) {
  std::string f = field;
  std::replace(f.begin(), f.end(), '\t', ' ');
  f = UpperCaseChars(Trim(f));
  // An empty field is a valid 0; only text that is neither a known word nor a number clears ok.
  ok = true;
  static const struct {
    const char* word;
    int32_t value;
  } words[] = {{"NORMAL", 0}, {"PREFILL", 1}, {"POSTFILL", 3}, {"FILL", 2}, {"ENDING", 4}, {"COUNTIN", 5},
               {"COUNT-IN", 5}, {"AENDING", 5}, {"BENDING", 6}, {"AB", 3}, {"BA", 4}, {"A", 0}, {"B", 1}};
  for (const auto& w : words)
    if (f == w.word) return w.value;
  if (f.empty()) return 0;
  char* end = nullptr;
  const long v = std::strtol(f.c_str(), &end, 10);
  // Text after the digits, as in "12X", makes the field invalid, and so does a value beyond
  // 2147483647 either way.
  if (!end || *end != '\0' || v > 2147483647L || v < -2147483647L) {
    ok = false;
    return 0;
  }
  return int32_t(v);
}

// Styles of one family share a folder: "Funk^1" gives "Funk^/". A name without '^', or with it
// only at the end, gives nothing.
std::string DrumFamilyPrefix(const std::string& name) {
  const size_t at = name.find('^');
  if (at == std::string::npos || at + 1 == name.size()) return "";
  return name.substr(0, at + 1) + "/";
}

std::string DrumStyleFolderPath(const std::string& name) {
  const std::string drums = GenOptText(TGeneratorOption::DrumsFolder);
  // An empty name stands for the drums folder itself; "Funk^1" leads to "Funk^/Funk^1" below it.
  if (name.empty()) return drums;
  return AddSlash(drums) + DrumFamilyPrefix(name) + name;
}

// Turns a family name into a member that exists. A name that cannot be resolved comes back
// unchanged, and the missing folder is reported later.
std::string ResolveDrumStyleFamily(const std::string& name) {
  if (name.empty() || DrumStyleVars.DrumStyleFolders.empty()) return name;
  const std::string un = UpperCaseChars(name);
  // A name that ends in '^' can only be a family, so the search for an exact folder is skipped.
  if (un.back() != '^')
    for (const std::string& f : DrumStyleVars.DrumStyleFolders)
      if (UpperCaseChars(LastPart(f)) == un) return name;
  std::string family = un;
  if (!family.empty() && family.back() == '^') family.pop_back();
  // "Funk" looks for "/FUNK^/FUNK^", which the folder "Funk^/Funk^1" contains. The first match in
  // the sorted list is taken.
  const std::string key = "/" + family + "^/" + family + "^";
  for (const std::string& f : DrumStyleVars.DrumStyleFolders)
    if (UpperCaseChars(f).find(key) != std::string::npos) return LastPart(f);
  return name;
}

// Picks the description whose tempo suits the song best. On failure it returns the folder with its
// trailing '/', which ReadDrumStyleFile refuses as a path.
std::string ChooseDrumStyleFile(const std::string& name, double songTempo) {
  g_currentStyleName = name;
  const std::string folder = CurrentStyleFolder(name);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    Flash(5000, PS(27094) + folder);
    return folder;
  }
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    // Stops the listing in a folder with a huge number of files.
    if (files.size() >= 10001) break;
    const std::string n = e.path().filename().string();
    const std::string u = UpperCaseChars(n);
    if (n.size() > 200 || u.size() < 4 || u.compare(u.size() - 4, 4, ".TXT") != 0) continue;
    if (u.find("STYLE.TXT") == std::string::npos) continue;
    files.push_back(n);
  }
  if (files.empty()) {
    Flash(5000, PS(27095) + folder);
    return folder;
  }
  std::sort(files.begin(), files.end());  // a listing order that does not depend on the file system
  const int32_t T = int32_t(std::lround(songTempo));
  const std::string un = UpperCaseChars(name);
  struct TCandidate {
    std::string File;
    int32_t Tempo;
  };
  std::vector<TCandidate> candidates;
  for (const std::string& f : files) {
    std::string cut = UpperCaseChars(f);
    // "Funk_120_Style.txt" is cut to "FUNK_120", and all that follows the first '_' must then be
    // the tempo.
    const size_t at = cut.find("_STYLE.TXT");
    if (at != std::string::npos) cut = cut.substr(0, at);
    if (cut.rfind(un, 0) == 0) {
      const size_t us = cut.find('_');
      int32_t tempo = 0;
      if (us == std::string::npos || !WholeNumber(cut.substr(us + 1), tempo)) {
        Flash(7000, f + PS(27097) + name);
        continue;
      }
      // Only files that begin with the style's name and carry a readable tempo compete.
      candidates.push_back({f, tempo});
    } else if (cut.find(un) != std::string::npos) {
      Flash(7000, f + PS(27096) + name);
    }
  }
  // A recording may be up to 100 slower than the song but only a tenth faster, in whole numbers:
  // at 125 the window runs from 25 to 137.
  auto inWindow = [T](int32_t ti) { return (ti <= T && T <= ti + 100) || (T < ti && ti <= T + T * 10 / 100); };
  const bool anyInWindow = std::any_of(candidates.begin(), candidates.end(), [&](const auto& c) { return inWindow(c.Tempo); });
  int64_t best = -1;
  std::string chosen;
  for (const TCandidate& c : candidates) {
    int64_t score;
    if (anyInWindow) {
      if (!inWindow(c.Tempo)) continue;
      score = std::abs(int64_t(T) - c.Tempo);
    } else {
      // With nothing in the window, faster recordings count four times. At song tempo 120, a file
      // at 140 scores 80 and beats one at 10 with 110, while one at 150 scores 120 and loses to
      // it.
      score = c.Tempo <= T ? int64_t(T) - c.Tempo : 4 * (int64_t(c.Tempo) - T);
    }
    // On equal scores the first in sorted order stays.
    if (best < 0 || score < best) {
      best = score;
      chosen = c.File;
    }
  }
  return chosen.empty() ? folder : folder + chosen;
}

bool ReadDrumStyleFile(const std::string& path) {
  // Reset before the path is checked, so no values of the old style survive a failed read.
  DrumStyle = TDrumStyle();
  // The default push amounts depend on the feel option; PUSHAMOUNT lines in the file replace them.
  const bool straight = MainOptions.GetBool(MainOpt::StraightFeel);
  DrumStyle.PushAmount8 = straight ? 60 : 35;
  DrumStyle.PushAmount16 = straight ? 30 : 35;
  DrumStyleVars.DrumPatternCount = 0;
  DrumStyleVars.DrumShotCount = 0;
  DrumStyleVars.MultiBarPercent = 0;
  // Cleared in place, keeping the memory for the next style.
  if (g_blocked) std::fill(g_blocked->begin(), g_blocked->end(), false);
  DrumStyleVars.WavBarFillType.fill(0);
  DrumStyleVars.WavBarFillKind.fill(0);
  std::error_code ec;
  // Refuses the bare folder that a failed choice returns, and also missing or empty files.
  if (path.empty() || path.back() == '/' || !fs::is_regular_file(path, ec) || fs::file_size(path, ec) == 0)
    return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string styleName = g_currentStyleName;
  if (styleName.empty()) {
    // The style whose folder holds the file.
    const fs::path p(path);
    styleName = p.parent_path().filename().string();
  }
  bool extraPatternsNoted = false;
  std::string raw;
  TLineReader r;
  while (std::getline(in, raw)) {
    ++r.LineNumber;
    // A UTF-8 byte order mark would otherwise keep the first keyword from being recognised.
    if (r.LineNumber == 1 && raw.size() >= 3 && uint8_t(raw[0]) == 0xEF && uint8_t(raw[1]) == 0xBB &&
        uint8_t(raw[2]) == 0xBF)
      raw = raw.substr(3);
    std::string line = Trim(raw);
    // The ';' is handled before the braces, so one inside braces also cuts the line.
    if (const size_t sc = line.find(';'); sc != std::string::npos) line = line.substr(0, sc);
    for (size_t open = line.find('{'); open != std::string::npos; open = line.find('{')) {
      // A '{' without its '}' removes the rest of the line; braces do not reach across lines.
      const size_t close = line.find('}', open);
      line.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    const std::string original = Trim(line);
    // Keywords and words are compared in capitals, while the untouched text is kept for WAVENAME.
    line = UpperCaseChars(original);
    r.Line = line;
    if (line.empty()) continue;
    // Keywords match by their beginning, so longer ones are tested first: PUSHAMOUNT8A before
    // PUSHAMOUNT8. The DBADJUST tests include the '=' to stay apart from each other.
    auto starts = [&](const char* k) { return line.rfind(k, 0) == 0; };
    const std::string v = EqualsValue(line);
    if (starts("PATTERN")) {
      // Lines past the limit are skipped, with one message for all of them.
      if (DrumStyleVars.DrumPatternCount >= kMaxDrumPatterns) {
        if (!extraPatternsNoted)
          DevMessage(PS(28004) + std::to_string(r.LineNumber) + ", more than 1001 PATTERN lines: the rest are ignored");
        extraPatternsNoted = true;
        continue;
      }
      const std::vector<std::string> f = CommaFields(line);
      TDrumPatternRec& p = DrumStyle.DrumStylePattern[size_t(DrumStyleVars.DrumPatternCount++)];
      p.Kind = uint8_t(r.Field(f, 1));
      p.Substyle = uint8_t(r.Field(f, 2));
      p.Weight = uint8_t(r.Field(f, 3));
      p.BarCycle = uint8_t(r.Field(f, 4));
      p.BarCount = uint8_t(r.Field(f, 5));
      p.WavBar = r.Field(f, 6);
      p.LineNumber = r.LineNumber;
      // With typed fills the direction is kept in WavBarFillType and the pattern is filed under
      // the part it leaves. ABFILLS must therefore stand above the PATTERN lines it is meant for.
      if (DrumStyle.ABFills && p.Kind == dkFill && p.WavBar >= -1 && p.WavBar <= 500) {
        uint8_t type = 0;
        if (p.Substyle == dsA) type = 1;
        else if (p.Substyle == dsB) type = 2;
        else if (p.Substyle == dsAToB) type = 3, p.Substyle = dsA;
        else if (p.Substyle == dsBToA) type = 4, p.Substyle = dsB;
        DrumStyleVars.WavBarFillType[size_t(p.WavBar + 1)] = type;
      }
    } else if (starts("OFFSET")) {
      DrumStyle.DrumStyleOffset = r.Value(v);
    } else if (starts("TIMESIG")) {
      DrumStyle.DrumStyleTimeSig = uint8_t(r.Value(v));
    } else if (starts("MULTIBARPATTERNPERCENT")) {
      DrumStyleVars.MultiBarPercent = uint8_t(r.Value(v));
    } else if (starts("DBADJUST=")) {
      DrumStyle.DrumStyledbAdjustInteger = r.Value(v);
    } else if (starts("DBADJUSTA=")) {
      DrumStyle.DrumStyledbAdjust_ASubInteger = r.Value(v);
      // Tells a given level of 0 from no level at all.
      DrumStyle.DrumStyledbAdjust_ASubIntegerFOUND = true;
    } else if (starts("DBADJUSTB=")) {
      DrumStyle.DrumStyledbAdjust_BSubInteger = r.Value(v);
      DrumStyle.DrumStyledbAdjust_BSubIntegerFOUND = true;
    } else if (starts("BARSBLOCKED")) {
      ReadBarList(r, false);
    } else if (starts("BARSALLOWED")) {
      ReadBarList(r, true);
    } else if (starts("ABFILLS")) {
      DrumStyle.ABFills = r.Value(v) != 0;
    } else if (starts("PUSHAMOUNT8A")) {
      DrumStyle.PushAmount8a = uint8_t(r.Value(v));
    } else if (starts("PUSHAMOUNT8B")) {
      DrumStyle.PushAmount8b = uint8_t(r.Value(v));
    } else if (starts("PUSHAMOUNT8")) {
      DrumStyle.PushAmount8 = uint8_t(r.Value(v));
    } else if (starts("PUSHAMOUNT16A")) {
      DrumStyle.PushAmount16a = uint8_t(r.Value(v));
    } else if (starts("PUSHAMOUNT16B")) {
      DrumStyle.PushAmount16b = uint8_t(r.Value(v));
    } else if (starts("PUSHAMOUNT16")) {
      DrumStyle.PushAmount16 = uint8_t(r.Value(v));
    } else if (starts("FORCEWAVTEMPO")) {
      DrumStyle.ForceWAVTempo = r.Value(v);
    } else if (starts("ASUBSTYLEALLOWED")) {
      DrumStyle.DrumStyleASubstyleAllowed = r.Value(v) != 0;
    } else if (starts("BSUBSTYLEALLOWED")) {
      DrumStyle.DrumStyleBSubstyleAllowed = r.Value(v) != 0;
    } else if (starts("MSSLIDE")) {
      DrumStyle.DrumStyleMSSlide = r.Value(v);
    } else if (starts("WAVFILEFILLSMUSTPLAYONSONGFILLS")) {
      DrumStyle.WAVFileFillsMustPlayOnSongFills = r.Value(v) != 0;
    } else if (starts("WAVENAME")) {
      ReadWaveName(original, path, styleName);  // the file name keeps its letter case
    } else if (starts("SHOT")) {
      // Shots past the limit are left out without a message.
      if (DrumStyleVars.DrumShotCount >= kMaxDrumShots) continue;
      const std::vector<std::string> f = CommaFields(line);
      TDrumShotRec& s = DrumStyle.Shots[size_t(DrumStyleVars.DrumShotCount)];
      s.Group = uint8_t(r.Field(f, 1));
      s.WavMeasure = r.Field(f, 2);
      s.OffsetTicks = r.Field(f, 3);
      s.DurationTicks = r.Field(f, 4);
      s.Weight = uint8_t(r.Field(f, 5));
      bool ok = true;
      const int32_t vel = f.size() > 6 ? DrumFieldValue(f[6], ok) : 0;
      // A missing, blank or unreadable velocity becomes 90. The blank test is needed because an
      // empty field would read as a valid 0.
      s.Velocity = f.size() > 6 && ok && !Trim(f[6]).empty() ? vel : 90;
      // Numbers shots from 1 in file order; the planner schedules hits by this number. The record
      // above was taken with the count before this increase.
      s.NoteNumber = ++DrumStyleVars.DrumShotCount;
    } else {
      DevMessage(PS(28004) + std::to_string(r.LineNumber) + PS(28005) + line);
    }
  }
  // Filled in after the loop, since the general level may stand below other lines. A part without
  // a level of its own takes the general one.
  if (!DrumStyle.DrumStyledbAdjust_ASubIntegerFOUND)
    DrumStyle.DrumStyledbAdjust_ASubInteger = DrumStyle.DrumStyledbAdjustInteger;
  if (!DrumStyle.DrumStyledbAdjust_BSubIntegerFOUND)
    DrumStyle.DrumStyledbAdjust_BSubInteger = DrumStyle.DrumStyledbAdjustInteger;
  DrumStyle.DrumStyledbAdjustReal = DBToGain(DrumStyle.DrumStyledbAdjustInteger);
  DrumStyle.DrumStyledbAdjust_ASubReal = DBToGain(DrumStyle.DrumStyledbAdjust_ASubInteger);
  DrumStyle.DrumStyledbAdjust_BSubReal = DBToGain(DrumStyle.DrumStyledbAdjust_BSubInteger);
  // Waits until all patterns are read, because it counts the parts across them.
  RebuildFillKindsAndSubstyles();
  return true;
}

bool LoadDrumStyleByName(const std::string& name) {
  if (name.empty()) return false;
  const std::string style = ResolveDrumStyleFamily(name);
  // The slowest tempo of the song guides the choice of recording.
  return ReadDrumStyleFile(ChooseDrumStyleFile(style, SlowestSongTempo()));
}

bool LoadCurrentDrumStyle() {
  // The carried record serves while the song that brought it is open.
  if (DrumStyleVars.SongCarriesDrumStyle && (SongDrumStyleFile.empty() || SongDrumStyleFile == CurrentSongFile)) {
    DrumStyle = DrumStyleVars.SongDrumStyle;
    // A carried record brings no counts, so used entries are counted again. This relies on their
    // being packed at the front, as loops elsewhere run from 0 to the count.
    DrumStyleVars.DrumShotCount = 0;
    for (const TDrumShotRec& s : DrumStyle.Shots)
      if (s.Group || s.WavMeasure || s.DurationTicks || s.Weight) ++DrumStyleVars.DrumShotCount;
    DrumStyleVars.DrumPatternCount = 0;
    // An entry with all of these fields at zero is taken as unused.
    for (const TDrumPatternRec& p : DrumStyle.DrumStylePattern)
      if (p.Kind || p.Substyle || p.Weight || p.BarCycle || p.BarCount || p.WavBar) ++DrumStyleVars.DrumPatternCount;
    // These results come from the patterns and must match the record just copied.
    RebuildFillKindsAndSubstyles();
    return true;
  }
  return LoadDrumStyleByName(GenOptText(TGeneratorOption::VivobeatsStyle));
}

namespace {
// The "Detecting..." notice of a slow scan is shown once per list.
bool g_scanNoticeShown = false;

int64_t ScanClockMs() {
  // A hook can supply the time in place of the steady clock.
  if (DrumStyleHooks.ClockMs) return DrumStyleHooks.ClockMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

// Adds each folder before the folders inside it, going down to any depth. It appends to the list,
// so the caller has to empty it first.
void ScanDrumStyleFolders(const std::string& folder) {
  const int64_t started = ScanClockMs();
  std::error_code ec;
  std::vector<std::string> subs;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_directory(ec)) subs.push_back(e.path().string());
  std::sort(subs.begin(), subs.end());
  for (const std::string& s : subs) {
    // Stops at 10000 folders; the calls further up meet the same limit and end too.
    if (DrumStyleVars.DrumStyleFolders.size() > 9999) return;
    DrumStyleVars.DrumStyleFolders.push_back(s);
    // A large library on a slow disk keeps the windows alive and says what it does.
    ProcessAllMessages();
    if (!g_scanNoticeShown && ScanClockMs() - started > 1000) {
      g_scanNoticeShown = true;
      Flash(1000, PS(6170));
    }
    ScanDrumStyleFolders(s);
  }
}

void RebuildDrumStyleList() {
  const std::string drums = GenOptText(TGeneratorOption::DrumsFolder);
  // Without a drums folder the old list is kept.
  if (drums.empty()) return;
  DrumStyleVars.DrumStyleFolders.clear();
  std::string root = drums;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // Allows the notice to appear once more for the new scan.
  g_scanNoticeShown = false;
  ScanDrumStyleFolders(root);
  // Sorted without regard to case. ResolveDrumStyleFamily takes the first match, so this order
  // decides which member stands for a family.
  std::sort(DrumStyleVars.DrumStyleFolders.begin(), DrumStyleVars.DrumStyleFolders.end(),
            [](const std::string& a, const std::string& b) { return UpperCaseChars(a) < UpperCaseChars(b); });
  // The scan's notice goes with it.
  Flash(0, "");
}

// Accepts the file itself or a WMA or MP3 file with the same name in its place.
bool StyleAudioExists(const std::string& path) {
  std::error_code ec;
  if (path.empty()) return false;
  if (fs::is_regular_file(path, ec)) return true;
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot counts as an extension only after the last '/', so "My.Styles/Funk" is kept whole.
  const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path
                                                                                                  : path.substr(0, dot);
  // Both spellings are tried because some file systems tell capitals apart.
  for (const char* ext : {".wma", ".WMA", ".mp3", ".MP3"})
    if (fs::is_regular_file(stem + ext, ec)) return true;
  return false;
}

// Gives 9999 when no tempo can be found. A tempo forced by the style goes before the one in the
// file name.
int32_t TempoFromStyleWaveName(const std::string& path) {
  if (path.empty()) return 9999;
  if (DrumStyle.ForceWAVTempo != 0) return DrumStyle.ForceWAVTempo;
  std::string cut = UpperCaseChars(LastPart(path));
  // "Funk_120_Style.wav" is cut to "FUNK_120", which gives 120.
  const size_t at = cut.find("_STYLE.WAV");
  if (at != std::string::npos) cut = cut.substr(0, at);
  const size_t us = cut.find('_');
  int32_t tempo = 0;
  if (us != std::string::npos) {
    std::string digits = cut.substr(us + 1);
    // Letters after the digits are dropped, so "120B" still reads as 120.
    const size_t end = digits.find_first_not_of("0123456789");
    if (end != std::string::npos) digits = digits.substr(0, end);
    // A tempo of 0, or one with more than nine digits, is treated as not found.
    if (WholeNumber(digits, tempo) && tempo > 0) return tempo;
  }
  return 9999;
}

}  // namespace vx
