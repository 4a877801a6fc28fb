#pragma once
// One key line of a section of the settings file "VXW.INI", and the registry
// through which a subsystem that owns a section supplies that section's keys
// and variables. The settings file keeps its fixed section order; the
// notation section, when nobody registered it, is written as its header alone.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// Numeric keys have Get and Set (Set keeps the low bits of the variable's
// width); text keys have GetText and ReadText.
struct TIniKey {
  const char* Key;
  int64_t Min = 0, Max = 0, Fallback = 0;
  int64_t (*Get)() = nullptr;
  void (*Set)(int64_t) = nullptr;
  void (*After)(int64_t before) = nullptr;  // extra rules after a numeric line
  bool (*WriteIf)() = nullptr;              // written only when it answers true
  bool ReadOnly = false;                    // read here, written elsewhere
  bool BlankBefore = false;                 // an empty line stands before it
  std::string (*GetText)() = nullptr;
  void (*ReadText)(const std::string& rest) = nullptr;
};

// Get and Set of a numeric key bound to a variable of the given type.
#define VX_INI_VAR(type, v) \
  .Get = []() -> int64_t { return v; }, .Set = [](int64_t x) { v = static_cast<type>(x); }
// A 0/1 key of a byte variable.
#define VX_INI_BYTE(key, v, fallback) {.Key = key, .Min = 0, .Max = 1, .Fallback = fallback, VX_INI_VAR(uint8_t, v)}

// Sections of the settings file whose keys belong to another subsystem. The
// web addresses and the crash report follow the fixed sections at the end of
// the file; they are written only when their owner registered them.
enum class TIniOwnedSection { Notation, WebAddresses, CrashReport };

// The owner's keys in file order, and the function that gives the owner's
// variables their start values (run by SetIniVariableDefaults). Registering a
// section again replaces its keys.
void RegisterIniKeys(TIniOwnedSection section, const std::vector<TIniKey>* keys, void (*setDefaults)());
// The registered keys of a section; empty when nobody registered it.
const std::vector<TIniKey>& RegisteredIniKeys(TIniOwnedSection section);
void SetRegisteredIniDefaults();

}  // namespace vx
