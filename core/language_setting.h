#pragma once
// The user-interface language chosen in "Language.Ini" (settings folder) and
// its language module "VXW" + letter + ".lng" in the program folder.
#include <cstdint>
#include <string>

namespace vx {

constexpr int kLanguageCount = 27;

// The chosen language code, 0 = English.
extern uint8_t LanguageCode;

// The name of a language code as "Language.Ini" holds it; codes without a
// language of their own give their letter.
std::string LanguageName(uint8_t code);
// True for the codes that have a name of their own (only those are found
// again in "Language.Ini").
bool LanguageHasName(uint8_t code);
// "A" for 1, "G" for 7, "J" for 10: the character of code 64 + code.
char LanguageLetter(uint8_t code);
// "VXW" + letter + ".lng".
std::string LanguageModuleFileName(uint8_t code);

// Reads the language from "Language.Ini" and, for a language other than
// English, loads its module into LanguageDLL. A missing file, an unknown name
// or a missing or unreadable module leaves the program in English.
void LoadLanguageSetting();
// Writes "Language.Ini" with the one line "Language=" + the code's name + NUL
// + line end (through a temporary file); false with errno set on failure.
bool WriteLanguageSetting(uint8_t code);
// Frees the loaded module and clears LanguageDLL.
void FreeLanguageModule();

}  // namespace vx
