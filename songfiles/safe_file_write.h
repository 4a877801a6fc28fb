#pragma once
// Whole files written beside their target under a temporary name, flushed to
// disk and then renamed over the target, so that a failed write never leaves
// a half-written file in place of a good one.
#include <cstddef>
#include <string>

namespace vx {

// 0 on success, else the I/O result code (the target is then untouched).
// The file keeps the mode of the one it replaces.
int WriteWholeFile(const std::string& target, const std::string& bytes);
// Writes bytes into a new file beside the target under a name no other file
// has (created exclusively, never through a link) and leaves it there for
// the caller to put in place; 0 with `temp` set, or the I/O result code
// (nothing is left behind).
int WriteBytesBeside(const std::string& target, const void* bytes, size_t size, std::string& temp);
// Gives a finished temporary file the mode of the target it replaces,
// flushes it and renames it over the target; erases it instead when code is
// not 0. Returns the final code.
int FinishFileBeside(const std::string& temp, const std::string& target, int code);

}  // namespace vx
