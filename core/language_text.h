#pragma once
// User-interface language tests, code-page conversion between wide texts and
// ANSI texts (the byte texts of song files, lyric events, device and helper
// files), and text routines that step over double-byte (lead + trail) pairs.
// Wide texts are UTF-16, as the ANSI files they meet were written from it.
#include <cstdint>
#include <string>

namespace vx {

// The user-interface language code (0 English, 10 Japanese, 18 Cyrillic,
// 20 Central European, ...).
extern uint8_t ActiveLanguageCode;
// The ANSI code page of this installation. Linux has none of its own, so the
// program keeps the Western page unless start-up chooses another.
extern uint16_t SystemCodePage;

bool IsEnglishLanguage();
bool IsLanguage10Or14();
bool IsLanguage3Or12();
bool IsLanguage11();
bool IsCyrillicLanguage();
bool IsCentralEuropeanLanguage();
bool LanguageUsesSystemCodePage();
bool IsJapaneseCodePage();

// The code page the language's ANSI texts use: 1250, 1251, the system page,
// or 1252.
uint16_t LanguageCodePage();

// Conversions through a named code page (1250, 1251, 1252, 932). Characters
// the page lacks become "?"; non-spacing marks are dropped.
std::string WideToCodePage(const std::u16string& text, uint16_t codePage);
std::u16string CodePageToWide(const std::string& ansi, uint16_t codePage);

std::string WideToAnsiForLanguage(const std::u16string& text);
std::u16string AnsiToWideForLanguage(const std::string& ansi);
// Static buffers, overwritten by the next call of the same routine; nullptr
// gives an empty text.
const char* WideToAnsiP(const char16_t* text);
const char16_t* AnsiToWideP(const char* ansi);
char16_t AnsiCharToWide(uint8_t ch);

// UTF-8 (the program's own texts) to and from wide texts.
std::u16string Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::u16string& text);
// UTF-8 text to the system's ANSI code page and back.
std::string Utf8ToSystemAnsi(const std::string& text);
std::string SystemAnsiToUtf8(const std::string& ansi);

// Double-byte rules. Positions are 1-based where the result is a position.
bool IsLeadByte(char16_t ch);
bool IsDBCSLead(uint8_t byte);
// pos is the 0-based byte offset into the zero-terminated text.
bool IsLeadByteAt(uint8_t byte, size_t pos, const char* text);
bool IsDBCSPairAt(char16_t ch, size_t pos, const std::u16string& text);
size_t PosOfCharDBCS(char16_t ch, const std::u16string& text);
size_t PosDBCS(const std::u16string& needle, const std::u16string& text);
size_t DBCSLength(const std::u16string& text);

void StripLeadingBlanksW(std::u16string& text);
void StripLeadingBlanksA(std::string& text);
void StripLeadingDashesW(std::u16string& text);
void StripLeadingDashesA(std::string& text);
void StripTrailingBlanksW(std::u16string& text);
void StripTrailingBlanksA(std::string& text);

}  // namespace vx
