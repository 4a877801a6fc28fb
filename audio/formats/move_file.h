#pragma once
// Moving a file, with the result codes the WAV chunk editor and the audio
// editors check.
#include <cstdint>
#include <string>

namespace vx {

// 0 on success; -1 the source does not exist; -2 the destination folder does
// not exist; -3 the destination exists and Overwrite is false; -4 it could
// not be replaced; -5 the rename failed; -6 the copy across file systems
// failed; -7 the source could not be deleted after the copy. An existing
// destination is replaced in one atomic step (a rename, or a copy to a
// temporary file in the destination's folder that is then renamed), so it is
// never missing and never half-written.
int32_t MoveFileTo(const std::string& Source, const std::string& Dest, bool Overwrite);

}  // namespace vx
