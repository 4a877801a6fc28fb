#pragma once
// Starting other programs and documents. A program starts with an argument
// list (no shell ever reads a command line), a document goes to the desktop's
// opener "xdg-open" as one argument; children are reaped in the background.
#include <string>
#include <sys/types.h>
#include <vector>

namespace vx {

// Starts the program (a path, or a name looked up on PATH) with the
// arguments; false when it could not be started. pid receives its id.
bool SpawnProgram(const std::string& program, const std::vector<std::string>& args, pid_t* pid = nullptr);
// Hands a document or address to the desktop's opener.
bool OpenDocument(const std::string& document);
// True when the file exists and may be executed by this user.
bool IsExecutableFile(const std::string& path);
// The executable file of a running process ("" when it cannot be read).
std::string ExecutableOfProcess(pid_t pid);
// The first program of the list that is found on PATH ("" when none).
std::string FindProgramOnPath(const std::vector<std::string>& names);

}  // namespace vx
