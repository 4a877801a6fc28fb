// The track menus' generation commands without the generator: their guards
// refuse before anything changes, the favourites lists, settings recovered
// from track names, chart lookups, and Regenerate All with nothing generated.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generator_bridge.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui_services.h"
#include "editing/generation/accomp_generation.h"
#include "editing/generation/track_generation.h"
#include "editing/track_operations.h"
#include "core/dialog_globals.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "tests/song/event_list_fixture.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

// Texts of the error boxes shown so far. It sits at namespace scope because the ErrorBox lambda
// captures nothing.
std::vector<std::string> g_boxes;

class TrackGenerationTest : public test::EventListTest {
 protected:
  void SetUp() override {
    EventListTest::SetUp();
    InitMixerTable();
    // Names, mixer entries and track types are global, so each test starts by putting all 48
    // tracks back to unnamed tracks of type 1.
    for (int t = 1; t <= 48; ++t) {
      ResetMixerTrackEntries(Song.MixerTable, t, 1);
      TrackNames[t].clear();
      Song.TrackVars->TrackType[t] = 1;
    }
    SetLastAccompAudioTrackSetting(0);
    saved = UiServices;
    UiServices.ErrorBox = [](const std::string& text, const std::string&) { g_boxes.push_back(text); };
    g_boxes.clear();
    FlashMessageLog.clear();
    SongStyle = "POP.STY";
  }
  // Puts back the services saved in SetUp and drops the preferences reader, whose lambda depends
  // on a static string of one test.
  void TearDown() override {
    UiServices = saved;
    ReadGenerationPrefs = nullptr;
    EventListTest::TearDown();
  }
  // One note at tick 0 is enough for a track to count as holding data; tests then expect an event
  // count of 1 where it was kept and 0 where it was moved away.
  static void Fill(int t) { InsertEvent(t, 0x90, 60, 90, 0, 60, false); }
  // The whole song's generated state, to show a refusal changed nothing.
  static std::string Snapshot() {
    // The mixer table's raw bytes come first, so a caller can compare that part alone by its size.
    // Of the events only the count per track goes in: an edit that keeps the number of events does
    // not show here.
    std::string s(reinterpret_cast<const char*>(&Song.MixerTable), sizeof Song.MixerTable);
    for (int t = 1; t <= 48; ++t) s += TrackNames[t] + "|" + std::to_string(Events(t).size()) + "|";
    return s + SongStyle;
  }
  TUiServices saved;
};

TEST_F(TrackGenerationTest, GuardsRefuseAndChangeNothing) {
  static std::string vivoparts;
  // The folder must exist for the table's Vivopart cases, so that they reach the refusal for the
  // track itself and not the one for a missing folder.
  vivoparts = test::MakeTempDir("vp");
  ReadGenerationPrefs = [] {
    TGenerationPrefs p;
    p.VivopartsFolder = vivoparts;
    return p;
  };
  GiveTrackAccompPart(1, 1);  // "HN Bass"
  Fill(1);
  Fill(2);
  Song.TrackVars->TrackType[3] = 3;  // stereo audio with data
  Fill(3);
  // Lambdas without captures convert to plain function pointers, which lets commands with
  // different arguments share one table. Each row names the number of the message its refusal must
  // show.
  const struct {
    const char* what;
    bool (*command)();
    int message;
  } cases[] = {
      {"MIDI part on an HN track", [] { return GenerateMidiTrackPart(1, 1, "", false); }, 3380},
      {"MIDI part on audio with data", [] { return GenerateMidiTrackPart(3, 3, "", false); }, 3381},
      {"soloist on audio with data", [] { return GenerateMidiPartOnTrack(3, 5, "", false, false); }, 3381},
      {"harmony on audio", [] { return GenerateMidiPartOnTrack(3, 5, "", true, false); }, 5168},
      {"Vivopart on an HN MIDI track", [] { return SelectAndGenerateVivopart(1); }, 3387},
      {"Vivopart on a MIDI track with data", [] { return SelectAndGenerateVivopart(2); }, 3385},
  };
  for (const auto& c : cases) {
    g_boxes.clear();
    const std::string before = Snapshot();
    EXPECT_FALSE(c.command()) << c.what;
    // Exactly one box: a command that went on to a second guard after refusing would fail here.
    ASSERT_EQ(g_boxes.size(), 1u) << c.what;
    EXPECT_EQ(g_boxes[0], PS(c.message)) << c.what;
    EXPECT_EQ(Snapshot(), before) << c.what;
  }
  // Without a Vivoparts folder the Vivopart command stops at its flash.
  vivoparts = "/nonexistent/vp/";
  const std::string before = Snapshot();
  // Track 5 is an empty MIDI track without a part, so none of the track refusals above applies and
  // the missing folder is what stops the command.
  EXPECT_FALSE(SelectAndGenerateVivopart(5));
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find(PS(3386)), std::string::npos);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(TrackGenerationTest, FavouritesMostRecentFirst) {
  std::vector<int32_t> list;
  // Each push goes to the front, so the list ends up as 20, 19, down to 1.
  for (int n = 1; n <= 20; ++n) PushFavorite(list, n);
  EXPECT_EQ(list.front(), 20);
  EXPECT_EQ(list.back(), 1);
  const std::vector<int32_t> full = list;
  // Pushing the entry already in front must leave the order untouched.
  PushFavorite(list, 20);
  EXPECT_EQ(list, full);
  PushFavorite(list, 5);  // found at 16: the ones before move down over it
  EXPECT_EQ(list[0], 5);
  EXPECT_EQ(list[1], 20);
  // A count of 1 shows that 5 was moved and not added a second time; the list is now 5, 20 to 6,
  // then 4 to 1.
  EXPECT_EQ(std::count(list.begin(), list.end(), 5), 1);
  EXPECT_EQ(list.back(), 1);
  PushFavorite(list, 21);  // a 21st entry drops the oldest
  EXPECT_EQ(list[0], 21);
  EXPECT_EQ(std::count(list.begin(), list.end(), 1), 0);
  EXPECT_EQ(list.size(), 20u);
  std::vector<std::string> names;
  // The third argument caps the length of a stored name: 100 characters are cut to 80.
  PushFavorite(names, std::string(100, 'x'), 80);
  EXPECT_EQ(names[0].size(), 80u);
  PushFavoriteNumber(kFavSoloists, 12);
  PushFavoriteNumber(kFavSoloists, 7);
  EXPECT_EQ(FavoriteNumbers(kFavSoloists)[0], 7);
  EXPECT_EQ(FavoriteNumbers(kFavSoloists)[1], 12);
  // Each named push reaches its own list only.
  PushFavoriteSelfpart("Jazz-Trio");
  PushFavoriteLoop("Shaker Loop");
  PushFavoriteVivobeats("Rock Straight");
  PushFavoriteVivopart(361);
  PushFavoriteMegalane(4);
  PushFavoriteMidiHarmony(3);
  PushFavoriteMidiSoloist(9);
  EXPECT_EQ(FavoriteNames(kFavSelfparts)[0], "Jazz-Trio");
  EXPECT_EQ(FavoriteNames(kFavLoops)[0], "Shaker Loop");
  EXPECT_EQ(FavoriteNames(kFavVivobeats)[0], "Rock Straight");
  EXPECT_EQ(FavoriteNumbers(kFavVivoparts)[0], 361);
  EXPECT_EQ(FavoriteNumbers(kFavMegalanes)[0], 4);
  EXPECT_EQ(FavoriteNumbers(kFavHarmonies)[0], 3);
  EXPECT_EQ(FavoriteNumbers(kFavSoloists)[0], 9);
  // The 7 pushed by number earlier has moved down behind 9, so both ways of pushing a soloist feed
  // the same list.
  EXPECT_EQ(FavoriteNumbers(kFavSoloists)[1], 7);
}

// A favourites item with tag 0 opens the chooser of its family; a loop track
// is regenerated under its stored name.
TEST_F(TrackGenerationTest, EmptyFavouriteOpensTheChooserAndLoopsKeepTheirName) {
  static int asked;
  asked = 0;
  GenBridge.HNFolder = test::MakeTempDir("hn");
  // The chooser counts its calls and answers -1, after which the command must return false and
  // leave the song as it was.
  GenerationChoosers.GetMidiSoloistNumber = [] {
    ++asked;
    return -1;
  };
  const std::string before = Snapshot();
  EXPECT_FALSE(GenerateFavoriteSoloist(5, 0));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Snapshot(), before);
  GenerationChoosers.GetMidiSoloistNumber = nullptr;
  GenBridge.HNFolder.clear();

  Song.TrackVars->TrackType[9] = 3;
  StoreTrackGenSettings(9, TTrackGenSettings{kGenLoop, 0, 0, "Grooves-Funk 1", 0});
  // Cleared first, so the name checked below can only have come from the settings stored for track
  // 9.
  AccompGen.GenerationOptions.AnyLoopName.clear();
  RegenerateTrack(9);
  EXPECT_EQ(AccompGen.GenerationOptions.AnyLoopName, "Grooves-Funk 1");
  EXPECT_FALSE(AccompGen.GenerationOptions.SelfpartChosen);
}

TEST_F(TrackGenerationTest, SettingsRecoveredFromTrackNames) {
  GiveTrackAccompPart(1, 1);
  GiveTrackAccompPart(2, 3);
  // The number is read from between the family name and the colon: "123" gives 123, while "abc"
  // gives 0 but still counts as a Vivopart. For Vivobeats the text after the dash becomes the
  // setting's name.
  const struct {
    int track;
    const char* name;
    uint8_t kind;
    int32_t id;
    const char* setting;
  } cases[] = {
      {5, "HN Vivokeys 123: Bright Keys", kGenVivopart, 123, ""},
      {6, "HN Vivofrets abc: Nylon", kGenVivopart, 0, ""},
      {7, "HN Vivobeats-Funk Kit", kGenVivobeats, 0, "Funk Kit"},
  };
  for (const auto& c : cases) {
    Song.TrackVars->TrackType[c.track] = 3;
    TrackNames[c.track] = c.name;
  }
  SetLastAccompAudioTrackSetting(7);
  for (const auto& c : cases) {
    RecoverGenerationSettings(c.track);
    const TTrackGenSettings s = TrackGenSettings(c.track);
    EXPECT_EQ(s.Kind, c.kind) << c.name;
    EXPECT_EQ(s.Id, c.id) << c.name;
    EXPECT_EQ(s.Name, c.setting) << c.name;
  }
  // A part with a chosen Vivopart gives its number whatever the name says.
  PartVivopartNumbers[3] = 456;
  RecoverGenerationSettings(5);
  EXPECT_EQ(TrackGenSettings(5).Kind, kGenVivopart);
  EXPECT_EQ(TrackGenSettings(5).Id, 456);
  PartVivopartNumbers[3] = 0;
  RecoverGenerationSettings(2);
  EXPECT_EQ(TrackGenSettings(2).Kind, kGenMidiPart);
  EXPECT_EQ(TrackGenSettings(2).Part, 3);
  // The style comes from SongStyle, which SetUp sets to POP.STY.
  EXPECT_EQ(TrackGenSettings(2).Name, "POP.STY");
  // A soloist keeps what it has.
  StoreTrackGenSettings(9, TTrackGenSettings{kGenMidiSoloist, 4, 1, "JAZZ.STY", 0});
  RecoverGenerationSettings(9);
  EXPECT_EQ(TrackGenSettings(9).Name, "JAZZ.STY");
}

// A generation over part of a track that held another generated part marks
// the track for regeneration; the whole song, the same settings, an empty or
// newly filled track leave it alone.
TEST_F(TrackGenerationTest, PartialGenerationOverOtherSettingsMarksTheTrack) {
  const int32_t savedFrom = FromValue, savedThru = ThruValue;
  const int32_t savedEnd = SongGenerationSettings.ChorusEndBar();
  SongGenerationSettings.SetChorusEndBar(8);
  const int32_t songEnd = MeasureToTick(8 + BarNumberOffset + 2);
  // The end of a range is the tick where the next bar starts, so bar3 to bar5 covers bars 3 and 4.
  const int32_t bar3 = MeasureToTick(3), bar5 = MeasureToTick(5);
  const struct {
    const char* what;
    bool filled, enabled;
    uint8_t kind;
    int32_t id;
    int32_t from, thru;
    bool marked;
  } cases[] = {
      {"bars 3-4 over another Vivopart", true, true, kGenVivopart, 9, bar3, bar5, true},
      {"from the start to the middle", true, true, kGenVivopart, 9, 0, bar5, true},
      {"the same Vivopart again", true, true, kGenVivopart, 7, bar3, bar5, false},
      {"the whole song", true, true, kGenVivopart, 9, 0, songEnd, false},
      {"no range", true, true, kGenVivopart, 9, bar3, bar3, false},
      {"the track was empty before", true, false, kGenVivopart, 9, bar3, bar5, false},
      {"the track is empty", false, true, kGenVivopart, 9, bar3, bar5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreeTrackEvents(3);
    if (c.filled) Fill(3);
    // Stored afresh for each case, because a marked case replaces these settings. Id 7 is the
    // yardstick: a row with id 9 asks for another Vivopart, the row with id 7 for the same one.
    StoreTrackGenSettings(3, TTrackGenSettings{kGenVivopart, 7, 0, "", 2});
    FromValue = c.from;
    ThruValue = c.thru;
    EXPECT_EQ(MarkTrackForRegeneration(3, c.kind, c.id, c.enabled, ""), c.marked);
    const TTrackGenSettings s = TrackGenSettings(3);
    // The mark is itself a stored setting: kind kGenMidiSoloist with id 0 takes the place of
    // Vivopart 7. An unmarked track keeps both values.
    EXPECT_EQ(s.Kind, c.marked ? kGenMidiSoloist : kGenVivopart);
    EXPECT_EQ(s.Id, c.marked ? 0 : 7);
  }
  // The range and the chorus end are global and would otherwise carry over into later tests.
  FromValue = savedFrom;
  ThruValue = savedThru;
  SongGenerationSettings.SetChorusEndBar(savedEnd);
}

TEST_F(TrackGenerationTest, VivosheetChartLookup) {
  Song.TrackVars->TrackType[4] = 3;
  StoreTrackGenSettings(4, TTrackGenSettings{kGenVivopart, 321, 0, "", 0});
  TrackNames[9] = "VS321:Bright Keys";
  SetTrackVivopartNumber(9, 321);
  TrackNames[10] = "Other";
  SetTrackVivopartNumber(10, 321);
  // Track 4 has only the generated Vivopart 321 and is led to track 9, which has that number and a
  // name starting with VS321. Track 9 finds itself. Track 10 has the number but not the name, and
  // track 5 has neither, so both give 0.
  EXPECT_EQ(FindVivosheetTrack(4), 9);
  EXPECT_EQ(FindVivosheetTrack(9), 9);
  EXPECT_EQ(FindVivosheetTrack(10), 0);
  EXPECT_EQ(FindVivosheetTrack(5), 0);
}

TEST_F(TrackGenerationTest, RegenerateAllWithNothingGenerated) {
  // Data without stored generation settings: having events must not be enough to make a track a
  // candidate.
  Fill(3);
  const std::string before = Snapshot();
  EXPECT_FALSE(RegenerateAllTracks());
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find(PS(4105)), std::string::npos);
  EXPECT_EQ(Snapshot(), before);
  ToggleFreezeTrack(3);
  EXPECT_TRUE(TrackFrozen(3));
  ToggleFreezeTrack(3);
  EXPECT_FALSE(TrackFrozen(3));
}

// Every early return and a request that fails give the window back, end the
// busy state and leave the song as it was.
TEST_F(TrackGenerationTest, EarlyReturnsAndFailedRequestsRestoreTheWindow) {
  static std::vector<bool> enables;
  static std::vector<uint32_t> cursors;
  enables.clear();
  cursors.clear();
  const TGeneratorBridgeHooks savedBridge = GeneratorBridgeHooks;
  GeneratorBridgeHooks.EnableMainWindow = [](bool on) { enables.push_back(on); };
  UiServices.SetCursor = [](uint32_t id) { cursors.push_back(id); };
  const std::string hn = test::MakeTempDir("hn_nohnw2");
  // The subfolder is appended without a separator, so the path from MakeTempDir has to end in one.
  std::filesystem::create_directories(hn + "STYLES");
  // With only this style copied, MISSING.STY fails at the style lookup, while BRISKSTD.STY gets
  // past it and fails when no generator answers.
  std::filesystem::copy_file(std::string(VX_BUILD_DIR) + "/HN/STYLES/BRISKSTD.STY", hn + "STYLES/BRISKSTD.STY");
  GenBridge.HNFolder = hn;
  Fill(6);
  TrackNames[6] = "Tune";
  const std::string before = Snapshot();
  const struct {
    const char* what;
    const char* style;
  } cases[] = {{"style not found", "MISSING.STY"}, {"no generator to answer", "BRISKSTD.STY"}};
  for (const auto& c : cases) {
    SongStyle = c.style;
    enables.clear();
    g_boxes.clear();
    RunAccompGeneration(-1, -1, 0, 1);
    EXPECT_FALSE(GenBridge.GenerationBusy) << c.what;
    EXPECT_FALSE(AccompGen.LastGenerationReport.Completed) << c.what;
    // A run may return before it touches the window, which leaves the list empty. If it did touch
    // it, the last call must have enabled it again.
    if (!enables.empty()) EXPECT_TRUE(enables.back()) << c.what;
    // Only the mixer bytes are compared, because the snapshot ends in SongStyle, which this loop
    // changes itself. Track 6 is checked by name and event count instead.
    EXPECT_EQ(Snapshot().substr(0, sizeof Song.MixerTable), before.substr(0, sizeof Song.MixerTable)) << c.what;
    EXPECT_EQ(TrackNames[6], "Tune");
    EXPECT_EQ(Events(6).size(), 1u) << c.what;
  }
  EXPECT_FALSE(cursors.empty());
  GenBridge.HNFolder.clear();
  GeneratorBridgeHooks = savedBridge;
}

// A song from an accompaniment song file: the MIDI part that came with a
// Vivosheet moves to a muted copy; on a track without a part the copy keeps
// its name and Vivopart number 0.
TEST_F(TrackGenerationTest, VivosheetTracksMoveAsideAfterGeneration) {
  GiveTrackAccompPart(1, 1);
  Fill(1);
  TrackNames[2] = "Groove";
  Fill(2);
  for (int t : {9, 10}) Song.TrackVars->TrackType[t] = 3;
  TrackNames[9] = "HN Vivolows 321: Deep";
  TrackNames[10] = "HN Vivobeats-Funk";
  // Track 10 is the last accompaniment audio track, so the copies are expected right after it, on
  // 11 and 12.
  SetLastAccompAudioTrackSetting(10);
  AccTracks.PartVivosheetFlags[1] = AccTracks.PartVivosheetFlags[2] = 1;
  PartVivopartNumbers[1] = 321;
  AccTracks.PartVivopartNames[1] = "Deep";
  // The duplicating function is passed in as an argument. Track 1 has a part with Vivopart 321, so
  // its copy is named VS321:Deep; track 2 has no part, so its copy stays Groove with number 0.
  // Both originals end up empty.
  MoveVivosheetTracksAside(DuplicateTrack);
  EXPECT_EQ(TrackNames[11], "VS321:Deep");
  EXPECT_EQ(TrackVivopartNumber(11), 321);
  EXPECT_EQ(Song.TrackVars->PlayState[11], 1);
  EXPECT_EQ(Events(11).size(), 1u);
  EXPECT_TRUE(Events(1).empty());
  EXPECT_EQ(TrackNames[12], "Groove");
  EXPECT_EQ(TrackVivopartNumber(12), 0);
  EXPECT_TRUE(Events(2).empty());
  // The flags and the part's number are global, so they are cleared again for the tests that
  // follow.
  AccTracks.PartVivosheetFlags[1] = AccTracks.PartVivosheetFlags[2] = 0;
  PartVivopartNumbers[1] = 0;
}

}  // namespace
}  // namespace vx
