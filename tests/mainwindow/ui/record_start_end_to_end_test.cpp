// Where a take or a run starts and what a take warns about, through the
// program's own start-up offscreen: a punch-in take with a pre-roll (set in
// the Punch In dialog) starts before the punch-in; the loop button turns
// punch-in off; a MIDI track recorded with no MIDI input open gets a warning;
// Play past the song's end starts from the song's start, with a loop too.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "engine/vxseq32.h"
#include "settings/config_file.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"

namespace vx {
namespace {

class RecordStartEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    if (Song.Switches) Song.Switches->PunchOn.store(false);
    Song.LoopButtonOn = false;
    ProgramTest::TearDown();
  }
  QAction* Item(const char* name) {
    for (QAction* x : form->findChildren<QAction*>())
      if (x->objectName() == name) return x;
    return nullptr;
  }
  void Trigger(const char* name) {
    QAction* a = Item(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  static void Type(QDialog* d, int tag, const std::string& text) {
    auto* e = qobject_cast<QLineEdit*>(FindComponentByTag(d, tag));
    ASSERT_NE(e, nullptr) << tag;
    e->setText(QString::fromStdString(text));
  }
  // Punch In from the Options menu: punch-in from bar:beat:tick, the pre-roll as bars and beats.
  void SetPunch(int bar, int beat, int tick, int preBars, int preBeats, bool noCountIn) {
    answers.push_back([=](QDialog* d) {
      d->findChild<QCheckBox*>("Enabled")->setChecked(true);
      Type(d, 205, std::to_string(bar));
      Type(d, 207, std::to_string(beat));
      Type(d, 209, std::to_string(tick));
      Type(d, 211, "9");
      Type(d, 213, "1");
      Type(d, 215, "0");
      d->findChild<QLineEdit*>("Memo1")->setText(QString::number(preBars));
      d->findChild<QLineEdit*>("Memo2")->setText(QString::number(preBeats));
      d->findChild<QCheckBox*>("CheckBox1")->setChecked(noCountIn);
      d->accept();
    });
    Trigger("MenuPunchIn");
    ASSERT_TRUE(Song.Switches->PunchOn.load());
  }
  // Record from the Transport menu; answers the take's questions with No and stops.
  int32_t RecordAndStop() {
    Trigger("MenuRecord");
    EXPECT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && Song.Switches->Recording.load(); }, 10000));
    const int32_t start = Song.RecordStartTick;
    Trigger("MenuStop");
    EXPECT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
    for (int i = 0; i < 5; ++i) Pump();
    return start;
  }
  static bool Logged(int id) {
    const std::string text = PS(id);
    return std::any_of(FlashMessageLog.begin(), FlashMessageLog.end(),
                       [&](const std::string& line) { return line.find(text.substr(0, 40)) != std::string::npos; });
  }
  // A bar of notes on track 1 so the song has a MIDI track to record on.
  void MakeSong() {
    for (int i = 0; i < 8; ++i) InsertEvent(1, 0x90, 60, 90, i * Song.TempoVars->PPQ, 50, false);
    UpdateSongEnd();
    Song.TrackVars->CurrentTrack = 1;
  }
};

TEST_F(RecordStartEndToEnd, PunchTakeStartsAtItsPreRoll) {
  ASSERT_TRUE(StartUp());
  MakeSong();
  const int32_t ppq = Song.TempoVars->PPQ;  // 4/4 throughout
  struct TCase {
    int bar, beat, tick, preBars, preBeats;
    int32_t start;
  } cases[] = {
      // Bar 3 beat 4 lies nearer bar 4: one bar before bar 4 is bar 3.
      {3, 4, 10, 1, 0, 2 * 4 * ppq},
      // Bar 3 beat 2: one bar and two beats before bar 3.
      {3, 2, 0, 1, 2, 4 * ppq - 2 * ppq},
      // More pre-roll than song: from 0.
      {2, 1, 0, 3, 2, 0},
      // Beats alone.
      {2, 1, 0, 0, 1, 3 * ppq},
  };
  for (const TCase& c : cases) {
    SetPunch(c.bar, c.beat, c.tick, c.preBars, c.preBeats, false);
    Song.TimeVars->CurrentTick.store(7 * 4 * ppq);
    EXPECT_EQ(RecordAndStop(), c.start) << c.bar << ":" << c.beat << ":" << c.tick << " pre-roll " << c.preBars << ":"
                                        << c.preBeats;
  }
  // Without punch-in the take starts where the position is.
  Song.Switches->PunchOn.store(false);
  Song.TimeVars->CurrentTick.store(5 * 4 * ppq);
  EXPECT_EQ(RecordAndStop(), 5 * 4 * ppq);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(RecordStartEndToEnd, PreRollCountsInOnlyWhenTheDialogSaysSo) {
  ASSERT_TRUE(StartUp());
  MakeSong();
  ConfigVars.CountInBarCount = 1;
  ASSERT_TRUE(MetroRec);
  MetroRec->OnRecord = true;
  for (const bool noCountIn : {false, true}) {
    SetPunch(3, 1, 0, 1, 0, noCountIn);
    bool countedIn = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&countedIn] { countedIn |= InCountDown(); });
    watch.start(5);
    Trigger("MenuRecord");
    ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && !InCountDown(); }, 10000));
    watch.stop();
    EXPECT_EQ(countedIn, !noCountIn) << "no count-in with a pre-roll: " << noCountIn;
    Trigger("MenuStop");
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
  }
  MetroRec->OnRecord = false;
  ConfigVars.CountInBarCount = 0;
}

TEST_F(RecordStartEndToEnd, LoopTakeTurnsPunchInOffAndMissingInputWarns) {
  ASSERT_TRUE(StartUp());
  MakeSong();
  ASSERT_TRUE(PortVars);
  ASSERT_EQ(PortVars->InPortCount, 0) << "a first run opens no MIDI input";
  SetPunch(3, 1, 0, 1, 0, false);
  ASSERT_TRUE(Item("MenuPunchIn")->isChecked());
  Trigger("Loop1");
  ASSERT_TRUE(Song.LoopButtonOn);
  RecordAndStop();
  EXPECT_FALSE(Song.Switches->PunchOn.load()) << "loop recording wins over punch-in";
  EXPECT_FALSE(Item("MenuPunchIn")->isChecked());
  EXPECT_TRUE(Logged(4039));
  EXPECT_TRUE(Logged(64)) << "a MIDI track recorded with no MIDI input is warned about";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A take loops only with the Loop switch on: a window's loop (a notation
// page, the chords window) still in force when Record is pressed is no loop
// for the take, which starts where the position is, outside that range too.
TEST_F(RecordStartEndToEnd, AWindowsLoopIsNoLoopForATake) {
  ASSERT_TRUE(StartUp());
  MakeSong();
  const int32_t bar = 4 * Song.TempoVars->PPQ;  // 4/4 throughout
  ASSERT_FALSE(Song.LoopButtonOn);
  SongSettings.SetInt32(6424, bar);
  SongSettings.SetInt32(6428, 2 * bar - 1);
  SongSettings.SetByte(6436, 1);
  Song.TimeVars->CurrentTick.store(5 * bar);
  Trigger("MenuRecord");
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && Song.Switches->Recording.load(); }, 10000));
  EXPECT_FALSE(Song.LoopMode);
  EXPECT_FALSE(Song.LoopRecording);
  EXPECT_EQ(Song.RecordStartTick, 5 * bar);
  Trigger("MenuStop");
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Play with the position past the song's end starts from the song's start:
// without a loop at 0; with the Loop switch on at the loop's start, since
// the run reaches the loop from 0, also when the loop's range lies past the
// song's end and the position inside it.
TEST_F(RecordStartEndToEnd, PlayPastTheSongsEndStartsFromTheStartWithALoopToo) {
  ASSERT_TRUE(StartUp());
  MakeSong();
  const int32_t bar = 4 * Song.TempoVars->PPQ;  // 4/4 throughout
  ASSERT_LT(Song.TimeVars->EndTick, 2 * bar) << "the song ends in its second bar";
  struct TCase {
    const char* Name;
    bool Loop;
    int32_t From, Thru;
    int32_t Start;
  } cases[] = {
      {"no loop", false, 0, 0, 0},
      {"a loop of bars 1-8", true, 0, 8 * bar - 1, 0},
      {"a loop of bars 3-8, past the song's end", true, 2 * bar, 8 * bar - 1, 2 * bar},
  };
  MainOptions.SetByte(MainOpt::LoopType, 3);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FromValue = c.From;
    ThruValue = c.Thru;
    if (Song.LoopButtonOn != c.Loop) Trigger("Loop1");
    ASSERT_EQ(Song.LoopButtonOn, c.Loop);
    Song.TimeVars->CurrentTick.store(5 * bar);  // bar 6: inside both loops
    Trigger("MenuPlay");
    ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }, 10000));
    EXPECT_EQ(PlayStartTick, c.Start);
    Trigger("MenuStop");
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
    for (int i = 0; i < 5; ++i) Pump();
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
