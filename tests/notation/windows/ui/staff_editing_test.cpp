// Editing from the staff, offscreen on songs built by the test: zoom steps
// and the window's line arithmetic, note inserts with their lengths, the
// automatic duration and the shortening of earlier notes, 64th notes and
// their beat resolution, hard rests, the beat resolution dialog, removal,
// played-note highlighting and Up/Down on lit notes, the From/Thru drag,
// scrubbing, text heights, the transposition menu, the options dialogs, the
// lyric box, and every edit leaving the song alone when the undo history
// refuses its level.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>

#include "core/flash_messages.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "song/text_pool.h"
#include "core/ui/modal_run.h"
#include "editing/undo_history.h"
#include "mainwindow/ui/main_form_staffwin.h"
#include "notation/engine/print_settings.h"
#include "notation/engine/ui/beat_resolution_dialog.h"
#include "notation/engine/ui/lyric_edit.h"
#include "notation/engine/ui/notation_event_dialog.h"
#include "notation/engine/ui/note_chooser_dialog.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "notation/engine/ui/transpose_menu.h"
#include "notation/windows/ui/staff_window.h"
#include "platform/handles.h"
#include "platform/language_module.h"
#include "core/folders.h"
#include "settings/config_file.h"
#include "settings/main_options.h"
#include "tests/notation/engine/engrave_fixture.h"

namespace vx {
namespace {

bool g_refuse = false;
std::vector<EvRec> g_sent;

class StaffEditing : public test::NotationSong {
 protected:
  void SetUp() override {
    NotationSong::SetUp();
    ASSERT_TRUE(InitTextPool());
    ClearTextPool();
    DestroyUndoHistory();
    ClearUndoSongParts();
    CreateUndoHistory();
    TUndoSongPart refusing;
    refusing.Save = [](uint8_t, uint8_t) { return !g_refuse; };
    RegisterUndoSongPart(refusing);
    g_refuse = false;
    g_sent.clear();
    StaffEditHooks.SendEvent = [](int32_t, const EvRec& e) { g_sent.push_back(e); };
    StaffEditHooks.Wait = [](int32_t) {};
    StaffEditHooks.WriteSettings = nullptr;
    LyricHooks.StepGroup = [](int32_t track, bool forward, int32_t d) { return StepTrackToNoteGroup(track, forward, d); };
    NotationSet.OptionsBarsPerLine = 2;
    NotationSet.QuarterNotesPerScreen = 8;
    NotationSet.ShowKeySig = 1;
    NotationSet.EngraverSpacing = 0;
    StaffWin.ShowNotationMode = 1;
    NotationVars.EditableNotationMode = false;
    NotationSet.DurPercentage = 80;
    NotationSet.NotationInsertVelocity = 100;
    NotationSet.NotationInsertChannel = 1;
    NotationSet.PlayInsertedNotes = 1;
    NotationSet.HighlightPlayedNotes = 1;
    NotationVars.MicroEngravingActive = 1;
    Song.TimeVars->CurrentTick = 0;
    Song.TrackVars->PlayState[1] = 2;
    MainOptions.SetSmallInt(MainOpt::NotationFontSizePercent, 100);
    for (uint32_t off : {MainOpt::BarLinePercent, MainOpt::StaveLinePercent, MainOpt::TiePercent, MainOpt::SlurPercent})
      MainOptions.SetInt32(off, 100);
    SetModalTimeout(3000);
  }
  void TearDown() override {
    window.reset();
    SetModalHook({});
    ClearUndoSongParts();
    StaffEditHooks = TStaffEditHooks{};
    LyricHooks = TLyricHooks{};
  }
  TStaffWindow* Open(bool editable = false) {
    NotationVars.EditableNotationMode = editable;
    window.reset(TStaffWindow::Create(1));
    EXPECT_NE(window, nullptr);
    window->resize(1000, 420);
    window->show();
    QApplication::processEvents();
    window->RenderBackBuffer();
    window->ActivationTime = 0;
    return window.get();
  }
  void Scale() {
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int i = 0; i < 8; ++i) Note(i * 120, scale[i], 110, 110);
    Song.TimeVars->EndTick = 8 * 120;
  }
  static std::string Dump() {
    std::ostringstream o;
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next) {
      o << e->TimeStamp << "/" << int(e->EventType) << "/" << int(e->ByteB) << "/" << int(e->ByteC) << "/";
      if (e->EventType == kTextEventType) o << "'" << GetPoolText(e->Dur) << "'";
      else o << e->Dur;
      o << " ";
    }
    o << "count " << Song.TrackVars->EventCount[1] << " total " << TotalEventCount << " end " << Song.TimeVars->EndTick;
    return o.str();
  }
  static EvPntr FindEvent(std::function<bool(const EvRec&)> f) {
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
      if (f(*e)) return e;
    return nullptr;
  }
  static int Count(std::function<bool(const EvRec&)> f) {
    int n = 0;
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
      if (f(*e)) ++n;
    return n;
  }
  // Answers the next modal dialog with a function of it.
  // Dialogs the answer itself opens (field errors) are cancelled.
  static void Answer(std::function<void(QDialog*)> f) {
    auto used = std::make_shared<bool>(false);
    SetModalHook([f, used](QDialog* d) {
      if (*used) {
        QTimer::singleShot(0, d, [d] { d->reject(); });
        return;
      }
      *used = true;
      QTimer::singleShot(0, d, [f, d] { f(d); });
    });
  }
  std::unique_ptr<TStaffWindow> window;
};

// ------------------------------------------------------------ geometry

TEST_F(StaffEditing, ZoomStepsStayInRange) {
  struct Case {
    int32_t from;
    int zoom;
    int32_t to;
  } cases[] = {{100, 1, 110}, {110, 1, 121}, {110, 0, 100}, {90, 1, 100}, {105, 0, 95},
               {1000, 1, 1000}, {950, 1, 1000}, {10, 0, 10}, {11, 0, 10}, {100, 2, 100}};
  for (const Case& c : cases) EXPECT_EQ(StaffWinObj2::NextZoomPercent(c.from, c.zoom), c.to) << c.from << " " << c.zoom;
  // The zoom buttons change the fonts' percent, and the other windows follow through 1032.
  Scale();
  TStaffWindow* w = Open();
  const int32_t height = w->StaffHeight;
  w->ZoomInButton->click();
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent), 110);
  w->RenderBackBuffer();
  EXPECT_GT(w->StaffHeight, height);
  SendMessage(w->Handle, WM_USER + 8, 0, 0);
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent), 100);
}

TEST_F(StaffEditing, ResizeKeepsSizeWhileMinimisedAndRangesFollowTheSong) {
  Scale();
  TStaffWindow* w = Open();
  const int32_t width = w->WClient, height = w->HClient;
  EXPECT_FALSE(w->WMSize(300, 100, true));
  EXPECT_EQ(w->WClient, width);
  EXPECT_EQ(w->HClient, height);
  EXPECT_TRUE(w->WMSize(width - 50, height, false));
  EXPECT_EQ(w->WClient, width - 50);
  EXPECT_EQ(w->HeaderRect.height(), w->HeaderH + 1);
  // A short song still scrolls one window; a very long one stops at 32766 quarter notes.
  w->QNotesPerWindow = 8;
  EXPECT_EQ(w->SongHRange(), 8);
  Song.TimeVars->EndTick = 120 * 40000;
  EXPECT_EQ(w->SongHRange(), 32766);
}

TEST_F(StaffEditing, LineArithmeticWithBarsPerLineMarkers) {
  // 4/4 at 120 PPQ, two bars a line; from bar 3 three bars a line (CC 88 = 35).
  Note(0, 60, 100);
  Controller(960, kBarsPerLineController, 35);
  Note(120 * 4 * 12, 60, 100);
  Song.TimeVars->EndTick = 120 * 4 * 12;
  TStaffWindow* w = Open();
  w->TicksPerScreen = 960;
  EXPECT_EQ(w->TicksOfPriorScreen(1), 960);
  EXPECT_EQ(w->TicksOfPriorScreen(3), 960);   // the line of bars 1-2
  EXPECT_EQ(w->TicksOfPriorScreen(6), 1440);  // the line of bars 3-5
  EXPECT_EQ(w->TicksOfPriorScreen(4), 480);   // the line 3-5 less the two bars from 4 on
  EXPECT_EQ(w->TicksPerScreen, 960);
  EXPECT_EQ(w->CalcTicksOfCurrentScreen(3), 1440);
  EXPECT_EQ(w->TicksPerScreen, 960);
  NotationSet.OptionsBarsPerLine = 0;
  EXPECT_EQ(w->TicksOfPriorScreen(6), 960);
}

TEST_F(StaffEditing, TextHeightsOfTheStaves) {
  Scale();
  TStaffWindow* w = Open();
  EXPECT_EQ(w->NewYPosToLyricY(w->StaffTop[0]), -32);
  EXPECT_EQ(w->NewYPosToLyricY(w->StaffTop[1]), 10);
  EXPECT_EQ(w->NewYPosToLyricY(w->StaffTop[0] - 10 * w->StaffHeight), -64);
  EXPECT_EQ(w->YPosToLyricY(w->StaffTop[0] + w->StaffHeight + (w->StaffDistance - w->StaffHeight) / 2), 0);
}

// ------------------------------------------------------------ inserts

TEST_F(StaffEditing, InsertedNoteLengths) {
  EXPECT_EQ(StaffWinObj2::InsertedNoteLength(2, 480, 80), 384);  // a quarter, 80 %
  EXPECT_EQ(StaffWinObj2::InsertedNoteLength(0, 120, 50), 240);  // a whole, 50 %
  EXPECT_EQ(StaffWinObj2::InsertedNoteLength(4, 120, 100), 30);
  SetPPQ(480);
  TStaffWindow* w = Open();
  w->CurrentDurType = 2;
  ASSERT_TRUE(w->InsertEvent(480, 64, 3, 1, true));
  EvPntr e = FindEvent([](const EvRec& r) { return r.ByteB == 64; });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Dur, 384);
  EXPECT_EQ(e->EventType, 0x92);
  EXPECT_EQ(e->ByteC, 100);
  EXPECT_EQ(UndoVars.UndoHistory->Head, 1);
  EXPECT_EQ(Song.TimeVars->CurrentTick, 480);
  // Heard once and stopped.
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[1].ByteC, 0);
  // A note type goes after the note as its pseudo-controller.
  ASSERT_TRUE(w->InsertEvent(960, 67, 1, 3, false));
  EvPntr n = FindEvent([](const EvRec& r) { return r.ByteB == 67 && (r.EventType & 0xF0) == 0x90; });
  ASSERT_TRUE(n && n->next);
  EXPECT_EQ(n->next->ByteB, kNoteTypeController);
  EXPECT_EQ(n->next->ByteC, 34);
}

TEST_F(StaffEditing, AutoDurationAndShorteningOfEarlierNotes) {
  NotationSet.DurPercentage = 100;
  TStaffWindow* w = Open();
  w->CurrentDurType = 5;
  // Five ticks before the bar line with nothing after: the note reaches into the next bar.
  ASSERT_TRUE(w->InsertEvent(475, 60, 1, 1, false));
  EXPECT_EQ(FindEvent([](const EvRec& r) { return r.TimeStamp == 475; })->Dur, 960 - 475);
  // A later note 30 ticks away ends it there.
  Note(1030, 62, 100);
  ASSERT_TRUE(w->InsertEvent(1000, 64, 1, 1, false));
  EXPECT_EQ(FindEvent([](const EvRec& r) { return r.TimeStamp == 1000; })->Dur, 30);
  // An earlier note 60 ticks back is shortened (with its chord); one 8 ticks back is not.
  Note(1200, 65, 200);
  Note(1200, 69, 200);
  Note(1252, 67, 200);
  ASSERT_TRUE(w->InsertEvent(1260, 72, 1, 1, false));
  EXPECT_EQ(FindEvent([](const EvRec& r) { return r.TimeStamp == 1200 && r.ByteB == 65; })->Dur, 60);
  EXPECT_EQ(FindEvent([](const EvRec& r) { return r.TimeStamp == 1200 && r.ByteB == 69; })->Dur, 60);
  EXPECT_EQ(FindEvent([](const EvRec& r) { return r.TimeStamp == 1252; })->Dur, 200);
}

TEST_F(StaffEditing, SixtyFourthNotesGiveTheirBeatAResolution) {
  TStaffWindow* w = Open(true);
  w->CurrentDurType = 7;
  for (int clef : {0, 1}) {
    w->CurrentClef = static_cast<uint8_t>(clef);
    ASSERT_TRUE(w->InsertEvent(240 + clef * 480 + 15, clef ? 40 : 72, 1, 1, false));
    const int32_t beat = 240 + clef * 480;
    EvPntr r = FindEvent([&](const EvRec& e) { return (e.EventType & 0xF0) == 0xB0 && e.ByteB == 86 - clef; });
    ASSERT_TRUE(r) << clef;
    EXPECT_EQ(r->TimeStamp, beat);
    EXPECT_EQ(r->ByteC, 16);
  }
  // A beat that already has the resolution keeps its one controller.
  w->CurrentClef = 0;
  ASSERT_TRUE(w->InsertEvent(250, 74, 1, 1, false));
  EXPECT_EQ(Count([](const EvRec& e) { return (e.EventType & 0xF0) == 0xB0 && e.ByteB == 86; }), 1);
}

TEST_F(StaffEditing, HardRestsAreInsertedOnceAndAskBeforeRemovingNotes) {
  Scale();
  TStaffWindow* w = Open(true);
  w->RenderBackBuffer();
  ASSERT_GT(w->GridArrayCounter[0], 2);
  w->CurrentClef = 0;
  int peg = 1;
  while (peg < w->GridArrayCounter[0] && w->GridArrayTime[0][peg] != 120) ++peg;
  ASSERT_EQ(w->GridArrayTime[0][peg], 120);
  const int32_t x = w->GridArray[0][peg];
  const int32_t t = w->GridArrayTime[0][peg];
  // A note lies on the peg: No keeps it.
  bool asked = false;
  Answer([&](QDialog* d) {
    asked = true;
    d->done(QMessageBox::No);
  });
  ASSERT_TRUE(w->InsertHardRest(x, kHardRestValue));
  EXPECT_TRUE(asked);
  auto rests = [] { return Count([](const EvRec& e) { return e.ByteB == 86 && e.ByteC == kHardRestValue && (e.EventType & 0xF0) == 0xB0; }); };
  EXPECT_EQ(rests(), 1);
  EXPECT_TRUE(FindEvent([&](const EvRec& e) { return e.TimeStamp == t && (e.EventType & 0xF0) == 0x90; }));
  // Not twice at the same peg.
  const int head = UndoVars.UndoHistory->Head;
  EXPECT_FALSE(w->InsertHardRest(x, kHardRestValue));
  EXPECT_EQ(rests(), 1);
  EXPECT_EQ(UndoVars.UndoHistory->Head, head);
  // Removal.
  ASSERT_TRUE(w->DeleteHardRest(x, kHardRestValue, true));
  EXPECT_EQ(rests(), 0);
}

// ------------------------------------------------------------ removal and the beat resolution

TEST_F(StaffEditing, RemoveEventTakesEveryMatchAndEmptiesTheTrack) {
  Controller(0, 86, 5);
  Controller(0, 86, 6);
  Controller(100, 86, 38);
  Controller(200, 86, 7);
  TStaffWindow* w = Open();
  EXPECT_EQ(w->RemoveEvent(0xB0, 86, 86, 0, 150, 1, 32), 2);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 2);
  EXPECT_EQ(w->RemoveEvent(0xB0, 86, 86, 0, 1000, 1, 127), 2);
  EXPECT_EQ(Song.TrackEventHeads[1], nullptr);
  EXPECT_EQ(Song.TrackEventTails[1], nullptr);
  EXPECT_EQ(w->FirstTrackPointer, nullptr);
  EXPECT_EQ(w->TrackPointer, nullptr);
  EXPECT_EQ(TotalEventCount, 0);
  // An insert into the empty track takes the insert channel.
  NotationSet.NotationInsertChannel = 5;
  EvPntr c = w->InsertController(0, 86, 3, false);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->EventType, 0xB4);
}

TEST_F(StaffEditing, BeatResolutionDialogStoresAndValidates) {
  Scale();
  TStaffWindow* w = Open(true);
  PrintSet.NotationResolution = 4;
  auto run = [&](const char* treble, const char* bass) {
    Answer([=](QDialog* d) {
      auto* dialog = static_cast<TBEATRESOLUTION*>(d);
      dialog->MemoID217->setText(treble);
      dialog->MemoID222->setText(bass);
      dialog->done(QDialog::Accepted);
      if (dialog->isVisible()) dialog->done(QDialog::Rejected);
    });
    w->BeatResDialog(130);
  };
  run("33", "6");
  EvPntr treble = FindEvent([](const EvRec& e) { return e.ByteB == 86 && (e.EventType & 0xF0) == 0xB0; });
  EvPntr bass = FindEvent([](const EvRec& e) { return e.ByteB == 85 && (e.EventType & 0xF0) == 0xB0; });
  ASSERT_TRUE(treble && bass);
  EXPECT_EQ(treble->ByteC, 38);
  EXPECT_EQ(treble->TimeStamp, 120);
  EXPECT_EQ(bass->ByteC, 6);
  EXPECT_TRUE(Song.SongModified);
  // Out of range keeps the dialog open (the test closes it with Cancel): nothing changes.
  const std::string before = Dump();
  run("0", "4");
  run("35", "4");
  EXPECT_EQ(Dump(), before);
  // The song resolution removes a bass value of 6; the treble 38 stays.
  const int head = UndoVars.UndoHistory->Head;
  run("33", "4");
  EXPECT_EQ(UndoVars.UndoHistory->Head, head + 1);
  EXPECT_FALSE(FindEvent([](const EvRec& e) { return e.ByteB == 85 && (e.EventType & 0xF0) == 0xB0; }));
  EXPECT_TRUE(FindEvent([](const EvRec& e) { return e.ByteB == 86 && e.ByteC == 38; }));
  // The fields are one line each, right-aligned: Enter in one presses OK.
  Answer([](QDialog* d) {
    auto* dialog = static_cast<TBEATRESOLUTION*>(d);
    EXPECT_TRUE(dialog->MemoID217->alignment() & Qt::AlignRight);
    dialog->MemoID217->setText("7");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog->MemoID217, &press);
    if (dialog->isVisible()) dialog->done(QDialog::Rejected);
  });
  w->BeatResDialog(130);
  EXPECT_TRUE(FindEvent([](const EvRec& e) { return e.ByteB == 86 && e.ByteC == 7; }));
  // An audio track only gets message 1462.
  Song.TrackVars->TrackType[1] = 2;
  bool error = false;
  Answer([&](QDialog* d) {
    error = true;
    d->reject();
  });
  w->BeatResDialog(130);
  EXPECT_TRUE(error);
  Song.TrackVars->TrackType[1] = 1;
}

TEST_F(StaffEditing, DeleteClearsEveryPointerToTheEvent) {
  Scale();
  TStaffWindow* w = Open();
  EvPntr last = Song.TrackEventTails[1];
  w->SustainedNoteArray[1][last->ByteB] = last;
  w->ScrubbedNoteOnArray[last->ByteB] = last;
  StaffDraw.LastInsertedEvent = last;
  w->TrackPointer = last;
  ASSERT_TRUE(w->DeleteEvent(last, true));
  EXPECT_EQ(w->SustainedNoteArray[1][72], nullptr);
  EXPECT_EQ(w->ScrubbedNoteOnArray[72], nullptr);
  EXPECT_EQ(StaffDraw.LastInsertedEvent, nullptr);
  EXPECT_NE(w->TrackPointer, last);
  EXPECT_EQ(Song.TrackEventTails[1]->next, nullptr);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 7);
  EXPECT_EQ(Song.TimeVars->EndTick, 6 * 120);
}

TEST_F(StaffEditing, RefusedUndoLevelsLeaveTheSongAlone) {
  Scale();
  Lyric(0, [] { std::string s = "la"; return AddPoolText(s); }());
  TStaffWindow* w = Open(true);
  w->RenderBackBuffer();
  g_refuse = true;
  const std::string before = Dump();
  EXPECT_FALSE(w->InsertEvent(480, 70, 1, 1, true));
  EXPECT_FALSE(w->DeleteEvent(Song.TrackEventHeads[1]->next, true));
  EXPECT_FALSE(w->InsertHardRest(w->GridArray[0][3], kHardRestValue));
  EXPECT_FALSE(w->DeleteHardRest(w->GridArray[0][3], kHardRestValue, true));
  Answer([](QDialog* d) {
    static_cast<TBEATRESOLUTION*>(d)->MemoID217->setText("8");
    d->done(QDialog::Accepted);
  });
  w->BeatResDialog(130);
  // The lyric box stores nothing either, and stays where it is.
  TLyricEdit box(w->Canvas, w, 1);
  Song.TimeVars->CurrentTick = 0;
  box.setPlainText("lo");
  const int32_t at = Song.TimeVars->CurrentTick;
  box.StoreAndStepForward();
  EXPECT_EQ(Song.TimeVars->CurrentTick, at);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(UndoVars.UndoHistory->Head, 0);
}

// ------------------------------------------------------------ highlighting

TEST_F(StaffEditing, PlayedNotesAreLitAndUpMovesTheLitChord) {
  EvPntr c = Note(0, 60, 400);
  EvPntr e = Note(0, 64, 400);
  EvPntr g = Note(0, 67, 400);
  EvPntr top = Note(480, 127, 100);
  EvPntr bottom = Note(480, 0, 100);
  Song.TimeVars->EndTick = 960;
  TStaffWindow* w = Open(true);
  EXPECT_FALSE(w->AdjustHighlightedNotes(1));  // nothing lit
  for (EvPntr n : {c, e, g}) SendMessage(w->Handle, WM_USER + 3, 1, static_cast<LPARAM>(RegisterHandle(n)));
  EXPECT_EQ(w->SustainedNoteArray[1][64], e);
  int lit = 0;
  for (int i = 1; i <= w->NumberOfNotes; ++i)
    if (w->NoteArray[i].Status == 1) ++lit;
  EXPECT_EQ(lit, 3);
  // The repaint keeps them lit: red heads in the back buffer.
  w->RenderBackBuffer();
  bool red = false;
  const QImage& img = w->BackBuffer();
  for (int y = 0; y < img.height() && !red; ++y)
    for (int x = 0; x < img.width() && !red; ++x) {
      const QRgb p = img.pixel(x, y);
      red = qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
    }
  EXPECT_TRUE(red);
  g_sent.clear();
  ASSERT_TRUE(w->AdjustHighlightedNotes(1));
  EXPECT_EQ(c->ByteB, 61);
  EXPECT_EQ(e->ByteB, 65);
  EXPECT_EQ(g->ByteB, 68);
  EXPECT_EQ(w->SustainedNoteArray[1][68], g);
  EXPECT_EQ(w->SustainedNoteArray[1][60], nullptr);
  EXPECT_EQ(g_sent.size(), 6u);  // each stopped and played again
  // A stop clears one; 1024 clears the rest.
  SendMessage(w->Handle, WM_USER + 3, 1 + 256, static_cast<LPARAM>(RegisterHandle(c)));
  EXPECT_EQ(w->SustainedNoteArray[1][61], nullptr);
  SendMessage(w->Handle, WM_USER + 0, 0, 0);
  for (int n = 0; n < 128; ++n) EXPECT_EQ(w->SustainedNoteArray[1][n], nullptr);
  // The limits: 127 does not go up, 0 does not go down (0 is no playable note at all).
  w->UnHighlightNotes();
  w->HighlightNote(1, top);
  EXPECT_FALSE(w->AdjustHighlightedNotes(1));
  EXPECT_EQ(top->ByteB, 127);
  w->HighlightNote(1 + 256, top);
  w->HighlightNote(1, bottom);
  EXPECT_FALSE(w->AdjustHighlightedNotes(2));
  EXPECT_EQ(bottom->ByteB, 0);
  // Another track's notes and highlighting switched off are ignored.
  w->HighlightNote(2, e);
  EXPECT_EQ(w->SustainedNoteArray[1][65], nullptr);
  NotationSet.HighlightPlayedNotes = 0;
  w->HighlightNote(1, e);
  EXPECT_EQ(w->SustainedNoteArray[1][65], nullptr);
}

TEST_F(StaffEditing, RegionDragKeepsHalfPegMargins) {
  Scale();
  TStaffWindow* w = Open(true);
  w->RenderBackBuffer();
  ASSERT_GE(w->GridArrayCounter[0], 6);
  const int p = 3, q = 5;
  const int32_t y = w->StaffTop[0] + w->StaffHeight / 2 - w->VPos;
  auto gap = [&](int i) { return (w->GridArrayTime[0][i] - w->GridArrayTime[0][i - 1]) / 2; };
  auto drag = [&](std::initializer_list<std::pair<int32_t, int32_t>> points) {
    w->StartedHighlighting = w->CurrentlyHighlighting = true;
    w->FinishedVScrolling = false;
    for (auto [x, yy] : points) w->PossiblyHighlightANewSection(x, yy);
    w->CurrentlyHighlighting = false;
  };
  // Right from peg p to peg q.
  drag({{w->GridArray[0][p], y}, {w->GridArray[0][q], y + 20}});
  EXPECT_EQ(FromValue, w->GridArrayTime[0][p] - gap(p));
  EXPECT_EQ(ThruValue, w->GridArrayTime[0][q] + gap(q) - 1);
  EXPECT_LE(StaffDraw.FromThruLowNote, StaffDraw.FromThruHighNote);
  EXPECT_NE(StaffDraw.FromThruLowNote, 255);
  EXPECT_FALSE(w->FromThruRect().isEmpty());
  // One peg: the slot around it.
  drag({{w->GridArray[0][p], y}, {w->GridArray[0][p], y + 10}});
  EXPECT_EQ(FromValue, w->GridArrayTime[0][p] - gap(p));
  EXPECT_EQ(ThruValue, w->GridArrayTime[0][p] + gap(p) - 1);
  // One pixel back and forth round the start changes nothing.
  const int32_t from = FromValue, thru = ThruValue;
  drag({{w->GridArray[0][p], y}, {w->GridArray[0][p] + 1, y}, {w->GridArray[0][p] - 1, y + 1}});
  EXPECT_EQ(FromValue, from);
  EXPECT_EQ(ThruValue, thru);
  // Left from q to p gives the same range as right from p to q.
  drag({{w->GridArray[0][q], y}, {w->GridArray[0][p], y}});
  EXPECT_EQ(FromValue, w->GridArrayTime[0][p] - gap(p));
  EXPECT_EQ(ThruValue, w->GridArrayTime[0][q] + gap(q) - 1);
  // A height with no note counts as note 60.
  const int32_t dead = static_cast<int32_t>(std::nearbyint(3 * w->StaffHeight / 4.0)) + w->StaffTop[0] + w->StaffHeight - w->VPos;
  ASSERT_EQ(w->YPosToNoteNum(dead + w->VPos, true), -1);
  ASSERT_EQ(w->YPosToNoteNum(dead + 2 + w->VPos, true), -1);
  drag({{w->GridArray[0][p], dead}, {w->GridArray[0][p], dead + 2}});
  EXPECT_EQ(StaffDraw.FromThruHighNote, 60);
  EXPECT_EQ(StaffDraw.FromThruLowNote, 60);
}

TEST_F(StaffEditing, ScrubbingPlaysTheNotesUnderThePointer) {
  EvPntr whole = Note(0, 60, 480);
  Note(0, 72, 100);
  EvPntr early = Note(0, 48, 3000);  // still sounding 13 quarters later, but started too long before
  Song.TimeVars->EndTick = 3000;
  TStaffWindow* w = Open(true);
  w->ScrubMode = true;
  w->PossiblyPlayScrubbedNotes(50);
  EXPECT_EQ(g_sent.size(), 3u);
  EXPECT_EQ(w->ScrubbedNoteOnArray[60], whole);
  g_sent.clear();
  w->PossiblyPlayScrubbedNotes(200);  // the whole note goes on sounding, the short one stops
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].ByteB, 72);
  EXPECT_EQ(g_sent[0].ByteC, 0);
  EXPECT_EQ(w->ScrubbedNoteOnArray[72], nullptr);
  g_sent.clear();
  w->PossiblyPlayScrubbedNotes(13 * 120 + 10);
  for (const EvRec& s : g_sent) EXPECT_FALSE(s.ByteB == 48 && s.ByteC > 0);
  EXPECT_EQ(w->ScrubbedNoteOnArray[48], nullptr);
  (void)early;
  w->PossiblyPlayScrubbedNotes(100);
  g_sent.clear();
  w->ShutOffScrubbedNotes();
  for (const EvRec& s : g_sent) EXPECT_EQ(s.ByteC, 0);
  for (EvPntr s : w->ScrubbedNoteOnArray) EXPECT_EQ(s, nullptr);
  // While the song plays scrubbing does nothing; a page turn is not asked for at HPos 1 on the left.
  w->HPos = 1;
  w->MouseLBIsDown = true;
  EXPECT_EQ(w->ScrubModeRoutine(1, w->HeaderH + 30), 0);
}

// ------------------------------------------------------------ transposition

TEST_F(StaffEditing, TranspositionCommands) {
  struct Case {
    int command;
    int8_t transpose;
    int8_t capo;
    uint8_t split;
  } cases[] = {{7062, 12, 12, 48}, {7063, 11, 13, 48}, {7066, 8, 16, 48}, {7051, 11, 1, 48}, {7055, 7, 5, 48},
               {7083, 15, -3, 48}, {7105, 5, 0, 48},  {7121, -1, 0, 48}, {7013, 12, 0, 108}, {7004, -12, 0, 79},
               {7100, 0, 0, 48}};
  for (const Case& c : cases) {
    HandleTransposeMenuCommand(c.command);
    EXPECT_EQ(NotationSet.NotationTranspose, c.transpose) << c.command;
    EXPECT_EQ(GuitarCapo(), c.capo) << c.command;
    EXPECT_EQ(ClefSplit, c.split) << c.command;
  }
  // The chord sheet's own numbers leave everything alone.
  HandleTransposeMenuCommand(7083);
  HandleTransposeMenuCommand(7200);
  EXPECT_EQ(GuitarCapo(), -3);
  // The menu shows the tuned-down state, and no instrument row for 5 semitones.
  QMenu menu;
  BuildTransposeMenu(&menu);
  auto* down = menu.findChild<QMenu*>("TunedDownMenu");
  ASSERT_TRUE(down);
  EXPECT_TRUE(down->title().endsWith(QString::fromStdString("3" + PS(33540))));
  EXPECT_TRUE(down->menuAction()->isChecked());
  EXPECT_FALSE(menu.findChild<QMenu*>("CapoMenu")->menuAction()->isChecked());
  HandleTransposeMenuCommand(7105);
  QMenu menu2;
  BuildTransposeMenu(&menu2);
  for (QAction* a : menu2.actions())
    if (a->data().toInt() >= 7001 && a->data().toInt() <= 7013) EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
  HandleTransposeMenuCommand(7112);
  QMenu menu3;
  BuildTransposeMenu(&menu3);
  for (QAction* a : menu3.actions())
    if (a->data().toInt() >= 7001 && a->data().toInt() <= 7013) EXPECT_EQ(a->isChecked(), a->data().toInt() == 7012);
}

// ------------------------------------------------------------ options

TEST_F(StaffEditing, OptionsDialogsStoreTheirSettingsAndRefuseBadValues) {
  Scale();
  TStaffWindow* w = Open();
  auto field = [](QDialog* d, const char* name) { return d->findChild<QLineEdit*>(name); };
  int errors = 0;
  // Ranges keep the dialog open (the test then cancels it).
  struct Bad {
    const char* name;
    const char* value;
  } bad[] = {{"EditID113", "121"}, {"EditID104", "-25"}, {"EditID117", "11"}, {"EditID126", "0"}};
  for (const Bad& b : bad) {
    bool stayed = false;
    Answer([&](QDialog* d) {
      SetModalHook([&](QDialog* box) {
        ++errors;
        QTimer::singleShot(0, box, [box] { box->reject(); });
      });
      field(d, b.name)->setText(b.value);
      d->done(QDialog::Accepted);
      stayed = d->isVisible();
      d->done(QDialog::Rejected);
    });
    EXPECT_FALSE(RunStaffOptionsDialog(w));
    EXPECT_TRUE(stayed) << b.name;
  }
  // Amount above trigger: message 1414.
  std::string shown;
  Answer([&](QDialog* d) {
    SetModalHook([&](QDialog* box) {
      if (auto* m = qobject_cast<QMessageBox*>(box)) shown = m->text().toStdString();
      QTimer::singleShot(0, box, [box] { box->reject(); });
    });
    field(d, "EditID126")->setText("50");
    field(d, "EditID127")->setText("60");
    d->done(QDialog::Accepted);
    d->done(QDialog::Rejected);
  });
  RunStaffOptionsDialog(w);
  EXPECT_NE(shown.find(PS(1414)), std::string::npos);
  // Good values are stored.
  Answer([&](QDialog* d) {
    field(d, "EditID126")->setText("60");
    field(d, "EditID127")->setText("60");
    field(d, "EditID113")->setText("-7");
    field(d, "EditID104")->setText("3");
    field(d, "EditID115")->setText(QString::fromStdString(NoteNameWithOctave(55)));
    field(d, "EditID122")->setText("-5");
    d->findChild<QCheckBox*>("HighlightPlayedNotes")->setChecked(false);
    d->findChild<QCheckBox*>("ShowKeySignature")->setChecked(false);
    d->findChild<QComboBox*>("ComboBoxID102")->setCurrentIndex(2);
    d->findChild<QComboBox*>("ComboBoxID101")->setCurrentIndex(7);  // 4 bars
    d->done(QDialog::Accepted);
  });
  ASSERT_TRUE(RunStaffOptionsDialog(w));
  EXPECT_EQ(NotationSet.ScrollAheadTriggerAt, 60);
  EXPECT_EQ(NotationSet.ScrollAheadAmount, 60);
  EXPECT_EQ(TickOffset, -7);
  EXPECT_EQ(NotationSet.NotationTranspose, 3);
  EXPECT_EQ(ClefSplit, 55);
  EXPECT_EQ(NotationSet.LyricPosition, -5);
  EXPECT_EQ(NotationSet.HighlightPlayedNotes, 0);
  EXPECT_EQ(NotationSet.ShowKeySig, 0);
  EXPECT_EQ(PrintSet.NotationResolution, 3);
  EXPECT_EQ(NotationSet.OptionsBarsPerLine, 4);
  // "2 Beats" warns once per run.
  auto warned = [] {
    int n = 0;
    for (const std::string& line : FlashMessageLog)
      if (line.find(PS(1452)) != std::string::npos) ++n;
    return n;
  };
  const int warningsBefore = warned();
  BeatsPerScreenWarned = 0;
  for (int i = 0; i < 2; ++i) {
    Answer([&](QDialog* d) {
      d->findChild<QComboBox*>("ComboBoxID101")->setCurrentIndex(1);
      d->done(QDialog::Accepted);
    });
    ASSERT_TRUE(RunStaffOptionsDialog(w));
  }
  EXPECT_EQ(warned() - warningsBefore, 1);
  EXPECT_EQ(NotationSet.QuarterNotesPerScreen, 2);
  EXPECT_EQ(NotationSet.OptionsBarsPerLine, 0);
  (void)errors;
}

TEST_F(StaffEditing, TheOptionsResolutionReachesAnOpenWindowStoppedOrPlaying) {
  // An eighth on the off-beat and a sixteenth after it.
  Note(60, 72, 110, 60);
  Note(90, 74, 110, 30);
  Song.TimeVars->EndTick = 480;
  PrintSet.NotationResolution = 4;
  TStaffWindow* w = Open(true);
  ASSERT_EQ(w->CurrentDivisionsPerBeat, 4);
  auto grids = [&] {
    std::string out;
    for (int32_t i = 1; i <= w->NumberOfNotes; ++i)
      out += std::to_string(w->NoteArray[i].NoteNumber) + "@" + std::to_string(w->NoteArray[i].GridTime) + " ";
    return out;
  };
  EXPECT_EQ(grids().rfind("72@60 74@90 ", 0), 0u) << grids();
  auto choose = [&](int divisions) {
    Answer([=](QDialog* d) {
      d->findChild<QComboBox*>("ComboBoxID102")->setCurrentIndex(divisions - 1);
      d->done(QDialog::Accepted);
    });
    EXPECT_TRUE(RunStaffOptionsDialog(w));
  };
  // Stopped: the open window engraves at quarters from its next paint on.
  choose(1);
  EXPECT_EQ(PrintSet.NotationResolution, 1);
  w->RenderBackBuffer();
  EXPECT_EQ(w->CurrentDivisionsPerBeat, 1);
  EXPECT_EQ(grids(), "72@0 74@120 ");  // each on its nearest beat
  // Playing: the window takes the new resolution at once, and a paint while
  // playing leaves it.
  Song.Switches->ClockRunning = true;
  choose(2);
  EXPECT_EQ(w->CurrentDivisionsPerBeat, 2);
  w->RenderBackBuffer();
  EXPECT_EQ(w->CurrentDivisionsPerBeat, 2);
  Song.Switches->ClockRunning = false;
  // A window opened afterwards starts at the song's resolution.
  EXPECT_EQ(Open()->CurrentDivisionsPerBeat, 2);
  PrintSet.NotationResolution = 4;
}

TEST_F(StaffEditing, OptionsDialogFontsAndViewModesAreKeptInTheOptionsRecord) {
  Scale();
  TStaffWindow* w = Open();
  for (uint32_t off : {MainOpt::LyricFontPercent, MainOpt::ChordFontPercent, MainOpt::TitleFontPercent, MainOpt::BarNumFontPercent,
                       MainOpt::SlashFontPercent})
    MainOptions.SetInt32(off, 100);
  int boxes = 0;
  Answer([&](QDialog* d) {
    SetModalHook([&](QDialog* box) {
      if (auto* fonts = qobject_cast<QFontDialog*>(box)) {
        // The user picks an italic serif for the lyrics.
        QFont f(QStringLiteral("Liberation Serif"));
        f.setItalic(true);
        f.setPixelSize(30);
        fonts->setCurrentFont(f);
        QTimer::singleShot(0, box, [box] { box->accept(); });
        return;
      }
      ++boxes;  // the range error of a font percent
      QTimer::singleShot(0, box, [box] { box->accept(); });
    });
    d->findChild<QComboBox*>("LyricFontCombo")->setCurrentIndex(1);  // "Other..."
    d->findChild<QLineEdit*>("LyricFontEdit")->setText("150");
    d->findChild<QLineEdit*>("SlashFontEdit")->setText("5");  // out of range: kept, the dialog still closes
    d->findChild<QComboBox*>("ChordFontCombo")->setCurrentIndex(2);  // a face that does not exist
    d->findChild<QComboBox*>("ComboBoxID401")->setCurrentIndex(2);
    d->findChild<QComboBox*>("ComboBoxID403")->setCurrentIndex(4);
    d->findChild<QCheckBox*>("SlashRestCheckbox")->click();
    d->findChild<QCheckBox*>("PatchNameCheckBox")->setChecked(true);
    d->done(QDialog::Accepted);
  });
  ASSERT_TRUE(RunStaffOptionsDialog(w));
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::LyricFontKind), 1);
  EXPECT_STREQ(MainOptions.GetLogFont(MainOpt::LyricUserFont).lfFaceName, "Liberation Serif");
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::LyricFontPercent), 150);
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::SlashFontPercent), 100);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::ChordFontKind), 2);
  // The window's fonts are rebuilt for its next paint: the user's face at the computed height.
  w->RenderBackBuffer();
  EXPECT_EQ(w->LyricFont.family(), QStringLiteral("Liberation Serif"));
  EXPECT_TRUE(w->LyricFont.italic());
  const int base = static_cast<int>(std::nearbyint(3.7 * w->NoteDistance));
  EXPECT_EQ(w->LyricFont.pixelSize(), std::max(6, static_cast<int>(std::nearbyint(base * 1.5))));
  EXPECT_EQ(w->ChordFont.family(), QStringLiteral("Liberation Sans"));
  // The view modes live in the options record, which the configuration file keeps between runs.
  EXPECT_EQ(NoteColorsMode, 2);
  EXPECT_EQ(NoteNamesMode, 4);
  EXPECT_EQ(SlashRests, 1);
  EXPECT_EQ(ShowPatchNames, 1);
  // (Written over the start values of every other option, as a program would hold them.)
  const TMainOptionsRec chosen = MainOptions;
  SetConfigDefaults();
  for (uint32_t off : {MainOpt::NoteColorsMode, MainOpt::NoteNamesMode, MainOpt::SlashRests, MainOpt::ShowPatchNames,
                       MainOpt::LyricFontKind})
    MainOptions.SetByte(off, chosen.GetByte(off));
  const bool saving = ConfigVars.SettingsSaveEnabled;
  ConfigVars.SettingsSaveEnabled = true;
  WriteConfigFile();
  MainOptions = TMainOptionsRec{};
  EXPECT_EQ(NoteColorsMode, 0);
  const bool read = ReadConfigFile();
  ConfigVars.SettingsSaveEnabled = saving;
  std::remove((SettingsFolder + GetConfigFileName()).c_str());
  ASSERT_TRUE(read);
  EXPECT_EQ(NoteColorsMode, 2);
  EXPECT_EQ(NoteNamesMode, 4);
  EXPECT_EQ(SlashRests, 1);
  EXPECT_EQ(ShowPatchNames, 1);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::LyricFontKind), 1);
  NoteColorsMode = NoteNamesMode = SlashRests = ShowPatchNames = 0;
}

TEST_F(StaffEditing, OtherOptionsWarnAboutAHighGlitchVelocity) {
  for (int velocity : {60, 61}) {
    int boxes = 0;
    Answer([&](QDialog* d) {
      SetModalHook([&](QDialog* box) {
        ++boxes;
        QTimer::singleShot(0, box, [box] { box->accept(); });
      });
      d->findChild<QLineEdit*>("EditID116")->setText(QString::number(velocity));
      d->findChild<QLineEdit*>("EditID106")->setText("55");
      d->findChild<QLineEdit*>("BarLinePercentEdit")->setText("150");
      d->done(QDialog::Accepted);
    });
    ASSERT_TRUE(RunOtherStaffOptionsDialog(nullptr));
    EXPECT_EQ(NotationSet.GlitchVelocity, velocity);
    EXPECT_EQ(boxes, velocity > 60 ? 1 : 0);
  }
  EXPECT_EQ(NotationSet.DurPercentage, 55);
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::BarLinePercent), 150);
  // Out of range keeps it open.
  bool stayed = false;
  Answer([&](QDialog* d) {
    SetModalHook([](QDialog* box) { QTimer::singleShot(0, box, [box] { box->reject(); }); });
    d->findChild<QLineEdit*>("EditID107")->setText("17");
    d->done(QDialog::Accepted);
    stayed = d->isVisible();
    d->done(QDialog::Rejected);
  });
  EXPECT_FALSE(RunOtherStaffOptionsDialog(nullptr));
  EXPECT_TRUE(stayed);
}

// Every control of both options dialogs explains itself; a number without a
// text in the catalogue would show the placeholder "1".
TEST_F(StaffEditing, OptionsDialogControlsCarryTheirHints) {
  TStaffWindow* w = Open();
  auto check = [](QDialog* d) {
    int hinted = 0;
    for (QWidget* c : d->findChildren<QWidget*>()) {
      const QString name = c->objectName();
      if (!qobject_cast<QLineEdit*>(c) && !qobject_cast<QComboBox*>(c) && !qobject_cast<QAbstractButton*>(c)) continue;
      if (name.isEmpty() || name == "OK" || name == "Cancel" || name == "Help") continue;
      const QString tip = c->toolTip();
      EXPECT_FALSE(tip.isEmpty()) << d->objectName().toStdString() << " " << name.toStdString();
      EXPECT_NE(tip, "1") << d->objectName().toStdString() << " " << name.toStdString();
      ++hinted;
    }
    EXPECT_GT(hinted, 10) << d->objectName().toStdString();
    d->done(QDialog::Rejected);
  };
  Answer(check);
  EXPECT_FALSE(RunStaffOptionsDialog(w));
  Answer(check);
  EXPECT_FALSE(RunOtherStaffOptionsDialog(nullptr));
  // A label shares its field's hint.
  Answer([](QDialog* d) {
    QLineEdit* trigger = d->findChild<QLineEdit*>("EditID126");
    bool shared = false;
    for (QLabel* l : d->findChildren<QLabel*>())
      if (l->text().startsWith("Scroll Ahead Trigger")) shared = l->toolTip() == trigger->toolTip();
    EXPECT_TRUE(shared);
    EXPECT_EQ(trigger->toolTip().toStdString(), PSHint(4922));
    d->done(QDialog::Rejected);
  });
  EXPECT_FALSE(RunStaffOptionsDialog(w));
}

// A font size set in one notation window's options reaches every open
// notation window, as the zoom buttons do.
TEST_F(StaffEditing, FontSizeFromTheOptionsResizesEveryNotationWindow) {
  Scale();
  TStaffWindow* w = Open();
  std::unique_ptr<TStaffWindow> other(TStaffWindow::Create(1));
  ASSERT_NE(other, nullptr);
  other->resize(1000, 420);
  other->show();
  QApplication::processEvents();
  other->RenderBackBuffer();
  const int32_t before = other->StaffHeight;
  Answer([](QDialog* d) {
    d->findChild<QLineEdit*>("FontSizePercentEdit")->setText("150");
    d->done(QDialog::Accepted);
  });
  ASSERT_TRUE(RunStaffOptionsDialog(w));
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent), 150);
  other->RenderBackBuffer();
  w->RenderBackBuffer();
  EXPECT_GT(other->StaffHeight, before * 5 / 4);
  EXPECT_EQ(other->StaffHeight, w->StaffHeight);
}

// Help on the options and beat resolution dialogs answers with the no-help
// box and leaves the dialog open.
TEST_F(StaffEditing, NotationDialogsHelpSaysThereIsNoHelp) {
  TStaffWindow* w = Open();
  const std::pair<const char*, std::function<bool()>> runs[] = {
      {"Notation Window Options", [w] { return RunStaffOptionsDialog(w); }},
      {"Other Notation Options", [] { return RunOtherStaffOptionsDialog(nullptr); }},
      {"Beat Resolution", [] { return RunBeatResolutionDialog(nullptr); }},
  };
  for (const auto& [name, run] : runs) {
    SCOPED_TRACE(name);
    std::vector<std::string> said;
    bool stayed = false;
    Answer([&](QDialog* d) {
      SetModalHook([&](QDialog* box) {
        if (auto* m = qobject_cast<QMessageBox*>(box)) said.push_back(m->text().toStdString());
        QTimer::singleShot(0, box, [box] { box->accept(); });
      });
      auto* help = d->findChild<QPushButton*>("Help");
      ASSERT_NE(help, nullptr);
      help->click();
      stayed = d->isVisible();
      d->done(QDialog::Rejected);
    });
    EXPECT_FALSE(run());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "No help is installed with this program.");
    EXPECT_TRUE(stayed);
  }
}

// With a language module the options dialogs take its captions; an id the
// module lacks keeps the program's own text.
TEST_F(StaffEditing, OptionsCaptionsFollowTheLanguageModule) {
  auto module = TLanguageModule::FromText(
      "431\tVorgaben\n433\tKa&nal:\n1493\tVorhandenen &Kanal nehmen\n2418\tLinienst\u00e4rken\n"
      "2422\tBo&gen %\n2423\tNotenhinweis zeigen\n3920\tTaktnummern:\n425\t&Aufl\u00f6sung:\n1315\tBlau\n");
  TLanguageModule* kept = LanguageDLL;
  const bool keptTranslate = TranslateStandardButtons;
  LanguageDLL = module.get();
  TranslateStandardButtons = true;
  std::vector<QString> groups, labels, boxes;
  Answer([&](QDialog* d) {
    for (QGroupBox* g : d->findChildren<QGroupBox*>()) groups.push_back(g->title());
    for (QLabel* l : d->findChildren<QLabel*>()) labels.push_back(l->text());
    for (QCheckBox* c : d->findChildren<QCheckBox*>()) boxes.push_back(c->text());
    d->done(QDialog::Rejected);
  });
  EXPECT_FALSE(RunOtherStaffOptionsDialog(nullptr));
  TStaffWindow* w = Open();
  QString barNumberLabel, resolutionLabel, blue;
  Answer([&](QDialog* d) {
    for (QLabel* l : d->findChildren<QLabel*>()) {
      if (l->buddy() == d->findChild<QComboBox*>("BarNumFontCombo")) barNumberLabel = l->text();
      if (l->buddy() == d->findChild<QComboBox*>("ComboBoxID102")) resolutionLabel = l->text();
    }
    blue = d->findChild<QRadioButton*>("Blue")->text();
    d->done(QDialog::Rejected);
  });
  EXPECT_FALSE(RunStaffOptionsDialog(w));
  LanguageDLL = kept;
  TranslateStandardButtons = keptTranslate;
  auto has = [](const std::vector<QString>& v, const char* text) {
    return std::find(v.begin(), v.end(), QString::fromUtf8(text)) != v.end();
  };
  EXPECT_TRUE(has(groups, "Vorgaben"));
  EXPECT_TRUE(has(groups, "Linienst\u00e4rken"));
  EXPECT_TRUE(has(groups, "Advanced Notation Settings"));  // not in the module
  EXPECT_TRUE(has(labels, "Kanal:"));                      // the accelerator mark of a label without a buddy goes
  EXPECT_TRUE(has(labels, "Bogen %"));
  EXPECT_TRUE(has(boxes, "Vorhandenen &Kanal nehmen"));
  EXPECT_TRUE(has(boxes, "Notenhinweis zeigen"));
  EXPECT_EQ(barNumberLabel, QStringLiteral("Taktnummern:"));
  EXPECT_EQ(resolutionLabel, QString::fromUtf8("&Aufl\u00f6sung:"));
  EXPECT_EQ(blue, QStringLiteral("Blau"));
}

// ------------------------------------------------------------ lyrics

TEST_F(StaffEditing, LyricBoxStoresAtSuccessiveGroupsAndRemovesEmptiedOnes) {
  Scale();
  TStaffWindow* w = Open();
  Song.TimeVars->CurrentTick = 0;
  TLyricEdit box(w->Canvas, w, 1);
  EXPECT_EQ(box.GroupDistance(), 13);
  const char* words[] = {"Do", "Re", "Mi"};
  for (const char* s : words) {
    box.setPlainText(s);
    box.StoreAndStepForward();
  }
  EXPECT_EQ(UndoVars.UndoHistory->Head, 3);
  EXPECT_TRUE(Song.SongModified);
  std::vector<std::pair<int32_t, std::string>> lyrics;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
    if (e->EventType == kTextEventType) lyrics.emplace_back(e->TimeStamp, GetPoolText(e->Dur));
  ASSERT_EQ(lyrics.size(), 3u);
  EXPECT_EQ(lyrics[0], std::make_pair(0, std::string("Do")));
  EXPECT_EQ(lyrics[1], std::make_pair(120, std::string("Re")));
  EXPECT_EQ(lyrics[2], std::make_pair(240, std::string("Mi")));
  EXPECT_EQ(Song.TimeVars->CurrentTick, 360);
  // Back to "Re" shows it; emptied and Enter removes it and moves on.
  box.StoreAndStepBack();
  box.StoreAndStepBack();
  EXPECT_EQ(box.toPlainText(), "Re");
  box.clear();
  box.StoreAndStepForward();
  EXPECT_EQ(Count([](const EvRec& e) { return e.EventType == kTextEventType; }), 2);
  EXPECT_EQ(box.toPlainText(), "Mi");
  // Ctrl+Right replaces without an undo level but marks the song changed.
  const int head = UndoVars.UndoHistory->Head;
  Song.SongModified = false;
  box.setPlainText("Fa");
  box.ReplaceAndStepForward();
  EXPECT_EQ(UndoVars.UndoHistory->Head, head);
  EXPECT_TRUE(Song.SongModified);
  EXPECT_TRUE(FindEvent([](const EvRec& e) { return e.EventType == kTextEventType && std::string(GetPoolText(e.Dur)) == "Fa"; }));
  // Micro resolution 6 on the screen: groups 8 ticks wide.
  w->MicroResolutionsofScreen[0][2] = 6;
  EXPECT_EQ(box.GroupDistance(), 8);
}


// ------------------------------------------------------------ notation symbols

// The controller 89/90 values of the track, in order, as "time:cc=value".
std::vector<std::string> SymbolEvents() {
  std::vector<std::string> v;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0xB0 && (e->ByteB == 89 || e->ByteB == 90))
      v.push_back(std::to_string(e->TimeStamp) + ":" + std::to_string(e->ByteB) + "=" + std::to_string(e->ByteC));
  return v;
}

// The type list, the clef, the snap box, the length and start fields and the
// offset each show their own hint.
TEST_F(StaffEditing, NotationEventDialogShowsAHintOnEachField) {
  TNotationEventDlg d(nullptr);
  const std::pair<QWidget*, int> rows[] = {{d.ListBox1, 4683},    {d.ComboBox1, 4684}, {d.CheckBox1, 4685},
                                           {d.Edit1, 4686},       {d.Edit2, 4687},     {d.EditMeasure, 4688},
                                           {d.EditBeats, 4689},   {d.EditTicks, 4690}, {d.SpinEdit1, 4691}};
  for (const auto& [w, id] : rows) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
    EXPECT_FALSE(w->toolTip().isEmpty());
    EXPECT_EQ(w->toolTip(), QString::fromStdString(PSHint(id)));
  }
}

TEST_F(StaffEditing, NotationEventDialogStoresOffsetsInAByteAndRefusesEmptyLines) {
  struct Case {
    int offset;
    int stored;
  } cases[] = {{-1, 127}, {-63, 65}, {0, 0}, {5, 5}, {64, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Answer([c](QDialog* d) {
      auto* dlg = static_cast<TNotationEventDlg*>(d);
      dlg->SpinEdit1->setValue(c.offset);
      dlg->Edit1->setText("2");
      dlg->OK->click();
    });
    uint8_t type = nsSlur;
    int32_t start = 240, beats = 0, ticks = 0, offset = 0, clef = 0;
    bool insert = false, snap = true;
    ASSERT_TRUE(RunNotationEventDialog(type, start, beats, insert, snap, offset, clef, ticks, nullptr));
    EXPECT_EQ(offset, c.stored);
    EXPECT_EQ(beats, 2);
    EXPECT_TRUE(insert);
    EXPECT_EQ(start, 240);
  }
  // A slur or hairpin of no length keeps the dialog open with its message;
  // "OK - Remove Event" needs no length. Chord heights show the offset in the clef's place.
  for (uint8_t kind : {nsSlur, nsCrescendo}) {
    SCOPED_TRACE(int(kind));
    std::vector<std::string> shown;
    bool stayedOpen = false;
    SetModalHook([&](QDialog* d) {
      if (auto* box = qobject_cast<QMessageBox*>(d)) {
        shown.push_back(box->text().toStdString());
        QTimer::singleShot(0, d, [d] { d->reject(); });
        return;
      }
      if (!shown.empty() || !qobject_cast<TNotationEventDlg*>(d)) {
        QTimer::singleShot(0, d, [d] { d->reject(); });
        return;
      }
      QTimer::singleShot(0, d, [&, d] {
        auto* dlg = static_cast<TNotationEventDlg*>(d);
        dlg->OK->click();
        stayedOpen = dlg->isVisible();
        dlg->Button1->click();
      });
    });
    uint8_t type = kind;
    int32_t start = 0, beats = 0, ticks = 0, offset = 0, clef = 1;
    bool insert = true, snap = false;
    ASSERT_TRUE(RunNotationEventDialog(type, start, beats, insert, snap, offset, clef, ticks, nullptr));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], PS(kind == nsSlur ? 2685 : 2686));
    EXPECT_FALSE(insert);
    EXPECT_EQ(clef, 1);
  }
  TNotationEventDlg d(nullptr);
  d.EventType = nsChordHeightAdjustment;
  d.LoadFields();
  d.show();
  EXPECT_FALSE(d.ComboBox1->isVisible());
  EXPECT_FALSE(d.CheckBox1->isVisible());
  EXPECT_TRUE(d.SpinEdit1->isVisible());
  EXPECT_EQ(d.Label1->text().toStdString(), PS(2698));
  d.ListBox1->setCurrentRow(3);  // a staccato: the clef again, no offset
  EXPECT_TRUE(d.ComboBox1->isVisible());
  EXPECT_FALSE(d.SpinEdit1->isVisible());
  d.ListBox1->setCurrentRow(0);  // a slur: clef and offset
  EXPECT_TRUE(d.SpinEdit1->isVisible());
  EXPECT_TRUE(d.Label7->isVisible());
}

TEST_F(StaffEditing, SymbolsFromTheStaffWriteTheirGroups) {
  Scale();
  TStaffWindow* w = Open(true);
  const int32_t treble = w->StaffTop[0] + w->StaffHeight / 2 - w->VPos;
  // A slur over a region, no snapping, offset -1: the group before the events at its start.
  FromValue = 120;
  ThruValue = 360;
  StaffDraw.FromThruHighNote = 80;
  StaffDraw.FromThruLowNote = 60;
  Answer([](QDialog* d) {
    auto* dlg = static_cast<TNotationEventDlg*>(d);
    dlg->SpinEdit1->setValue(-1);
    dlg->CheckBox1->setChecked(false);
    dlg->OK->click();
  });
  ASSERT_TRUE(w->InsertDynamics(nsSlur, treble));
  EXPECT_EQ(SymbolEvents(), (std::vector<std::string>{"120:89=0", "120:90=0", "120:90=2", "120:90=0", "120:90=127"}));
  EvPntr first = FindEvent([](const EvRec& e) { return e.TimeStamp == 120; });
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ByteB, 89);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 13);
  // "OK - Remove Event" at the slur's peg removes it.
  Answer([](QDialog* d) { static_cast<TNotationEventDlg*>(d)->Button1->click(); });
  ASSERT_TRUE(w->InsertDynamics(nsSlur, treble));
  EXPECT_TRUE(SymbolEvents().empty());
  EXPECT_EQ(Song.TrackVars->EventCount[1], 8);
  // Chord heights over a region with snapping (the setting the dialog keeps): one group per chord slot.
  SnapToNotesSetting = 1;
  Answer([](QDialog* d) {
    auto* dlg = static_cast<TNotationEventDlg*>(d);
    dlg->SpinEdit1->setValue(-2);
    dlg->OK->click();
  });
  ASSERT_TRUE(w->InsertDynamics(nsChordHeightAdjustment, treble));
  EXPECT_EQ(SymbolEvents(), (std::vector<std::string>{"120:89=8", "120:90=126", "240:89=8", "240:90=126", "360:89=8", "360:90=126"}));
  // A boxed letter 10 ticks before a bar line goes to the bar line; "Remove" takes it away.
  FromValue = ThruValue = 0;
  StaffDraw.FromThruHighNote = StaffDraw.FromThruLowNote = 255;
  const int32_t bar2 = MeasureToTick(2);
  w->RightClickTime = bar2 - 10;
  w->BoxedLetterInsertionVal = 3;
  ASSERT_TRUE(w->InsertDynamics(nsSectionLetter, treble));
  const int32_t height = w->YPosToLyricY(treble + w->VPos) + 64;
  ASSERT_EQ(SymbolEvents().size(), 9u);
  EXPECT_EQ(SymbolEvents()[6], std::to_string(bar2) + ":89=9");
  EXPECT_EQ(SymbolEvents()[7], std::to_string(bar2) + ":90=" + std::to_string(height));
  EXPECT_EQ(SymbolEvents()[8], std::to_string(bar2) + ":90=3");
  w->RightClickTime = bar2 + 20;
  w->BoxedLetterInsertionVal = 27;
  ASSERT_TRUE(w->InsertDynamics(nsSectionLetter, treble));
  EXPECT_EQ(SymbolEvents().size(), 6u);
  // While the song plays nothing is put on the staff.
  Song.Switches->ClockRunning = true;
  w->BoxedLetterInsertionVal = 4;
  EXPECT_FALSE(w->InsertDynamics(nsSectionLetter, treble));
  Song.Switches->ClockRunning = false;
  EXPECT_EQ(SymbolEvents().size(), 6u);
}

TEST_F(StaffEditing, ASymbolFindsItsNoteOnTheStaffTheNoteIsShownOn) {
  // G3 shown an octave up stands on the treble staff: a staccato of the
  // treble staff 100 ticks later is its note's; without the transposition
  // the note is on the bass staff and the staccato stands alone.
  Note(0, 55, 100);
  Note(960, 55, 100);
  Song.TimeVars->EndTick = 1000;
  ControllerAfter(Controller(100, 89, nsStaccato - 1), 90, 0);
  for (int transpose : {12, 0}) {
    SCOPED_TRACE(transpose);
    NotationSet.NotationTranspose = static_cast<int8_t>(transpose);
    TStaffWindow* w = Open();
    EvPntr g = FindEvent([](const EvRec& e) { return e.TimeStamp == 100 && e.ByteB == 89; });
    ASSERT_NE(g, nullptr);
    EvPntr n = FindEvent([](const EvRec& e) { return e.TimeStamp == 0 && (e.EventType & 0xF0) == 0x90; });
    ASSERT_NE(n, nullptr);
    const int shownOn = transpose ? 0 : 1;
    EXPECT_EQ(w->ClefOfNote(static_cast<uint8_t>(w->EngravedNoteNumber(55)), n), shownOn);
    EXPECT_EQ(w->PossiblyAdjustedEventTime(g, 0, nsStaccato), transpose ? 0 : 100);
    EXPECT_EQ(w->PossiblyAdjustedEventTime(g, 1, nsStaccato), transpose ? 100 : 0);
  }
  NotationSet.NotationTranspose = 0;
}

TEST_F(StaffEditing, SymbolUpkeepFindsNotesShortensAndRemovesGroups) {
  Note(0, 72, 100);
  Note(960, 72, 100);
  Song.TimeVars->EndTick = 1000;
  // A point symbol 100 ticks after a note of its staff belongs to the note; 130 ticks after, to itself.
  EvPntr at100 = ControllerAfter(Controller(100, 89, nsStaccato - 1), 90, 0);
  EvPntr at1090 = ControllerAfter(Controller(1090, 89, nsStaccato - 1), 90, 0);
  EvPntr bass = ControllerAfter(Controller(1000, 89, nsRegularAccent - 1), 90, 1);
  TStaffWindow* w = Open();
  EvPntr g100 = FindEvent([](const EvRec& e) { return e.TimeStamp == 100 && e.ByteB == 89; });
  EvPntr g1090 = FindEvent([](const EvRec& e) { return e.TimeStamp == 1090 && e.ByteB == 89; });
  (void)at100;
  (void)at1090;
  (void)bass;
  struct Case {
    EvPntr group;
    int clef;
    int32_t time;
    bool orphaned;
  } cases[] = {{g100, 0, 0, false}, {g1090, 0, 1090, true}, {g100, 1, 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group->TimeStamp);
    EXPECT_EQ(w->PossiblyAdjustedEventTime(c.group, c.clef, nsStaccato), c.time);
    EXPECT_EQ(w->IsEventOrphaned(c.group, c.clef, nsStaccato), c.orphaned);
  }
  // Orphans of the upper staff go; the bass accent and the staccato at its note stay.
  const int32_t total = TotalEventCount;
  EXPECT_EQ(w->DeleteOrphanedNotationEvents(0, nsStaccato), 1);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 6);
  EXPECT_EQ(TotalEventCount, total - 2);
  EXPECT_EQ(SymbolEvents(), (std::vector<std::string>{"100:89=3", "100:90=0", "1000:89=5", "1000:90=1"}));

  // A crescendo that starts 500 ticks before the range start is cut there: 4 units and 20 ticks.
  int32_t cut = -1;
  for (int32_t p = 1; p <= w->GridArrayCounter[0] && cut < 0; ++p)
    if (w->GridArrayTime[0][p] >= 520) cut = w->GridArrayTime[0][p];
  ASSERT_GE(cut, 520);
  EvPntr c1 = Controller(cut - 500, 89, nsCrescendo - 1);
  ControllerAfter(ControllerAfter(c1, 90, 0), 90, 8);
  w->UpdateStaffTrackPointers();
  w->ShortenNotationEventsInThisRange(cut, cut + 240, 0, nsCrescendo);
  std::vector<std::string> group;
  for (const std::string& x : SymbolEvents())
    if (x.rfind(std::to_string(cut - 500) + ":", 0) == 0) group.push_back(x);
  const std::string t0 = std::to_string(cut - 500);
  EXPECT_EQ(group, (std::vector<std::string>{t0 + ":89=1", t0 + ":90=0", t0 + ":90=4", t0 + ":90=20"}));
  // Two adjacent crescendos of the range both go; the other staff's accent stays.
  EvPntr c2 = Controller(cut - 400, 89, nsCrescendo - 1);
  ControllerAfter(ControllerAfter(ControllerAfter(c2, 90, 0), 90, 1), 90, 0);
  w->UpdateStaffTrackPointers();
  w->DeleteNotationEventsInThisRange(0, cut, 0, nsCrescendo);
  EXPECT_EQ(SymbolEvents(), (std::vector<std::string>{"100:89=3", "100:90=0", "1000:89=5", "1000:90=1"}));
  EXPECT_EQ(Song.TrackVars->EventCount[1], 6);
  // The last boxed letter of a range is the one removed.
  ControllerAfter(ControllerAfter(Controller(200, 89, 9), 90, 64), 90, 1);
  ControllerAfter(ControllerAfter(Controller(300, 89, 9), 90, 64), 90, 2);
  w->UpdateStaffTrackPointers();
  w->DeleteNearestBoxedSectionLetterEventInThisRange(250, 0, 960);
  EXPECT_EQ(Count([](const EvRec& e) { return e.ByteB == 89 && e.ByteC == 9; }), 1);
  EXPECT_TRUE(FindEvent([](const EvRec& e) { return e.TimeStamp == 200 && e.ByteB == 89; }));
  EXPECT_EQ(Song.TrackEventTails[1]->next, nullptr);
}

// Symbols stacked at one note (a staccato and an accent, stored in either
// order) stand at that note: the clean-up keeps them and removes only the
// symbol with no note of its staff before it.
TEST_F(StaffEditing, TheCleanUpKeepsSymbolsStackedAtANote) {
  auto stack = [&](EvPntr note, int first, int second) {
    ControllerAfter(ControllerAfter(ControllerAfter(ControllerAfter(note, 89, first), 90, 0), 89, second), 90, 0);
  };
  stack(Note(0, 72, 100), nsStaccato - 1, nsRegularAccent - 1);
  stack(Note(480, 72, 100), nsRegularAccent - 1, nsStaccato - 1);
  ControllerAfter(Controller(1000, 89, nsStaccato - 1), 90, 0);
  Song.TimeVars->EndTick = 1000;
  TStaffWindow* w = Open();
  EXPECT_EQ(w->DeleteOrphanedNotationEvents(0, nsStaccato), 1);
  EXPECT_EQ(SymbolEvents(), (std::vector<std::string>{"0:89=3", "0:90=0", "0:89=5", "0:90=0", "480:89=5", "480:90=0", "480:89=3",
                                                      "480:90=0"}));
}

TEST_F(StaffEditing, RefusedUndoLeavesSymbolsAlone) {
  Scale();
  TStaffWindow* w = Open(true);
  const int32_t treble = w->StaffTop[0] + w->StaffHeight / 2 - w->VPos;
  g_refuse = true;
  const std::string before = Dump();
  w->RightClickTime = 240;
  w->BoxedLetterInsertionVal = 2;
  EXPECT_FALSE(w->InsertDynamics(nsSectionLetter, treble));
  Answer([](QDialog* d) { static_cast<TNotationEventDlg*>(d)->OK->click(); });
  EXPECT_FALSE(w->InsertDynamics(nsStaccato, treble));
  EXPECT_EQ(Dump(), before);
}


TEST_F(StaffEditing, ChooseNoteToEditListsTheNotesUnderTheClickAndDeletesInPlace) {
  for (int n : {60, 64, 67}) Note(0, n, 110, 100);
  Note(120, 72, 110, 100);
  Song.TimeVars->EndTick = 240;
  TStaffWindow* w = Open(true);
  w->ClickedNotes.clear();
  for (int32_t i = 1; i <= w->NumberOfNotes; ++i)
    if (w->NoteArray[i].SeqPtr && w->NoteArray[i].SeqPtr->TimeStamp == 0) w->ClickedNotes.push_back(i);
  ASSERT_EQ(w->ClickedNotes.size(), 3u);
  const std::vector<int32_t> clicked = w->ClickedNotes;
  // Cancel chooses nothing.
  Answer([](QDialog* d) { static_cast<TEVENTTOEDIT*>(d)->Cancel->click(); });
  EXPECT_EQ(w->ChooseClickedNote(1), 0);
  // Delete removes the selected note at once and marks its row; OK then takes another row.
  std::vector<std::string> rows;
  Answer([&rows](QDialog* d) {
    auto* dlg = static_cast<TEVENTTOEDIT*>(d);
    for (int r = 0; r < dlg->ListBoxID101->count(); ++r) rows.push_back(dlg->ListBoxID101->item(r)->text().toStdString());
    dlg->ListBoxID101->setCurrentRow(1);
    dlg->Delete->click();
    rows.push_back(dlg->ListBoxID101->item(1)->text().toStdString());
    EXPECT_EQ(dlg->ListBoxID101->currentRow(), 1);
    dlg->ListBoxID101->setCurrentRow(2);
    dlg->OK->click();
  });
  EXPECT_EQ(w->ChooseClickedNote(1), clicked[2]);
  ASSERT_EQ(rows.size(), 4u);
  for (int r = 0; r < 3; ++r) {
    EXPECT_LE(rows[r].size(), 80u);
    EXPECT_EQ(rows[r].back(), ' ');
  }
  EXPECT_EQ(rows[3], "     " + PS(463));
  EXPECT_EQ(Count([](const EvRec& e) { return IsNoteOnEvent(&e) && e.TimeStamp == 0; }), 2);
  EXPECT_GT(UndoVars.UndoHistory->Head, 0);
  // Choosing a row deleted in the dialog chooses nothing.
  w->RenderBackBuffer();
  w->ClickedNotes.clear();
  for (int32_t i = 1; i <= w->NumberOfNotes; ++i)
    if (w->NoteArray[i].SeqPtr && w->NoteArray[i].SeqPtr->TimeStamp == 0) w->ClickedNotes.push_back(i);
  ASSERT_EQ(w->ClickedNotes.size(), 2u);
  Answer([](QDialog* d) {
    auto* dlg = static_cast<TEVENTTOEDIT*>(d);
    dlg->ListBoxID101->setCurrentRow(0);
    dlg->Delete->click();
    dlg->OK->click();
  });
  EXPECT_EQ(w->ChooseClickedNote(2), 0);
  EXPECT_EQ(Count([](const EvRec& e) { return IsNoteOnEvent(&e) && e.TimeStamp == 0; }), 1);
}


TEST_F(StaffEditing, RegionDragScrollsPastTheWindowEdges) {
  for (int i = 0; i < 32; ++i) Note(i * 120, 60 + i % 12, 110, 100);
  Song.TimeVars->EndTick = 32 * 120;
  TStaffWindow* w = Open(true);
  const int32_t y = w->StaffTop[0] + w->StaffHeight / 2 - w->VPos;
  w->StartedHighlighting = w->CurrentlyHighlighting = true;
  w->FinishedVScrolling = false;
  w->PossiblyHighlightANewSection(w->GridArray[0][3], y);
  w->PossiblyHighlightANewSection(w->GridArray[0][5], y);
  const int32_t from = FromValue;
  // Right of the window: a screen on, the region to the new screen's end.
  w->PossiblyHighlightANewSection(w->WClient + 30, y);
  EXPECT_EQ(w->HDirectionBeyondClient, 1);
  const int32_t first = w->FirstQNoteTime;
  ASSERT_TRUE(w->AutoScrollStep());
  EXPECT_GT(w->FirstQNoteTime, first);
  EXPECT_EQ(ThruValue, w->FirstQNoteTime + w->TicksPerScreen - 1);
  EXPECT_EQ(FromValue, from);
  EXPECT_EQ(Song.TimeVars->CurrentTick, w->FirstQNoteTime);
  EXPECT_EQ(w->HighlightStartXLoc, -30000);
  // Left of it: back a screen, the region from the screen's start to where the drag began.
  w->PossiblyHighlightANewSection(-30, y);
  EXPECT_EQ(w->HDirectionBeyondClient, -1);
  ASSERT_TRUE(w->AutoScrollStep());
  EXPECT_EQ(w->FirstQNoteTime, first);
  EXPECT_EQ(FromValue, first);
  EXPECT_EQ(ThruValue, w->OriginalThruHighlightTime);
  // At the song's start there is nowhere further left; while the song plays nothing scrolls.
  EXPECT_FALSE(w->AutoScrollStep());
  w->PossiblyHighlightANewSection(w->WClient + 30, y);
  Song.Switches->ClockRunning = true;
  EXPECT_FALSE(w->AutoScrollStep());
  Song.Switches->ClockRunning = false;
  // Below the window: a third of the height down, the region's lower edge with it.
  w->resize(1000, 200);
  QApplication::processEvents();
  w->RenderBackBuffer();
  w->VerticalScroll(0);
  w->PossiblyHighlightANewSection(w->GridArray[0][4], y);
  w->PossiblyHighlightANewSection(w->GridArray[0][4], w->HClient + 20);
  ASSERT_EQ(w->VDirectionBeyondClient, 1);
  ASSERT_GT(w->VRange, 0);
  const int32_t thruDoc = w->ThruY + w->VPos;
  ASSERT_TRUE(w->AutoScrollStep());
  const int32_t step = static_cast<int32_t>(std::lround(w->HClient / 3.0));
  EXPECT_EQ(w->VPos, std::min(step, w->VRange));
  EXPECT_EQ(w->ThruY + w->VPos, thruDoc + step);
  // The drag's end stops it.
  w->CurrentlyHighlighting = false;
  EXPECT_FALSE(w->AutoScrollStep());
}

}  // namespace
}  // namespace vx
