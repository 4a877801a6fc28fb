// The window-free pieces of a Selfpart save: take names, alignment to the
// chorus, the folder chooser's refusals and the settings lines.
#include "editing/audio_tools/selfpart_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_home.h"

namespace vx::test {
namespace {

TEST(SelfpartFiles, TakesAreNumberedFromZero) {
  const std::string dir = MakeTempDir("takes");
  EXPECT_EQ(MakeNumberedFileName(dir + "Test.WAV"), dir + "Test_0.WAV");
  std::ofstream(dir + "Test_0.WAV") << "x";
  std::ofstream(dir + "Test_1.WAV") << "x";
  EXPECT_EQ(MakeNumberedFileName(dir + "Test.WAV"), dir + "Test_2.WAV");
  EXPECT_EQ(MakeNumberedFileName(dir + "Long.wave"), dir + "Long_0.wav");  // three characters of the extension
}

TEST(SelfpartFiles, TakeBeginsTwoBarsBeforeTheChorus) {
  struct TCase {
    int32_t from, chorus, pad, cut;
  } cases[] = {
      {9, 9, 2, 0},   // at the chorus
      {12, 9, 2, 0},  // after it
      {8, 9, 1, 0},   // the bar before: one bar of silence
      {7, 9, 0, 0},   // two bars before: as it is
      {6, 9, 0, 1},   // three bars before: one bar goes
      {1, 9, 0, 6},
  };
  for (const TCase& c : cases) {
    int32_t pad = -1, cut = -1;
    SelfpartAlignment(c.from, c.chorus, pad, cut);
    EXPECT_EQ(pad, c.pad) << c.from << " " << c.chorus;
    EXPECT_EQ(cut, c.cut) << c.from << " " << c.chorus;
  }
}

TEST(SelfpartFiles, FolderChoicesAndNames) {
  const std::string sp = "/v/Vivoparts/Selfparts/";
  EXPECT_EQ(SelfpartFolderRefusal("/v/Elsewhere/Test", sp), 6100);
  EXPECT_EQ(SelfpartFolderRefusal("/v/Vivoparts/Selfparts", sp), 6101);
  EXPECT_EQ(SelfpartFolderRefusal("/v/vivoparts/SELFPARTS/", sp), 6101);
  EXPECT_EQ(SelfpartFolderRefusal("/v/Vivoparts/Selfparts/Test", sp), 0);
  EXPECT_EQ(SelfpartNameOfFolder("/v/Vivoparts/Selfparts/Test/"), "Test");
  EXPECT_EQ(SelfpartNameOfFolder("/v/Other/Test/"), "");
  EXPECT_EQ(SelfpartSettingsLines(95.6, false, true, true),
            (std::vector<std::string>{"Tempo=96", "Drums=false", "ThisIsWaltz=true", "Feel=Even", "Ending=true"}));
}

}  // namespace
}  // namespace vx::test
