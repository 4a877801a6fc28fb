/*
 * Gathers independent helpers for wrapping text, parsing numbers, handling bits and reading files.
 * The file helpers work with a pending I/O result that IOResult takes, so each step's result is
 * fetched before the next step matters. CheckIOResultText stores that result and passes a failure
 * to IOErrorText, which turns the code into text and can show it.
 */
#include "core/dialog_utils.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/error_box_hook.h"
#include "core/file_system.h"
#include "core/language_setting.h"
#include "core/language_text.h"

namespace vx {

int32_t LastIOError = 0;
std::string LastIOErrorText;
int32_t LastBadControlId = 0;

std::string WordWrapText(const std::string& text, int width, bool indent) {
  if (text.empty()) return {};
  std::u16string s = Utf8ToWide(text);
  if (indent && s.front() != u' ') s.push_back(u' ');
  // This return comes before the "|" replacement, so these languages keep their bars, as well as
  // the blank that indenting may have appended.
  if (LanguageCode == 10 || LanguageCode == 3) return WideToUtf8(s);

  const size_t n = s.size();
  std::u16string out;
  out.reserve(n + n / 8 + 4);
  int c = 0;
  for (size_t i = 0; i < n; ++i) {
    const char16_t ch = s[i];
    ++c;
    if (ch == u' ' && i + 1 < n) {
      // Does the next word still fit on this line?
      int k = c;
      // k starts at the column of this space and grows by one per letter of the next word. With
      // width 10, "hello world" has its space at column 6 and k reaches 10 within "world", so the
      // line breaks; "hello you" stops at 9 and stays whole. Only a space ends the scan, so a line
      // feed inside the word is counted like a letter.
      for (size_t j = i + 1; j < n && s[j] != u' ' && k < width; ++j) ++k;
      if (k >= width) {
        out.push_back(u'\n');
        if (indent) out.push_back(u' ');
        c = 0;
      } else {
        out.push_back(ch);
      }
    } else {
      out.push_back(ch);
      if (ch == u'\n') {
        c = 0;
        // A line break already in the text gets the indent too, unless a blank follows it or fewer
        // than two characters remain.
        if (indent && i + 2 < n && s[i + 1] != u' ') out.push_back(u' ');
      }
    }
    // Reached mainly by a word that is too long: at width 10, a 12-letter word is cut after 10
    // letters. The blank is added even without indent and is not counted in the new line's column.
    if (c >= width) {
      out.push_back(u'\n');
      out.push_back(u' ');
      c = 0;
    }
  }
  // One character replaces one, so the wrapping above is unaffected.
  for (char16_t& ch : out)
    if (ch == u'|') ch = u'/';
  return WideToUtf8(out);
}

std::string WrapText60(const std::string& text) { return WordWrapText(text, 60, false); }

std::string After(char ch, const std::string& text) {
  const size_t p = text.find(ch);
  // Unlike TextAfterChar, which returns an empty text when the character is absent.
  if (p == std::string::npos) return text;
  return text.substr(p + 1);
}

std::string Before(char ch, const std::string& text) {
  const size_t p = text.find(ch);
  if (p == std::string::npos) return text;
  return text.substr(0, p);
}

bool TryStrToInt(const std::string& text, int32_t& value) {
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  if (!*p) return false;
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(p, &end, 10);
  // Anything after the digits fails, even a trailing blank, and value is then left untouched.
  if (end == p || *end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t StrToIntOr(const std::string& text, int32_t def) {
  int32_t v = def;
  return TryStrToInt(text, v) ? v : def;
}

// The mask wraps values outside a byte: 300 gives "44" and -1 gives "255".
void ByteToShortStr(int32_t value, std::string& out) { out = std::to_string(value & 0xFF); }

bool InRange(int32_t value, int32_t minimum, int32_t maximum) { return minimum <= value && value <= maximum; }

void SetBit(uint32_t& value, int bit, bool on) {
  // Masking keeps the shift below 32, where it is defined; bit 33 means bit 1 and bit -1 means bit
  // 31.
  const uint32_t mask = 1u << (static_cast<unsigned>(bit) & 31u);
  value = on ? (value | mask) : (value & ~mask);
}

bool TestBit(uint32_t value, int bit) { return (value >> (static_cast<unsigned>(bit) & 31u)) & 1u; }

void ClearFileAttributes(const std::string& name) {
  struct stat st {};
  if (name.empty() || stat(name.c_str(), &st) != 0) return;
  // Keeps the existing permission bits and adds only the owner's write bit.
  chmod(name.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

bool SafeClose(TUntypedFile& f) {
  CloseFile(f);
  return IOResult() == 0;
}

uint32_t BlockReadFromClosedFileToArray(const std::string& name, void* buffer, uint32_t count, uint32_t record,
                                        bool zeroFirst) {
  // Done before opening, so a failed or short read leaves zeros in the part not filled.
  if (zeroFirst && buffer) std::memset(buffer, 0, count);
  TUntypedFile f;
  AssignFile(f, name);
  ResetFileReadOnly(f, 1);
  if (IOResult() != 0) return 0;
  uint32_t done = 0;
  SeekFile(f, record);
  if (IOResult() == 0 && buffer) {
    BlockRead(f, buffer, count, &done);
    // The result is taken and dropped so that a read error does not surface in a later, unrelated
    // check; the caller judges by the byte count.
    IOResult();
  }
  CloseFile(f);
  IOResult();
  return done;
}

int64_t SizeOfFile(const std::string& name) {
  const int64_t size = FileSizeReadOnly(name);
  IOResult();
  return size;
}

bool CheckIOResultText(bool show) {
  // Saved at once, since IOResult hands over the pending result.
  LastIOError = IOResult();
  if (LastIOError == 0) {
    LastIOErrorText = "No Error";
    return true;
  }
  IOErrorText(LastIOError, show);
  return false;
}

void IOErrorText(int32_t code, bool show) {
  static const struct {
    int32_t code;
    const char* text;
  } kTexts[] = {
      {2, "File Not Found"},          {3, "Path Not Found"},
      {4, "Too Many Open Files"},     {5, "File Access Denied"},
      {6, "Invalid File Handle"},     {8, "Not Enough Memory"},
      {10, "Invalid Environment"},    {11, "Invalid Format"},
      {15, "Invalid Drive"},          {17, "Can't Rename Across Drives"},
      {18, "No More Files"},          {100, "Unexpected End of File"},
      {101, "Disk Full"},             {102, "File Not Assigned"},
      {103, "File Not Open"},         {104, "File Not Open for Input"},
      {105, "File Not Open for Output"}, {150, "Disk is Write Protected"},
      {152, "Drive not Ready"},       {154, "CRC Error in Data"},
      {156, "Disk Seek Error"},       {157, "Unknown Media Type"},
      {158, "Sector Not Found"},      {160, "Device write fault"},
      {161, "Device read fault"},     {162, "Hardware failure"},
      {255, "File has invalid data"},
  };
  // Stands for codes missing from the table: 7 gives "Error: 7", while 2 is overwritten with "File
  // Not Found".
  LastIOErrorText = "Error: " + std::to_string(code);
  for (const auto& t : kTexts)
    if (t.code == code) LastIOErrorText = t.text;
  if (show) ShowErrorBox(LastIOErrorText, "File Error");
}

}  // namespace vx
