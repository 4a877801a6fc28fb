// The levels a render mixes at: the output port's volume comes from the
// settings, as a playback start takes it, also before any playback of the
// session has loaded it.
#include <gtest/gtest.h>

#include "audiowork/mixdown/mixdown.h"
#include "tests/audio/playback/playback_fixture.h"

namespace vx::test {
namespace {

class MixdownLevels : public PlaybackFixture {};

TEST_F(MixdownLevels, RenderTakesThePortVolumeFromTheSettings) {
  Constant(1, 0, 8000, 44100);
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 0;  // hard left
  struct Row {
    uint8_t portVolume;
    int left;
  } const rows[] = {{127, 8000}, {64, 2032}};  // (64 / 127)^2 of the full level
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.portVolume));
    TrackGainVars.AudioPortVolume[1] = 127;  // as at start-up: no playback has loaded the settings
    MainOptions.SetByte(475, r.portVolume);
    const std::string out = dir_ + "render" + std::to_string(r.portVolume) + ".wav";
    ASSERT_TRUE(MixdownSongToWaveQuietly(out));
    const std::string bytes = ReadFileBytes(out);
    const size_t data = bytes.find("data");  // the render's format chunk is 18 bytes
    ASSERT_NE(data, std::string::npos);
    ASSERT_GT(bytes.size(), data + 8 + 4 * 2000);
    int16_t lr[2];
    std::memcpy(lr, bytes.data() + data + 8 + 4 * 1000, 4);
    EXPECT_NEAR(lr[0], r.left, 2);
    EXPECT_EQ(lr[1], 0);
  }
}

}  // namespace
}  // namespace vx::test
