// The window-free pieces of a Selfpart save: take names, the folder
// chooser's refusals and the settings lines.
#include "editing/audio_tools/selfpart_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_home.h"

namespace vx::test {
namespace {

// The number goes between the stem and the extension. With no take on disk the first is _0, and
// with _0 and _1 present the next is _2.
TEST(SelfpartFiles, TakesAreNumberedFromZero) {
  const std::string dir = MakeTempDir("takes");
  EXPECT_EQ(MakeNumberedFileName(dir + "Test.WAV"), dir + "Test_0.WAV");
  std::ofstream(dir + "Test_0.WAV") << "x";
  std::ofstream(dir + "Test_1.WAV") << "x";
  EXPECT_EQ(MakeNumberedFileName(dir + "Test.WAV"), dir + "Test_2.WAV");
  EXPECT_EQ(MakeNumberedFileName(dir + "Long.wave"), dir + "Long_0.wav");  // three characters of the extension
}

// A refusal code of 0 means the folder is accepted: 6100 is for a folder outside the Selfparts
// folder, 6101 for that folder itself.
TEST(SelfpartFiles, FolderChoicesAndNames) {
  const std::string sp = "/v/Vivoparts/Selfparts/";
  EXPECT_EQ(SelfpartFolderRefusal("/v/Elsewhere/Test", sp), 6100);
  EXPECT_EQ(SelfpartFolderRefusal("/v/Vivoparts/Selfparts", sp), 6101);
  // Neither letter case nor a closing slash may hide that this is the Selfparts folder itself.
  EXPECT_EQ(SelfpartFolderRefusal("/v/vivoparts/SELFPARTS/", sp), 6101);
  EXPECT_EQ(SelfpartFolderRefusal("/v/Vivoparts/Selfparts/Test", sp), 0);
  EXPECT_EQ(SelfpartNameOfFolder("/v/Vivoparts/Selfparts/Test/"), "Test");
  EXPECT_EQ(SelfpartNameOfFolder("/v/Other/Test/"), "");
  // The tempo is written as a whole number, so 95.6 gives 96. The order of the lines counts too.
  EXPECT_EQ(SelfpartSettingsLines(95.6, false, true, true),
            (std::vector<std::string>{"Tempo=96", "Drums=false", "ThisIsWaltz=true", "Feel=Even", "Ending=true"}));
}

}  // namespace
}  // namespace vx::test
