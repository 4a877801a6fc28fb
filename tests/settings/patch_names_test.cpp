/*
 * Follows instrument names from the text file Patches.INI through its compiled form PATCHES.BIN
 * into PatchNameVars. LoadPatchNameFile compiles the text when the cache is absent, older or
 * damaged and reports the outcome in a message box; LoadPatchNameCache then fills the lists, so
 * the two are called in that order. Some tests write the cache by hand to reach states that the
 * compiler does not produce. The last one covers the list of recent patches, which refers to
 * loaded lists by number.
 */
#include "settings/patch_names.h"

#include <gtest/gtest.h>

#include <string>

#include "core/file_system.h"
#include "core/message_catalogue.h"
#include "settings/ini_variables.h"
#include "settings/track_services.h"
#include "song/shared_globals.h"
#include "tests/settings/settings_test_support.h"

namespace vx {
namespace {

using test::ShownBoxes;

class PatchNames : public ::testing::Test {
 protected:
  test::TSettingsEnvironment Env;
  void SetUp() override {
    Env.SetUp();
    ClearPatchLists();
    Ini.DefaultPatchList = 0;
    Ini.PatchNumberBase = 1;
  }
  void TearDown() override { Env.TearDown(); }

  std::string TextPath() const { return Env.Folder + "Patches.INI"; }
  std::string CachePath() const { return Env.Folder + "PATCHES.BIN"; }
  void WriteText(const std::string& text) { test::WriteFileBytes(TextPath(), text); }
  // Compiles the text into the cache and loads it.
  void CompileAndLoad(const std::string& text) {
    WriteText(text);
    // Without a cache the text is compiled whatever the file dates say.
    EraseFile(CachePath());
    LoadPatchNameFile();
    LoadPatchNameCache();
  }
  // Lists count from 1; element 0 of the vector is not a list.
  const TPatchList& List(int i) const { return PatchNameVars.PatchLists[static_cast<size_t>(i)]; }
};

TEST_F(PatchNames, GeneralMidiListCompilesLoadsAndBecomesTheDefault) {
  std::string text = "; instruments\r\n[General MIDI]\r\n";
  for (int i = 0; i <= 127; ++i) text += std::to_string(i) + "=Patch " + std::to_string(i) + "\r\n";
  // A bank line holds until the next one of its kind. Pad gets bank 0, Lead MSB 8, and Bass has
  // LSB 3. Keys carries its own 3 and 4, after which Bell returns to 8 and 3.
  text += "[Synth]\r\n(Bank 8)\r\n1=Pad\r\n(Bank 8)\r\n2=Lead\r\n(BankLSB 3)\r\n3=Bass\r\n12,3,4=Keys\r\n4=Bell\r\n";
  CompileAndLoad(text);
  EXPECT_EQ(ShownBoxes().back(), PS(788));
  EXPECT_TRUE(FileExistsFF(CachePath()));
  ASSERT_EQ(PatchNameVars.PatchListCount, 2);
  EXPECT_EQ(List(1).Name, "General MIDI");
  EXPECT_EQ(List(1).Base, 0);
  EXPECT_EQ(List(1).Last, 127);
  EXPECT_EQ(List(1).Entries[5].Name, "Patch 5");

  const TPatchList& synth = List(2);
  // The first number in the list sets its base, here 1. Entries are ordered by program, so Bell
  // with number 4 becomes entry 4 and Keys with number 12 entry 5, although Keys stands first in
  // the text.
  EXPECT_EQ(synth.Base, 1);
  EXPECT_EQ(synth.Last, 5);
  // The bank line before the first patch line has no effect; later ones do.
  EXPECT_EQ(synth.Entries[1].BankMSB, 0);
  EXPECT_EQ(synth.Entries[2].BankMSB, 8);
  EXPECT_EQ(synth.Entries[3].BankLSB, 3);
  // A line's own banks apply to it alone.
  EXPECT_EQ(synth.Entries[5].Name, "Keys");
  EXPECT_EQ(synth.Entries[5].BankMSB, 3);
  EXPECT_EQ(synth.Entries[5].BankLSB, 4);
  EXPECT_EQ(synth.Entries[4].Name, "Bell");
  EXPECT_EQ(synth.Entries[4].BankMSB, 8);
  EXPECT_EQ(synth.Entries[4].BankLSB, 3);

  ChooseStartupPatchList();
  // The General MIDI list is picked because no default was set, and its first entry then starts
  // the recent patches.
  EXPECT_EQ(Ini.DefaultPatchList, 1);
  SeedRecentPatches();
  EXPECT_EQ(PatchNameVars.RecentPatchCount, 1);
  EXPECT_EQ(PatchNameVars.RecentPatches[1].List, 1);
  EXPECT_EQ(PatchNameVars.RecentPatches[1].Entry, 0);
}

TEST_F(PatchNames, OneBasedListsShowNumbersFromOne) {
  // The first list starts at 0 and is moved to base 1 by ForceOneBased; the second already starts
  // at 1. In both, entry 1 is program 0. The third has no entries and gets a base of its own to
  // mark that.
  CompileAndLoad("ForceOneBased\r\n[GM]\r\n0=Piano\r\n1=Bright\r\n[Plain]\r\n1=First\r\n2=Second\r\n[Empty]\r\n");
  ASSERT_EQ(PatchNameVars.PatchListCount, 3);
  EXPECT_EQ(List(1).Base, 1);
  EXPECT_EQ(List(1).Entries[1].Program, 0);
  EXPECT_EQ(List(2).Base, 1);
  EXPECT_EQ(List(2).Entries[1].Program, 0);
  EXPECT_EQ(List(2).Entries[2].Program, 1);
  EXPECT_EQ(List(3).Base, kEmptyPatchListBase);
  EXPECT_EQ(List(3).Last, 0);

  Ini.DefaultPatchList = 1;
  Song.TrackVars->Patch[1] = 0;
  std::string name;
  GetPatchDisplayName(1, 0, 255, name, 255);
  EXPECT_EQ(name, "1: Piano");
}

TEST_F(PatchNames, SyntaxErrorsNameTheirLineAndKeepTheOldCache) {
  struct TCase {
    const char* Text;
    // Counts from 1 and includes empty lines and the ForceOneBased line. 0 stands for an error
    // that belongs to no line and has a message without a number.
    int Line;
  };
  const TCase cases[] = {
      {"[L]\n5=Too far\n", 2},                         // first number neither 0 nor 1
      {"ForceOneBased\n[L]\n1=Bad\n", 3},              // one-based list must start at 0
      {"[L]\n0=A\n12 =Blank\n", 3},                    // blank before "="
      {"[L]\n0=A\n1,128=Bank\n", 3},                   // bank above 127
      {"[L]\n1=A\n0=Below the base\n", 3},             // below the list's base
      {"[L]\n0=A\n(Bonk 3)\n", 3},                     // unknown bank word
      {"[L]\n0=A\n(Bank x)\n", 3},                     // bank without digits
      {"\n\n[No closing bracket\n", 3},
      {"0=Outside any list\n[L]\n", 1},
      {"; only comments\n\n", 0},                      // no list at all
  };
  // Provides a working cache, which the failed compilations below must leave as it is.
  CompileAndLoad("[Good]\n0=Kept\n");
  ASSERT_EQ(PatchNameVars.PatchListCount, 1);
  const std::string goodCache = test::ReadFileBytes(CachePath());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    ShownBoxes().clear();
    WriteText(c.Text);
    // A text no newer than the cache would not be compiled, and the row would test nothing.
    SetFileDate(TextPath(), GetFileDate(CachePath()) + 4);  // newer than the cache
    LoadPatchNameFile();
    ASSERT_FALSE(ShownBoxes().empty());
    if (c.Line > 0)
      EXPECT_EQ(ShownBoxes().back(), PS(785) + " " + std::to_string(c.Line));
    else
      EXPECT_EQ(ShownBoxes().back(), PS(786));
    EXPECT_EQ(test::ReadFileBytes(CachePath()), goodCache);
    // The old cache still loads, so a mistake in the text does not cost the user the names that
    // worked before.
    LoadPatchNameCache();
    ASSERT_EQ(PatchNameVars.PatchListCount, 1);
    EXPECT_EQ(List(1).Entries[0].Name, "Kept");
  }
}

TEST_F(PatchNames, ListBeyondTwoThousandPositionsIsRefused) {
  std::string text = "[Big]\n";
  for (int i = 0; i <= 2001; ++i) text += std::to_string(i % 128) + "=P\n";
  WriteText(text);
  EXPECT_FALSE(CompilePatchText(TextPath(), Env.Folder + "out.bin"));
  ASSERT_GE(ShownBoxes().size(), 2u);
  // Two messages appear, first the limit and then the line.
  EXPECT_EQ(ShownBoxes()[ShownBoxes().size() - 2], PS(4133) + " (2000 " + PS(4134) + ")");
  EXPECT_EQ(ShownBoxes().back(), PS(785) + " 2003");
}

TEST_F(PatchNames, CacheHasTheFileLayout) {
  WriteText("[Ab]\n0=X\n");
  ASSERT_TRUE(CompilePatchText(TextPath(), Env.Folder + "out.bin"));
  const std::string bin = test::ReadFileBytes(Env.Folder + "out.bin");
  // The length is given because the literal holds zero bytes, which would otherwise end the
  // string. Ten bytes of magic and a four-byte count, lowest byte first, are padded by 23 zeros to
  // 37, the size of a list header too.
  std::string expected("PatchesBI2\x01\0\0\0", 14);
  expected += std::string(23, '\0');
  std::string header(37, '\0');
  header[1] = 'A';
  header[2] = 'b';
  header[34] = 0;  // Last 0
  header[36] = 0;  // Base 0
  expected += header;
  // An entry is its name, a zero byte, the program and two more bytes, so the whole file has 37 +
  // 37 + 5 = 79 bytes.
  expected += std::string("X\0\0\0\0", 5);
  EXPECT_EQ(bin, expected);
}

TEST_F(PatchNames, DamagedCacheIsRebuiltFromTheText) {
  CompileAndLoad("[Good]\n0=Piano\n1=Organ\n");
  ASSERT_EQ(PatchNameVars.PatchListCount, 1);
  const std::string good = test::ReadFileBytes(CachePath());
  const std::string damaged[] = {
      "NotPatches" + good.substr(10),     // foreign magic
      good.substr(0, good.size() - 3),    // cut inside the last record
      good.substr(0, 40),                 // cut inside a list header
  };
  for (const std::string& bad : damaged) {
    test::WriteFileBytes(CachePath(), bad);
    // By its date the cache would be kept, so a rebuild can only be due to the damage found in it.
    SetFileDate(CachePath(), GetFileDate(TextPath()) + 4);  // newer than the text
    ShownBoxes().clear();
    LoadPatchNameFile();
    EXPECT_EQ(test::ReadFileBytes(CachePath()), good);
    LoadPatchNameCache();
    ASSERT_EQ(PatchNameVars.PatchListCount, 1);
    EXPECT_EQ(List(1).Entries[1].Name, "Organ");
  }
}

TEST_F(PatchNames, DamagedCacheWithoutTextLoadsNothingWithAMessage) {
  // As long as the magic but different from it, and there is no text to rebuild from.
  test::WriteFileBytes(CachePath(), "Garbage!!!");
  LoadPatchNameCache();
  EXPECT_EQ(PatchNameVars.PatchListCount, 0);
  ASSERT_FALSE(ShownBoxes().empty());
  EXPECT_EQ(ShownBoxes().back(), PS(1685));
  // A count far beyond the data never reads past it.
  std::string big("PatchesBI2\xFF\xFF\xFF\x7F", 14);
  big += std::string(23, '\0');
  test::WriteFileBytes(CachePath(), big);
  LoadPatchNameCache();
  EXPECT_EQ(PatchNameVars.PatchListCount, 0);
}

TEST_F(PatchNames, LoaderSortsByProgramAndWarnsOnceForProgramsAbove127) {
  // Numbered from 1, so a later 0 would have no program; build such a cache by hand.
  std::string bin("PatchesBI2\x01\0\0\0", 14);
  bin += std::string(23, '\0');
  std::string header(37, '\0');
  header[1] = 'L';
  // Last is 3 and the base 1, so three entries follow, with programs 2, 0 and 255 out of order.
  header[34] = 3;
  header[36] = 1;
  bin += header;
  bin += std::string("C\0\x02\0\0", 5) + std::string("A\0\x00\0\0", 5) + std::string("Z\0\xFF\0\0", 5);
  test::WriteFileBytes(CachePath(), bin);
  LoadPatchNameCache();
  ASSERT_EQ(PatchNameVars.PatchListCount, 1);
  EXPECT_EQ(List(1).Entries[1].Name, "A");
  EXPECT_EQ(List(1).Entries[2].Name, "C");
  EXPECT_EQ(List(1).Entries[3].Name, "Z");
  int warnings = 0;
  // Counts only boxes that begin with this message, since others may be shown as well.
  for (const auto& b : ShownBoxes()) warnings += b.find(PS(3749)) == 0 ? 1 : 0;
  EXPECT_EQ(warnings, 1);
}

TEST_F(PatchNames, NumberBeyondTheProgramRangeIsWarnedAboutAndEveryNameKept) {
  // Numbered from 1, the list has room up to 128, so 200 and 999 are both too high. One warning
  // covers the two, and neither name is dropped.
  CompileAndLoad("[Synth]\n1=Piano\n2=Organ\n200=Far\n999=Farther\n");
  int warnings = 0;
  for (const auto& b : ShownBoxes()) {
    EXPECT_EQ(b.find(PS(785)), std::string::npos) << "no syntax error: " << b;
    if (b.find(PS(3749)) == 0) {
      ++warnings;
      EXPECT_NE(b.find("Synth"), std::string::npos);
      EXPECT_NE(b.find(" 128 "), std::string::npos) << b;  // Base + 127
    }
  }
  EXPECT_EQ(warnings, 1);
  ASSERT_EQ(PatchNameVars.PatchListCount, 1);
  ASSERT_EQ(List(1).Last, 4);
  EXPECT_EQ(List(1).Entries[1].Name, "Piano");
  EXPECT_EQ(List(1).Entries[2].Name, "Organ");
  EXPECT_EQ(List(1).Entries[3].Name, "Far");
  // The program is the number less the base: 200 - 1.
  EXPECT_EQ(List(1).Entries[3].Program, 199);
  EXPECT_EQ(List(1).Entries[4].Name, "Farther");
  EXPECT_GT(List(1).Entries[4].Program, 127);
}

TEST_F(PatchNames, RecentPatchesKeepTwentyMostRecentFirst) {
  std::string text = "[L]\n";
  // Entries 0 to 29 exist, because AddRecentPatch ignores an entry outside its list.
  for (int i = 0; i < 30; ++i) text += std::to_string(i) + "=P\n";
  CompileAndLoad(text);
  auto order = [] {
    std::vector<int> v;
    for (int i = 1; i <= PatchNameVars.RecentPatchCount; ++i) v.push_back(PatchNameVars.RecentPatches[static_cast<size_t>(i)].Entry);
    return v;
  };
  for (int e : {1, 2, 3, 4}) AddRecentPatch(1, e);
  EXPECT_EQ(order(), (std::vector<int>{4, 3, 2, 1}));
  AddRecentPatch(1, 4);  // already first
  EXPECT_EQ(order(), (std::vector<int>{4, 3, 2, 1}));
  AddRecentPatch(1, 2);  // from the middle
  EXPECT_EQ(order(), (std::vector<int>{2, 4, 3, 1}));
  AddRecentPatch(1, 1);  // the last one
  EXPECT_EQ(order(), (std::vector<int>{1, 2, 4, 3}));
  AddRecentPatch(2, 0);    // no such list
  AddRecentPatch(1, 99);   // outside the list
  EXPECT_EQ(PatchNameVars.RecentPatchCount, 4);
  // These 21 pushes follow the four above. Only the last 20 fit, which leaves 25 down to 6 and
  // drops 5 along with the earlier ones.
  for (int e = 5; e <= 25; ++e) AddRecentPatch(1, e);
  EXPECT_EQ(PatchNameVars.RecentPatchCount, 20);
  EXPECT_EQ(order().front(), 25);
  EXPECT_EQ(order().back(), 6);
}

}  // namespace
}  // namespace vx
