// Audio drum style descriptions: the line grammar, the tables kept beside the
// style, family names and the choice of a description by the song's tempo.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "editing/drums/styles/drum_style.h"
#include "editing/drums/styles/drum_style_record.h"
#include "accompaniment/generator_options.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Runs the drum style reader and chooser against small description files written into a temporary
// Drums folder. Each test writes its files, calls the functions under test, then checks the
// globals DrumStyle and DrumStyleVars that a read fills, so the checks after a read describe that
// read until the next one. What the program would tell the user is caught by two hooks and kept in
// two static lists. Later tests take in the folder list, the styles rendered by the build and the
// binary record a song can carry.
class DrumStyleFiles : public ::testing::Test {
 protected:
  // Both folder options point into the temporary tree, with their trailing slash, because the
  // expected paths are built by plain concatenation. Developer mode and straight feel are put off
  // here since the number of messages and the default push amounts depend on them.
  void SetUp() override {
    root_ = MakeTempDir("drumstyle") + "/";
    drums_ = root_ + "Drums/";
    fs::create_directories(drums_);
    SetGenOptText(TGeneratorOption::DrumsFolder, drums_);
    SetGenOptText(TGeneratorOption::GeneratorFolder, root_);
    // The two lambdas capture nothing and reach the lists through static functions, so the hooks
    // hold no pointer to a fixture object.
    DrumStyleHooks.Flash = [](int32_t, const std::string& t) { flashes().push_back(t); };
    DrumStyleHooks.Message = [](const std::string& t) { messages().push_back(t); };
    // The lists are static and outlive each fixture object; without this, the exact counts in a
    // test would include the texts of the tests run before it.
    flashes().clear();
    messages().clear();
    DrumStyleVars.DrumDeveloperModeOn = false;
    MainOptions.SetBool(MainOpt::StraightFeel, false);
  }
  // Hooks and the folder list go back to empty because they are program-wide and the list would
  // name folders of this test's temporary tree. DrumStyle, the pattern counts and the generator
  // options are left as the test set them.
  void TearDown() override {
    DrumStyleHooks = TDrumStyleHooks();
    DrumStyleVars.DrumStyleFolders.clear();
  }
  static std::vector<std::string>& flashes() {
    static std::vector<std::string> v;
    return v;
  }
  static std::vector<std::string>& messages() {
    static std::vector<std::string> v;
    return v;
  }
  // A description in the style's folder (made when missing).
  std::string Write(const std::string& folder, const std::string& file, const std::string& text) {
    fs::create_directories(drums_ + folder);
    const std::string path = drums_ + folder + "/" + file;
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Opening also truncates: a second Write under the same name replaces the
    // description.
    std::ofstream(path) << text;
    return path;
  }
  std::string root_, drums_;
};

TEST_F(DrumStyleFiles, FieldsCountFromTheFirstCommaAndWordsReadAsNumbers) {
  const std::string path = Write("Rock", "Rock_100_STYLE.TXT",
                                 "PATTERN 2,0,5,0,1,12\n"          // a blank for the first comma: fields shift
                                 "pattern,fill,a,9,0,1,5\n"
                                 "PATTERN,Count-In,AB,9,0,2,14 ; comment\n"
                                 "PATTERN,POSTFILL,BA,3,{note}2,1,7\n"
                                 "PATTERN,ENDING,BENDING,1,0,2,x\n");
  ASSERT_TRUE(ReadDrumStyleFile(path));
  ASSERT_EQ(DrumStyleVars.DrumPatternCount, 5);
  // A reference to the global table, not a copy: the read in developer mode further down refills
  // what it shows.
  const auto& p = DrumStyle.DrumStylePattern;
  // "PATTERN 2" is the keyword field: every value moves one field left.
  EXPECT_EQ(p[0].Kind, 0);
  EXPECT_EQ(p[0].Substyle, 5);
  EXPECT_EQ(p[0].Weight, 0);
  EXPECT_EQ(p[0].BarCycle, 1);
  EXPECT_EQ(p[0].BarCount, 12);
  // The shifted line has only five values after its first comma, so the sixth, the audio bar, is
  // missing and reads 0.
  EXPECT_EQ(p[0].WavBar, 0);
  // This line is written in lower case throughout, so keyword, kind and substyle words are matched
  // whatever their case.
  EXPECT_EQ(p[1].Kind, dkFill);
  EXPECT_EQ(p[1].Substyle, dsA);
  EXPECT_EQ(p[2].Kind, dkCountIn);
  EXPECT_EQ(p[2].Substyle, dsAToB);
  EXPECT_EQ(p[2].LineNumber, 3);
  EXPECT_EQ(p[3].Substyle, dsBToA);
  EXPECT_EQ(p[3].BarCycle, 2) << "a {...} span is removed";
  EXPECT_EQ(p[4].Substyle, dsBEnding);
  EXPECT_EQ(p[4].WavBar, 0) << "a field that is no number reads 0";
  EXPECT_TRUE(messages().empty()) << "errors are shown only in developer mode";
  DrumStyleVars.DrumDeveloperModeOn = true;
  ASSERT_TRUE(ReadDrumStyleFile(path));
  DrumStyleVars.DrumDeveloperModeOn = false;
  // Only the "x" is reported. The first line's missing sixth value also reads 0 but brings no
  // message.
  ASSERT_EQ(messages().size(), 1u);
  // The line is quoted in capitals: the file holds a small "x", the message a capital one. Line
  // numbers count from 1.
  EXPECT_EQ(messages()[0], "Line# 5, Error in substring \"X\" in string PATTERN,ENDING,BENDING,1,0,2,X");
}

TEST_F(DrumStyleFiles, KeywordsAreMatchedInTableOrder) {
  const std::string path = Write("Rock", "Rock_100_STYLE.TXT",
                                 "PUSHAMOUNT8A=20\nPUSHAMOUNT8=50\nPUSHAMOUNT16B=12\nDBADJUSTA=-6\nDBADJUST=-2\n"
                                 "TIMESIG=3\nOFFSET=-4\nMULTIBARPATTERNPERCENT=40\nFORCEWAVTEMPO=97\n"
                                 "BSUBSTYLEALLOWED=0\nwavfilefillsmustplayonsongfills=0\n");
  ASSERT_TRUE(ReadDrumStyleFile(path));
  EXPECT_EQ(DrumStyle.PushAmount8a, 20);
  EXPECT_EQ(DrumStyle.PushAmount8, 50);
  EXPECT_EQ(DrumStyle.PushAmount16b, 12);
  EXPECT_EQ(DrumStyle.PushAmount16, 35) << "the default without straight feel";
  // DBADJUSTA=-6 stands before DBADJUST=-2 in the file, so the later all-bars level must not
  // overwrite a level given for A alone.
  EXPECT_EQ(DrumStyle.DrumStyledbAdjust_ASubInteger, -6);
  EXPECT_EQ(DrumStyle.DrumStyledbAdjustInteger, -2) << "DBADJUSTA= is not taken by DBADJUST=";
  EXPECT_EQ(DrumStyle.DrumStyledbAdjust_BSubInteger, -2) << "B takes the all-bars level";
  // The level in decibels becomes a gain factor: 10 to the power of -6/20 is about 0.501.
  EXPECT_NEAR(DrumStyle.DrumStyledbAdjust_ASubReal, 0.501, 0.001);
  EXPECT_EQ(DrumStyle.DrumStyleTimeSig, 3);
  EXPECT_EQ(DrumStyle.DrumStyleOffset, -4);
  EXPECT_EQ(DrumStyleVars.MultiBarPercent, 40);
  EXPECT_EQ(DrumStyle.ForceWAVTempo, 97);
  EXPECT_FALSE(DrumStyle.DrumStyleBSubstyleAllowed);
  EXPECT_FALSE(DrumStyle.WAVFileFillsMustPlayOnSongFills);
}

TEST_F(DrumStyleFiles, StraightFeelSetsThePushDefaults) {
  MainOptions.SetBool(MainOpt::StraightFeel, true);
  // The description names no push amount, so what is read back are the defaults for straight feel:
  // 30 for PushAmount16, where the test above gets 35 without it.
  ASSERT_TRUE(ReadDrumStyleFile(Write("Rock", "Rock_100_STYLE.TXT", "TIMESIG=4\n")));
  EXPECT_EQ(DrumStyle.PushAmount8, 60);
  EXPECT_EQ(DrumStyle.PushAmount16, 30);
  MainOptions.SetBool(MainOpt::StraightFeel, false);
}

TEST_F(DrumStyleFiles, TwentyFiveShotLinesKeepNineteen) {
  std::string text;
  for (int i = 0; i < 25; ++i) text += "SHOT,1," + std::to_string(i) + ",0,60,2" + (i == 3 ? ",110" : "") + "\n";
  ASSERT_TRUE(ReadDrumStyleFile(Write("Rock", "Rock_100_STYLE.TXT", text)));
  ASSERT_EQ(DrumStyleVars.DrumShotCount, 19);
  for (int i = 0; i < 19; ++i) {
    // Every line has 1 as its first value, so the note number can't come from there: it follows
    // the order of the lines, from 1 for the first to 19 for the last one kept. WavMeasure equal
    // to i shows that the first 19 are kept and the last six dropped.
    EXPECT_EQ(DrumStyle.Shots[size_t(i)].NoteNumber, i + 1);
    EXPECT_EQ(DrumStyle.Shots[size_t(i)].WavMeasure, i);
  }
  EXPECT_EQ(DrumStyle.Shots[3].Velocity, 110);
  EXPECT_EQ(DrumStyle.Shots[4].Velocity, 90) << "a missing velocity is 90";
}

TEST_F(DrumStyleFiles, BarsAllowedAndBlockedFillTheTransitionTable) {
  ASSERT_TRUE(ReadDrumStyleFile(Write("Rock", "Rock_100_STYLE.TXT",
                                      "BARSALLOWED,7,3,4\nBARSBLOCKED,2,5,6,x,9\nBARSBLOCKED,-3,1\n"
                                      "BARSBLOCKED,4,2001\n")));
  // One BARSALLOWED line blocks everything after bar 7 except the bars it lists, including -1 and
  // 0. Bar 2000 stays open although it is not listed.
  for (int c = -1; c <= 2000; ++c)
    EXPECT_EQ(DrumBarBlocked(7, c), !(c == 3 || c == 4 || c == 2000)) << c;
  EXPECT_TRUE(DrumBarBlocked(2, 5));
  EXPECT_TRUE(DrumBarBlocked(2, 6));
  EXPECT_FALSE(DrumBarBlocked(2, 9)) << "the list ends at its first non-number";
  // The refused 2001 must not be cut down to the highest bar and stored there.
  EXPECT_FALSE(DrumBarBlocked(4, 2000));
  ASSERT_EQ(messages().size(), 2u) << "below -1 and above 2000 are refused whatever the mode";
  EXPECT_NE(messages()[0].find("BARSBLOCKED,-3,1"), std::string::npos);
  EXPECT_NE(messages()[1].find("cannot be higher than 2000"), std::string::npos);
  // A new read clears the table.
  ASSERT_TRUE(ReadDrumStyleFile(Write("Rock", "Rock_100_STYLE.TXT", "TIMESIG=4\n")));
  // Bar 5 after bar 7 was blocked by the first description; the second, written over the same
  // file, has no bar lines, so a block still found here would be left over from the first read.
  EXPECT_FALSE(DrumBarBlocked(7, 5));
}

TEST_F(DrumStyleFiles, MoreThanAThousandAndOnePatternsAreIgnoredWithADeveloperNote) {
  std::string text;
  // The audio bar is the line's index, so entry 1000 holding 1000 proves that the first 1,001
  // lines were kept in order.
  for (int i = 0; i < 1005; ++i) text += "PATTERN,0,0,1,0,1," + std::to_string(i) + "\n";
  text += "BOGUS LINE\n";
  DrumStyleVars.DrumDeveloperModeOn = true;
  ASSERT_TRUE(ReadDrumStyleFile(Write("Rock", "Rock_100_STYLE.TXT", text)));
  EXPECT_EQ(DrumStyleVars.DrumPatternCount, 1001);
  EXPECT_EQ(DrumStyle.DrumStylePattern[1000].WavBar, 1000);
  // Four pattern lines are over the limit (1001 to 1004) but bring one message between them. The
  // second message shows that reading goes on past the full table to the last line.
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_NE(messages()[0].find("more than 1001"), std::string::npos);
  EXPECT_NE(messages()[1].find("Unrecognized first word: BOGUS LINE"), std::string::npos);
  DrumStyleVars.DrumDeveloperModeOn = false;
}

// An audio name that is found nowhere is told in developer mode, and a name
// written with a backslash is told as such first.
TEST_F(DrumStyleFiles, AMissingAudioNameIsToldInDeveloperMode) {
  const std::string path = Write("Rock", "Rock_100_STYLE.TXT", "WAVENAME=Sub\\Nope_100_STYLE.wav\n");
  DrumStyleVars.DrumDeveloperModeOn = true;
  // The read still succeeds: a missing audio file is reported but does not refuse the description.
  ASSERT_TRUE(ReadDrumStyleFile(path));
  DrumStyleVars.DrumDeveloperModeOn = false;
  ASSERT_EQ(messages().size(), 2u);
  // rfind with position 0 can only match at the start, so a result of 0 means the message begins
  // with this text.
  EXPECT_EQ(messages()[0].rfind("Illegal file name, the \\ character is not allowed in ", 0), 0u) << messages()[0];
  EXPECT_NE(messages()[0].find("Nope_100_STYLE.wav"), std::string::npos) << messages()[0];
  EXPECT_EQ(messages()[1].rfind(path + ", file has error: Wave File doesn't exist in same folder as txt file", 0), 0u)
      << messages()[1];
}

TEST_F(DrumStyleFiles, MissingOrEmptyDescriptionsAreRefused) {
  EXPECT_FALSE(ReadDrumStyleFile(drums_ + "Nope/Nope_100_STYLE.TXT"));
  EXPECT_FALSE(ReadDrumStyleFile(Write("Empty", "Empty_100_STYLE.TXT", "")));
  // SetUp does not reset the count, so patterns left by an earlier test in the same run must be
  // dropped by the refused read.
  EXPECT_EQ(DrumStyleVars.DrumPatternCount, 0);
}

TEST_F(DrumStyleFiles, WaveNameFindsTheAudioBesideOrInAnotherStyle) {
  // The contents are dummies; these checks need the audio files only to exist under the right
  // names.
  Write("Rock", "Rock_100_STYLE.WAV", "RIFF");
  Write("Funk", "Rock_100_STYLE.MP3", "ID3");
  ASSERT_TRUE(ReadDrumStyleFile(Write("Rock", "Rock_100_STYLE.TXT", "WAVENAME=Rock_100_STYLE.WAV\n")));
  // Funk holds a file of the same stem, but the audio beside the description is taken.
  EXPECT_EQ(DrumStyle.DrumStyleName, drums_ + "Rock/Rock_100_STYLE.WAV");
  EXPECT_EQ(TempoFromStyleWaveName(DrumStyle.DrumStyleName), 100);
  // Funk's description names audio kept in Rock's folder.
  fs::remove(drums_ + "Funk/Rock_100_STYLE.MP3");
  ChooseDrumStyleFile("Funk", 100);
  ASSERT_TRUE(ReadDrumStyleFile(Write("Funk", "Funk_100_STYLE.TXT", "WAVENAME=Rock_100_STYLE.WAV\nFORCEWAVTEMPO=90\n")));
  EXPECT_EQ(DrumStyle.DrumStyleName, drums_ + "Rock/Rock_100_STYLE.WAV");
  // FORCEWAVTEMPO=90 overrides the 100 in the file name. The same audio gave 100 above, where the
  // description forced nothing.
  EXPECT_EQ(TempoFromStyleWaveName(DrumStyle.DrumStyleName), 90);
  // A compressed sibling counts as the audio.
  Write("Jazz", "Jazz_80_STYLE.wma", "x");
  EXPECT_TRUE(StyleAudioExists(drums_ + "Jazz/Jazz_80_STYLE.WAV"));
  EXPECT_FALSE(StyleAudioExists(drums_ + "Jazz/Jazz_81_STYLE.WAV"));
  EXPECT_EQ(TempoFromStyleWaveName(""), 9999);
}

// A description scores the distance between the song's tempo and the one in its name, four times
// over when it lies outside the window, and the lowest score wins. At 120 the 140 file is only 20
// away but above the limit of 132, so it scores 80 and loses to the 90 file's 30.
TEST_F(DrumStyleFiles, TheTempoWindowChoosesTheDescription) {
  Write("Rock", "Rock_90_STYLE.TXT", "TIMESIG=4\n");
  Write("Rock", "Rock_140_STYLE.TXT", "TIMESIG=4\n");
  Write("Fast", "Fast_200_STYLE.TXT", "TIMESIG=4\n");
  Write("Fast", "Fast_230_STYLE.TXT", "TIMESIG=4\n");
  const struct {
    const char* style;
    double tempo;
    const char* chosen;
  } cases[] = {
      {"Rock", 120, "Rock_90_STYLE.TXT"},   // 90 in the window (score 30), 140 above 132
      {"Rock", 135, "Rock_140_STYLE.TXT"},  // both in: 140 scores 5
      {"Rock", 60, "Rock_90_STYLE.TXT"},    // none in: 4 x 30 against 4 x 80
      {"Fast", 60, "Fast_200_STYLE.TXT"},   // none in: 560 against 680
      {"Fast", 215, "Fast_200_STYLE.TXT"},  // both in: 15 each, the first listed wins
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseDrumStyleFile(c.style, c.tempo), drums_ + c.style + "/" + c.chosen) << c.style << " " << c.tempo;
}

TEST_F(DrumStyleFiles, NamesWithoutAProperTempoAreIgnoredWithAWarning) {
  Write("My_Rock", "My_Rock_100_STYLE.TXT", "TIMESIG=4\n");
  Write("My_Rock", "Other_100_STYLE.TXT", "TIMESIG=4\n");
  // The tempo in this name is in order; only the part before it differs from the folder.
  Write("Odd", "XOdd_100_STYLE.TXT", "TIMESIG=4\n");
  const std::string chosen = ChooseDrumStyleFile("My_Rock", 100);
  EXPECT_EQ(chosen, drums_ + "My_Rock/") << "a '_' in the name leaves no tempo";
  // With no usable description the chooser returns the bare folder path, which the reader must
  // refuse, so a caller can pass the result straight on.
  EXPECT_FALSE(ReadDrumStyleFile(chosen));
  // The folder holds two unusable names but brings a single flash, the one about the tempo.
  ASSERT_EQ(flashes().size(), 1u);
  EXPECT_NE(flashes()[0].find("name has no proper tempo"), std::string::npos);
  flashes().clear();
  EXPECT_EQ(ChooseDrumStyleFile("Odd", 100), drums_ + "Odd/");
  ASSERT_EQ(flashes().size(), 1u);
  EXPECT_NE(flashes()[0].find("name is different from folder name"), std::string::npos);
  flashes().clear();
  EXPECT_EQ(ChooseDrumStyleFile("Missing", 100), drums_ + "Missing/");
  ASSERT_EQ(flashes().size(), 1u);
  EXPECT_NE(flashes()[0].find("folder does not exist"), std::string::npos);
}

TEST_F(DrumStyleFiles, FamilyNamesResolveToTheirFirstMember) {
  fs::create_directories(drums_ + "Rock^/Rock^Live");
  fs::create_directories(drums_ + "Rock^/Rock^Tight");
  fs::create_directories(drums_ + "Swing");
  fs::create_directories(drums_ + "Jazz^/Other");
  RebuildDrumStyleList();
  // Families, their members and plain styles each have an entry of their own: Jazz^ and Other,
  // Rock^ and its two members, and Swing.
  ASSERT_EQ(DrumStyleVars.DrumStyleFolders.size(), 6u);
  EXPECT_EQ(DrumStyleVars.DrumStyleFolders[0], drums_ + "Jazz^");
  EXPECT_EQ(ResolveDrumStyleFamily("Swing"), "Swing");
  EXPECT_EQ(ResolveDrumStyleFamily("Rock^"), "Rock^Live");
  EXPECT_EQ(ResolveDrumStyleFamily("rock"), "Rock^Live") << "a name without a folder of its own names a family";
  EXPECT_EQ(ResolveDrumStyleFamily("Jazz^"), "Jazz^") << "no member begins with the family";
  EXPECT_EQ(ResolveDrumStyleFamily(""), "");
  // The prefix is the family folder that DrumStyleFolderPath puts before a member's name. The
  // family itself lies directly in Drums and so has none.
  EXPECT_EQ(DrumFamilyPrefix("Rock^Live"), "Rock^/");
  EXPECT_EQ(DrumFamilyPrefix("Rock^"), "");
  EXPECT_EQ(DrumStyleFolderPath("Rock^Live"), drums_ + "Rock^/Rock^Live");
  EXPECT_EQ(DrumStyleFolderPath(""), drums_);
}

// The style list lets the windows run after every folder it finds and, once a
// level of the scan has run for more than a second, says once that it is
// detecting folder names; the notice goes when the list is built. The clock
// advances by a fixed step at every reading.
TEST_F(DrumStyleFiles, ASlowFolderScanKeepsTheWindowsAliveAndSaysSoOnce) {
  // Five paths give six folders, since C is made on the way to C1 and C2.
  for (const char* f : {"A", "B", "C/C1", "C/C2", "D"}) fs::create_directories(drums_ + f);
  // Static, so that the lambdas below can use them without a capture.
  static int64_t clock = 0, step = 0;
  static int pumps = 0;
  DrumStyleHooks.ClockMs = [] { return clock += step; };
  UiServices.ProcessMessages = [](TPumpKind) { ++pumps; };
  struct Case {
    int64_t step;
    int notices;
  };
  // At 400 ms a reading, three readings already make 1,200 ms and pass the one-second limit; at 50
  // ms it would take more than twenty. The 5,000 ms case passes it at every reading and must still
  // give a single notice.
  for (const Case c : {Case{0, 0}, Case{50, 0}, Case{400, 1}, Case{5000, 1}}) {
    SCOPED_TRACE(c.step);
    clock = 0;
    step = c.step;
    pumps = 0;
    flashes().clear();
    RebuildDrumStyleList();
    EXPECT_EQ(DrumStyleVars.DrumStyleFolders.size(), 6u);
    EXPECT_EQ(pumps, 6) << "one pass of the message pump per folder found";
    EXPECT_EQ(std::count(flashes().begin(), flashes().end(), PS(6170)), c.notices);
    ASSERT_FALSE(flashes().empty());
    EXPECT_EQ(flashes().back(), "") << "the notice is cleared when the list is built";
  }
  // TearDown resets DrumStyleHooks but not UiServices, so the pump counter has to be taken out
  // here.
  UiServices.ProcessMessages = nullptr;
}

TEST_F(DrumStyleFiles, TheShippedStylesReadWholeWithTheirAudio) {
  const std::string shipped = std::string(VX_BUILD_DIR) + "/HN/Drums/";
  if (!fs::exists(shipped + "Rock")) GTEST_SKIP() << "the styles are rendered by the build";
  SetGenOptText(TGeneratorOption::DrumsFolder, shipped);
  RebuildDrumStyleList();
  // Developer mode stays on for the whole test so that any complaint about a shipped description
  // reaches the message list, which must be empty at the end.
  DrumStyleVars.DrumDeveloperModeOn = true;
  for (const char* style : {"Rock", "Swing", "Waltz", "Bossa", "Rock^Live", "Rock^Tight"}) {
    ASSERT_TRUE(ReadDrumStyleFile(ChooseDrumStyleFile(style, 100))) << style;
    EXPECT_EQ(DrumStyleVars.DrumPatternCount, 16) << style;
    EXPECT_EQ(DrumStyleVars.DrumShotCount, 4) << style;
    EXPECT_EQ(DrumStyle.NumSubstyles, 2) << style;
    EXPECT_TRUE(StyleAudioExists(DrumStyle.DrumStyleName)) << style;
    EXPECT_EQ(FillKindOfWavBar(5), 1) << style;
    EXPECT_EQ(FillKindOfWavBar(8), 2) << style;
  }
  EXPECT_EQ(DrumStyle.DrumStyleTimeSig, 4);
  ASSERT_TRUE(ReadDrumStyleFile(ChooseDrumStyleFile("Waltz", 110)));
  EXPECT_EQ(DrumStyle.DrumStyleTimeSig, 3);
  // The family: a song at 120 takes the member's 90 BPM description.
  EXPECT_EQ(ChooseDrumStyleFile(ResolveDrumStyleFamily("Rock^"), 120), shipped + "Rock^/Rock^Live/Rock^Live_90_STYLE.TXT");
  // Here the 140 description scores 10 against 60 for the 90 one; at 120 it was outside the
  // window.
  EXPECT_EQ(ChooseDrumStyleFile(ResolveDrumStyleFamily("Rock^"), 150), shipped + "Rock^/Rock^Live/Rock^Live_140_STYLE.TXT");
  // The styles the accompaniment program names for its MIDI styles play the
  // audio of a shipped style, found in that style's folder.
  const std::pair<const char*, const char*> aliases[] = {
      {"Rock Straight", "Rock/Rock_100_STYLE.wav"},   {"Funk Shuffle", "Swing/Swing_120_STYLE.wav"},
      {"Jazz Brushes", "Swing/Swing_120_STYLE.wav"},  {"Bossa Nova", "Bossa/Bossa_130_STYLE.wav"},
      {"Ballad Brushes", "Swing/Swing_120_STYLE.wav"}};
  for (const auto& [alias, audio] : aliases) {
    ASSERT_TRUE(LoadDrumStyleByName(alias)) << alias;
    EXPECT_EQ(DrumStyle.DrumStyleName, shipped + audio) << alias;
    EXPECT_EQ(DrumStyleVars.DrumPatternCount, 16) << alias;
  }
  // The text after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(messages().empty()) << messages().front();
  DrumStyleVars.DrumDeveloperModeOn = false;
}

// The style record a song of the accompaniment program carries: every field
// comes back from its 26,320 bytes; the audio's name is joined to the Drums
// folder; the record serves while its song is open, and only then.
TEST_F(DrumStyleFiles, ACarriedStyleRecordServesItsOwnSong) {
  Write("Rock", "Rock_100_STYLE.wav", "RIFF");
  Write("Swing", "Swing_120_STYLE.wav", "RIFF");
  Write("Swing", "Swing_120_STYLE.TXT", "WAVENAME=Swing_120_STYLE.wav\nPATTERN,0,0,5,0,1,1\n");
  TDrumStyle s;
  s.DrumStyleOffset = -12;
  // The record keeps the name relative to the Drums folder, with a backslash. Decoding leaves it
  // as it is; TakeCarriedDrumStyle turns it into a full path.
  s.DrumStyleName = "Rock\\Rock_100_STYLE.wav";
  s.DrumStylePattern[0] = {0, 2, 5, 0, 1, 1, 0, 7};
  s.DrumStylePattern[1] = {2, 3, 9, 8, 2, 5, 0, 8};
  // The last slot of the table, with a gap before it: it shows that the whole table is stored, and
  // the gap matters for the count further down.
  s.DrumStylePattern[1000] = {4, 0, 1, 0, 2, 12, 0, 9};
  s.Shots[0] = {1, 16, 60, 240, 5, 0, 1, 110};
  s.Shots[20] = {0, 17, 0, 120, 3, 0, 2, 90};
  s.NumSubstyles = 2;
  s.DrumStyleTimeSig = 3;
  s.PushAmount8 = 90;
  s.PushAmount16b = 7;
  s.DrumStyledbAdjust_BSubInteger = -5;
  s.DrumStyledbAdjust_BSubIntegerFOUND = true;
  s.DrumStyledbAdjustReal = 0.25;
  s.ForceWAVTempo = 95;
  s.DrumStyleBSubstyleAllowed = false;
  s.DrumStyleMSSlide = 3;
  s.ABFills = true;
  const std::vector<uint8_t> record = EncodeDrumStyleRecord(s);
  ASSERT_EQ(record.size(), kDrumStyleRecordSize);
  TDrumStyle back;
  ASSERT_TRUE(DecodeDrumStyleRecord(record, back));
  EXPECT_EQ(back.DrumStyleOffset, -12);
  EXPECT_EQ(back.DrumStyleName, s.DrumStyleName);
  EXPECT_EQ(back.DrumStylePattern[1].Substyle, 3);
  EXPECT_EQ(back.DrumStylePattern[1].BarCycle, 8);
  EXPECT_EQ(back.DrumStylePattern[1].WavBar, 5);
  EXPECT_EQ(back.DrumStylePattern[1000].WavBar, 12);
  EXPECT_EQ(back.DrumStylePattern[1000].LineNumber, 9);
  EXPECT_EQ(back.Shots[0].DurationTicks, 240);
  EXPECT_EQ(back.Shots[0].Velocity, 110);
  EXPECT_EQ(back.Shots[20].WavMeasure, 17);
  EXPECT_EQ(back.DrumStyleTimeSig, 3);
  EXPECT_EQ(back.PushAmount8, 90);
  EXPECT_EQ(back.PushAmount16b, 7);
  EXPECT_EQ(back.DrumStyledbAdjust_BSubInteger, -5);
  EXPECT_TRUE(back.DrumStyledbAdjust_BSubIntegerFOUND);
  EXPECT_DOUBLE_EQ(back.DrumStyledbAdjustReal, 0.25);
  EXPECT_EQ(back.ForceWAVTempo, 95);
  EXPECT_FALSE(back.DrumStyleBSubstyleAllowed);
  EXPECT_EQ(back.DrumStyleMSSlide, 3);
  EXPECT_TRUE(back.ABFills);
  // Never set in this test, so this is the default coming through the record.
  EXPECT_TRUE(back.WAVFileFillsMustPlayOnSongFills);
  EXPECT_FALSE(DecodeDrumStyleRecord(std::vector<uint8_t>(100, 0), back)) << "a record cut short";

  // Carried by the open song: the style comes from the record, with the
  // patterns and shots counted afresh.
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Swing");
  CurrentSongFile = root_ + "carried.KXM";
  TakeCarriedDrumStyle(record, CurrentSongFile);
  ASSERT_TRUE(DrumStyleVars.SongCarriesDrumStyle);
  EXPECT_EQ(DrumStyleVars.SongDrumStyle.DrumStyleName, drums_ + "Rock/Rock_100_STYLE.wav");
  EXPECT_EQ(DrumStyleVars.SongDrumStyle.DrumFamilyName, "Rock");
  ASSERT_TRUE(LoadCurrentDrumStyle());
  EXPECT_EQ(DrumStyle.DrumStyleName, drums_ + "Rock/Rock_100_STYLE.wav");
  // Used entries are counted, not the highest index: 0, 1 and 1000 make 3. In the same way shots 0
  // and 20 make 2.
  EXPECT_EQ(DrumStyleVars.DrumPatternCount, 3);
  EXPECT_EQ(DrumStyleVars.DrumShotCount, 2);
  EXPECT_EQ(DrumStyle.PushAmount8, 90);
  // Another song open: the current style option again.
  CurrentSongFile = root_ + "other.SEQ";
  ASSERT_TRUE(LoadCurrentDrumStyle());
  EXPECT_EQ(DrumStyle.DrumStyleName, drums_ + "Swing/Swing_120_STYLE.wav");
  // A song that carries no record forgets the last one.
  CurrentSongFile = root_ + "carried.KXM";
  TakeCarriedDrumStyle({}, CurrentSongFile);
  EXPECT_FALSE(DrumStyleVars.SongCarriesDrumStyle);
  ASSERT_TRUE(LoadCurrentDrumStyle());
  EXPECT_EQ(DrumStyle.DrumStyleName, drums_ + "Swing/Swing_120_STYLE.wav");
  // TearDown does not touch this global, and a later test would otherwise start with a song open.
  CurrentSongFile.clear();
}

}  // namespace
}  // namespace vx::test
