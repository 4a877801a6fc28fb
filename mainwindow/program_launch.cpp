/*
 * Looks for a running copy of a program among the published windows and raises it, or starts the
 * file when there is none. FindOrLaunchProgram searches with an empty title, so the executable's
 * name alone decides there.
 */
#include "mainwindow/program_launch.h"

#include <algorithm>

#include "core/file_paths.h"
#include "platform/process.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TProgramLaunchVars ProgramLaunchVars;
// GenerationDoneFlag belongs to the accompaniment bridge (accompaniment/generator_bridge.cpp).

namespace {

std::string Lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative char values.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

bool FindProgramWindow(const std::string& exeFile, const std::string& title, TTopLevelWindow& found) {
  const std::string wanted = Lower(FileNameOnly(exeFile));
  if (wanted.empty()) return false;
  for (const TTopLevelWindow& w : EnumTopLevelWindows()) {
    const std::string exe = ExecutableOfProcess(w.Pid);
    if (exe.empty() || Lower(FileNameOnly(exe)) != wanted) continue;
    // The title fragment is compared with case, unlike the executable name.
    if (!title.empty() && w.Title.find(title) == std::string::npos) continue;
    found = w;
    return true;
  }
  return false;
}

int FindOrLaunchProgram(const std::string& exeFile) {
  TTopLevelWindow w;
  if (FindProgramWindow(exeFile, "", w)) {
    LRESULT ignored = 0;
    IpcSendMessage(w, WM_IPC_BRINGTOFRONT, 0, 0, ignored);
    return 0;
  }
  // A program file starts with no arguments; anything else is a document.
  const bool started = IsExecutableFile(exeFile) ? SpawnProgram(exeFile, {}) : OpenDocument(exeFile);
  // Together with the 0 above, the caller can tell raised, started and failed apart.
  return started ? 33 : 2;
}

}  // namespace vx
