#pragma once
// Small pure helpers that turn numbers into display texts, clean and pad
// texts, and compare and limit numbers (reals become integers through
// core/time_rounding.h). Decimal texts always use "." whatever the user's
// locale.
#include <cstdint>
#include <string>

#include "core/time_rounding.h"

namespace vx {

// Numbers to text.
std::string ByteToHex(uint8_t value);
std::string LongToStr(int32_t value);
std::string Int64ToStr(int64_t value);
// Static buffer of 16 characters, valid until the next call.
const char* IntToPChar(int32_t value);
std::string IntToStr11(int32_t value);
// 2 decimals when x has a fractional part, else none; at most 14 characters.
std::string RealToStr(double x);
// With a fractional part: the decimals and minimum width given, else no
// decimals; at most 30 characters; trailing "0"s after the point and a bare
// point removed.
void RealToStrTrimmed(int width, int decimals, std::string& out, double x);
void RealToStr10(std::string& out, double x);
void RealToStr3(std::string& out, double x);
// Integer digits grouped by three with ","; padded on the left to the count
// of leading blanks the plain format had.
void RealToStrGrouped(int width, int decimals, std::string& out, double x);

// Texts. Lengths count characters (UTF-8 sequences count once).
std::string UpperCaseAscii(const std::string& text);
std::string CharString(char32_t code, int count);
std::string PadRight(const std::string& text, char32_t ch, int length);
std::string PadRightBlanks(const std::string& text, int length);
std::string PadLeft(const std::string& text, char32_t ch, int length);
std::string TrimLeading(const std::string& text);
std::string TrimBoth(const std::string& text);
// Without the leading and trailing bytes std::isspace calls white space.
std::string TrimWhiteSpace(const std::string& text);
// Every byte through std::toupper.
std::string UpperCaseChars(std::string text);
// The at most 3 characters after the last "." of the name, when no folder
// separator follows that dot; empty otherwise.
std::string GetExtension3(const std::string& fileName);
void AssignString(const std::string& text, std::string& out);
void AssignStringCleared(const std::string& text, std::string& out);

// Numbers.
int32_t MinInt(int32_t a, int32_t b);
int64_t MaxInt64(int64_t a, int64_t b);
double MinReal(double a, double b);
double MaxReal(double a, double b);
// a x b / 100 rounded to the nearest integer, halves to the even neighbour.
int32_t PercentOf(int32_t a, int32_t b);
// The number of halvings that bring a to 1; 0 for a of 1 or less.
int32_t Log2Int(int32_t a);
// a to the power b; 1 for b = 0, a for a negative b.
int32_t IntPower(int32_t a, int32_t b);
bool ReturnFalse();
bool ReturnZero(char16_t ch);

}  // namespace vx
