/*
 * Compiles a text list of dump-request macros into a binary instrument file and turns a macro into
 * MIDI messages. CompileInstrumentList parses VX.DRM through CompileDrmText and stores the records
 * as VX.INS, which ReadInstrumentFileBytes can check and decode. BuildDumpRequest replaces a
 * template's placeholders with bytes, two of which are internal markers. DumpRequestMessages
 * resolves those markers for each loop value, so a TDumpRequest has to pass through it before
 * sending.
 */
#include "settings/dump_requests.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/error_box_hook.h"
#include "core/file_system.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/song_file_io.h"
#include "core/untyped_file.h"
#include "platform/file_io.h"
#include "settings/settings_hooks.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TDumpRequestsVars DumpRequestsVars;
namespace {

constexpr char kMagic[] = "TsrolabIN2";
constexpr char kOldMagic[] = "TsrolabINS";

// Upper case only, which keeps the placeholder "c" apart from the hex digit "C".
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool IsPlaceholder(char c) { return c == 'c' || c == 'P' || c == 'L' || c == 'R'; }

// The loop "(first,last,step)" from pos (just after "("); false on a syntax error.
bool ReadLoop(const std::string& s, size_t& pos, TRequestMacro& m) {
  int32_t v[3];
  const char ends[3] = {',', ',', ')'};
  for (int k = 0; k < 3; ++k) {
    int64_t value = 0;
    bool any = false;
    for (;; ++pos) {
      if (pos >= s.size()) return false;
      const char c = s[pos];
      // Blanks are skipped even between digits, so "1 2" reads as 12.
      if (c == ' ') continue;
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        // Tested after each digit, so the sum cannot overflow; 65535 is also the most that
        // BuildDumpRequest's 16-bit casts can hold.
        if (value > 65535) return false;
        any = true;
        continue;
      }
      if (c == ends[k] && any) break;
      return false;
    }
    ++pos;
    v[k] = static_cast<int32_t>(value);
  }
  m.First = v[0];
  m.Last = v[1];
  m.Step = v[2];
  // "(0,127,1)" passes. "(0,0,1)" is refused, because the step may not exceed the last value.
  return m.Last >= m.First && m.Last >= m.Step && m.Step >= 1;
}

// The template from pos ("F0" expected there); false on a syntax error.
bool ReadTemplate(const std::string& s, size_t pos, TRequestMacro& m) {
  if (s.compare(pos, 2, "F0") != 0) return false;
  const size_t start = pos;
  while (pos < s.size()) {
    // A token: two hex digits or one placeholder, then a blank or the end.
    size_t len = 0;
    if (IsHex(s[pos]) && pos + 1 < s.size() && IsHex(s[pos + 1])) len = 2;
    else if (IsPlaceholder(s[pos])) len = 1;
    else return false;
    const bool f7 = len == 2 && s.compare(pos, 2, "F7") == 0;
    pos += len;
    if (f7) {
      // The template ends at the first F7; whatever follows on the line is ignored.
      m.Template = s.substr(start, pos - start);
      return m.Template.size() <= kMacroTemplateChars;
    }
    if (pos >= s.size() || s[pos] != ' ') return false;
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  return false;
}

bool CompileLine(const std::string& s, TRequestMacro& m) {
  const size_t open = s.find('\'');
  if (open == std::string::npos) return false;
  const size_t close = s.find('\'', open + 1);
  // The closing quote must be among the first 40 characters. With the opening quote first, that
  // leaves 38 for the name, which at two bytes each exactly fill bytes 1 to 76 of a record, just
  // before the loop values.
  if (close == std::string::npos || close + 1 > 40) return false;
  m.Name = s.substr(open + 1, close - open - 1);
  // The instrument file cannot hold a NUL in a name: refused here rather
  // than written into a file that is then refused.
  if (m.Name.find('\0') != std::string::npos) return false;
  // Text between the name and the first "(" or "F" is skipped; without a loop, m keeps its initial
  // First, Last and Step.
  size_t pos = s.find_first_of("(F", close + 1);
  if (pos == std::string::npos) return false;
  if (s[pos] == '(') {
    ++pos;
    if (!ReadLoop(s, pos, m)) return false;
    pos = s.find('F', pos);
    if (pos == std::string::npos) return false;
  }
  return ReadTemplate(s, pos, m);
}

void PutU16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void PutI32(std::string& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}
int32_t GetI32(const std::string& b, size_t at) {
  uint32_t v = 0;
  // The cast to uint8_t comes first because char may be signed: a byte of 0x80 or more would
  // otherwise set the higher bits as well.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}
// ANSI text as UTF-16LE code units (the text is Latin-1 here).
void PutText(std::string& b, size_t at, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) PutU16(b, at + 2 * i, static_cast<uint8_t>(text[i]));
}
// n UTF-16 units; false when one lies outside Latin-1.
bool GetText(const std::string& b, size_t at, size_t n, std::string& out) {
  out.clear();
  for (size_t i = 0; i < n; ++i) {
    const uint16_t u = static_cast<uint8_t>(b[at + 2 * i]) | (static_cast<uint8_t>(b[at + 2 * i + 1]) << 8);
    // Zero is refused as well, so a length byte that reaches into the zero padding makes the
    // record invalid.
    if (u == 0 || u > 0xFF) return false;
    out += static_cast<char>(u);
  }
  return true;
}

std::string Header(int32_t count) {
  // The header takes up a whole record, so macro i, counted from 1, starts at i * kInsRecordSize.
  std::string h(kInsRecordSize, '\0');
  PutText(h, 0, kMagic);
  // Offset 20 follows directly after the ten magic characters of two bytes each.
  PutI32(h, 20, count);
  return h;
}

void MacroBox(const std::string& text) { ShowErrorBox(text, std::string()); }

}  // namespace

int CompileDrmText(const std::string& text, std::vector<TRequestMacro>& macros) {
  macros.clear();
  const std::vector<std::string> lines = SplitFileLines(text, kDrmLineChars);
  for (size_t i = 0; i < lines.size(); ++i) {
    size_t skip = 0;
    while (skip < lines[i].size() && static_cast<uint8_t>(lines[i][skip]) <= 32) ++skip;
    const std::string s = lines[i].substr(skip);
    if (s.empty() || s[0] == '/') continue;
    TRequestMacro m;
    // Lines count from 1, which leaves 0 free to mean success. The macros of earlier lines remain
    // in the vector.
    if (!CompileLine(s, m)) return static_cast<int>(i + 1);
    macros.push_back(std::move(m));
  }
  return 0;
}

std::string InstrumentFileBytes(const std::vector<TRequestMacro>& macros) {
  std::string out = Header(static_cast<int32_t>(macros.size()));
  for (const TRequestMacro& m : macros) {
    std::string r(kInsRecordSize, '\0');
    const std::string name = m.Name.substr(0, kMacroNameChars);
    const std::string tmpl = m.Template.substr(0, kMacroTemplateChars);
    // Length bytes count characters, not bytes. The offsets here are repeated in
    // ReadInstrumentFileBytes, and the two must change together.
    r[0] = static_cast<char>(name.size());
    PutText(r, 1, name);
    PutI32(r, 77, m.First);
    PutI32(r, 81, m.Last);
    PutI32(r, 85, m.Step);
    r[89] = static_cast<char>(tmpl.size());
    PutText(r, 90, tmpl);
    out += r;
  }
  return out;
}

int ReadInstrumentFileBytes(const std::string& bytes, std::vector<TRequestMacro>& macros) {
  macros.clear();
  if (bytes.size() < kInsRecordSize) return 812;
  std::string magic;
  if (!GetText(bytes, 0, 10, magic)) return 812;
  if (magic == kOldMagic) return 1219;
  if (magic != kMagic) return 812;
  const int32_t count = GetI32(bytes, 20);
  // The size test above ensures at least one whole record, so the subtraction cannot wrap. A file
  // of three records may claim two macros at most.
  if (count < 0 || static_cast<size_t>(count) > bytes.size() / kInsRecordSize - 1) return 812;
  for (int32_t i = 1; i <= count; ++i) {
    const size_t at = static_cast<size_t>(i) * kInsRecordSize;
    TRequestMacro m;
    const size_t nameLen = static_cast<uint8_t>(bytes[at]);
    const size_t tmplLen = static_cast<uint8_t>(bytes[at + 89]);
    if (nameLen > kMacroNameChars || tmplLen > kMacroTemplateChars) return 812;
    if (!GetText(bytes, at + 1, nameLen, m.Name) || !GetText(bytes, at + 90, tmplLen, m.Template)) return 812;
    m.First = GetI32(bytes, at + 77);
    m.Last = GetI32(bytes, at + 81);
    m.Step = GetI32(bytes, at + 85);
    // Keeps the three values within the 16 bits BuildDumpRequest casts them to, and the step at 1
    // or more so that the message loop advances.
    if (m.First < 0 || m.First > 65535 || m.Last < m.First || m.Last > 65535 || m.Step < 1 || m.Step > 65535)
      return 812;
    macros.push_back(std::move(m));
  }
  return 0;
}

std::string DrmFileName() { return SettingsFolder + "VX.DRM"; }
std::string InstrumentFileName() { return SettingsFolder + "VX.INS"; }

bool CompileInstrumentList() {
  const std::string drm = DrmFileName(), ins = InstrumentFileName();
  // A missing file counts as -1. With neither present the test is -1 >= -1 and nothing is
  // compiled; equal dates also count as up to date.
  const int32_t drmDate = FileExistsFF(drm) ? GetFileDate(drm) : -1;
  const int32_t insDate = FileExistsFF(ins) ? GetFileDate(ins) : -1;
  if (insDate >= drmDate) return false;
  if (SettingsHooks.ShowModelessMessage) SettingsHooks.ShowModelessMessage(PS(791));
  ProcessAllMessages();
  std::string text;
  std::vector<TRequestMacro> macros;
  int line = 0;
  const bool read = ReadWholeFile(drm, text).Ok();
  if (read) line = CompileDrmText(text, macros);
  bool ok = read && line == 0 && !macros.empty();
  int ioCode = 0;
  if (ok) {
    // VX$TEMP.INS is written whole and renamed: the old VX.INS becomes VX.BAK.
    const std::string temp = SettingsFolder + "VX$TEMP.INS";
    const std::string bak = SettingsFolder + "VX.BAK";
    if (!WriteFileReplacing(temp, InstrumentFileBytes(macros))) {
      ioCode = IOCodeFromErrno(errno, true);
    } else {
      // The old backup goes first, since on Windows rename fails when the target exists.
      EraseFile(bak);
      if (FileExistsFF(ins) && std::rename(ins.c_str(), bak.c_str()) != 0) ioCode = IOCodeFromErrno(errno, true);
      else if (std::rename(temp.c_str(), ins.c_str()) != 0) ioCode = IOCodeFromErrno(errno, true);
      if (ioCode) EraseFile(temp);
    }
  }
  if (SettingsHooks.HideModelessMessage) SettingsHooks.HideModelessMessage();
  // The order of these checks matters: after a failed read, macros is empty and line is 0, so the
  // test for an empty list would otherwise report the wrong cause.
  if (!read) {
    DosError(101);
    return false;
  }
  if (line != 0) {
    MacroBox(PS(789) + " " + std::to_string(std::min(line, 9999)));
    return false;
  }
  if (macros.empty()) {
    MacroBox(PS(790));
    return false;
  }
  if (ioCode) {
    DosError(ioCode);
    return false;
  }
  MacroBox(PS(792));
  return ok;
}

bool BuildDumpRequest(const TRequestMacro& macro, TDumpRequest& out,
                      const std::function<bool(char, uint8_t&)>& ask) {
  // Cleared first, so every false return leaves an empty request.
  out = TDumpRequest{};
  const std::string& s = macro.Template;
  if (s.compare(0, 2, "F0") != 0) return false;
  std::vector<uint8_t> bytes{0xF0};
  for (size_t pos = 2; pos < s.size();) {
    const char c = s[pos];
    if (c == ' ') {
      ++pos;
      continue;
    }
    if (IsHex(c) && pos + 1 < s.size() && IsHex(s[pos + 1])) {
      const uint8_t b = static_cast<uint8_t>(std::stoi(s.substr(pos, 2), nullptr, 16));
      bytes.push_back(b);
      pos += 2;
      if (b == 0xF7) break;
      continue;
    }
    uint8_t v = 0;
    // FE stands for the loop value and F1 for "OR the neighbours together"; DumpRequestMessages
    // looks for both. The same values written as hex in a template act the same way.
    if (c == 'R') bytes.push_back(0xF1);
    else if (c == 'L') bytes.push_back(0xFE);
    else if (c == 'c' || c == 'P') {
      // A missing or refusing ask callback abandons the request.
      if (!ask || !ask(c, v)) return false;
      // The answer for "c" counts from 1 and is sent from 0: 1 becomes 0 and 16 becomes 15.
      bytes.push_back(c == 'c' ? static_cast<uint8_t>(v - 1) : v);
    } else {
      return false;
    }
    ++pos;
  }
  if (bytes.size() > 127 || bytes.back() != 0xF7) return false;
  out.Bytes = std::move(bytes);
  out.First = static_cast<uint16_t>(macro.First);
  out.Last = static_cast<uint16_t>(macro.Last);
  out.Step = static_cast<uint16_t>(macro.Step);
  return true;
}

std::vector<std::vector<uint8_t>> DumpRequestMessages(const TDumpRequest& request) {
  std::vector<std::vector<uint8_t>> out;
  // A step of 0 would keep the loop below from ending.
  if (request.Empty() || request.Step == 0) return out;
  // The 32-bit counter matters when Last is 65535: a 16-bit one would wrap past it and never stop.
  for (uint32_t l = request.First; l <= request.Last; l += request.Step) {
    std::vector<uint8_t> msg;
    const std::vector<uint8_t>& t = request.Bytes;
    for (size_t i = 0; i < t.size(); ++i) {
      // Only the low byte of the loop value is used, so 300 gives 44. For the template "F0 10 R L
      // F7" at loop value 3, the bytes F0 10 F1 FE F7 become F0 13 F7, since 10 and 03 are merged
      // into one.
      uint8_t b = t[i] == 0xFE ? static_cast<uint8_t>(l & 0xFF) : t[i];
      // x F1 y (F1 z ...): the bytes are OR-ed into one.
      while (i + 2 < t.size() && t[i + 1] == 0xF1) {
        const uint8_t next = t[i + 2] == 0xFE ? static_cast<uint8_t>(l & 0xFF) : t[i + 2];
        b |= next;
        i += 2;
      }
      msg.push_back(b);
    }
    out.push_back(std::move(msg));
  }
  return out;
}

}  // namespace vx
