// The endless loop and record filter dialogs in the program started through
// its own start-up, offscreen, with MIDI capture and the loopback input:
// Bars out of range or not numbers are refused with the number check's
// messages, From 5 Thru 4 with 471; "Chosen Range Below" bars 2..3 plays those
// bars over and over; turning the loop off clears the engine's loop; the
// record filter without "Note" records no note-ons or note-offs.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "core/folders.h"
#include "core/message_catalogue.h"
#include "platform/devices/midi.h"
#include "settings/config_file.h"
#include "settings/ini_settings.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "transport/endless_loop.h"
#include "transport/transport.h"
#include "views/performance/ui/loop_filter_dialogs.h"
#include "vx_test_paths.h"

namespace vx {
namespace loopfilter_e2e {

class LoopFilterEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    MidiRescanDevices();
    ProgramTest::SetUp();
    EnsureFoldersInitialised();
    ini = SettingsFolder + GetIniFileName();
    test::WriteFileBytes(ini, "[Input Ports]\nLoopback In 1\n[Output Ports]\nCapture Out 1\n");
    in = FindMidiInDevice("Loopback In 1");
  }
  void TearDown() override {
    if (Song.Switches)
      for (int k = 0; k <= 6; ++k) Song.Switches->RecordKinds[k].store(true);
    Song.LoopButtonOn = false;
    ProgramTest::TearDown();
    std::error_code ec;
    std::filesystem::remove(ini, ec);
    MidiRescanDevices();
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 3; ++i) Pump();
  }
  static std::vector<int> HeardNotes() {
    std::vector<int> out;
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
      for (const CapturedMidiRec& r : CapturedMidiOut(d))
        if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[2] > 0) out.push_back(r.Bytes[1]);
    return out;
  }
  std::string ini;
  int in = -1;
};

TEST_F(LoopFilterEndToEnd, EndlessLoopRefusesThruBeforeFromAndLoopsTheChosenBars) {
  ASSERT_TRUE(StartUp());
  // One note a bar in 3/4: note 60 + bar.
  AnswerFile(std::string(VX_FIXTURES_DIR) + "/guitar/bars34.mid");
  Trigger("MenuOpen");
  ASSERT_EQ(MeasureToTick(2), 3 * Song.TempoVars->PPQ);

  answers.push_back([this](QDialog* d) {
    auto* l = dynamic_cast<TEndlessLoopDlg*>(d);
    ASSERT_NE(l, nullptr);
    l->Enabled->setChecked(true);
    // Refused bars: the number check's messages (catalogue 31 to 34) or
    // 471, the dialog staying open.
    const std::string range = PS(32) + " " + PS(33) + " 1 " + PS(34) + " 32766.";
    const struct {
      const char *from, *thru;
      std::string said;
    } refused[] = {{"0", "4", range}, {"2", "32767", range}, {"2", "x", PS(31)}, {"5", "4", PS(471)}};
    for (const auto& r : refused) {
      SCOPED_TRACE(std::string(r.from) + " " + r.thru);
      l->MemoID102->setText(r.from);
      l->MemoID103->setText(r.thru);
      const size_t before = boxes.size();
      answers.push_front([](QDialog* box) { box->reject(); });
      l->OK->click();
      EXPECT_TRUE(l->isVisible()) << "the dialog stays open";
      ASSERT_EQ(boxes.size(), before + 1);
      EXPECT_NE(boxes.back().find(r.said), std::string::npos) << boxes.back();
    }
    l->MemoID102->setText("2");
    l->MemoID103->setText("3");
    l->LoopTypeCombo->setCurrentIndex(0);
    // A label shows its "&" as a mark only when it has a box to move to.
    for (QLabel* label : l->findChildren<QLabel*>())
      if (label->text().contains('&')) EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
    test::SaveScreenshot(l, "endless_loop");
    l->OK->click();
  });
  Trigger("MenuEndlessLoop");
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(Song.LoopButtonOn);
  EXPECT_EQ(EndlessLoopVars.EndlessLoopFromBar, 2);
  EXPECT_EQ(EndlessLoopVars.EndlessLoopThruBar, 3);
  EXPECT_TRUE(form->findChild<QAction*>("Loop1")->isChecked());

  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  Song.TimeVars->CurrentTick.store(MeasureToTick(2));
  Trigger("MenuPlay");
  ASSERT_TRUE(WaitFor([] { return HeardNotes().size() >= 5; }, 20000))
      << "heard " << ::testing::PrintToString(HeardNotes());
  std::vector<int> heard = HeardNotes();
  heard.resize(5);
  EXPECT_EQ(heard, (std::vector<int>{62, 63, 62, 63, 62})) << "bars 2 and 3 over and over";

  Trigger("MenuStop");
  // The endless loop is a setting: the stop leaves it on.
  ASSERT_TRUE(WaitFor([] { return !IsPlaying(); }));
  EXPECT_TRUE(Song.LoopButtonOn);
  EXPECT_TRUE(form->findChild<QAction*>("Loop1")->isChecked());

  // The dialog shows the switch as the loop button has it, with the bars kept;
  // turned off, the loop is gone: from bar 3 the song goes on into bar 4.
  const auto answer = [this](bool expectOn, bool turnOn) {
    answers.push_back([expectOn, turnOn](QDialog* d) {
      auto* l = dynamic_cast<TEndlessLoopDlg*>(d);
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(l->Enabled->isChecked(), expectOn);
      EXPECT_EQ(l->MemoID102->text(), "2");
      EXPECT_EQ(l->MemoID103->text(), "3");
      l->Enabled->setChecked(turnOn);
      l->OK->click();
    });
  };
  answer(true, true);
  Trigger("MenuEndlessLoop");
  EXPECT_TRUE(Song.LoopButtonOn);
  answer(true, false);
  Trigger("MenuEndlessLoop");
  EXPECT_FALSE(Song.LoopButtonOn);
  EXPECT_FALSE(form->findChild<QAction*>("Loop1")->isChecked());
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  Song.TimeVars->CurrentTick.store(MeasureToTick(3));
  Trigger("MenuPlay");
  EXPECT_TRUE(WaitFor([] { return HeardNotes().size() >= 2; }, 20000));
  Trigger("MenuStop");
  heard = HeardNotes();
  heard.resize(2);
  EXPECT_EQ(heard, (std::vector<int>{63, 64}));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A loop switched on from the transport bar, by its Loop pop-up item or by
// Ctrl+Space, lasts until the stop: the switch and its tick go off again.
TEST_F(LoopFilterEndToEnd, TransportBarLoopEndsWithTheStop) {
  ASSERT_TRUE(StartUp());
  AnswerFile(std::string(VX_FIXTURES_DIR) + "/guitar/bars34.mid");
  Trigger("MenuOpen");
  QAction* loop = form->findChild<QAction*>("Loop1");
  ASSERT_NE(loop, nullptr);
  for (const char* on : {"Loop1", "MenuCtrlSpace"}) {
    Trigger(on);
    EXPECT_TRUE(Song.LoopButtonOn) << on;
    if (!IsPlaying()) Trigger("MenuPlay");
    ASSERT_TRUE(WaitFor([] { return IsPlaying(); })) << on;
    EXPECT_TRUE(Song.LoopMode) << on;
    Trigger("MenuStop");
    ASSERT_TRUE(WaitFor([] { return !IsPlaying(); })) << on;
    EXPECT_FALSE(Song.LoopButtonOn) << on;
    EXPECT_FALSE(Song.LoopMode) << on;
    EXPECT_FALSE(loop->isChecked()) << on;
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(LoopFilterEndToEnd, RecordFilterWithoutNoteRecordsNoNotes) {
  ASSERT_TRUE(StartUp());
  ASSERT_GE(in, 0);
  answers.push_back([](QDialog* d) {
    auto* f = dynamic_cast<TRecordFilterDlg*>(d);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Note->isChecked());
    EXPECT_TRUE(f->Channels[0]->isChecked());
    f->Note->setChecked(false);
    test::SaveScreenshot(f, "record_filter");
    f->OK->click();
  });
  Trigger("MenuRecordFilter");
  EXPECT_FALSE(Song.Switches->RecordKinds[0].load()) << "note-offs follow the note box";
  EXPECT_FALSE(Song.Switches->RecordKinds[1].load());
  EXPECT_TRUE(Song.Switches->RecordKinds[3].load());

  ChangeCurrentTrack(1);
  Trigger("MenuRecord");
  ASSERT_TRUE(WaitFor([] { return Song.Switches->Recording.load() && Song.Switches->ClockRunning.load(); }, 10000));
  ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x90, 60, 100}));
  ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0xB0, 7, 90}));
  ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x80, 60, 0}));
  const auto controllerIn = [] {
    for (int t = 1; t <= kSongTrackCount; ++t)
      for (EvPntr e = Song.TrackEventHeads[t]; e; e = e->next)
        if (e->EventType == 0xB0 && e->ByteB == 7 && e->ByteC == 90) return true;
    for (EvPntr e = ScratchHead; e; e = e->next)
      if (e->EventType == 0xB0 && e->ByteB == 7 && e->ByteC == 90) return true;
    return false;
  };
  WaitFor(controllerIn, 3000);
  AnswerBox(QMessageBox::Yes);  // keep the take, should it ask
  Trigger("MenuStop");
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
  for (int i = 0; i < 5; ++i) Pump();
  int notes = 0;
  bool controller = false;
  for (int t = 1; t <= kSongTrackCount; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e->next) {
      notes += (e->EventType & 0xE0) == 0x80;
      controller |= e->EventType == 0xB0 && e->ByteB == 7 && e->ByteC == 90;
    }
  EXPECT_EQ(notes, 0) << "no note-ons or note-offs recorded";
  EXPECT_TRUE(controller) << "the controller was recorded; boxes: " << (boxes.empty() ? "" : boxes.back());
}

}  // namespace loopfilter_e2e
}  // namespace vx
