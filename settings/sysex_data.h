#pragma once
// System-exclusive data as the program keeps and shows it: the payload block
// of a sysex event (a signed 32-bit byte count, then the bytes), and the hex
// text in which the user reads and types those bytes. Two layouts are made:
// spaced (each byte and a blank, an empty line after each F7, a line break
// after every 19 bytes of a line) and compact (the digits only).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/shared_records.h"

namespace vx {

// The hex text of the bytes. bankLayout leaves the empty line out after an
// F7 that is the last byte (the bank editor's text).
std::string SysexToHexText(const uint8_t* data, size_t n, bool spaced, bool bankLayout = false);
std::string SysexToHexText(const std::vector<uint8_t>& bytes, bool spaced, bool bankLayout = false);

// Validator results besides 0 (valid) and a 1-based invalid character position.
constexpr int kSysexTextNoF0 = -1;
constexpr int kSysexTextNoF7 = -2;
constexpr int kSysexTextNoMemory = -3;

// Reads hex text: blanks, CR and LF are skipped; a digit 0-9 or A-F starts a
// byte and the next character, unless a blank, CR or LF, is its second
// digit. 0 with the bytes, else the position of the first invalid character
// or kSysexTextNoF0 / kSysexTextNoF7.
int ReadSysexHexText(const std::string& text, std::vector<uint8_t>& bytes);

// The validator's texts after a successful check.
struct TSysexTextCheck {
  std::string Spaced;   // single blanks between bytes, no trailing blank
  std::string Compact;  // the digits only
};
// 0 when valid (and out, when given, is set), else as ReadSysexHexText.
int ValidateSysexHexText(const std::string& text, TSysexTextCheck* out = nullptr);

// A new payload block holding the bytes (freed with MemFree); nullptr when
// memory runs out.
void* NewSysexPayload(const std::vector<uint8_t>& bytes);
// A new payload block from hex text; nullptr when the text is invalid.
void* HexTextToSysexBuffer(const std::string& text);
// The bytes of a sysex event's payload (empty without one). The count in the
// block is never trusted beyond kMaxSysexPayload.
std::vector<uint8_t> SysexEventBytes(const EvRec* e);
constexpr int32_t kMaxSysexPayload = 16 * 1024 * 1024;
// A copy of the event's payload block into dest (nothing without one).
void CopySysexEventData(const EvRec* e, void*& dest);

}  // namespace vx
