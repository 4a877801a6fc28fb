// The accompaniment program's soloist and harmony tables.
#include <gtest/gtest.h>

#include "accompaniment/generator_bridge.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "songfiles/accomp_tables.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

std::string SoloistTable(const std::vector<std::pair<std::string, std::string>>& records) {
  std::string bytes(3000 * 248, '\0');
  for (size_t i = 0; i < records.size(); ++i) {
    bytes.replace(i * 248, records[i].first.size(), records[i].first);
    bytes.replace(i * 248 + 130, records[i].second.size(), records[i].second);
  }
  return bytes;
}

TEST(AccompTables, SoloistNames) {
  const std::string dir = test::MakeTempDir("sol");
  test::WriteFileBytes(dir + "DEFAULT.SOL", SoloistTable({{"Tenor Sax^^ Jazz", "TENOR.SOL"},
                                                          {"Tenor%%Sax^^", "X.SOL"},
                                                          {"No marks here", "ALTOPOP.SOL"}}));
  LanguageCode = 0;
  ResetAccompanimentTables();
  GetSoloistName(dir, 0, true);
  EXPECT_EQ(SoloistFolderName(0, true), "Tenor Sax/");
  EXPECT_EQ(GetSoloistNameA(dir, 0, false), "Tenor Sax");
  EXPECT_EQ(SoloistFolderName(1, true), "Tenor Sax/");
  EXPECT_EQ(SoloistFolderName(1, false), "Tenor/");
  EXPECT_EQ(SoloistFolderName(2, true), "ALTOPOP/");
  // A missing file keeps the table read before; the name asked for is empty.
  EXPECT_EQ(GetSoloistName(dir + "missing/", 0, true), "");
  EXPECT_EQ(SoloistFolderName(0, true), "Tenor Sax/");
  // A first lookup in a folder without the table does not stand for the
  // table: the next lookup in the right folder reads it.
  ResetAccompanimentTables();
  EXPECT_EQ(GetSoloistName(dir + "missing/", 0, false), "");
  EXPECT_EQ(GetSoloistNameA(dir, 0, false), "Tenor Sax");
}

TEST(AccompTables, LanguageLetterNamesTheFile) {
  EXPECT_EQ(SoloistTableName(3), "DEFAULTC.SOL");
  EXPECT_EQ(HarmonyTableName(0), "DEFAULT.HAR");
  const std::string dir = test::MakeTempDir("solc");
  std::string table = SoloistTable({{"Flute^^", "F.SOL"}});
  table.replace(100, std::string("Flöte").size(), "Flöte");
  test::WriteFileBytes(dir + "DEFAULTC.SOL", table);
  LanguageCode = 3;
  ResetAccompanimentTables();
  EXPECT_EQ(GetSoloistName(dir, 0, true), "Flöte");
  EXPECT_EQ(GetSoloistNameA(dir, 0, false), "Flöte");  // other languages: the display name
  LanguageCode = 0;
}

// The tables the build lays out in the generator's folder.
TEST(AccompTables, TheGeneratorFolderTables) {
  GenBridge.HNFolder = std::string(VX_BUILD_DIR) + "/HN/";
  LanguageCode = 0;
  ResetAccompanimentTables();
  EXPECT_EQ(GetHarmonyName(0), PS(5175));
  EXPECT_EQ(GetHarmonyName(1), "Duet");
  EXPECT_EQ(GetSoloistName(GenBridge.HNFolder, 1, true), "Tenor Sax Jazz");
  EXPECT_EQ(GetSoloistNameA(GenBridge.HNFolder, 1, false), "Tenor Sax");
  GenBridge.HNFolder.clear();
}

}  // namespace
}  // namespace vx
