#pragma once
// A private X server (Xvfb) for tests that drive real windows: the server
// picks a free display itself (-displayfd), so parallel tests never race for
// a display number.
#include <string>
#include <sys/types.h>

namespace vx::test {

struct TXServer {
  pid_t Pid = 0;
  std::string Display;  // ":<n>", empty when no server runs
};

// Starts Xvfb on a free display; Pid 0 when Xvfb is missing or did not start.
TXServer StartPrivateXServer(const std::string& screen = "1024x768x24");

// Ends a server started by StartPrivateXServer (nothing when none runs).
void StopPrivateXServer(TXServer& server);

}  // namespace vx::test
