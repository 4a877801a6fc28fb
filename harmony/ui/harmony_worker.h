#pragma once
// The harmony worker: the program started by a host program with
// "\KVAudioHarm" reads the engine's arguments from "TMPAudHarm.bin" in the
// program folder, asks the host's window to confirm, runs the engine with its
// dialog and posts the outcome to the host. No main window is made.
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "harmony/harmony_engine.h"
#include "platform/messages.h"

namespace vx {

constexpr const char* kHarmonyWorkerSwitch = "\\KVAudioHarm";
constexpr const char* kHarmonyParameterFile = "TMPAudHarm.bin";
constexpr size_t kHarmonyParameterFileSize = 1137;
constexpr uint32_t WM_HARMONY_PROBE = WM_USER + 259;
constexpr uint32_t WM_HARMONY_DONE = WM_USER + 402;

// The host as the parameter file names it: its process (the field that held
// the host's instance) and its published window's handle.
struct THarmonyHost {
  pid_t Pid = 0;
  HWND Handle = NullWindow;
};

std::string HarmonyParameterFilePath();
// Decodes the 1,137-byte record; false when it is shorter.
bool DecodeWorkerParameters(const std::string& data, THarmonyEngineArgs& args, THarmonyHost& host);
// Reads and erases the parameter file; false, after the timed alert, when it
// is missing or shorter than the record (it then stays).
bool ReadWorkerParameters(THarmonyEngineArgs& args, THarmonyHost& host);
// Sends the probe; false, after the timed alert, unless the host answers 259.
bool ConfirmHarmonyHost(const THarmonyHost& host);
// The error boxes of a failed run, then WM_USER+402 to the host.
void ReportToHarmonyHost(const THarmonyHost& host, bool ok, const int32_t codes[11]);

// The whole worker run; the process then ends.
int RunHarmonyWorker();

}  // namespace vx
