#pragma once
// Names for the frames of a call stack (platform/throw_stack.h): module,
// function and, from the modules' debug information (libdw), file and line.
#include <string>
#include <sys/types.h>
#include <vector>

namespace vx {

// One line per frame: address, module and, when known, the function.
std::vector<std::string> DescribeFrames(const std::vector<void*>& frames);
// The same for the addresses of another process of the user's (read from its
// memory map and its modules' debug information): address, module, function,
// file and line where known.
std::vector<std::string> DescribeFramesOf(pid_t pid, const std::vector<void*>& frames);

}  // namespace vx
