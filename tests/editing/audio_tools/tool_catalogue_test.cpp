// The tool catalogue read from "P^" files: the "^" program variant, each
// file numbering its own tools, true/false lines, and the language files.
#include "editing/audio_tools/tool_catalogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/test_home.h"

namespace vx::test {
namespace {

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// load. Binary mode keeps each \r\n as written.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The catalogue is a global that outlives a test, so TearDown empties it for the next one. The
// folder is made anew with each fixture object, so files of one test are not loaded by another.
class ToolCatalogueTest : public ::testing::Test {
 protected:
  std::string dir = MakeTempDir("toolcat") ;
  void TearDown() override { ToolCatalogueVars.ToolCatalogue.clear(); }
};

// A short stem just gains the caret. The ten letters of LONGERNAME lose their last one to it, so
// that name stays 14 characters long with its extension.
TEST_F(ToolCatalogueTest, ProgramVariantWithCaret) {
  struct TCase {
    const char* exe;
    const char* variant;
  } cases[] = {
      {"FXTOOL.EXE", "FXTOOL^.EXE"},
      {"LONGERNAME.EXE", "LONGERNAM^.EXE"},
      {"ABCDEFGHIJKLMNOPQRST.EXE", "ABCDEFGHIJKLMN^.EXE"},  // 20 characters keep 14
      {"GAIN", "GAIN^"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToolVariantName("/p/" + std::string(c.exe)), "/p/" + std::string(c.variant));

  WriteText(dir + "P^Fx.INI", "TOOL=1=Fx\r\nEXENAME=FXTOOL.EXE\r\n");
  LoadToolCatalogue(dir, 0);
  ASSERT_EQ(ToolCatalogueVars.ToolCatalogue.size(), 1u);
  EXPECT_EQ(ToolCatalogueVars.ToolCatalogue[0].ExePath, dir + "FXTOOL.EXE");
  // An empty file will do, since only its presence matters: the same INI now yields the caret
  // name, where the load before gave the plain one.
  WriteText(dir + "FXTOOL^.EXE", "");
  LoadToolCatalogue(dir, 0);
  EXPECT_EQ(ToolCatalogueVars.ToolCatalogue[0].ExePath, dir + "FXTOOL^.EXE");
}

// Tool numbers restart in each file, so a line such as MEMO=1 must find its tool among those of
// its own file. Keys and the "P^" prefix match in either case.
TEST_F(ToolCatalogueTest, EachFileNumbersItsOwnTools) {
  WriteText(dir + "P^A.INI", "TOOL=1=Alpha\r\nTOOL=2=Beta\r\nTOOL=3=\r\n24BIT96K=2=true\r\nEXENAME=/bin/a\r\n");
  WriteText(dir + "p^B.ini",
            "tool=1=Gamma\r\nTOOL=2=Delta\r\nMEMO=1=first of B\r\nMULTITRACKOK=1=FALSE\r\n"
            "MULTITRACKOK=2=maybe\r\nMEMO=9=nobody\r\n");
  WriteText(dir + "Q^C.INI", "TOOL=1=Not a tool file\r\n");
  LoadToolCatalogue(dir, 0);
  // Two tools from each P^ file: TOOL=3 has an empty name and adds none, nor does the Q^ file.
  ASSERT_EQ(ToolCatalogueVars.ToolCatalogue.size(), 4u);
  EXPECT_EQ(ToolCatalogueVars.ToolCatalogue[0].Name, "Alpha");
  EXPECT_TRUE(ToolCatalogueVars.ToolCatalogue[0].Memo.empty());  // the second file's MEMO=1 is its own first tool
  EXPECT_FALSE(ToolCatalogueVars.ToolCatalogue[0].Supports24Bit96K);
  EXPECT_TRUE(ToolCatalogueVars.ToolCatalogue[1].Supports24Bit96K);
  // EXENAME serves a tool declared before it, and an absolute path is kept without the folder in
  // front.
  EXPECT_EQ(ToolCatalogueVars.ToolCatalogue[1].ExePath, "/bin/a");
  EXPECT_EQ(ToolCatalogueVars.ToolCatalogue[2].Name, "Gamma");
  EXPECT_EQ(ToolCatalogueVars.ToolCatalogue[2].Memo, "first of B");
  EXPECT_FALSE(ToolCatalogueVars.ToolCatalogue[2].MultiTrackOK);
  EXPECT_TRUE(ToolCatalogueVars.ToolCatalogue[3].MultiTrackOK);  // "maybe" keeps the default
  // The number is the one in the tool's own file, not its index 3 in the catalogue.
  EXPECT_EQ(ToolCatalogueVars.ToolCatalogue[3].ToolNumber, 2);
  EXPECT_EQ(ToolCatalogueVars.ToolCatalogue[3].ExePath, "");  // no EXENAME in that file
}

TEST_F(ToolCatalogueTest, LanguageFilesReplaceTheEnglishOnes) {
  WriteText(dir + "P^Fx.INI", "TOOL=1=English\r\n");
  LoadToolCatalogue(dir, 10);  // no P^*.INJ: the .INI files
  ASSERT_EQ(ToolCatalogueVars.ToolCatalogue.size(), 1u);
  EXPECT_EQ(ToolCatalogueVars.ToolCatalogue[0].Name, "English");
  WriteText(dir + "P^Fx.INJ", "TOOL=1=Other language\r\n");
  LoadToolCatalogue(dir, 10);
  ASSERT_EQ(ToolCatalogueVars.ToolCatalogue.size(), 1u);
  EXPECT_EQ(ToolCatalogueVars.ToolCatalogue[0].Name, "Other language");
  EXPECT_EQ(ToolCatalogueVars.ToolLanguageCode, 10);
  // The .INJ file is still there, but code 0 reads the .INI again.
  LoadToolCatalogue(dir, 0);
  EXPECT_EQ(ToolCatalogueVars.ToolCatalogue[0].Name, "English");
}

}  // namespace
}  // namespace vx::test
