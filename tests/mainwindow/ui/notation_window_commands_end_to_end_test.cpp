// The notation and lead sheet windows' commands as a user meets them, from
// the program's own start-up offscreen with a C major scale opened from the
// File menu: the lyric box's four buttons and its refusal on an audio track,
// big notes kept in the options file, the Delete-click's note chooser and
// hard rests, Delete on a highlighted region, the hand swap, the recent
// ranges, a region drag seen by the bars window, the lead sheet's window
// rectangle, bars per line, loop and big-notes buttons, and the click-track
// items of the popup, and a transposition reaching the open chord sheet.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "chords/ui/chords_view.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "editing/click_track.h"
#include "editing/clipboard_options.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/notation_settings.h"
#include "platform/devices/midi.h"
#include "notation/engine/pitch_spelling.h"
#include "notation/engine/print_settings.h"
#include "notation/engine/ui/note_chooser_dialog.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "notation/engine/ui/transpose_menu.h"
#include "notation/windows/leadsheet/ui/lead_sheet_window.h"
#include "notation/windows/ui/staff_window.h"
#include "settings/config_file.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/midi/bar_window_core.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/inst_image_popup_menu.h"

namespace vx {
namespace notation_commands_test {

// A format-0 file at 480 ticks per quarter: four bars of quarter notes, the
// scale C4..C5 up and back down.
std::string ScaleFile() {
  const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 72, 71, 69, 67, 65, 64, 62, 60};
  std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90};
  for (int n : scale) {
    body.insert(body.end(), {0x00, 0x90, static_cast<uint8_t>(n), 100});
    body.insert(body.end(), {0x83, 0x60, 0x80, static_cast<uint8_t>(n), 0});
  }
  return test::FormatZeroMidiFile(body);
}

std::vector<std::pair<int32_t, int>> NotesOf(int track) {
  std::vector<std::pair<int32_t, int>> out;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) out.emplace_back(e->TimeStamp, e->ByteB);
  return out;
}

EvPntr NoteEvent(int track, int32_t tick, int pitch) {
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->TimeStamp == tick && e->ByteB == pitch) return e;
  return nullptr;
}

int HardRestsAt(int track, int32_t tick) {
  int n = 0;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    n += (e->EventType & 0xF0) == 0xB0 && (e->ByteB == 85 || e->ByteB == 86) && e->ByteC == kHardRestValue &&
         std::abs(e->TimeStamp - tick) < 60;
  return n;
}

class NotationWindowCommands : public test::ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Starts the program, opens the scale and the notation window on its track.
  TStaffWindow* OpenScale() {
    const std::string midi = test::MakeTempDir("notation_commands") + "scale.mid";
    test::WriteFileBytes(midi, ScaleFile());
    if (!StartUp()) return nullptr;
    AnswerFile(midi);
    Trigger(form->MenuOpen);
    for (int t = 1; t <= kSongTrackCount && !slot; ++t)
      if (!NotesOf(t).empty()) slot = t;
    if (!slot) return nullptr;
    ChangeCurrentTrack(slot);
    Trigger(form->findChild<QAction*>("NotationToolButton"));
    auto* view = form->findChild<TStaffWindow*>();
    if (view) {
      view->EButton->click();
      Pump();
      view->RenderBackBuffer();
      view->ActivationTime = 0;
    }
    return view;
  }
  // The drawn note of a pitch at a tick, in canvas coordinates.
  static QPoint NoteAt(TStaffWindow* view, int32_t tick, int pitch) {
    view->RenderBackBuffer();
    for (int i = 1; i <= view->NumberOfNotes; ++i) {
      const NoteRec& n = view->NoteArray[i];
      if (n.NoteNumber == pitch && n.SeqPtr && n.SeqPtr->TimeStamp == tick) return {n.XPosition, n.YPosition - view->VPos};
    }
    return {-1, -1};
  }
  static void ClickWith(TStaffWindow* view, Qt::Key held, QPoint at) {
    QTest::keyPress(view->Canvas, held);
    QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier, at);
    QTest::keyRelease(view->Canvas, held);
    Pump();
  }
  int slot = 0;
};

TEST_F(NotationWindowCommands, LyricBoxButtonsBreakEnterCloseAndAnAudioTrackIsRefused) {
  TStaffWindow* view = OpenScale();
  ASSERT_NE(view, nullptr);
  view->LButton->click();
  Pump();
  auto* box = qobject_cast<QPlainTextEdit*>(view->LyricEdit);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(view->LineBreakBtn, nullptr);
  ASSERT_NE(view->CloseBtn, nullptr);
  const std::vector<std::pair<QPushButton*, int>> buttons = {
      {view->LineBreakBtn, 2487}, {view->ParagraphBreakBtn, 2488}, {view->EnterBtn, 2496}, {view->CloseBtn, 2497}};
  for (const auto& [b, caption] : buttons) {
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->text().toStdString(), PS(caption));
  }
  // The box centred near the top, 125 x 25; the buttons 75 x 25 beside it, 20 pixels apart.
  EXPECT_EQ(box->geometry(), QRect(static_cast<int>(std::lround(view->NoteWindowWidth / 2.0)) - 62, 40, 125, 25));
  int right = box->geometry().right();
  for (const auto& [b, caption] : buttons) {
    EXPECT_EQ(b->geometry(), QRect(right + 21, 40, 75, 25)) << caption;
    right = b->geometry().right();
  }
  test::SaveScreenshot(view, "notation_lyric_buttons");

  // Line and Para put their mark at the end of the lyric, a second click takes it out.
  box->setPlainText("love");
  view->LineBreakBtn->click();
  EXPECT_EQ(box->toPlainText().toStdString(), "love/");
  view->ParagraphBreakBtn->click();
  EXPECT_EQ(box->toPlainText().toStdString(), "love/\\");
  view->LineBreakBtn->click();
  EXPECT_EQ(box->toPlainText().toStdString(), "love\\");
  EXPECT_TRUE(view->CurrentlyEnteringLyrics);

  // Close ends the entry like the L button.
  view->CloseBtn->click();
  Pump();
  EXPECT_FALSE(view->CurrentlyEnteringLyrics);
  EXPECT_EQ(view->LyricEdit, nullptr);
  EXPECT_EQ(view->LineBreakBtn, nullptr);

  // An audio track gets no lyric box, only its message.
  Song.TrackVars->TrackType[slot] = 2;
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  view->LButton->click();
  Pump();
  Song.TrackVars->TrackType[slot] = 1;
  EXPECT_EQ(view->LyricEdit, nullptr);
  EXPECT_FALSE(view->CurrentlyEnteringLyrics);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(PS(1461)), std::string::npos);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(NotationWindowCommands, BigNotesAreKeptInTheOptionsFileAndASecondClickRestores) {
  TStaffWindow* view = OpenScale();
  ASSERT_NE(view, nullptr);
  MainOptions.SetSmallInt(MainOpt::NotationFontSizePercent, 100);
  NotationSet.OptionsBarsPerLine = 4;
  NoteNamesMode = 0;
  const std::string config = SettingsFolder + GetConfigFileName();
  std::filesystem::remove(config);

  view->BigNotesButton->click();
  Pump();
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent), 120);
  EXPECT_EQ(NotationSet.OptionsBarsPerLine, 2);
  EXPECT_EQ(NoteNamesMode, 1);
  EXPECT_EQ(view->BarsPerLineButton->text().toStdString(), PS(55) + " [2]");
  // Written at once: the next run reads the big-notes state and what it replaced.
  ASSERT_TRUE(std::filesystem::exists(config));
  MainOptions = TMainOptionsRec{};
  ASSERT_TRUE(ReadConfigFile());
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::NotationBigNotesOn));
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::NotationBigNotesSize), 100);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::NotationBigNotesBars), 4);

  view->BigNotesButton->click();
  Pump();
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent), 100);
  EXPECT_EQ(NotationSet.OptionsBarsPerLine, 4);
  EXPECT_FALSE(MainOptions.GetBool(MainOpt::NotationBigNotesOn));
  NoteNamesMode = 0;
  NotationSet.OptionsBarsPerLine = 2;
  std::filesystem::remove(config);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(NotationWindowCommands, DeleteClickChoosesAmongNotesRemovesHardRestsAndDeleteKeyRemovesTheRegion) {
  TStaffWindow* view = OpenScale();
  ASSERT_NE(view, nullptr);
  // D4 beside the first C4: a click between the two heads hits both.
  ::vx::InsertEvent(slot, 0x90, 62, 90, 0, 480, false);
  view->UpdateStaffTrackPointers();
  view->RedrawScreen();
  const QPoint c4 = NoteAt(view, 0, 60), d4 = NoteAt(view, 0, 62);
  ASSERT_GE(c4.x(), 0);
  ASSERT_GE(d4.x(), 0);
  bool chooserShown = false;
  answers.push_back([&chooserShown](QDialog* d) {
    auto* chooser = qobject_cast<TEVENTTOEDIT*>(d);
    ASSERT_NE(chooser, nullptr);
    chooserShown = true;
    EXPECT_EQ(chooser->ListBoxID101->count(), 2);
    chooser->ListBoxID101->setCurrentRow(1);
    chooser->OK->click();
  });
  const auto before = NotesOf(slot);
  // A point that both heads' hit rectangles hold.
  QPoint both(-1, -1);
  for (int x = std::min(c4.x(), d4.x()) - 10; x <= std::max(c4.x(), d4.x()) + 10 && both.x() < 0; ++x)
    for (int y = std::min(c4.y(), d4.y()) - 10; y <= std::max(c4.y(), d4.y()) + 10 && both.x() < 0; ++y)
      if (view->NotesAt(x, y + view->VPos).size() == 2) both = QPoint(x, y);
  ASSERT_GE(both.x(), 0);
  ClickWith(view, Qt::Key_Delete, both);
  EXPECT_TRUE(chooserShown);
  const auto after = NotesOf(slot);
  EXPECT_EQ(after.size(), before.size() - 1);
  EXPECT_EQ(std::count_if(after.begin(), after.end(), [](auto n) { return n.first == 0; }), 1);
  Trigger(form->MenuUndo);
  EXPECT_EQ(NotesOf(slot), before);

  // A hard rest put in with the rest box on a peg that holds a note asks
  // first: No keeps the note (the rest goes in once however often it is
  // clicked), and the rest goes with a Delete-click on its place; Yes takes
  // the note with it.
  const int peg = 5;  // beat 2, the scale's D4
  const int x = view->GridArray[0][peg];
  const int y = view->StaffTop[0] + view->StaffHeight - static_cast<int>(10 * view->NoteDistance) - view->VPos;
  const auto restClick = [&] {
    view->RestCheckBox->setChecked(true);
    QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    Pump();
  };
  AnswerBox(QMessageBox::No);
  restClick();
  ASSERT_EQ(HardRestsAt(slot, 480), 1);
  EXPECT_EQ(boxes.back(), PS(1438));
  EXPECT_NE(NoteEvent(slot, 480, 62), nullptr);
  const size_t asked = boxes.size();
  restClick();
  EXPECT_EQ(HardRestsAt(slot, 480), 1);
  EXPECT_EQ(boxes.size(), asked) << "a rest already there is not asked about again";
  view->RenderBackBuffer();
  ClickWith(view, Qt::Key_Delete, QPoint(x, y));
  EXPECT_EQ(HardRestsAt(slot, 480), 0);
  EXPECT_EQ(NotesOf(slot), before);
  AnswerBox(QMessageBox::Yes);
  restClick();
  EXPECT_EQ(HardRestsAt(slot, 480), 1);
  EXPECT_EQ(NoteEvent(slot, 480, 62), nullptr);
  Trigger(form->MenuUndo);
  EXPECT_EQ(HardRestsAt(slot, 480), 0);
  EXPECT_EQ(NotesOf(slot), before);

  // A note clicked onto a peg that holds a hard rest takes the rest's place:
  // the rest goes, then the note comes, each an edit of its own (Undo takes
  // the note back, a second Undo the rest).
  AnswerBox(QMessageBox::Yes);
  restClick();
  ASSERT_EQ(HardRestsAt(slot, 480), 1);
  const auto withRest = NotesOf(slot);
  view->RenderBackBuffer();
  QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
  Pump();
  EXPECT_EQ(HardRestsAt(slot, 480), 0);
  EXPECT_NE(NoteEvent(slot, 480, 81), nullptr) << "A5 on beat 2";
  Trigger(form->MenuUndo);
  EXPECT_EQ(NoteEvent(slot, 480, 81), nullptr);
  EXPECT_EQ(HardRestsAt(slot, 480), 0);
  Trigger(form->MenuUndo);
  EXPECT_EQ(HardRestsAt(slot, 480), 1);
  EXPECT_EQ(NotesOf(slot), withRest);
  Trigger(form->MenuUndo);
  EXPECT_EQ(NotesOf(slot), before);

  // Delete on a region highlighted over bar 1 from C4 to G4 takes its notes
  // (the selected track, the time line kept), with undo.
  Song.TrackVars->Selected[slot] = true;
  FromValue = 0;
  ThruValue = 1919;
  StaffDraw.FromThruHighNote = 67;
  StaffDraw.FromThruLowNote = 60;
  QTest::keyClick(view->Canvas, Qt::Key_Delete);
  Pump();
  const auto cut = NotesOf(slot);
  EXPECT_EQ(cut.size(), before.size() - 5) << "C4 D4 D4 E4 F4 of bar 1";
  EXPECT_TRUE(std::none_of(cut.begin(), cut.end(), [](auto n) { return n.first < 1920; }));
  EXPECT_TRUE(NoteEvent(slot, 1920, 67) != nullptr) << "bar 2 stays where it was";
  Trigger(form->MenuUndo);
  EXPECT_EQ(NotesOf(slot), before);
  StaffDraw.FromThruHighNote = StaffDraw.FromThruLowNote = 255;
  Song.TrackVars->Selected[slot] = false;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(NotationWindowCommands, ARegionPitchRangeGoesWithItsSong) {
  // A range left by a drag over one song must not reach the next one, whose
  // region starts as the whole song: Delete would empty that pitch range.
  TStaffWindow* view = OpenScale();
  ASSERT_NE(view, nullptr);
  StaffDraw.FromThruHighNote = 67;
  StaffDraw.FromThruLowNote = 60;
  Song.SongModified = false;
  Trigger(form->MenuNew);
  EXPECT_EQ(StaffDraw.FromThruHighNote, 255);
  EXPECT_EQ(StaffDraw.FromThruLowNote, 255);
  StaffDraw.FromThruHighNote = 67;
  StaffDraw.FromThruLowNote = 60;
  const std::string midi = test::MakeTempDir("notation_commands_range") + "scale.mid";
  test::WriteFileBytes(midi, ScaleFile());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  EXPECT_EQ(StaffDraw.FromThruHighNote, 255);
  EXPECT_EQ(StaffDraw.FromThruLowNote, 255);
}

TEST_F(NotationWindowCommands, ATextInsertedFromTheTextListRedrawsTheBarsAndTracksWindows) {
  TStaffWindow* view = OpenScale();
  ASSERT_NE(view, nullptr);
  static std::vector<char> told;
  told.clear();
  const HWND bars = RegisterMessageTarget([](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER + 1) told.push_back('b');
    return 0;
  });
  const HWND tracks = RegisterMessageTarget([](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER + 1) told.push_back('t');
    return 0;
  });
  const HWND oldBars = BarsWindowHandle, oldTracks = TracksWindowHandle;
  BarsWindowHandle = bars;
  TracksWindowHandle = tracks;
  // The list's Insert opens the editor; its text goes in with OK, then the list closes.
  answers.push_back([this](QDialog* list) {
    answers.push_front([](QDialog* editor) {
      if (auto* text = editor->findChild<QLineEdit*>("TextControl")) text->setText("Verse");
      editor->accept();
    });
    if (auto* insert = list->findChild<QPushButton*>("Insert")) insert->click();
    list->accept();
  });
  view->findChild<QAbstractButton*>("TextButton")->click();
  Pump();
  BarsWindowHandle = oldBars;
  TracksWindowHandle = oldTracks;
  UnregisterMessageTarget(bars);
  UnregisterMessageTarget(tracks);
  EXPECT_EQ(told, (std::vector<char>{'b', 't'}));
  bool inserted = false;
  for (EvPntr e = Song.TrackEventHeads[slot]; e && !inserted; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    inserted = e->EventType == kTextEventType;
  EXPECT_TRUE(inserted);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A section text put in from the popup stands at the height that was right-clicked.
TEST_F(NotationWindowCommands, ASectionTextFromThePopupStandsWhereTheClickWas) {
  TStaffWindow* view = OpenScale();
  ASSERT_NE(view, nullptr);
  const struct {
    const char* text;
    int32_t y;  // document y of the right click
  } cases[] = {{"Above", view->StaffTop[0] - view->StaffHeight / 2},
               {"Between", view->StaffTop[0] + view->StaffHeight + (view->StaffTop[1] - view->StaffTop[0] - view->StaffHeight) / 3},
               {"Below", view->StaffTop[1] + view->StaffHeight + view->StaffHeight / 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    view->PopupClickTime = 960;
    view->PopupClickY = c.y - view->VPos;
    answers.push_back([](QDialog*) {});  // the list opens its editor itself
    answers.push_back([text = c.text](QDialog* editor) {
      if (auto* t = editor->findChild<QLineEdit*>("TextControl")) t->setText(text);
      editor->accept();
    });
    Trigger(view->findChild<QAction*>("InsertSectionText1"));
    view->RenderBackBuffer();
    const auto drawn = std::find_if(view->Texts.begin(), view->Texts.end(),
                                    [&](const TDrawnText& d) { return d.Kind == 4 && d.Text == c.text; });
    ASSERT_NE(drawn, view->Texts.end());
    // The text sits on the clicked line: its box ends within a text height of it.
    EXPECT_LE(std::abs(drawn->Box.bottom() - c.y), drawn->Box.height())
        << "box " << drawn->Box.top() << ".." << drawn->Box.bottom() << ", click " << c.y;
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(NotationWindowCommands, HandSwapMovesANoteToTheOtherHandAndItsChordFollows) {
  TStaffWindow* view = OpenScale();
  ASSERT_NE(view, nullptr);
  // E4 of beat 3 in the left hand (channel 8), G3 under it in the right hand (channel 9).
  EvPntr e4 = NoteEvent(slot, 960, 64);
  ASSERT_NE(e4, nullptr);
  e4->EventType = 0x97;
  ASSERT_NE(::vx::InsertEvent(slot, 0x98, 55, 90, 960, 480, false), nullptr);
  view->UpdateStaffTrackPointers();
  view->RedrawScreen();
  const QPoint at = NoteAt(view, 960, 64);
  ASSERT_GE(at.x(), 0);
  const uint8_t kept = HandSplitting;
  HandSplitting = 1;
  ClickWith(view, Qt::Key_A, at);
  HandSplitting = kept;
  EXPECT_EQ(NoteEvent(slot, 960, 64)->EventType, 0x98) << "channel 8 -> 9";
  EXPECT_EQ(NoteEvent(slot, 960, 55)->EventType, 0x97) << "the chord's note below goes to the left hand";
  EXPECT_EQ(NotesOf(slot).size(), 17u) << "nothing inserted";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Dragging a note: the pitch under the pointer is heard on the way even with
// "Play inserted notes" off, and with hand splitting a note dropped on the
// bass staff goes to the left hand (channel 8), on the treble staff to the
// right hand (channel 9).
TEST_F(NotationWindowCommands, ADraggedNoteIsHeardAndGoesToTheHandOfItsStaff) {
  TStaffWindow* view = OpenScale();
  ASSERT_NE(view, nullptr);
  const uint8_t keptSplit = HandSplitting, keptPlay = NotationSet.PlayInsertedNotes;
  HandSplitting = 1;
  NotationSet.PlayInsertedNotes = 0;
  const auto drag = [view](QPoint from, QPoint to) {
    QTest::mousePress(view->Canvas, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->Canvas->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->Canvas, &move);
    QTest::mouseRelease(view->Canvas, Qt::LeftButton, Qt::NoModifier, to);
    Pump();
  };
  const auto heardOn = [](int pitch) {
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
      for (const CapturedMidiRec& r : CapturedMidiOut(d))
        if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[1] == pitch && r.Bytes[2] > 0) return true;
    return false;
  };
  // E4 of beat 3 down to the bass staff's A3 (its top line).
  const QPoint e4 = NoteAt(view, 960, 64);
  ASSERT_GE(e4.x(), 0);
  const int a3y = view->StaffTop[1] - view->VPos;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  drag(e4, QPoint(e4.x(), a3y));
  EvPntr moved = NoteEvent(slot, 960, 57);
  ASSERT_NE(moved, nullptr) << "E4 became A3";
  EXPECT_EQ(moved->EventType, 0x97) << "the left hand's channel 8";
  EXPECT_TRUE(heardOn(57)) << "heard while dragged";
  // Back up to the treble staff's B4 (its middle line): the right hand.
  const QPoint a3 = NoteAt(view, 960, 57);
  ASSERT_GE(a3.x(), 0);
  drag(a3, QPoint(a3.x(), view->StaffTop[0] + view->StaffHeight / 2 - view->VPos));
  moved = NoteEvent(slot, 960, 71);
  ASSERT_NE(moved, nullptr) << "A3 became B4";
  EXPECT_EQ(moved->EventType, 0x98) << "the right hand's channel 9";
  HandSplitting = keptSplit;
  NotationSet.PlayInsertedNotes = keptPlay;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(NotationWindowCommands, AClickRecordsTheRangeAndADragTellsTheBarsWindow) {
  TStaffWindow* view = OpenScale();
  ASSERT_NE(view, nullptr);
  // The From/Thru range in force is pushed onto the recent ranges at button up.
  FromValue = 480;
  ThruValue = 1439;
  QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(view->SignatureWidth + 10, view->HeaderH - 2));
  Pump();
  ASSERT_GT(ClipOpts.RecentRangeCount, 0);
  EXPECT_EQ(ClipOpts.RecentRanges[ClipOpts.RecentRangeCount - 1].From, 480);
  EXPECT_EQ(ClipOpts.RecentRanges[ClipOpts.RecentRangeCount - 1].Thru, 1439);

  // A drag over empty staff from bar 1 into bar 2: the bars window's range follows.
  Song.TrackVars->CurrentTrack = slot == 1 ? 2 : 1;
  BarWin.PreviousCurrentTrack = Song.TrackVars->CurrentTrack;
  BarWin.FromBarNumber = BarWin.ThruBarNumber = 0;
  view->RenderBackBuffer();
  const int y = view->StaffTop[0] + view->StaffHeight - static_cast<int>(11 * view->NoteDistance) - view->VPos;
  ASSERT_GT(view->GridArrayCounter[0], 20);
  const QPoint from(view->GridArray[0][1], y), to(view->GridArray[0][20], y);
  QTest::mousePress(view->Canvas, Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 4; ++step) {
    const QPoint p(from.x() + (to.x() - from.x()) * step / 4, y);
    QMouseEvent move(QEvent::MouseMove, QPointF(p), view->Canvas->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->Canvas, &move);
  }
  QTest::mouseRelease(view->Canvas, Qt::LeftButton, Qt::NoModifier, to);
  Pump();
  ASSERT_NE(FromValue, ThruValue);
  EXPECT_EQ(BarWin.FromBarNumber, 1);
  EXPECT_EQ(BarWin.ThruBarNumber, 2);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, slot);
  EXPECT_EQ(BarWin.PreviousCurrentTrack, slot) << "the other windows were told of the track change";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(NotationWindowCommands, ClickTrackSubmenuOffersTheTracksWindowsItemsAndSharesAutoRealign) {
  TStaffWindow* view = OpenScale();
  ASSERT_NE(view, nullptr);
  auto* menu = view->findChild<QMenu*>("ClickTrack1");
  ASSERT_NE(menu, nullptr);
  for (const char* name : {"MakeNthclicktrackbar1", "ConvertSoftBarsToHardBars", "AutoRealign"})
    EXPECT_NE(view->findChild<QAction*>(name), nullptr) << name;
  EXPECT_EQ(view->findChild<QAction*>("AutoRealign")->text().toStdString(), PS(6007));
  const bool kept = AutoRealignToClickTrack;
  AutoRealignToClickTrack = false;
  Trigger(view->findChild<QAction*>("AutoRealign"));
  EXPECT_TRUE(AutoRealignToClickTrack) << "the same switch as the Tracks window's";
  emit view->PopupMenu1->aboutToShow();
  EXPECT_TRUE(view->findChild<QAction*>("AutoRealign")->isChecked());
  AutoRealignToClickTrack = kept;

  // Convert inferred bars on a click track: bar 3's inferred click becomes definite.
  const int click = slot == 2 ? 3 : 2;
  ::vx::InsertEvent(click, 0x99, kDefiniteBarClickPitch, 100, 0, 10, false);
  EvPntr inferred = ::vx::InsertEvent(click, 0x99, 67, 100, 3840, 10, false);
  ASSERT_NE(inferred, nullptr);
  ClickTrack = click;
  FromValue = ThruValue = 0;
  Trigger(view->findChild<QAction*>("ConvertSoftBarsToHardBars"));
  EXPECT_EQ(inferred->ByteB, kDefiniteBarClickPitch);
  ClickTrack = 0;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A right drag started off every note is no click: no menu, while a still
// right click opens it. "Move nearest click track event" without a click
// track does nothing once the chooser is cancelled; the other click edits
// remind the user how to choose one. Ctrl+Delete with chord entry on, just
// before an odd beat, clears that beat's pair, not the pair before it.
TEST_F(NotationWindowCommands, RightDragOffNotesClickTrackReminderAndChordPairDelete) {
  TStaffWindow* view = OpenScale();
  ASSERT_NE(view, nullptr);
  // High above the treble staff: no note of the scale there.
  const QPoint p(view->GridArray[0][2], std::max(view->HeaderH + 4, view->StaffTop[0] - static_cast<int>(3 * view->NoteDistance) - view->VPos));
  ASSERT_TRUE(view->NotesAt(p.x(), p.y() + view->VPos).empty());
  QTest::mousePress(view->Canvas, Qt::RightButton, Qt::NoModifier, p);
  const QPoint q = p + QPoint(12, 0);
  QMouseEvent move(QEvent::MouseMove, QPointF(q), view->Canvas->mapToGlobal(QPointF(q)), Qt::NoButton, Qt::RightButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view->Canvas, &move);
  QTest::mouseRelease(view->Canvas, Qt::RightButton, Qt::NoModifier, q);
  Pump();
  EXPECT_FALSE(view->PopupMenu1->isVisible()) << "a right drag off the notes opens no menu";
  QTest::mousePress(view->Canvas, Qt::RightButton, Qt::NoModifier, p);
  QTest::mouseRelease(view->Canvas, Qt::RightButton, Qt::NoModifier, p);
  Pump();
  EXPECT_TRUE(view->PopupMenu1->isVisible()) << "a still right click opens it";
  view->PopupMenu1->hide();

  const auto reminded = [] {
    return std::any_of(FlashMessageLog.begin(), FlashMessageLog.end(),
                       [](const std::string& line) { return line.find(PS(6089)) != std::string::npos; });
  };
  ClickTrack = 0;
  FlashMessageLog.clear();
  AnswerBox(QMessageBox::Cancel);  // the track chooser
  Trigger(view->findChild<QAction*>("Movelocationofnearestmarker1"));
  EXPECT_FALSE(reminded()) << "moving the nearest event says nothing without a click track";
  AnswerBox(QMessageBox::Cancel);
  Trigger(view->findChild<QAction*>("Insertnewbarclicktrackevent1"));
  EXPECT_TRUE(reminded()) << "inserting a bar click asks for a click track";
  EXPECT_EQ(ClickTrack, 0);

  // Beats 1-2 and 3-4 of bar 1 hold chords; the position is 10 ticks before beat 3.
  view->ChordCheckBox->click();
  ASSERT_TRUE(StaffWin.ChordEntryMode);
  const int32_t first = ChordSlotOfTime(0), third = ChordSlotOfTime(960);
  ASSERT_EQ(third, first + 2);
  for (int32_t s = first; s <= third + 1; ++s) SongChords[s] = 1;
  UpdateLastChordSlot();
  Song.TimeVars->CurrentTick = 950;
  view->Now = 950;
  QTest::keyClick(view->Canvas, Qt::Key_Delete, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(SongChords[third], 0);
  EXPECT_EQ(SongChords[third + 1], 0);
  EXPECT_EQ(SongChords[first], 1) << "the pair before stays";
  EXPECT_EQ(SongChords[first + 1], 1);
  view->ChordCheckBox->click();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A transposition chosen from the notation options' menu reaches an open
// chord sheet at once: it repaints its chords and its Transpose button turns
// red, without waiting for the sheet to be activated.
TEST_F(NotationWindowCommands, ATranspositionRedrawsTheOpenChordSheet) {
  TStaffWindow* view = OpenScale();
  ASSERT_NE(view, nullptr);
  Trigger(form->findChild<QAction*>("WindowLauncher2"));
  TChordsView* sheet = TChordsView::Instance;
  ASSERT_NE(sheet, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(sheet->parentWidget());
  ASSERT_NE(sub, nullptr);
  sub->showNormal();
  for (int i = 0; i < 5; ++i) Pump();
  auto* button = sheet->findChild<QToolButton*>("SpeedButton2");
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(NotationSet.NotationTranspose, 0);
  ASSERT_NE(button->palette().color(QPalette::ButtonText), QColor(Qt::red));
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      paints += e->type() == QEvent::Paint;
      return false;
    }
  } counter;
  sheet->installEventFilter(&counter);
  HandleTransposeMenuCommand(7105);  // "Transpose = +5 semitones"
  for (int i = 0; i < 5; ++i) Pump();
  sheet->removeEventFilter(&counter);
  EXPECT_EQ(NotationSet.NotationTranspose, 5);
  EXPECT_GT(counter.paints, 0);
  EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::red));
  HandleTransposeMenuCommand(7100);  // "No Transpose"
  Pump();
  EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::black));
}

// "Show Click track bar and beat lines" in the notation popup also redraws
// the Tracks window, which draws the lines over its overview.
TEST_F(NotationWindowCommands, ClickTrackLinesSwitchRedrawsTheTracksWindow) {
  TStaffWindow* view = OpenScale();
  ASSERT_NE(view, nullptr);
  auto* tracks = form->findChild<TArrangerWindow*>();
  ASSERT_NE(tracks, nullptr);
  ASSERT_TRUE(tracks->isVisible());
  for (int i = 0; i < 5; ++i) Pump();
  struct PaintCount : QObject {
    QWidget* root = nullptr;
    int paints = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
      auto* w = qobject_cast<QWidget*>(o);
      if (e->type() == QEvent::Paint && w && (w == root || root->isAncestorOf(w))) ++paints;
      return false;
    }
  } counter;
  counter.root = tracks;
  qApp->installEventFilter(&counter);
  const bool was = MainOptions.GetBool(MainOpt::ShowClickTrackLines);
  QAction* lines = view->findChild<QAction*>("ShowClicktrackbarandbeatlines1");
  ASSERT_NE(lines, nullptr);
  lines->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  qApp->removeEventFilter(&counter);
  EXPECT_NE(MainOptions.GetBool(MainOpt::ShowClickTrackLines), was);
  EXPECT_GT(counter.paints, 0);
}

// "LS" opens the lead sheet of the window's track and closes the notation
// window, which hands the lead sheet the focus as it goes.
TEST_F(NotationWindowCommands, TheLeadSheetButtonLeavesTheLeadSheetActive) {
  TStaffWindow* view = OpenScale();
  ASSERT_NE(view, nullptr);
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  view->StaffButton->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(form->findChildren<TStaffWindow*>().isEmpty() || !form->findChild<TStaffWindow*>()->isVisible());
  const auto sheets = form->findChildren<TLeadSheetWindow*>();
  ASSERT_EQ(sheets.size(), 1);
  EXPECT_EQ(sheets.front()->TrackNumber, slot);
  EXPECT_TRUE(QTest::qWaitForWindowActive(sheets.front(), 2000)) << "the lead sheet has the focus";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(NotationWindowCommands, LeadSheetKeepsItsRectangleAndHasLoopBigNotesAndBarsPerLine) {
  ASSERT_TRUE(StartUp());
  const std::string midi = test::MakeTempDir("lead_sheet_commands") + "scale.mid";
  test::WriteFileBytes(midi, ScaleFile());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    if (!NotesOf(t).empty()) slot = t;
  ASSERT_GT(slot, 0);
  // A saved rectangle off the desktop and too small comes back clamped.
  MainOptions.SetInt32(MainOpt::LeadSheetWindowLeft, -500);
  MainOptions.SetInt32(MainOpt::LeadSheetWindowTop, 5);
  MainOptions.SetInt32(MainOpt::LeadSheetWindowWidth, 100);
  MainOptions.SetInt32(MainOpt::LeadSheetWindowHeight, 50);
  ChangeCurrentTrack(slot);
  Trigger(form->findChild<QAction*>("MenuLeadSheetWindow"));
  auto sheets = form->findChildren<TLeadSheetWindow*>();
  ASSERT_EQ(sheets.size(), 1);
  TLeadSheetWindow* sheet = sheets.front();
  Pump();
  EXPECT_EQ(sheet->TrackNumber, slot);
  EXPECT_GE(sheet->geometry().left(), 1);
  EXPECT_GE(sheet->geometry().top(), 6);
  EXPECT_GE(sheet->geometry().width(), 300);
  EXPECT_GE(sheet->geometry().height(), 220);
  // The clamp itself, on a 1024 x 768 desktop under an 1000 x 700 main window.
  const struct {
    QRect saved, want;
  } clamps[] = {{{-500, 5, 100, 50}, {1, 40, 300, 220}},
                {{2000, 900, 3000, 900}, {1004, 680, 1000, 685}},
                {{40, 120, 700, 400}, {40, 120, 700, 400}}};
  for (const auto& c : clamps)
    EXPECT_EQ(LeadSheetWinClampWindowBounds(c.saved, QRect(0, 0, 1024, 768), QSize(1000, 700), 40), c.want) << c.saved.x();

  // Moved and resized, then closed: the options record holds the rectangle.
  sheet->setGeometry(40, 120, 700, 400);
  Pump();
  sheet->close();
  Pump();
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::LeadSheetWindowLeft), 40);
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::LeadSheetWindowTop), 120);
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::LeadSheetWindowWidth), 700);
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::LeadSheetWindowHeight), 400);
  sheet->PossiblyRestoreSavedPosition();
  sheet->show();
  Pump();
  EXPECT_EQ(sheet->geometry(), QRect(40, 120, 700, 400));

  // The toolbar: loop, big notes, and bars per line from its popup.
  ASSERT_NE(sheet->LoopButton, nullptr);
  ASSERT_NE(sheet->BigNotesButton, nullptr);
  EXPECT_TRUE(sheet->LoopButton->isVisible());
  EXPECT_TRUE(sheet->BigNotesButton->isVisible());
  test::SaveScreenshot(sheet, "lead_sheet_toolbar");
  PrintSet.PrintBarsPerLine = 4;
  StorePrintSettingsInSong();
  const uint8_t staves = MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage);
  const uint8_t font = NotationSet.LeadSheetFontSize;
  sheet->BigNotesButton->click();
  Pump();
  EXPECT_EQ(PrintSet.PrintBarsPerLine, 2);
  EXPECT_GE(NotationSet.LeadSheetFontSize, 40);
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::LeadSheetBigNotesOn));
  sheet->BigNotesButton->click();
  Pump();
  EXPECT_EQ(PrintSet.PrintBarsPerLine, 4);
  EXPECT_EQ(NotationSet.LeadSheetFontSize, font);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage), staves);

  Trigger(sheet->BarsPerLinePopup->findChild<QAction*>("N12Click"));
  EXPECT_EQ(PrintSet.PrintBarsPerLine, 12);
  EXPECT_EQ(sheet->BarsPerLineButton->text().toStdString(), PS(55) + " [12]");
  std::string prompt;
  answers.push_back([&prompt](QDialog* d) {
    prompt = d->windowTitle().toStdString();
    for (QLabel* l : d->findChildren<QLabel*>()) prompt += "|" + l->text().toStdString();
    for (QLineEdit* e : d->findChildren<QLineEdit*>()) e->setText("5");
    d->accept();
  });
  Trigger(sheet->BarsPerLinePopup->findChild<QAction*>("Custom1"));
  EXPECT_EQ(PrintSet.PrintBarsPerLine, 5);
  EXPECT_NE(prompt.find(PS(5954)), std::string::npos) << prompt;

  // Loop plays the displayed page.
  sheet->LoopButton->click();
  WaitFor([] { return Song.Switches->ClockRunning.load(); });
  EXPECT_TRUE(Song.Switches->ClockRunning.load());
  form->StopButtonClick();
  Pump();
  PrintSet.PrintBarsPerLine = 2;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace notation_commands_test
}  // namespace vx
