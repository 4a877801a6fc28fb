// Bar settings as a musician meets them: the program's own start-up
// offscreen, a MIDI file opened, the chord sheet's F5 and "Bar..." for a
// repeat section and a key change, playback on the capture device following
// the repeat, the notation window in the new key, Cancel after "Reset All
// Bars", and Selfpart flags from a typed bar list kept by Save As .SEQ.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "chords/ui/bar_settings_dialog.h"
#include "chords/ui/chords_view.h"
#include "chords/ui/chordscope_dialog.h"
#include "chords/ui/tiny_bar_dialog.h"
#include "chords/ui/sp_settings_dialog.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "mainwindow/child_windows.h"
#include "song/shared_globals.h"
#include "notation/windows/ui/staff_window.h"
#include "platform/devices/midi.h"
#include "song/bar_changes.h"
#include "song/song_chords.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "vx_test_paths.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// A format-0 file at 120 ticks per quarter and 480 quarters per minute:
// sixteen 4/4 bars, each with one note 60 + bar at its start.
std::string SixteenBars() {
  std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0x01, 0xE8, 0x48, 0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8};
  for (int bar = 1; bar <= 16; ++bar) {
    if (bar == 1) body.push_back(0);
    else body.insert(body.end(), {static_cast<uint8_t>(0x80 | (420 >> 7)), static_cast<uint8_t>(420 & 0x7F)});
    body.insert(body.end(), {0x90, static_cast<uint8_t>(60 + bar), 100, 0x3C, 0x80, static_cast<uint8_t>(60 + bar), 0});
  }
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::string f = std::string("MThd\0\0\0\6\0\0\0\1\0\x78", 14) + "MTrk";
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int sh = 24; sh >= 0; sh -= 8) f.push_back(static_cast<char>(n >> sh));
  f.append(body.begin(), body.end());
  return f;
}

std::vector<uint8_t> BarChangeBytes() {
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
}

class BarSettingsEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void ClickBar(TChordsView* v, int32_t bar) {
    const QPoint at = v->ChordAreaPoint(bar, 0.1);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(t, QPointF(at), v->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(v, &e);
      Pump();
    }
  }
  // The notes heard, as bar numbers, in order.
  static std::vector<int> HeardBars() {
    std::vector<int> bars;
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
      for (const CapturedMidiRec& r : CapturedMidiOut(d))
        if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[2] > 0 && r.Bytes[1] > 60)
          bars.push_back(r.Bytes[1] - 60);
    return bars;
  }
  TChordsView* OpenSheet(const std::string& midi) {
    AnswerFile(midi);
    form->findChild<QAction*>("MenuOpen")->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    form->findChild<QAction*>("WindowLauncher2")->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    TChordsView* v = TChordsView::Instance;
    if (!v) return nullptr;
    auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget());
    if (sub) {
      sub->showNormal();
      sub->resize(900, 520);
    }
    Pump();
    v->setFocus();
    Pump();
    return v;
  }
};

TEST_F(BarSettingsEndToEnd, RepeatAndKeyChangeFromTheChordSheet) {
  const std::string dir = test::MakeTempDir("bar_settings_e2e");
  const std::string midi = dir + "sixteen.mid";
  test::WriteFileBytes(midi, SixteenBars());
  ASSERT_TRUE(StartUp());
  TChordsView* v = OpenSheet(midi);
  ASSERT_NE(v, nullptr);

  // F5 on bar 3: a 2-bar section played 3 times.
  ClickBar(v, 3);
  ASSERT_EQ(SheetBarOfTick(v->TheNow), 3);
  answers.push_back([](QDialog* d) {
    auto* b = qobject_cast<TBarSettingsDialog*>(d);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->windowTitle(), "Settings for Bar 3");
    test::SaveScreenshot(b, "bar_settings_dialog");
    b->Edit1->setText("2");
    b->Edit2->setText("3");
    b->findChild<QPushButton*>("OKButton")->click();
  });
  QTest::keyClick(v, Qt::Key_F5);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(GetBarChange(3).RepeatNumBars, 2);
  EXPECT_EQ(GetBarChange(3).NumberRepeats, 2);

  // "Bar..." on bar 5: key Eb.
  ClickBar(v, 5);
  answers.push_back([](QDialog* d) {
    auto* b = qobject_cast<TBarSettingsDialog*>(d);
    ASSERT_NE(b, nullptr);
    b->ComboBoxID105->setCurrentIndex(b->ComboBoxID105->findText("Eb"));
    b->findChild<QPushButton*>("OKButton")->click();
  });
  v->Button3->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(GetBarKeySigChange(5), -3);
  EXPECT_EQ(LastKeySigChangeBar, 4);
  EXPECT_TRUE(Song.SongModified);

  // Play from the start: bars 3-4 three times, then on.
  form->RewindButtonClick();
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([] { return HeardBars().size() >= 10; }, 30000));
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); });
  const std::vector<int> heard = HeardBars();
  EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + 10), (std::vector<int>{1, 2, 3, 4, 3, 4, 3, 4, 5, 6}));

  // The notation window shows three flats from bar 5.
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackVars->EventCount[t] > 0) {
      ChangeCurrentTrack(t);
      break;
    }
  ASSERT_NE(form->MenuStaffView, nullptr);
  form->MenuStaffView->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  auto* staff = form->findChild<TStaffWindow*>();
  ASSERT_NE(staff, nullptr);
  EXPECT_EQ(staff->KeySigOfBar(4), 0);
  EXPECT_EQ(staff->KeySigOfBar(5), -3);
  EXPECT_EQ(staff->KeySigOfBar(12), -3);

  // "Reset All Bars" then Cancel changes nothing.
  const std::vector<uint8_t> before = BarChangeBytes();
  answers.push_back([](QDialog* d) {
    auto* b = qobject_cast<TBarSettingsDialog*>(d);
    ASSERT_NE(b, nullptr);
    b->Button5->click();
    EXPECT_EQ(BarChangeList.Count(), 0);
    b->findChild<QPushButton*>("CancelButton")->click();
  });
  v->activateWindow();
  v->Button3->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(BarChangeBytes(), before);
  EXPECT_EQ(GetBarKeySigChange(5), -3);
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

TEST_F(BarSettingsEndToEnd, SelfpartFlagsFromABarListAreSaved) {
  const std::string dir = test::MakeTempDir("selfparts_e2e");
  const std::string midi = dir + "sixteen.mid";
  test::WriteFileBytes(midi, SixteenBars());
  ASSERT_TRUE(StartUp());
  TChordsView* v = OpenSheet(midi);
  ASSERT_NE(v, nullptr);
  ClickBar(v, 2);
  answers.push_back([this](QDialog* d) {
    auto* b = qobject_cast<TBarSettingsDialog*>(d);
    ASSERT_NE(b, nullptr);
    answers.push_front([](QDialog* s) {
      auto* sp = qobject_cast<TSPSettingsDialog*>(s);
      ASSERT_NE(sp, nullptr);
      test::SaveScreenshot(sp, "selfpart_bar_settings_dialog");
      sp->Ranges[5]->setFocus();
      QTest::keyClicks(sp->Ranges[5], "2,4-6");
      sp->RangeUpdates[5]->click();
      EXPECT_EQ(sp->Ranges[5]->text(), "2,4-6");
      EXPECT_TRUE(sp->Flags[5]->isChecked()) << "bar 2 is one of them";
      sp->findChild<QPushButton*>("OKButton")->click();
    });
    b->Button6->click();
    b->findChild<QPushButton*>("OKButton")->click();
  });
  v->Button3->click();
  for (int i = 0; i < 5; ++i) Pump();
  auto bits = [] {
    std::vector<int32_t> out;
    for (int32_t bar = 1; bar <= 40; ++bar)
      if ((GetBarChange(bar).KXSBooleans >> 5) & 1) out.push_back(bar);
    return out;
  };
  EXPECT_EQ(bits(), (std::vector<int32_t>{2, 4, 5, 6}));

  const std::string seq = dir + "selfparts.seq";
  AnswerFile(seq);
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(seq));
  AnswerFile(midi);
  Trigger("MenuOpen");
  ASSERT_TRUE(bits().empty()) << "another song in between";
  AnswerFile(seq);
  Trigger("MenuOpen");
  EXPECT_EQ(bits(), (std::vector<int32_t>{2, 4, 5, 6}));
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}


// The dialogs on a real song (a brass quintet the notation program exported
// as MIDI, its chords read from the notes on opening), as pictures under
// build/screenshots: the chord sheet, bar settings, Selfparts, the chord
// detection launcher and the three wordings of the first-bar dialog.
TEST_F(BarSettingsEndToEnd, DialogsOnARealSong) {
  const std::string midi = std::string(VX_FIXTURES_DIR) + "/chords/brassed_up.mid";
  keepAutoInterpretSetting = true;  // a song without chords has them read on opening
  ASSERT_TRUE(StartUp());
  TChordsView* v = OpenSheet(midi);
  ASSERT_NE(v, nullptr);
  ASSERT_GT(TotalEventCount, 0);
  ASSERT_GE(LastChordSlot, 40) << "chords read from the notes";
  test::SaveScreenshot(qobject_cast<QWidget*>(v->parentWidget()), "chord_sheet_real_song");
  ClickBar(v, 2);
  answers.push_back([this](QDialog* d) {
    auto* b = qobject_cast<TBarSettingsDialog*>(d);
    ASSERT_NE(b, nullptr);
    test::SaveScreenshot(b, "bar_settings_real_song");
    answers.push_front([](QDialog* s) {
      test::SaveScreenshot(s, "selfparts_real_song");
      s->reject();
    });
    b->Button6->click();
    b->reject();
  });
  QTest::keyClick(v, Qt::Key_F5);
  for (int i = 0; i < 5; ++i) Pump();
  // The tool button on a song with events asks which kind of run.
  answers.push_back([](QDialog* d) {
    EXPECT_NE(qobject_cast<TCSPDlg*>(d), nullptr);
    test::SaveScreenshot(d, "chordscope_launcher");
    d->reject();
  });
  Trigger("ChordscopeToolButton");
  for (const auto& [first, name] : {std::pair{2100.0, "first_bar_larger"}, std::pair{300.0, "first_bar_smaller"},
                                    std::pair{150.0, "first_bar_tiny"}}) {
    answers.push_back([name = name](QDialog* d) {
      test::SaveScreenshot(d, name);
      d->accept();
    });
    RunTinyBarDialog(first, 2000.0);
  }
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

}  // namespace
}  // namespace vx
