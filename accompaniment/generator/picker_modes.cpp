/*
 * Answers a caller's request to pick a style, drum style, part, soloist, harmony or loop,
 * returning the reply as "Key=Value" lines. RunPickerMode takes the mode from the request, builds
 * a catalogue from folders, style files or fixed-size record tables, and passes it to Choose.
 * Choose gets an index from the answer file or from the chooser window, and the branch turns the
 * chosen item into reply lines. Folder arguments are joined to names by plain concatenation, so
 * hnFolder and exchange must already end in a slash. The state kept between calls is the
 * ChooserWindow hook and the answer file, which Choose shortens by one line each time it is used.
 */
#include "accompaniment/generator/picker_modes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "accompaniment/generator/audio_parts.h"
#include "accompaniment/generator/style.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/trk_file.h"
#include "core/text_helpers.h"

namespace fs = std::filesystem;

namespace vx::gen {

// Empty until a program with a window assigns it. Choose tests it before the call, because calling
// an empty std::function throws.
TChooserWindow ChooserWindow;

namespace {

// The separator of the "Vivoparts=" fields (code 155 of the caller's code
// page, in UTF-8).
const std::string kSep = "\xC2\x9B";

// Cuts spaces and control bytes, including the CR of a CRLF line. The cast to unsigned keeps UTF-8
// bytes above 127 from counting as negative and being cut off.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

// An empty folder stays empty instead of becoming "/", so RunPickerMode can still tell that the
// request named none and put in its default.
std::string WithSlash(const std::string& f) { return f.empty() || f.back() == '/' ? f : f + "/"; }

// The value of the request's line with that key ("" when none).
std::string Line(const TRequest& q, const std::string& key) {
  // The "=" is part of the comparison, so asking for "Simple" does not match a "SimpleDrums=1"
  // line. The first matching line wins.
  for (const std::string& l : q.Lines)
    if (l.compare(0, key.size() + 1, key + "=") == 0) return Trim(l.substr(key.size() + 1));
  return {};
}

// What the caller's style list adds to a style: a description and the tempo
// it is usually played at.
struct TStyleNote {
  // In capitals and without extension, since NoteOf compares it with the capitalised stem of the
  // style's file name.
  const char* Name;
  const char* Memo;
  int Tempo;
  // A folder name below the drums folder; the reply gives it only when that folder exists.
  const char* DrumStyle;  // the audio drum style that goes with it ("" none)
};
constexpr TStyleNote kStyleNotes[] = {
    {"BALLAD16", "Slow sixteenth-note ballad with a syncopated kick and held piano.", 72, "Ballad Brushes"},
    {"BALLAD68", "Ballad in 6/8 feel: rolling eighths over a slow pulse.", 60, ""},
    {"BOSSA", "Bossa nova: cross-stick clave, root-fifth bass, light comping.", 132, "Bossa Nova"},
    {"BRISKSTD", "Brisk pop: straight eighths, driving bass, piano and guitar stabs.", 120, "Rock Straight"},
    {"SHUFFLE", "Blues shuffle with a triplet swing and walking-box bass.", 110, "Funk Shuffle"},
    {"SWING", "Medium jazz swing: ride cymbal, walking bass, comping on 2 and 4.", 140, "Jazz Brushes"},
    {"TWOBEAT", "Country two-beat: bass on 1 and 3, boom-chick guitar.", 160, ""},
    {"WALTZ", "Waltz in 3/4: oom-pah-pah bass and chords.", 150, ""},
};

// Folder, extension and letter case don't matter: "Swing.sty" becomes "SWING" and finds its row.
// The result points into the constant table, so it stays valid and is not to be freed; null means
// the style has no note.
const TStyleNote* NoteOf(const std::string& styleName) {
  std::string base = UpperCaseChars(fs::path(styleName).stem().string());
  for (const TStyleNote& n : kStyleNotes)
    if (base == n.Name) return &n;
  return nullptr;
}

// A missing file and an empty one both give "", which callers treat as no data. Binary mode keeps
// the byte offsets that TableNames relies on.
std::string ReadAll(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "Key=Value" of a small descriptor file.
std::string DescriptorValue(const std::string& text, const std::string& key) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The last line may lack a newline; taking the end of the text as its end lets it be read, and
    // the next step then ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(at, end - at));
    if (line.compare(0, key.size() + 1, key + "=") == 0) return Trim(line.substr(key.size() + 1));
    at = end + 1;
  }
  return {};
}

// Reads names out of a file of equal-sized records, where a record's position is also its number.
// nameAt + nameMax must not exceed recordSize, or the name of the last record could be read past
// the end of the buffer.
std::vector<TChoiceItem> TableNames(const std::string& path, size_t recordSize, size_t nameAt, size_t nameMax,
                                    size_t first) {
  std::vector<TChoiceItem> items;
  const std::string bytes = ReadAll(path);
  // Only whole records count. With 248-byte records and a 600-byte file, record 1 ends at 496 and
  // is read, while record 2 would end at 744 and stops the loop.
  for (size_t i = first; (i + 1) * recordSize <= bytes.size(); ++i) {
    const char* p = bytes.data() + i * recordSize + nameAt;
    // strnlen bounds the name, as one that fills its field has no terminating zero.
    const std::string name(p, strnlen(p, nameMax));
    // Unnamed records are left out of the list but still advance i, so the later items keep their
    // true record numbers.
    if (name.empty()) continue;
    TChoiceItem it;
    it.Number = static_cast<int>(i);
    it.Name = it.Title = name;
    items.push_back(it);
  }
  return items;
}

// Turns an answer into an index, trying names and titles before numbers, so an item named "120"
// wins over one numbered 120. An empty or unknown answer counts as Cancel.
int IndexOfAnswer(const std::string& answer, const std::vector<TChoiceItem>& items) {
  const std::string a = UpperCaseChars(Trim(answer));
  if (a.empty() || a == "CANCEL") return -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (UpperCaseChars(items[i].Name) == a || UpperCaseChars(items[i].Title) == a) return static_cast<int>(i);
  bool digits = std::all_of(a.begin(), a.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  // Number 0 marks an item without a number and can't be chosen this way. The comparison is
  // between texts, so "7" finds item 7 but "007" does not.
  if (digits)
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].Number != 0 && std::to_string(items[i].Number) == a) return static_cast<int>(i);
  return -1;
}

// A null item stands for Cancel: the number line is then -1 and no name line follows. The reply
// goes into out; the returned string is always empty.
std::string NumberLines(const std::string& numberKey, const std::string& nameKey, const TChoiceItem* item,
                        std::vector<std::string>& out) {
  out.push_back(numberKey + "=" + (item ? std::to_string(item->Number) : "-1"));
  if (item) out.push_back(nameKey + "=" + item->Title);
  return {};
}

}  // namespace

std::vector<TChoiceItem> StyleCatalogue(const std::string& hnFolder) {
  std::vector<TChoiceItem> items;
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(hnFolder + "STYLES", ec))
    if (UpperCaseChars(e.path().extension().string()) == ".STY") files.push_back(e.path());
  // Directory order is unspecified, so sorting keeps the list the same from run to run.
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    if (!fs::is_regular_file(f, ec)) continue;
    TStyle style;
    std::string error;
    // One unreadable style drops out without spoiling the rest of the list.
    if (!ReadStyleFile(f.string(), style, error)) continue;
    TChoiceItem it;
    it.Name = UpperCaseChars(f.filename().string());
    it.Title = style.Title.empty() ? style.Name : style.Title;
    if (const TStyleNote* n = NoteOf(it.Name)) {
      it.Memo = n->Memo;
      it.Tempo = n->Tempo;
    }
    // RunPickerMode sends this back as StyleNameTimeSig.
    it.Number = style.Beats;  // beats per bar
    items.push_back(it);
  }
  return items;
}

// Makes one item per subfolder, with memo and tempo from its Style.txt. A missing folder gives an
// empty list, and a missing Style.txt an empty memo and tempo 0.
std::vector<TChoiceItem> FolderCatalogue(const std::string& folder) {
  std::vector<TChoiceItem> items;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (!e.is_directory(ec)) continue;
    TChoiceItem it;
    it.Name = it.Title = e.path().filename().string();
    const std::string text = ReadAll((e.path() / "Style.txt").string());
    it.Memo = DescriptorValue(text, "Memo");
    it.Tempo = std::atoi(DescriptorValue(text, "Tempo").c_str());
    // A Vivopart folder begins with its number: "361 Acoustic Strum".
    const size_t blank = it.Name.find(' ');
    // For "361 Acoustic Strum" the blank is at 3 and all before it are digits, giving Number 361
    // and Title "Acoustic Strum". "Acoustic Strum" alone keeps Number 0 and its whole name as
    // title. Name keeps the full folder name in both cases.
    if (blank != std::string::npos && blank > 0 &&
        std::all_of(it.Name.begin(), it.Name.begin() + static_cast<long>(blank),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      it.Number = std::atoi(it.Name.c_str());
      it.Title = it.Name.substr(blank + 1);
    }
    items.push_back(it);
  }
  std::sort(items.begin(), items.end(), [](const TChoiceItem& a, const TChoiceItem& b) { return a.Name < b.Name; });
  return items;
}

std::vector<TChoiceItem> SelfpartCatalogue(const std::string& hnFolder) {
  std::vector<TChoiceItem> items = FolderCatalogue(UserSelfpartsFolder());
  for (const TChoiceItem& shipped : FolderCatalogue(hnFolder + "Selfparts/"))
    if (std::none_of(items.begin(), items.end(), [&](const TChoiceItem& own) { return own.Name == shipped.Name; }))
      items.push_back(shipped);
  // The shipped items were appended after the user's sorted ones, so the merged list needs sorting
  // again.
  std::sort(items.begin(), items.end(), [](const TChoiceItem& a, const TChoiceItem& b) { return a.Name < b.Name; });
  return items;
}

// "Selfparts\Jazz\Options.txt" first gets forward slashes, then loses "/Options.txt" and
// "Selfparts/", leaving "Jazz" to look up.
std::string SelfpartFolderOf(const std::string& hnFolder, const std::string& name) {
  std::string n = name;
  std::replace(n.begin(), n.end(), '\\', '/');
  const std::string options = "/OPTIONS.TXT";
  // The size test comes first because the subtraction is unsigned and would wrap for a shorter
  // name.
  if (n.size() >= options.size() && UpperCaseChars(n.substr(n.size() - options.size())) == options)
    n.erase(n.size() - options.size());
  if (UpperCaseChars(n.substr(0, 10)) == "SELFPARTS/") n.erase(0, 10);
  while (!n.empty() && n.back() == '/') n.pop_back();
  if (n.empty() || n.front() == '/') return {};
  // Whole path components are compared, so a folder called "Jazz..2" is accepted while "../Jazz"
  // is refused.
  for (const auto& part : fs::path(n))
    if (part == "..") return {};
  std::error_code ec;
  const std::string own = UserSelfpartsFolder() + n;
  if (fs::is_directory(own, ec)) return own;
  const std::string shipped = hnFolder + "Selfparts/" + n;
  // When neither folder exists the user's path is returned, so a non-empty result doesn't prove
  // that the folder is there.
  return fs::is_directory(shipped, ec) ? shipped : own;
}

std::vector<TChoiceItem> DrumStyleCatalogue(const std::string& drumsFolder) { return FolderCatalogue(drumsFolder); }

std::vector<TChoiceItem> SoloistCatalogue(const std::string& hnFolder) {
  // Records of 248 bytes with a name of up to 30 bytes at offset 100. The list starts at record 1,
  // which begins at byte 248.
  return TableNames(hnFolder + "DEFAULT.SOL", 248, 100, 30, 1);
}

std::vector<TChoiceItem> HarmonyCatalogue(const std::string& hnFolder) {
  return TableNames(hnFolder + "DEFAULT.HAR", 251, 0, 31, 1);
}

int Choose(const std::string& exchange, const std::string& title, const std::vector<TChoiceItem>& items) {
  const std::string path = exchange + "HNChoice.txt";
  std::error_code ec;
  if (fs::exists(path, ec)) {
    std::string text = ReadAll(path);
    const size_t end = text.find('\n');
    // Without a newline, end is npos and substr takes the whole text as the answer.
    const std::string answer = text.substr(0, end);
    const std::string rest = end == std::string::npos ? std::string() : text.substr(end + 1);
    // The answer is used up: the next chooser takes the next line.
    const std::string temp = path + ".tmp";
    {
      // The inner block closes the stream, so the remaining lines are written out before the
      // rename puts them in place of the old file.
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << rest;
    }
    fs::rename(temp, path, ec);
    // The file stays, empty, after its last line is used. Later choosers then read an empty answer
    // and get -1 rather than opening the window.
    return IndexOfAnswer(answer, items);
  }
  if (ChooserWindow) return ChooserWindow(title, items);
  return -1;
}

// Matches exactly, letter case included. Keep the list in step with the branches of RunPickerMode,
// where a mode without a branch gives an empty reply.
bool IsPickerMode(const std::string& mode) {
  static const char* kModes[] = {"MIDIStyleName",        "VivobeatsStyleName",    "VBPIcker",
                                 "VivopartsDialog",      "GetMIDIHarmonyNumber",  "GetMIDISoloistNumber",
                                 "GetMIDIMegalanesNumber", "GetSelfpartsName",    "GetAnyLoopName",
                                 "GetMIDILongStyleName"};
  return std::any_of(std::begin(kModes), std::end(kModes), [&](const char* m) { return mode == m; });
}

std::vector<std::string> RunPickerMode(const TRequest& q, const std::string& exchange, const std::string& hnFolder) {
  std::vector<std::string> out;
  std::string drums = WithSlash(Line(q, "DrumsFolder"));
  if (drums.empty()) drums = hnFolder + "Drums/";
  std::string vivoparts = WithSlash(Line(q, "CustomDirectoryForVivoparts"));
  if (vivoparts.empty()) vivoparts = hnFolder + "Vivoparts/";

  if (q.Mode == "MIDIStyleName") {
    const std::vector<TChoiceItem> styles = StyleCatalogue(hnFolder);
    const int i = Choose(exchange, "Styles", styles);
    // Cancel leaves the reply empty here, whereas VBPIcker answers USERCANCELLED and the number
    // modes answer -1.
    if (i < 0) return out;
    const TChoiceItem& s = styles[static_cast<size_t>(i)];
    out.push_back("MIDIStyleName=" + s.Name);
    if (s.Tempo > 0) out.push_back("StyleTypicalTempo=" + std::to_string(s.Tempo));
    out.push_back("MIDILongStyleName=" + s.Title);
    out.push_back("StyleNameTimeSig=" + std::to_string(s.Number));
  } else if (q.Mode == "VivobeatsStyleName") {
    const TStyleNote* n = NoteOf(q.Style);
    std::string drum = n ? n->DrumStyle : "";
    std::error_code ec;
    if (!drum.empty() && !fs::is_directory(drums + drum, ec)) drum.clear();
    out.push_back("VivobeatsStyleName=" + (drum.empty() ? std::string("None") : drum));
    const std::string stylePath = hnFolder + "STYLES/" + UpperCaseChars(fs::path(q.Style).filename().string());
    TStyle style;
    std::string error;
    std::error_code ec2;
    // If the style can't be read, the reply still holds the drum style line, just without the
    // swing and meter lines.
    if (fs::is_regular_file(stylePath, ec2) && ReadStyleFile(stylePath, style, error)) {
      out.push_back(std::string("StyleIsStraight=") + (style.Swing ? "false" : "true"));
      out.push_back("StyleTimeSigNumerator=" + std::to_string(style.Beats));
      // The parts the style plays with a Vivopart, when the caller asks.
      if (Line(q, "TWWantVivopartsInfo") == "1")
        for (int p = 0; p < 5; ++p) {
          TVivopartPhrases phrases;
          // A number of 0 or less means the part has no Vivopart; one whose phrases can't be found
          // is passed over too.
          if (style.Vivoparts[p] <= 0 || !FindVivopartPhrases(vivoparts, style.Vivoparts[p], phrases)) continue;
          out.push_back("Vivoparts=" + std::to_string(p) + kSep + std::to_string(phrases.Number) + kSep + phrases.Title +
                        kSep + "Yes");
        }
    }
  } else if (q.Mode == "VBPIcker") {
    const std::vector<TChoiceItem> styles = DrumStyleCatalogue(drums);
    const int i = Choose(exchange, "Vivobeats", styles);
    out.push_back("VivobeatsStyleName=" + (i < 0 ? std::string("USERCANCELLED") : styles[static_cast<size_t>(i)].Name));
    const std::string simple = Line(q, "SimpleDrums");
    if (!simple.empty()) out.push_back("SimpleDrums=" + simple);
  } else if (q.Mode == "VivopartsDialog") {
    const std::vector<TChoiceItem> parts = FolderCatalogue(vivoparts);
    const int i = Choose(exchange, "Vivoparts", parts);
    if (i < 0) return out;
    const TChoiceItem& p = parts[static_cast<size_t>(i)];
    out.push_back("VivopartsChosenNumber=" + std::to_string(p.Number));
    out.push_back("Vivoparts=0" + kSep + std::to_string(p.Number) + kSep + p.Title);
    for (const char* key : {"TimeBase", "Blusey", "DirectInput", "Simple"}) {
      // The reply's "Blusey" takes its value from the request's "Bluesy" line. Options the request
      // leaves out are answered as "0".
      const std::string v = Line(q, std::string(key) == "Blusey" ? "Bluesy" : key);
      out.push_back(std::string(key) + "=" + (v.empty() ? "0" : v));
    }
  } else if (q.Mode == "GetMIDIHarmonyNumber") {
    const std::vector<TChoiceItem> items = HarmonyCatalogue(hnFolder);
    const int i = Choose(exchange, "Harmonies", items);
    NumberLines("MIDIHarmonyNumber", "MIDISoloistName", i < 0 ? nullptr : &items[static_cast<size_t>(i)], out);
  } else if (q.Mode == "GetMIDISoloistNumber") {
    const std::vector<TChoiceItem> items = SoloistCatalogue(hnFolder);
    const int i = Choose(exchange, "Soloists", items);
    NumberLines("MIDISoloistNumber", "MIDISoloistName", i < 0 ? nullptr : &items[static_cast<size_t>(i)], out);
  } else if (q.Mode == "GetMIDIMegalanesNumber") {
    const std::vector<TChoiceItem> items = SoloistCatalogue(hnFolder);
    const int i = Choose(exchange, "Megalanes", items);
    NumberLines("MIDIMegalanesNumber", "MIDIMegalanesName", i < 0 ? nullptr : &items[static_cast<size_t>(i)], out);
  } else if (q.Mode == "GetSelfpartsName" || q.Mode == "GetAnyLoopName") {
    const bool self = q.Mode == "GetSelfpartsName";
    const std::vector<TChoiceItem> items = self ? SelfpartCatalogue(hnFolder) : FolderCatalogue(vivoparts + "loops/");
    const int i = Choose(exchange, self ? "Selfparts" : "Loops", items);
    // A Selfpart goes back as "Jazz\Options.txt", a form SelfpartFolderOf accepts; a loop goes
    // back as its bare folder name.
    if (i >= 0)
      out.push_back(std::string(self ? "SelfpartsName=" : "AnyLoopName=") + items[static_cast<size_t>(i)].Name +
                    (self ? "\\Options.txt" : ""));
  } else if (q.Mode == "GetMIDILongStyleName") {
    // No chooser is asked: the title comes from the catalogue entry with the request's file name,
    // and no match leaves the reply empty.
    for (const TChoiceItem& s : StyleCatalogue(hnFolder))
      if (UpperCaseChars(s.Name) == UpperCaseChars(fs::path(q.Style).filename().string())) out.push_back("MIDILongStyleName=" + s.Title);
  }
  return out;
}

}  // namespace vx::gen
