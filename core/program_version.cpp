/*
 * Packs the version constants into two 32-bit words and turns them into text; the text functions
 * build on one another, the longest adding the release when a marker file exists.
 */
#include "core/program_version.h"

#include "core/file_system.h"

namespace vx {

void GetVersionNumbers(uint32_t& mostSignificant, uint32_t& leastSignificant) {
  mostSignificant = uint32_t(ProgramVersionMajor) << 16 | ProgramVersionMinor;
  leastSignificant = uint32_t(ProgramVersionRelease) << 16 | ProgramVersionBuild;
}

void MajorVersionText(std::string& out) { out = std::to_string(ProgramVersionMajor); }

// The words 0x00020005 and 0x00010007 give "2.5  (7)"; the release in the second high word, 1
// here, is left out of the text.
std::string FormatVersionText(uint32_t mostSignificant, uint32_t leastSignificant) {
  std::string s = std::to_string(mostSignificant >> 16);
  if ((mostSignificant & 0xFFFF) != 0) s += "." + std::to_string(mostSignificant & 0xFFFF);
  return s + "  (" + std::to_string(leastSignificant & 0xFFFF) + ")";
}

void VersionText(std::string& out) {
  uint32_t ms = 0, ls = 0;
  GetVersionNumbers(ms, ls);
  out = FormatVersionText(ms, ls);
}

void VersionTextWithRelease(std::string& out) {
  VersionText(out);
  if (ProgramFileExists("ShowReleaseNumber.txt")) out += " , Release: " + std::to_string(ProgramVersionRelease);
}

bool ProgramFileExists(const std::string& name) { return FileExistsInProgramFolder(name); }

}  // namespace vx
