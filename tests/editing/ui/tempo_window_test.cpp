// The Tempo Map window's lines, its ramp fill, delete and the line a refill
// selects, on maps built through the program's own map routines.
#include "editing/ui/tempo_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <vector>

#include "core/dialog_globals.h"
#include "core/ui/controls_by_tag.h"
#include "editing/ui/tempo_dialogs.h"
#include "song/smpte_time.h"
#include "song/tempo_list.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/song/song_maps_fixture.h"

namespace vx {
namespace {

class TempoWindowTest : public test::SongMapsTest {
 protected:
  void SetUp() override {
    SongMapsTest::SetUp();
    Song.TempoVars->PPQ = 480;
    Song.TimeVars->CurrentTick = 0;
    ShowSMPTE = false;
    BarNumberOffset = 0;
  }
  void TearDown() override {
    SetModalHook({});
    ShowSMPTE = false;
  }
  // The next "Tempo Event" dialog gets these fields and boxes, then OK.
  static void AnswerTempoDialog(std::vector<std::pair<int, const char*>> fields, bool stretch = false,
                                bool adjust = false) {
    test::AnswerNextModal([fields, stretch, adjust](QDialog* d) {
      auto* dlg = qobject_cast<TTEMPOEVENT*>(d);
      ASSERT_NE(dlg, nullptr);
      for (const auto& [tag, text] : fields) {
        auto* e = qobject_cast<QLineEdit*>(FindComponentByTag(d, tag));
        ASSERT_NE(e, nullptr) << tag;
        e->setText(QString::fromUtf8(text));
      }
      // The boxes are linked: stretching ticks adjusting, unticking adjusting unticks stretching.
      dlg->CheckBox2->setChecked(adjust);
      dlg->CheckBox1->setChecked(stretch);
      qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))->click();
    });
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
  // A new change at bar 9 beat 3 through the dialog keeps the position there.
  AnswerTempoDialog({{205, "9"}, {207, "3"}, {209, "0"}, {107, "70"}});
  w.TempoAddEditScreen(true);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 8 * 1920 + 960);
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

TEST_F(TempoWindowTest, ChangeSetsTheTempoInForceOrScalesEveryTempo) {
  struct Case {
    bool stretch, adjust;
    std::vector<std::pair<int32_t, double>> after;
  };
  // Doubling the second change: alone, or every change with it (also when
  // Stretch Audio is ticked, which always adjusts all tempos).
  for (const Case& c : {Case{false, false, {{0, 120}, {1920, 120}}}, Case{false, true, {{0, 240}, {1920, 120}}},
                        Case{true, true, {{0, 240}, {1920, 120}}}}) {
    SCOPED_TRACE(testing::Message() << "stretch " << c.stretch << " adjust " << c.adjust);
    ResetTempoMap();
    SetTempos({{1920, 60}});
    Song.TimeVars->CurrentTick = 0;
    ChaseTempoToTick(0);
    Song.SongModified = false;
    TTempoWindow w;
    w.LB1->setCurrentRow(1);
    AnswerTempoDialog({{107, "120"}}, c.stretch, c.adjust);
    w.TempoAddEditScreen(false);
    EXPECT_EQ(Tempos(), c.after);
    // The position stays on the changed line, whose tempo is the one in force.
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 1920);
    EXPECT_EQ(Song.TempoVars->BPM, 120);
    EXPECT_EQ(w.LB1->currentRow(), 1);
    EXPECT_EQ(w.LB1->item(1)->text().toStdString(), "     2:01:000    120 ");
    EXPECT_TRUE(Song.SongModified);
    if (!c.adjust) {
      // The engine rested while the map was rewritten and may play again.
      EXPECT_TRUE(Song.Switches->EngineActive.load());
      EXPECT_FALSE(Song.Switches->TempoOverride.load());
    }
  }
}

}  // namespace
}  // namespace vx
