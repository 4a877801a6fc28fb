// Editing from the staff through the real program offscreen: a scale file
// opened from the File menu, the notation window from the Notation button.
// Opt's "From This Screen On" puts a bars-per-line marker at the screen's
// first bar and Edit > Undo takes it away; a right click in the header stores
// a beat resolution; L opens the lyric box, syllables and Tab store lyrics at
// successive note groups; a drag over the staff sets From/Thru and clears the
// track selections, which the track sheet and the Mixer show; during
// playback the sounding notes are lit and all go out at Stop.
#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/dialog_globals.h"
#include "core/window_handles.h"
#include "platform/messages.h"
#include "editing/undo_history.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/ui/beat_resolution_dialog.h"
#include "notation/engine/ui/lyric_edit.h"
#include "notation/windows/ui/staff_window.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/text_pool.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/mainwindow/ui/told_windows.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Format 0, 480 per quarter, 240 beats a minute: eight bars of quarter notes
// going up and down the C major scale.
std::string StaffScaleFile() {
  const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 72, 71, 69, 67, 65, 64, 62, 60};
  std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90};
  for (int round = 0; round < 2; ++round)
    for (int n : scale) {
      body.insert(body.end(), {0x00, 0x90, static_cast<uint8_t>(n), 100});
      body.insert(body.end(), {0x83, 0x60, 0x80, static_cast<uint8_t>(n), 0});
    }
  return test::FormatZeroMidiFile(body);
}

class StaffEditingEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000) Pump();
  }
  // Opens the scale and its notation window in editable mode.
  TStaffWindow* OpenScale(const char* name) {
    const std::string dir = test::MakeTempDir(name);
    const std::string midi = dir + "scale.mid";
    test::WriteFileBytes(midi, StaffScaleFile());
    if (!StartUp()) return nullptr;
    AnswerFile(midi);
    Trigger(form->MenuOpen);
    for (int t = 1; t <= kSongTrackCount && !slot; ++t)
      for (EvPntr e = Song.TrackEventHeads[t]; e && !slot; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
        if ((e->EventType & 0xF0) == 0x90) slot = t;
    if (!slot) return nullptr;
    ChangeCurrentTrack(slot);
    Trigger(form->findChild<QAction*>("NotationToolButton"));
    auto* view = form->findChild<TStaffWindow*>();
    if (!view) return nullptr;
    view->EButton->click();
    Pump();
    view->RenderBackBuffer();
    view->ActivationTime = 0;
    return view;
  }
  int Count(uint8_t controller, uint8_t value) const {
    int n = 0;
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
      n += (e->EventType & 0xF0) == 0xB0 && e->ByteB == controller && e->ByteC == value;
    return n;
  }
  int slot = 0;
};

TEST_F(StaffEditingEndToEnd, FromThisScreenOnPutsAMarkerAndUndoTakesItAway) {
  TStaffWindow* view = OpenScale("staff_edit_bpl");
  ASSERT_NE(view, nullptr);
  // The second line (bars 3 and 4 at two bars a line).
  view->HorizontalScroll(8);
  view->RenderBackBuffer();
  ASSERT_EQ(view->FirstQNoteTime, 3840);
  answers.push_back([](QDialog* d) {
    d->findChild<QLineEdit*>("EditID129")->setText("3");
    test::SaveScreenshot(d, "notation_options");
    d->accept();
  });
  view->OptButton->click();
  Pump();
  ASSERT_EQ(Count(88, 35), 1);
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0xB0 && e->ByteB == 88) EXPECT_EQ(e->TimeStamp, 3840);
  Trigger(form->MenuUndo);
  EXPECT_EQ(Count(88, 35), 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(StaffEditingEndToEnd, HeaderRightClickStoresABeatResolution) {
  TStaffWindow* view = OpenScale("staff_edit_beatres");
  ASSERT_NE(view, nullptr);
  answers.push_back([](QDialog* d) {
    static_cast<TBEATRESOLUTION*>(d)->MemoID217->setText("6");
    d->accept();
  });
  const int x = view->GridArray[0][5];  // beat 2
  QTest::mousePress(view->Canvas, Qt::RightButton, Qt::NoModifier, QPoint(x, view->HeaderH / 2));
  QTest::mouseRelease(view->Canvas, Qt::RightButton, Qt::NoModifier, QPoint(x, view->HeaderH / 2));
  Pump();
  ASSERT_EQ(Count(86, 6), 1);
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0xB0 && e->ByteB == 86) EXPECT_EQ(e->TimeStamp, 480);
  Trigger(form->MenuUndo);
  EXPECT_EQ(Count(86, 6), 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(StaffEditingEndToEnd, LyricsTypedWithTabGoToSuccessiveNoteGroups) {
  TStaffWindow* view = OpenScale("staff_edit_lyrics");
  ASSERT_NE(view, nullptr);
  view->SetSongPosition(0);
  Pump();
  Song.SongModified = false;
  view->LButton->click();
  Pump();
  auto* box = view->findChild<TLyricEdit*>();
  ASSERT_NE(box, nullptr);
  for (const char* s : {"Twin", "kle", "twin"}) {
    QTest::keyClicks(box, s);
    QTest::keyClick(box, Qt::Key_Tab);
    Pump();
  }
  test::SaveScreenshot(view, "notation_lyric_box");
  std::vector<std::pair<int32_t, std::string>> lyrics;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    if (e->EventType == kTextEventType && !IsTaggedText(e->Dur)) lyrics.emplace_back(e->TimeStamp, GetPoolText(e->Dur));
  ASSERT_EQ(lyrics.size(), 3u);
  EXPECT_EQ(lyrics[0], std::make_pair(0, std::string("Twin")));
  EXPECT_EQ(lyrics[1], std::make_pair(480, std::string("kle")));
  EXPECT_EQ(lyrics[2], std::make_pair(960, std::string("twin")));
  EXPECT_TRUE(Song.SongModified);
  // Ctrl+L closes the box; the shortcuts come back.
  QTest::keyClick(box, Qt::Key_L, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(view->findChild<TLyricEdit*>(), nullptr);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(StaffEditingEndToEnd, DragOverTheStaffSetsFromThru) {
  TStaffWindow* view = OpenScale("staff_edit_region");
  ASSERT_NE(view, nullptr);
  // Between the staves, below the scale's lowest ledger note.
  const int y0 = view->StaffTop[0] + view->StaffHeight + 3 * view->StaffHeight / 4 - view->VPos;
  ASSERT_LT(y0, view->HClient);
  const QPoint from(view->GridArray[0][5], y0);
  const QPoint to(view->GridArray[0][9], y0 - 10);
  // Another track selected, as the track sheet and the Mixer show; the drag
  // clears it there too.
  auto* sheet = dynamic_cast<TTrackWindow*>(form->StandingWindow(TStandingWindow::TrackSheet));
  auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  ASSERT_TRUE(sheet && mixer);
  const int other = slot == 1 ? 2 : 1;
  Song.TrackVars->Selected[other] = true;
  sheet->UpdateScreen();
  mixer->UpdateAllStrips();
  ASSERT_EQ(test::SheetShows(sheet, other), 1);
  ASSERT_EQ(test::MixerShows(mixer, other), 1);
  // What the main window is told during the drag (and still does).
  std::vector<std::tuple<uint32_t, WPARAM, LPARAM>> toldMain;
  const HWND realMain = MainWindowHandle;
  MainWindowHandle = RegisterMessageTarget([&](uint32_t msg, WPARAM w, LPARAM l) -> LRESULT {
    toldMain.emplace_back(msg, w, l);
    return SendMessage(realMain, msg, w, l);
  });
  QTest::mousePress(view->Canvas, Qt::LeftButton, Qt::NoModifier, from);
  for (int i = 1; i <= 4; ++i) {
    const QPoint p = from + (to - from) * i / 4;
    QMouseEvent move(QEvent::MouseMove, QPointF(p), view->Canvas->mapToGlobal(QPointF(p)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->Canvas, &move);
  }
  QTest::mouseRelease(view->Canvas, Qt::LeftButton, Qt::NoModifier, to);
  Pump();
  const HWND recorder = MainWindowHandle;
  MainWindowHandle = realMain;
  UnregisterMessageTarget(recorder);
  // The other edit windows are told of the cleared selections, all but the dragged one.
  const auto editWindowsTold = std::tuple<uint32_t, WPARAM, LPARAM>(WM_USER + 10, 1, static_cast<LPARAM>(view->Handle));
  EXPECT_NE(std::find(toldMain.begin(), toldMain.end(), editWindowsTold), toldMain.end())
      << "the main window was not asked to tell the edit windows";
  const int32_t half5 = (view->GridArrayTime[0][5] - view->GridArrayTime[0][4]) / 2;
  const int32_t half9 = (view->GridArrayTime[0][9] - view->GridArrayTime[0][8]) / 2;
  EXPECT_EQ(FromValue, 480 - half5);
  EXPECT_EQ(ThruValue, 960 + half9 - 1);
  EXPECT_FALSE(Song.TrackVars->Selected[other]);
  EXPECT_EQ(test::SheetShows(sheet, other), 0) << "the track sheet still shows the other track selected";
  EXPECT_EQ(test::MixerShows(mixer, other), 0) << "the Mixer still shows the other track selected";
  // No note was inserted by the drag.
  int notes = 0;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    notes += (e->EventType & 0xF0) == 0x90 && e->ByteC > 0;
  EXPECT_EQ(notes, 32);
  view->RenderBackBuffer();
  test::SaveScreenshot(view, "notation_region");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(StaffEditingEndToEnd, SoundingNotesAreLitDuringPlaybackAndClearedAtStop) {
  TStaffWindow* view = OpenScale("staff_edit_highlight");
  ASSERT_NE(view, nullptr);
  view->NButton->click();
  Pump();
  auto lit = [&] {
    int n = 0;
    for (int t = 1; t <= kTrackSlotCount; ++t)
      for (int p = 0; p < 128; ++p) n += view->SustainedNoteArray[t][p] != nullptr;
    return n;
  };
  form->PlayButtonClick();
  WaitFor([&] { return lit() > 0; });
  EXPECT_GT(lit(), 0);
  view->RenderBackBuffer();
  test::SaveScreenshot(view, "notation_highlight");
  form->StopButtonClick();
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_EQ(lit(), 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
