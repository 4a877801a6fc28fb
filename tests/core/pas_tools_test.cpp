/*
 * Checks small helpers for colours, folder listings and file copies. The file tests build their
 * own temporary folder and compare exact names and bytes, so an unexpected extra file fails them
 * too.
 */
#include "core/pas_tools.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_home.h"

namespace vx {
namespace {

TEST(PasTools, ColourShadesAndBlends) {
  // Colours are 0xBBGGRR. Shading white by 0.8 scales green and red to 255 * 0.8 = 204 (0xCC) and
  // leaves blue at 255; in the blend, 0x80 + 0x80 = 256 is capped at 0xFF.
  struct Case {
    const char* what;
    TColor got, want;
  } cases[] = {
      {"white at 0.8 leans to blue", ShadeColor(0xFFFFFF, 0.8f), 0xFFCCCC},
      {"black at 1.5 is mid grey, 127.5 to even", ShadeColor(0x000000, 1.5f), 0x808080},
      {"factor clamped to 2: white", ShadeColor(0x123456, 3.0f), 0xFFFFFF},
      {"factor 1 keeps the colour", ShadeColor(0x123456, 1.0f), 0x123456},
      {"blend capped at 255, top byte of A", BlendColors(0x01FF8000, 0x00FF8000, 1.0f, 1.0f), 0x01FFFF00},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(PasTools, ListFolderFilesBySuffixHiddenAndFolders) {
  const std::string dir = test::MakeTempDir("pastools");
  for (const char* n : {"Intro.WAV", "cover.bmp", "notes.txt", ".take.wav"}) test::WriteFileBytes(dir + n, "x");
  std::filesystem::create_directory(dir + "sub");
  using V = std::vector<std::string>;
  EXPECT_EQ(ListFolderFiles(dir, ".wav,.bmp", false, false), (V{"Intro.WAV", "cover.bmp"}));
  // Suffixes match without regard to case. The last flag adds hidden names, and the result is in
  // byte order, capitals before small letters.
  EXPECT_EQ(ListFolderFiles(dir, ".WAV .bmp", false, true), (V{".take.wav", "Intro.WAV", "cover.bmp"}));
  EXPECT_EQ(ListFolderFiles(dir, ".", false, false), (V{"Intro.WAV", "cover.bmp", "notes.txt"}));
  EXPECT_EQ(ListFolderFiles(dir, "", true, false), (V{"Intro.WAV", "cover.bmp", "notes.txt", "sub/"}));
  // A "/" among the suffixes asks for folders even though the folder flag is off.
  EXPECT_EQ(ListFolderFiles(dir, ".txt,/", false, false), (V{"notes.txt", "sub/"}));
  EXPECT_TRUE(ListFolderFiles(dir + "missing/", "", true, true).empty());
}

TEST(PasTools, CopyFileToReplacesOrRefusesAndKeepsTheTargetOnFailure) {
  const std::string dir = test::MakeTempDir("pascopy");
  test::WriteFileBytes(dir + "a", "new bytes");
  test::WriteFileBytes(dir + "b", "old");
  // With true, an existing target is refused.
  EXPECT_FALSE(CopyFileTo(dir + "a", dir + "b", true));
  EXPECT_EQ(test::ReadFileBytes(dir + "b"), "old");
  EXPECT_TRUE(CopyFileTo(dir + "a", dir + "b", false));
  EXPECT_EQ(test::ReadFileBytes(dir + "b"), "new bytes");
  EXPECT_FALSE(CopyFileTo(dir + "none", dir + "b", false));
  EXPECT_EQ(test::ReadFileBytes(dir + "b"), "new bytes");
  EXPECT_FALSE(CopyFileTo(dir + "a", dir + "no/such/folder/c", false));
  // Nothing half-made is left beside the target.
  size_t files = 0;
  // The bool adds 0 or 1 per entry, so only "a" and "b" may remain.
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);
}

}  // namespace
}  // namespace vx
