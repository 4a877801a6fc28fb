// The entry and selection dialogs driven through their entry functions as a
// user would: typed fields, chosen lines, OK and Cancel, and the boxes that
// refuse bad input.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>

#include "audio/base/audio_module.h"
#include "audioengine/asio_driver.h"
#include "core/message_catalogue.h"
#include "core/dialog_globals.h"
#include "core/song_texts.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "editing/ui/entry_dialogs.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "song/marker_edit.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/song/event_list_fixture.h"
#include "tests/support/error_box_stub.h"
#include "transport/position_displays.h"

namespace vx {
namespace {

using TAct = std::function<void(QDialog*)>;

// Drives the entry dialogs with a queue of scripted steps and checks the returned values, the
// stored song and option state, and the windows that appeared. A modal window takes the front step
// of script when it opens, and that step runs later in the window's own event loop; with no step
// left, the window is cancelled. Message boxes that run modally use up steps too, so the queue
// must follow the order in which windows open. Errors sent to the error box hook only land in
// errorBoxes and take no step. TearDown fails the test if a step is left over or a dialog timed
// out.
class EntryDialogsTest : public test::EventListTest {
 protected:
  void SetUp() override {
    EventListTest::SetUp();
    Song.TempoVars->PPQ = 480;
    Song.TimeVars->CurrentTick = 0;
    BarNumberOffset = 0;
    ShowSMPTE = false;
    FromValue = 0;
    ThruValue = 0;
    ClearMarkers();
    SetMainOptionsDefaults(MainOptions);
    errorBoxes.clear();
    // The lambda captures nothing and can reach errorBoxes only because that list is static. The
    // list therefore outlives each test and is cleared first.
    SetErrorBoxHook([](const std::string& text, const std::string&) { errorBoxes.push_back(text); });
    // The range messages come as message boxes, also after a test before
    // this one installed the program's alert window for them.
    SetShowAlertHandler(nullptr);
    SetModalTimeout(3000);
    // Taken as a baseline so that TearDown compares against it and a timeout in an earlier test
    // doesn't fail this one.
    timeouts_ = ModalTimeoutCount();
    SetModalHook([this](QDialog* d) {
      ++shown;
      // The step is copied and removed as the window opens, not when it runs. A box opened from
      // inside a step therefore finds the next step at the front, not its parent's.
      TAct act = script.empty() ? TAct([](QDialog* x) { x->reject(); }) : script.front();
      if (!script.empty()) script.pop_front();
      QPointer<QDialog> guard(d);
      // Posted so that it runs inside the window's modal loop. The title and text are recorded
      // before the step acts, because the step may close or delete the window.
      QTimer::singleShot(0, d, [this, act, guard] {
        if (!guard) return;
        titles.push_back(guard->windowTitle().toStdString());
        texts.push_back(test::BoxText(guard).toStdString());
        act(guard);
      });
    });
  }
  void TearDown() override {
    // The hook captures this and must be gone before the fixture is destroyed.
    SetModalHook({});
    SetErrorBoxHook(nullptr);
    EXPECT_EQ(ModalTimeoutCount(), timeouts_) << "a dialog was left unanswered";
    EXPECT_TRUE(script.empty()) << "a scripted answer was not used";
    EventListTest::TearDown();
  }

  // The tag must belong to a line edit, since the cast result is used unchecked. QLineEdit cuts
  // text longer than its maximum length, so a field that is too short alters what is stored.
  static void Type(QDialog* d, int tag, const QString& text) {
    qobject_cast<QLineEdit*>(FindComponentByTag(d, tag))->setText(text);
  }
  static TAct TypeAndOK(int tag, QString text) {
    return [tag, text](QDialog* d) {
      Type(d, tag, text);
      d->accept();
    };
  }
  static TAct Reject() {
    return [](QDialog* d) { d->reject(); };
  }
  // Closes a message box, then acts on the dialog of that name still open under it.
  static TAct BoxThen(const char* form, TAct act) {
    // The box was opened from within the owner's accept, which is still on the stack. Closing the
    // box and posting act to the owner lets that accept return first, so a second accept or a
    // reject doesn't run nested inside it. The pointer form is kept, so callers pass string
    // literals.
    return [form, act](QDialog* box) {
      box->reject();
      QDialog* owner = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == form && w->isVisible()) owner = qobject_cast<QDialog*>(w);
      // The owner is matched by object name among visible windows; a null result means the dialog
      // closed when it should have stayed open.
      ASSERT_NE(owner, nullptr);
      QTimer::singleShot(0, owner, [act, owner] { act(owner); });
    };
  }

  static inline std::vector<std::string> errorBoxes;  // boxes of the logic code
  std::deque<TAct> script;
  int shown = 0;
  std::vector<std::string> titles, texts;

 private:
  int timeouts_ = 0;
};

TEST_F(EntryDialogsTest, NumberDialogsTakeTheRangeAndKeepTheirFieldLength) {
  struct Case {
    int digits;
    int maxChars;
  };
  // Asking for 2 digits still gives a field of 4 characters, while 4 and 6 are taken as they are.
  // "-123" needs all 4, so a shorter field would cut it to "-12".
  for (const Case& c : {Case{2, 4}, Case{4, 4}, Case{6, 6}}) {
    int32_t value = 12;
    int maxLength = 0;
    // Starts at true, the opposite of what is expected, so a step that never ran fails the check.
    bool helpShown = true;
    script.push_back([&](QDialog* d) {
      auto* memo = qobject_cast<QLineEdit*>(FindComponentByTag(d, 217));
      maxLength = memo->maxLength();
      EXPECT_EQ(memo->text(), "12");
      helpShown = FindComponentByTag(d, 3)->isVisible();
      memo->setText("-123");
      d->accept();
    });
    EXPECT_TRUE(InputIntegerValue(value, -1000, 1000, c.digits, 49153, "Enter Setting", nullptr));
    EXPECT_EQ(maxLength, c.maxChars);
    EXPECT_FALSE(helpShown);
    EXPECT_EQ(value, -123);
  }
  EXPECT_EQ(titles.back(), "Enter Setting");
}

TEST_F(EntryDialogsTest, ByteOutOfRangeKeepsTheDialogOpenUntilCancel) {
  uint8_t value = 5;
  // 49 is one above the limit of 48. The first step belongs to the dialog and the second to the
  // range box, whose follow-up then cancels the dialog.
  script = {TypeAndOK(217, "49"), BoxThen("INTEGEREDIT", Reject())};  // the range box, then Cancel
  EXPECT_FALSE(InputByteValue(value, 1, 48, 0, 49195, "Destination Track", nullptr));
  EXPECT_EQ(value, 5);
  // The dialog and the range box count once each; returning to the dialog after the box is not a
  // new opening.
  EXPECT_EQ(shown, 2);
  EXPECT_NE(texts[1].find("48"), std::string::npos) << texts[1];

  script = {TypeAndOK(217, "48")};
  EXPECT_TRUE(InputByteValue(value, 1, 48, 0, 49195, "Destination Track", nullptr));
  EXPECT_EQ(value, 48);

  uint16_t word = 0;
  // With a digit count of 0 the field must still take five characters, or 65535 would be cut to
  // 6553.
  script = {TypeAndOK(217, "65535")};
  EXPECT_TRUE(InputWordValue(word, 0, 65535, 0, 0, "Word", nullptr));
  EXPECT_EQ(word, 65535);
}

TEST_F(EntryDialogsTest, StringDialogEditsUpToItsLength) {
  std::string text = "Old name";
  int maxLength = 0;
  script.push_back([&](QDialog* d) {
    auto* memo = qobject_cast<QLineEdit*>(FindComponentByTag(d, 217));
    maxLength = memo->maxLength();
    EXPECT_EQ(memo->text(), "Old name");
    memo->setText("New bank");
    d->accept();
  });
  EXPECT_TRUE(RunStringEditDialog(text, "Bank Name", 25, 49232));
  EXPECT_EQ(text, "New bank");
  EXPECT_EQ(maxLength, 25);
  EXPECT_EQ(titles.back(), "Bank Name");

  script = {[](QDialog* d) {
    Type(d, 217, "thrown away");
    d->reject();
  }};
  // Cancel returns false and leaves the caller's string as the first run set it.
  EXPECT_FALSE(RunStringEditDialog(text, "Bank Name", 25, 49232));
  EXPECT_EQ(text, "New bank");
}

TEST_F(EntryDialogsTest, PortDialogListsAndSelectsByKind) {
  PortVars->InPortCount = 2;
  Ini.InputPortNames[1] = "Keys In";
  Ini.InputPortNames[2] = "Pads In";
  Ini.InputPortNames[3] = "Closed";
  for (int p = 1; p <= 32; ++p) Ini.OutputPortNames[p] = "Out " + std::to_string(p);
  // Audio output names are counted from 0, whereas the MIDI port names above start at index 1.
  AsioDrv.AudioOutputPortNames[0] = "Speakers";
  AudioMod.AudioOutputPortCount.store(1);
  MainOptions.SetBool(MainOpt::OutputPortsAsSubgroups, true);
  struct Case {
    bool input, audio, synthsOnly;
    int8_t port;
    int lines, selectedRow;
    const char* title;
    int checkRow;
    const char* checkLine;
    int pickRow;
    int8_t picked;
  };
  // In the full lists the returned port is the row plus one, so row 2 gives 3. With synthsOnly the
  // MIDI outputs list ports 17 to 32, so port 20 sits on row 3 and row 15 gives 32. For audio the
  // same flag shows the real output names instead of subgroups and shifts nothing. Input labels
  // start again at 1 after sixteen rows: row 18 reads 3, yet row 17 returns port 18.
  const Case cases[] = {
      {false, false, false, 20, 32, 19, "MIDI Output Port", 19, "20: Out 20", 2, 3},
      {false, false, true, 20, 16, 3, "MIDI Output Port", 0, "17: Out 17", 15, 32},
      {true, false, false, 2, 32, 1, "MIDI Input Port", 18, " 3: ", 17, 18},
      {false, true, false, 1, 16, 0, "Audio Output Port", 4, " 5: SubGroup(5)", 0, 1},
      {false, true, true, 1, 16, 0, "Audio Output Port", 0, " 1: Speakers", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + std::to_string(c.port));
    int lines = 0, selected = -1;
    std::string line;
    script.push_back([&](QDialog* d) {
      auto* list = qobject_cast<QListWidget*>(FindComponentByTag(d, 101));
      lines = list->count();
      selected = list->currentRow();
      line = list->item(c.checkRow)->text().toStdString();
      list->setCurrentRow(c.pickRow);
      d->accept();
    });
    int8_t port = c.port;
    EXPECT_TRUE(RunMidiPortDialog(port, c.input, c.audio, c.synthsOnly, 49227, nullptr));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(selected, c.selectedRow);
    EXPECT_EQ(line, c.checkLine);
    EXPECT_EQ(titles.back(), c.title);
    EXPECT_EQ(port, c.picked);
  }
  int8_t port = 7;
  script = {Reject()};
  EXPECT_FALSE(RunMidiPortDialog(port, false, false, false, 0, nullptr));
  // Cancel leaves the caller's port untouched.
  EXPECT_EQ(port, 7);
}

TEST_F(EntryDialogsTest, TrackDialogLinesNoneAndCancel) {
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->TrackType[2] = 2;
  Song.TrackVars->TrackType[3] = 3;
  Song.TrackVars->TrackType[4] = 0;
  TrackNames[1] = "Piano";
  TrackNames[2] = "Vocal";
  TrackNames[3] = "Guitars";
  std::vector<std::string> lines;
  int selected = -1;
  script.push_back([&](QDialog* d) {
    auto* list = qobject_cast<QListWidget*>(FindComponentByTag(d, 101));
    for (int i = 0; i < 5; ++i) lines.push_back(list->item(i)->text().toStdString());
    // 48 tracks plus the <None> line.
    EXPECT_EQ(list->count(), 49);
    selected = list->currentRow();
    d->accept();
  });
  EXPECT_EQ(RunSelectTrackDialog(0, nullptr, 0, true, ""), 0);
  EXPECT_EQ(selected, 0);
  // Types 1, 2 and 3 give the [MIDI], [Mono] and [Stereo] marks. Type 0 gives none, so an unnamed
  // track 4 shows just its number.
  EXPECT_EQ(lines, (std::vector<std::string>{"<None>", "1: [MIDI] Piano", "2: [Mono] Vocal", "3: [Stereo] Guitars",
                                              "4: "}));
  EXPECT_EQ(titles.back(), "Select a Track");

  struct Case {
    int track;
    bool allowNone;
    int pickRow;  // -1: leave the selection alone; -2: clear it
    bool ok;
    int result;
  };
  // With <None> in the list the row is the track number, so row 9 is track 9; without it row 9 is
  // track 10. Cancel, or OK with no row selected, returns the track passed in.
  for (const Case& c : {Case{5, false, -1, true, 5}, Case{5, false, 9, true, 10}, Case{5, true, 9, true, 9},
                        Case{5, false, 9, false, 5}, Case{7, false, -2, true, 7}}) {
    SCOPED_TRACE(c.track * 100 + c.pickRow);
    script.push_back([c](QDialog* d) {
      auto* list = qobject_cast<QListWidget*>(FindComponentByTag(d, 101));
      if (c.pickRow >= 0) list->setCurrentRow(c.pickRow);
      if (c.pickRow == -2) list->setCurrentRow(-1);
      if (c.ok) d->accept();
      else d->reject();
    });
    EXPECT_EQ(RunSelectTrackDialog(c.track, nullptr, 0, c.allowNone, "Choose a track"), c.result);
  }
  EXPECT_EQ(titles.back(), "Choose a track");
}

TEST_F(EntryDialogsTest, TrackDialogDoubleClickIsOK) {
  script.push_back([](QDialog* d) {
    auto* list = qobject_cast<QListWidget*>(FindComponentByTag(d, 101));
    list->setCurrentRow(11);
    // The signal alone has to close the dialog, as this step calls neither accept nor reject.
    emit list->itemDoubleClicked(list->item(11));
  });
  EXPECT_EQ(RunSelectTrackDialog(1, nullptr, 0, false, ""), 12);
}

TEST_F(EntryDialogsTest, MarkerChooserStartsAtTheMarkerAtOrAfterNow) {
  // With no markers only a message box opens. The script is empty, so the hook dismisses it, and 0
  // stands for no choice.
  EXPECT_EQ(RunChooseMarkerDialog(), 0);
  EXPECT_EQ(texts.back(), "There are no markers in this song");

  ASSERT_TRUE(AddMarker(0, "Intro"));
  ASSERT_TRUE(AddMarker(3840, "Verse"));
  ASSERT_TRUE(AddMarker(7680, "Chorus"));
  // Tick 4000 is just past Verse at 3840, so the first marker at or after it is Chorus at 7680:
  // index 2, returned as 3 because results count from 1.
  Song.TimeVars->CurrentTick = 4000;
  QStringList items;
  int selected = -1;
  script.push_back([&](QDialog* d) {
    auto* combo = d->findChild<QComboBox*>("ComboBox1");
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    selected = combo->currentIndex();
    d->accept();
  });
  EXPECT_EQ(RunChooseMarkerDialog(), 3);
  EXPECT_EQ(items, (QStringList{"Intro", "Verse", "Chorus"}));
  EXPECT_EQ(selected, 2);

  script = {[](QDialog* d) {
    d->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(0);
    d->reject();
  }};
  EXPECT_EQ(RunChooseMarkerDialog(), 0);
}

TEST_F(EntryDialogsTest, TimeEntryStoresFromThruAndNow) {
  // From: bar 3 beat 2 tick 10 at 480 PPQ in 4/4.
  script.push_back([](QDialog* d) {
    EXPECT_TRUE(FindComponentByTag(d, -2)->isVisible());
    Type(d, 205, "3");
    Type(d, 207, "2");
    Type(d, 209, "10");
    d->accept();
  });
  // The titles differ by variable: From, Thru and Now are all 0 at this point, so the value can't
  // tell them apart. Pass the global itself, not a copy.
  RunTimeEntryDialog(FromValue, false);
  EXPECT_EQ(FromValue, 2 * 1920 + 480 + 10);
  EXPECT_EQ(titles.back(), " From");
  EXPECT_EQ(PositionDisplays.From, "3:02:010");

  // Thru beyond the last tick is held at 16,777,215.
  script.push_back([](QDialog* d) {
    Type(d, 205, "65535");
    Type(d, 207, "1");
    Type(d, 209, "0");
    d->accept();
  });
  RunTimeEntryDialog(ThruValue, false);
  // Bar 65535 would begin at 65534 * 1920 = 125,825,280, far past the limit.
  EXPECT_EQ(ThruValue, 16777215);
  EXPECT_EQ(titles.back(), " Thru");

  // A bad beat keeps the dialog open; Cancel then leaves the value.
  script = {[](QDialog* d) {
              Type(d, 207, "9");
              d->accept();
            },
            BoxThen("BLOCK", Reject())};
  RunTimeEntryDialog(FromValue, false);
  EXPECT_EQ(FromValue, 2 * 1920 + 480 + 10);

  // Now moves the position; while the clock runs nothing opens.
  script.push_back(TypeAndOK(205, "5"));
  RunTimeEntryDialog(Song.TimeVars->CurrentTick, false);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 4 * 1920);
  EXPECT_EQ(titles.back(), " Now");
  const int before = shown;
  Song.Switches->ClockRunning.store(true);
  // The script is empty here, so a dialog that did open would be cancelled and show up only in the
  // count of shown windows.
  RunTimeEntryDialog(Song.TimeVars->CurrentTick, false);
  Song.Switches->ClockRunning.store(false);
  EXPECT_EQ(shown, before);
}

TEST_F(EntryDialogsTest, TrackMarkerTimeAndPunchDialogsShowTheirHints) {
  int track = 1;
  // These dialogs are built directly and never run modally, so the hook and the script play no
  // part.
  TSELECTTRACK tracks(nullptr, &track, false);
  ASSERT_TRUE(AddMarker(0, "Intro"));
  TChooseMarker markers(nullptr);
  TBLOCK time(nullptr, false);
  TPUNCHIN punch(nullptr);
  const struct {
    QWidget* control;
    int hint;
  } cases[] = {{tracks.findChild<QWidget*>("ListBoxID101"), 5088},
               {markers.findChild<QWidget*>("ComboBox1"), 4859},
               {time.findChild<QWidget*>("Time"), 5123},
               {punch.findChild<QWidget*>("Enabled"), 4805},
               {punch.findChild<QWidget*>("TimesCombo"), 4806},
               {FindComponentByTag(&punch, 204), 4807},
               {FindComponentByTag(&punch, 210), 4807},
               {punch.findChild<QWidget*>("PunchCheckBox"), 4808},
               {punch.findChild<QWidget*>("Memo1"), 5469},
               {punch.findChild<QWidget*>("Memo2"), 5469},
               {punch.findChild<QWidget*>("CheckBox1"), 5471}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    ASSERT_NE(c.control, nullptr);
    // Makes sure the number exists in the catalogue, so the tooltip isn't compared with the hint
    // of an unknown id.
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(c.hint)));
    EXPECT_EQ(c.control->toolTip().toStdString(), PSHint(c.hint));
  }
}

TEST_F(EntryDialogsTest, PunchDialogChecksTheRangeAndStoresTheOptions) {
  Song.TimeVars->PunchIn = 1920;
  Song.TimeVars->PunchOut = 3839;
  Song.Switches->PunchOn.store(false);
  MainOptions.SetByte(MainOpt::PreRollBars, 2);
  MainOptions.SetByte(MainOpt::PreRollBeats, 1);
  // Thru before From: the box, the dialog stays, Enabled is already stored.
  script = {[](QDialog* d) {
    EXPECT_EQ(qobject_cast<QLineEdit*>(FindComponentByTag(d, 205))->text(), "2");
    EXPECT_EQ(d->findChild<QLineEdit*>("Memo1")->text(), "2");
    d->findChild<QCheckBox*>("Enabled")->setChecked(true);
    // Punch out 3839 reads as 2:4:479. Changing its bar to 1 gives 1919, a single tick before the
    // punch in at 1920, which is enough to be refused.
    Type(d, 211, "1");
    d->accept();
    // This refusal goes to the error box hook and opens no window, so the same step can go on and
    // cancel.
    EXPECT_TRUE(d->isVisible());
    d->reject();
  }};
  RunPunchInDialog();
  EXPECT_EQ(errorBoxes, (std::vector<std::string>{"Thru can't be less than From."}));
  EXPECT_TRUE(Song.Switches->PunchOn.load());
  EXPECT_EQ(Song.TimeVars->PunchIn, 1920);
  EXPECT_EQ(Song.TimeVars->PunchOut, 3839);

  // A pre-roll of 11 bars is refused (the old value stays); then a good set.
  script = {[](QDialog* d) {
              d->findChild<QLineEdit*>("Memo1")->setText("11");
              d->accept();
            },
            BoxThen("PUNCHIN", [](QDialog* d) {
              EXPECT_EQ(MainOptions.GetByte(MainOpt::PreRollBars), 2);
              // Only the bar is typed for From; beat 1 and tick 0 remain from 1920, so the new
              // punch in is 3:1:0.
              Type(d, 205, "3");
              Type(d, 211, "6");
              Type(d, 213, "4");
              Type(d, 215, "479");
              d->findChild<QLineEdit*>("Memo1")->setText("1");
              d->findChild<QLineEdit*>("Memo2")->setText("3");
              d->findChild<QComboBox*>("TimesCombo")->setCurrentIndex(1);
              d->findChild<QCheckBox*>("PunchCheckBox")->setChecked(false);
              d->findChild<QCheckBox*>("CheckBox1")->setChecked(false);
              d->accept();
            })};
  RunPunchInDialog();
  EXPECT_EQ(Song.TimeVars->PunchIn, 2 * 1920);
  // 6:4:479 is 9600 + 1440 + 479 = 11519, the last tick of bar 6.
  EXPECT_EQ(Song.TimeVars->PunchOut, 5 * 1920 + 3 * 480 + 479);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::PreRollBars), 1);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::PreRollBeats), 3);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::PunchFromFromThru), 1);
  EXPECT_FALSE(MainOptions.GetBool(MainOpt::AskKeepPunchIn));
  EXPECT_FALSE(MainOptions.GetBool(MainOpt::NoCountInWithPreRoll));
}

}  // namespace
}  // namespace vx
