/*
 * Decides whether the program can work with the engine library it finds. The exports come in as a
 * table of pointers, so the test itself never calls the library directly.
 */
#include "mainwindow/engine_handshake.h"

#include "engine/vxseq32.h"
#include "mainwindow/main_window_state.h"

namespace vx {

THandshakeCalls EngineHandshakeCalls() {
  THandshakeCalls calls;
  calls.Compatible = &DLLCompatibleWithProgram;
  calls.Version = &GetMIDIDLLVersion;
  return calls;
}

THandshakeResult TestEngineHandshake(const THandshakeCalls& calls, bool& exportMissing) {
  exportMissing = calls.Compatible == nullptr;
  if (calls.Compatible && !calls.Compatible(kProgramVersion)) return THandshakeResult::LibraryNewer;
  // A null version call counts as too old; this result then hides a missing compatibility export,
  // which only exportMissing still reports.
  if (!calls.Version || calls.Version() < kOldestEngineVersion) return THandshakeResult::LibraryTooOld;
  return exportMissing ? THandshakeResult::NoCompatibilityExport : THandshakeResult::Accepted;
}

int HandshakeMessageId(THandshakeResult result) {
  switch (result) {
    case THandshakeResult::LibraryNewer: return 296;
    case THandshakeResult::LibraryTooOld: return 297;
    default: return 0;
  }
}

}  // namespace vx
