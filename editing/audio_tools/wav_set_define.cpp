/*
 * Applies song settings from a text file that lies beside a recording. ImportWavWithDefine checks
 * the shape of the recording's name, opens the definition file and compares its first line with
 * the name's prefix. It then reads the remaining lines and writes matching values straight into
 * the song's globals. Title, tempo and key lines carry an entry number that must equal the
 * recording's digits, while track name lines carry none. The tempo map is brought up to date after
 * the last line.
 */
#include "editing/audio_tools/wav_set_define.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "core/text_helpers.h"
#include "editing/audio_tools/tool_catalogue.h"
#include "song/exchange_lines.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {

namespace {

// Signature counts sharps as positive and flats as negative, so a minor key shares the number of
// its relative major: "Am" and "C" are both 0.
struct TKeyName {
  const char* Name;
  int Signature;
};
// 8 lies beyond seven sharps: the code the key reader takes as G#.
constexpr TKeyName kKeyNames[] = {
    {"C", 0},   {"Db", -5},  {"D", 2},   {"Eb", -3},  {"E", 4},    {"F", -1},   {"Gb", -6},  {"G", 1},
    {"Ab", -4}, {"A", 3},    {"Bb", -2}, {"B", 5},    {"C#", 7},   {"D#", 8},   {"F#", 6},   {"G#", 8},
    {"A#", 8},  {"Cm", -3},  {"Dbm", 4}, {"Dm", -1},  {"Ebm", -6}, {"Em", 1},   {"Fm", -4},  {"Gbm", 3},
    {"Gm", -2}, {"Abm", 5},  {"Am", 0},  {"Bbm", -5}, {"Bm", 2},   {"C#m", 4},  {"D#m", 6},  {"F#m", 3},
    {"G#m", 5}};

// Searching backwards from position 0 can match nowhere but at the start, so the rest of the line
// is not scanned.
bool StartsWith(const std::string& u, const char* key) { return u.rfind(key, 0) == 0; }

void LineError(const std::string& file, int line) {
  ShowErrorBox("Error in line " + std::to_string(line) + " of " + file, PS(28));
}

}  // namespace

// For an unknown name, signature keeps the value the caller gave it.
bool KeySignatureOfName(const std::string& name, int& signature) {
  bool found = false;
  for (const TKeyName& k : kKeyNames)
    if (name == k.Name) {
      signature = k.Signature;
      found = true;
    }
  return found;
}

bool ImportWavWithDefine(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
  const std::string file = fileName.substr(folder.size());
  // Nine characters are the five of the base name plus ".WAV", whose case does not matter.
  if (file.size() != 9 || UpperCaseChars(file.substr(5)) != ".WAV") return false;
  const std::string base = file.substr(0, 5);
  for (int i = 0; i < 2; ++i)
    if (base[size_t(i)] < 'A' || base[size_t(i)] > 'z') return false;
  for (int i = 2; i < 5; ++i)
    if (!std::isdigit(static_cast<unsigned char>(base[size_t(i)]))) return false;

  std::string defineName;
  std::ifstream in;
  if (ToolCatalogueVars.ToolLanguageCode != 0) {
    // Code 1 gives "Define.TXA", since 1 + 64 is 'A'. If that file can't be opened, the plain
    // "Define.txt" is tried next.
    defineName = folder + "Define.TX" + std::string(1, char(ToolCatalogueVars.ToolLanguageCode + 64));
    in.open(defineName, std::ios::binary);
  }
  if (!in.is_open()) {
    defineName = folder + "Define.txt";
    in.open(defineName, std::ios::binary);
  }
  if (!in.is_open()) return false;

  std::string line;
  if (!std::getline(in, line)) return false;
  line = TrimWhiteSpace(line);
  CutAtDelimiter('=', line);
  if (UpperCaseChars(line) != UpperCaseChars(base.substr(0, 2))) return false;
  // std::stoi can't throw here, because all three characters were checked to be digits above.
  // "012" gives 12, and the accepted numbers run from 1 to 998.
  const int number = std::stoi(base.substr(2));
  if (number <= 0 || number >= 999) return false;

  // The prefix line has already been read, so counting from 1 makes the error messages match the
  // lines of the file.
  int lineNumber = 1;
  bool tempoChanged = false;
  while (std::getline(in, line)) {
    ++lineNumber;
    line = TrimWhiteSpace(line);
    const std::string u = UpperCaseChars(line);
    // The numbered keys: the entry number, then the value.
    auto numbered = [&](size_t keyLength, std::string& value) {
      // The value is cut from line and not from the upper-case copy, so titles keep their
      // spelling. A number of 0 is reported as an error, while another recording's number just
      // skips the line.
      value = line.substr(keyLength);
      const int n = CutNumberPrefix(value);
      if (n == 0) {
        LineError(defineName, lineNumber);
        return false;
      }
      return n == number;
    };
    std::string value;
    if (StartsWith(u, "SONGTITLE=")) {
      if (numbered(10, value)) SongTitle = value.substr(0, 59);
    } else if (StartsWith(u, "TEMPO=")) {
      if (numbered(6, value)) {
        const int bpm = IntBeforeEquals(value);
        if (bpm > 0 && TempoHead) {
          TempoHead->Tempo = bpm;
          if (Song.TempoVars) Song.TempoVars->BPM = bpm;
          tempoChanged = true;
        }
      }
    } else if (StartsWith(u, "KEY=")) {
      int signature = 0;
      // An unknown key name leaves SongKeySig as it was.
      if (numbered(4, value) && KeySignatureOfName(TrimWhiteSpace(value), signature)) SongKeySig = int8_t(signature);
    } else if (StartsWith(u, "SINGLETRACKNAME=")) {
      value = TrimWhiteSpace(line.substr(16));
      if (value.empty()) LineError(defineName, lineNumber);
      else if (HighestUsedTrack() <= 1) TrackNames[1] = value.substr(0, 28);
    } else if (StartsWith(u, "MULTITRACKNAMES=")) {
      if (HighestUsedTrack() > 1) {
        std::string rest = line.substr(16);
        const int last = std::min(kSongTrackCount, HighestUsedTrack());
        // "Piano\Bass" names track 1 "Piano" and track 2 "Bass". The loop ends when names or used
        // tracks run out, and further tracks keep their names.
        for (int t = 1; t <= last && !rest.empty(); ++t) TrackNames[t] = CutAtDelimiter('\\', rest).substr(0, 28);
      }
    }
  }
  // Changing the first tempo shifts the times of what follows, so the map is recalculated once,
  // after every line has been read.
  if (tempoChanged) {
    RecalcTempoMapMs();
    ChaseTempoToTick(0);
  }
  return false;
}

}  // namespace vx
