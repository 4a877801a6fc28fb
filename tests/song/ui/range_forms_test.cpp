/*
 * Drives the range, single-time and event dialogs through their edit fields and buttons and
 * compares the result with ticks worked out by hand. A form shows a tick as bar, beat and tick, or
 * as hours, minutes, seconds and frames; validation reads the fields back and stores the tick in
 * DialogFrom and DialogThru or in the caller's variable. Fields are found by tag: 205, 207, 209
 * and 206 hold the first time, 211, 213, 215 and 216 the second, 107 and 108 a duration. The forms
 * depend on shared song records and globals, which are set up first.
 */
#include "song/ui/range_forms.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/typed_input.h"
#include "core/ui/controls_by_tag.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/smpte_time.h"
#include "song/tempo_map.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/screenshot.h"

namespace vx {
namespace {

class RangeFormTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    SetPPQ(120);
    ShowSMPTE = false;
    BarNumberOffset = 0;
    DialogFrom = DialogThru = 0;
  }
  void TearDown() override {
    // The globals outlive the form, so the display mode and bar offset go back to their defaults
    // for other tests.
    ShowSMPTE = false;
    BarNumberOffset = 0;
    UiTest::TearDown();
  }
  // The song's resolution and meter, as the start-up and the meter edits leave them.
  void SetPPQ(int32_t ppq) {
    // A new resolution makes the stored record times stale. RecalcTempoMapMs renews them, the
    // chase brings TempoVars up to date, and SetMeter rebuilds the meter map with the signature it
    // had.
    Song.TempoVars->PPQ = ppq;
    RecalcTempoMapMs();
    ChaseTempoToTick(0);
    SetMeter(MeterHead->Numerator, MeterHead->Denominator);
  }
  void SetMeter(uint8_t num, uint8_t den) {
    // The reset comes first, since the wanted signature is then written to the head record it
    // leaves; the chase makes it current for position 0.
    ResetMeterMap();
    MeterHead->Numerator = num;
    MeterHead->Denominator = den;
    ChaseMeterToTick(0);
  }
  // A missing field gives a text no field would show, so a comparison fails with a readable
  // message instead of a crash.
  static QString Field(QWidget* form, int tag) {
    auto* e = qobject_cast<QLineEdit*>(FindComponentByTag(form, tag));
    return e ? e->text() : QStringLiteral("<none>");
  }
  // The tag must belong to an existing edit field, as there is no fallback here.
  static void Type(QWidget* form, int tag, const char* text) {
    qobject_cast<QLineEdit*>(FindComponentByTag(form, tag))->setText(text);
  }
  static std::vector<QString> Fields(QWidget* form, std::initializer_list<int> tags) {
    std::vector<QString> v;
    for (int t : tags) v.push_back(Field(form, t));
    return v;
  }
  using S = std::vector<QString>;
};

TEST_F(RangeFormTest, RangeDialogShowsTheRangeAsMeasureBeatTick) {
  // A 4/4 bar at PPQ 120 has 480 ticks, so 1085 is bar 3, beat 2, tick 5. Bars and beats count
  // from 1 and ticks from 0.
  DialogFrom = 2 * 480 + 120 + 5;
  DialogThru = 4 * 480 + 479;
  TMyForm form;
  EXPECT_EQ(Fields(&form, {205, 207, 209}), (S{"3", "2", "5"}));
  EXPECT_EQ(Fields(&form, {211, 213, 215}), (S{"5", "4", "119"}));
  EXPECT_EQ(qobject_cast<QLabel*>(FindComponentByTag(&form, 204))->text().toStdString(), MsgText(70));
  EXPECT_EQ(qobject_cast<QLabel*>(FindComponentByTag(&form, 210))->text().toStdString(), MsgText(71));
  EXPECT_EQ(FindComponentByTag(&form, 206), nullptr);
  EXPECT_EQ(FindComponentByTag(&form, 205)->width(), 47);

  BarNumberOffset = -1;
  TMyForm offset;
  EXPECT_EQ(Field(&offset, 205), "2");
  EXPECT_EQ(Field(&offset, 211), "4");
}

TEST_F(RangeFormTest, RangeDialogInSMPTEModeAddsTheFrameFields) {
  ShowSMPTE = true;
  // 120 BPM at PPQ 120: 240 ticks a second, 8 ticks a frame at 30 frames.
  DialogFrom = 240 * 3661 + 24;
  DialogThru = 240 * 60;
  TMyForm form;
  // 3661 seconds are 1:01:01, and the remaining 24 ticks are 3 frames.
  EXPECT_EQ(Fields(&form, {205, 207, 209, 206}), (S{"1", "1", "1", "3"}));
  EXPECT_EQ(Fields(&form, {211, 213, 215, 216}), (S{"0", "1", "0", "0"}));

  EXPECT_EQ(form.TheOffset, 17);
  EXPECT_EQ(FindComponentByTag(&form, 205)->width(), 30);
  EXPECT_EQ(FindComponentByName(&form, "Label1")->x(), 89 - 17);
  EXPECT_EQ(FindComponentByTag(&form, 209)->x(), 137 - 17);
  ASSERT_NE(form.MemoID206, nullptr);
  ASSERT_NE(form.MemoID216, nullptr);
  EXPECT_EQ(form.MemoID206->maxLength(), 2);
  EXPECT_EQ(form.SMPTELabel->x(), 120 + 39 + 5);
  EXPECT_EQ(form.MemoID206->geometry(), QRect(form.SMPTELabel->x() + form.SMPTELabel->width() + 1,
                                              FindComponentByTag(&form, 207)->y(), 30, 21));
  EXPECT_EQ(FindComponentByTag(&form, 209)->nextInFocusChain(), form.MemoID206);
  EXPECT_EQ(FindComponentByTag(&form, 215)->nextInFocusChain(), form.MemoID216);
  EXPECT_EQ(form.MemoID216->y(), FindComponentByTag(&form, 213)->y());
  form.resize(290, 70);
  test::SaveScreenshot(&form, "range_dialog_smpte");
}

TEST_F(RangeFormTest, ValidateFromThruAcceptsAThruBeforeFrom) {
  TMyForm form;
  Type(&form, 205, "2");
  Type(&form, 207, "3");
  Type(&form, 209, "120");  // the full beat is allowed here
  Type(&form, 211, "1");
  Type(&form, 213, "1");
  Type(&form, 215, " 7 ");
  EXPECT_TRUE(form.ValidateFromThru());
  // Tick 120 of beat 3 is the same moment as tick 0 of beat 4: 480 + 240 + 120 = 840. The blanks
  // around 7 are ignored, and a Thru of 7 before that From is no error.
  EXPECT_EQ(DialogFrom, 480 + 2 * 120 + 120);
  EXPECT_EQ(DialogThru, 7);

  ShowSMPTE = true;
  // Built after ShowSMPTE is set, because the mode decides which fields a form gets.
  TMyForm smpte;
  Type(&smpte, 205, "0"), Type(&smpte, 207, "0"), Type(&smpte, 209, "2"), Type(&smpte, 206, "29");
  Type(&smpte, 211, "0"), Type(&smpte, 213, "0"), Type(&smpte, 215, "1"), Type(&smpte, 216, "0");
  EXPECT_TRUE(smpte.ValidateFromThru());
  EXPECT_EQ(DialogFrom, 480 + 29 * 8);
  EXPECT_EQ(DialogThru, 240);
}

TEST_F(RangeFormTest, ValidateFromThruRefusesAFieldAndKeepsTheDialogOpen) {
  struct Case {
    bool smpte;
    int tag;
    const char* text;
    std::string message;
  };
  // Two messages are told apart: a number outside the limits names the limits, while text that is
  // not a number gives PS(31). An empty field can fall in either group: 0 is outside 1 to 65535
  // for a bar but inside 0 to 120 for a tick, so the tick field gets PS(31).
  const std::vector<Case> cases = {
      {false, 205, "0", RangeMessage(1, 65535)},
      {false, 207, "5", RangeMessage(1, 4)},
      {false, 209, "121", RangeMessage(0, 120)},
      {false, 209, "12a", PS(31)},
      {false, 211, "", RangeMessage(1, 65535)},  // empty reads as 0, outside the range
      {false, 209, "", PS(31)},
      {false, 215, "-", PS(31)},
      {true, 205, "24", RangeMessage(0, 23)},
      {true, 207, "60", RangeMessage(0, 59)},
      {true, 206, "31", RangeMessage(0, 30)},  // frames run up to the frame rate itself
      {true, 216, "3x", PS(31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tag) + " " + c.text);
    ShowSMPTE = c.smpte;
    DialogFrom = 480;
    DialogThru = 960;
    TMyForm form;
    form.show();
    Type(&form, c.tag, c.text);
    QString shown, caption;
    // The answer is arranged beforehand, since the message box blocks inside ValidateFromThru
    // until a key closes it.
    test::AnswerNextModal([&](QDialog* d) {
      shown = test::BoxText(d);
      caption = d->windowTitle();
      test::PressKey(d, Qt::Key_Return);
    });
    EXPECT_FALSE(form.ValidateFromThru());
    EXPECT_EQ(shown.toStdString(), c.message);
    EXPECT_EQ(caption.toStdString(), PS(30));
    EXPECT_EQ(form.focusWidget(), FindComponentByTag(&form, c.tag));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(DialogFrom, 480);
    EXPECT_EQ(DialogThru, 960);
  }
}

TEST_F(RangeFormTest, TickLimitsFollowTheMeterInEachKindOfDialog) {
  // In 6/8 a beat is an eighth, 60 ticks. The range dialog allows 60, the single-time dialog still
  // allows the 120 of a quarter, and the event dialog stops one tick short of the beat.
  struct Case {
    uint8_t num, den;
    int32_t rangeMax, singleMax, eventMax;
  } cases[] = {{4, 4, 120, 120, 119}, {6, 8, 60, 120, 59}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
    SetMeter(c.num, c.den);
    TMyForm range;
    Type(&range, 209, std::to_string(c.rangeMax).c_str());
    EXPECT_TRUE(range.ValidateFromThru());
    Type(&range, 209, std::to_string(c.rangeMax + 1).c_str());
    test::AnswerNextModal([](QDialog* d) { test::PressKey(d, Qt::Key_Return); });
    EXPECT_FALSE(range.ValidateFromThru());

    TMyForm2 single(nullptr, false);
    Type(&single, 209, std::to_string(c.singleMax).c_str());
    EXPECT_TRUE(single.ValidateFrom());
    Type(&single, 209, std::to_string(c.singleMax + 1).c_str());
    test::AnswerNextModal([](QDialog* d) { test::PressKey(d, Qt::Key_Return); });
    EXPECT_FALSE(single.ValidateFrom());

    TEventEditForm event(nullptr, false);
    int32_t v = -1;
    Type(&event, 205, "1");
    Type(&event, 207, "1");
    Type(&event, 209, std::to_string(c.eventMax).c_str());
    event.ValidateTimeControl(v, false);
    EXPECT_EQ(v, c.eventMax);
    Type(&event, 209, std::to_string(c.eventMax + 1).c_str());
    event.ValidateTimeControl(v, false);
    EXPECT_EQ(v, 0);  // silently
  }
}

TEST_F(RangeFormTest, TheFourRangeButtons) {
  // SetPPQ comes first: a bar of 3/4 is then 3 * 480 = 1440 ticks.
  SetPPQ(480);
  SetMeter(3, 4);
  Song.TimeVars->EndTick = 11 * 1440 + 500;  // in bar 12
  DialogFrom = 2 * 1440 + 480 + 7;      // bar 3, beat 2
  DialogThru = 100;
  TMyForm form;
  form.show();

  test::Click(form.StartOfBarButton);
  EXPECT_EQ(DialogFrom, 2 * 1440);
  EXPECT_EQ(Fields(&form, {205, 207, 209}), (S{"3", "1", "0"}));

  test::Click(form.EndOfSongButton);
  // The end of the song means the last tick of the bar that holds EndTick, 11 * 1440 + 1439 =
  // 17279.
  EXPECT_EQ(DialogThru, 11 * 1440 + 2 * 480 + 479);
  EXPECT_EQ(Fields(&form, {211, 213, 215}), (S{"12", "3", "479"}));

  test::Click(form.StartOfSongButton);
  EXPECT_EQ(DialogFrom, 0);
  EXPECT_EQ(Fields(&form, {205, 207, 209}), (S{"1", "1", "0"}));

  // End of bar goes on with the stored range even when a field is bad.
  DialogThru = 100;
  Type(&form, 213, "9");
  test::AnswerNextModal([](QDialog* d) { test::PressKey(d, Qt::Key_Return); });
  test::Click(form.EndOfBarButton);
  // Computed from the stored 100 in bar 1, not from the 9 typed as beat, and the fields are
  // redrawn with the result.
  EXPECT_EQ(DialogThru, 1439);
  EXPECT_EQ(Fields(&form, {211, 213, 215}), (S{"1", "3", "479"}));

  // The others do nothing while a field is bad.
  Type(&form, 205, "x");
  DialogFrom = 700;
  test::AnswerNextModal([](QDialog* d) { test::PressKey(d, Qt::Key_Return); });
  test::Click(form.StartOfSongButton);
  EXPECT_EQ(DialogFrom, 700);
  EXPECT_EQ(form.StartOfSongButton->toolTip(), "Sets From to start of song");
}

TEST_F(RangeFormTest, SingleTimeDialog) {
  DialogFrom = 480 + 7;
  TMyForm2 form(nullptr, false);
  EXPECT_EQ(Fields(&form, {205, 207, 209}), (S{"2", "1", "7"}));
  EXPECT_EQ(FindComponentByTag(&form, 211), nullptr);
  FromValue = 999;
  form.StartOfSong();
  EXPECT_EQ(DialogFrom, 0);
  EXPECT_EQ(FromValue, 0);

  DialogFrom = 240 * 2 + 16;
  // ShowSMPTE is still false; this form takes its mode from the constructor argument.
  TMyForm2 smpte(nullptr, true);
  EXPECT_EQ(Fields(&smpte, {205, 207, 209, 206}), (S{"0", "0", "2", "2"}));
  Type(&smpte, 206, "5");
  EXPECT_TRUE(smpte.ValidateFrom());
  EXPECT_EQ(DialogFrom, 480 + 40);
  // 520 lies in bar 2, whose first tick is 480, so bars apply in this mode too.
  smpte.StartOfBar();
  EXPECT_EQ(DialogFrom, 480);
}

TEST_F(RangeFormTest, EventTimeAndDurationFields) {
  TEventEditForm form(nullptr, false);
  form.RedrawTimeControl(250, true);
  // 250 = 2 * 120 + 10. Unlike a time, a duration counts its beats from 0.
  EXPECT_EQ(Fields(&form, {107, 108}), (S{"2", "10"}));
  int32_t v = 0;
  form.ValidateTimeControl(v, true);
  EXPECT_EQ(v, 250);
  // The beats field allows 546 at PPQ 120; the duration stops at 65,535.
  Type(&form, 107, "546");
  Type(&form, 108, "119");
  form.ValidateTimeControl(v, true);
  EXPECT_EQ(v, 65535);

  form.RedrawTimeControl(3 * 480 + 250, false);
  EXPECT_EQ(Fields(&form, {205, 207, 209}), (S{"4", "3", "10"}));
  Type(&form, 205, "");
  v = 77;
  form.ValidateTimeControl(v, false);  // no message: the fixture fails on an unanswered box
  EXPECT_EQ(v, 0);
}

TEST_F(RangeFormTest, TimeAndDurationSteppingWrap) {
  TEventEditForm form(nullptr, false);
  auto* other = new QPushButton("OK", &form);
  form.show();

  // 16777215 is the highest time, 2^24 - 1, so one step up wraps to 0, shown as bar 1, beat 1,
  // tick 0.
  form.RedrawTimeControl(16777215, false);
  // Focus starts outside the time fields, to show that a step moves it to the tick field.
  other->setFocus();
  test::Click(form.TimeUpButton);
  EXPECT_EQ(Fields(&form, {205, 207, 209}), (S{"1", "1", "0"}));
  EXPECT_EQ(GetTag(form.focusWidget()), 209);

  test::Click(form.TimeDownButton);
  // 34952 bars are 16776960 ticks; the 255 left over are two beats and 15 ticks.
  EXPECT_EQ(Fields(&form, {205, 207, 209}), (S{"34953", "3", "15"}));  // 16,777,215

  form.RedrawTimeControl(0, true);
  other->setFocus();
  test::Click(form.DurDownButton);
  EXPECT_EQ(Fields(&form, {107, 108}), (S{"546", "15"}));  // 65,535
  EXPECT_EQ(GetTag(form.focusWidget()), 108);
  test::Click(form.DurUpButton);
  EXPECT_EQ(Fields(&form, {107, 108}), (S{"0", "0"}));

  // Focus already on a time field stays there.
  FindComponentByTag(&form, 205)->setFocus();
  form.IncOrDecTime(1);
  EXPECT_EQ(GetTag(form.focusWidget()), 205);
}

TEST_F(RangeFormTest, SMPTEStepIsOneFrame) {
  SetPPQ(480);  // 120 BPM: 960 ticks a second, 32 a frame
  TEventEditForm form(nullptr, true);
  form.RedrawTimeControl(0, false);
  EXPECT_EQ(Fields(&form, {205, 207, 209, 206}), (S{"0", "0", "0", "0"}));
  // The step up is one tick more than a frame and the step down one tick less. The fields keep
  // whole frames, so the next step starts from a multiple of 32 again.
  form.IncOrDecTime(1);  // 0 + 33
  EXPECT_EQ(Field(&form, 206), "1");
  form.IncOrDecTime(1);  // 32 + 33
  EXPECT_EQ(Field(&form, 206), "2");
  form.IncOrDecTime(-1);  // 64 - 31
  EXPECT_EQ(Field(&form, 206), "1");
  Type(&form, 206, "30");  // past frame 29: silently 0
  int32_t v = 5;
  form.ValidateTimeControl(v, false);
  EXPECT_EQ(v, 0);
}

TEST_F(RangeFormTest, FrameFieldLimits) {
  // A range dialog takes frames up to the frame rate itself: frame 30 at 30
  // frames a second is the next second.
  ShowSMPTE = true;
  TMyForm range;
  for (int tag : {205, 207, 211, 213, 215}) Type(&range, tag, "0");
  Type(&range, 209, "0"), Type(&range, 206, "30");
  Type(&range, 216, "0");
  ASSERT_TRUE(range.ValidateFromThru());
  EXPECT_EQ(DialogFrom, SMPTEToTick(0, 0, 1, 0));

  // An event dialog takes frames 0..29 whatever the rate.
  const uint8_t rate = SMPTERec->FrameRate;
  SMPTERec->FrameRate = 25;
  TEventEditForm event(nullptr, true);
  for (int tag : {205, 207, 209}) Type(&event, tag, "0");
  Type(&event, 206, "29");
  int32_t v = 0;
  event.ValidateTimeControl(v, false);
  EXPECT_EQ(v, SMPTEToTick(0, 0, 0, 29));
  EXPECT_GT(v, 0);
  SMPTERec->FrameRate = rate;
}

TEST_F(RangeFormTest, EventTimeLimitsFollowTheMeterAtTheTimePassedIn) {
  // 4/4 for two bars, then 3/4: beat 4 of bar 3 is accepted while the time
  // passed in lies in the 4/4 bars, and refused (silently 0) from inside 3/4.
  const int32_t bar3 = MeasureToTick(3);
  MeterRec* r = AllocMeterRec();
  ASSERT_NE(r, nullptr);
  r->Measure = 3;
  r->Time = bar3;
  r->Numerator = 3;
  r->Denominator = 4;
  r->last = MeterTail;
  MeterTail->next = r;
  // Moved last, because both links above still need the old tail.
  MeterTail = r;
  TEventEditForm event(nullptr, false);
  // One variable carries both the time whose meter sets the limits and the result, so each call
  // starts from its own copy.
  const auto read = [&](int32_t passedIn) {
    Type(&event, 205, "3"), Type(&event, 207, "4"), Type(&event, 209, "0");
    int32_t v = passedIn;
    event.ValidateTimeControl(v, false);
    return v;
  };
  EXPECT_GT(read(0), bar3);
  EXPECT_EQ(read(bar3), 0);
}

}  // namespace
}  // namespace vx
