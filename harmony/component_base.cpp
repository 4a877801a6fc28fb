/*
 * Holds the error text and the random generator state that all components share. Each reported
 * failure replaces the text before it, so only the latest can be read back.
 */
#include "harmony/component_base.h"

#include <cstdio>
#include <cstring>

namespace vx {

namespace {
// Room for 256 characters of operation, the separator, 512 of message and the terminator, matching
// the precisions in rpl_ReportError.
char ErrorText[256 + 2 + 512 + 1] = "";
uint32_t RandomState = 1;
}  // namespace

int rpl_ReportError(const char* operation, const char* message) {
  std::snprintf(ErrorText, sizeof ErrorText, "%.256s: %.512s", operation ? operation : "",
                message ? message : "");
  return 1;
}

int rpl_CheckPitchRange(const char* operation, int32_t min, int32_t max, int32_t interp) {
  if (min <= 0) return rpl_ReportError(operation, "Minimum pitch period must be  > 0.");
  if (max <= 0) return rpl_ReportError(operation, "Maximum pitch period must be  > 0.");
  if (min >= max) return rpl_ReportError(operation, "Minimum pitch period must less than maximum pitch period.");
  if (interp <= 0) return rpl_ReportError(operation, "Interpolate factor must be  > 0.");
  return 0;
}

const char* rpl_ErrorText() { return ErrorText; }

void rpl_ClearErrorText() { ErrorText[0] = 0; }

int rpl_ReportNullDefaults(const char* operation) {
  return rpl_ReportError(operation, "Cannot set defined parameters with a NULL component structure pointer");
}

int32_t rpl_Random() {
  // Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on. From state 1 the first
  // draw is 346.
  RandomState = RandomState * 22695477u + 1u;
  return static_cast<int32_t>((RandomState >> 16) & 0x7FFF);
}

void rpl_SeedRandom(uint32_t state) {
  RandomState = state;
  // After this step rpl_RandomState no longer returns the seed: seeding with 0 leaves state 1.
  rpl_Random();
}

double rpl_RandomUniform(double lo, double hi) {
  // Both ends can occur, as a draw of 32767 gives hi.
  return lo + static_cast<double>(rpl_Random()) / 32767.0 * (hi - lo);
}

uint32_t rpl_RandomState() { return RandomState; }

}  // namespace vx
