#pragma once
// Finding a running program among the published windows of this user and
// starting programs or documents when none runs.
#include <string>
#include <cstdint>

#include "platform/ipc.h"

namespace vx {

// The first published window whose process runs the executable (compared by
// file name, letter case ignored) and whose title holds the fragment (any
// title when it is empty). False when none.
bool FindProgramWindow(const std::string& exeFile, const std::string& title, TTopLevelWindow& found);
// Raises a running copy (result 0), else starts the program (an executable
// file) or opens the document with the desktop's opener: 33 when started,
// 2 when it could not be.
int FindOrLaunchProgram(const std::string& exeFile);

// Progress of an outside generation request (the accompaniment bridge owns
// the window; nil while no request runs).
class TGenerationProgress {
 public:
  virtual ~TGenerationProgress() = default;
  virtual void SetProgress(int percent) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
};
// Set when the outside program reports its request finished.
extern bool GenerationDoneFlag;

struct TProgramLaunchVars {
  TGenerationProgress* GenerationProgress = nullptr;
  // When the server began generating (timeGetTime ms; 0 = not started).
  uint32_t GenerationStartTime = 0;
};
extern TProgramLaunchVars ProgramLaunchVars;

}  // namespace vx
