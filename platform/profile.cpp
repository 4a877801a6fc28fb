/*
 * Reads and edits INI files as a list of text lines, with no cached state: each call loads the
 * file again. A lookup finds the section's line range first, then the key's line inside it.
 * Writers change only the affected lines of that list and then write the whole list back, which is
 * how comments, order and unknown lines survive. The shared helpers settle what counts as a blank,
 * a header, a comment or an equal name, so readers and writers agree.
 */
#include "platform/profile.h"

#include "platform/paths.h"

#include "platform/file_io.h"

namespace vx {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::string TrimRight(const std::string& s) {
  size_t b = s.size();
  while (b > 0 && IsBlank(s[b - 1])) --b;
  return s.substr(0, b);
}

// Folds only a to z, by subtracting 32 ('a' 97 becomes 'A' 65). Bytes of multi-byte UTF-8
// characters are compared as they are, so accented letters must match exactly.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string> ReadLines(const std::string& fileName) {
  std::vector<std::string> lines;
  ReadFileLines(fileName, lines);
  return lines;
}

// The section name of a header line, or false when the line is no header.
bool HeaderName(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  // Text after the first ']' is ignored: "[ Main ] x" gives "Main". "[]" is a header with an empty
  // name.
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = Trim(t.substr(1, close - 1));
  return true;
}

// Blank lines count as comments here, so callers skip both with one test.
bool IsComment(const std::string& line) {
  std::string t = Trim(line);
  return t.empty() || t[0] == ';';
}

// Splits a key line; false for lines without '='.
bool SplitKey(const std::string& line, std::string& key, std::string& value) {
  // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return true;
}

std::string Unquote(const std::string& v) {
  // The length test keeps a lone quote character from being taken as both ends of a pair.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Line indexes into one particular list; inserting or erasing lines makes them stale. They mean
// something only when found is true.
struct TSectionRange {
  size_t header = 0;  // index of the header line
  size_t end = 0;     // one past the last line of the section
  bool found = false;
};

TSectionRange FindSection(const std::vector<std::string>& lines, const std::string& section) {
  TSectionRange r;
  std::string name;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!HeaderName(lines[i], name)) continue;
    // Once the section is found, the next header of any name ends it, even one repeating the same
    // name. For "[A]", "x=1", "[B]", section "a" gives header 0 and end 2.
    if (r.found) {
      r.end = i;
      return r;
    }
    if (SameName(name, Trim(section))) {
      r.found = true;
      r.header = i;
    }
  }
  if (r.found) r.end = lines.size();
  return r;
}

// Index of the key's line inside the section, or npos.
size_t FindKey(const std::vector<std::string>& lines, const TSectionRange& r, const std::string& key) {
  std::string k, v;
  for (size_t i = r.header + 1; i < r.end; ++i) {
    if (IsComment(lines[i])) continue;
    if (SplitKey(lines[i], k, v) && SameName(k, Trim(key))) return i;
  }
  return std::string::npos;
}

bool WriteLines(const std::vector<std::string>& lines, const std::string& fileName) {
  std::string data;
  // Every line gets its CR LF, the last one included.
  for (const auto& l : lines) {
    data += l;
    data += "\r\n";
  }
  return WriteFileReplacing(fileName, data);
}

// The section's last line that is not blank (the header when it has none).
size_t LastContentLine(const std::vector<std::string>& lines, const TSectionRange& r) {
  size_t last = r.header;
  // Only blank lines are passed over, so a trailing comment counts as content and a new key goes
  // below it.
  for (size_t i = r.header + 1; i < r.end; ++i)
    if (!Trim(lines[i]).empty()) last = i;
  return last;
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& fileName) {
  std::vector<std::string> lines = ReadLines(fileName);
  TSectionRange r = FindSection(lines, section);
  if (r.found) {
    size_t i = FindKey(lines, r, key);
    if (i != std::string::npos) {
      std::string k, v;
      SplitKey(lines[i], k, v);
      return Unquote(v);
    }
  }
  // Quotes are stripped from values read from the file, but a quoted default keeps them.
  return TrimRight(defaultValue);
}

int32_t GetPrivateProfileInt(const std::string& section, const std::string& key, int32_t defaultValue,
                             const std::string& fileName) {
  // A default that is not a blank survives the trimming, so getting it back means the key was
  // missing. An empty value differs from it and reads as 0.
  const std::string marker = "\x01";
  std::string v = GetPrivateProfileString(section, key, marker, fileName);
  if (v == marker) return defaultValue;
  // The value was trimmed before its quotes came off, so blanks inside the quotes can still lead
  // here.
  size_t i = 0;
  while (i < v.size() && IsBlank(v[i])) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  int64_t n = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
    n = n * 10 + (v[i++] - '0');
    // Capping at each digit also keeps the 64-bit product from overflowing, however long the
    // number is.
    if (n > 0xFFFFFFFFLL) n = 0xFFFFFFFFLL;  // stays within 32 bits like the system's conversion
  }
  if (negative) n = -n;
  // Values above 2147483647 wrap to negative: 4294967295 gives -1, and so does anything larger
  // because of the cap.
  return static_cast<int32_t>(static_cast<uint32_t>(n));
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::string& fileName) {
  std::vector<std::string> names;
  std::string name;
  for (const auto& l : ReadLines(fileName)) {
    if (!HeaderName(l, name)) continue;
    bool seen = false;
    // The first spelling is kept; later headers differing only in letter case are dropped.
    for (const auto& n : names) seen = seen || SameName(n, name);
    if (!seen) names.push_back(name);
  }
  return names;
}

std::vector<std::string> GetPrivateProfileSection(const std::string& section, const std::string& fileName) {
  std::vector<std::string> out;
  std::vector<std::string> lines = ReadLines(fileName);
  TSectionRange r = FindSection(lines, section);
  if (!r.found) return out;
  for (size_t i = r.header + 1; i < r.end; ++i)
    if (!IsComment(lines[i])) out.push_back(Trim(lines[i]));
  return out;
}

bool WritePrivateProfileString(const std::string& section, const char* key, const char* value,
                               const std::string& fileName) {
  std::vector<std::string> lines = ReadLines(fileName);
  TSectionRange r = FindSection(lines, section);
  if (!key) {
    if (!r.found) return true;
    // Removes the header and everything up to the next header, comments and blank lines included.
    lines.erase(lines.begin() + static_cast<long>(r.header), lines.begin() + static_cast<long>(r.end));
    return WriteLines(lines, fileName);
  }
  if (!r.found) {
    // Removing a key from a section that does not exist counts as success and leaves the file
    // untouched.
    if (!value) return true;
    // Adds one blank line before the new section, unless the file is empty or already ends in a
    // blank line.
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + Trim(section) + "]");
    lines.push_back(Trim(key) + "=" + value);
    return WriteLines(lines, fileName);
  }
  size_t i = FindKey(lines, r, key);
  if (i != std::string::npos) {
    if (value)
      lines[i] = Trim(key) + "=" + value;
    else
      lines.erase(lines.begin() + static_cast<long>(i));
  } else {
    if (!value) return true;
    // Inserting after the last content keeps the blank lines before the next section below the new
    // key. With the header at 3, content up to 5 and a blank line at 6, the key goes in at 6.
    size_t at = LastContentLine(lines, r) + 1;
    lines.insert(lines.begin() + static_cast<long>(at), Trim(key) + "=" + value);
  }
  return WriteLines(lines, fileName);
}

bool WritePrivateProfileSection(const std::string& section, const std::vector<std::string>& newLines,
                                const std::string& fileName) {
  std::vector<std::string> lines = ReadLines(fileName);
  TSectionRange r = FindSection(lines, section);
  if (!r.found) {
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + Trim(section) + "]");
    // The given lines go in unchanged, without trimming or a check for '='.
    lines.insert(lines.end(), newLines.begin(), newLines.end());
    return WriteLines(lines, fileName);
  }
  // Keep the blank lines that separate this section from the next one.
  size_t keepFrom = LastContentLine(lines, r) + 1;
  std::vector<std::string> out(lines.begin(), lines.begin() + static_cast<long>(r.header) + 1);
  out.insert(out.end(), newLines.begin(), newLines.end());
  out.insert(out.end(), lines.begin() + static_cast<long>(keepFrom), lines.end());
  return WriteLines(out, fileName);
}

// The parts are joined without a separator, so the folder path has to end in one.
std::string RegistryIniPath() { return SettingsFolderPath() + "Registry.ini"; }

}  // namespace vx
