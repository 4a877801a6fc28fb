#pragma once
// Profile (INI) files with the rules of the Windows profile calls:
//   - section and key names match without regard to letter case (ASCII);
//   - blanks around section names, key names and values are ignored, and a
//     value enclosed in matching quotes is given without them;
//   - lines starting with ';' are comments; the first of duplicate sections
//     or keys is the one read;
//   - a missing file, section or key gives the caller's default (trailing
//     blanks of the default removed);
//   - writing keeps every other line of the file as it was, replaces a key in
//     place, appends a new key at the end of its section and a new section at
//     the end of the file.
// Files are UTF-8 text; lines are read with LF or CR LF ends and written with
// CR LF. Every write replaces the file as a whole through a temporary file in
// the same folder, so a crash never leaves a half-written file.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& fileName);
// The value read as a decimal integer: leading blanks and a sign are allowed,
// reading stops at the first character that is not a digit; a value that
// does not start with a number gives 0, a missing key the default.
int32_t GetPrivateProfileInt(const std::string& section, const std::string& key, int32_t defaultValue,
                             const std::string& fileName);
// Names of the sections in file order (duplicates once).
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& fileName);
// The "key=value" lines of a section (comments and blank lines left out).
std::vector<std::string> GetPrivateProfileSection(const std::string& section, const std::string& fileName);

// Sets a key. A null key removes the whole section, a null value removes the
// key. The file and the section are created when missing. False when the
// file could not be written (errno tells why); the old file then stays.
bool WritePrivateProfileString(const std::string& section, const char* key, const char* value,
                               const std::string& fileName);
// Replaces a section's lines by the given "key=value" lines (created when missing).
bool WritePrivateProfileSection(const std::string& section, const std::vector<std::string>& lines,
                                const std::string& fileName);

// The INI file that stands for the registry: one section per key path
// ("HKEY_CURRENT_USER\software\..."), one line per value, in the settings folder.
std::string RegistryIniPath();

}  // namespace vx
