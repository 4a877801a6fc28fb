// The event list as a user meets it: the program's own start-up offscreen,
// a two-track MIDI file opened from the File menu, Window > Event List on
// "Multi", rows checked against midicsv's reading of the file, cells typed
// and nudged, a note inserted through the dialogs and a row deleted, each one
// undo level; Undo gives the song back, the recovery song holds the edits,
// and Transmit and Silence are heard on the capture device.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "core/ui/controls_by_tag.h"
#include "settings/sysex_data.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include <QPlainTextEdit>
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/window_handles.h"
#include "editing/undo_history.h"
#include "platform/devices/midi.h"
#include "transport/recorded_takes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/midi/ui/event_list.h"

namespace vx {
namespace {

using TEvent = std::tuple<int, int32_t, int, int, int, int>;  // slot, tick, type, B, C, duration

std::vector<TEvent> Events() {
  std::vector<TEvent> out;
  for (int t = 1; t <= kTrackSlotCount; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      out.emplace_back(t, e->TimeStamp, e->EventType, e->ByteB, e->ByteC, e->EventType == 127 ? 0 : e->Dur);
  return out;
}

// Format 1 at 480 ticks per quarter: a tempo track; track 2 on channel 1
// (notes 60, 64, 67 and volume 100 at 480); track 3 on channel 2 (note 48 for
// a whole bar and a pitch bend at 480).
std::string TwoTrackFile() {
  auto chunk = [](std::vector<uint8_t> body) {
    std::string s = "MTrk";
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<char>(n >> sh));
    s.append(body.begin(), body.end());
    return s;
  };
  std::string f = std::string("MThd\0\0\0\6\0\1\0\3\1\xE0", 14);
  f += chunk({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00});
  f += chunk({0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xB0, 10, 100, 0x00, 0x90, 64, 100, 0x83, 0x60,
              0x80, 64, 0, 0x00, 0x90, 67, 100, 0x83, 0x60, 0x80, 67, 0, 0x00, 0xFF, 0x2F, 0x00});
  f += chunk({0x00, 0x91, 48, 90, 0x83, 0x60, 0xE1, 0x00, 0x50, 0x8B, 0x20, 0x81, 48, 0, 0x00, 0xFF, 0x2F, 0x00});
  return f;
}

// midicsv's channel and text events, merged by time and then track, as
// (tick, status, first byte, second byte); notes are their note-ons.
std::vector<std::tuple<int32_t, int, int, int>> MidicsvEvents(const std::string& path) {
  std::vector<std::tuple<int32_t, int, int, int, int>> rows;  // tick, track, status, b, c
  FILE* p = popen(("midicsv '" + path + "'").c_str(), "r");
  if (!p) return {};
  char buf[512];
  while (fgets(buf, sizeof buf, p)) {
    std::stringstream ss(buf);
    std::string track, tick, kind, a, b, c;
    std::getline(ss, track, ',');
    std::getline(ss, tick, ',');
    std::getline(ss, kind, ',');
    std::getline(ss, a, ',');
    std::getline(ss, b, ',');
    std::getline(ss, c, ',');
    kind.erase(0, kind.find_first_not_of(' '));
    const int tr = std::stoi(track);
    const int32_t t = std::stoi(tick);
    const int ch = a.empty() ? 0 : std::stoi(a);
    if (kind == "Note_on_c" && std::stoi(c) > 0) rows.emplace_back(t, tr, 0x90 | ch, std::stoi(b), std::stoi(c));
    else if (kind == "Control_c") rows.emplace_back(t, tr, 0xB0 | ch, std::stoi(b), std::stoi(c));
    else if (kind == "Pitch_bend_c") rows.emplace_back(t, tr, 0xE0 | ch, std::stoi(b) & 127, std::stoi(b) >> 7);
    else if (kind == "Program_c") rows.emplace_back(t, tr, 0xC0 | ch, std::stoi(b), 0);
  }
  pclose(p);
  std::stable_sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) {
    return std::tie(std::get<0>(x), std::get<1>(x)) < std::tie(std::get<0>(y), std::get<1>(y));
  });
  std::vector<std::tuple<int32_t, int, int, int>> out;
  for (const auto& r : rows) out.emplace_back(std::get<0>(r), std::get<2>(r), std::get<3>(r), std::get<4>(r));
  return out;
}

std::vector<std::vector<uint8_t>> HeardMessages() {
  std::vector<std::vector<uint8_t>> out;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d))
      if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90) out.push_back(r.Bytes);
  return out;
}

class EventListEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
    for (int i = 0; i < 3; ++i) Pump();
  }
  static void TypeIntoCell(TEventList* w, int row, int col, const QString& text) {
    w->DG1->setCurrentCell(row, col);
    Pump();
    w->DG1->editItem(w->DG1->item(row, col));
    Pump();
    auto* editor = w->DG1->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    Key(editor, Qt::Key_Return);
    for (int i = 0; i < 3; ++i) Pump();
  }
  // Every row of the merged sequence, page by page.
  static std::vector<std::tuple<int32_t, int, int, int>> AllRows(TEventList* w) {
    std::vector<std::tuple<int32_t, int, int, int>> out;
    w->FillAtOrdinal(1);
    for (;;) {
      for (int i = 0; i < w->MaxUsed; ++i)
        if (EvPntr e = w->Rows[i].Event) out.emplace_back(e->TimeStamp, e->EventType, e->ByteB, e->ByteC);
      if (w->MaxValid < w->MaxEvents) break;
      w->FillAtOrdinal(w->FirstOrdinal() + w->MaxEvents);
    }
    w->FillAtOrdinal(1);
    return out;
  }
  static int RowOf(TEventList* w, int status, int pitch) {
    for (int i = 0; i < w->MaxValid; ++i)
      if (w->Rows[i].Event->EventType == status && w->Rows[i].Event->ByteB == pitch) return i;
    return -1;
  }
};

TEST_F(EventListEndToEnd, MultiRowsEditsUndoRecoveryAndTransmit) {
  const std::string dir = test::MakeTempDir("event_list_e2e");
  const std::string midi = dir + "two.mid";
  test::WriteFileBytes(midi, TwoTrackFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  const std::vector<TEvent> opened = Events();

  Trigger(form->MenuEventList);
  auto* w = form->findChild<TEventList*>();
  ASSERT_NE(w, nullptr);
  w->TrackNameCombo->setCurrentIndex(0);
  emit w->TrackNameCombo->activated(0);  // "Multi"
  Pump();
  EXPECT_EQ(w->NumSelected, kSongTrackCount);
  EXPECT_EQ(w->windowTitle().toStdString(), PS(700));
  w->parentWidget()->resize(900, 420);
  Pump();
  ASSERT_GE(w->MaxEvents, 7);
  const auto expected = MidicsvEvents(midi);
  ASSERT_EQ(expected.size(), 6u);
  EXPECT_EQ(AllRows(w), expected);
  // The end row follows the last event.
  ASSERT_EQ(w->MaxValid, 6);
  EXPECT_EQ(w->DG1->item(6, 4)->text().toStdString(), PS(1686));
  test::SaveScreenshot(w, "event_list");

  const uint8_t level0 = GetCurrentUndoLevel();
  // A typed velocity.
  w->ShowPage();
  const int r64 = RowOf(w, 0x90, 64);
  ASSERT_GE(r64, 0);
  TypeIntoCell(w, r64, 6, "90");
  EXPECT_EQ(w->Rows[r64].Event->ByteC, 90);
  EXPECT_EQ(GetCurrentUndoLevel(), level0 + 1);
  // A time past the next event: the row moves after the events at 480.
  const int r60 = RowOf(w, 0x90, 60);
  TypeIntoCell(w, r60, 2, "1:2:240");
  int r60now = RowOf(w, 0x90, 60);
  ASSERT_GE(r60now, 0);
  EXPECT_EQ(w->Rows[r60now].Event->TimeStamp, 720);
  w->FillAtOrdinal(1);
  w->ShowPage();
  r60now = RowOf(w, 0x90, 60);
  EXPECT_EQ(w->Rows[r60now - 1].Event->TimeStamp, 480);
  EXPECT_EQ(GetCurrentUndoLevel(), level0 + 2);
  // Keypad + on a channel.
  const int rcc = RowOf(w, 0xB0, 10);
  w->DG1->setCurrentCell(rcc, 3);
  Pump();
  Key(w->DG1, Qt::Key_Plus, Qt::KeypadModifier, "+");
  EXPECT_EQ(w->Rows[rcc].Event->EventType, 0xB1);
  EXPECT_EQ(GetCurrentUndoLevel(), level0 + 3);
  // F1 on the grid or a button answers as the program's other Help buttons do.
  for (QWidget* target : {static_cast<QWidget*>(w->DG1), static_cast<QWidget*>(w->PB3)}) {
    const size_t shown = boxes.size();
    AnswerBox(QMessageBox::Ok);
    Key(target, Qt::Key_F1);
    ASSERT_EQ(boxes.size(), shown + 1);
    EXPECT_NE(boxes.back().find("No help"), std::string::npos);
  }
  // Insert a note through the event-kind chooser and the note dialog.
  w->DG1->setCurrentCell(0, 1);
  Pump();
  answers.push_back([](QDialog* d) { d->accept(); });  // "Note"
  answers.push_back([](QDialog* d) { d->accept(); });  // the note as proposed
  w->PB1->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(Events().size(), opened.size() + 1);
  EXPECT_EQ(GetCurrentUndoLevel(), level0 + 4);
  // Delete a row.
  w->FillAtOrdinal(1);
  w->ShowPage();
  const int rbend = RowOf(w, 0xE1, 0);
  ASSERT_GE(rbend, 0);
  w->DG1->setCurrentCell(rbend, 1);
  Pump();
  w->PB2->click();
  Pump();
  EXPECT_EQ(Events().size(), opened.size());
  EXPECT_EQ(GetCurrentUndoLevel(), level0 + 5);
  const std::vector<TEvent> edited = Events();
  const std::string recovery = dir + "recover.SEQ";
  std::filesystem::copy_file(RecoverySongPath(), recovery);

  // Transmit a note: its note-on is heard, and after Silence its velocity-0 copy.
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  w->FillAtOrdinal(1);
  w->ShowPage();
  const int r48 = RowOf(w, 0x91, 48);
  w->DG1->setCurrentCell(r48, 1);
  Pump();
  w->PB4->click();
  Pump();
  EXPECT_TRUE(w->NoteOn);
  w->PB5->click();
  Pump();
  const auto heard = HeardMessages();
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard[heard.size() - 2], (std::vector<uint8_t>{0x91, 48, 90}));
  EXPECT_EQ(heard.back(), (std::vector<uint8_t>{0x91, 48, 0}));

  // A position update moves the selection to the first event at or after it.
  Song.TimeVars->CurrentTick = 960;
  SendMessage(MainWindowHandle, WM_USER + 4, 0, 0);
  for (int i = 0; i < 3; ++i) Pump();
  ASSERT_NE(w->SelectedEvent(), nullptr);
  EXPECT_EQ(w->SelectedEvent()->TimeStamp, 960);

  // Five undos give the song back event for event; the list follows.
  for (int i = 0; i < 5; ++i) Trigger(form->MenuUndo);
  EXPECT_EQ(Events(), opened);
  EXPECT_EQ(AllRows(w), expected);

  // The recovery song reads back as the edited song (the undone song is not saved).
  if (Song.SongModified) AnswerBox(QMessageBox::No);
  AnswerFile(recovery);
  Trigger(form->MenuOpen);
  EXPECT_EQ(Events(), edited);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(EventListEndToEnd, SysexTypedAsHexEditedInItsDialogAndTransmitted) {
  const std::string dir = test::MakeTempDir("event_list_sysex");
  const std::string midi = dir + "two.mid";
  test::WriteFileBytes(midi, TwoTrackFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  EvPntr sx = InsertEvent(1, kSysexEventType, 0, 0, 10, 0, false);
  ASSERT_NE(sx, nullptr);
  ASSERT_TRUE(SetEventPayload(sx, NewSysexPayload({0xF0, 0x41, 0xF7})));
  Song.TrackVars->Port[1] = 1;
  Trigger(form->MenuEventList);
  auto* w = form->findChild<TEventList*>();
  ASSERT_NE(w, nullptr);
  w->TrackNameCombo->setCurrentIndex(0);
  emit w->TrackNameCombo->activated(0);
  Pump();
  auto row = [&] {
    for (int i = 0; i < w->MaxValid; ++i)
      if (w->Rows[i].Event && w->Rows[i].Event->EventType == kSysexEventType) return i;
    return -1;
  };
  ASSERT_GE(row(), 0);
  // The song's sysex event (undo rebuilds the lists, so it is looked up each time).
  auto bytes = [] {
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
      if (e->EventType == kSysexEventType) return SysexEventBytes(e);
    return std::vector<uint8_t>{};
  };

  // Typed hex text replaces the bytes, undoably; bad text changes nothing.
  TypeIntoCell(w, row(), 5, "F0 43 10 4C F7");
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{0xF0, 0x43, 0x10, 0x4C, 0xF7}));
  AnswerBox(QMessageBox::Ok);
  TypeIntoCell(w, row(), 5, "F0 4G F7");
  EXPECT_EQ(boxes.back(), "Invalid Sysex Data");
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{0xF0, 0x43, 0x10, 0x4C, 0xF7}));
  Trigger(form->MenuUndo);
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{0xF0, 0x41, 0xF7}));
  ASSERT_GE(row(), 0);

  // Transmit sends the bytes on the track's port.
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  w->DG1->setCurrentCell(row(), 1);
  Pump();
  w->PB4->click();
  Pump();
  bool heard = false;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d))
      if (r.Bytes == std::vector<uint8_t>{0xF0, 0x41, 0xF7}) heard = true;
  EXPECT_TRUE(heard);

  // Change opens the sysex event dialog: a refused time then Cancel leaves
  // the event as it was; valid text and time with OK replace its bytes.
  w->DG1->setCurrentCell(row(), 1);
  Pump();
  answers.push_back([this](QDialog* d) {
    auto* memo = d->findChild<QPlainTextEdit*>("EditID103");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->toPlainText().trimmed(), "F0 41 F7");
    memo->setPlainText("F0 7E F7");
    if (auto* bar = qobject_cast<QLineEdit*>(FindComponentByTag(d, 205))) bar->setText("x");
    answers.push_front([](QDialog* box) { Press(box, QMessageBox::Ok); });
    d->accept();
    d->reject();
  });
  w->PB3->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{0xF0, 0x41, 0xF7}));
  EXPECT_EQ(w->Rows[row()].Event->TimeStamp, 10);
  w->DG1->setCurrentCell(row(), 1);
  Pump();
  answers.push_back([](QDialog* d) {
    auto* memo = d->findChild<QPlainTextEdit*>("EditID103");
    memo->setPlainText("F0 7E 7F F7");
    d->accept();
  });
  w->PB3->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{0xF0, 0x7E, 0x7F, 0xF7}));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// A note taken out of its place, by Del or by a typed time that moves it
// past its neighbours, is silenced on the capture device: its velocity-0
// copy goes out; a deleted controller sends nothing.
TEST_F(EventListEndToEnd, ANoteTakenOutOfItsPlaceIsSilenced) {
  const std::string dir = test::MakeTempDir("event_list_silence");
  const std::string midi = dir + "two.mid";
  test::WriteFileBytes(midi, TwoTrackFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  Trigger(form->MenuEventList);
  auto* w = form->findChild<TEventList*>();
  ASSERT_NE(w, nullptr);
  w->TrackNameCombo->setCurrentIndex(0);
  emit w->TrackNameCombo->activated(0);  // "Multi"
  Pump();
  w->parentWidget()->resize(900, 420);
  Pump();
  const struct {
    const char* What;
    int Status, Pitch;
    bool Delete;  // else a typed time past the next event
    std::vector<std::vector<uint8_t>> Heard;
  } cases[] = {
      {"Del on a note", 0x90, 64, true, {{0x90, 64, 0}}},
      {"Del on a controller", 0xB0, 10, true, {}},
      {"a note re-timed", 0x90, 60, false, {{0x90, 60, 0}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.What);
    w->FillAtOrdinal(1);
    w->ShowPage();
    const int row = RowOf(w, k.Status, k.Pitch);
    ASSERT_GE(row, 0);
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
    const size_t before = Events().size();
    if (k.Delete) {
      w->DG1->setCurrentCell(row, 1);
      Pump();
      w->PB2->click();
      Pump();
      EXPECT_EQ(Events().size(), before - 1);
    } else {
      TypeIntoCell(w, row, 2, "2:1:0");
      EXPECT_EQ(Events().size(), before);
    }
    EXPECT_EQ(HeardMessages(), k.Heard);
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}


// With the list active, the note-name cell of a note takes only F of the
// one-key commands (so F#4 can be typed); any other cell gives them back.
TEST_F(EventListEndToEnd, TheNoteNameCellTakesOnlyFastForwardsKey) {
  const std::string dir = test::MakeTempDir("event_list_hotkeys");
  const std::string midi = dir + "two.mid";
  test::WriteFileBytes(midi, TwoTrackFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  Trigger(form->MenuEventList);
  auto* w = form->findChild<TEventList*>();
  ASSERT_NE(w, nullptr);
  w->TrackNameCombo->setCurrentIndex(0);
  emit w->TrackNameCombo->activated(0);  // "Multi"
  Pump();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
  ASSERT_NE(sub, nullptr);
  form->ClientArea->setActiveSubWindow(sub);
  w->DG1->setFocus();
  for (int i = 0; i < 5; ++i) Pump();
  QAction* fastFwd = form->findChild<QAction*>("MenuFastFwd");
  QAction* space = form->findChild<QAction*>("MenuSpace");
  ASSERT_NE(fastFwd, nullptr);
  ASSERT_NE(space, nullptr);
  const QKeySequence f = fastFwd->shortcut(), bar = space->shortcut();
  ASSERT_FALSE(f.isEmpty());
  const struct {
    const char* What;
    int Status, Pitch, Col;
    bool FTaken;
  } cases[] = {
      {"a note's name", 0x90, 64, 5, true},
      {"a note's velocity", 0x90, 64, 6, false},
      {"a controller's number", 0xB0, 10, 5, false},
      {"another note's name", 0x90, 67, 5, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.What);
    const int row = RowOf(w, k.Status, k.Pitch);
    ASSERT_GE(row, 0);
    w->DG1->setCurrentCell(row, k.Col);
    for (int i = 0; i < 3; ++i) Pump();
    EXPECT_EQ(fastFwd->shortcut().isEmpty(), k.FTaken);
    EXPECT_EQ(space->shortcut(), bar) << "the other one-key commands stay";
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Leaving the list for another window silences a transmitted note, closes an
// open cell editor keeping its text, and gives the one-key commands back;
// while the song comments window takes the typing they stay taken.
TEST_F(EventListEndToEnd, LeavingTheWindowSilencesClosesTheEditorAndGivesTheKeysBack) {
  const std::string dir = test::MakeTempDir("event_list_leave");
  test::WriteFileBytes(dir + "two.mid", TwoTrackFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(dir + "two.mid");
  Trigger(form->MenuOpen);
  form->resize(1600, 1000);  // room for the list where it opens
  Pump();
  Trigger(form->MenuEventList);
  auto* w = form->findChild<TEventList*>();
  ASSERT_NE(w, nullptr);
  emit w->TrackNameCombo->activated(0);  // "Multi"
  Pump();
  QAction* play = form->findChild<QAction*>("MenuSpace");
  ASSERT_NE(play, nullptr);
  const QKeySequence key = play->shortcut();
  ASSERT_FALSE(key.isEmpty());
  QMdiSubWindow *list = nullptr, *comments = nullptr, *other = nullptr;
  for (QMdiSubWindow* sub : form->ClientArea->subWindowList()) {
    if (sub->widget() == w) list = sub;
    else if (sub->widget() && sub->widget()->inherits("vx::TCommentWindow")) comments = sub;
    else if (!other && sub->widget()) other = sub;
  }
  ASSERT_NE(list, nullptr);
  ASSERT_NE(comments, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(list->pos(), QPoint(10, 0)) << "a new list opens at the top left";
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  const auto activate = [this](QMdiSubWindow* sub) {
    sub->show();
    form->ClientArea->setActiveSubWindow(sub);
    sub->widget()->setFocus();
    for (int i = 0; i < 5; ++i) Pump();
  };
  const int r64 = RowOf(w, 0x90, 64);
  ASSERT_GE(r64, 0);
  const auto typing = [&] {
    activate(list);
    w->DG1->setFocus();
    w->DG1->setCurrentCell(r64, 6);
    Pump();
    Key(w->DG1, Qt::Key_Return);
    return play->shortcut().isEmpty();
  };
  ASSERT_TRUE(typing()) << "Enter on the velocity takes the one-key commands";
  activate(comments);
  EXPECT_TRUE(play->shortcut().isEmpty()) << "typing goes on in the song comments";

  // A transmitted note and an open editor, then another window.
  ASSERT_TRUE(typing());
  w->PB4->click();
  for (int i = 0; i < 3; ++i) Pump();
  ASSERT_TRUE(w->NoteOn);
  w->DG1->setFocus();
  w->DG1->setCurrentCell(r64, 6);
  w->DG1->editItem(w->DG1->item(r64, 6));
  Pump();
  auto* editor = w->DG1->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("77");
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  activate(other);
  EXPECT_EQ(play->shortcut(), key) << "given back on leaving for " << other->windowTitle().toStdString();
  EXPECT_FALSE(w->NoteOn);
  const auto heard = HeardMessages();
  ASSERT_FALSE(heard.empty()) << "the sounding note is switched off";
  EXPECT_EQ(heard.back(), (std::vector<uint8_t>{0x90, 64, 0}));
  EXPECT_EQ(w->DG1->indexWidget(w->DG1->model()->index(r64, 6)), nullptr) << "the cell editor is closed";
  EXPECT_EQ(w->Rows[r64].Event->ByteC, 77) << "keeping what was typed";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
