/*
 * Sets up a converter run by filling the shared ConvHost and ReqFile with folders, font, language
 * and request. PrepareConverterRun drives the rest and fixes the order: LanguageNames must be
 * filled before ReadLanguageIniFile, which finds the configured language by comparing its name
 * with that table. The index found then picks the letter of the language module to load.
 */
#include "audio/converter/converter_host.h"

#include <fstream>

#include "audio/converter/converter_messages.h"
#include "audio/converter/converter_support.h"
#include "audio/converter/request_file.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/static_init.h"

namespace vx::conv {

VX_CONSTINIT TConverterHost ConvHost;
namespace {

// Upper case, without the blanks and control characters at both ends (the
// program's language dialog ends the name with a NUL).
std::string UpperTrim(const std::string& s) {
  // The casts to unsigned keep bytes from 0x80 up, which belong to UTF-8 characters, from counting
  // as negative and being trimmed.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<uint8_t>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<uint8_t>(s[e - 1]) <= ' ') --e;
  std::string r = s.substr(b, e - b);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

}  // namespace

// Index 7 gives 'G' (7 + 64 = 71). Index 0 shares 'E' with index 5, as both are English.
char LanguageLetter(int index) { return index <= 0 || index > 26 ? 'E' : static_cast<char>(index + 64); }

void FillLanguageNames() {
  for (auto& n : ConvHost.LanguageNames) n.clear();
  // The letters remain as names where the list below has no entry, such as "B" at 2 and "M" at 13.
  for (int i = 1; i <= 26; ++i) ConvHost.LanguageNames[static_cast<size_t>(i)] = std::string(1, static_cast<char>(i + 64));
  const std::pair<int, const char*> names[] = {
      {0, "English"},  {1, "Arabic"},   {3, "Chinese Traditional"}, {4, "Danish"},  {5, "English"},
      {6, "French"},   {7, "German"},   {8, "Finnish"},  {9, "Italian"},   {10, "Japanese"},
      {11, "Korean"},  {12, "Chinese Simplified"},       {15, "Norwegian"}, {16, "Português"},
      {17, "Hindi"},   {18, "Russian"}, {19, "Spanish"}, {20, "Polish"},   {21, "Dutch"},
      {22, "Vietnamese"},               {23, "Swedish"}};
  for (const auto& [i, n] : names) ConvHost.LanguageNames[static_cast<size_t>(i)] = n;
}

std::string ConverterConfigPath() {
  std::string folder = SettingsFolderPath();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

void ReadLanguageIniFile() {
  ProgramBootUpPath(ReqFile.BootUpPath);
  if (ReqFile.ConfigPath.empty()) ReqFile.ConfigPath = ConverterConfigPath();
  // Dropped first, so that the module of an earlier language does not stay in use when the new one
  // has no file.
  FreeConverterLanguageModule();
  ConvHost.xfontname.clear();
  ConvHost.xfontsize = 0;
  const std::string fontIni = ReqFile.ConfigPath + "fontname.ini";
  if (std::ifstream(fontIni).good()) {
    ConvHost.xfontname = GetPrivateProfileString("FONTNAME", "FontName", "", fontIni);
    ConvHost.xfontsize = GetPrivateProfileInt("FONTNAME", "FontSize", 0, fontIni);
  }
  std::ifstream lang(ReqFile.ConfigPath + "Language.Ini", std::ios::binary);
  if (lang) {
    std::string line;
    while (std::getline(lang, line)) {
      // Sections are not looked at, and the scan goes on after a match, so the last line with a
      // known name wins.
      if (line.size() < 9 || UpperTrim(line.substr(0, 9)) != "LANGUAGE=") continue;
      const std::string value = UpperTrim(line.substr(9));
      // "English" stands at 0 and 5; searching upwards gives 0. An unknown name leaves XLanguage
      // as it was.
      for (int i = 0; i < 27; ++i) {
        if (UpperTrim(ConvHost.LanguageNames[static_cast<size_t>(i)]) == value) {
          ConvHost.XLanguage = static_cast<uint8_t>(i);
          break;
        }
      }
    }
  }
  const std::string module = ReqFile.BootUpPath + "VXW2^" + std::string(1, LanguageLetter(ConvHost.XLanguage)) + ".lng";
  if (std::ifstream(module).good()) LoadConverterLanguageModule(module);
}

bool PrepareConverterRun(bool requestFirst) {
  NotYetDisplayedErrorStringBox = true;
  // The short circuit leaves the reading to the later call when requestFirst is false, so the
  // request is read once either way.
  bool read = requestFirst && ReadInputTxtFile();
  ProgramBootUpPath(ReqFile.BootUpPath);
  ReqFile.ConfigPath = ConverterConfigPath();
  FillLanguageNames();
  // Reset here because ReadLanguageIniFile changes the index only on a match.
  ConvHost.XLanguage = 0;
  ReadLanguageIniFile();
  if (!requestFirst) read = ReadInputTxtFile();
  return read;
}

std::string EncoderDownloadAddress(bool japanese) {
  const std::string ini = SettingsFolderPath() + "VXW.INI";
  return GetPrivateProfileString("Converter", japanese ? "EncoderDownloadAddressJapanese" : "EncoderDownloadAddress",
                                 "", ini);
}

std::string ConverterInfoAddress() {
  return GetPrivateProfileString("Converter", "ConversionInfoAddress", "", SettingsFolderPath() + "VXW.INI");
}

}  // namespace vx::conv
