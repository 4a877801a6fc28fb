// The bar settings dialog and the Selfpart bar settings dialog: what OK,
// Cancel, "Reset Bar" and "Reset All Bars" leave in the song's bar changes,
// and the Selfpart flags set bar by bar and by typed bar lists.
#include "chords/ui/bar_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "chords/ui/chordscope_dialog.h"
#include "chords/ui/sp_settings_dialog.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "song/bar_changes.h"
#include "song/generation_settings.h"
#include "song/shared_globals.h"
#include "tests/core/ui/ui_test_helpers.h"

namespace vx {
namespace {

// The bar changes, the offset and the song flags are globals that outlive a test, so the fixture
// empties the change list both before and after each one. The list itself is the result under
// test: the dialog is driven through its widgets and the stored records are read back afterwards.
class BarSettingsDialogTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ClearBarChanges();
    BarNumberOffset = 0;
    SetSongGenerationDefaults();  // chorus end bar 34
    // Cleared last, so that a true flag after a run comes from the dialog and not from the setup
    // above.
    Song.SongModified = false;
  }
  void TearDown() override {
    ClearBarChanges();
    UiTest::TearDown();
  }
  // Runs the dialog on the bar; act answers it.
  static void Run(int32_t bar, std::function<void(TBarSettingsDialog*)> act) {
    // The answer has to be armed before the dialog runs, because RunBarSettingsDialog does not
    // return until the dialog closes. For the same reason act must end by closing it, with Ok or
    // Cancel, and may capture the caller's locals by reference.
    test::AnswerNextModal([act](QDialog* d) { act(qobject_cast<TBarSettingsDialog*>(d)); });
    RunBarSettingsDialog(bar);
  }
  static void Ok(QDialog* d) { d->findChild<QPushButton*>("OKButton")->click(); }
  static void Cancel(QDialog* d) { d->findChild<QPushButton*>("CancelButton")->click(); }
  // The repeats argument is the stored count, one less than the number of plays the dialog shows:
  // 4 stored appears as "5". The key counts sharps as positive and flats as negative.
  static void SetRepeat(int32_t bar, int32_t bars, int32_t repeats, int8_t key = kNoKeySigChange) {
    TBarChangeRec r;
    // Gives the fields not set here their defaults, which matters because a bar whose record is
    // all defaults is dropped from the list.
    InitBarChangeRec(r);
    r.RepeatNumBars = bars;
    r.NumberRepeats = repeats;
    r.KeySigChange = key;
    SetBarChange(bar, r);
  }
};

// Each case starts from the same stored bar, types new values and presses OK. Combo item 0 means
// no key change, stored as 128; the other items are the key plus 8, so item 5 is -3, item 8 is 0
// and item 15 is 7. The plays typed are stored less one, so "7" becomes 6.
TEST_F(BarSettingsDialogTest, OkStoresKeyAndRepeat) {
  // The first three fields are what the user enters. The next three are the values expected in the
  // record, and entry says whether the bar still has a record at all.
  struct Case {
    int keyItem;
    const char *bars, *plays;
    int32_t key, repeatBars, repeats;
    bool entry;
  };
  const Case cases[] = {
      {5, "4", "2", -3, 4, 1, true},      // "Eb", repeat 4 bars played twice
      {0, "0", "2", 128, 0, 1, false},    // "--" and no repeat: the bar goes
      {15, "0", "7", 7, 0, 6, true},      // "C#"; the count stays without a section
      {8, "2", "3", 0, 2, 2, true},       // "C" is a key change to no accidentals
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyItem);
    ClearBarChanges();
    // A record of three bars, stored count 4 and key 2. The dialog must therefore open on "3", on
    // "5" (4 + 1) and on "D", which is item 2 + 8 = 10.
    SetRepeat(7, 3, 4, 2);
    Run(7, [&](TBarSettingsDialog* d) {
      EXPECT_EQ(d->ComboBoxID105->currentText(), "D");
      EXPECT_EQ(d->Edit1->text(), "3");
      EXPECT_EQ(d->Edit2->text(), "5");
      EXPECT_EQ(d->windowTitle(), "Settings for Bar 7");
      d->ComboBoxID105->setCurrentIndex(c.keyItem);
      d->Edit1->setText(c.bars);
      d->Edit2->setText(c.plays);
      Ok(d);
    });
    EXPECT_EQ(GetBarKeySigChange(7), c.key);
    EXPECT_EQ(GetBarChange(7).RepeatNumBars, c.repeatBars);
    EXPECT_EQ(GetBarChange(7).NumberRepeats, c.repeats);
    // In the second case the key is none, the section is 0 bars and the count 2 - 1 = 1 equals the
    // default, so nothing is left to store. In the third case the key 7 and the count 6 both keep
    // the record.
    EXPECT_EQ(BarChangeList.Count(), c.entry ? 1 : 0);
    EXPECT_TRUE(Song.SongModified);
  }
}

// The bar count "2" is valid in each round, so the plays text alone causes the refusal. One play
// is no repeat and is refused, while "2" is accepted in the test above; 1000 is too large and "x"
// is no number.
TEST_F(BarSettingsDialogTest, BadNumbersKeepTheDialogOpen) {
  for (const char* plays : {"1", "1000", "x"}) {
    SCOPED_TRACE(plays);
    ClearBarChanges();
    int boxes = 0;
    Run(2, [&](TBarSettingsDialog* d) {
      d->Edit1->setText("2");
      d->Edit2->setText(plays);
      // Armed before Ok because the message box runs inside the click. Without an answer in place
      // the click would not come back.
      test::AnswerNextModal([&](QDialog* box) {
        ++boxes;
        box->reject();
      });
      Ok(d);
      EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
      // The dialog is still open after the refused OK, so it has to be closed here for Run to
      // return.
      Cancel(d);
    });
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(BarChangeList.Count(), 0) << "Cancel takes everything back";
  }
}

// The three bars cover a repeat alone, a key change alone and both together. Reset Bar and Reset
// All Bars write to the song at once, so Cancel has to bring back stored data and not merely drop
// the edits.
TEST_F(BarSettingsDialogTest, CancelPutsBackResetBarAndResetAllBars) {
  SetRepeat(3, 2, 2);
  SetRepeat(5, 0, 1, -3);
  SetRepeat(9, 1, 1, 4);
  UpdateLastKeySigChangeBar(100);
  std::vector<uint8_t> before;
  // Flattens the list to 91 bytes a bar, the bar number and then its 90-byte record, in list
  // order. Comparing two snapshots thus covers every byte of the records and their order; three
  // bars give 273 bytes. The bar number must fit one byte.
  auto snapshot = [] {
    std::vector<uint8_t> out;
    for (int i = 0; i < BarChangeList.Count(); ++i) {
      int32_t bar = 0;
      BarChangeBarAt(i, bar);
      uint8_t rec[90];
      BarChangeToBytes(static_cast<TBarChangeObject*>(BarChangeList.Objects(i))->Data, rec);
      out.push_back(static_cast<uint8_t>(bar));
      out.insert(out.end(), rec, rec + 90);
    }
    return out;
  };
  before = snapshot();
  Run(5, [](TBarSettingsDialog* d) {
    d->Button4->click();  // Reset Bar
    EXPECT_EQ(d->ComboBoxID105->currentIndex(), 0);
    EXPECT_EQ(GetBarKeySigChange(5), 128) << "stored at once";
    d->Button5->click();  // Reset All Bars
    EXPECT_EQ(BarChangeList.Count(), 0);
    d->ComboBoxID105->setCurrentIndex(3);
    d->Button5->click();  // a second reset: Cancel still puts back the list from before the first
    Cancel(d);
  });
  EXPECT_EQ(snapshot(), before) << "Cancel restores every bar";
  // LastKeySigChangeBar counts from 0, so 8 is bar 9, the highest bar with a key change. It is
  // kept apart from the list and must come back along with it.
  EXPECT_EQ(LastKeySigChangeBar, 8);

  // OK after "Reset All Bars" keeps only the bar's new settings.
  Run(3, [](TBarSettingsDialog* d) {
    d->Button5->click();
    d->Edit1->setText("0");
    d->ComboBoxID105->setCurrentIndex(9);  // G
    Ok(d);
  });
  EXPECT_EQ(BarChangeList.Count(), 1);
  EXPECT_EQ(GetBarKeySigChange(3), 1);
  // Bar 3 counted from 0. OK has to work the value out again from the list, since the old 8 would
  // point at a change that is gone.
  EXPECT_EQ(LastKeySigChangeBar, 2) << "the removed key changes of bars 5 and 9 are no longer the last";
}

TEST_F(BarSettingsDialogTest, OneDialogAtATimeAndTheLastKeyChange) {
  SetRepeat(2, 0, 1, -1);
  UpdateLastKeySigChangeBar(100);
  ASSERT_EQ(LastKeySigChangeBar, 1);
  TBarSettingsDialog* first = nullptr;
  Run(12, [&](TBarSettingsDialog* d) {
    first = d;
    // The second call must return while the first dialog is still running, leaving both the global
    // pointer and the bar it edits as they were.
    RunBarSettingsDialog(4);  // F5 again while open
    EXPECT_EQ(BarSettingsDialog, d);
    EXPECT_EQ(d->TheBar, 12);
    d->ComboBoxID105->setCurrentIndex(5);
    Ok(d);
  });
  // The pointer is only compared, never followed, as the dialog has been closed by now. It shows
  // that the answer really ran.
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(BarSettingsDialog, nullptr);
  EXPECT_EQ(LastKeySigChangeBar, 11) << "a key change after the last one counts";
  // The bar number offset shows in the caption.
  BarNumberOffset = -2;
  Run(3, [](TBarSettingsDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Settings for Bar 1");
    Cancel(d);
  });
}

// Builds on the bar settings fixture for its clean change list and the Ok helper. A Selfpart flag
// is one bit of a bar's KXSBooleans, and the same number indexes the dialog's Flags, Ranges and
// RangeUpdates rows.
class SPSettingsDialogTest : public BarSettingsDialogTest {
 protected:
  // With bits 5 and 1 set the value is 34; 34 >> 5 is 1, so bit 5 reads true, and 34 >> 2 is 8,
  // whose lowest bit is 0.
  static bool Bit(int32_t bar, int bit) { return (GetBarChange(bar).KXSBooleans >> bit) & 1; }
  static void TypeRange(TSPSettingsDialog* d, int bit, const QString& text) {
    // As typed: the text changed by the user.
    d->Ranges[bit]->setFocus();
    d->Ranges[bit]->setText(text);
    // Must follow setText, because QLineEdit clears its modified flag whenever the text is set
    // from code.
    d->Ranges[bit]->setModified(true);
  }
};

// A typed list replaces the row's flags for the bars up to the chorus end, 34 here. Bar 9 loses
// bit 5 because "2,4-6" leaves it out, and keeps bit 1 because that row was not edited. Bar 300 is
// dropped from the list.
TEST_F(SPSettingsDialogTest, RangeRowsSetFlagsInTheirBars) {
  TBarChangeRec r;
  InitBarChangeRec(r);
  r.KXSBooleans = (1 << 5) | (1 << 1);
  SetBarChange(9, r);
  SetBarChange(40, r);  // beyond the chorus end
  test::AnswerNextModal([&](QDialog* dlg) {
    auto* d = qobject_cast<TSPSettingsDialog*>(dlg);
    EXPECT_EQ(d->windowTitle(), "Selfparts Development settings for Bar 3 <all choruses>");
    EXPECT_EQ(d->Ranges[5]->text(), "9");
    TypeRange(d, 5, "2,4-6,300");
    TypeRange(d, 0, "1-3");
    d->RangeUpdates[5]->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->Ranges[5]->text(), "2,4-6");
    EXPECT_EQ(d->Ranges[0]->text(), "1-3") << "Update in one row applies the others too";
    EXPECT_EQ(d->Ranges[1]->text(), "9");
    // The check boxes show bar 3, the dialog's own bar: "1-3" contains it and "2,4-6" does not.
    EXPECT_TRUE(d->Flags[0]->isChecked());
    EXPECT_FALSE(d->Flags[5]->isChecked());
    // Enter in a range edit applies the lists and the dialog stays open.
    TypeRange(d, 7, "3");
    // Sent straight to the edit so that it is handled before the next line. A Return that a
    // QDialog receives presses its default button, which is why the dialog staying open is worth
    // checking.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(d->Ranges[7], &enter);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->Flags[7]->isChecked());
    Ok(d);
  });
  EXPECT_TRUE(RunSPSettingsDialog(nullptr, 3));
  for (int32_t bar = 1; bar <= 34; ++bar)
    EXPECT_EQ(Bit(bar, 5), bar == 2 || (bar >= 4 && bar <= 6)) << "bar " << bar;
  EXPECT_TRUE(Bit(9, 1));
  EXPECT_TRUE(Bit(40, 5)) << "bars after the chorus end are left alone";
  EXPECT_TRUE(Bit(3, 7));
  EXPECT_TRUE(Bit(2, 0));
}

// Flag clicks, marker updates and deletes are stored as they happen, so the record can be read
// while the dialog is open and survives Cancel. Marker slots count from 0, one for each beat.
TEST_F(SPSettingsDialogTest, CheckBoxesMarkersAndDelete) {
  TBarChangeRec r;
  InitBarChangeRec(r);
  r.BarOffset_BeatOffsetmsAmount[2] = 250;
  r.BarOffset_OffsetType_PQ_P_Q[2] = 2;
  SetBarChange(6, r);
  test::AnswerNextModal([&](QDialog* dlg) {
    auto* d = qobject_cast<TSPSettingsDialog*>(dlg);
    EXPECT_EQ(d->Positions[2]->text(), "250");
    EXPECT_EQ(d->Types[2]->currentIndex(), 2);
    EXPECT_TRUE(d->Deletes[2]->isEnabled());
    EXPECT_FALSE(d->Deletes[0]->isEnabled());
    d->Flags[10]->click();
    EXPECT_TRUE(Bit(6, 10)) << "stored at once";
    EXPECT_EQ(d->Ranges[10]->text(), "6");
    d->Positions[0]->setText("1000001");
    // Takes the box that the refused value 1000001 brings up. It must be armed before the click,
    // which waits for the box.
    test::AnswerNextModal([](QDialog* box) { box->reject(); });
    d->MarkerUpdates[0]->click();
    EXPECT_EQ(GetBarChange(6).BarOffset_BeatOffsetmsAmount[0], 0) << "out of range changes nothing";
    d->Positions[0]->setText("120");
    d->MarkerUpdates[0]->click();
    EXPECT_EQ(GetBarChange(6).BarOffset_BeatOffsetmsAmount[0], 120);
    EXPECT_TRUE(d->Deletes[0]->isEnabled());
    d->Deletes[2]->click();
    EXPECT_EQ(GetBarChange(6).BarOffset_BeatOffsetmsAmount[2], 0);
    EXPECT_EQ(GetBarChange(6).BarOffset_OffsetType_PQ_P_Q[2], 0);
    EXPECT_FALSE(d->Deletes[2]->isEnabled());
    // Another bar from the bar combo.
    d->ComboBox1->setCurrentIndex(1);
    // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal is
    // sent by hand. Index 1 is bar 2, where flag 10 was not set.
    emit d->ComboBox1->activated(1);
    EXPECT_TRUE(d->windowTitle().endsWith("Bar 2 <all choruses>"));
    EXPECT_FALSE(d->Flags[10]->isChecked());
    d->findChild<QPushButton*>("CancelButton")->click();
  });
  EXPECT_FALSE(RunSPSettingsDialog(nullptr, 6));
  EXPECT_TRUE(Bit(6, 10)) << "Cancel keeps what was stored";
  EXPECT_EQ(GetBarChange(6).BarOffset_BeatOffsetmsAmount[0], 120);
}

// A list too long to show whole warns once, and is not applied back cut:
// bars past the cut keep their flags when another row is updated.
TEST_F(SPSettingsDialogTest, ListShownCutIsNotAppliedBack) {
  SongGenerationSettings.SetChorusEndBar(255);
  TBarChangeRec r;
  InitBarChangeRec(r);
  r.KXSBooleans = 1 << 3;
  // Odd bars have no neighbours to join into ranges, so the list is 128 single numbers: 10
  // characters up to "9,", 135 for the two-digit bars and 311 for the rest, 456 in total. The
  // first 200 characters end exactly with 127, which makes 129 the first bar past the cut.
  for (int32_t bar = 1; bar <= 255; bar += 2) SetBarChange(bar, r);
  int warnings = 0;
  test::AnswerNextModal([&](QDialog* box) {
    ++warnings;
    EXPECT_EQ(test::BoxText(box).toStdString(), "Snapshot String is too long, will truncate");
    box->reject();
    // The warning comes up before the dialog does, so the dialog's answer is armed from within the
    // answer to the warning.
    test::AnswerNextModal([&](QDialog* dlg) {
      auto* d = qobject_cast<TSPSettingsDialog*>(dlg);
      TypeRange(d, 6, "8");
      d->RangeUpdates[6]->click();
      d->RangeUpdates[6]->click();
      Ok(d);
    });
  });
  EXPECT_TRUE(RunSPSettingsDialog(nullptr, 1));
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(Bit(8, 6));
  EXPECT_TRUE(Bit(255, 3)) << "bar 255 is past the first 200 characters of the shown list";
  EXPECT_TRUE(Bit(129, 3));
}

// Help answers with one no-help box (not one per handler) and the dialog stays.
TEST_F(SPSettingsDialogTest, HelpAnswersOnceAndTheDialogStays) {
  // Functions rather than ready dialogs, so each one is created in its own round and destroyed at
  // the end of it.
  const std::pair<const char*, std::function<QDialog*()>> makers[] = {
      {"Bar settings", [] { return new TBarSettingsDialog(3); }},
      {"Selfpart settings", [] { return new TSPSettingsDialog(); }},
      {"Chordscope", [] { return new TCSPDlg(); }},
  };
  for (const auto& [name, make] : makers) {
    SCOPED_TRACE(name);
    std::unique_ptr<QDialog> d(make());
    d->show();
    std::vector<QString> said;
    SetModalHook([&said](QDialog* box) {
      QPointer<QDialog> guard(box);
      // The hook gets the box before its event loop is running, so reading and closing it is put
      // off to a zero timer that fires inside the loop. The guard covers a box that is destroyed
      // first.
      QTimer::singleShot(0, box, [&said, guard] {
        if (!guard) return;
        said.push_back(test::BoxText(guard));
        guard->accept();
      });
    });
    d->findChild<QPushButton*>(QStringLiteral("HelpButton"))->click();
    // The hook refers to said, which ends with this round. It is removed before the assertions,
    // since a failing ASSERT leaves the function at once.
    SetModalHook({});
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], QStringLiteral("No help is installed with this program."));
    EXPECT_TRUE(d->isVisible());
  }
}

// Every control of both dialogs shows its own hint from the catalogue: the
// formatted text, or the plain one where the dialog asks for it.
TEST_F(SPSettingsDialogTest, EachControlShowsItsOwnHint) {
  struct Row {
    QWidget* w;
    int id;
    bool formatted;
  };
  // An ASSERT inside a lambda leaves the lambda only: a missing id skips the rest of that list,
  // and the test goes on.
  auto check = [](const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.id);
      ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(r.id)));
      const std::string text = r.formatted ? PSHint(r.id) : PS(r.id);
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(r.w->toolTip(), QString::fromStdString(text));
    }
  };
  TBarSettingsDialog bar(3);
  check({{bar.Button6, 5663, true}, {bar.Button4, 5258, true}, {bar.Button5, 5259, false},
         {bar.Key, 4284, true}, {bar.ComboBoxID105, 4284, true}, {bar.Label1, 4291, true},
         {bar.Edit1, 4291, true}, {bar.Label2, 4291, true}, {bar.Edit2, 4291, true}, {bar.Label3, 4291, true}});

  TSPSettingsDialog sp;
  std::vector<Row> rows = {{&sp, 36105, true},         {sp.Label2, 36106, true},
                           {sp.Label1, 36107, true},   {sp.ComboBox1, 36107, true},
                           {sp.findChild<QWidget*>("Label11"), 36136, true},
                           {sp.findChild<QWidget*>("Label12"), 36136, true},
                           {sp.findChild<QWidget*>("Label7"), 36126, true}};
  // The flag hints have consecutive ids, so Flags[10] expects 36119, while the edits share one id
  // and the Update buttons another.
  for (int n = 0; n < kSelfpartFlagCount; ++n) {
    rows.push_back({sp.Flags[n], 36109 + n, true});
    rows.push_back({sp.Ranges[n], 36136, true});
    rows.push_back({sp.RangeUpdates[n], 36120, true});
  }
  // Beat 1 .. 4 rows: the labels formatted, the position edits plain.
  const int beatIds[4] = {36123, 36122, 36124, 36125};
  // The labels are Label3 to Label6 for beats 1 to 4. The ids are looked up in a table because
  // they do not rise with the beat: beat 1 has 36123 and beat 2 has 36122.
  for (int i = 0; i < 4; ++i) {
    rows.push_back({sp.findChild<QWidget*>(QStringLiteral("Label%1").arg(3 + i)), beatIds[i], true});
    rows.push_back({sp.Positions[i], beatIds[i], false});
    rows.push_back({sp.Deletes[i], 36127, true});
    rows.push_back({sp.MarkerUpdates[i], 36128, true});
  }
  check(rows);
  // Each beat row names its own beat.
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(sp.Positions[i]->toolTip().startsWith(QStringLiteral("Beat %1").arg(i + 1)));
}

}  // namespace
}  // namespace vx
