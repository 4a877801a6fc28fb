/*
 * Turns the language name in "Language.Ini" into a code, and the code into a module file that is
 * loaded for the interface texts. LoadLanguageSetting starts from English with no module and
 * changes that step by step, so an early return leaves a usable state. WriteLanguageSetting
 * changes only the file; the running program follows at the next load.
 */
#include "core/language_setting.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <sys/stat.h>

#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "platform/file_io.h"
#include "platform/language_module.h"
#include "platform/paths.h"

namespace vx {

uint8_t LanguageCode = 0;

namespace {

// The index is the language code, so entries must keep their places; nullptr marks a code without
// a name. Code 18 is "Russian", its letter is 64 + 18 = 'R' and its module "VXWR.lng".
const char* const kLanguageNames[kLanguageCount] = {
    "English", "Arabic", nullptr, "Chinese Traditional", "Danish", "Czech", "French",
    "German", "Finnish", "Italian", "Japanese", "Korean", "Chinese Simplified", nullptr,
    nullptr, "Norwegian", "Portuguese", "Hindi", "Russian", "Spanish", "Polish", "Dutch",
    "Vietnamese", "Swedish", nullptr, nullptr, nullptr};

// Owns the module; LanguageDLL only points to it.
std::unique_ptr<TLanguageModule> loadedModule;

// Blanks and control characters at both ends (a name written by the language
// dialog ends with a NUL character).
std::string TrimControls(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool LanguageHasName(uint8_t code) { return code < kLanguageCount && kLanguageNames[code] != nullptr; }

char LanguageLetter(uint8_t code) { return static_cast<char>(64 + code); }

std::string LanguageName(uint8_t code) {
  if (code >= kLanguageCount) return {};
  return LanguageHasName(code) ? std::string(kLanguageNames[code]) : std::string(1, LanguageLetter(code));
}

std::string LanguageModuleFileName(uint8_t code) {
  return std::string("VXW") + LanguageLetter(code) + ".lng";
}

bool WriteLanguageSetting(uint8_t code) {
  std::string line = "Language=" + LanguageName(code);
  // Appended separately, because a NUL inside the literal would end the string there. TrimControls
  // removes it on reading.
  line.push_back('\0');
  line += "\n";
  return WriteFileReplacing(SettingsFolderPath() + "Language.Ini", line);
}

void FreeLanguageModule() {
  // Cleared before the module is destroyed, so the pointer does not outlive it.
  LanguageDLL = nullptr;
  loadedModule.reset();
}

void LoadLanguageSetting() {
  FreeLanguageModule();
  LanguageCode = 0;
  std::ifstream in(SettingsFolderPath() + "Language.Ini", std::ios::binary);
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    // Nine is the length of "LANGUAGE="; the size test keeps both substr calls in range. The key
    // may be in either case, but the name must match exactly.
    if (line.size() < 9 || UpperCaseAscii(line.substr(0, 9)) != "LANGUAGE=") continue;
    const std::string name = TrimControls(line.substr(9));
    // Only codes with a name of their own match; the last matching line wins.
    for (uint8_t code = 0; code < kLanguageCount; ++code) {
      if (LanguageHasName(code) && name == kLanguageNames[code]) LanguageCode = static_cast<uint8_t>(code);
    }
  }
  // Reaching the end of the file does not set bad(), only a real read error does; a code found
  // before it is dropped.
  if (in.bad()) {
    std::cerr << "Language.Ini could not be read; the program stays in English\n";
    LanguageCode = 0;
    return;
  }
  // The language name is not written anywhere else: other programs of ours
  // read the choice from Language.Ini itself.
  if (LanguageCode == 0) return;
  const std::string path = ProgramFolderPath() + LanguageModuleFileName(LanguageCode);
  // A missing module gives no message, and LanguageCode keeps the chosen code.
  if (!FileExists(path)) return;
  std::string error;
  loadedModule = TLanguageModule::LoadFromFile(path, &error);
  if (!loadedModule) {
    std::cerr << error << "; the program stays in English\n";
    return;
  }
  LanguageDLL = loadedModule.get();
}

}  // namespace vx
