/*
 * Turns sysex messages into hex text and back, and moves them in and out of event payload blocks.
 * ReadSysexHexText is the one parser: validation and buffer building both go through it, so they
 * accept the same text. A payload block is a 4-byte length followed by the bytes, written by
 * NewSysexPayload and read by SysexEventBytes.
 */
#include "settings/sysex_data.h"

#include <cstring>

#include "core/memory.h"
#include "song/event_payload.h"

namespace vx {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendByte(std::string& s, uint8_t b) {
  s += kHex[b >> 4];
  s += kHex[b & 15];
}

}  // namespace

std::string SysexToHexText(const uint8_t* data, size_t n, bool spaced, bool bankLayout) {
  std::string s;
  s.reserve(n * 3 + n / 19 * 2 + 4);
  int onLine = 0;
  for (size_t i = 0; i < n; ++i) {
    AppendByte(s, data[i]);
    if (!spaced) continue;
    s += ' ';
    if (data[i] == 0xF7) {
      // In the bank layout the final F7 gets no blank line after it.
      if (!(bankLayout && i + 1 == n)) s += "\r\n\r\n";
      onLine = 0;
    } else if (++onLine == 19) {
      s += "\r\n";
      onLine = 0;
    }
  }
  return s;
}

std::string SysexToHexText(const std::vector<uint8_t>& bytes, bool spaced, bool bankLayout) {
  return SysexToHexText(bytes.data(), bytes.size(), spaced, bankLayout);
}

// Returns 0 for a good text, the 1-based position of a bad character ("F0 G1" gives 4), or a code
// for a missing F0 or F7. Lower-case digits count as bad.
int ReadSysexHexText(const std::string& text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const char c = text[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    const int hi = HexDigit(c);
    if (hi < 0) return static_cast<int>(i + 1);
    if (i + 1 < n && !IsBlank(text[i + 1])) {
      const int lo = HexDigit(text[i + 1]);
      if (lo < 0) return static_cast<int>(i + 2);
      bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
      i += 2;
    } else {
      // A digit standing alone is a whole byte: "F0 5 F7" reads as F0 05 F7.
      bytes.push_back(static_cast<uint8_t>(hi));
      i += 1;
    }
  }
  if (bytes.empty() || bytes.front() != 0xF0) return kSysexTextNoF0;
  if (bytes.back() != 0xF7) return kSysexTextNoF7;
  return 0;
}

int ValidateSysexHexText(const std::string& text, TSysexTextCheck* out) {
  std::vector<uint8_t> bytes;
  const int r = ReadSysexHexText(text, bytes);
  // On an error, out keeps its old contents.
  if (r != 0 || !out) return r;
  out->Compact = SysexToHexText(bytes, false);
  out->Spaced.clear();
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out->Spaced += ' ';
    AppendByte(out->Spaced, bytes[i]);
  }
  return 0;
}

void* NewSysexPayload(const std::vector<uint8_t>& bytes) {
  const int32_t n = static_cast<int32_t>(bytes.size());
  auto* block = static_cast<uint8_t*>(MemAlloc(bytes.size() + 4));
  if (!block) return nullptr;
  std::memcpy(block, &n, 4);
  if (n > 0) std::memcpy(block + 4, bytes.data(), bytes.size());
  return block;
}

void* HexTextToSysexBuffer(const std::string& text) {
  std::vector<uint8_t> bytes;
  if (ReadSysexHexText(text, bytes) != 0) return nullptr;
  return NewSysexPayload(bytes);
}

std::vector<uint8_t> SysexEventBytes(const EvRec* e) {
  const auto* block = e ? static_cast<const uint8_t*>(GetEventPayloadBlock(e)) : nullptr;
  if (!block) return {};
  int32_t n = 0;
  std::memcpy(&n, block, 4);
  // The stored length is checked before it sets how much is copied.
  if (n <= 0 || n > kMaxSysexPayload) return {};
  return std::vector<uint8_t>(block + 4, block + 4 + n);
}

// Without a payload block dest stays as it was; otherwise it gets a new block, or null when
// allocation fails. A length that SysexEventBytes rejects gives a block of length 0.
void CopySysexEventData(const EvRec* e, void*& dest) {
  if (!e || !GetEventPayloadBlock(e)) return;
  dest = NewSysexPayload(SysexEventBytes(e));
}

}  // namespace vx
