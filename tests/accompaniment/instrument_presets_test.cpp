// Instrument presets as files: the patch a preset's name selects, the
// presets the chooser offers (and those it leaves out), their descriptions
// and sample lists, the sampler's folders from its preferences, and the
// list chooser's filter over the presets the build ships.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/instrument_presets.h"
#include "accompaniment/list_chooser.h"
#include "core/message_catalogue.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

TEST(InstrumentPresets, PatchNumberOfPresetNames) {
  const std::pair<const char*, int> cases[] = {
      {"ORRERY 12 Strings.tgs", 12},
      {"orrery 24 Nylon Guitar.tgs", 24},   // letter case ignored
      {"Orrery/ORRERY 48 Strings.tgs", 48},  // the folder does not count
      {"ORRERY Strings.tgs", 0},             // no number
      {"ORRERY 12x Strings.tgs", 0},         // not a number
      {"ORRERY12 Strings.tgs", 0},           // no blank after the prefix
      {"MY ORRERY 12 Strings.tgs", 0},       // does not begin with it
      {"ORRERY 7", 7},                       // the number may end the name
      {"", 0},
  };
  for (const auto& [name, patch] : cases) EXPECT_EQ(OrreryPatchNumber(name), patch) << name;
}

TEST(InstrumentPresets, PathHelpers) {
  EXPECT_EQ(StripExtension("/p/ORRERY 1 Piano.tgs"), "/p/ORRERY 1 Piano");
  EXPECT_EQ(StripExtension("/p/name.longext"), "/p/name.longext");  // the dot is not among the last four
  EXPECT_EQ(StripExtension("/p.d/name"), "/p.d/name");
  EXPECT_EQ(ChangeExtension("/p/a.tgs", ".txt"), "/p/a.txt");
  EXPECT_EQ(RelativeToFolder("/HN/DX Settings/", "/hn/dx settings/Orrery/a.tgs"), "Orrery/a.tgs");
  EXPECT_EQ(RelativeToFolder("/HN/DX Settings/", "/HN/DX Settings/"), "/HN/DX Settings/");
}

class InstrumentPresetFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GenBridge.HNFolder;
    GenBridge.HNFolder = test::MakeTempDir("presets") + "HN/";
    presets_ = GenBridge.HNFolder + "DX Settings/";
    std::filesystem::create_directories(presets_ + "Orrery Strings");
    std::filesystem::create_directories(presets_ + "Effects");
  }
  void TearDown() override { GenBridge.HNFolder = saved_; }
  void Write(const std::string& relative, const std::string& text) { test::WriteFileBytes(presets_ + relative, text); }
  std::string saved_, presets_;
};

// The chooser lists every ".tgs" below the folder whose relative path holds
// ORRERY (a folder's name counts), with its description; other presets and
// other files are not offered. Item 0 removes the preset.
TEST_F(InstrumentPresetFolder, TheChooserOffersTheSamplersPresetsWithTheirDescriptions) {
  Write("ORRERY 24 Nylon Guitar.tgs", "x");
  Write("ORRERY 24 Nylon Guitar.txt", "Nylon,\nplucked.");
  Write("Orrery Strings/Warm Section.TGS", "x");
  Write("Effects/Big Reverb.tgs", "x");
  Write("ORRERY 1 Piano.txt", "a description without a preset");
  Write("ORRERY 5 Organ.tgs.bak", "x");
  FillInstrumentPresetChooser("Bass");
  EXPECT_EQ(ListChoice.ChooserCaption, PS(32773) + "Bass");
  EXPECT_EQ(ListChoice.ChooserShowFolder, 1);
  EXPECT_EQ(ListChoice.ChooserIndex, 0);
  EXPECT_TRUE(ListChoice.ChooserFilter.empty());
  ASSERT_EQ(ListChoice.ChooserItems.size(), 3u);
  EXPECT_EQ(ListChoice.ChooserItems[0], PS(5693));
  EXPECT_EQ(ListChoice.ChooserMemos[0], PS(32776));
  EXPECT_EQ(ListChoice.ChooserItems[1], "ORRERY 24 Nylon Guitar.tgs");
  EXPECT_EQ(ListChoice.ChooserMemos[1], "Nylon,plucked.") << "lines joined without separators";
  EXPECT_EQ(ListChoice.ChooserItems[2], "Orrery Strings/Warm Section.TGS");
  EXPECT_EQ(ListChoice.ChooserMemos[2], presets_ + "Orrery Strings/Warm Section.TGS") << "no description: the path";
  EXPECT_EQ(ListChoice.ChooserFiles.size(), 3u) << "every preset file found, the effects one too";
  // The chosen item is the preset; item 0 none; a "*" after the first character ends it.
  ListChoice.ChooserIndex = 1;
  EXPECT_EQ(ChosenInstrumentPreset(), "ORRERY 24 Nylon Guitar.tgs");
  ListChoice.ChooserItems[1] = "ORRERY 24 Nylon Guitar.tgs *N/A*";
  EXPECT_EQ(ChosenInstrumentPreset(), "ORRERY 24 Nylon Guitar.tgs ");
  ListChoice.ChooserIndex = 0;
  EXPECT_EQ(ChosenInstrumentPreset(), "");
}

TEST_F(InstrumentPresetFolder, WithoutPresetsOrFolderItemZeroSaysSo) {
  FillInstrumentPresetChooser("Piano");
  ASSERT_EQ(ListChoice.ChooserItems.size(), 1u);
  EXPECT_EQ(ListChoice.ChooserItems[0], PS(32774) + presets_);
  std::filesystem::remove_all(presets_);
  FillInstrumentPresetChooser("Piano");
  ASSERT_EQ(ListChoice.ChooserItems.size(), 1u);
  EXPECT_EQ(ListChoice.ChooserItems[0], PS(32774) + presets_);
  std::vector<std::string> files{"stale"};
  EXPECT_FALSE(ListFilesInFolder(files, presets_, "", true, "tgs"));
  EXPECT_TRUE(files.empty());
}

TEST_F(InstrumentPresetFolder, DescriptionsAreKeptWithin255Characters) {
  Write("ORRERY 1 Long.txt", std::string(150, 'a') + "\n" + std::string(150, 'b'));
  const std::string d = ReadPresetDescription(presets_ + "ORRERY 1 Long.tgs");
  EXPECT_EQ(d, std::string(150, 'a') + std::string(102, 'b') + "...");
  Write("ORRERY 2 Short.txt", std::string(254, 'c'));
  EXPECT_EQ(ReadPresetDescription(presets_ + "ORRERY 2 Short.tgs"), std::string(254, 'c'));
}

// The sample list names samples relative to the sampler's instrument folder,
// which its preferences give (the last "InstrumentPath=" line counts).
TEST_F(InstrumentPresetFolder, SampleListsAndTheSamplersFolders) {
  const std::string synth = GenBridge.HNFolder + "Orrery/", instruments = GenBridge.HNFolder + "Orrery/Instruments/";
  std::filesystem::create_directories(instruments + "Harmonova");
  std::filesystem::create_directories(synth + "Preferences");
  EXPECT_EQ(OrreryInstrumentPath(synth), "");
  test::WriteFileBytes(synth + "Preferences/VU2Pref.txt",
                       "Volume=3\r\nINSTRUMENTPATH=/old/\r\ninstrumentpath=" + instruments + "\r\n");
  EXPECT_EQ(OrreryInstrumentPath(synth), instruments);
  EXPECT_EQ(OrreryInstrumentFolder(synth), instruments + "Harmonova/");
  EXPECT_EQ(OrreryOldFolder(synth), "") << "the path holds no maker's folder";
  EXPECT_EQ(OrreryInstallProblems(synth), "");
  test::WriteFileBytes(instruments + "Harmonova/Nylon.wav", "RIFF");
  Write("ORRERY 24 Nylon.tgs", "x");
  Write("ORRERY 24 Nylon info.txt", "Nylon.wav$ 60\nGone.wav\n");
  const std::vector<std::string> missing =
      MissingPresetSamples(presets_ + "ORRERY 24 Nylon.tgs", OrreryInstrumentFolder(synth));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0], instruments + "Harmonova/Gone.wav");
  EXPECT_TRUE(MissingPresetSamples(presets_ + "ORRERY 1 None.tgs", OrreryInstrumentFolder(synth)).empty())
      << "no sample list: nothing missing";
  test::WriteFileBytes(synth + "Preferences/VU2Pref.txt", "InstrumentPath=/x/IK Multimedia/SampleTank/Instruments/\n");
  EXPECT_EQ(OrreryOldFolder(synth), "/x/IK MULTIMEDIA/Instruments/Harmonova/");
  EXPECT_EQ(OrreryOldFolder25(synth), "/x/IK MULTIMEDIA/SampleTank 2.5/Instruments/Harmonova/");
  // The messages of these problems have no text of their own: the paths show.
  EXPECT_NE(OrreryInstallProblems(synth).find("/x/IK Multimedia/SampleTank/Instruments/"), std::string::npos);
}

// The presets the build renders: each named "ORRERY <patch> <name>.tgs" with
// its description and its sample, in the generator folder beside the
// program; the chooser's filter of comma-separated words narrows them.
TEST(InstrumentPresets, TheShippedPresetsAndTheChoosersFilter) {
  const std::string saved = GenBridge.HNFolder;
  GenBridge.HNFolder = VX_BUILD_DIR "/HN/";
  if (!std::filesystem::exists(GenBridge.HNFolder + "Orrery/Preferences/VU2Pref.txt")) {
    GenBridge.HNFolder = saved;
    GTEST_SKIP() << "the build rendered no presets (no FluidSynth or General MIDI SoundFont)";
  }
  FillInstrumentPresetChooser("Track 1");
  const std::vector<std::string> expected = {PS(5693),
                                             "ORRERY 1 Bright Piano.tgs",
                                             "ORRERY 24 Nylon Guitar.tgs",
                                             "ORRERY 32 Acoustic Bass.tgs",
                                             "ORRERY 48 Strings.tgs",
                                             "ORRERY 73 Flute.tgs"};
  EXPECT_EQ(ListChoice.ChooserItems, expected);
  const std::string instruments = OrreryInstrumentFolder(GenBridge.HNFolder + "Orrery/");
  for (size_t i = 1; i < ListChoice.ChooserItems.size(); ++i) {
    EXPECT_GT(OrreryPatchNumber(ListChoice.ChooserItems[i]), 0) << ListChoice.ChooserItems[i];
    EXPECT_FALSE(ListChoice.ChooserMemos[i].empty());
    EXPECT_TRUE(MissingPresetSamples(DXSettingsFolder() + ListChoice.ChooserItems[i], instruments).empty()) << ListChoice.ChooserItems[i];
  }
  struct TCase {
    const char* filter;
    int current;
    std::vector<int32_t> shown;
  };
  const TCase cases[] = {
      {"", 0, {0, 1, 2, 3, 4, 5}},
      {"guitar, NYLON", 0, {0, 2}},    // two words, any case; the current item stays
      {"plucked", -1, {2, 3}},         // the memo counts
      {"orrery bowed", -1, {4}},
      {"sustained, flute", 3, {3, 5}},
      {"harpsichord", -1, {}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FilterChooserRows(ListChoice.ChooserItems, ListChoice.ChooserMemos, c.filter, c.current).Items, c.shown) << c.filter;
  GenBridge.HNFolder = saved;
}

}  // namespace
}  // namespace vx
