// The conductor window as a performer meets it: the program's own start-up
// offscreen with the capture MIDI output and a loopback input, a musescore3
// demo (a 3/8 pick-up bar, then 4/4 at two seconds a bar) opened, Transport >
// Conductor Window, sections typed at bars 1, 5 and 9, and the song steered
// while it plays: a section key at the next bar end, a NOW jump that keeps
// the place in the bar, a bar loop, "OFF" cancelling a pending jump, and MIDI
// notes from the input keyboard with an octave shift and the toggle notes.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "audio/base/audio_time.h"
#include "audiowork/editing/insert_wave.h"
#include "song/event_list.h"
#include "core/folders.h"
#include "core/ui/controls/piano_control.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "engine/vxseq32.h"
#include "platform/devices/midi.h"
#include "platform/language_module.h"
#include "settings/ini_settings.h"
#include "settings/main_options.h"
#include "settings/settings_hooks.h"
#include "settings/song_settings.h"
#include "song/conductor_loop.h"
#include "song/mixer_table.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/vxw_play.h"
#include "platform/devices/audio.h"
#include "song/tempo_map.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/performance/big_piano_keys.h"
#include "views/performance/ui/big_piano_window.h"
#include "views/performance/ui/live_window.h"
#include "notation/engine/notation_model.h"
#include "notation/windows/ui/staff_window.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "mainwindow/child_windows.h"
#include "accompaniment/accomp_tracks.h"
#include "mainwindow/ui/tool_bars.h"
#include "mixer/mixer_output.h"
#include "mixer/ui/mixer_strip_frame.h"
#include "mixer/ui/new_mixer_form.h"
#include "core/window_handles.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

const std::string kConductorDemo = std::string(VX_FIXTURES_DIR) + "/conductor/unclaimed_gift.mid";

class ConductorEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    MidiRescanDevices();
    ProgramTest::SetUp();
    EnsureFoldersInitialised();
    test::WriteFileBytes(SettingsFolder + GetIniFileName(), "[Input Ports]\nLoopback In 1\n[Output Ports]\nCapture Out 1\n");
    out = FindMidiOutDevice("Capture Out 1");
    in = FindMidiInDevice("Loopback In 1");
  }
  void TearDown() override {
    if (form) form->StopButtonClick();
    for (int i = 0; i < 10; ++i) Pump();
    delete TLiveWindow::Instance;
    ResetConductorLoop();
    ProgramTest::TearDown();
    std::error_code ec;
    std::filesystem::remove(SettingsFolder + GetIniFileName(), ec);
    MidiRescanDevices();
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Starts the program, opens the demo and the conductor window with
  // sections at bars 1, 5 and 9.
  TLiveWindow* OpenWithSections() {
    if (!StartUp()) return nullptr;
    ShortOutputBuffer();
    AnswerFile(kConductorDemo);
    Trigger("MenuOpen");
    if (MeasureToTick(3) <= MeasureToTick(2)) return nullptr;
    Trigger("ConductorWindow");
    TLiveWindow* w = TLiveWindow::Instance;
    if (!w || !w->isVisible()) return nullptr;
    const char* bars[] = {"1", "5", "9"};
    for (int i = 0; i < 3; ++i) {
      QLineEdit* e = w->findChild<QLineEdit*>(QString("Edit%1").arg(i + 1));
      e->setFocus();
      QTest::keyClicks(e, bars[i]);
    }
    w->setFocus();
    Pump();
    return w;
  }
  // A performer's output buffer of 250 ms (the default 2 s would move every
  // jump a bar later).
  static void ShortOutputBuffer() { MainOptions.SetWord(MainOpt::AudioOutputBufferMs, 250); }
  static int32_t Now() { return Song.TimeVars->CurrentTick.load(); }
  static int32_t Bar(int32_t n) { return MeasureToTick(n); }
  // Pumps until the song position reaches tick (or passes the wait); the
  // positions seen on the way.
  static std::vector<int32_t> PlayUntil(int32_t tick, int ms = 30000) {
    std::vector<int32_t> seen;
    WaitFor([&] {
      seen.push_back(Now());
      return Now() >= tick || !Song.Switches->ClockRunning.load();
    }, ms);
    return seen;
  }
  static void Key(QWidget* w, Qt::Key k) {
    QTest::keyClick(w, k);
    Pump();
  }
  void Note(int note, int vel = 100) {
    ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x90, static_cast<uint8_t>(note), static_cast<uint8_t>(vel)}));
  }
  int out = -1, in = -1;
};

// File > New empties the song's sections, and the open conductor window
// shows the new song's (none) rather than the old song's.
TEST_F(ConductorEndToEnd, ANewSongEmptiesTheSectionsTheWindowShows) {
  TLiveWindow* w = OpenWithSections();
  ASSERT_NE(w, nullptr);
  QLineEdit* first = w->findChild<QLineEdit*>("Edit1");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->text(), QStringLiteral("1"));
  AnswerBox(QMessageBox::No);  // the old song is not saved, should it ask
  Trigger("MenuNew");
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(first->text().isEmpty()) << "the window still shows the old song's section at bar "
                                       << first->text().toStdString();
}

TEST_F(ConductorEndToEnd, SectionKeysNowJumpBarLoopAndOff) {
  TLiveWindow* w = OpenWithSections();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(SongSettings.GetByte(kConductorWindowCreated), 1);
  // The whole window fits a 1280 x 800 screen with its frame.
  EXPECT_LE(w->sizeHint().height(), 740);
  EXPECT_LE(w->sizeHint().width(), 1260);
  EXPECT_EQ(w->ComboBox1->itemText(kModeNextBar).toStdString(), "Next Bar");
  // QWERTY control on, as the performer ticks it.
  QTest::mouseClick(w->CheckBox1, Qt::LeftButton, {}, QPoint(8, w->CheckBox1->height() / 2));
  ASSERT_TRUE(w->CheckBox1->isChecked());
  EXPECT_TRUE(MainOptions.GetBool(LiveOpt::QwertyControl));
  Key(w, Qt::Key_2);
  EXPECT_EQ(ConductorLoop.LoopStart.load(), -1) << "section keys do nothing while stopped";

  // "Next BAR" (R), then section 2 (key 2) early in bar 2: the song goes on
  // to the end of bar 2 and continues at bar 5.
  ClearCapturedMidiOut(static_cast<UINT>(out));
  Trigger("MenuPlay");
  PlayUntil(Bar(2) + 120);
  ASSERT_LT(Now(), Bar(3) - 600) << "too late in bar 2 for the test";
  Key(w, Qt::Key_R);
  EXPECT_TRUE(w->Radios[4 - 1]->isChecked());
  Key(w, Qt::Key_2);
  EXPECT_TRUE(w->Radios[0]->isChecked()) << "a radio mode serves one action";
  const int32_t J = ConductorLoop.LoopEnd.load();
  EXPECT_EQ(ConductorLoop.LoopStart.load(), Bar(5));
  EXPECT_EQ(J, Bar(3) - 1) << "the jump falls at the end of the current bar";
  std::vector<int32_t> seen = PlayUntil(Bar(5) + 200);
  ASSERT_TRUE(Song.Switches->ClockRunning.load());
  for (int32_t t : seen) EXPECT_FALSE(t > J + 60 && t < Bar(5)) << "bars 3 and 4 were played: " << t;
  EXPECT_LT(Now(), Bar(6));

  // Mode "NOW (same rel. pos.)" (E) at beat 3 of bar 5, section 3: playback
  // continues at beat 3 of bar 9.
  PlayUntil(Bar(5) + 2 * 480 + 60);
  const int32_t within = Now() - Bar(5);
  Key(w, Qt::Key_E);
  Key(w, Qt::Key_3);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && Now() >= Bar(9); }, 5000));
  EXPECT_GE(Now(), Bar(9) + within);
  EXPECT_LT(Now(), Bar(9) + within + 480) << "not at beat 3 of bar 9";

  // "Bar (z)" loops the bar that plays: its end is passed twice and playback
  // stays inside it.
  Key(w, Qt::Key_Z);
  const int32_t loopStart = ConductorLoop.LoopStart.load(), loopEnd = ConductorLoop.LoopEnd.load();
  EXPECT_TRUE(ConductorLoop.Repeat.load());
  EXPECT_EQ(loopEnd - loopStart + 1, 1920) << "one 4/4 bar";
  int wraps = 0;
  int32_t last = Now();
  WaitFor([&] {
    const int32_t t = Now();
    if (t < last - 480) ++wraps;
    last = t;
    EXPECT_LE(t, loopEnd + 60);
    return wraps >= 2;
  }, 12000);
  EXPECT_EQ(wraps, 2) << "the bar did not loop";

  // "OFF (b)": the loop ends and the song plays on past the bar.
  Key(w, Qt::Key_B);
  EXPECT_EQ(ConductorLoop.LoopEnd.load(), kConductorLoopOff);
  PlayUntil(loopEnd + 240, 6000);
  EXPECT_GT(Now(), loopEnd);

  // A pending section jump (Next BAR, section 1) cancelled by "OFF (b)".
  PlayUntil(Bar(TickToMeasure(Now()) + 1) + 60);
  const int32_t bar = TickToMeasure(Now());
  Key(w, Qt::Key_R);
  Key(w, Qt::Key_1);
  EXPECT_EQ(ConductorLoop.LoopStart.load(), Bar(1));
  Key(w, Qt::Key_B);
  seen = PlayUntil(Bar(bar + 1) + 240, 6000);
  EXPECT_GT(Now(), Bar(bar + 1)) << "the cancelled jump was made";
  for (int32_t t : seen) EXPECT_GE(t, Bar(bar) - 10);

  // What the capture output heard: the melody went on after every jump.
  size_t ons = 0;
  for (const CapturedMidiRec& r : CapturedMidiOut(static_cast<UINT>(out)))
    if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[2] > 0) ++ons;
  EXPECT_GT(ons, 10u);
  test::SaveScreenshot(w, "conductor_window");
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// With a notation window open, "Screen (d)" loops the notation window's
// screen and "Screen (D)" goes to its end, with no four-bar notice; the
// window's two help buttons answer.
TEST_F(ConductorEndToEnd, ScreenActionsFollowTheOpenNotationWindow) {
  TLiveWindow* w = OpenWithSections();
  ASSERT_NE(w, nullptr);
  int track = 0;
  for (int t = 1; t <= kSongTrackCount && !track; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e && !track; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90) track = t;
  ASSERT_GT(track, 0);
  ChangeCurrentTrack(track);
  Trigger("MenuNotation");
  auto* staff = form->findChild<TStaffWindow*>();
  ASSERT_NE(staff, nullptr);
  w->raise();
  w->setFocus();
  QTest::mouseClick(w->CheckBox1, Qt::LeftButton, {}, QPoint(8, w->CheckBox1->height() / 2));
  ASSERT_TRUE(w->CheckBox1->isChecked());
  Trigger("MenuPlay");
  PlayUntil(Bar(2) + 120);
  ASSERT_TRUE(Song.Switches->ClockRunning.load());
  FlashMessageLog.clear();
  staff->UpdateLocation();
  const int32_t first = staff->FirstQNoteTime, ticks = staff->TicksPerWindow;
  ASSERT_GT(ticks, 0);
  Key(w, Qt::Key_D);
  EXPECT_EQ(ConductorLoop.LoopStart.load(), first) << "the loop starts with the notation screen";
  EXPECT_GE(ConductorLoop.LoopEnd.load(), first + ticks - 1) << "the loop ends with the notation screen";
  EXPECT_TRUE(ConductorLoop.Repeat.load());
  for (const std::string& m : FlashMessageLog)
    EXPECT_EQ(m.find(PS(5391)), std::string::npos) << "the four-bar notice showed with a notation window open";
  test::SaveScreenshot(form.get(), "conductor_with_notation");
  Key(w, Qt::Key_B);
  form->StopButtonClick();
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));

  const size_t before = boxes.size();
  for (const char* name : {"HelpButton", "ShowMidiNotesButton"}) {
    auto* b = w->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    AnswerBox(QMessageBox::Ok);
    b->click();
    for (int i = 0; i < 5; ++i) Pump();
  }
  EXPECT_EQ(boxes.size() - before, 2u) << "each help button answers";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

TEST_F(ConductorEndToEnd, MidiNotesFromTheInputKeyboard) {
  TLiveWindow* w = OpenWithSections();
  ASSERT_NE(w, nullptr);
  const bool thruBefore = Song.Switches->ThruOn.load();
  QTest::mouseClick(w->CheckBox3, Qt::LeftButton, {}, QPoint(8, w->CheckBox3->height() / 2));
  ASSERT_TRUE(MainOptions.GetBool(LiveOpt::MidiControl));
  EXPECT_FALSE(Song.Switches->ThruOn.load()) << "control notes are not echoed";
  // Section jumps at the next bar end, the mode the section list gives.
  w->ComboBox1->setCurrentIndex(kModeNextBar);

  Trigger("MenuPlay");
  PlayUntil(Bar(6) + 120);
  Note(77);  // section 1
  ASSERT_TRUE(WaitFor([] { return ConductorLoop.LoopStart.load() == Bar(1); }, 5000)) << "note 77 did nothing";
  EXPECT_EQ(ConductorLoop.LoopEnd.load(), Bar(7) - 1);
  EXPECT_TRUE(WaitFor([] { return Now() < Bar(2); }, 8000)) << "no jump to bar 1";

  // An octave up: note 89 is section 1 now (77 no longer is).
  w->ComboBox3->setCurrentIndex(5);
  EXPECT_EQ(MainOptions.GetShortInt(LiveOpt::MidiOctaveShift), 1);
  PlayUntil(Bar(3) + 120);
  ConductorLoop.LoopStart = -1;
  Note(89);
  ASSERT_TRUE(WaitFor([] { return ConductorLoop.LoopStart.load() == Bar(1); }, 5000)) << "note 89 did nothing";

  // The toggle notes of octave 1 (A 21, Bb 22, B 23) switch MIDI control.
  QTest::mouseClick(w->CheckBox4, Qt::LeftButton, {}, QPoint(8, w->CheckBox4->height() / 2));
  ASSERT_TRUE(MainOptions.GetBool(LiveOpt::MidiToggleNotes));
  Note(21);
  ASSERT_TRUE(WaitFor([&] { return !w->CheckBox3->isChecked(); }, 5000)) << "A did not switch control off";
  EXPECT_FALSE(MainOptions.GetBool(LiveOpt::MidiControl));
  EXPECT_EQ(Song.Switches->ThruOn.load(), thruBefore);
  ConductorLoop.LoopStart = -1;
  Note(89);
  Note(22);  // Bb held: on
  ASSERT_TRUE(WaitFor([&] { return w->CheckBox3->isChecked(); }, 5000));
  EXPECT_EQ(ConductorLoop.LoopStart.load(), -1) << "a control note acted with control off";
  Note(23);  // B while Bb is held: off
  ASSERT_TRUE(WaitFor([&] { return !w->CheckBox3->isChecked(); }, 5000));
  Note(22, 0);  // Bb released
  Note(23);     // B: on
  ASSERT_TRUE(WaitFor([&] { return w->CheckBox3->isChecked(); }, 5000));

  // A click on the main window's keyboard is a control note too (and sounds
  // nothing): the first key that is a section note without a shift.
  TPIANO* piano = form->findChild<TPIANO*>("PIANO1");
  ASSERT_NE(piano, nullptr);
  QPoint at(-1, piano->height() - 4);
  int low = -1;
  for (int x = 0; x < piano->width() && low < 0; ++x) {
    const int n = piano->NoteAtPoint(x, at.y());
    if (n >= 77 && n <= 86) low = n, at.setX(x);
  }
  ASSERT_GE(low, 0) << "the keyboard has no key of notes 77-86";
  const int shift = 0;
  const int section = low - 76;
  w->ComboBox3->setCurrentIndex(shift + 4);
  QLineEdit* bar = w->BarEdits[static_cast<size_t>(section - 1)];
  bar->setFocus();
  bar->selectAll();
  QTest::keyClicks(bar, "5");
  w->setFocus();
  ClearCapturedMidiOut(static_cast<UINT>(out));
  PlayUntil(Bar(2) + 120);
  ConductorLoop.LoopStart = -1;
  const auto mouse = [piano, at](QEvent::Type t) {
    QMouseEvent e(t, QPointF(at), piano->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(piano, &e);
  };
  mouse(QEvent::MouseButtonPress);
  mouse(QEvent::MouseButtonRelease);
  EXPECT_EQ(ConductorLoop.LoopStart.load(), Bar(5)) << "the clicked key did not jump to section " << section;
  for (const CapturedMidiRec& r : CapturedMidiOut(static_cast<UINT>(out)))
    EXPECT_FALSE(r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[1] == low && r.Bytes[2] == 127)
        << "the clicked key sounded";

  // The same key on the big piano window reaches the conductor too.
  MainOptions.SetByte(BigPianoOpt::AutoSetRange, 0);
  MainOptions.SetByte(BigPianoOpt::BigPianoLowestNote, 36);
  MainOptions.SetByte(BigPianoOpt::BigPianoOctaves, 5);
  Trigger("ShowBigPianoWindow1");
  TBigPianoWindow* big = TBigPianoWindow::Instance;
  ASSERT_NE(big, nullptr);
  const TKeyRect& key = big->Keys.Lit[static_cast<size_t>(low)];
  ASSERT_FALSE(key.Empty());
  const QPoint onKey((key.Left + key.Right) / 2, (key.Top + key.Bottom) / 2);
  PlayUntil(Bar(2) + 120);
  ASSERT_TRUE(Song.Switches->ClockRunning.load());
  ConductorLoop.LoopStart = -1;
  QTest::mouseClick(big, Qt::LeftButton, {}, onKey);
  EXPECT_EQ(ConductorLoop.LoopStart.load(), Bar(5)) << "the big piano's key did not reach the conductor";
  big->close();
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// Control notes reach every window that shows what they change: 63/64 step
// the master volume from the Mixer's slider and show it on both master
// sliders; 66 mutes accompaniment part 1's MIDI track and its audio track,
// and the open Mixer shows both muted.
TEST_F(ConductorEndToEnd, ControlNotesForVolumeAndPartsReachEveryWindow) {
  TLiveWindow* w = OpenWithSections();
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w->CheckBox3, Qt::LeftButton, {}, QPoint(8, w->CheckBox3->height() / 2));
  ASSERT_TRUE(MainOptions.GetBool(LiveOpt::MidiControl));
  form->WindowLaunchers[static_cast<int>(TStandingWindow::Mixer)]->trigger();
  Pump();
  auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  ASSERT_NE(mixer, nullptr);

  mixer->AllVolLkbmBmpSlider->SetVal(100);
  MixOut.MixerMasterSettings.MasterVolume = 100;
  Song.Switches->MasterVolume = 90;  // the Mixer's slider is where the step starts
  Note(64);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->MasterVolume.load() == 105; }, 5000))
      << int(Song.Switches->MasterVolume.load());
  EXPECT_EQ(MixOut.MixerMasterSettings.MasterVolume, 105);
  EXPECT_EQ(mixer->AllVolLkbmBmpSlider->Val(), 105);
  ASSERT_NE(form->ToolBars, nullptr);
  EXPECT_EQ(form->ToolBars->MasterVolumeSlider->Val(), 105) << "the main window's master slider";
  Note(63);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->MasterVolume.load() == 100; }, 5000));

  // Part 1 on MIDI track 1 and on audio track 12.
  GiveTrackAccompPart(1, 1);
  Song.TrackVars->TrackType[12] = 2;
  SetTrackName(12, "HN " + AccompVivopartName(1));
  SetTrackAccompPart(12, 1);
  ASSERT_EQ(GetTrackOfAccompPart(1), 1);
  ASSERT_EQ(GetAudioTrackOfAccompPart(1), 12);
  Song.TrackVars->PlayState[1] = Song.TrackVars->PlayState[12] = 2;
  SendMessage(MixerHandle, WM_USER + 1, 0, 0);
  TMixerStripFrame* strip = mixer->StripOfTrack(1);
  ASSERT_NE(strip, nullptr);
  ASSERT_FALSE(strip->MuteLKBMSpdBut->Down());
  Note(66);
  ASSERT_TRUE(WaitFor([] { return Song.TrackVars->PlayState[1] == 1; }, 5000)) << "note 66 did nothing";
  EXPECT_EQ(Song.TrackVars->PlayState[12], 1) << "the part's audio track keeps playing";
  EXPECT_TRUE(WaitFor([&] { return strip->MuteLKBMSpdBut->Down(); }, 2000)) << "the Mixer still shows the track playing";
  Note(66);
  ASSERT_TRUE(WaitFor([] { return Song.TrackVars->PlayState[1] == 2; }, 5000));
  EXPECT_EQ(Song.TrackVars->PlayState[12], 2);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// With MIDI control on, a key clicked on the main window's keyboard while the
// song is stopped goes to the conductor and sounds nothing, and the open
// notation window still enters it at its cursor.
TEST_F(ConductorEndToEnd, AKeyClickedWhileStoppedIsEnteredInTheNotation) {
  TLiveWindow* w = OpenWithSections();
  ASSERT_NE(w, nullptr);
  int track = 0;
  for (int t = 1; t <= kSongTrackCount && !track; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e && !track; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90) track = t;
  ASSERT_GT(track, 0);
  ChangeCurrentTrack(track);
  Trigger("MenuNotation");
  auto* staff = form->findChild<TStaffWindow*>();
  ASSERT_NE(staff, nullptr);
  staff->EButton->click();
  ASSERT_TRUE(NotationVars.EditableNotationMode);
  QTest::mouseClick(w->CheckBox3, Qt::LeftButton, {}, QPoint(8, w->CheckBox3->height() / 2));
  ASSERT_TRUE(MainOptions.GetBool(LiveOpt::MidiControl));
  ASSERT_FALSE(Song.Switches->ClockRunning.load());

  TPIANO* piano = form->findChild<TPIANO*>("PIANO1");
  ASSERT_NE(piano, nullptr);
  const QPoint at(piano->width() / 2, piano->height() - 4);
  const int note = piano->NoteAtPoint(at.x(), at.y());
  ASSERT_GT(note, 0);
  const auto notesOf = [track](int n) {
    int count = 0;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      count += (e->EventType & 0xF0) == 0x90 && e->ByteB == n && e->ByteC > 0;
    return count;
  };
  const int before = notesOf(note);
  ClearCapturedMidiOut(static_cast<UINT>(out));
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, QPointF(at), piano->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(piano, &e);
  }
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_EQ(notesOf(note), before + 1) << "the clicked key " << note << " was not entered";
  for (const CapturedMidiRec& r : CapturedMidiOut(static_cast<UINT>(out)))
    EXPECT_FALSE(r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[1] == note && r.Bytes[2] == 127)
        << "the clicked key sounded";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// Under a language module the window's tagged controls take their captions
// from it; a caption the module lacks stays English.
TEST_F(ConductorEndToEnd, ALanguageModuleReCaptionsTheWindow) {
  ASSERT_TRUE(StartUp());
  auto module = TLanguageModule::FromText(
      "25439\tZum Abschnitt\n25444\tTakt (z)\n25463\tVorgabe (Q)\n25486\tMIDI-Steuerung\n25763\tSpielen (F4)\n272\tHilfe\n");
  LanguageDLL = module.get();
  struct TReset {
    ~TReset() { LanguageDLL = nullptr; }
  } reset;
  Trigger("ConductorWindow");
  TLiveWindow* w = TLiveWindow::Instance;
  ASSERT_NE(w, nullptr);
  const auto text = [w](const char* name) -> std::string {
    if (auto* b = w->findChild<QAbstractButton*>(name)) return b->text().toStdString();
    if (auto* g = w->findChild<QGroupBox*>(name)) return g->title().toStdString();
    return "<missing>";
  };
  EXPECT_EQ(text("SectionGroup"), "Zum Abschnitt");
  EXPECT_EQ(text("LoopBar"), "Takt (z)");
  EXPECT_EQ(text("Radio0"), "Vorgabe (Q)");
  EXPECT_EQ(text("CheckBox3"), "MIDI-Steuerung");
  EXPECT_EQ(text("PlayButton"), "Spielen (F4)");
  EXPECT_EQ(text("HelpButton"), "Hilfe");
  EXPECT_EQ(text("LoopPart"), "Part (c)");
  EXPECT_EQ(text("AheadGroup"), "Go Ahead  (use SHIFT key)");
}

// Typing into a bar or name box takes the main window's single-key
// shortcuts away (P would start the song); leaving the box gives them back,
// except the keys QWERTY control keeps for the conductor.
TEST_F(ConductorEndToEnd, TypingInABoxTakesTheMainWindowsSingleKeys) {
  ASSERT_TRUE(StartUp());
  Trigger("ConductorWindow");
  TLiveWindow* w = TLiveWindow::Instance;
  ASSERT_NE(w, nullptr);
  w->activateWindow();
  Pump();
  const auto key = [this](const char* item) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(item));
    return a ? a->shortcut().toString().toStdString() : std::string("<missing>");
  };
  ASSERT_EQ(key("MenuP"), "P");
  struct TCase {
    bool qwerty;
    const char* fastForwardAfter;
  };
  for (const TCase c : {TCase{false, "F"}, TCase{true, ""}}) {
    SCOPED_TRACE(c.qwerty ? "QWERTY control on" : "QWERTY control off");
    w->CheckBox1->setChecked(c.qwerty);
    for (QLineEdit* box : {w->BarEdits[0], w->NameEdits[3], w->ChorusEdits[1]}) {
      box->setFocus();
      Pump();
      ASSERT_TRUE(box->hasFocus());
      EXPECT_EQ(key("MenuP"), "") << box->objectName().toStdString();
      QTest::keyClicks(box, "P");
      EXPECT_FALSE(Song.Switches->ClockRunning.load()) << "the typed P stays in the box";
      w->ComboBox1->setFocus();
      Pump();
      EXPECT_EQ(key("MenuP"), "P");
      EXPECT_EQ(key("MenuFastFwd"), c.fastForwardAfter);
      box->clear();
    }
  }
  w->CheckBox1->setChecked(false);
}

// A remote-control partner program follows the timing modes: when the
// window opens it is told both lists' modes (WM_USER+11, +12) and the radio
// mode (+13), and again whenever a list or a radio button changes. No
// partner signs in to the program; the test stands one in for the slot.
TEST_F(ConductorEndToEnd, TheRemotePartnerIsToldTheModes) {
  static std::vector<std::pair<int, int>> told;  // (message - WM_USER, value)
  told.clear();
  const HWND partner = RegisterMessageTarget([](uint32_t msg, WPARAM w, LPARAM) -> LRESULT {
    if (msg >= kPartnerSectionMode && msg <= kPartnerRadioMode) told.push_back({int(msg - WM_USER), int(w)});
    return 0;
  });
  static HWND current = NullWindow;
  current = partner;
  const auto savedPartner = SettingsHooks.RemotePartnerWindow;
  SettingsHooks.RemotePartnerWindow = [] { return current; };
  struct TRestore {
    decltype(SettingsHooks.RemotePartnerWindow) saved;
    HWND target;
    ~TRestore() {
      SettingsHooks.RemotePartnerWindow = saved;
      UnregisterMessageTarget(target);
    }
  } restore{savedPartner, partner};
  const auto take = [] {
    for (int i = 0; i < 5; ++i) Pump();
    std::vector<std::pair<int, int>> got;
    got.swap(told);
    return got;
  };
  using TTold = std::vector<std::pair<int, int>>;

  ASSERT_TRUE(StartUp());
  // The stored modes: sections at the next chorus, back/ahead at the next bar.
  MainOptions.SetByte(LiveOpt::SectionChangeMode, kModeNextChorus);
  MainOptions.SetByte(LiveOpt::BackAheadMode, kModeNextBar);
  take();
  Trigger("ConductorWindow");
  TLiveWindow* w = TLiveWindow::Instance;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(take(), (TTold{{11, kModeNextChorus}, {12, kModeNextBar}, {13, 0}})) << "at creation";

  // The lists as the performer picks from them.
  w->ComboBox1->setCurrentIndex(kModeNowSamePos);
  EXPECT_EQ(take(), (TTold{{11, kModeNowSamePos}}));
  w->ComboBox2->setCurrentIndex(kModeNextSection);
  EXPECT_EQ(take(), (TTold{{12, kModeNextSection}}));
  EXPECT_EQ(MainOptions.GetByte(LiveOpt::BackAheadMode), kModeNextSection);

  // Each radio button by a click: its mode, Default 0 and the six after it.
  for (int radio : {5, 1, 6, 3, 0, 2, 4}) {
    QRadioButton* r = w->Radios[static_cast<size_t>(radio)];
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
    EXPECT_EQ(take(), (TTold{{13, radio}})) << "radio " << radio;
  }
  // A radio mode serves one action: after it "Default" is checked and told.
  w->ChangeMode(true);
  EXPECT_EQ(take(), (TTold{{13, 0}}));

  // "Defaults": both lists at their first entry and "Default", all told.
  QTest::mouseClick(w->Radios[3], Qt::LeftButton, {}, QPoint(8, w->Radios[3]->height() / 2));
  take();
  QPushButton* defaults = w->findChild<QPushButton*>("DefaultsButton");
  ASSERT_NE(defaults, nullptr);
  defaults->click();
  EXPECT_EQ(take(), (TTold{{13, 0}, {11, 0}, {12, 0}}));

  // The window made again in a later run tells the stored modes once more.
  w->ComboBox1->setCurrentIndex(kModeNextPart);
  take();
  w->close();
  delete TLiveWindow::Instance;
  Trigger("ConductorWindow");
  ASSERT_NE(TLiveWindow::Instance, nullptr);
  EXPECT_EQ(take(), (TTold{{11, kModeNextPart}, {12, 0}, {13, 0}}));
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// The same loop on an audio track: at 240 BPM (a bar a second) a 4-second
// sweep plays from the song's start; "Bar (z)" early in bar 2 loops it, and
// the null device's recording repeats 1 s .. 2 s of the sweep, sample for
// sample, pass after pass.
TEST_F(ConductorEndToEnd, TheBarLoopIsHeardOnAnAudioTrack) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  const std::string dir = test::MakeTempDir("conductor_audio");
  const std::string played = dir + "played.wav";
  setenv("VXW_AUDIO_WAV", played.c_str(), 1);
  ASSERT_TRUE(StartUp());
  ShortOutputBuffer();
  SetSongAudioFormat(44100, 16);
  TempoHead->Tempo = 240.0;
  Song.TempoVars->BPM = 240.0;
  RecalcTempoMapMs();
  const std::string sweep = dir + "sweep.wav";
  test::RunCapture("sox -n -r 44100 -c 1 -b 16 '" + sweep + "' synth 4 sine 200-2000 gain -3");
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, sweep, false, false, 0, false));
  Song.TrackVars->PlayState[1] = 2;
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 64;
  UpdateSongEnd();
  ASSERT_EQ(Bar(2), 4 * Song.TempoVars->PPQ);
  Trigger("ConductorWindow");
  TLiveWindow* w = TLiveWindow::Instance;
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w->CheckBox1, Qt::LeftButton, {}, QPoint(8, w->CheckBox1->height() / 2));
  form->PlayButtonClick();
  PlayUntil(Bar(2) + 20);
  Key(w, Qt::Key_Z);
  ASSERT_EQ(ConductorLoop.LoopStart.load(), Bar(2)) << "the loop is not bar 2";
  const size_t passes = 3;
  WaitFor([&] { return std::filesystem::exists(played) && std::filesystem::file_size(played) > 44 + (2 + passes) * 44100 * 4 + 4410 * 4; },
          40000);
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
  FlushNullAudioWav();
  unsetenv("VXW_AUDIO_WAV");
  const std::vector<int16_t> src = test::PlayedSamples(sweep);
  const std::vector<int16_t> got = test::PlayedSamples(played);
  ASSERT_GE(got.size(), (2 + passes) * 44100 * 2);
  int worst = 0;
  size_t worstAt = 0;
  for (size_t f = 0; f < passes * 44100; ++f)
    for (int c = 0; c < 2; ++c) {
      const int d = std::abs(got[2 * (2 * 44100 + f) + size_t(c)] - src[44100 + f % 44100]);
      if (d > worst) worst = d, worstAt = f;
    }
  EXPECT_LE(worst, 1) << "at frame " << worstAt << " after the loop end (pass " << worstAt / 44100 + 1 << ")";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx
