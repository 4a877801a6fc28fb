// Captions naming a Windows facility get the Linux one beside it: whole
// words only, once, with mnemonic marks and punctuation around them.
#include <gtest/gtest.h>

#include "core/facility_names.h"

namespace vx {
namespace {

TEST(FacilityNames, TheLinuxNameStandsBesideTheWindowsOne) {
  const struct {
    const char* caption;
    const char* shown;
  } kCases[] = {
      {"Enable Input Monitoring (ASIO Only)", "Enable Input Monitoring (ASIO (JACK) Only)"},
      {"Use smaller MME buffers if song has gain nodes", "Use smaller MME (ALSA) buffers if song has gain nodes"},
      {"Open DXi/VSTi Synth Panel Configuration...", "Open DXi (LV2)/VSTi Synth Panel Configuration..."},
      {"put old backups in &Recycle Bin instead", "put old backups in &Recycle Bin (Trash) instead"},
      {"&ASIO Always On", "&ASIO (JACK) Always On"},
      {"ASIO (JACK) Always On", "ASIO (JACK) Always On"},  // already named: once
      {"MME or ASIO", "MME (ALSA) or ASIO (JACK)"},
      {"ASIOS MMEX DXiS", "ASIOS MMEX DXiS"},  // parts of other words stay
      {"Metronome", "Metronome"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(WithLinuxFacilityNames(c.caption), c.shown) << c.caption;
  const std::string twice = WithLinuxFacilityNames(WithLinuxFacilityNames("DirectX/VST Window"));
  EXPECT_EQ(twice, "DirectX (LV2)/VST Window");
}

}  // namespace
}  // namespace vx
