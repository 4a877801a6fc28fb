/*
 * Runs the INI profile functions against real files on disk. Tests seed a file with exact bytes,
 * or leave it missing, then compare what the read calls return or the file's full contents after
 * writes. The expected strings therefore pin line endings, blank lines and key spelling as well as
 * values.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/test_home.h"

namespace vx {
namespace {

class Profile : public ::testing::Test {
 protected:
  // Only the path is prepared here; the file itself is not created, which the missing-file test
  // relies on.
  void SetUp() override {
    dir = test::MakeTempDir("profile");
    file = dir + "test.ini";
  }
  std::string dir, file;
};

TEST_F(Profile, ReadsWithTheWindowsMatchingRules) {
  test::WriteFileBytes(file,
                       "; a comment\r\n"
                       "[Main]\r\n"
                       "  Name = Value with blanks  \r\n"
                       "Quoted=\"  kept  \"\r\n"
                       "Single='x'\r\n"
                       ";Hidden=1\r\n"
                       "Dup=first\r\n"
                       "Dup=second\n"
                       "[ Other ]\n"
                       "Key=other\n"
                       "[MAIN]\n"
                       "Late=ignored\n");
  // Only the first section that matches without regard to case is searched, so Late under the
  // second [MAIN] gives the default, and the first Dup wins.
  struct {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"main", "NAME", "Value with blanks"}, {"Main", "quoted", "  kept  "}, {"Main", "Single", "x"},
      {"Main", "Dup", "first"},              {"other", "key", "other"},     {"Main", "Hidden", "dflt"},
      {"Main", ";Hidden", "dflt"},           {"Main", "Late", "dflt"},      {"Missing", "Key", "dflt"},
  };
  // The default is passed with two trailing blanks but expected as "dflt": trailing blanks are
  // trimmed from defaults too.
  for (const auto& c : cases)
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt  ", file), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(GetPrivateProfileString("Main", "Name", "d", dir + "nofile.ini"), "d");
  EXPECT_EQ(GetPrivateProfileSectionNames(file), (std::vector<std::string>{"Main", "Other"}));
  EXPECT_EQ(GetPrivateProfileSection("other", file), (std::vector<std::string>{"Key=other"}));
}

TEST_F(Profile, IntegersStopAtTheFirstNonDigit) {
  // A key that is present but has no digits gives 0; the default 99 is returned only for a missing
  // key.
  test::WriteFileBytes(file, "[S]\nA=12abc\nB=abc\nC= -5\nD=\nE=+7\n");
  struct {
    const char* key;
    int32_t expected;
  } cases[] = {{"A", 12}, {"B", 0}, {"C", -5}, {"D", 0}, {"E", 7}, {"Missing", 99}};
  for (const auto& c : cases) EXPECT_EQ(GetPrivateProfileInt("S", c.key, 99, file), c.expected) << c.key;
}

TEST_F(Profile, WritingKeepsTheRestOfTheFile) {
  test::WriteFileBytes(file, "; head\r\n[A]\r\nx=1\r\n; note\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
  ASSERT_TRUE(WritePrivateProfileString("a", "X", "10", file));     // replaced in place
  ASSERT_TRUE(WritePrivateProfileString("A", "new", "n", file));    // appended to its section
  ASSERT_TRUE(WritePrivateProfileString("C", "c", "c1", file));     // new section at the end
  ASSERT_TRUE(WritePrivateProfileString("B", "z", nullptr, file));  // key removed
  // The replaced key takes the caller's spelling (x becomes X) while the header stays [A]. The new
  // key goes after y=2, before the blank line that ends the section, and [C] gets a blank line
  // ahead of it.
  EXPECT_EQ(test::ReadFileBytes(file),
            "; head\r\n[A]\r\nX=10\r\n; note\r\ny=2\r\nnew=n\r\n\r\n[B]\r\n\r\n[C]\r\nc=c1\r\n");
  ASSERT_TRUE(WritePrivateProfileString("B", nullptr, nullptr, file));  // section removed
  EXPECT_EQ(GetPrivateProfileSectionNames(file), (std::vector<std::string>{"A", "C"}));
  ASSERT_TRUE(WritePrivateProfileSection("a", {"p=1", "q=2"}, file));
  EXPECT_EQ(GetPrivateProfileSection("A", file), (std::vector<std::string>{"p=1", "q=2"}));
  EXPECT_EQ(GetPrivateProfileString("C", "c", "", file), "c1");
}

TEST_F(Profile, WritingCreatesAMissingFile) {
  ASSERT_TRUE(WritePrivateProfileString("New", "Key", "v", file));
  // With nothing before it, the new section gets no leading blank line.
  EXPECT_EQ(test::ReadFileBytes(file), "[New]\r\nKey=v\r\n");
}

}  // namespace
}  // namespace vx
