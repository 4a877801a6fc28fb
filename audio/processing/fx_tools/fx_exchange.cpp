/*
 * Turns the request text into a TFxRequest and writes the reply that ends a run. A run starts by
 * deleting the old reply and then reads the request; if that fails, the failure reply is written
 * at once and the caller only has to stop. Parsing is lenient: lines it does not understand are
 * skipped, and bad numbers become 0. Fields with no line keep the values the caller's request had.
 */
#include "audio/processing/fx_tools/fx_exchange.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vx::fx {

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Text that is no number, or one too large for 64 bits, gives 0; trailing characters are ignored,
// so "12x" gives 12.
int64_t ToInt(const std::string& s) {
  try {
    return std::stoll(Trim(s));
  } catch (...) {
    return 0;
  }
}

// Finds group n or appends it, so groups stand in order of first mention. The reference holds only
// until the next append, which may move the vector; the parser therefore looks the group up again
// for each line.
TFxGroup& GroupOf(TFxRequest& r, int32_t n) {
  for (auto& g : r.Groups)
    if (g.Number == n) return g;
  r.Groups.push_back(TFxGroup{});
  r.Groups.back().Number = n;
  return r.Groups.back();
}

}  // namespace

void ParseFxRequest(const std::string& text, TFxRequest& r) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // getline splits at the line feed only, so this also removes the carriage return of a CRLF
    // line.
    line = Trim(line);
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Upper(line.substr(0, eq));
    const std::string rest = line.substr(eq + 1);
    if (key == "VXWEXEPATH") r.ProgramFolder = rest;
    else if (key == "TEMPWAVPATH") r.TempFolder = rest;
    else if (key == "TOOL") r.Tool = int32_t(ToInt(rest));
    else if (key == "SONGSAMPLINGRATE") r.SampleRate = int32_t(ToInt(rest));
    else if (key == "SONGBITRESOLUTION") r.Bits = int32_t(ToInt(rest));
    else {
      // Group lines: Key=n=value.
      const size_t eq2 = rest.find('=');
      // Only the first two equals signs separate: "Input=2=a=b.wav" gives group 2 the path
      // "a=b.wav".
      if (eq2 == std::string::npos) continue;
      const int32_t n = int32_t(ToInt(rest.substr(0, eq2)));
      // Also drops a group number that is not numeric, since ToInt makes it 0.
      if (n <= 0) continue;
      const std::string value = rest.substr(eq2 + 1);
      if (key == "INPUT") GroupOf(r, n).Input = value;
      else if (key == "OUTPUT") GroupOf(r, n).Output = value;
      else if (key == "FILEOFFSET") GroupOf(r, n).FileOffset = ToInt(value);
      else if (key == "STARTFRAME") GroupOf(r, n).StartFrame = ToInt(value);
      else if (key == "ENDFRAME") GroupOf(r, n).EndFrame = ToInt(value);
      else if (key == "TRACKNUMBER") GroupOf(r, n).TrackNumber = int32_t(ToInt(value));
      else if (key == "VXWTICKS") GroupOf(r, n).Ticks = int32_t(ToInt(value));
      else if (key == "APPENDMAXMS") GroupOf(r, n).AppendMaxMS = int32_t(ToInt(value));
    }
  }
}

bool ReadFxRequest(const std::string& path, TFxRequest& request, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  ParseFxRequest(s.str(), request);
  return true;
}

bool WriteFxReply(const std::string& path, bool success, const std::string& error) {
  // Written beside and renamed, so a reader never meets half a reply.
  const std::string tmp = path + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << (success ? "SUCCESS=TRUE" : "SUCCESS=FALSE") << "\r\n";
    if (!error.empty()) out << "ERROR=" << error << "\r\n";
    // Pushes the buffered text out so that a full disk shows in the test below, before the rename.
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool BeginFxRun(const std::string& folder, TFxRequest& request) {
  const std::string reply = folder + "OUTPUT.TXT";
  // Removed before anything can fail, so that a reply from an earlier run is not taken for this
  // one's.
  std::remove(reply.c_str());
  std::string error;
  if (ReadFxRequest(folder + "INPUT.TXT", request, error)) return true;
  WriteFxReply(reply, false, error);
  return false;
}

}  // namespace vx::fx
