#pragma once
// The version handshake with the engine library before anything is handed to it.
namespace vx {

struct THandshakeCalls {
  // nullptr when the library lacks the export.
  bool (*Compatible)(double programVersion) = nullptr;
  double (*Version)() = nullptr;
};

// The library's own exports.
THandshakeCalls EngineHandshakeCalls();

enum class THandshakeResult {
  Accepted,
  NoCompatibilityExport,  // go on with the version test after the "nil" notice
  LibraryNewer,           // message 296
  LibraryTooOld,          // message 297
};

// Runs the two tests in order; the result of the first failing one. The
// version test runs after a missing compatibility export as well.
THandshakeResult TestEngineHandshake(const THandshakeCalls& calls, bool& exportMissing);

// The message id shown for a failed handshake; 0 when it was accepted.
int HandshakeMessageId(THandshakeResult result);

}  // namespace vx
