#pragma once
// The catalogue of outside audio effect tools, read at start-up from the
// "P^*.INI" files of a folder (or, for another interface language, from its
// "P^*.IN" + letter files when there are any). Each file lists its tools by
// "TOOL=n=name" and names their program with "EXENAME=".
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

struct TToolEntry {
  std::string ExePath;
  std::string Name;
  std::string Memo;
  int32_t ToolNumber = 0;
  bool MultiTrackOK = true;
  bool Supports24Bit96K = false;
};

struct TToolCatalogueVars {
  // Entries numbered from 1 in the menus: entry i is ToolCatalogue[i - 1].
  std::vector<TToolEntry> ToolCatalogue{};
  // The interface language code at loading time (0 English); a
  // language-specific file ends in the letter with code ToolLanguageCode + 64.
  uint8_t ToolLanguageCode = 0;
};
extern TToolCatalogueVars ToolCatalogueVars;

// Empties the catalogue and loads every tool file of folder (with '/').
void LoadToolCatalogue(const std::string& folder, uint8_t languageCode);
// Appends the tools of one file; nothing when it cannot be opened.
void LoadToolFile(const std::string& fileName);
// The "^" variant of a program path: base + "^" + extension for a base of
// fewer than 8 characters, else its first 15 characters with the last
// replaced by "^".
std::string ToolVariantName(const std::string& exePath);

}  // namespace vx
