// The audio category catalogue the Tracks window and its menus show: every
// factory category has a text of its own in the message catalogue (a missing
// one reads "1" on the strip), and the category numbers the commands give
// their tracks (harmony outputs, vocals, drums) name the right category.
#include <gtest/gtest.h>

#include <set>

#include "core/message_catalogue.h"
#include "views/tracks/track_display.h"

namespace vx {
namespace {

TEST(AudioCategories, EveryFactoryCategoryHasItsOwnText) {
  TTrackDisplaySettings s;
  GetAudioIconNames(s);
  std::set<std::string> seen;
  for (int e = 0; e <= kFactoryAudioCategories; ++e) {
    SCOPED_TRACE(e);
    EXPECT_TRUE(CatalogueHasId(static_cast<uint16_t>(3480 + e)));
    EXPECT_NE(s.AudioIconNames[e], "1");
    EXPECT_FALSE(s.AudioIconNames[e].empty());
    EXPECT_TRUE(seen.insert(s.AudioIconNames[e]).second) << s.AudioIconNames[e] << " twice";
  }
}

TEST(AudioCategories, NumbersGivenToTracksNameTheirCategory) {
  TTrackDisplaySettings s;
  GetAudioIconNames(s);
  const struct {
    int32_t number;
    const char* name;
  } cases[] = {
      {801, "Vocals - Female"},
      {810, "Vocals - Party Animals 3"},
      {901, "Percussion - Drum Kit"},
      {907, "Percussion - Drum Pads'"},
      {1001, "Harmonizer - Pitch Correct"},
      {1011, "Harmonizer - Voice 1"},
      {1014, "Harmonizer - Voice 4"},
      {1015, "Harmonizer - MIDI Harmony"},
      {1201, "Track - Mix Down"},
      {-1, "Generic Audio"},
  };
  for (const auto& c : cases) EXPECT_EQ(AudioCategoryNumToName(s, 1, c.number), c.name) << c.number;
  // The chord harmonies take 1002 + their voicing: each a harmonizer category.
  for (int32_t n = 1002; n <= 1010; ++n)
    EXPECT_EQ(AudioCategoryNumToName(s, 1, n).rfind("Harmonizer - ", 0), 0u) << n;
}

}  // namespace
}  // namespace vx
