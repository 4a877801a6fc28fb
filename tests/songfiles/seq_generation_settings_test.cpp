// The song's generation block in .SEQ files: chorus bars are words at 2 and
// 4 with the last audio track at 6; a block written with the chorus bars as
// 32-bit values at 2 and 6 keeps its bars.
#include <cstring>

#include "seq_fixture.h"
#include "song/generation_settings.h"

namespace vx::test {
namespace {

using SeqGenerationSettings = SeqTest;

std::string Block(const TSongGenerationSettings& s) {
  return std::string(reinterpret_cast<const char*>(s.Bytes), kSongGenerationSettingsSize);
}

TEST_F(SeqGenerationSettings, AnOldBlockKeepsItsChorusBarsAndANewOneIsReadAsWritten) {
  struct TCase {
    const char* what;
    std::string block;
    int32_t begin, end, lastAudio;
  };
  TSongGenerationSettings newer{};
  newer.SetChorusBeginBar(5);
  newer.SetChorusEndBar(40);
  newer.SetLastAccompAudioTrack(12);
  // The old layout: begin 5 as int32 at 2, end 40 as int32 at 6.
  std::string old(kSongGenerationSettingsSize, '\0');
  old[1] = 1;
  old[2] = 5;
  old[6] = 40;
  old[11] = 1;
  const TCase cases[] = {
      {"old layout", old, 5, 40, 0},
      {"new layout", Block(newer), 5, 40, 12},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(LoadBytes(Header(1, 480) + SongChunk(Sub(6, c.block))));
    EXPECT_EQ(SongGenerationSettings.ChorusBeginBar(), c.begin);
    EXPECT_EQ(SongGenerationSettings.ChorusEndBar(), c.end);
    EXPECT_EQ(SongGenerationSettings.LastAccompAudioTrack(), c.lastAudio);
  }
  // The old block's switches stay where they were.
  ASSERT_TRUE(LoadBytes(Header(1, 480) + SongChunk(Sub(6, old))));
  EXPECT_TRUE(SongGenerationSettings.Switch(SongGen::SongHasEnding));
  EXPECT_TRUE(SongGenerationSettings.Switch(SongGen::AllowVivobeatsForSong));
}

TEST_F(SeqGenerationSettings, SavingAndOpeningKeepsTheWholeBlock) {
  SetSongGenerationDefaults();
  SongGenerationSettings.SetChorusBeginBar(9);
  SongGenerationSettings.SetChorusEndBar(70000);  // past a word: kept as 65,535
  SongGenerationSettings.SetLastAccompAudioTrack(17);
  for (int off : {SongGen::AllowVivopartsForSong, SongGen::AllowVivobeatsForSong, SongGen::SilentCountIn,
                  SongGen::SimpleDrumsForSong, SongGen::IgnoreSlashRoots})
    SongGenerationSettings.SetSwitch(off, true);
  const std::string saved = Block(SongGenerationSettings);
  EXPECT_EQ(SongGenerationSettings.ChorusEndBar(), 65535);
  const std::string path = Path("gen.SEQ");
  ASSERT_TRUE(SaveSEQFile(path, false));
  SetSongGenerationDefaults();
  std::string name = path;
  ASSERT_TRUE(LoadSEQFile(name, false, false));
  EXPECT_EQ(Block(SongGenerationSettings), saved);
}

TEST(SongGenerationDefaults, HoldTheStartUpValues) {
  SetSongGenerationDefaults();
  const TSongGenerationSettings& s = SongGenerationSettings;
  EXPECT_EQ(s.Bytes[1], 1);
  EXPECT_EQ(s.ChorusBeginBar(), 3);
  EXPECT_EQ(s.ChorusEndBar(), 34);
  EXPECT_EQ(s.LastAccompAudioTrack(), 0);
  EXPECT_EQ(s.Bytes[16], 1);
  for (int i = 10; i <= 20; ++i)
    if (i != 16) EXPECT_EQ(s.Bytes[i], 0) << i;
}

}  // namespace
}  // namespace vx::test
