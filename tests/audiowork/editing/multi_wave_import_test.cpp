// Splitting multichannel WAV files made by sox (6 and 9 channels, 24-bit,
// extensible format headers) into mono tracks: each track's audio equals
// sox's "remix n" of the file, the tracks are named "<name> (n)", the song
// takes the file's format; too little disk space is refused without a file
// made, and other numbered files in the temp folder are never touched.
#include "audiowork/editing/multi_wave_import.h"

#include "core/song_texts.h"
#include "song/mixer_table.h"
#include "song/song_audio_format.h"
#include "tests/audiowork/editing/region_fixture.h"

namespace vx::test {
namespace {

int64_t TinyFreeSpace(const std::string&) { return 1000; }

class MultiWaveImport : public RegionFixture {
 protected:
  std::string MultiTone(const std::string& name, int channels) {
    const std::string path = dir_ + name + ".wav";
    std::string synth;
    for (int c = 0; c < channels; ++c) synth += " sine " + std::to_string(110 * (c + 1));
    RunCapture("sox -n -r 44100 -b 24 -c " + std::to_string(channels) + " '" + path + "' synth 0.7" + synth +
               " vol 0.3");
    return path;
  }
  std::string Remix(const std::string& path, int c) {
    const std::string out = dir_ + "remix" + std::to_string(c) + ".wav";
    RunCapture("sox '" + path + "' '" + out + "' remix " + std::to_string(c));
    return DataOf(out);
  }
};

TEST_F(MultiWaveImport, EachChannelBecomesAMonoTrackEqualToSoxsRemix) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  // The clipboard's audio sits in a numbered file of the same folder.
  const std::string clip = NewTempWaveFileName();
  WriteFileBytes(clip, "the clipboard's audio");
  for (int channels : {6, 9}) {
    ResetEventLists();
    const std::string path = MultiTone("multi" + std::to_string(channels), channels);
    TMultiWaveFormat fmt;
    ASSERT_TRUE(ReadMultiWaveFormat(path, fmt));
    EXPECT_EQ(fmt.Channels, channels);
    EXPECT_EQ(fmt.Bits, 24);
    ASSERT_TRUE(ImportMultiWaveFile(path));
    EXPECT_EQ(SongFileBits, 24);
    EXPECT_EQ(SongSampleRate, 44100);
    for (int c = 1; c <= channels; ++c) {
      ASSERT_EQ(Events(c).size(), 1u) << c;
      EXPECT_EQ(Song.TrackVars->TrackType[c], 2);
      EXPECT_EQ(TrackNames[c], "multi" + std::to_string(channels) + " (" + std::to_string(c) + ")");
      EXPECT_EQ(Song.MixerTable.Volume[c], 100);
      EXPECT_EQ(Song.MixerTable.Pan[c], 64);
      EXPECT_EQ(RegionData(Events(c)[0]), Remix(path, c)) << c;
    }
    EXPECT_TRUE(Events(channels + 1).empty());
  }
  EXPECT_EQ(ReadFileBytes(clip), "the clipboard's audio");
  for (const std::string& n : TempNames()) EXPECT_EQ(n.find("multiwave"), std::string::npos) << n;
}

TEST_F(MultiWaveImport, RefusedImportsChangeNothing) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  const std::string path = MultiTone("m", 6);
  WriteFileBytes(NewTempWaveFileName(), "the clipboard's audio");
  const auto before = TempNames();
  SetFreeDiskSpaceSource(&TinyFreeSpace);
  EXPECT_FALSE(ImportMultiWaveFile(path));
  SetFreeDiskSpaceSource(&HugeFreeSpace);
  // 8-bit audio and unsupported rates are refused.
  const std::string eight = dir_ + "eight.wav";
  RunCapture("sox -n -r 44100 -b 8 -c 2 '" + eight + "' synth 0.2 sine 300");
  EXPECT_FALSE(ImportMultiWaveFile(eight));
  const std::string odd = dir_ + "odd.wav";
  RunCapture("sox -n -r 32000 -b 16 -c 2 '" + odd + "' synth 0.2 sine 300");
  EXPECT_FALSE(ImportMultiWaveFile(odd));
  EXPECT_FALSE(ImportMultiWaveFile(dir_ + "missing.wav"));
  EXPECT_EQ(TempNames(), before);
  for (int c = 1; c <= 6; ++c) EXPECT_TRUE(Events(c).empty());
  EXPECT_EQ(SongFileBits, 16);
}

}  // namespace
}  // namespace vx::test
