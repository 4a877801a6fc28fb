/*
 * Turns the property text into per-group priority and width tables and finds the skin's files on
 * disk. ButtonPropertyKeys ties a text key to a group and an index, and the parser uses that pair
 * to address vectors the TButtonProperties constructor has already sized. Values the text doesn't
 * name stay as they were, so the defaults have to be set before parsing or they would overwrite
 * what was read. The path functions join folder and name directly, so a folder must end with its
 * separator.
 */
#include "mainwindow/button_properties.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace vx {

namespace {

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// A decimal integer in 0..limit and nothing else.
bool ParseField(const std::string& text, int32_t limit, int32_t& value) {
  const std::string s = Trim(text);
  // Nine digits at most keep the value within a 32-bit long, so strtol can't overflow. Leading
  // zeros count towards the nine, and a sign fails the digit test below.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  const long v = std::strtol(s.c_str(), nullptr, 10);
  if (v > limit) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// Cuts the text at its next comma: returns the piece before it and leaves the rest.
std::string CutAtComma(std::string& rest) {
  // Without a comma the whole text is the piece and the rest becomes empty, so a line with too few
  // fields gives empty pieces, which ParseField rejects.
  const size_t comma = rest.find(',');
  std::string piece = rest.substr(0, comma);
  rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
  return piece;
}

constexpr int32_t kMaxPriority = 1000;
constexpr int32_t kMaxWidth = 2000;

}  // namespace

const std::vector<TButtonPropertyKey>& ButtonPropertyKeys() {
  using G = TToolGroup;
  static const std::vector<TButtonPropertyKey> keys = {
      {G::File, 0, "file_label"}, {G::File, 1, "file_new"}, {G::File, 2, "file_open"}, {G::File, 3, "file_save"},
      {G::File, 4, "file_save-as"}, {G::File, 5, "file_divider"}, {G::File, 6, "file_batch-convert"},
      {G::File, 7, "file_render"},
      {G::Tools, 0, "tools_label"}, {G::Tools, 1, "tools_undo"}, {G::Tools, 2, "tools_redo"},
      {G::Tools, 3, "tools_divider"}, {G::Tools, 4, "tools_copy"}, {G::Tools, 5, "tools_cut"},
      {G::Tools, 6, "tools_paste"},
      {G::Views, 0, "views_label"}, {G::Views, 1, "views_tracks"}, {G::Views, 2, "views_chords"},
      {G::Views, 3, "views_mixer"}, {G::Views, 4, "views_bars"}, {G::Views, 5, "views_tempo-map"},
      {G::Views, 6, "views_meter-map"}, {G::Views, 7, "views_video"}, {G::Views, 8, "views_divider1"},
      {G::Views, 9, "views_notation"}, {G::Views, 10, "views_audio-edit"}, {G::Views, 11, "views_guitar"},
      {G::Views, 12, "views_big-piano"}, {G::Views, 13, "views_piano-roll"}, {G::Views, 14, "views_lyrics"},
      {G::Views, 15, "views_divider2"}, {G::Views, 16, "views_lead-sheet"}, {G::Views, 17, "views_event-list"},
      {G::MIDI, 0, "midi_label"}, {G::MIDI, 1, "midi_devices"}, {G::MIDI, 2, "midi_vsti"},
      {G::MIDI, 3, "midi_monitor"}, {G::MIDI, 4, "midi_drums"}, {G::MIDI, 5, "midi_sysex"},
      {G::MIDI, 6, "midi_panic"},
      {G::Perform, 0, "perform_label"}, {G::Perform, 1, "perform_prev"}, {G::Perform, 2, "perform_jukebox"},
      {G::Perform, 3, "perform_next"}, {G::Perform, 4, "perform_conductor"},
      {G::Help, 0, "help_label"}, {G::Help, 1, "help_video"}, {G::Help, 2, "help_online"},
      {G::Help, 3, "help_contents"}, {G::Help, 4, "help_guide"},
      {G::Audio, 0, "audio_label"}, {G::Audio, 1, "audio_plugins"}, {G::Audio, 2, "audio_csp"},
      {G::Audio, 3, "audio_harmonies"}, {G::Audio, 4, "audio_import"}, {G::Audio, 5, "audio_export"},
      {G::Markers, 0, "markers_label"}, {G::Markers, 1, "markers_insert"}, {G::Markers, 2, "markers_delete"},
      {G::Markers, 3, "markers_window"}, {G::Markers, 4, "markers_prev"}, {G::Markers, 5, "markers_next"},
      {G::Utilities, 0, "utilities_label"}, {G::Utilities, 1, "utilities_prefs"},
      {G::Utilities, 2, "utilities_image-cpu"}, {G::Utilities, 3, "utilities_tuner"},
      {G::Utilities, 4, "utilities_cpu-usage"}, {G::Utilities, 5, "utilities_clock"},
      {G::Utilities, 6, "utilities_cleanup"},
  };
  return keys;
}

int ToolGroupSize(TToolGroup g) {
  // Indexed by the enum's numeric value, so the sizes must stand in the order of TToolGroup. Each
  // must be greater than the highest Index its group has in the key table, because the parser
  // stores at that index directly.
  static constexpr int kSizes[kToolGroupCount] = {8, 7, 18, 7, 5, 6, 6, 7, 5};
  return kSizes[static_cast<int>(g)];
}

TButtonProperties::TButtonProperties() {
  for (int g = 0; g < kToolGroupCount; ++g) {
    // Unless set later, an element has priority 1 and width 0.
    Priority[g].assign(ToolGroupSize(static_cast<TToolGroup>(g)), 1);
    Width[g].assign(ToolGroupSize(static_cast<TToolGroup>(g)), 0);
  }
}

void SetButtonPropertyDefaults(TButtonProperties& props) {
  const int views = static_cast<int>(TToolGroup::Views);
  props.Priority[views][7] = 27;
  props.Width[views][7] = 41;
  props.Priority[views][12] = 24;
  props.Width[views][12] = 45;
}

void ParseButtonProperties(const std::string& text, TButtonProperties& props) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts; the next start then lies past the end and stops
    // the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // Keys are looked for in order; each find moves on past its three fields.
    std::string rest = line;
    bool skipped = false;
    for (const TButtonPropertyKey& k : ButtonPropertyKeys()) {
      // The comma belongs to the search text, so a key matches only when a field separator follows
      // it directly.
      const std::string key = std::string(k.Key) + ",";
      const size_t at = rest.find(key);
      if (at == std::string::npos) continue;
      // One line may hold several entries, parted by commas and in table order. With
      // "file_new,3,40,file_open,5,60" the first key takes 3 and 40 and leaves "file_open,5,60"
      // for the later key. An entry standing before the one just matched is cut away with the text
      // in front of it.
      rest = rest.substr(at);
      CutAtComma(rest);
      const std::string priority = CutAtComma(rest);
      const std::string width = CutAtComma(rest);
      int32_t p = 0, w = 0;
      // Both numbers must be good before either is stored, so an entry is never half applied. A
      // bad one has already been cut from the rest, and the search goes on with the following
      // keys.
      if (!ParseField(priority, kMaxPriority, p) || !ParseField(width, kMaxWidth, w)) {
        if (!skipped) props.SkippedLines.push_back(Trim(line));
        skipped = true;
        continue;
      }
      const int g = static_cast<int>(k.Group);
      props.Priority[g][k.Index] = p;
      props.Width[g][k.Index] = w;
    }
  }
}

std::string ButtonPropertiesPath(const std::string& programFolder, const std::string& resourceFolder) {
  // The folder is the outer loop, so the plain file in the program folder wins over a custom one
  // in the resource folder.
  for (const std::string* folder : {&programFolder, &resourceFolder}) {
    if (folder->empty()) continue;
    for (const char* name : {"data/Custom-button-properties2.txt", "data/button-properties2.txt"})
      if (FileExists(*folder + name)) return *folder + name;
  }
  return std::string();
}

std::string ButtonImagePath(const std::string& name, uint8_t languageCode, const std::string& programFolder,
                            const std::string& resourceFolder) {
  // Codes 1 to 26 map to the letters A to Z: code 3 gives 64 + 3 = 67, the letter C, and the
  // folder "data/imagesC/". Other codes go straight to the neutral folder.
  const bool language = languageCode >= 1 && languageCode <= 26;
  for (const std::string* folder : {&programFolder, &resourceFolder}) {
    if (folder->empty()) continue;
    if (language) {
      const std::string p = *folder + "data/images" + static_cast<char>(64 + languageCode) + "/" + name;
      if (FileExists(p)) return p;
    }
    // The neutral picture of this folder is tried before the next folder's language picture, so a
    // neutral one in the program folder hides a translated one in the resource folder.
    const std::string p = *folder + "data/images/" + name;
    if (FileExists(p)) return p;
  }
  // Nothing was found at this path, so a caller can't take a non-empty result as proof that the
  // file exists.
  return programFolder + "data/images/" + name;
}

std::string EmbeddedImagePath(const std::string& componentName, uint8_t languageCode,
                              const std::string& programFolder, const std::string& resourceFolder) {
  return ButtonImagePath("embedded/" + componentName + ".bmp", languageCode, programFolder, resourceFolder);
}

}  // namespace vx
