#pragma once
// File names that a song carries never steer the file system: they are
// reduced to a bare file name and joined with the folder they belong in,
// and a wave file path is honoured only for the program's own recovery song
// inside its temp folder.
#include <cstdint>
#include <string>

#include "core/file_paths.h"

namespace vx {

constexpr const char* kRecoverySongName = "#RECOVER.SEQ";

// The last part of a stored name (after any '/' or '\'); empty for "", "."
// and "..".
std::string StoredFileName(const std::string& stored);
// The file name part is "#RECOVER.SEQ" (any case).
bool IsRecoveryFileName(const std::string& path);

// Counter of the numbers in new temporary wave-file names ("#<n>.WAV"): the
// number last handed out, -1 before the first.
extern int32_t TempWaveCounter;
// Raises the counter to at least the number in the file name (without its
// extension and first character).
void NoteTempWaveNumber(const std::string& path);

}  // namespace vx
