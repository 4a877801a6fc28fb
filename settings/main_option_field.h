#pragma once
// One option of MainOptions read and written like a plain variable, for
// state that windows keep in the configuration file between runs.
#include <cstdint>
#include <type_traits>

#include "settings/main_options.h"

namespace vx {

// T is bool (a byte 0/1), uint8_t (a byte) or int8_t (a shortint).
template <typename T, uint32_t Offset>
struct TMainOptionField {
  operator T() const {
    if constexpr (std::is_same_v<T, bool>) return MainOptions.GetBool(Offset);
    else if constexpr (std::is_same_v<T, uint8_t>) return MainOptions.GetByte(Offset);
    else return MainOptions.GetShortInt(Offset);
  }
  TMainOptionField& operator=(T v) {
    if constexpr (std::is_same_v<T, bool>) MainOptions.SetBool(Offset, v);
    else if constexpr (std::is_same_v<T, uint8_t>) MainOptions.SetByte(Offset, v);
    else MainOptions.SetShortInt(Offset, v);
    return *this;
  }
};

}  // namespace vx
