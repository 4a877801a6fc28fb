// The Tempo Map window's lines, its ramp fill, delete and the line a refill
// selects, on maps built through the program's own map routines.
#include "core/ui/tempo_window.h"

#include <QListWidget>
#include <QPushButton>
#include <vector>

#include "core/dialog_globals.h"
#include "core/smpte_time.h"
#include "core/tempo_list.h"
#include "core/tempo_window_hooks.h"
#include "tests/core/song_maps_fixture.h"
#include "tests/core/ui/ui_test_helpers.h"

namespace vx {
namespace {

class TempoWindowTest : public test::SongMapsTest {
 protected:
  void SetUp() override {
    SongMapsTest::SetUp();
    TempoVars->PPQ = 480;
    TimeVars->CurrentTick = 0;
    ShowSMPTE = false;
    BarNumberOffset = 0;
    TempoWindowHooks = {};
  }
  void TearDown() override {
    TempoWindowHooks = {};
    ShowSMPTE = false;
  }
  static std::vector<std::pair<int32_t, double>> Tempos() {
    std::vector<std::pair<int32_t, double>> out;
    for (TempoRec* r = TempoHead; r; r = r == TempoTail ? nullptr : r->next) out.emplace_back(r->Time, r->Tempo);
    return out;
  }
};

TEST_F(TempoWindowTest, ListLinesAndTempoTexts) {
  EXPECT_EQ(TempoListLine(*TempoHead, false, 0), "     1:01:000    120 ");
  EXPECT_EQ(TempoListLine(*TempoHead, true, 0), " 00:00:00:00     120 ");
  EXPECT_EQ(TempoListLine(*TempoHead, false, -1), "     0:01:000    120 ");
  struct Case {
    double bpm;
    const char* text;
  };
  for (const Case& c : {Case{95.5, " 95.5"}, Case{8, "  8"}, Case{140, "140"}}) EXPECT_EQ(TempoToText(c.bpm), c.text);
  SetTempos({{2 * 1920 + 480 + 5, 90}});
  EXPECT_EQ(TempoListLine(*TempoTail, false, 0), "     3:02:005     90 ");
}

TEST_F(TempoWindowTest, FillTemposPutsAnEvenRamp) {
  struct Case {
    const char* name;
    int32_t from, thru, start, end;
    std::vector<std::pair<int32_t, double>> after;
  };
  const std::vector<Case> cases = {
      {"long range, one change per BPM", 0, 959, 100, 104, {{0, 100}, {240, 101}, {480, 102}, {719, 103}, {959, 104}}},
      {"descending", 960, 1919, 104, 100,
       {{0, 120}, {960, 104}, {1200, 103}, {1440, 102}, {1679, 101}, {1919, 100}}},
      {"range shorter than the tempo span", 100, 102, 100, 110, {{0, 120}, {100, 100}, {101, 105}, {102, 110}}},
      {"one tick takes the end tempo", 50, 50, 80, 90, {{0, 120}, {50, 90}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetTempoMap();
    FillTempos(c.from, c.thru, c.start, c.end);
    EXPECT_EQ(Tempos(), c.after);
  }
}

TEST_F(TempoWindowTest, RefillSelectsTheChangeInForceAndDeleteFirstRefills) {
  SetTempos({{1920, 90}, {8 * 1920, 100}});
  TTempoWindow w;
  EXPECT_EQ(w.LB1->count(), 3);
  // A new change at bar 9 through the dialog keeps the position there.
  TempoWindowHooks.RunTempoChangeDialog = [](bool newEvent, double& tempo, bool&, bool&) {
    EXPECT_TRUE(newEvent);
    DialogFrom = 8 * 1920 + 960;
    tempo = 70;
    return true;
  };
  w.TempoAddEditScreen(true);
  EXPECT_EQ(TimeVars->CurrentTick.load(), 8 * 1920 + 960);
  EXPECT_EQ(w.LB1->currentRow(), 3);
  EXPECT_EQ(w.LB1->count(), 4);

  // Deleting the first line moves the second change to tick 0 and refills.
  w.LB1->setCurrentRow(0);
  w.DeleteCurrentTempo();
  EXPECT_EQ(Tempos().front(), (std::pair<int32_t, double>{0, 90}));
  EXPECT_EQ(w.LB1->count(), 3);
  EXPECT_EQ(w.LB1->item(0)->text().toStdString(), "     1:01:000     90 ");
  // Deleting a later line removes just that line.
  w.LB1->setCurrentRow(2);
  w.DeleteCurrentTempo();
  EXPECT_EQ(w.LB1->count(), 2);
  EXPECT_EQ(w.LB1->currentRow(), 1);
}

TEST_F(TempoWindowTest, ChangeWithProportionalAdjustScalesEveryTempo) {
  SetTempos({{1920, 60}});
  TTempoWindow w;
  w.LB1->setCurrentRow(1);
  struct Case {
    bool stretch, adjust;
    std::vector<std::pair<int32_t, double>> after;
  };
  // Doubling the second change: alone, or every change with it (also when
  // only Stretch Audio is ticked, which always adjusts all tempos).
  for (const Case& c : {Case{false, false, {{0, 120}, {1920, 120}}}, Case{false, true, {{0, 240}, {1920, 120}}},
                        Case{true, false, {{0, 240}, {1920, 120}}}}) {
    ResetTempoMap();
    SetTempos({{1920, 60}});
    w.FillTempoListBox();
    w.LB1->setCurrentRow(1);
    static bool stretch, adjust;
    stretch = c.stretch, adjust = c.adjust;
    TempoWindowHooks.RunTempoChangeDialog = [](bool, double& tempo, bool& s, bool& a) {
      tempo = 120;
      s = stretch;
      a = adjust;
      return true;
    };
    static double stretchedBy;
    stretchedBy = 0;
    TempoWindowHooks.TimeStretchAudioTracks = [](double ratio) { stretchedBy = ratio; };
    w.TempoAddEditScreen(false);
    EXPECT_EQ(Tempos(), c.after);
    // Stretching the audio to the new tempo: half as long at twice the tempo.
    EXPECT_EQ(stretchedBy, c.stretch ? 0.5 : 0.0);
  }
}

}  // namespace
}  // namespace vx
