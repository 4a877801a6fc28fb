// Patch lists imported from ".PAT" and ".INS" files into patch-name text,
// and the append to the user's patch-name file.
#include "settings/patch_import.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file_io.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

std::vector<std::string> Lines(const std::string& text) { return SplitFileLines(text); }

std::string Text(const std::vector<TConvertedPatch>& p) { return PatchNameFileText("", p); }

TEST(PatchImport, PatLines) {
  const auto p = ParsePatLines(Lines("  1=Piano\r\n2.8=Bright\r\n3.1.2=Organ 2\r\n; comment\r\n4\r\nx=No\r\n"));
  EXPECT_EQ(Text(p), "1,0,0=Piano\r\n2,8,0=Bright\r\n3,1,2=Organ 2\r\n4,0,0=\r\n");
}

const char* kIns =
    "; instrument definitions\r\n"
    ".Patch Names\r\n"
    "[GM Names]\r\n"
    "0=Piano\r\n"
    "1=Bright\r\n"
    "2=Electric\r\n"
    "[Synth Bank]\r\n"
    "BasedOn=GM Names\r\n"
    "1=Synth Bright\r\n"
    "5=Pad\r\n"
    "[Drums]\r\n"
    "0=Kit\r\n"
    ".Note Names\r\n"
    "[Ignored]\r\n"
    "0=C\r\n"
    ".Instrument Definitions\r\n"
    "[General MIDI]\r\n"
    "Patch[*]=1..128\r\n"
    "[One Synth]\r\n"
    "Patch[*]=GM Names\r\n"
    "Patch[130]=Synth Bank\r\n"
    "Patch[0]=Drums\r\n"
    "Patch[0]=GM Names\r\n"
    "[Onebased]\r\n"
    "BankSelMethod=1\r\n"
    "Patch[*]=1..128\r\n"
    "Patch[3]=Drums\r\n"
    "[After]\r\n"
    "Patch[0]=Drums\r\n"
    ".Controller Names\r\n"
    "[Late]\r\n"
    "Patch[0]=Drums\r\n";

TEST(PatchImport, InsInstrumentsBanksAndSections) {
  const auto lines = Lines(kIns);
  const auto table = ParseInsInstruments(lines);
  std::vector<std::string> names;
  for (const auto& i : table) names.push_back(i.Name);
  // The General MIDI definition gave no bank: it stands for bank 0 of "General MIDI".
  EXPECT_EQ(names, (std::vector<std::string>{"General MIDI", "One Synth", "Onebased", "After"}));
  ASSERT_EQ(table[1].Banks.size(), 3u);  // the second bank text "0" is ignored
  EXPECT_EQ(table[1].Banks[1].Bank, 130);
  EXPECT_EQ(table[1].Banks[2].Section, "Drums");
  EXPECT_EQ(table[1].Banks[0].Count, 3);

  // Bank "*" is bank 0; bank 130 with method 0 is MSB 1, LSB 2; BASEDON takes
  // the base's names and replaces those of equal program and banks.
  EXPECT_EQ(Text(ConvertInsPatches(lines, table[1])),
            "0,0,0=Piano\r\n1,0,0=Bright\r\n2,0,0=Electric\r\n"
            "0,1,2=Piano\r\n1,1,2=Synth Bright\r\n2,1,2=Electric\r\n5,1,2=Pad\r\n0,0,0=Kit\r\n");
  // One-based: programs one higher; method 1 puts the bank into the MSB.
  EXPECT_TRUE(table[2].Banks[0].OneBased);
  EXPECT_EQ(Text(ConvertInsPatches(lines, table[2])), "1,3,0=Kit\r\n");
  // The flag belongs to the instrument that sets it, not to later ones.
  EXPECT_FALSE(table[3].Banks[0].OneBased);
  EXPECT_EQ(Text(ConvertInsPatches(lines, table[3])), "0,0,0=Kit\r\n");
}

TEST(PatchImport, AppendKeepsTheOldTextWhenTheWriteFails) {
  const std::string dir = test::MakeTempDir("patchimport");
  const std::string path = dir + "/Patches.INI";
  test::WriteFileBytes(path, "[Old]\r\n1=One");
  ASSERT_TRUE(AppendToPatchText(path, PatchNameFileText("New", {{"Two", 2, 0, 0}})));
  std::string text;
  ASSERT_TRUE(ReadWholeFile(path, text).Ok());
  EXPECT_EQ(text, "[Old]\r\n1=One\r\n[New]\r\n2,0,0=Two\r\n");
  // A folder that cannot be written: the append fails and the text stays whole.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
    EXPECT_FALSE(AppendToPatchText(path, "3=Three\r\n"));
    chmod(dir.c_str(), 0700);
    std::string kept;
    ASSERT_TRUE(ReadWholeFile(path, kept).Ok());
    EXPECT_EQ(kept, text);
  }
}

}  // namespace
}  // namespace vx
