#include "songfiles/safe_file_write.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include "core/file_system.h"
#include "core/untyped_file.h"
#include "platform/file_io.h"

namespace vx {

std::string TempNameBeside(const std::string& target) { return target + ".~" + std::to_string(getpid()) + ".TMP"; }

int FinishFileBeside(const std::string& temp, const std::string& target, int code) {
  if (code == 0 && !CommitFileReplacing(temp, target)) code = IOCodeFromErrno(errno, true);
  if (code != 0) EraseFile(temp);
  return code;
}

int WriteWholeFile(const std::string& target, const std::string& bytes) {
  return WriteFileReplacing(target, bytes) ? 0 : IOCodeFromErrno(errno, true);
}

}  // namespace vx
