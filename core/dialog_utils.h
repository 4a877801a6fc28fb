#pragma once
// Small helpers of the dialog code that addresses controls by number: word
// wrapping, string and bit helpers, simple file helpers and the texts of I/O
// result codes. The control calls themselves are in core/ui/dialog_emulation.h.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/untyped_file.h"

namespace vx {

// The last I/O result checked and its text ("No Error" after a clean check).
extern int32_t LastIOError;
extern std::string LastIOErrorText;
// The control id that last failed ValidateIntegerControl.
extern int32_t LastBadControlId;

// Wraps at width characters: a space before a word that would reach the
// width becomes a line break (and a space when indenting); a word longer than
// the width is cut with a line break and a space. "|" becomes "/". Texts of
// languages 3 and 10 are returned unwrapped.
std::string WordWrapText(const std::string& text, int width, bool indent);
std::string WrapText60(const std::string& text);

// The part after the first ch; the whole text when ch does not occur.
std::string After(char ch, const std::string& text);
// The part before the first ch; the whole text when ch does not occur.
std::string Before(char ch, const std::string& text);
// A decimal integer with optional leading blanks and sign; false when the
// text is no such number.
bool TryStrToInt(const std::string& text, int32_t& value);
// The decimal number of the text, or def when it is not one.
int32_t StrToIntOr(const std::string& text, int32_t def);
// Decimal text of the low byte.
void ByteToShortStr(int32_t value, std::string& out);
bool InRange(int32_t value, int32_t minimum, int32_t maximum);
// Bit n (taken modulo 32).
void SetBit(uint32_t& value, int bit, bool on);
bool TestBit(uint32_t value, int bit);

// Makes an existing file writable by its owner.
void ClearFileAttributes(const std::string& name);
// Closes the file; true when no I/O error occurred.
bool SafeClose(TUntypedFile& f);
// Reads up to count bytes from byte offset `record` of the file into buffer
// (zeroed first when asked); the bytes read, 0 when the file cannot be opened.
uint32_t BlockReadFromClosedFileToArray(const std::string& name, void* buffer, uint32_t count, uint32_t record,
                                        bool zeroFirst);
// Size in bytes, 0 on an error.
int64_t SizeOfFile(const std::string& name);
// Takes the pending I/O result into LastIOError; true when it was 0.
bool CheckIOResultText(bool show);
// Sets LastIOErrorText for the code and, with show, reports it in an error
// box captioned "File Error".
void IOErrorText(int32_t code, bool show);

}  // namespace vx
