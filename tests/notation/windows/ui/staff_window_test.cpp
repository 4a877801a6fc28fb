// The notation window offscreen on songs built by the test: the pixel to
// staff-step mapping, the scroll range, the activation rule, the 7-pixel
// right drag, chord typing, bar-based letters near a bar line, the symbol
// clean-up, the text event editor's time fields in 6/8, the three view
// modes and engraved output with engraver spacing on and off.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include "core/dialog_globals.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "platform/language_module.h"
#include "core/ui/modal_run.h"
#include "editing/undo_history.h"
#include "notation/windows/ui/staff_window.h"
#include "notation/windows/ui/text_event_dialogs.h"
#include "song/chord_codes.h"
#include "song/smpte_time.h"
#include "song/text_pool.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/screenshot.h"
#include "tests/notation/engine/engrave_fixture.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

class StaffWindowTest : public test::NotationSong {
 public:
  using NotationSong::Note;
  using NotationSong::Lyric;
  using NotationSong::Controller;
  using NotationSong::SetPPQ;

 protected:
  void SetUp() override {
    NotationSong::SetUp();
    ASSERT_TRUE(InitTextPool());
    ClearTextPool();
    DestroyUndoHistory();
    CreateUndoHistory();
    NotationSet.OptionsBarsPerLine = 2;
    NotationSet.QuarterNotesPerScreen = 8;
    NotationSet.ShowKeySig = 1;
    NotationSet.EngraverSpacing = 0;
    StaffWin.ShowNotationMode = 1;
    StaffWin.ChordEntryMode = false;
    StaffWin.ChordEntryActive = false;
    StaffWin.ChordEntryText.clear();
    Song.TimeVars->CurrentTick = 0;
    SetModalTimeout(3000);
  }
  void TearDown() override {
    window.reset();
    SetModalHook({});
  }
  TStaffWindow* Open() {
    window.reset(TStaffWindow::Create(1));
    EXPECT_NE(window, nullptr);
    window->resize(1000, 420);
    window->show();
    QApplication::processEvents();
    window->RenderBackBuffer();
    window->ActivationTime = 0;
    return window.get();
  }
  void Save(const char* name) {
    const QString dir = QStringLiteral(VX_BUILD_DIR) + "/screenshots";
    QDir().mkpath(dir);
    window->BackBuffer().save(dir + "/notation_" + name + ".png", "PNG");
  }
  static bool Dark(const QImage& img, int x, int y) {
    return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128;
  }
  std::vector<std::pair<int32_t, int>> Notes() const {
    std::vector<std::pair<int32_t, int>> out;
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) out.emplace_back(e->TimeStamp, e->ByteB);
    return out;
  }
  void Scale() {
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int i = 0; i < 8; ++i) Note(i * 120, scale[i], 110, 110);
    Song.TimeVars->EndTick = 8 * 120;
  }
  std::unique_ptr<TStaffWindow> window;
};

TEST_F(StaffWindowTest, PixelToStaffStepAndTheDeadLine) {
  Scale();
  TStaffWindow* w = Open();
  const int32_t bottom = w->StaffTop[0] + w->StaffHeight;
  // Steps counted from middle C: the treble's lines E4 G4 B4 D5 F5, the bass's G2 B2 D3 F3 A3.
  struct Case {
    int32_t y;
    int32_t step;
    int32_t note;
  } cases[] = {
      {bottom, 2, 64},
      {bottom - static_cast<int32_t>(2 * w->NoteDistance), 4, 67},
      {bottom - static_cast<int32_t>(8 * w->NoteDistance), 10, 77},
      {bottom - static_cast<int32_t>(1 * w->NoteDistance), 3, 65},
      {bottom + static_cast<int32_t>(4 * w->NoteDistance), -2, 57},  // two ledger steps below: A3
      {w->StaffTop[1], -2, 57},
      {w->StaffTop[1] + w->StaffHeight, -10, 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    bool treble = false;
    EXPECT_EQ(w->YPosToStaffPos(c.y, &treble), c.step);
    EXPECT_EQ(w->YPosToNoteNum(c.y, false), c.note);
  }
  // Three spaces below the treble staff is no place (r = 0): no note.
  const int32_t t = static_cast<int32_t>(std::nearbyint(3 * w->StaffHeight / 4.0)) + bottom;
  EXPECT_EQ(w->YPosToStaffPos(t), -99);
  EXPECT_EQ(w->YPosToNoteNum(t, true), -1);
  // In F major the B line gives B flat.
  SongKeySig = -1;
  EXPECT_EQ(w->YPosToNoteNum(bottom - static_cast<int32_t>(4 * w->NoteDistance), true), 70);
}

TEST_F(StaffWindowTest, ScrollRangeOfEmptyAndLongSongs) {
  Song.TimeVars->EndTick = 0;
  TStaffWindow* w = Open();
  EXPECT_EQ(w->HRange, w->QNotesPerWindow);
  window.reset();
  Song.TimeVars->EndTick = 120 * 40000;
  w = Open();
  EXPECT_EQ(w->HRange, 32766);
  // A placement's track of 0 or less opens track 1.
  window.reset(TStaffWindow::Create(0));
  EXPECT_EQ(window->TrackNumber, 1);
}

TEST_F(StaffWindowTest, ClickInsertsAtPegAndPitchAfterTheActivationDelay) {
  Scale();
  TStaffWindow* w = Open();
  w->SetToNotationMode(2);
  w->RenderBackBuffer();
  const int32_t bottom = w->StaffTop[0] + w->StaffHeight;
  const int x = w->GridArray[0][3];  // beat 1, third sixteenth
  const int y = bottom - static_cast<int>(10 * w->NoteDistance);  // A5
  const auto before = Notes();
  // Within 200 ms of the activation nothing is inserted.
  w->ActivationTime = StaffWindowClockMs();
  w->LButtonDown(x, y, Qt::NoModifier);
  w->LButtonUp(x, y, Qt::NoModifier);
  EXPECT_EQ(Notes(), before);
  w->ActivationTime = 0;
  w->LButtonDown(x, y, Qt::NoModifier);
  w->LButtonUp(x, y, Qt::NoModifier);
  auto after = Notes();
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_NE(std::find(after.begin(), after.end(), std::make_pair(60, 81)), after.end());
  // Shift raises the pitch taken without the key by a semitone; Ctrl lowers it.
  w->LButtonDown(x, y, Qt::NoModifier);
  w->LButtonUp(x, y, Qt::ControlModifier);
  after = Notes();
  EXPECT_NE(std::find(after.begin(), after.end(), std::make_pair(60, 80)), after.end());
  // Plain notation mode inserts nothing.
  w->SetToNotationMode(1);
  w->RenderBackBuffer();
  const size_t n = Notes().size();
  w->LButtonDown(x, y, Qt::NoModifier);
  w->LButtonUp(x, y, Qt::NoModifier);
  EXPECT_EQ(Notes().size(), n);
}

TEST_F(StaffWindowTest, KeyHeldReChannelsWithoutAnUndoLevel) {
  Scale();
  TStaffWindow* w = Open();
  w->SetToNotationMode(2);
  w->RenderBackBuffer();
  const NoteRec& n = w->NoteArray[1];
  const int levels = UndoVars.UndoHistory->Head;
  Song.SongModified = false;
  w->HeldKeys.insert(static_cast<int>(Qt::KeypadModifier) | Qt::Key_3);
  w->LButtonDown(n.XPosition, n.YPosition - w->VPos, Qt::NoModifier);
  w->LButtonUp(n.XPosition, n.YPosition - w->VPos, Qt::NoModifier);
  w->HeldKeys.clear();
  EXPECT_EQ(Song.TrackEventHeads[1]->EventType & 0x0F, (Ini.BaseChannel + 3 - 2) & 15);
  EXPECT_TRUE(Song.SongModified);
  EXPECT_EQ(UndoVars.UndoHistory->Head, levels);
}

TEST_F(StaffWindowTest, RightDragOfSevenPixelsChangesVelocityShorterOpensTheMenu) {
  Scale();
  NotationSet.ShowVelLines = 1;
  TStaffWindow* w = Open();
  w->SetToNotationMode(3);
  w->RenderBackBuffer();
  ASSERT_GE(w->NumberOfNotes, 1);
  const NoteRec n = w->NoteArray[1];
  const int y = n.YPosition - w->VPos;
  // 6 pixels up: a click, the menu opens and the velocity stays.
  w->RButtonDown(n.XPosition, y);
  w->MouseMove(n.XPosition, y - 6, Qt::NoModifier);
  w->RButtonUp(n.XPosition, y - 6, QPoint(0, 0));
  EXPECT_TRUE(w->PopupMenu1->isVisible());
  w->PopupMenu1->hide();
  EXPECT_EQ(Song.TrackEventHeads[1]->ByteC, 110);
  // 7 pixels: the velocity follows the drag.
  w->RenderBackBuffer();
  w->RButtonDown(n.XPosition, y);
  w->MouseMove(n.XPosition, y - 7, Qt::NoModifier);
  w->RButtonUp(n.XPosition, y - 7, QPoint(0, 0));
  EXPECT_FALSE(w->PopupMenu1->isVisible());
  const int full = static_cast<int>(std::nearbyint(w->NoteDistance * 8));
  EXPECT_EQ(Song.TrackEventHeads[1]->ByteC, static_cast<int>(std::nearbyint(7.0 / full * 127)));
  NotationSet.ShowVelLines = 0;
}

TEST_F(StaffWindowTest, ChordTyping) {
  Scale();
  TStaffWindow* w = Open();
  StaffWin.ChordEntryMode = true;
  struct Case {
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    std::string text;
  } cases[] = {
      {{{Qt::Key_C, Qt::NoModifier}, {Qt::Key_M, Qt::NoModifier}, {Qt::Key_7, Qt::NoModifier}}, "Cm7"},
      {{{Qt::Key_Comma, Qt::NoModifier}, {Qt::Key_G, Qt::ShiftModifier}}, " ,G"},
      {{{Qt::Key_F, Qt::NoModifier}, {Qt::Key_M, Qt::ShiftModifier}, {Qt::Key_A, Qt::NoModifier}, {Qt::Key_J, Qt::NoModifier}}, "FMaj"},
      // Minus and plus type only from the numeric keypad.
      {{{Qt::Key_C, Qt::NoModifier}, {Qt::Key_Minus, Qt::KeypadModifier}, {Qt::Key_Minus, Qt::NoModifier}, {Qt::Key_5, Qt::NoModifier},
        {Qt::Key_Plus, Qt::NoModifier}, {Qt::Key_Plus, Qt::KeypadModifier}}, "C-5+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (auto [k, m] : c.keys) w->FormKeyDown(k, m);
    EXPECT_TRUE(StaffWin.ChordEntryActive);
    EXPECT_EQ(StaffWin.ChordEntryText, c.text);
    StaffWin.ChordEntryActive = false;
    StaffWin.ChordEntryText.clear();
  }
  // The seventeenth character is dropped.
  w->FormKeyDown(Qt::Key_C, Qt::NoModifier);
  for (int i = 0; i < 20; ++i) w->FormKeyDown(Qt::Key_9, Qt::NoModifier);
  EXPECT_EQ(StaffWin.ChordEntryText.size(), 16u);
  StaffWin.ChordEntryText = "Cm7";
  w->FormKeyDown(Qt::Key_Return, Qt::NoModifier);
  uint16_t cm7 = 0, none = 0;
  ASSERT_TRUE(ParseChordText("Cm7", cm7, none));
  EXPECT_EQ(SongChords[0], cm7);
  EXPECT_FALSE(StaffWin.ChordEntryActive);
  // "C,G7" typed on beat 2 fills beats 1 and 2; 10 ticks before beat 3 it
  // counts as beat 3 and fills beats 3 and 4; 30 ticks before, beats 1 and 2 again.
  uint16_t c = 0, g7 = 0;
  ASSERT_TRUE(ParseChordText("C,G7", c, g7));
  const int32_t beat = w->PPQ();
  struct Pair {
    int32_t now;
    int32_t firstSlot;
  } pairs[] = {{beat, 0}, {2 * beat - 10, 2}, {2 * beat - 30, 0}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.now);
    std::fill(SongChords, SongChords + 8, uint16_t{0});
    w->Now = p.now;
    StaffWin.ChordEntryActive = true;
    StaffWin.ChordEntryText = "C,G7";
    w->ValidateTheChords();
    EXPECT_EQ(SongChords[p.firstSlot], c);
    EXPECT_EQ(SongChords[p.firstSlot + 1], g7);
    EXPECT_EQ(SongChords[2 - p.firstSlot], 0);
  }
  // A single chord over the song's last pair empties its even beat, and the
  // song's last chord slot comes down with it; the last slot of all takes a
  // chord though it has no even partner.
  std::fill(SongChords, SongChords + 8, uint16_t{0});
  UpdateLastChordSlot();
  auto type = [&](int32_t now, const char* text) {
    w->Now = now;
    StaffWin.ChordEntryActive = true;
    StaffWin.ChordEntryText = text;
    w->ValidateTheChords();
  };
  type(beat, "C,G7");
  ASSERT_EQ(LastChordSlot, 1);
  type(beat, "D");
  EXPECT_EQ(SongChords[1], 0);
  EXPECT_EQ(LastChordSlot, 0);
  uint16_t e = 0;
  ASSERT_TRUE(ParseChordText("E", e, none));
  type(BeatNumberToTick(kLastChordSlotIndex), "E");
  EXPECT_EQ(SongChords[kLastChordSlotIndex], e);
  EXPECT_EQ(LastChordSlot, kLastChordSlotIndex);
  SongChords[kLastChordSlotIndex] = 0;
  UpdateLastChordSlot();
  // A duration hot key is not taken while typing is off; with chord mode off it picks the duration.
  StaffWin.ChordEntryMode = false;
  w->FormKeyDown(Qt::Key_8, Qt::NoModifier);
  EXPECT_EQ(w->CurrentDurType, 3);
}

TEST_F(StaffWindowTest, EachDurationIsPickedByTheAcceleratorOfItsCaption) {
  TStaffWindow* w = Open();
  StaffWin.ChordEntryMode = false;
  StaffWin.ChordEntryActive = false;
  // Whole, Half, Qt, 8th, 16th, Auto, 32nd, 64th, 128th; walked from the last
  // so each key has to move the choice.
  const int keys[9] = {Qt::Key_O, Qt::Key_H, Qt::Key_Q, Qt::Key_8, Qt::Key_6, Qt::Key_A, Qt::Key_3, Qt::Key_4, Qt::Key_1};
  for (int d = 8; d >= 0; --d) {
    SCOPED_TRACE(d);
    EXPECT_TRUE(w->FormKeyDown(keys[d], Qt::NoModifier));
    EXPECT_EQ(w->CurrentDurType, d);
  }
}

TEST_F(StaffWindowTest, BarLettersNearTheBarLineAndCleanup) {
  Scale();
  TStaffWindow* w = Open();
  struct Case {
    int32_t before;
    int32_t bar;
  } cases[] = {{10, 2}, {200, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ClearBarChanges();
    w->Now = MeasureToTick(2) - c.before;
    w->BarSectionLetter(3);
    EXPECT_EQ(GetBarChange(c.bar).SectionLetter, 3);
  }
  EXPECT_EQ(w->CleanupOrphanedNotationEvents(), 0);
  // A staccato of the upper staff 300 ticks after the last note stands at no note.
  ControllerAfter(Controller(1140, kSymbolGroupController, nsStaccato - 1), kSymbolDataController, 0);
  w->UpdateStaffTrackPointers();
  EXPECT_EQ(w->CleanupOrphanedNotationEvents(), 1);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 8);
}

TEST_F(StaffWindowTest, TextEventTimeFieldsInSixEight) {
  MeterHead->Numerator = 6;
  MeterHead->Denominator = 8;
  for (const auto& [tick, ok] : std::vector<std::pair<int, bool>>{{0, true}, {59, true}, {60, false}}) {
    SCOPED_TRACE(tick);
    TTextEventEditDlg d(1, nullptr, -33, nullptr);
    EXPECT_EQ(d.PositionEdit->value(), -33);
    d.TextControl->setText(QString(140, QChar('x')));
    d.MemoID205->setText("1");
    d.MemoID207->setText("2");
    d.MemoID209->setText(QString::number(tick));
    SetModalHook([](QDialog* box) { QTimer::singleShot(0, box, [box] { box->reject(); }); });
    d.accept();
    EXPECT_EQ(d.result() == QDialog::Accepted, ok);
    if (ok) {
      ASSERT_NE(d.TheEvent, nullptr);
      EXPECT_EQ(d.TheEvent->TimeStamp, 60 + tick);
      EXPECT_EQ(std::string(GetDisplayPoolText(d.TheEvent->Dur)).size(), 128u - std::string("[Text=1=1=-33]").size());
      EXPECT_EQ(GetTextTagValue(d.TheEvent->Dur), -33);
    }
  }
  // The bar-number offset itself is no measure.
  TTextEventEditDlg d(1, nullptr, 0, nullptr);
  d.MemoID205->setText(QString::number(MainOptions.GetSmallInt(MainOpt::BarNumberOffset)));
  d.accept();
  EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(StaffWindowTest, TextEventSpinStepsOneTickAcrossBeatsAndBars) {
  MeterHead->Numerator = 6;
  MeterHead->Denominator = 8;
  const struct {
    const char* from[3];
    bool up;
    const char* to[3];
  } cases[] = {{{"1", "2", "59"}, true, {"1", "3", "0"}},
               {{"2", "1", "0"}, false, {"1", "6", "59"}},
               {{"1", "1", "0"}, false, {"1", "1", "0"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from[0]) + ":" + c.from[1] + ":" + c.from[2]);
    TTextEventEditDlg d(1, nullptr, 0, nullptr);
    const int32_t offset = MainOptions.GetSmallInt(MainOpt::BarNumberOffset);
    d.MemoID205->setText(QString::number(offset + std::atoi(c.from[0])));
    d.MemoID207->setText(c.from[1]);
    d.MemoID209->setText(c.from[2]);
    (c.up ? d.TimeUpButton : d.TimeDownButton)->click();
    EXPECT_EQ(d.MemoID205->text().toInt() - offset, std::atoi(c.to[0]));
    EXPECT_EQ(d.MemoID207->text().toStdString(), c.to[1]);
    EXPECT_EQ(d.MemoID209->text().toStdString(), c.to[2]);
  }
}

// With the SMPTE display on, the time is hours, minutes, seconds and frames,
// shown for the event's tick and read back to a tick; frames stop below the
// frame rate.
TEST_F(StaffWindowTest, TextEventTimeInSMPTE) {
  const bool kept = ShowSMPTE;
  ShowSMPTE = true;
  EvRec e{};
  e.TimeStamp = 5000;
  e.EventType = 0xFF;
  e.Dur = AddTaggedPoolText(1, 1, 0, "cue");
  TTextEventEditDlg d(1, &e, 0, nullptr);
  d.show();
  test::SaveScreenshot(&d, "text_event_editor_smpte");
  uint8_t h = 0, m = 0, sec = 0, f = 0;
  TickToSMPTE(e.TimeStamp, h, m, sec, f);
  EXPECT_FALSE(d.MemoID206->isHidden());
  EXPECT_EQ(d.MemoID205->text().toInt(), h);
  EXPECT_EQ(d.MemoID207->text().toInt(), m);
  EXPECT_EQ(d.MemoID209->text().toInt(), sec);
  EXPECT_EQ(d.MemoID206->text().toInt(), f);
  EXPECT_GT(sec + f, 0) << "tick 5000 is not at zero time";

  TTextEventEditDlg fresh(1, nullptr, 0, nullptr);
  fresh.MemoID205->setText(QString::number(h));
  fresh.MemoID207->setText(QString::number(m));
  fresh.MemoID209->setText(QString::number(sec));
  fresh.MemoID206->setText("99");
  SetModalHook([](QDialog* box) { QTimer::singleShot(0, box, [box] { box->reject(); }); });
  fresh.accept();
  EXPECT_NE(fresh.result(), QDialog::Accepted) << "99 frames";
  EXPECT_EQ(fresh.focusWidget(), fresh.MemoID206);
  fresh.MemoID206->setText(QString::number(f));
  fresh.accept();
  ASSERT_EQ(fresh.result(), QDialog::Accepted);
  ASSERT_NE(fresh.TheEvent, nullptr);
  EXPECT_EQ(fresh.TheEvent->TimeStamp, SMPTEToTick(h, m, sec, f));
  uint8_t h2 = 0, m2 = 0, sec2 = 0, f2 = 0;
  TickToSMPTE(fresh.TheEvent->TimeStamp, h2, m2, sec2, f2);
  EXPECT_EQ(std::vector<int>({h2, m2, sec2, f2}), std::vector<int>({h, m, sec, f}));
  FreePoolText(e.Dur);
  ShowSMPTE = kept;
}

TEST_F(StaffWindowTest, TextEventDialogsShowTheirHints) {
  TTextEventEditDlg edit(1, nullptr, 0, nullptr);
  TTextListDlg list(1, false, 0, nullptr);
  list.show();
  test::SaveScreenshot(&list, "text_list");
  const struct {
    QWidget* form;
    const char* control;
    int hint;
  } cases[] = {{&edit, "TimeUpButton", 4994}, {&edit, "TimeDownButton", 4994}, {&list, "TheListBox", 4995},
               {&list, "Insert", 4996},        {&list, "Delete", 4997},          {&list, "Edit", 4998}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(c.hint)));
    auto* w = c.form->findChild<QWidget*>(c.control);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->toolTip().toStdString(), PSHint(c.hint));
  }
}

// A translated interface re-captions the pop-up menus from the catalogue;
// untranslated, they keep their own English.
TEST_F(StaffWindowTest, TranslatedPopupMenusTakeTheirCaptionsByNumber) {
  const std::pair<const char*, int> items[] = {{"EditNote1", 2440},     {"SectionletterA1", 2443}, {"SectionLetters1", 5940},
                                               {"C_1", 2462},           {"Z_2", 2485},            {"Remove2", 2486},
                                               {"Popup1", 2444},        {"MarcattoAccent1", 2452}, {"StaffRollMode1", 2459},
                                               {"ManualVocalSynth", 5595}, {"ClickTrack1", 5995}};
  std::string table;
  for (const auto& [name, id] : items) table += std::to_string(id) + "\t<" + std::to_string(id) + ">\n";
  auto module = TLanguageModule::FromText(table);
  const auto caption = [](QWidget* w, const char* name) -> std::string {
    if (auto* m = w->findChild<QMenu*>(name)) return m->title().toStdString();
    if (auto* a = w->findChild<QAction*>(name)) return a->text().toStdString();
    return std::string("<no ") + name + ">";
  };
  for (bool translated : {false, true}) {
    SCOPED_TRACE(translated ? "translated" : "English");
    LanguageCode = translated ? 1 : 0;
    LanguageDLL = translated ? module.get() : nullptr;
    TStaffWindow* w = Open();
    LanguageCode = 0;
    LanguageDLL = nullptr;
    for (const auto& [name, id] : items) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
      EXPECT_EQ(caption(w, name), translated ? "<" + std::to_string(id) + ">" : PS(id));
    }
    window.reset();
  }
}

TEST_F(StaffWindowTest, ThreeModesAndEngraverSpacing) {
  // Bar 1: four quarters; bar 2: an eighth pair with a sharp and a half note.
  Note(0, 60, 120);
  Note(120, 64, 120);
  Note(240, 67, 120);
  Note(360, 72, 120);
  Note(480, 66, 60);
  Note(540, 67, 60);
  Note(600, 72, 240);
  Song.TimeVars->EndTick = 960;
  TStaffWindow* w = Open();
  const auto xs = [w] {
    std::vector<int32_t> v;
    for (int i = 1; i <= w->NumberOfNotes; ++i) v.push_back(w->NoteArray[i].XPosition);
    return v;
  };
  ASSERT_EQ(w->NumberOfNotes, 7);
  // Off: the heads of bar 1 sit at 5, 30, 55 and 80 percent of the bar.
  const std::vector<int32_t> fixed = xs();
  ASSERT_FALSE(w->BarLines.empty());
  const int32_t barX = w->SignatureWidth, barW = w->BarLines[0].X - barX;
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(fixed[i], barX + barW * kSlotPositionsDefault[i * 4] / 100, 2) << i;
  Save("spacing_off");
  // On: positions follow the content; they still climb left to right inside each bar.
  NotationSet.EngraverSpacing = 1;
  w->RedrawScreen();
  w->RenderBackBuffer();
  const std::vector<int32_t> spaced = xs();
  ASSERT_EQ(spaced.size(), fixed.size());
  EXPECT_NE(spaced, fixed);
  for (size_t i = 1; i < 4; ++i) EXPECT_GT(spaced[i], spaced[i - 1]);
  // The sharp needs room: the F# head stands further from the bar line than a plain head would.
  EXPECT_GT(spaced[4] - w->BarLines[0].X, fixed[0] - barX);
  Save("spacing_on");
  NotationSet.EngraverSpacing = 0;
  // Staff roll: heads at their times, nothing engraved.
  w->SButton->click();
  EXPECT_EQ(w->FnNotationMode(), 3);
  w->RenderBackBuffer();
  ASSERT_EQ(w->NumberOfNotes, 7);
  const int32_t roll = w->NoteRollWidth;
  EXPECT_NEAR(w->NoteArray[2].XPosition - w->NoteArray[1].XPosition, roll * 120 / w->TicksPerScreen, 1);
  EXPECT_TRUE(Dark(w->BackBuffer(), w->NoteArray[1].XPosition, w->NoteArray[1].YPosition - w->VPos));
  Save("staff_roll");
  // Ctrl+Shift+N cycles back to notation.
  w->FormKeyDown(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w->FnNotationMode(), 1);
}

// A line that starts inside a held note: the note shows at the line's start,
// tied from the left edge, and the bar before leaves nothing else behind.
TEST_F(StaffWindowTest, ANoteHeldIntoTheLinesFirstBarIsCarried) {
  Note(0, 60, 120);
  Note(720, 72, 480);  // bar 2, beat 3, for a half note: into bar 3
  Note(1200, 74, 240);
  Song.TimeVars->EndTick = 1920;
  TStaffWindow* w = Open();
  Song.TimeVars->CurrentTick = 960;
  w->UpdateLocation();
  w->RenderBackBuffer();
  ASSERT_EQ(w->FirstQNoteTime, 960);
  std::vector<const NoteRec*> shown;
  for (int i = 1; i <= w->NumberOfNotes; ++i) shown.push_back(&w->NoteArray[i]);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->NoteNumber, 72);
  EXPECT_TRUE(shown[0]->TiedToPrevious);
  EXPECT_EQ(shown[1]->NoteNumber, 74);
  EXPECT_LT(shown[0]->XPosition, shown[1]->XPosition);
  Save("carried_into_line");
}

// A beat of six divisions with notes only on its first and last pegs: evenly
// spaced without engraver spacing; with it the empty pegs between take less
// room than a note does, so the last note comes nearer the first.
TEST_F(StaffWindowTest, EngraverSpacingOfMicroPegsFollowsWhatTheyHold) {
  NotationVars.MicroEngravingActive = 1;
  Controller(0, 86, 6);
  Note(0, 72, 20);
  Note(100, 74, 20);
  Note(120, 76, 120);
  Note(240, 77, 240);
  Song.TimeVars->EndTick = 480;
  TStaffWindow* w = Open();
  const auto xOf = [w](int note) {
    for (int i = 1; i <= w->NumberOfNotes; ++i)
      if (w->NoteArray[i].NoteNumber == note) return w->NoteArray[i].XPosition;
    return -1;
  };
  const int32_t first = xOf(72), last = xOf(74), beat2 = xOf(76);
  ASSERT_GT(first, 0);
  ASSERT_GT(last, first);
  const double even = static_cast<double>(last - first) / (beat2 - first);
  EXPECT_NEAR(even, 5.0 / 6, 0.03);
  NotationSet.EngraverSpacing = 1;
  w->RedrawScreen();
  w->RenderBackBuffer();
  const double spaced = static_cast<double>(xOf(74) - xOf(72)) / (xOf(76) - xOf(72));
  EXPECT_LT(spaced, even - 0.1);
  EXPECT_GT(xOf(74) - xOf(72), w->NoteCharWidth) << "the notes keep a head's room";
  Save("micro_spacing_on");
  NotationSet.EngraverSpacing = 0;
}

// Golden images: fixture songs at 120 and 480 ticks a quarter, painted by the
// window at a fixed size in the three modes (notation with engraver spacing
// off and on). A pixel differs when its grey level is more than 64 apart; at
// most 0.5 % of the pixels may differ. scripts/remake_notation_goldens writes
// the images again (VXW_REMAKE_GOLDENS=1); they are reviewed before a commit.
TEST_F(StaffWindowTest, ScrollAheadDrawsTheNextPageOnTheLeftBeforeTheFlip) {
  // Page 1 (bars 1-2) low C quarters, page 2 (bars 3-4) high ones with ledger lines.
  for (int i = 0; i < 16; ++i) Note(i * 120, i < 8 ? 60 : 84, 110, 110);
  Song.TimeVars->EndTick = 16 * 120;
  NotationSet.ScrollAheadEnabled = 1;
  NotationSet.ScrollAheadTriggerAt = 70;
  NotationSet.ScrollAheadAmount = 50;
  Open();
  Song.Switches->NotifyDelayMs = 0;
  Song.Switches->ClockRunning = true;
  Song.Switches->EngineActive = true;
  auto at = [&](int32_t tick) {
    Song.TimeVars->CurrentTick = tick;
    window->UpdateLocation();
    return window->BackBuffer().copy();
  };
  const QImage half = at(480);  // the marker at half the music width: not yet
  EXPECT_FALSE(window->ScrollAheadOccurred);
  // The clock runs but the engine is suspended: nothing is drawn ahead.
  Song.Switches->EngineActive = false;
  at(740);
  EXPECT_FALSE(window->ScrollAheadOccurred);
  Song.Switches->EngineActive = true;
  const QImage ahead = at(740);
  EXPECT_TRUE(window->ScrollAheadOccurred);
  EXPECT_EQ(window->FirstQNoteTime, 0);  // still following page 1
  EXPECT_EQ(window->HorzScrollBar->value(), window->HPos);
  const int seam = window->ScrollAheadSeamX;
  const int top = window->HeaderH;
  EXPECT_GT(seam, window->SignatureWidth);
  EXPECT_LT(seam, window->WClient);
  auto differs = [&](const QImage& a, const QImage& b, int x0, int x1) {
    int n = 0;
    for (int y = top; y < a.height(); ++y)
      for (int x = x0; x < x1; ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
  };
  EXPECT_GT(differs(half, ahead, window->SignatureWidth, seam - 1), 20);  // the next page's notes
  EXPECT_EQ(differs(half, ahead, seam + 1, window->WClient), 0);        // the current page's end
  bool grey = false;
  for (int y = top; y < ahead.height(); ++y) grey |= QColor(ahead.pixel(seam, y)) == QColor(192, 192, 192);
  EXPECT_TRUE(grey);
  Save("scroll_ahead");
  // Once a page: a later position draws nothing ahead again.
  at(800);
  EXPECT_EQ(window->FirstQNoteTime, 0);
  // The flip shows the page that was drawn ahead.
  const QImage flipped = at(960);
  EXPECT_EQ(window->FirstQNoteTime, 960);
  EXPECT_FALSE(window->ScrollAheadOccurred);
  EXPECT_EQ(differs(ahead, flipped, 0, seam - 1), 0);
  Song.Switches->ClockRunning = false;
  NotationSet.ScrollAheadEnabled = 0;
}

TEST_F(StaffWindowTest, ScrollAheadInALongBarDrawsTheNextBar) {
  // 6/4 with no bars per line: while playing a page shows four quarters but
  // is followed for its whole bar, so the page drawn ahead is the next bar.
  MeterHead->Numerator = 6;
  for (int i = 0; i < 24; ++i) Note(i * 120, (i / 6) % 2 ? 84 : 60, 110, 110);
  Song.TimeVars->EndTick = 24 * 120;
  NotationSet.OptionsBarsPerLine = 0;
  NotationSet.ScrollAheadEnabled = 1;
  NotationSet.ScrollAheadTriggerAt = 70;
  NotationSet.ScrollAheadAmount = 50;
  Open();
  Song.Switches->NotifyDelayMs = 0;
  Song.Switches->ClockRunning = true;
  Song.Switches->EngineActive = true;
  auto at = [&](int32_t tick) {
    Song.TimeVars->CurrentTick = tick;
    window->UpdateLocation();
    return window->BackBuffer().copy();
  };
  at(1500);  // flips to bar 3
  ASSERT_EQ(window->FirstQNoteTime, 1440);
  ASSERT_EQ(window->TicksPerScreen, 480);
  const QImage before = at(1640);
  ASSERT_FALSE(window->ScrollAheadOccurred);
  // The trigger is 70 % of the bar (504 ticks), not of the four quarters shown.
  at(1840);
  ASSERT_FALSE(window->ScrollAheadOccurred);
  const QImage ahead = at(1950);
  ASSERT_TRUE(window->ScrollAheadOccurred);
  EXPECT_EQ(window->FirstQNoteTime, 1440);
  int changed = 0;
  for (int y = window->HeaderH; y < ahead.height(); ++y)
    for (int x = window->SignatureWidth; x < window->ScrollAheadSeamX - 1; ++x) changed += before.pixel(x, y) != ahead.pixel(x, y);
  EXPECT_GT(changed, 20) << "bar 4's high notes stand on the left";
  // A full repaint shows the current page again; the next position update
  // draws the part ahead anew.
  window->RedrawScreen();
  window->RenderBackBuffer();
  EXPECT_FALSE(window->ScrollAheadOccurred);
  const QImage redrawn = at(1960);
  EXPECT_TRUE(window->ScrollAheadOccurred);
  EXPECT_EQ(window->FirstQNoteTime, 1440);
  int lost = 0;
  for (int y = window->HeaderH; y < ahead.height(); ++y)
    for (int x = window->SignatureWidth; x < window->ScrollAheadSeamX - 1; ++x) lost += redrawn.pixel(x, y) != ahead.pixel(x, y);
  EXPECT_EQ(lost, 0);
  Song.Switches->ClockRunning = false;
  NotationSet.ScrollAheadEnabled = 0;
  NotationSet.OptionsBarsPerLine = 2;
}

TEST_F(StaffWindowTest, GoldenImagesOfFixtureSongs) {
  struct Fixture {
    const char* name;
    void (*build)(StaffWindowTest& t, int32_t q);
  };
  static const Fixture fixtures[] = {
      {"scale_lyrics",
       [](StaffWindowTest& t, int32_t q) {
         const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
         const char* words[] = {"do", "re", "mi", "fa", "sol", "la", "ti", "do"};
         for (int i = 0; i < 8; ++i) {
           t.Note(i * q, scale[i], q - 1);
           std::string w = words[i];
           t.Lyric(i * q, AddPoolText(w));
         }
       }},
      {"chords_ties_triplets",
       [](StaffWindowTest& t, int32_t q) {
         for (int n : {60, 64, 67}) t.Note(0, n, 2 * q);      // C major, a half note
         for (int n : {62, 66, 69}) t.Note(2 * q, n, q);      // D major with F sharp
         t.Note(3 * q, 70, 2 * q);                           // B flat tied over the bar line
         t.Controller(4 * q + q, kTrebleResolutionController, 3);
         for (int i = 0; i < 3; ++i) t.Note(5 * q + i * q / 3, 72 + 2 * i, q / 3);  // a triplet
         t.Note(7 * q, 48, q);                               // the bass staff, rests before it
         TBarChangeRec rec;
         InitBarChangeRec(rec);
         rec.KeySigChange = -2;                              // B flat major from bar 3
         SetBarChange(3, rec);
         t.Note(8 * q, 70, q);
         t.Note(9 * q, 71, q);                               // B natural in B flat major
       }},
  };
  const bool remake = qEnvironmentVariableIsSet("VXW_REMAKE_GOLDENS");
  const QString dir = QStringLiteral(VX_FIXTURES_DIR) + "/notation";
  QDir().mkpath(dir);
  NotationSet.OptionsBarsPerLine = 3;
  for (const Fixture& f : fixtures)
    for (int32_t ppq : {120, 480}) {
      ResetEventLists();
      ClearBarChanges();
      SetPPQ(ppq);
      f.build(*this, ppq);
      Song.TimeVars->EndTick = 12 * ppq;
      struct Mode {
        const char* name;
        uint8_t mode;
        uint8_t spacing;
      } modes[] = {{"notation", 1, 0}, {"notation_spaced", 1, 1}, {"editable", 2, 0}, {"staffroll", 3, 0}};
      for (const Mode& m : modes) {
        const QString name = QStringLiteral("%1_%2_%3").arg(f.name).arg(ppq).arg(m.name);
        SCOPED_TRACE(name.toStdString());
        NotationSet.EngraverSpacing = m.spacing;
        window.reset(TStaffWindow::Create(1));
        window->resize(1000, 420);
        window->show();
        QApplication::processEvents();
        window->SetToNotationMode(m.mode);
        window->RenderBackBuffer();
        const QImage got = window->BackBuffer().convertToFormat(QImage::Format_RGB32);
        const QString file = dir + "/" + name + ".png";
        if (remake) {
          got.save(file, "PNG");
          continue;
        }
        QImage want(file);
        ASSERT_FALSE(want.isNull()) << "missing " << file.toStdString();
        want = want.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(want.size(), got.size());
        int64_t differing = 0;
        for (int y = 0; y < got.height(); ++y)
          for (int x = 0; x < got.width(); ++x)
            differing += std::abs(qGray(got.pixel(x, y)) - qGray(want.pixel(x, y))) > 64;
        EXPECT_LE(differing * 1000, static_cast<int64_t>(got.width()) * got.height() * 5) << differing << " pixels differ";
      }
    }
  NotationSet.EngraverSpacing = 0;
}

}  // namespace
}  // namespace vx
