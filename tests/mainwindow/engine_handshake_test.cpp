/*
 * Runs the engine version check against fake compatibility and version functions, then against the
 * real library's calls. A table row gives the fakes' answers and the result, flag and message
 * number they must lead to.
 */
#include "mainwindow/engine_handshake.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

double g_version = 0;
double g_askedWith = 0;
bool Compatible(double v) {
  g_askedWith = v;
  return true;
}
bool Incompatible(double) { return false; }
double Version() { return g_version; }

TEST(EngineHandshake, ResultsAndMessages) {
  struct Case {
    bool (*compat)(double);
    double version;
    THandshakeResult result;
    bool missing;
    int message;
  } cases[] = {
      {&Compatible, 1.38, THandshakeResult::Accepted, false, 0},
      {&Compatible, 1.3799, THandshakeResult::Accepted, false, 0},
      {&Compatible, 1.3798, THandshakeResult::LibraryTooOld, false, 297},
      {&Incompatible, 1.38, THandshakeResult::LibraryNewer, false, 296},
      {nullptr, 1.38, THandshakeResult::NoCompatibilityExport, true, 0},
      {nullptr, 1.0, THandshakeResult::LibraryTooOld, true, 297},
  };
  // A version that is too old outranks a missing compatibility function: without the function,
  // 1.38 gives NoCompatibilityExport but 1.0 gives LibraryTooOld, and the flag is set both times.
  for (const Case& c : cases) {
    g_version = c.version;
    bool missing = false;
    THandshakeResult r = TestEngineHandshake({c.compat, &Version}, missing);
    EXPECT_EQ(r, c.result) << c.version;
    EXPECT_EQ(missing, c.missing);
    EXPECT_EQ(HandshakeMessageId(r), c.message);
  }
  // The compatibility function is asked with this number, not with the version the library
  // reports.
  EXPECT_DOUBLE_EQ(g_askedWith, 1.191);
}

TEST(EngineHandshake, RealLibraryIsAccepted) {
  // Starts true so that the call has to clear it.
  bool missing = true;
  EXPECT_EQ(TestEngineHandshake(EngineHandshakeCalls(), missing), THandshakeResult::Accepted);
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace vx
