#pragma once
// The exchange of the effect tool program with the sequencer: the request
// "INPUT.TXT" (head lines, then numbered groups "Key=n=value") and the reply
// "OUTPUT.TXT" in the tool's folder.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vx::fx {

struct TFxGroup {
  int32_t Number = 0;
  std::string Input;
  std::string Output;
  int64_t FileOffset = 0;
  int64_t StartFrame = 0;
  int64_t EndFrame = 0;  // 0: to the end of the data
  int32_t TrackNumber = 0;
  int32_t Ticks = -1;
  int32_t AppendMaxMS = 0;
};

struct TFxRequest {
  std::string ProgramFolder;
  std::string TempFolder;
  int32_t Tool = 0;
  int32_t SampleRate = 0;
  int32_t Bits = 0;
  std::vector<TFxGroup> Groups;  // in file order
};

// Reads a request; false (with error set) when the file cannot be read.
bool ReadFxRequest(const std::string& path, TFxRequest& request, std::string& error);
// Parses request text (exposed for tests).
void ParseFxRequest(const std::string& text, TFxRequest& request);

// Writes the reply: "SUCCESS=TRUE" or "SUCCESS=FALSE" and an "ERROR=" line.
bool WriteFxReply(const std::string& path, bool success, const std::string& error);

// Starts a run in the exchange folder: the old OUTPUT.TXT goes and INPUT.TXT
// is read; false, with the failure written to OUTPUT.TXT, when it cannot be.
bool BeginFxRun(const std::string& folder, TFxRequest& request);

}  // namespace vx::fx
