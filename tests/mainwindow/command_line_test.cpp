#include "mainwindow/command_line.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(CommandLine, ParametersBecomeFileNameAndOptions) {
  struct Case {
    std::vector<std::string> params;
    std::string file;
    bool play;
    bool noTips;
    std::vector<std::string> unknown = {};
  } cases[] = {
      {{}, "", false, false},
      {{"song.seq"}, "/music/song.seq", false, false},
      // A name with a blank that arrives split is rebuilt with one blank.
      {{"My", "Song.SEQ"}, "/music/My Song.SEQ", false, false},
      {{"-pLaY", "tune"}, "/music/tune", true, false},
      {{"/Play"}, "", true, true},
      {{"/PLAY"}, "", true, false},
      {{"/Open", "/abs/x.mid"}, "/abs/x.mid", false, true},
      // An option the program does not know is kept to be reported.
      {{"-other", "a"}, "/music/a", false, false, {"-other"}},
      {{"-song.mid"}, "", false, false, {"-song.mid"}},
      {{"/play"}, "", true, false},  // the tip test looks for "/Play" exactly
  };
  for (const Case& c : cases) {
    TCommandLine cl = ParseCommandLine(c.params, "/music");
    EXPECT_EQ(cl.FileName, c.file);
    EXPECT_EQ(cl.Play, c.play) << c.file;
    EXPECT_EQ(cl.SuppressTips, c.noTips) << c.file;
    EXPECT_EQ(cl.UnknownOptions, c.unknown) << c.file;
  }
}

TEST(CommandLine, NameWithoutExtensionGetsSeq) {
  EXPECT_EQ(WithDefaultSongExtension("/m/tune"), "/m/tune.SEQ");
  EXPECT_EQ(WithDefaultSongExtension("/m/tune.mid"), "/m/tune.mid");
  EXPECT_EQ(WithDefaultSongExtension("/m.d/tune"), "/m.d/tune.SEQ");
  EXPECT_EQ(WithDefaultSongExtension(""), "");
}

}  // namespace
}  // namespace vx
