#pragma once
// The program's version, fixed at build time.
#include <cstdint>
#include <string>

namespace vx {

constexpr uint16_t ProgramVersionMajor = 1;
constexpr uint16_t ProgramVersionMinor = 0;
constexpr uint16_t ProgramVersionRelease = 0;
constexpr uint16_t ProgramVersionBuild = 1;

// Most significant: major (high word), minor (low word); least significant:
// release (high word), build (low word).
void GetVersionNumbers(uint32_t& mostSignificant, uint32_t& leastSignificant);
void MajorVersionText(std::string& out);
// Major, "." and minor when minor is not 0, two blanks and "(build)".
void VersionText(std::string& out);
// VersionText, then " , Release: " and the release when the program folder
// holds "ShowReleaseNumber.txt".
void VersionTextWithRelease(std::string& out);
// VersionText of given numbers.
std::string FormatVersionText(uint32_t mostSignificant, uint32_t leastSignificant);
// True when the file exists in the program folder.
bool ProgramFileExists(const std::string& name);

}  // namespace vx
