/*
 * Reads patch lists of two text formats into TConvertedPatch records and writes them out as
 * patch-name text. ParsePatLines handles its format in one go. The other takes two passes over the
 * same lines: ParseInsInstruments collects instruments and their banks, then ConvertInsPatches
 * looks up the section a bank names and turns its lines into patches. Both passes need the same
 * lines, since a bank definition holds just the section's name. PatchNameFileText and
 * AppendToPatchText can then take either result.
 */
#include "settings/patch_import.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/text_helpers.h"
#include "platform/file_io.h"

namespace vx {

namespace {

// Blanks are bytes up to 32, so tabs and carriage returns go too; the unsigned cast keeps bytes
// above 127 from comparing as negative.
std::string TrimLeft(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && static_cast<uint8_t>(s[i]) <= 32) ++i;
  return s.substr(i);
}

std::string TrimRight(std::string s) {
  while (!s.empty() && static_cast<uint8_t>(s.back()) <= 32) s.pop_back();
  return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Up to three digits at pos; 0 when there are none.
int ReadDigits(const std::string& s, size_t& pos) {
  // Stops after three digits and leaves pos on the first character not read, where ParsePatLines
  // looks for '.' or '='.
  int v = 0;
  for (int i = 0; i < 3 && pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])); ++i, ++pos)
    v = v * 10 + (s[pos] - '0');
  return v;
}

// A whole decimal number (leading and trailing blanks allowed).
bool ParseNumber(const std::string& text, long& out) {
  const std::string t = TrimRight(TrimLeft(text));
  if (t.empty()) return false;
  // strtol reports overflow through errno and does not clear it on success, so it is reset first.
  // The range test matters where long is wider than 32 bits; "12x" fails because end stops at the
  // x.
  errno = 0;
  char* end = nullptr;
  out = std::strtol(t.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0' && out >= INT32_MIN && out <= INT32_MAX;
}

bool IsNamesSectionLine(const std::string& u) {
  return u == ".PATCH NAMES" || u == ".NOTE NAMES" || u == ".RPN NAMES" || u == ".NRPN NAMES" ||
         u == ".CONTROLLER NAMES";
}

void BanksOf(const TInsBankDef& d, int& msb, int& lsb) {
  const int32_t b = d.Bank;
  switch (d.Method) {
    // Method 0 splits a combined number: bank 129 becomes MSB 1, LSB 1. Method 3 falls to the
    // default and gives 0 and 0 whatever the bank.
    case 0: msb = b / 128; lsb = b % 128; break;
    case 1: msb = b; lsb = 0; break;
    case 2: msb = 0; lsb = b; break;
    default: msb = lsb = 0; break;
  }
}

// The lines of section `name` in the names part (without its header).
std::vector<std::string> SectionLines(const std::vector<std::string>& lines, const std::string& name) {
  std::vector<std::string> out;
  bool names = false, inSection = false;
  const std::string header = "[" + UpperCaseChars(name) + "]";
  for (const std::string& raw : lines) {
    const std::string line = TrimRight(raw);
    const std::string u = UpperCaseChars(line);
    if (!names) {
      if (u == ".PATCH NAMES") names = true;
      continue;
    }
    if (u == ".INSTRUMENT DEFINITIONS" || (IsNamesSectionLine(u) && u != ".PATCH NAMES")) break;
    if (!line.empty() && line[0] == '[') {
      // The next header ends the wanted section, so if a name occurs twice, the first one counts.
      if (inSection) break;
      inSection = u == header;
      continue;
    }
    if (inSection) out.push_back(line);
  }
  return out;
}

// Adds the patches of a section's lines; withBase follows one "BASEDON=".
void AddSection(const std::vector<std::string>& all, const std::vector<std::string>& section, const TInsBankDef& d,
                bool withBase, std::vector<TConvertedPatch>& taken) {
  int msb = 0, lsb = 0;
  BanksOf(d, msb, lsb);
  bool replace = false;
  for (const std::string& line : section) {
    if (UpperCaseChars(line.substr(0, 8)) == "BASEDON=") {
      if (!withBase) continue;
      // The base is read with withBase false, so its own BASEDON= lines are skipped; this bounds
      // the recursion to one level even when two sections name each other.
      AddSection(all, SectionLines(all, TrimRight(line.substr(8))), d, false, taken);
      replace = true;
      continue;
    }
    const std::string s = TrimLeft(line);
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) continue;
    const size_t eq = s.find('=');
    long number = 0;
    if (eq == std::string::npos || !ParseNumber(s.substr(0, eq), number)) continue;
    // A one-based instrument shifts the number in the file by one: "0=" becomes program 1.
    const long program = number + (d.OneBased ? 1 : 0);
    if (program < 0 || program > 255) continue;
    TConvertedPatch p{s.substr(eq + 1), static_cast<int>(program), msb, lsb};
    // After a base, a line with the same program and bank renames the inherited entry in place:
    // "5=Piano" from the base and then "5=Grand" leave one patch, Grand.
    if (replace) {
      auto same = std::find_if(taken.begin(), taken.end(), [&](const TConvertedPatch& q) {
        return q.Program == p.Program && q.BankMSB == p.BankMSB && q.BankLSB == p.BankLSB;
      });
      if (same != taken.end()) {
        same->Name = p.Name;
        continue;
      }
    }
    taken.push_back(std::move(p));
  }
}

}  // namespace

std::vector<TConvertedPatch> ParsePatLines(const std::vector<std::string>& lines) {
  std::vector<TConvertedPatch> out;
  for (const std::string& raw : lines) {
    const std::string s = TrimRight(TrimLeft(raw));
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) continue;
    size_t pos = 0;
    TConvertedPatch p;
    // "12.3.4=Strings" gives program 12, MSB 3, LSB 4; parts left out stay 0, and a line without
    // '=' is kept with an empty name.
    p.Program = ReadDigits(s, pos);
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      p.BankMSB = ReadDigits(s, pos);
      if (pos < s.size() && s[pos] == '.') {
        ++pos;
        p.BankLSB = ReadDigits(s, pos);
      }
    }
    if (pos < s.size() && s[pos] == '=') p.Name = s.substr(pos + 1);
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<TInsInstrument> ParseInsInstruments(const std::vector<std::string>& lines) {
  std::vector<TInsInstrument> table;
  bool inDefs = false, over = false;
  TInsInstrument cur;
  bool haveCur = false, curOneBased = false, curInTable = false, zeroSeen = false;
  uint8_t method = 0;
  std::string previousName;

  auto finish = [&] {
    if (!haveCur) return;
    if (curInTable) {
      TInsInstrument& t = table.back();
      // Method and numbering may come after the bank lines they apply to, so they are written to
      // the banks when the instrument ends.
      for (TInsBankDef& d : t.Banks) {
        d.Method = method;
        d.OneBased = curOneBased;
        d.Count = static_cast<int16_t>(std::min<size_t>(t.Banks.size(), INT16_MAX));
      }
    }
    previousName = cur.Name;
    haveCur = false;
  };

  for (const std::string& raw : lines) {
    if (over) break;
    const std::string line = TrimRight(raw);
    const std::string u = UpperCaseChars(line);
    if (!inDefs) {
      if (u == ".INSTRUMENT DEFINITIONS") inDefs = true;
      continue;
    }
    if (IsNamesSectionLine(u)) {
      over = true;
      break;
    }
    if (!line.empty() && line[0] == '[') {
      finish();
      // A General MIDI definition that gave no bank still stands for bank 0.
      if (UpperCaseChars(previousName) == "GENERAL MIDI" && (table.empty() || UpperCaseChars(table.back().Name) != "GENERAL MIDI")) {
        TInsBankDef gm;
        gm.Section = "General MIDI";
        gm.Count = 1;
        table.push_back({"General MIDI", {gm}});
      }
      const size_t close = line.find(']');
      cur = TInsInstrument{};
      cur.Name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      haveCur = true;
      // Each instrument says for itself whether it counts from 1: carried on,
      // one instrument's "1..128" would shift every later one's programs.
      curOneBased = false;
      curInTable = false;
      zeroSeen = false;
      method = 0;
      continue;
    }
    if (!haveCur) continue;
    // A line ending in a number range names no section, so it sets the numbering and adds no bank.
    if (EndsWith(line, "1..128")) {
      curOneBased = true;
      continue;
    }
    if (EndsWith(line, "0..127")) continue;
    if (u.compare(0, 14, "BANKSELMETHOD=") == 0) {
      long m = 0;
      method = ParseNumber(line.substr(14), m) && m >= 0 && m <= 3 ? static_cast<uint8_t>(m) : 0;
      continue;
    }
    if (u.compare(0, 6, "PATCH[") == 0) {
      const size_t close = line.find(']', 6);
      const size_t eq = line.find('=');
      if (close == std::string::npos || eq == std::string::npos) continue;
      const std::string bankText = TrimRight(TrimLeft(line.substr(6, close - 6)));
      TInsBankDef d;
      long bank = 0;
      if (bankText == "*") bank = 0;
      else if (!ParseNumber(bankText, bank)) continue;
      d.Bank = static_cast<int32_t>(bank);
      d.Section = line.substr(eq + 1);
      // Compares the text, not the number: a second "Patch[0]" is dropped, while "Patch[*]", also
      // bank 0, is kept beside it.
      if (bankText == "0") {
        if (zeroSeen) continue;
        zeroSeen = true;
      }
      // The instrument enters the table with its first accepted bank, so one without banks is left
      // out, and table.back() is the current instrument from here on.
      if (!curInTable) {
        table.push_back({cur.Name, {}});
        curInTable = true;
      }
      table.back().Banks.push_back(d);
    }
  }
  finish();
  return table;
}

std::vector<TConvertedPatch> ConvertInsPatches(const std::vector<std::string>& lines, const TInsInstrument& inst) {
  std::vector<TConvertedPatch> out;
  for (const TInsBankDef& d : inst.Banks) {
    // A list per bank keeps the BASEDON= renaming inside its own bank, even if two definitions
    // give the same bank bytes.
    std::vector<TConvertedPatch> section;
    AddSection(lines, SectionLines(lines, d.Section), d, true, section);
    out.insert(out.end(), section.begin(), section.end());
  }
  return out;
}

std::string PatchNameFileText(const std::string& listName, const std::vector<TConvertedPatch>& patches) {
  std::string text;
  if (!listName.empty()) text += "[" + listName + "]\r\n";
  for (const TConvertedPatch& p : patches)
    text += std::to_string(p.Program) + "," + std::to_string(p.BankMSB) + "," + std::to_string(p.BankLSB) + "=" +
            p.Name + "\r\n";
  return text;
}

bool AppendToPatchText(const std::string& patchTextPath, const std::string& text) {
  std::string old;
  const TFileRead r = ReadWholeFile(patchTextPath, old);
  // A file that opened but could not be read through stops here; going on would replace it with
  // little more than the new text. One that did not open counts as empty.
  if (r.Opened && !r.Ok()) return false;
  // Without this the first new line would join an unfinished last line.
  if (!old.empty() && old.back() != '\n') old += "\r\n";
  return WriteFileReplacing(patchTextPath, old + text);
}

}  // namespace vx
