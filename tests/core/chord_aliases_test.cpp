/*
 * Loads the chord alias table and checks what lands in each slot. Built-in pairs come first, then
 * the pairs from an optional text file in the program folder, so file entries start at index 25.
 * The table, the diagnostic modes and the code page are globals shared by the tests, and the
 * fixture resets the modes and the code page and deletes the file.
 */
#include "core/chord_aliases.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/message_catalogue.h"
#include "platform/paths.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

const int kBuiltIn = 25;

class ChordAliasFile : public ::testing::Test {
 protected:
  // A file left by an earlier run would add entries after the built-in ones.
  void SetUp() override { std::remove(Path().c_str()); }
  void TearDown() override {
    std::remove(Path().c_str());
    TranslatorMode = MarkerMode = false;
    SystemCodePage = 1252;
  }
  static std::string Path() { return ProgramFolderPath() + "KVSHORTC.TXT"; }
};

TEST_F(ChordAliasFile, BuiltInEntriesComeFromTheCatalogue) {
  LoadChordAliases();
  EXPECT_EQ(ChordAliases.Count, kBuiltIn);
  EXPECT_EQ(ChordAliases.Typed[0], "sus2");
  EXPECT_EQ(ChordAliases.Meaning[0], "2");
  EXPECT_EQ(ChordAliases.Typed[12], "h");
  EXPECT_EQ(ChordAliases.Meaning[12], "m7b5");
  EXPECT_EQ(ChordAliases.Typed[24], "o");
  EXPECT_EQ(ChordAliases.Meaning[24], "dim");
  EXPECT_EQ(ChordAliases.Typed[25], "");
}

TEST_F(ChordAliasFile, DiagnosticModesDoNotReachTheEntries) {
  TranslatorMode = MarkerMode = true;
  LoadChordAliases();
  EXPECT_EQ(ChordAliases.Count, kBuiltIn);
  EXPECT_EQ(ChordAliases.Typed[14], "J");
  EXPECT_EQ(ChordAliases.Meaning[14], "MAJ7");
  EXPECT_TRUE(TranslatorMode);
  EXPECT_TRUE(MarkerMode);
}

// Five of the eight lines give an entry: the semicolon line, "new@old" and the line without an at
// sign give none. The split is at the first at sign, so "c@d@e" means "d@e"; either side may be
// empty, and each is cut to 12 bytes.
TEST_F(ChordAliasFile, FileLinesFollowTheLineRules) {
  const std::string text =
      "Maj@MAJ7\r\n;Maj@MAJ7\nnew@old\nno at sign\n@dim\nx@\n"
      "averyverylongtyped@averyverylongmeaning\nc@d@e\n";
  test::WriteFileBytes(Path(), text);
  EXPECT_EQ(FileSizeByName(Path()), static_cast<int64_t>(text.size()));
  LoadChordAliases();
  ASSERT_EQ(ChordAliases.Count, kBuiltIn + 5);
  const struct {
    const char* typed;
    const char* meaning;
  } expected[] = {{"Maj", "MAJ7"}, {"", "dim"}, {"x", ""}, {"averyverylon", "averyverylon"}, {"c", "d@e"}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ChordAliases.Typed[kBuiltIn + i], expected[i].typed);
    EXPECT_EQ(ChordAliases.Meaning[kBuiltIn + i], expected[i].meaning);
  }
}

TEST_F(ChordAliasFile, AnsiFileAndPairsAreNotSplit) {
  test::WriteFileBytes(Path(), "\xE9@dim\n");  // a Windows file: "é" in code page 1252
  LoadChordAliases();
  EXPECT_EQ(ChordAliases.Typed[kBuiltIn], "\xE9");

  SystemCodePage = 932;
  ChordAliases = TChordAliasTable();
  // In code page 932 the bytes E3 81 form one character; 11 + 2 exceeds 12, so it is dropped whole
  // rather than halved.
  AddChordAliasLine("aaaaaaaaaaa\xE3\x81\x82@x");  // 11 bytes, then a pair that does not fit
  EXPECT_EQ(ChordAliases.Typed[0], "aaaaaaaaaaa");
}

TEST_F(ChordAliasFile, TheLastSlotTakesEveryPairAfterThe199th) {
  std::string text;
  for (int i = 0; i < 190; ++i) text += "t" + std::to_string(i) + "@m\n";
  test::WriteFileBytes(Path(), text);
  LoadChordAliases();
  // 25 built-in entries put t173 at index 25 + 173 = 198. From t174 on, each pair overwrites slot
  // 199 and the count stays at 199, leaving t189 there.
  EXPECT_EQ(ChordAliases.Count, 199);
  EXPECT_EQ(ChordAliases.Typed[198], "t173");
  EXPECT_EQ(ChordAliases.Typed[199], "t189");
}

TEST_F(ChordAliasFile, FileSizes) {
  EXPECT_EQ(FileSizeByName(""), 0);
  EXPECT_EQ(FileSizeByName(Path()), 0);
  EXPECT_EQ(FileSizeByName(ProgramFolderPath()), 0);  // a folder is not a file
  test::WriteFileBytes(Path(), "");
  EXPECT_FALSE(FileNotEmpty(Path()));
  LoadChordAliases();
  EXPECT_EQ(ChordAliases.Count, kBuiltIn);
}

}  // namespace
}  // namespace vx
