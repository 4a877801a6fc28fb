/*
 * Checks that button property text is read into tables of priority and width, and that the text
 * file and the button images are looked up in the right folder. The parsing tests feed lines of
 * key, priority and width into a TButtonProperties and read back single slots, as a key leads to a
 * group and an index in it. The lookup test builds a temporary folder tree and adds files one by
 * one, so that a newly added file has to win over those before it.
 */
#include "mainwindow/button_properties.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vx {
namespace {

namespace fs = std::filesystem;

int G(TToolGroup g) { return static_cast<int>(g); }

TEST(ButtonProperties, LinesSetPriorityAndWidthByKey) {
  TButtonProperties p;
  SetButtonPropertyDefaults(p);
  EXPECT_EQ(p.Priority[G(TToolGroup::Views)][7], 27);
  EXPECT_EQ(p.Width[G(TToolGroup::Views)][12], 45);
  ParseButtonProperties(
      "tools_copy,5,38\r\n"
      "views_video,3,50\n"
      "help_guide, 12 , 44\n"
      "markers_prev,9,30,markers_next,10,31\n"  // two keys on one line, in table order
      "no key here,1,2\n",
      p);
  EXPECT_EQ(p.Priority[G(TToolGroup::Tools)][4], 5);
  EXPECT_EQ(p.Width[G(TToolGroup::Tools)][4], 38);
  EXPECT_EQ(p.Priority[G(TToolGroup::Views)][7], 3) << "the file overrides a default";
  EXPECT_EQ(p.Width[G(TToolGroup::Views)][7], 50);
  EXPECT_EQ(p.Priority[G(TToolGroup::Help)][4], 12);
  EXPECT_EQ(p.Width[G(TToolGroup::Help)][4], 44);
  EXPECT_EQ(p.Priority[G(TToolGroup::Markers)][4], 9);
  EXPECT_EQ(p.Width[G(TToolGroup::Markers)][5], 31);
  // The line with the unknown key has whole numbers; it is passed over without being listed,
  // unlike a known key with bad numbers.
  EXPECT_TRUE(p.SkippedLines.empty());
}

// A line whose numbers are not whole numbers is skipped and named once; the
// lines around it still count.
TEST(ButtonProperties, MalformedNumbersSkipTheEntry) {
  // No defaults are loaded, so a skipped entry shows the values of a fresh struct: priority 1 and
  // width 0.
  TButtonProperties p;
  ParseButtonProperties(
      "tools_cut,4.5,38\n"
      "tools_paste,-1,38\n"
      "file_new,7,\n"
      "file_open,9,99999999999\n"
      "file_save,6,40\n",
      p);
  EXPECT_EQ(p.Priority[G(TToolGroup::Tools)][5], 1);
  // An entry is taken whole or not at all: the width 38 is valid, yet the priority -1 keeps it
  // out.
  EXPECT_EQ(p.Width[G(TToolGroup::Tools)][6], 0);
  EXPECT_EQ(p.Priority[G(TToolGroup::File)][1], 1);
  EXPECT_EQ(p.Priority[G(TToolGroup::File)][3], 6);
  EXPECT_EQ(p.Width[G(TToolGroup::File)][3], 40);
  ASSERT_EQ(p.SkippedLines.size(), 4u);
  EXPECT_EQ(p.SkippedLines[0], "tools_cut,4.5,38");
}

TEST(ButtonProperties, FilesAreFoundInTheProgramFolderFirst) {
  // The process id keeps test programs that run at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("vx_skin_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const std::string prog = (root / "prog").string() + "/", res = (root / "res").string() + "/";
  fs::create_directories(prog + "data/images");
  fs::create_directories(prog + "data/imagesA");
  fs::create_directories(res + "data/images");
  auto touch = [](const std::string& p) { std::ofstream(p) << "x"; };

  EXPECT_EQ(ButtonPropertiesPath(prog, res), "");
  touch(res + "data/button-properties2.txt");
  EXPECT_EQ(ButtonPropertiesPath(prog, res), res + "data/button-properties2.txt");
  touch(prog + "data/button-properties2.txt");
  EXPECT_EQ(ButtonPropertiesPath(prog, res), prog + "data/button-properties2.txt");
  touch(prog + "data/Custom-button-properties2.txt");
  EXPECT_EQ(ButtonPropertiesPath(prog, res), prog + "data/Custom-button-properties2.txt");

  // The properties lookup gives an empty string when nothing is found; the image lookup still
  // gives a path in the program folder.
  EXPECT_EQ(ButtonImagePath("File_Open.bmp", 1, prog, res), prog + "data/images/File_Open.bmp") << "nowhere";
  touch(res + "data/images/File_Open.bmp");
  EXPECT_EQ(ButtonImagePath("File_Open.bmp", 1, prog, res), res + "data/images/File_Open.bmp");
  touch(prog + "data/images/File_Open.bmp");
  EXPECT_EQ(ButtonImagePath("File_Open.bmp", 1, prog, res), prog + "data/images/File_Open.bmp");
  // With 1 as the second argument imagesA goes before images; with 0 the file there is passed
  // over.
  touch(prog + "data/imagesA/File_Open.bmp");
  EXPECT_EQ(ButtonImagePath("File_Open.bmp", 1, prog, res), prog + "data/imagesA/File_Open.bmp");
  EXPECT_EQ(ButtonImagePath("File_Open.bmp", 0, prog, res), prog + "data/images/File_Open.bmp");
  fs::remove_all(root);
}

}  // namespace
}  // namespace vx
