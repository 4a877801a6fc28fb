/*
 * Holds one slot per externally owned settings section, filled by registration and read when the
 * settings are loaded, saved or reset.
 */
#include "settings/ini_keys.h"

#include <array>

namespace vx {

namespace {

struct TOwned {
  const std::vector<TIniKey>* Keys = nullptr;
  void (*SetDefaults)() = nullptr;
};

constexpr size_t kOwnedSections = 3;

// Built on first call, so registration works even from another file's static initialiser. Only the
// pointer is kept; the key vector must outlive it.
std::array<TOwned, kOwnedSections>& Owned() {
  static std::array<TOwned, kOwnedSections> owned;
  return owned;
}

}  // namespace

void RegisterIniKeys(TIniOwnedSection section, const std::vector<TIniKey>* keys, void (*setDefaults)()) {
  Owned()[static_cast<size_t>(section)] = {keys, setDefaults};
}

const std::vector<TIniKey>& RegisteredIniKeys(TIniOwnedSection section) {
  static const std::vector<TIniKey> none;
  const TOwned& o = Owned()[static_cast<size_t>(section)];
  return o.Keys ? *o.Keys : none;
}

void SetRegisteredIniDefaults() {
  for (const TOwned& o : Owned())
    if (o.SetDefaults) o.SetDefaults();
}

}  // namespace vx
