// The position displays of a song whose meter changes, as a user moves
// about: the program's own start-up offscreen with a fresh home, a song in
// 2/2, then 2/4 from bar 9, then 4/4 from bar 17, opened from the File menu.
// After every move forward or back (Go to Measure, Fast Forward, Rewind,
// Now = From/Thru) the position panel, the tool bar's position, the big
// clock, the meter panel and the From/Thru panels all show what the meter
// map says; after Play and Stop the tool bar's position shows the clock's.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "mainwindow/ui/tool_bars.h"
#include "setup/ui/position_panels.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "transport/position_displays.h"
#include "views/performance/ui/big_clock_window.h"

namespace vx {
namespace {

constexpr int kPPQ = 480;

// The song's meters: first bar, numerator, denominator.
struct TMeterAt {
  int Bar, Num, Den;
};
const TMeterAt kMeters[] = {{1, 2, 2}, {9, 2, 4}, {17, 4, 4}};
constexpr int kLastBar = 40;

int BarLength(const TMeterAt& m) { return m.Num * 4 * kPPQ / m.Den; }

int TickOfBar(int bar) {
  int tick = 0;
  for (size_t i = 0; i < std::size(kMeters); ++i) {
    const int end = i + 1 < std::size(kMeters) ? kMeters[i + 1].Bar : bar;
    tick += (std::min(bar, end) - kMeters[i].Bar) * BarLength(kMeters[i]);
    if (bar <= end) break;
  }
  return tick;
}

// What the map says of a tick: "bar:beat:tick" and the meter.
void Expected(int tick, std::string& position, std::string& meter) {
  const TMeterAt* m = &kMeters[0];
  for (const TMeterAt& x : kMeters)
    if (TickOfBar(x.Bar) <= tick) m = &x;
  const int from = TickOfBar(m->Bar);
  const int bar = m->Bar + (tick - from) / BarLength(*m);
  const int beatLen = 4 * kPPQ / m->Den;
  const int in = tick - TickOfBar(bar);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%03d", bar, in / beatLen + 1, in % beatLen);
  position = buf;
  meter = std::to_string(m->Num) + "/" + std::to_string(m->Den);
}

std::string VarLen(uint32_t d) {
  std::string out;
  uint8_t buf[5];
  int n = 0;
  buf[n++] = d & 0x7F;
  while (d >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (d & 0x7F));
  while (n) out.push_back(static_cast<char>(buf[--n]));
  return out;
}

// Format 0: the meters where they change and a quarter note on every bar's first beat.
std::string MeterChangeSong() {
  std::string body = std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7);
  int last = 0;
  for (int bar = 1; bar <= kLastBar; ++bar) {
    const int at = TickOfBar(bar);
    for (const TMeterAt& m : kMeters)
      if (m.Bar == bar) {
        int dd = 0;
        while ((1 << dd) < m.Den) ++dd;
        body += VarLen(static_cast<uint32_t>(at - last)) + std::string("\xFF\x58\x04", 3) + static_cast<char>(m.Num) +
                static_cast<char>(dd) + std::string("\x18\x08", 2);
        last = at;
      }
    body += VarLen(static_cast<uint32_t>(at - last)) + std::string("\x90\x3C\x64", 3);
    body += VarLen(kPPQ / 2) + std::string("\x80\x3C\x00", 3);
    last = at + kPPQ / 2;
  }
  body += std::string("\x00\xFF\x2F\x00", 4);
  std::string file = std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0", 14) + "MTrk";
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int sh = 24; sh >= 0; sh -= 8) file.push_back(static_cast<char>(n >> sh));
  return file + body;
}

class PositionDisplaysEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void GoToBar(int bar) {
    answers.push_back([bar](QDialog* d) {
      auto* edit = d->findChild<QLineEdit*>();
      if (!edit) return d->reject();
      edit->setText(QString::number(bar));
      d->accept();
    });
    Trigger("MenuCtrlN");
  }
  // Every display against the map at the play position and at From and Thru.
  void ExpectDisplaysAgree(const std::string& move) {
    for (int i = 0; i < 3; ++i) Pump();
    form->ToolBars->FollowPosition();
    const int now = Song.TimeVars->CurrentTick.load();
    std::string position, meter, from, thru, unused;
    Expected(now, position, meter);
    Expected(FromValue, from, unused);
    Expected(ThruValue, thru, unused);
    TPositionPanels* panels = form->PositionPanels;
    EXPECT_EQ(panels->NowPanel()->text().toStdString(), position) << move << " (position panel)";
    EXPECT_EQ(form->ToolBars->NewNowPanel->text().toStdString(), position) << move << " (tool bar)";
    EXPECT_EQ(TBigClockWindow::PositionText().substr(0, position.size()), position) << move << " (big clock)";
    EXPECT_EQ(panels->MeterButton()->text().toStdString(), meter) << move << " (meter panel)";
    EXPECT_EQ(panels->FromPanel()->text().toStdString(), from) << move << " (From panel)";
    EXPECT_EQ(panels->ThruPanel()->text().toStdString(), thru) << move << " (Thru panel)";
    EXPECT_EQ(form->ToolBars->NewFromPanel->text().toStdString(), from) << move << " (tool bar From)";
    EXPECT_EQ(form->ToolBars->NewThruPanel->text().toStdString(), thru) << move << " (tool bar Thru)";
  }
};

TEST_F(PositionDisplaysEndToEnd, EveryDisplayFollowsTheMeterMapForwardAndBack) {
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir("position_meters");
  test::WriteFileBytes(dir + "meters.mid", MeterChangeSong());
  AnswerFile(dir + "meters.mid");
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(NumeratorAtMeasure(9), 2);
  ASSERT_EQ(MeasureToTick(17), TickOfBar(17));
  Trigger("MenuShowBigClock");
  ASSERT_NE(TBigClockWindow::Instance, nullptr);

  struct TMove {
    const char* What;
    std::function<void()> Do;
  };
  const TMove moves[] = {
      {"forward to bar 30 (4/4)", [this] { GoToBar(30); }},
      {"From = Now at bar 30", [this] { Trigger("MenuFromNow"); }},
      {"back to bar 12 (2/4)", [this] { GoToBar(12); }},
      {"back to bar 3 (2/2)", [this] { GoToBar(3); }},
      {"Thru = Now at bar 3 (From moves back too)", [this] { Trigger("MenuThruNow"); }},
      {"forward to bar 10 (2/4)", [this] { GoToBar(10); }},
      {"Thru = Now at bar 10", [this] { Trigger("MenuThruNow"); }},
      {"forward to bar 17, the 4/4 change", [this] { GoToBar(17); }},
      {"Fast Forward to the end", [this] { Trigger("MenuFastFwd"); }},
      {"back to Now = From", [this] { Trigger("MenuNowFrom"); }},
      {"Rewind", [this] { Trigger("MenuRewind"); }},
      {"forward to Now = Thru", [this] { Trigger("MenuNowThru"); }},
      {"forward to bar 25", [this] { GoToBar(25); }},
  };
  for (const TMove& m : moves) {
    m.Do();
    ExpectDisplaysAgree(m.What);
  }
  // Play from bar 16 (2/4) into 4/4, then Stop: the tool bar's position is the clock's.
  GoToBar(16);
  const int start = Song.TimeVars->CurrentTick.load();
  Trigger("MenuPlay");
  ASSERT_TRUE(WaitFor([&] { return Song.TimeVars->CurrentTick.load() > TickOfBar(17) + kPPQ; }));
  Trigger("MenuStop");
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
  EXPECT_GT(Song.TimeVars->CurrentTick.load(), start);
  ExpectDisplaysAgree("after Play and Stop");
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

std::vector<std::vector<int>> Meters() {
  std::vector<std::vector<int>> out;
  for (MeterRec* r = MeterHead; r; r = r == MeterTail ? nullptr : r->next)
    out.push_back({r->Measure, r->Time, r->Numerator, r->Denominator});
  return out;
}

// Edit > Meter changes the meter in force at the play position (the record
// it starts at), keeps no undo level, and the displays show the new meter.
TEST_F(PositionDisplaysEndToEnd, EditMeterChangesTheMeterInForce) {
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir("edit_meter");
  test::WriteFileBytes(dir + "meters.mid", MeterChangeSong());
  AnswerFile(dir + "meters.mid");
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  const std::vector<std::vector<int>> before = Meters();
  ASSERT_EQ(before, (std::vector<std::vector<int>>{{1, 0, 2, 2}, {9, TickOfBar(9), 2, 4}, {17, TickOfBar(17), 4, 4}}));
  const auto enterMeter = [this](int num, int den) {
    answers.push_back([num, den](QDialog* d) {
      auto* numerator = d->findChild<QLineEdit*>("EditID103");
      auto* denominator = d->findChild<QComboBox*>("ComboBoxID105");
      if (!numerator || !denominator) return d->reject();
      numerator->setText(QString::number(num));
      denominator->setCurrentIndex(denominator->findText(QString::number(den)));
      d->accept();
    });
    Trigger("SetTimeSignaturemeter1");
  };
  struct TCase {
    int Bar, Num, Den;
    std::vector<std::vector<int>> After;
  };
  // Each case starts from the map the one before left.
  const TCase cases[] = {
      // Inside the 4/4 stretch: the change at bar 17 becomes 3/4.
      {21, 3, 4, {{1, 0, 2, 2}, {9, TickOfBar(9), 2, 4}, {17, TickOfBar(17), 3, 4}}},
      // At the bar where 2/4 starts: that change becomes 3/8, the later one moves.
      {9, 3, 8, {{1, 0, 2, 2}, {9, TickOfBar(9), 3, 8}, {17, TickOfBar(9) + 8 * 720, 3, 4}}},
  };
  const std::string undoBefore = form->MenuUndo->text().toStdString();
  const bool undoEnabled = form->MenuUndo->isEnabled();
  for (const TCase& c : cases) {
    GoToBar(c.Bar);
    const int32_t at = Song.TimeVars->CurrentTick.load() + kPPQ / 2;
    Song.TimeVars->CurrentTick.store(at);
    enterMeter(c.Num, c.Den);
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_EQ(Meters(), c.After) << "bar " << c.Bar;
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), at);
    EXPECT_EQ(Song.MeterVars->Numerator, c.Num) << "bar " << c.Bar;
    EXPECT_EQ(Song.MeterVars->Denominator, c.Den) << "bar " << c.Bar;
    EXPECT_TRUE(Song.SongModified);
    // No undo level: Undo names what it named before.
    EXPECT_EQ(form->MenuUndo->text().toStdString(), undoBefore) << "bar " << c.Bar;
    EXPECT_EQ(form->MenuUndo->isEnabled(), undoEnabled);
  }
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

}  // namespace
}  // namespace vx
