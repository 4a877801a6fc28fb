#pragma once
// Shared machinery of the harmony engine's components: the process-wide error
// text, the shared pseudo-random generator and small allocation helpers.
// Components are plain records with free functions; every operation returns
// 0 on success and non-zero on failure.
#include <cstdint>
#include <new>

namespace vx {

// Replaces the error text with "<operation>: <message>" and returns 1.
int rpl_ReportError(const char* operation, const char* message);
// Checks a pitch-period range and its interpolation factor; reports the first
// fault under the operation's name and returns 1, else 0.
int rpl_CheckPitchRange(const char* operation, int32_t min, int32_t max, int32_t interp);
// The last error text ("" before the first failure).
const char* rpl_ErrorText();
void rpl_ClearErrorText();

// The engine's one pseudo-random generator (state starts at 1).
int32_t rpl_Random();                          // 0..32767
void rpl_SeedRandom(uint32_t state);           // sets the state, discards one draw
double rpl_RandomUniform(double lo, double hi);
uint32_t rpl_RandomState();

// Report for a null record given to InitDefinedParameters.
int rpl_ReportNullDefaults(const char* operation);

// Zero-filled record and buffer allocation; nullptr when memory is short.
template <typename T>
T* rpl_AllocRecord() {
  return new (std::nothrow) T{};
}
template <typename T>
T* rpl_AllocArray(int64_t count) {
  if (count <= 0) count = 1;
  return new (std::nothrow) T[count]();
}
template <typename T>
void rpl_FreeArray(T*& p) {
  delete[] p;
  p = nullptr;
}

// Result of a Set... operation after validation: a null record does nothing
// and succeeds even when the value was refused.
inline int rpl_SetOutcome(const void* record, int bad) { return record ? bad : 0; }

constexpr double kEpsilon52 = 2.220446049250313e-16;  // 2^-52

}  // namespace vx
