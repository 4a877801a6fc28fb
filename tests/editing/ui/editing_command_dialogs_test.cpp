// The dialogs of the editing commands as a user fills them: the key change's
// directions, the From/Thru dialog's checks and placement, the marker
// dialog's name and time limits, Swap Tracks with itself, and Merge Tracks.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <functional>
#include <memory>
#include <QScreen>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "platform/language_module.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/ui_services_install.h"
#include "editing/key_change.h"
#include "editing/clipboard_options.h"
#include "editing/ui/key_merge_dialogs.h"
#include "editing/ui/range_command_dialogs.h"
#include "editing/ui/marker_range_dialogs.h"
#include "editing/ui/track_dialogs.h"
#include "editing/ui/tempo_dialogs.h"
#include "core/message_catalogue.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

// Runs the editing dialogs with no user present and checks the song data, the globals and the
// message boxes that result. A hook set in SetUp receives a modal window as it opens and queues a
// handler that fires inside that window's own event loop. Message boxes are recorded in boxes and
// answered with boxAnswer, while other dialogs are handed to fill, so a test sets both before it
// calls the entry function. A box raised by an accept within fill goes through the same hook, so
// fill carries on once that box has closed.
class EditingDialogsTest : public test::EditingTest {
 protected:
  // The expected ticks rest on the values set here: at 480 PPQ a 4/4 bar is 1920 ticks, and with a
  // bar offset of 0 bar 3 begins at 2 * 1920 = 3840.
  void SetUp() override {
    EditingTest::SetUp();
    Song.TempoVars->PPQ = 480;
    BarNumberOffset = 0;
    ShowSMPTE = false;
    InstallUiServices();  // error boxes as the program shows them
    // Each dialog gets the next answer; boxes are recorded and answered.
    SetModalHook([this](QDialog* d) {
      // The handler runs later and calls code that can delete the dialog, so it keeps a QPointer,
      // which turns null on deletion, and tests it again after fill.
      QPointer<QDialog> guard(d);
      // A zero delay posts the work to the event loop, so it runs only once the modal loop is
      // going. Passing d as the context drops the call if the dialog is destroyed first.
      QTimer::singleShot(0, d, [this, guard] {
        if (!guard) return;
        if (qobject_cast<TMsgBoxDlg*>(guard.data()) || qobject_cast<QMessageBox*>(guard.data())) {
          boxes.push_back(test::BoxText(guard).toStdString());
          // A caption can carry a mnemonic ampersand, so "&Yes" has to be stripped before it
          // equals "Yes". Hidden buttons are passed over because a user couldn't press them.
          for (QAbstractButton* b : guard->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text().remove('&') == boxAnswer) {
              b->click();
              return;
            }
          // No visible button bears the wanted caption, so the box is dismissed. Left open, it
          // would keep its modal loop running and the test would never return.
          guard->reject();
          return;
        }
        ++dialogs;
        if (fill) fill(guard);
        if (guard && guard->isVisible()) guard->reject();  // refused: the user cancels
      });
    });
  }
  void TearDown() override {
    // The hook captures this, so it has to go before the fixture does, or the next modal dialog
    // would call into a destroyed object.
    SetModalHook({});
    EditingTest::TearDown();
  }
  std::function<void(QDialog*)> fill;
  std::vector<std::string> boxes;
  QString boxAnswer = "Yes";
  int dialogs = 0;
};

TEST_F(EditingDialogsTest, KeyChangeAsksTheDirectionAndTransposesThatWay) {
  // Key 0 to 1 is seven semitones up (60 to 67) or five down (60 to 55), and the answer picks
  // which. From 5 to -7 is twelve fifths, which leads back to the same pitch class, so no question
  // comes and the note stays. Cancel still changes the key but leaves the notes alone.
  struct Case {
    int8_t from, to;
    const char* answer;
    int pitch;  // of the note 60 afterwards
    bool asked;
  } cases[] = {{0, 1, "Yes", 67, true},  {0, 1, "No", 55, true},   {1, 0, "Yes", 60 - 7 + 0, true},
               {5, -7, "Yes", 60, false}, {0, 1, "Cancel", 60, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " " + c.answer);
    ResetEventLists();
    Add(1, 0, 0x90, 60);
    RecountAllTrackEvents();
    SongKeySig = c.from;
    KeyChangeOpts.KeyChangeTransposeMode = 1;
    boxes.clear();
    boxAnswer = c.answer;
    // Read before the dialog runs, because earlier cases may have left levels on the history and
    // only the difference says what this case added.
    const int levels = UndoVars.UndoHistory->Head;
    fill = [c](QDialog* d) {
      auto* k = qobject_cast<TKEY*>(d);
      // The combo's entries start at key -7, so -7 is index 0, 0 is index 7 and 1 is index 8.
      k->ComboBoxID105->setCurrentIndex(c.to + 7);
      k->accept();
    };
    RunKeySignatureDialog();
    EXPECT_EQ(SongKeySig, c.to);
    EXPECT_EQ(Song.TrackEventHeads[1]->ByteB, c.pitch);
    EXPECT_EQ(boxes.size(), c.asked ? 1u : 0u);
    // An undo level is expected only where the note moved; a key change without transposition adds
    // none.
    EXPECT_EQ(UndoVars.UndoHistory->Head - levels, c.pitch != 60 ? 1 : 0);
  }
}

TEST_F(EditingDialogsTest, FromThruRefusesThruBeforeFromAndStaysOnTheScreen) {
  FromValue = 0;
  ThruValue = 1919;
  fill = [](QDialog* d) {
    auto set = [d](int tag, int v) { qobject_cast<QLineEdit*>(FindComponentByTag(d, tag))->setText(QString::number(v)); };
    set(205, 3), set(207, 1), set(209, 0);
    set(211, 2), set(213, 1), set(215, 0);
    // Bar 3 against bar 2 is refused. The hook answers the resulting box before accept returns, so
    // the checks that follow see the dialog after the refusal.
    d->accept();
    EXPECT_TRUE(d->isVisible()) << "Thru before From keeps the dialog open";
    const QRect screen = QApplication::primaryScreen()->geometry();
    // On a screen whose bottom is 1079, for example, the two bounds let the dialog's lower edge
    // lie from 1065 to 1071.
    EXPECT_LE(d->geometry().bottom(), screen.bottom() - 8) << "inside the screen, about 10 pixels above its bottom";
    EXPECT_GE(d->geometry().bottom(), screen.bottom() - 14) << "it sits at the bottom, under the mouse";
    set(211, 4);
    d->accept();
  };
  // This has to come before the run, since the dialog takes its place from the pointer when it
  // opens.
  QCursor::setPos(QApplication::primaryScreen()->geometry().bottomLeft());
  EXPECT_TRUE(RunFromThruDialog());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Thru can't be less than From."), std::string::npos);
  // From 3:1:0 lies two whole bars in, at 3840, and the corrected Thru 4:1:0 three bars in, at
  // 5760.
  EXPECT_EQ(FromValue, 2 * 1920);
  EXPECT_EQ(ThruValue, 3 * 1920);
}

TEST_F(EditingDialogsTest, MarkerDialogCutsTheNameAndReadsTheTimeWithTheBarOffset) {
  BarNumberOffset = 1;
  TMarkerRec marker{};
  marker.Tick = 960;
  fill = [](QDialog* d) {
    auto* f = qobject_cast<TAddMarkerForm*>(d);
    f->NameEdit->setText(QString(40, 'x'));
    auto set = [d](int tag, int v) { qobject_cast<QLineEdit*>(FindComponentByTag(d, tag))->setText(QString::number(v)); };
    set(205, 2), set(207, 1), set(209, 0);  // bar 2 shown is the song's first bar
    f->accept();
  };
  ASSERT_TRUE(RunInsertMarkerDialog(marker));
  EXPECT_EQ(std::string(marker.Name), std::string(31, 'x'));
  // Ignoring the offset would give 1920 here, and failing to store the time would leave the 960
  // set above.
  EXPECT_EQ(marker.Tick, 0);

  // A bad time keeps the marker's time; the name is still taken.
  fill = [](QDialog* d) {
    auto* f = qobject_cast<TAddMarkerForm*>(d);
    f->NameEdit->setText("Verse");
    // A 4/4 bar has no beat 9. Unlike the From/Thru dialog, this one still closes as accepted
    // after the box, so the run returns true.
    qobject_cast<QLineEdit*>(FindComponentByTag(d, 207))->setText("9");
    f->accept();
  };
  // A value other than the 0 of the first run, so a stale or zeroed time can't pass for a kept
  // one.
  marker.Tick = 480;
  boxAnswer = "OK";
  ASSERT_TRUE(RunInsertMarkerDialog(marker));
  EXPECT_EQ(std::string(marker.Name), "Verse");
  EXPECT_EQ(marker.Tick, 480);
}

TEST_F(EditingDialogsTest, SwapWithItselfIsRefusedAndTheDialogStays) {
  // The two tracks hold different pitches, 62 and 65, so the exchange can be read from the first
  // event of each track.
  Add(2, 0, 0x90, 62);
  Add(5, 0, 0x90, 65);
  RecountAllTrackEvents();
  fill = [](QDialog* d) {
    auto* f = qobject_cast<TSwapTracksForm*>(d);
    f->Edit1->setText("5");
    f->Edit2->setText("5");
    f->accept();
    EXPECT_TRUE(f->isVisible());
    // Only the second field is retyped, so the swap succeeds only if the refusal left the 5 in the
    // first.
    f->Edit2->setText("2");
    f->accept();
  };
  boxAnswer = "OK";
  ASSERT_TRUE(RunSwapTracksDialog());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Can't swap a track with itself"), std::string::npos);
  EXPECT_EQ(Song.TrackEventHeads[2]->ByteB, 65);
  EXPECT_EQ(Song.TrackEventHeads[5]->ByteB, 62);
}

TEST_F(EditingDialogsTest, MergeTracksNeedsABlankDestination) {
  Add(1, 0, 0x90, 60);
  Add(2, 100, 0x90, 62);
  Add(3, 0, 0x90, 64);
  RecountAllTrackEvents();
  fill = [](QDialog* d) {
    auto* f = qobject_cast<TMergeTracks*>(d);
    f->MemoID101->setText("1-2");
    f->MemoID103->setText("3");
    f->accept();
    EXPECT_TRUE(f->isVisible()) << "track 3 holds events";
    f->MemoID103->setText("7");
    f->accept();
  };
  boxAnswer = "OK";
  RunMergeTracksDialog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("blank track"), std::string::npos);
  // Both source notes arrive in tick order, 0 then 100. The Add calls here don't give the trailing
  // 100 and 10; those values come from the fixture.
  EXPECT_EQ(Slot(7), (std::vector<test::Ev>{{0, 0x90, 60, 100, 10}, {100, 0x90, 62, 100, 10}}));
}

// A language module re-captions the key, merge and swap dialogs from their
// message numbers; without one they keep their own English.
TEST_F(EditingDialogsTest, KeyMergeAndSwapDialogsTakeTranslatedCaptions) {
  // Each row ties a message number to the control that shows it and to its English caption,
  // ampersands included. The same rows serve both passes of the loop below.
  const struct {
    int id;
    const char* control;  // nullptr: the window title
    const char* english;
  } key[] = {{191, nullptr, "Key Signature"},
             {718, "Key", "&Key:"},
             {5185, "RadioButton1", "No Transpose"},
             {5188, "RadioButton4", "Transpose All (MIDI and Audio)"},
             {5193, "Label1", "Exclude tracks:"},
             {5189, "Label2", "(example: 1,2-4,5)"},
             {5190, "CheckBox1", "Exclude tracks with \"drums\" in the name"}},
    merge[] = {{196, nullptr, "Merge Tracks"},
               {197, "MergeTrack", "&Merge Track #s"},
               {198, "WithTrack", "&With Track #"},
               {199, "ToTrack", "&To Track #"},
               {4073, "CheckBox1", "Allow Insert + Aux F/X"},
               {4074, "CheckBox2", "Allow Master/FX"},
               {4075, "Label1", "(example: 1,2-4,5)"},
               {5205, "CheckBox3", "&Always merge to audio"},
               {5206, "CheckBox4", "Merge audio to mono"}},
    swap[] = {{1746, nullptr, "Swap Tracks"}};
  // A control that is missing, or is neither a button nor a label, yields a marker text that fails
  // the comparison and names the control, instead of a null dereference.
  const auto text = [](QWidget* form, const char* control) -> std::string {
    if (!control) return form->windowTitle().toStdString();
    QWidget* w = form->findChild<QWidget*>(control);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    return "<no " + std::string(control) + ">";
  };
  std::string table;
  // Builds one line per id, such as 718, a tab and <718>. An id used in the tables above must also
  // be listed here to have a translation.
  for (int id : {191, 718, 5185, 5188, 5193, 5189, 5190, 196, 197, 198, 199, 4073, 4074, 4075, 5205, 5206, 1746})
    table += std::to_string(id) + "\t<" + std::to_string(id) + ">\n";
  auto module = TLanguageModule::FromText(table);
  for (bool translated : {false, true}) {
    SCOPED_TRACE(translated ? "translated" : "English");
    LanguageDLL = translated ? module.get() : nullptr;
    TKEY k(nullptr);
    TMergeTracks m(nullptr);
    TSwapTracksForm s(nullptr);
    // The forms take their captions while being constructed, so the module is needed only for the
    // three lines above. Resetting the global at once means a failed check can't leave it pointing
    // at a destroyed module.
    LanguageDLL = nullptr;
    const auto check = [&](QWidget* form, const auto& cases) {
      for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(c.id)));
        const std::string want = translated ? "<" + std::to_string(c.id) + ">" : std::string(c.english);
        EXPECT_EQ(text(form, c.control), want);
      }
    };
    check(&k, key);
    check(&m, merge);
    check(&s, swap);
  }
}

TEST_F(EditingDialogsTest, DragDropTimeWrapsSetsTheDragTimeAndKeepsKindsApart) {
  Add(3, 0, 0x90, 60);
  RecountAllTrackEvents();
  Song.TrackVars->TrackType[3] = 2;  // an audio track holding events
  FromValue = 1920;
  ClipOpts.DragDropMode = 1;
  fill = [](QDialog* d) {
    auto* f = qobject_cast<TDragDropDialog*>(d);
    f->IncOrDecTime(-1);  // below 0 wraps to the last tick
    // -1 is no valid time, so a ValidateTimeControl call that wrote nothing would be noticed.
    int32_t shown = -1;
    f->ValidateTimeControl(shown, false);
    EXPECT_EQ(shown, 16777215);
    f->Button1->click();  // the drag time
    f->ValidateTimeControl(shown, false);
    // The button brings in 1920, the number put in FromValue above, replacing the wrapped time.
    EXPECT_EQ(shown, 1920);
    f->RadioButton4->setChecked(true);
    f->TrNumMemo->setText("3");
    f->accept();
    EXPECT_TRUE(f->isVisible()) << "MIDI is not dropped onto an audio track";
    f->TrNumMemo->setText("4");
    f->accept();
  };
  int32_t time = 0, track = 1;
  ASSERT_TRUE(RunDragDropTimeDialog(49999, time, track));
  EXPECT_EQ(time, 1920);
  EXPECT_EQ(track, 4);
  // The chosen RadioButton4 is stored as mode 4, in place of the 1 set before the run.
  EXPECT_EQ(ClipOpts.DragDropMode, 4);
}

TEST_F(EditingDialogsTest, DuplicateAsksForTheDestination) {
  Add(1, 0, 0x90, 60);
  Add(2, 0, 0x90, 62);
  RecountAllTrackEvents();
  Song.TrackVars->CurrentTrack = 1;
  fill = [](QDialog* d) {
    // Writing to every line edit reaches the destination field without knowing the dialog's class.
    // Track 2 holds a note, so the accept is refused and the hook then cancels, giving the false
    // result below.
    for (QLineEdit* e : d->findChildren<QLineEdit*>()) e->setText("2");
    QMetaObject::invokeMethod(d, "accept");
  };
  boxAnswer = "OK";
  EXPECT_FALSE(RunDuplicateTrack());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Destination must be empty"), std::string::npos);
  fill = [](QDialog* d) {
    for (QLineEdit* e : d->findChildren<QLineEdit*>()) e->setText("9");
    QMetaObject::invokeMethod(d, "accept");
  };
  EXPECT_TRUE(RunDuplicateTrack());
  EXPECT_EQ(Slot(9), Slot(1));
}

// Help on the dialogs laid out with the shared button row answers once with
// the no-help box and leaves the dialog open.
TEST_F(EditingDialogsTest, HelpSaysThereIsNoHelpAndKeepsTheDialogOpen) {
  // Factories rather than finished dialogs, so only one exists at a time and each is destroyed
  // before the next is made.
  const std::pair<const char*, std::function<QDialog*()>> makers[] = {
      {"Copy", [] { return new TCOPY(nullptr); }},
      {"Cut", [] { return new TCUT(nullptr); }},
      {"Slide", [] { return new TSLIDE(nullptr); }},
      {"Recent ranges", [] { return new TRecentFromThruRangeDlg(nullptr); }},
      {"Marker options", [] { return new TMarkerOptionsForm(nullptr); }},
      {"From Thru", [] { return new TFromThruDialog(nullptr); }},
      {"Swap tracks", [] { return new TSwapTracksForm(nullptr); }},
      {"Key", [] { return new TKEY(nullptr); }},
      {"Merge tracks", [] { return new TMergeTracks(nullptr); }},
  };
  boxAnswer = "OK";
  for (const auto& [name, make] : makers) {
    SCOPED_TRACE(name);
    std::unique_ptr<QDialog> d(make());
    // Shown without a modal loop, the dialog doesn't pass through the hook; only the help box
    // does, and click returns once that box is answered.
    d->show();
    auto* help = d->findChild<QPushButton*>(QStringLiteral("HelpButton"));
    ASSERT_NE(help, nullptr);
    boxes.clear();
    help->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "No help is installed with this program.");
    EXPECT_TRUE(d->isVisible());
  }
}

// The hints a user sees on the marker, marker options, range and tempo
// dialogs: each control's hint is its catalogue text.
TEST_F(EditingDialogsTest, MarkerRangeAndTempoDialogsShowTheirHints) {
  struct TControl {
    const char* name;  // object name, or "#tag"
    int id;
    bool plain = false;  // the text as it stands, not wrapped as a hint
  };
  const auto find = [](QWidget* d, const std::string& name) -> QWidget* {
    // "#204" becomes tag 204; other names are looked up as object names, apart from the two
    // buttons reached through members of TMyForm.
    if (name[0] == '#') return FindComponentByTag(d, std::stoi(name.substr(1)));
    if (auto* range = qobject_cast<TMyForm*>(d)) {
      if (name == "StartOfSongButton") return range->StartOfSongButton;
      if (name == "EndOfBarButton") return range->EndOfBarButton;
    }
    return d->findChild<QWidget*>(QString::fromStdString(name));
  };
  TMarkerRec marker{};
  const std::vector<std::pair<QDialog*, std::vector<TControl>>> cases = {
      {new TAddMarkerForm(nullptr, marker), {{"#204", 4546}, {"NameLabel", 4547}}},
      {new TMarkerOptionsForm(nullptr), {{"ShowNumbersCheckBox", 4600}, {"ShowMarkersCheckBox", 4601}}},
      {new TFromThruDialog(nullptr),
       {{"#204", 4437}, {"#210", 4437}, {"#205", 4307}, {"#213", 4311}, {"StartOfSongButton", 1635}, {"EndOfBarButton", 1638}}},
      {new TFromThruDialog(nullptr, true), {{"#204", 4333}, {"#215", 4312}}},
      {new TTEMPOEVENT(nullptr, false, false, true, true),
       {{"TempoStat", 4982}, {"MemoID107", 4982}, {"CheckBox1", 5127}, {"CheckBox2", 5128}, {"CheckBox3", 6135, true}}},
      {new TTEMPOEVENT(nullptr, false, true, false), {{"#204", 4981}, {"#207", 4981}}},
      {new TFILLTEMPO(nullptr), {{"StartValue", 4983}, {"MemoID102", 4983}, {"#204", 4984}, {"#209", 4309}}},
  };
  for (const auto& [dialog, controls] : cases) {
    // Takes over the raw pointer from the table, so the dialog is deleted at the end of its turn
    // and the table's pointer must not be used after that.
    std::unique_ptr<QDialog> d(dialog);
    SCOPED_TRACE(d->objectName().toStdString());
    for (const TControl& c : controls) {
      SCOPED_TRACE(c.name);
      QWidget* w = find(d.get(), c.name);
      ASSERT_NE(w, nullptr);
      // Without this, an empty catalogue text and an empty tooltip would match and the next check
      // would pass for nothing.
      EXPECT_FALSE(PS(c.id).empty());
      EXPECT_EQ(w->toolTip().toStdString(), c.plain ? PS(c.id) : PSHint(c.id));
    }
  }
}

}  // namespace
}  // namespace vx
