/*
 * Saves the window layout to a text file and reads it back into WinPos, Ini and SongSettings.
 * Writing builds the whole text in memory before the file is touched; reading splits the file into
 * lines, finds the two section headers and offers each line of the first section to the keys in
 * kWindowKeys. WinPos.WindowLineExtras is shared by both directions: the writer loads it from
 * SongSettings just before an audio window's line, and the reader copies it back just after one,
 * so those steps must stay next to each other.
 */
#include "settings/window_positions.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <vector>

#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "platform/file_io.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/settings_hooks.h"
#include "settings/song_settings.h"
#include "platform/static_init.h"

namespace vx {

// The position here is the index into WindowPlacements, and the code below relies on it by number:
// 27 to 29 must stay the three audio keys.
const char* const kWindowKeys[kWindowPlacementCount] = {
    "TRACKVIEW=",    "OLDTRACKVIEW=", "BARVIEW=",      "SYSEX=",       "GUITAR=",        "TEMPOMAP=",
    "METERMAP=",     "COMMENTS=",     "MIXER=",        "INPUTVUMETERS=", "TOOLSWINDOW=", "VIEWWINDOW=",
    "MARKERWINDOW=", "CHORDSWINDOW=", "EFFECTSEDITOR=", "MAINWIN=",    "BIGCLOCK=",      "CONDUCTOR=",
    "STAFF1=",       "STAFF2=",       "STAFF3=",       "EVENT1=",      "EVENT2=",        "EVENT3=",
    "LYRIC1=",       "LYRIC2=",       "LYRIC3=",       "AUDIO1=",      "AUDIO2=",        "AUDIO3=",
    "LSHEET1=",      "LSHEET2=",      "LSHEET3=",      "PIANO1=",      "PIANO2=",        "PIANO3="};

VX_CONSTINIT TWindowPositions WinPos;
namespace {

constexpr size_t kMaxValuesChars = 75;
constexpr int kFirstAudioWindow = 27;

// Windows written always, in this order, then the numbered ones when shown.
const int kFixedOrder[] = {15, 0, 1, 2, 8, 3, 4, 6, 5, 7, 9, 16, 17, 11, 10, 12, 13, 14};
// The audio windows come last because writing them overwrites WindowLineExtras; placed earlier,
// their settings would also go into the lines of the windows after them.
const int kNumberedOrder[] = {21, 22, 23, 33, 34, 35, 18, 19, 20, 24, 25, 26, 30, 31, 32, 27, 28, 29};

// Reaches the values by their position in the file, so that WindowLine and ReadIniIntList agree on
// the order. The index must be 0 to 10.
int32_t* Field(WindowPlacementRec& p, int i) {
  int32_t* fields[] = {&p.Left, &p.Top, &p.Width, &p.Height, &p.State, &p.Track,
                       &p.Active,   &p.IconLeft,  &p.IconTop,     &p.IconWidth, &p.IconHeight};
  return fields[i];
}

bool StartsWithUpper(const std::string& line, const std::string& key) {
  return line.size() >= key.size() && UpperCaseAscii(line.substr(0, key.size())) == key;
}

}  // namespace

std::string WindowLine(const std::string& key, const WindowPlacementRec& placement) {
  WindowPlacementRec p = placement;
  std::string values;
  for (int i = 0; i < 11; ++i) values += (i ? " " : "") + std::to_string(*Field(p, i));
  for (int32_t e : WinPos.WindowLineExtras) values += " " + std::to_string(e);
  if (values.size() > kMaxValuesChars) values.resize(kMaxValuesChars);
  return key + values;
}

// With "BIGLYRICS=5 -7" and pos 11 the text is "5" and pos becomes 13; the next call takes "-7"
// and leaves pos at 16, past the end, so further calls keep their targets. Two blanks in a row
// count as an empty value, which leaves that target unchanged too.
void ReadNextInt(const std::string& line, size_t& pos, int32_t& target) {
  if (pos == 0) pos = 1;
  size_t start = pos - 1;
  std::string text;
  if (start < line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    text = line.substr(start, end - start);
    if (text.size() > 15) text.resize(15);
    pos = end + 2;  // past one blank
  } else {
    pos = line.size() + 2;
  }
  int32_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (!text.empty() && ec == std::errc() && p == text.data() + text.size()) target = v;
}

bool ReadIniIntList(const std::string& line, const std::string& key, WindowPlacementRec& placement) {
  if (!StartsWithUpper(line, UpperCaseAscii(key))) return false;
  size_t pos = key.size() + 1;
  for (int i = 0; i < 11; ++i) ReadNextInt(line, pos, *Field(placement, i));
  for (int32_t& e : WinPos.WindowLineExtras) ReadNextInt(line, pos, e);
  return true;
}

void WriteWindowPositions(const std::string& fileName) {
  std::vector<std::string> lines;
  lines.push_back("[Window Position]");
  lines.push_back("BigLyrics=" + std::to_string(WinPos.BigLyricsBounds[0]) + " " + std::to_string(WinPos.BigLyricsBounds[1]) + " " +
                  std::to_string(WinPos.BigLyricsBounds[2]) + " " + std::to_string(WinPos.BigLyricsBounds[3]));
  for (int w : kFixedOrder) lines.push_back(WindowLine(kWindowKeys[w], WinPos.WindowPlacements[w]));
  for (int w : kNumberedOrder) {
    const WindowPlacementRec& p = WinPos.WindowPlacements[w];
    // Width and state both 0 mean a closed window. Its line can be left out, since reading first
    // clears the numbered windows other than the audio ones.
    if (p.Width == 0 && p.State == 0) continue;
    if (w >= kFirstAudioWindow && w < kFirstAudioWindow + 3) {
      int k = w - kFirstAudioWindow + 1;
      // The byte is written as a signed number, so 200 goes out as -56; the reader's mask with
      // 0xFF turns -56 back into 200.
      WinPos.WindowLineExtras[0] = static_cast<int8_t>(SongSettings.GetByte(AudioEditSetting1(k)));
      WinPos.WindowLineExtras[1] = static_cast<int8_t>(SongSettings.GetByte(AudioEditSetting2(k)));
    }
    lines.push_back(WindowLine(kWindowKeys[w], p));
  }
  lines.push_back("[Miscellaneous Settings]");
  lines.push_back("ToolBarVisible=" + std::to_string(Ini.ToolBarVisible ? 1 : 0));
  lines.push_back("");
  lines.push_back("PianoVisible=" + std::to_string(Ini.PianoVisible ? 1 : 0));
  lines.push_back("VUMetersVisible=" + std::to_string(WinPos.VUMetersVisible ? 1 : 0));
  std::string data;
  for (const auto& l : lines) data += l + "\r\n";
  if (!WriteFileReplacing(fileName, data)) ShowSettingsMessage(PS(1268));
}

void ReadWindowPositions(const std::string& fileName) {
  std::vector<std::string> lines;
  const TFileRead read = ReadFileLines(fileName, lines, 255);
  if (!read.Opened) return;
  // Both early exits come before the placements are cleared, so a file that cannot be opened or
  // read leaves the present layout as it was.
  if (read.Error != 0) {
    ShowSettingsMessage(PS(1268));
    return;
  }

  // Numbered windows that the file does not name stay closed; audio edit
  // windows keep their places.
  for (int w = 18; w <= 26; ++w) WinPos.WindowPlacements[w] = WindowPlacementRec{};
  for (int w = 30; w <= 35; ++w) WinPos.WindowPlacements[w] = WindowPlacementRec{};

  size_t i = 0;
  // A section ends at the next line that begins with a bracket, and i stays on that line so that
  // the outer loop reads it as a header.
  auto sectionEnd = [&](size_t at) { return at >= lines.size() || TrimLeading(lines[at]).rfind('[', 0) == 0; };
  while (i < lines.size()) {
    std::string header = TrimBoth(lines[i++]);
    if (header == "[Window Position]") {
      for (; !sectionEnd(i); ++i) {
        const std::string& line = lines[i];
        if (StartsWithUpper(line, "BIGLYRICS=")) {
          size_t pos = 11;
          for (int32_t& b : WinPos.BigLyricsBounds) ReadNextInt(line, pos, b);
        }
        for (int w = 0; w < kWindowPlacementCount; ++w) {
          if (!ReadIniIntList(line, kWindowKeys[w], WinPos.WindowPlacements[w])) continue;
          if (w >= kFirstAudioWindow && w < kFirstAudioWindow + 3) {
            int k = w - kFirstAudioWindow + 1;
            SongSettings.SetByte(AudioEditSetting1(k), static_cast<uint8_t>(WinPos.WindowLineExtras[0] & 0xFF));
            SongSettings.SetByte(AudioEditSetting2(k), static_cast<uint8_t>(WinPos.WindowLineExtras[1] & 0xFF));
          }
        }
      }
    } else if (header == "[Miscellaneous Settings]") {
      for (; !sectionEnd(i); ++i) {
        const std::string& line = lines[i];
        Ini.ToolBarVisible = static_cast<uint8_t>(ReadIniInt(line, "TOOLBARVISIBLE=", Ini.ToolBarVisible, 1, 1, 0));
        Ini.PianoVisible = static_cast<uint8_t>(ReadIniInt(line, "PIANOVISIBLE=", Ini.PianoVisible, 1, 1, 0));
        WinPos.VUMetersVisible = static_cast<uint8_t>(ReadIniInt(line, "VUMETERSVISIBLE=", WinPos.VUMetersVisible, 0, 1, 0));
      }
    }
  }
}

}  // namespace vx
