#pragma once
// Whole files written beside their target under a temporary name, flushed to
// disk and then renamed over the target, so that a failed write never leaves
// a half-written file in place of a good one.
#include <string>

namespace vx {

// The temporary name used beside a target.
std::string TempNameBeside(const std::string& target);
// 0 on success, else the I/O result code (the target is then untouched).
int WriteWholeFile(const std::string& target, const std::string& bytes);
// Flushes, closes and renames a finished temporary file over the target;
// erases it instead when code is not 0. Returns the final code.
int FinishFileBeside(const std::string& temp, const std::string& target, int code);

}  // namespace vx
