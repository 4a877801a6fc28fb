/*
 * Turns the text of a generation request into a TRequest, one Key=Value line at a time.
 * ParseRequest walks the lines, hands chord symbols to ParseRequestChord and note events to
 * ParseMelodyLine, and uses small helpers to split and convert comma-separated values. Only an
 * empty text or a first line without Mode= makes the parse fail; other lines that cannot be used
 * are skipped or set aside. The raw lines are kept next to the parsed fields, so a change to what
 * goes into Lines also changes the seed.
 */
#include "accompaniment/generator/request.h"

#include <sstream>

#include "song/chord_codes.h"
#include "song/exchange_lines.h"

namespace vx::gen {

namespace {

// Empty fields are kept so that positions stay meaningful: "4,,C" gives "4", "" and "C", and an
// empty string gives one empty field.
std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> parts;
  std::string rest = s;
  while (true) {
    const size_t p = rest.find(',');
    if (p == std::string::npos) {
      parts.push_back(rest);
      break;
    }
    parts.push_back(rest.substr(0, p));
    rest.erase(0, p + 1);
  }
  return parts;
}

bool Int(const std::string& s, int& v) { return ParseDecimal(s, v); }

// Fields after the second are ignored. Bar may already be set when this returns false, so the
// caller must then drop out.
bool BarValue(const std::string& value, TBarValue& out) {
  const std::vector<std::string> f = SplitCommas(value);
  return f.size() >= 2 && Int(f[0], out.Bar) && Int(f[1], out.Value);
}

// Only the first comma separates, so the text may hold commas of its own: "9,A,B" gives bar 9 and
// text "A,B".
bool BarText(const std::string& value, TBarText& out) {
  const size_t p = value.find(',');
  if (p == std::string::npos || !Int(value.substr(0, p), out.Bar)) return false;
  out.Text = value.substr(p + 1);
  return true;
}

}  // namespace

bool ParseRequestChord(const std::string& text, uint16_t& code) {
  std::string s = text;
  // Push marks lead; rest/shot/hold dots trail, each followed by the
  // excepted instruments' letters, or everything after a blank. No chord
  // symbol holds a dot.
  while (!s.empty() && s.front() == '^') s.erase(0, 1);
  // The cut has to come before the trailing marks are stripped: "^C7^.b" loses its front mark, is
  // cut to "C7^" and ends as "C7".
  const size_t end = s.find_first_of(" .");
  if (end != std::string::npos) s.erase(end);
  while (!s.empty() && s.back() == '^') s.pop_back();
  if (s.empty()) return false;
  // The flag is shared state, so its earlier value is saved and put back before either return
  // below.
  const bool quiet = SuppressChordBeep;
  SuppressChordBeep = true;
  uint16_t first = 0, second = 0;
  const bool ok = ParseChordText(s, first, second);
  SuppressChordBeep = quiet;
  // Code 0 counts as no chord even when the parse succeeds. The caller's code is written only on
  // success.
  if (!ok || first == 0) return false;
  code = first;
  return true;
}

// All the checks come before number or r is touched, so a refused line leaves both as they were.
// "5,480,144,60,90,1,240,0" gives number 5, time 480, status 144, data 60 and 90, part 1 and
// duration 240.
bool ParseMelodyLine(const std::string& value, int& number, TTrkRecord& r) {
  const std::vector<std::string> f = SplitCommas(value);
  if (f.size() != 8) return false;
  int v[8];
  for (int i = 0; i < 8; ++i)
    if (!Int(f[i], v[i])) return false;
  // These ranges protect the narrowing casts below, where 256 in a byte or 65536 in 16 bits would
  // wrap to 0.
  for (int i = 2; i < 6; ++i)
    if (v[i] < 0 || v[i] > 255) return false;
  if (v[6] < 0 || v[6] > 65535) return false;
  number = v[0];
  r.Time = v[1];
  r.Status = static_cast<uint8_t>(v[2]);
  r.Data1 = static_cast<uint8_t>(v[3]);
  r.Data2 = static_cast<uint8_t>(v[4]);
  r.Part = static_cast<uint8_t>(v[5]);
  r.Duration = static_cast<uint16_t>(v[6]);
  // The eighth field must be a number, but its value is not used.
  r.Reserved = 0;
  return true;
}

bool ParseRequest(const std::string& text, TRequest& q, std::string& error) {
  q = TRequest{};
  std::istringstream in(text);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The very first line has to be Mode=, so a blank line before it is refused, while later blank
    // lines are skipped.
    if (first) {
      first = false;
      if (line.rfind("Mode=", 0) != 0) {
        error = "the request does not begin with Mode=";
        return false;
      }
      q.Mode = line.substr(5);
      q.Lines.push_back(line);
      continue;
    }
    if (line.empty()) continue;
    q.Lines.push_back(line);
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      q.Unread.push_back(line);
      continue;
    }
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    int n = 0;
    // Many conditions test the value along with the key, so a known key with a bad value runs down
    // to the last else: Tempo=900 ends in Unread and q.Tempo stays as it was.
    if (key == "Tempo" && Int(value, n) && n >= 20 && n <= 500) {
      q.Tempo = n;
    } else if (key == "Key") {
      q.Key = value;
    } else if (key == "MIDIStyle") {
      q.Style = value;
    } else if (key == "FullPathStyleName") {
      q.FullStylePath = value;
    } else if (key == "SongTitle") {
      q.SongTitle = value;
    } else if (key == "SongFileName") {
      q.SongFileName = value;
    } else if (key == "DestinationMakeKXMSongFileName") {
      q.Destination = value;
    } else if (key == "SelfpartsName" || key == "AnyLoopName") {
      // Either key switches the mode on, even with an empty value.
      q.SelfpartMode = true;
      (key == "SelfpartsName" ? q.SelfpartName : q.LoopName) = value;
    } else if (key == "VivopartsSoloistOnlyNumber") {
      const size_t comma = value.find(',');
      // Without a comma, substr gets npos and takes the whole value.
      if (!Int(value.substr(0, comma), q.VivopartOnly)) q.VivopartOnly = 0;
    } else if (key == "ChorusBegin" && Int(value, n)) {
      q.ChorusBegin = n;
    } else if (key == "ChorusEnd" && Int(value, n)) {
      q.ChorusEnd = n;
    } else if (key == "GenerateSongEndingBars" && Int(value, n)) {
      q.Ending = n != 0;
    } else if (key == "SimpleDrums" && Int(value, n)) {
      q.SimpleDrums = n != 0;
    } else if (key == "SameButDifferent" && Int(value, n)) {
      q.SameButDifferent = n;
    } else if (key == "MIDISoloistNumber" && Int(value, n)) {
      q.SoloistNumber = n;
    } else if (key == "MIDIHarmonyNumber" && Int(value, n)) {
      q.HarmonyNumber = n;
    } else if (key == "WindowHandleForMessages" && Int(value, n)) {
      // The number is read as signed, so -1 becomes 4294967295 in the unsigned handle.
      q.WindowHandle = static_cast<uint32_t>(n);
    } else if (key == "chord") {
      const std::vector<std::string> f = SplitCommas(value);
      TRequestChord c;
      if (f.size() >= 3 && Int(f[0], c.Bar) && Int(f[1], c.Beat) && c.Bar >= 1 && c.Beat >= 1) {
        // A symbol with commas in it was split along with the rest, so the pieces from the third
        // on are joined again.
        std::string symbol = f[2];
        for (size_t i = 3; i < f.size(); ++i) symbol += "," + f[i];
        if (ParseRequestChord(symbol, c.Code)) q.Chords.push_back(c);
        else q.Unread.push_back(line);
      } else {
        q.Unread.push_back(line);
      }
    } else if (key == "TimeSig") {
      TBarValue v;
      // A bad TimeSig, PartMarker, BarTempoNum, KeyChange or StyleChange is dropped without going
      // to Unread, unlike a bad chord; Lines still holds it.
      if (BarValue(value, v) && v.Bar >= 1 && v.Value >= 1 && v.Value <= 16) q.TimeSigs.push_back(v);
    } else if (key == "PartMarker") {
      TBarValue v;
      if (BarValue(value, v) && v.Bar >= 1 && (v.Value == 1 || v.Value == 2)) q.PartMarkers.push_back(v);
    } else if (key == "BarTempoNum") {
      TBarValue v;
      if (BarValue(value, v) && v.Bar >= 1 && v.Value >= 20 && v.Value <= 500) q.BarTempos.push_back(v);
    } else if (key == "KeyChange") {
      TBarText t;
      if (BarText(value, t) && t.Bar >= 1) q.KeyChanges.push_back(t);
    } else if (key == "StyleChange") {
      TBarText t;
      if (BarText(value, t) && t.Bar >= 1) q.StyleChanges.push_back(t);
    } else if (key == "VivopartsOK" && Int(value, n)) {
      // Exactly 1 is needed here, where SimpleDrums accepts any nonzero number.
      q.VivopartsOK = n == 1;
    } else if (key == "WhenGeneratingVivopartsAlsoGenerateVivosheet" && Int(value, n)) {
      q.AlsoVivosheets = n == 1;
    } else if (key == "ForceHNVivopart") {
      // part (0-based), Vivopart number, time base, bluesy, direct input, simple
      const size_t comma = value.find(',');
      int part = 0, number = 0;
      if (comma != std::string::npos && Int(value.substr(0, comma), part) && part >= 0 && part < 7) {
        const size_t next = value.find(',', comma + 1);
        // For "3,361,1" the commas stand at 1 and 5, so 5 - 1 - 1 = 3 characters are read and part
        // 3 gets 361.
        if (Int(value.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1), number))
          q.ForcedVivoparts[part] = number;
      }
    } else if (key == "CustomDirectoryForVivoparts") {
      q.VivopartsFolder = value;
    } else if (key == "M") {
      TTrkRecord r;
      int number = 0;
      if (ParseMelodyLine(value, number, r)) {
        if (number == 6) q.Soloist.push_back(r);
        else q.Melody.push_back(r);
      }
    } else {
      q.Unread.push_back(line);
    }
  }
  // The flag is still set only when no line at all was read, that is, for an empty text.
  if (first) {
    error = "the request is empty";
    return false;
  }
  return true;
}

}  // namespace vx::gen
