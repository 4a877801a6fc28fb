// Bar markers: the bar a marker counts for (beats of the song's PPQ, at most
// four per bar), markers stored in and cleared from the bars' change records,
// and the grouped numbers the dialog shows.
#include "audiowork/editing/bar_markers.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "song/bar_changes.h"
#include "tests/song/song_maps_fixture.h"

namespace vx::test {
namespace {

class BarMarkersTest : public SongMapsTest {
 protected:
  void SetUp() override {
    SongMapsTest::SetUp();
    ClearBarChanges();
    saved_ = UiServices.AskYesNo;
  }
  void TearDown() override {
    UiServices.AskYesNo = saved_;
    ClearBarChanges();
  }
  static void SetPpq(int32_t ppq) {
    Song.TempoVars->PPQ = ppq;
    RecalcTempoMapMs();
    ChaseTempoToTick(0);
  }
  bool (*saved_)(const std::string&) = nullptr;
};

TEST_F(BarMarkersTest, TheBarOfAMarkerUsesTheSongsBeats) {
  struct TCase {
    int32_t Ppq, Ms, Beat, Bar;
  };
  // 120 BPM, 4/4: a bar is 2,000 ms at any resolution. Beat 1 markers from
  // 60 % of a bar before a bar line count for that bar.
  const TCase cases[] = {
      {480, 0, 0, 0},      {480, 1000, 0, 2}, {480, 700, 0, 1},  {480, 2000, 0, 2}, {480, 2400, 2, 2},
      {480, 3900, 3, 2},   {480, 3000, 1, 2}, {120, 1000, 0, 2}, {120, 700, 0, 1},  {960, 1000, 0, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Ppq) + " " + std::to_string(c.Ms) + " " + std::to_string(c.Beat));
    SetPpq(c.Ppq);
    EXPECT_EQ(BarOfMarker(c.Ms, c.Beat), c.Bar);
  }
  SetPpq(480);
  EXPECT_EQ(BarBeatMs(2, 0), 2000);
  EXPECT_EQ(BarBeatMs(2, 1), 2500);
}

TEST_F(BarMarkersTest, ThreeFourUsesThreeBeatsAndSevenEightAtMostFour) {
  SetPpq(120);
  MeterHead->Numerator = 3;
  ChaseMeterToTick(0);
  // 3/4: a bar is 1,500 ms; 60 % of 360 ticks is 216 (0.9 s) before bar 2.
  EXPECT_EQ(BarOfMarker(550, 0), 1);
  EXPECT_EQ(BarOfMarker(600, 0), 2);
  MeterHead->Numerator = 7;
  MeterHead->Denominator = 8;
  ChaseMeterToTick(0);
  // 7/8 counts four beats of 120 ticks: 288 ticks (1.2 s) before bar 2 at 1.75 s.
  EXPECT_EQ(BarOfMarker(500, 0), 1);
  EXPECT_EQ(BarOfMarker(600, 0), 2);
}

TEST_F(BarMarkersTest, MarkersAreStoredAndClearedInTheBarRecords) {
  SetBarMarker(33250, 17, 0, 1);
  ASSERT_EQ(BarChangeList.Count(), 1);
  EXPECT_EQ(GetBarChange(17).BarOffset_BeatOffsetmsAmount[0], 33250);
  EXPECT_EQ(GetBarChange(17).BarOffset_OffsetType_PQ_P_Q[0], 1);
  SetBarMarker(1000, 1, 0, 0);
  SetBarMarker(1400, 1, 2, 2);
  ASSERT_EQ(BarChangeList.Count(), 2);
  static int asked;
  static bool yes;
  asked = 0;
  UiServices.AskYesNo = [](const std::string& text) {
    ++asked;
    EXPECT_EQ(text, PS(5660) + " 500 " + PS(5661));
    return yes;
  };
  yes = false;
  EXPECT_EQ(DeleteBarMarkersInMsRange(700, 1700), 2);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(GetBarChange(1).BarOffset_BeatOffsetmsAmount[2], 1400);
  yes = true;
  EXPECT_EQ(DeleteBarMarkersInMsRange(700, 1700), 2);
  // The bar's record became default and went; bar 17 stays.
  EXPECT_EQ(BarChangeList.Count(), 1);
  EXPECT_EQ(GetBarChange(17).BarOffset_BeatOffsetmsAmount[0], 33250);
  asked = 0;
  EXPECT_EQ(DeleteBarMarkersInMsRange(0, 100), 0);
  EXPECT_EQ(asked, 0);
}

TEST_F(BarMarkersTest, NumbersAreGroupedByThousands) {
  const std::pair<int64_t, const char*> cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"},
                                                   {1234567, "1,234,567"}, {-33250, "-33,250"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(IntToStrGrouped(v), text);
  EXPECT_EQ(BarMarkerTypeText(0), PS(5657));
  EXPECT_EQ(BarMarkerTypeText(7), "??");
}

// In the debug mode a stored marker is announced first; the chord sheet
// window redraws after a marker is stored or cleared.
TEST_F(BarMarkersTest, DebugAlertAndChordSheetRefresh) {
  static std::vector<std::string> alerts;
  static int redraws;
  alerts.clear();
  redraws = 0;
  const auto savedAlert = UiServices.ShowAlert;
  const auto savedAsk = UiServices.AskYesNo;
  UiServices.ShowAlert = [](const std::string& text, int32_t ms) {
    EXPECT_EQ(ms, 8000);
    alerts.push_back(text);
  };
  UiServices.AskYesNo = [](const std::string&) { return true; };
  const HWND sheet = RegisterMessageTarget([](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER + 1) ++redraws;
    return 0;
  });
  static bool debug;
  debug = false;
  BarMarkerHooks.DebugMode = [] { return debug; };
  static HWND sheetHandle;
  sheetHandle = sheet;
  BarMarkerHooks.ChordSheetWindow = [] { return sheetHandle; };

  SetBarMarker(33250, 17, 0, 1);
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(redraws, 1);
  debug = true;
  SetBarMarker(1234567, 18, 2, 2, false);
  EXPECT_EQ(alerts, std::vector<std::string>{"Setting BarMarker for bar 18, CurrentMS=1,234,567, Beat=3, MarkerType=" +
                                             PS(5659)});
  EXPECT_EQ(redraws, 1) << "no refresh asked";
  EXPECT_EQ(DeleteBarMarkersInMsRange(33000, 34000), 1);
  EXPECT_EQ(redraws, 2);

  UnregisterMessageTarget(sheet);
  BarMarkerHooks = TBarMarkerHooks{};
  UiServices.ShowAlert = savedAlert;
  UiServices.AskYesNo = savedAsk;
}

}  // namespace
}  // namespace vx::test
