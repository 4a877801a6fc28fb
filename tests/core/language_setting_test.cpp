/*
 * Follows the language choice from Language.Ini to the texts on screen. The name in the file sets
 * LanguageCode, the code gives a letter and so a module file name, and a module that loads is put
 * in LanguageDLL, where PS looks before it turns to the built-in English. The tests write real
 * files into the settings and program folders, so the fixture removes them and frees the module
 * before and after each test. The last test works on the module parser directly.
 */
#include "core/language_setting.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/message_catalogue.h"
#include "platform/language_module.h"
#include "platform/paths.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class LanguageSetting : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    // The module is freed as well as its file removed, because a loaded module would go on
    // answering PS without the file.
    FreeLanguageModule();
    LanguageCode = 0;
    std::remove((SettingsFolderPath() + "Language.Ini").c_str());
    // A leftover module for one of these letters would break the checks that expect LanguageDLL to
    // stay null.
    for (char letter : {'G', 'J', 'R'})
      std::remove((ProgramFolderPath() + "VXW" + letter + ".lng").c_str());
  }
  static void WriteIni(const std::string& text) {
    test::WriteFileBytes(SettingsFolderPath() + "Language.Ini", text);
  }
  static void WriteModule(char letter, const std::string& text) {
    test::WriteFileBytes(ProgramFolderPath() + "VXW" + letter + ".lng", text);
  }
};

TEST_F(LanguageSetting, NamesLettersAndFileNames) {
  EXPECT_EQ(LanguageName(0), "English");
  EXPECT_EQ(LanguageName(7), "German");
  EXPECT_EQ(LanguageName(13), "M");
  EXPECT_FALSE(LanguageHasName(13));
  // Letters run with the codes: 1 is 'A' and 10 is 'J', so 7 gives 'G' and the file VXWG.lng. Code
  // 13 has no name and shows its letter 'M' instead.
  EXPECT_EQ(LanguageLetter(1), 'A');
  EXPECT_EQ(LanguageLetter(10), 'J');
  EXPECT_EQ(LanguageModuleFileName(7), "VXWG.lng");
}

TEST_F(LanguageSetting, LoadsTheChosenModuleAndFallsBackToOwnTexts) {
  // The NUL is added as a separate character, since a string built from one literal would end at
  // it.
  WriteIni(std::string("language=German") + '\0' + "\r\n");
  WriteModule('G', "474\tUnbenannt\n");
  LoadLanguageSetting();
  EXPECT_EQ(LanguageCode, 7);
  ASSERT_NE(LanguageDLL, nullptr);
  EXPECT_EQ(PS(474), "Unbenannt");
  EXPECT_EQ(PS(271), "Cancel");
  FreeLanguageModule();
  EXPECT_EQ(LanguageDLL, nullptr);
  EXPECT_EQ(PS(474), "Untitled");
}

TEST_F(LanguageSetting, NameMatchingCases) {
  const struct {
    const char* ini;
    uint8_t code;
  } cases[] = {
      {"LANGUAGE=German\n", 7},                       // without the NUL another editor drops
      {"Language=  Japanese \t\n", 10},               // blanks and controls trimmed
      {"Language=german\n", 0},                       // the name comparison is exact
      {"Language=M\n", 0},                            // letter-only codes are not found again
      {"Language=Russian\nLanguage=German\n", 7},     // the last matching line wins
      {"Language=German\nLanguage=Klingon\n", 7},     // an unknown name changes nothing
      {"Lang=German\n", 0},
      {"", 0},
  };
  // The passes run in one test without a clean-up between them. The lower-case "german" must give
  // 0 straight after a pass that set 10, so a load may not keep the code of the one before.
  for (const auto& c : cases) {
    WriteIni(c.ini);
    LoadLanguageSetting();
    EXPECT_EQ(LanguageCode, c.code) << c.ini;
    EXPECT_EQ(LanguageDLL, nullptr) << "no module file exists";
  }
}

// The dialog's line: the name with its NUL and a line end; read back at the next start.
TEST_F(LanguageSetting, WrittenChoiceIsReadAtTheNextStart) {
  ASSERT_TRUE(WriteLanguageSetting(7));
  EXPECT_EQ(test::ReadFileBytes(SettingsFolderPath() + "Language.Ini"), std::string("Language=German") + '\0' + "\n");
  WriteModule('G', "474\tUnbenannt\n");
  LoadLanguageSetting();
  EXPECT_EQ(LanguageCode, 7);
  EXPECT_NE(LanguageDLL, nullptr);
  // The German module file is still in place here, yet choosing English must leave no module
  // loaded.
  ASSERT_TRUE(WriteLanguageSetting(0));
  LoadLanguageSetting();
  EXPECT_EQ(LanguageCode, 0);
  EXPECT_EQ(LanguageDLL, nullptr);
}

TEST_F(LanguageSetting, MissingFilesAndBadModulesLeaveEnglish) {
  LoadLanguageSetting();  // no Language.Ini
  EXPECT_EQ(LanguageCode, 0);
  EXPECT_EQ(LanguageDLL, nullptr);

  WriteIni("Language=Russian\n");
  WriteModule('R', "not a catalogue\n");
  LoadLanguageSetting();
  // The chosen code stands even when its module cannot be used; the texts alone fall back to
  // English.
  EXPECT_EQ(LanguageCode, 18);
  EXPECT_EQ(LanguageDLL, nullptr);
  EXPECT_EQ(PS(474), "Untitled");

  WriteIni("Language=English\n");
  // This time the Russian module is well formed, so the null pointer below comes from the choice
  // of English and not from a bad file.
  WriteModule('R', "474\tX\n");
  LoadLanguageSetting();
  EXPECT_EQ(LanguageCode, 0);
  EXPECT_EQ(LanguageDLL, nullptr);
}

TEST(LanguageModule, ParsesEscapesCommentsAndBadLines) {
  // Ids 10, 11 and 13 are kept, which gives the count of 3. Id 0, 70000 (beyond 16 bits), the
  // non-numeric "x" and the line without a tab are skipped, and the last line counts without a
  // line end.
  auto m = TLanguageModule::FromText(
      "# comment\r\n10\ta\\tb\\nc\\\\d\r\n11\t\n0\tzero\n70000\tbig\nx\ty\n12 no tab\n13\tlast");
  ASSERT_TRUE(m);
  std::string t;
  EXPECT_TRUE(m->Lookup(10, t));
  EXPECT_EQ(t, "a\tb\nc\\d");
  // An empty text is still found, so the caller has to tell it from a missing one by the return
  // value.
  EXPECT_TRUE(m->Lookup(11, t));
  EXPECT_EQ(t, "");
  EXPECT_TRUE(m->Lookup(13, t));
  EXPECT_EQ(t, "last");
  EXPECT_FALSE(m->Lookup(0, t));
  EXPECT_FALSE(m->Lookup(12, t));
  EXPECT_EQ(m->Count(), 3u);
  // Text without a single usable line gives no module at all, not an empty one.
  EXPECT_FALSE(TLanguageModule::FromText("# nothing\n"));

  std::string error;
  EXPECT_FALSE(TLanguageModule::LoadFromFile(test::TestHome() + "missing.lng", &error));
  EXPECT_NE(error.find("missing.lng"), std::string::npos);
}

}  // namespace
}  // namespace vx
