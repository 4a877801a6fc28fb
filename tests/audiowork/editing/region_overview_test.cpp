// The overview a song reader asks for a region's file: the ".OVU" companion,
// rebuilt from the wave file when missing, or the bytes stored right behind a
// region's image inside a bigger file; nothing when none can be had.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "audio/formats/ovu_file.h"
#include "audiowork/editing/undo_overviews.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

TEST(RegionOverview, CompanionRebuiltOrStoredBehindTheImage) {
  const std::string dir = MakeTempDir("region_overview");
  // 600 mono 16-bit frames: three overview blocks, the loud one in the middle.
  std::string data;
  for (int i = 0; i < 600; ++i) AppendLE(data, uint16_t(i >= 256 && i < 512 ? 16000 : 100), 2);
  const std::string wav = MakeWav(1, 44100, 16, data);
  WriteFileBytes(dir + "#3.WAV", wav);
  const std::string built = std::string(1, char(OvuEntry16(reinterpret_cast<const uint8_t*>(data.data()), 512))) +
                            char(OvuEntry16(reinterpret_cast<const uint8_t*>(data.data()) + 512, 512)) +
                            char(OvuEntry16(reinterpret_cast<const uint8_t*>(data.data()) + 1024, 176));
  // A song file holding the image and its overview behind it at byte 1000.
  std::string song(1000, 'x');
  song += "OVERVIEW";
  WriteFileBytes(dir + "SONG.SEQ", song);

  struct TCase {
    const char* What;
    std::string File;
    int64_t Offset;
    int32_t Size;
    bool Companion;  // a ".OVU" beside the file first
    bool Ok;
    std::string Overview;
  } cases[] = {
      {"the companion is read", dir + "#3.WAV", 0, 0, true, true, "abc"},
      {"a missing companion is rebuilt from the wave file", dir + "#3.WAV", 0, 0, false, true, built},
      {"the overview stored behind the image", dir + "SONG.SEQ", 1000, 8, false, true, "OVERVIEW"},
      {"a stored overview past the file's end", dir + "SONG.SEQ", 1004, 8, false, false, ""},
      {"a stored overview without a size", dir + "SONG.SEQ", 1000, 0, false, false, ""},
      {"no wave file and no companion", dir + "#9.WAV", 0, 0, false, false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove(dir + "#3.OVU");
    if (c.Companion) WriteFileBytes(dir + "#3.OVU", "abc");
    std::string overview = "stale";
    EXPECT_EQ(LoadRegionOverview(c.File, c.Offset, c.Size, overview), c.Ok);
    EXPECT_EQ(overview, c.Overview);
    if (c.Ok && c.Offset == 0 && !c.Companion)
      EXPECT_EQ(ReadFileBytes(dir + "#3.OVU"), built) << "the rebuilt overview is kept for the next reader";
  }
}

}  // namespace
}  // namespace vx::test
