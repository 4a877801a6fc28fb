/*
 * Checks that the notation settings survive a trip through the INI file and that out-of-range
 * values are replaced on reading. The settings live in globals shared by the tests, so the fixture
 * sets their defaults before each test, and Restart resets them within one. One test writes
 * changed values, resets, reads them back and writes again; the other feeds small handwritten
 * files to the reader.
 */
#include "notation/engine/notation_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "song/tempo_map.h"
#include "tests/settings/settings_test_support.h"

namespace vx {
namespace {

class NotationSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterNotationSettings();
    env.SetUp();
    SetIniVariableDefaults();
  }
  void TearDown() override { env.TearDown(); }
  std::string Path() const { return env.Folder + "VXW.INI"; }
  // Without the closing header the subtraction gives a huge length, which substr cuts to the end
  // of the file.
  std::string NotationSection() const {
    const std::string f = test::ReadFileBytes(Path());
    const size_t at = f.find("[Notation Window Settings]");
    return at == std::string::npos ? std::string() : f.substr(at, f.find("[Miscellaneous Settings]") - at);
  }
  // Resets the values in memory while the INI file stays, so a following read has to bring them
  // back.
  void Restart() {
    AllocateSharedRecords();
    SetConfigDefaults();
    SetIniVariableDefaults();
  }
  test::TSettingsEnvironment env;
};

TEST_F(NotationSettings, SectionRoundTripsInItsPlace) {
  WriteIniSettings();
  std::string f = test::ReadFileBytes(Path());
  EXPECT_NE(f.find("[Notation Window Settings]\r\nQuarterNotesPerScreen=8\r\nOptionsBarsPerLine=2\r\n"
                   "LeadSheetStavesPerPage=4\r\nLeadSheetFontSize=33\r\nLeadSheetStavesPerPage=4\r\nTickOffset=0\r\n"),
            std::string::npos);
  EXPECT_LT(f.find("[Sync Settings]"), f.find("[Notation Window Settings]"));
  EXPECT_LT(f.find("GlitchDurationMS=30\r\n\r\n[Miscellaneous Settings]"), std::string::npos);

  // -24 and -120 are the lowest values accepted: the next test shows -25 and -121 being replaced.
  NotationSet.NotationTranspose = -24;
  TickOffset = -120;
  NotationSet.QuarterNotesPerScreen = 64;
  HandSplitting = 1;
  ChordTotalSeparationMS = 150;
  MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, 9);
  WriteIniSettings();
  const std::string first = NotationSection();
  Restart();
  // Proves the reset took effect; otherwise the checks after the read could pass on leftover
  // values.
  EXPECT_EQ(TickOffset, 0);
  EXPECT_EQ(NotationSet.QuarterNotesPerScreen, 8);
  ReadIniSettings(false);
  EXPECT_EQ(NotationSet.NotationTranspose, -24);
  EXPECT_EQ(TickOffset, -120);
  EXPECT_EQ(NotationSet.QuarterNotesPerScreen, 64);
  EXPECT_EQ(HandSplitting, 1);
  EXPECT_EQ(ChordTotalSeparationMS, 150);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage), 9);
  WriteIniSettings();
  // Comparing the whole text also covers keys that have no check of their own above.
  EXPECT_EQ(NotationSection(), first);
}

TEST_F(NotationSettings, ValuesTakeRangesAndFallbacks) {
  struct TCase {
    std::string lines;
    std::function<void()> check;
  };
  const std::vector<TCase> cases = {
      {"[Notation Window Settings]\nLeadSheetStavesPerPage=1",
       [] { EXPECT_EQ(MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage), 2); }},
      {"[Notation Window Settings]\nTickOffset=-121\nChordTotalSeparationMS=256",
       [] {
         // The fallback for a bad value is 4, not the 0 that Restart leaves.
         EXPECT_EQ(TickOffset, 4);
         EXPECT_EQ(ChordTotalSeparationMS, 200);
       }},
      {"[Staff Roll Settings]\nQuarterNotesPerScreen=16", [] { EXPECT_EQ(NotationSet.QuarterNotesPerScreen, 16); }},
      {"[Notation Window Settings]\nClefSplit=128\nTranspose=-25", [] {
         EXPECT_EQ(ClefSplit, 60);
         EXPECT_EQ(NotationSet.NotationTranspose, 0);
       }},
  };
  for (const auto& c : cases) {
    // Keeps values read in one case from leaking into the next.
    Restart();
    test::WriteFileBytes(Path(), c.lines + "\n");
    ReadIniSettings(false);
    SCOPED_TRACE(c.lines);
    c.check();
  }
}

}  // namespace
}  // namespace vx
