// Version handshake between the program and the engine library.
#include <atomic>

namespace {
std::atomic<bool> g_handshake_done{false};
}

extern "C" {

__attribute__((visibility("default"))) bool DLLCompatibleWithProgram(double ProgramVersion) {
  g_handshake_done.store(true);
  return ProgramVersion >= 1.19;
}

__attribute__((visibility("default"))) double GetMIDIDLLVersion() { return 1.38; }

}
