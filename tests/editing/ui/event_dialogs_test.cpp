// The event edit dialogs driven as a user would: fields typed, spin buttons
// pressed, OK, Cancel and Delete, and what the event (and the text pool)
// holds afterwards.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/score_bits.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "editing/ui/event_dialogs.h"
#include "settings/ini_variables.h"
#include "settings/patch_names.h"
#include "song/text_pool.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/song/event_list_fixture.h"
#include "tests/support/screenshot.h"

namespace vx {
namespace {

using TAct = std::function<void(QDialog*)>;

// RunEventEditDialog blocks until its dialog closes, so a test queues its actions in script first
// and checks the event after the call. Each dialog that opens, message boxes included, takes the
// action at the front of the queue; when the queue is empty the dialog is rejected.
class EventDialogsTest : public test::EventListTest {
 protected:
  void SetUp() override {
    EventListTest::SetUp();
    Song.TempoVars->PPQ = 480;
    Song.TimeVars->CurrentTick = 0;
    BarNumberOffset = 0;
    ShowSMPTE = false;
    Ini.DefaultPatchList = 0;
    Ini.PatchNumberBase = 1;
    // These tags are global and outlast a dialog, so a field focused in one test would steer the
    // opening focus of the next unless they are cleared.
    EventDlgs.LastEventFieldTag = EventDlgs.LastPatchFieldTag = EventDlgs.LastLyricFieldTag = 0;
    SetModalTimeout(3000);
    // The timeout counter is not reset here; its present value is the base that TearDown compares
    // with.
    timeouts_ = ModalTimeoutCount();
    SetModalHook([this](QDialog* d) {
      // The action is copied out because pop_front destroys the queue's own copy.
      TAct act = script.empty() ? TAct([](QDialog* x) { x->reject(); }) : script.front();
      if (!script.empty()) script.pop_front();
      QPointer<QDialog> guard(d);
      // The action runs from the event loop, not inside the hook, so it meets the dialog in its
      // modal run. With d as the timer's context, the call is dropped if the dialog is destroyed
      // first.
      QTimer::singleShot(0, d, [this, act, guard] {
        if (!guard) return;
        // Caption and text are recorded before the action, which may close the dialog. Index n in
        // both lists therefore belongs to the same dialog, in the order they were answered.
        titles.push_back(guard->windowTitle().toStdString());
        texts.push_back(test::BoxText(guard).toStdString());
        act(guard);
      });
    });
  }
  void TearDown() override {
    // The hook captures this fixture, so it must be removed before the fixture is gone.
    SetModalHook({});
    EXPECT_EQ(ModalTimeoutCount(), timeouts_) << "a dialog was left unanswered";
    EXPECT_TRUE(script.empty()) << "a scripted answer was not used";
    Ini.DefaultPatchList = 0;
    EventListTest::TearDown();
  }

  // The cast result is used directly, so the tag must belong to a QLineEdit.
  static QString Field(QDialog* d, int tag) { return qobject_cast<QLineEdit*>(FindComponentByTag(d, tag))->text(); }
  static void Type(QDialog* d, int tag, const QString& text) {
    qobject_cast<QLineEdit*>(FindComponentByTag(d, tag))->setText(text);
  }
  // Closes a message box, then acts on the event dialog still open under it.
  static TAct BoxThen(const char* form, TAct act) {
    // Both captures are copies, because the returned action runs long after BoxThen has returned.
    return [form, act](QDialog* box) {
      box->reject();
      QDialog* owner = nullptr;
      // The form is found by its object name, and a hidden form of the same name is passed over.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == form && w->isVisible()) owner = qobject_cast<QDialog*>(w);
      ASSERT_NE(owner, nullptr);
      // The box's own event loop is still on the stack here. The zero timer lets it unwind first,
      // so act runs in the loop of the form below.
      QTimer::singleShot(0, owner, [act, owner] { act(owner); });
    };
  }
  // The value initialisation zeroes the fields not set here, ScoreBits among them, so Same starts
  // from known contents.
  static EvRec Event(uint8_t type, uint8_t b, uint8_t c, int32_t tick, uint16_t dur = 0) {
    EvRec e{};
    e.EventType = type;
    e.ByteB = b;
    e.ByteC = c;
    e.TimeStamp = tick;
    e.Dur = dur;
    return e;
  }
  static bool Same(const EvRec& a, const EvRec& b) {
    return a.EventType == b.EventType && a.ByteB == b.ByteB && a.ByteC == b.ByteC && a.TimeStamp == b.TimeStamp &&
           a.Dur == b.Dur && a.ScoreBits == b.ScoreBits;
  }

  std::deque<TAct> script;
  std::vector<std::string> titles, texts;

 private:
  int timeouts_ = 0;
};

TEST_F(EventDialogsTest, NoteShowsNameDurationAndStoresLimitedDuration) {
  // 0x92 holds channel nibble 2, shown as 3. Tick 2405 is one bar of 1920, one beat of 480 and 5
  // ticks, shown as bar 2, beat 2, tick 5. Duration 1000 is 2 beats and 40 ticks.
  EvRec e = Event(0x92, 61, 100, 1920 + 480 + 5, 1000);
  uint8_t noteType = 3;
  script.push_back([](QDialog* d) {
    EXPECT_EQ(Field(d, 101), "3");
    EXPECT_EQ(Field(d, 103), "C#5");
    EXPECT_EQ(Field(d, 105), "100");
    EXPECT_EQ(Field(d, 107), "2");
    EXPECT_EQ(Field(d, 108), "40");
    EXPECT_EQ(Field(d, 205), "2");
    EXPECT_EQ(Field(d, 207), "2");
    EXPECT_EQ(Field(d, 209), "5");
    // Note type 3 checks RadioButton2, not RadioButton3, which stays hidden: the button numbers do
    // not follow the stored values throughout.
    EXPECT_TRUE(d->findChild<QRadioButton*>("RadioButton2")->isChecked());  // invisible
    EXPECT_FALSE(d->findChild<QRadioButton*>("RadioButton3")->isVisible());
    test::SaveScreenshot(d, "event_dialog_note");
    Type(d, 101, "16");
    // C 5 is note 60, so octave 4 starts at 48 and G4 is 48 + 7 = 55.
    Type(d, 103, "G4");
    Type(d, 105, "64");
    // 136 beats and 479 ticks make 136 * 480 + 479 = 65759, more than the 16-bit Dur can hold, so
    // 65535 is stored instead of a wrapped value.
    Type(d, 107, "136");
    Type(d, 108, "479");
    d->findChild<QRadioButton*>("RadioButton4")->setChecked(true);
    d->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(2);  // Flat
    d->accept();
  });
  EXPECT_EQ(RunEventEditDialog(&e, nullptr, 49236, &noteType, 1, false, false), 1);
  EXPECT_EQ(titles.back(), "NOTE     (480 PPQ)");
  EXPECT_EQ(e.EventType, 0x9F);
  EXPECT_EQ(e.ByteB, 55);
  EXPECT_EQ(e.ByteC, 64);
  EXPECT_EQ(e.Dur, 65535);
  // The time fields were not typed in, so splitting the tick into bar, beat and tick and joining
  // them again has to give the same 2405.
  EXPECT_EQ(e.TimeStamp, 1920 + 480 + 5);
  EXPECT_EQ(noteType, 4);
  EXPECT_EQ(GetForcedAccidental(&e), 2);
}

TEST_F(EventDialogsTest, KindsShowTheirValuesAndStoreWhatIsTyped) {
  // One row per kind and typed value. secondShown tells whether the field with tag 105 is visible,
  // which is so for the two kinds here that have a second data byte of their own.
  struct Case {
    uint8_t type, b, c;
    const char* shown;  // Tag 103 as opened
    const char* typed;
    uint8_t storedB, storedC;
    const char* title;
    bool secondShown;
  };
  // The pitch wheel is ByteC * 128 + ByteB - 8192, so bytes 0 and 64 show 0, and bytes 1 and 0
  // show -8191. Typing 1 gives 8193 = 64 * 128 + 1, stored as bytes 1 and 64. Programs are shown
  // one higher than stored because PatchNumberBase is 1, and note names are read in lower case
  // too.
  const Case cases[] = {
      {0xE0, 0, 64, "0", "-8192", 0, 0, "PITCH BEND     (480 PPQ)", false},
      {0xE0, 0, 64, "0", "8191", 127, 127, "PITCH BEND     (480 PPQ)", false},
      {0xE1, 1, 0, "-8191", "1", 1, 64, "PITCH BEND     (480 PPQ)", false},
      {0xB0, 7, 90, "7", "10", 10, 90, "CONTROL CHANGE     (480 PPQ)", true},
      {0xD0, 33, 0, "33", "127", 127, 0, "CHANNEL AFTERTOUCH     (480 PPQ)", false},
      {0xC0, 0, 0, "1", "128", 127, 0, "PROGRAM CHANGE     (480 PPQ)", false},  // base 1: 1..128
      {0xA0, 60, 20, "C 5", "d5", 62, 20, "KEY AFTERTOUCH     (480 PPQ)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + std::string(" ") + c.typed);
    EvRec e = Event(c.type, c.b, c.c, 0);
    bool secondVisible = false;
    // Capturing by reference is fine because the dialog is answered before RunEventEditDialog
    // returns, within this round of the loop.
    script.push_back([&](QDialog* d) {
      EXPECT_EQ(Field(d, 103), c.shown);
      // isVisible is true only while the dialog is open, so the state is read here and compared
      // after the call.
      secondVisible = FindComponentByTag(d, 105)->isVisible();
      EXPECT_FALSE(d->findChild<QWidget*>("GroupBox1")->isVisible());
      Type(d, 103, c.typed);
      d->accept();
    });
    EXPECT_EQ(RunEventEditDialog(&e, nullptr, 0, nullptr, 1, false, false), 1);
    EXPECT_EQ(titles.back(), c.title);
    EXPECT_EQ(e.ByteB, c.storedB);
    // For the control change and key aftertouch rows the second field is left alone, so 90 and 20
    // must come back unchanged.
    EXPECT_EQ(e.ByteC, c.storedC);
    EXPECT_EQ(secondVisible, c.secondShown);
  }
}

TEST_F(EventDialogsTest, BadFieldsKeepTheDialogOpenAndCancelChangesNothing) {
  const EvRec original = Event(0x90, 60, 100, 960, 240);
  EvRec e = original;
  // An unreadable note name: message 35, the dialog stays; Cancel then.
  script = {[](QDialog* d) {
              // The velocity is valid and typed on purpose: the bad note name must keep it from
              // being stored too, so ByteC is still 100 afterwards.
              Type(d, 105, "30");
              Type(d, 103, "H5");
              d->accept();
            },
            BoxThen("EVENT", [](QDialog* d) { d->reject(); })};
  EXPECT_EQ(RunEventEditDialog(&e, nullptr, 0, nullptr, 1, false, false), 0);
  // Index 0 is the event dialog itself; index 1 is the message box that opened over it.
  EXPECT_EQ(texts[1], "An invalid Note String was typed.");
  EXPECT_TRUE(Same(e, original));

  // Delete gives 255 and leaves the event for the caller to remove.
  script = {[](QDialog* d) { d->findChild<QPushButton*>("DeleteBtn")->click(); }};
  EXPECT_EQ(RunEventEditDialog(&e, nullptr, 0, nullptr, 1, false, false), 255);
  EXPECT_TRUE(Same(e, original));
}

TEST_F(EventDialogsTest, TimeBeyondTheLastTickIsHeld) {
  EvRec e = Event(0xB0, 1, 2, 0);
  script.push_back([](QDialog* d) {
    // Bar 65535 would start at 65534 * 1920 = 125825280, far beyond the last tick of 16777215,
    // which is 2 to the power of 24 less 1.
    Type(d, 205, "65535");
    d->accept();
  });
  EXPECT_EQ(RunEventEditDialog(&e, nullptr, 0, nullptr, 1, false, false), 1);
  EXPECT_EQ(e.TimeStamp, 16777215);
}

TEST_F(EventDialogsTest, SpinButtonsWrap) {
  // Channel 16, note 127 and velocity 127 are the top values, so a single step up takes each field
  // past its end.
  EvRec e = Event(0x9F, 127, 127, 0, 10);
  script.push_back([](QDialog* d) {
    // The first tool button found inside a spin control is the one that counts up; this relies on
    // the order of its children.
    auto up = [d](const char* spin) { d->findChild<QWidget*>(spin)->findChildren<QToolButton*>()[0]->click(); };
    up("ChannelSpin");
    EXPECT_EQ(Field(d, 101), "1");
    up("Byte1Spin");
    EXPECT_EQ(Field(d, 103), "C 0");
    up("Byte2Spin");
    EXPECT_EQ(Field(d, 105), "0");
    // The wrapped values were only in the fields, so rejecting must leave channel nibble F in the
    // event.
    d->reject();
  });
  EXPECT_EQ(RunEventEditDialog(&e, nullptr, 0, nullptr, 1, false, false), 0);
  EXPECT_EQ(e.EventType, 0x9F);
}

TEST_F(EventDialogsTest, NodesShowOnlyTheLevelAndTime) {
  struct Case {
    bool first;
    bool timeShown;
  };
  // Both rounds use the same event at tick 480. The first node hides its time fields, yet its tick
  // has to survive OK just as it does when they are shown.
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    EvRec e = Event(0xB0, 7, 100, 480);
    script.push_back([&](QDialog* d) {
      EXPECT_FALSE(FindComponentByTag(d, 101)->isVisible());
      EXPECT_FALSE(FindComponentByTag(d, 103)->isVisible());
      EXPECT_FALSE(FindComponentByTag(d, 109)->isVisible());
      EXPECT_TRUE(FindComponentByTag(d, 105)->isVisible());
      EXPECT_EQ(FindComponentByTag(d, 205)->isVisible(), c.timeShown);
      // The level is ByteC. The controller number in ByteB has no visible field here and must stay
      // 7.
      Type(d, 105, "80");
      d->accept();
    });
    EXPECT_EQ(RunEventEditDialog(&e, nullptr, 0, nullptr, 1, true, c.first), 1);
    EXPECT_EQ(e.ByteC, 80);
    EXPECT_EQ(e.ByteB, 7);
    EXPECT_EQ(e.TimeStamp, 480);
  }
}

TEST_F(EventDialogsTest, FocusReturnsToTheLastField) {
  EvRec e = Event(0x90, 60, 100, 0, 10);
  script.push_back([](QDialog* d) {
    // The dialog notes the tag of the focused field as it closes, so the focus has to be set
    // before accept.
    FindComponentByTag(d, 105)->setFocus();
    d->accept();
  });
  ASSERT_EQ(RunEventEditDialog(&e, nullptr, 0, nullptr, 1, false, false), 1);
  EXPECT_EQ(EventDlgs.LastEventFieldTag, 105);
  int focused = 0;
  script.push_back([&](QDialog* d) {
    // focusWidget gives the child that holds the focus within this dialog.
    focused = GetTag(d->focusWidget());
    d->reject();
  });
  RunEventEditDialog(&e, nullptr, 0, nullptr, 1, false, false);
  EXPECT_EQ(focused, 105);
  // A one-byte kind drops the remembered velocity field.
  EvRec p = Event(0xD0, 1, 0, 0);
  // focused still holds 105 from the run before, so the check below also fails if this action does
  // not run.
  script.push_back([&](QDialog* d) {
    focused = GetTag(d->focusWidget());
    d->reject();
  });
  RunEventEditDialog(&p, nullptr, 0, nullptr, 1, false, false);
  EXPECT_NE(focused, 105);
}

// Each of the three event dialogs carries the hints of its fields, labels and
// Delete button (controls by tag: -1 channel label, 101 channel, 100 time
// label, 205/207/209 time, 102/103 first value, 104 second label, 106
// duration label, 109 Delete).
TEST_F(EventDialogsTest, EveryDialogShowsItsHints) {
  using Cases = std::vector<std::pair<std::variant<int, const char*>, int>>;
  // A control is named by its tag or, where a string is given, by its object name. A failed ASSERT
  // leaves only this lambda, so the calling action still goes on to reject its dialog.
  const auto check = [](QDialog* d, const Cases& cases) {
    for (const auto& [control, hint] : cases) {
      SCOPED_TRACE(std::to_string(hint));
      QWidget* w = std::holds_alternative<int>(control) ? FindComponentByTag(d, std::get<int>(control))
                                                        : d->findChild<QWidget*>(std::get<const char*>(control));
      ASSERT_NE(w, nullptr);
      // The id is checked first, so a missing catalogue entry is reported as such and not as a
      // wrong hint.
      ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(hint)));
      EXPECT_EQ(w->toolTip().toStdString(), PSHint(hint));
    }
  };
  const Cases note = {{-1, 4420},           {101, 4420},         {100, 4421},          {205, 4421},
                      {207, 4421},          {209, 4421},         {102, 4422},          {103, 4422},
                      {104, 4423},          {106, 4424},         {"Label4", 4425},     {"ComboBox1", 4425},
                      {"GroupBox1", 4426},  {"RadioButton1", 4426}, {"RadioButton2", 4426}, {"RadioButton4", 4426},
                      {"RadioButton3", 5082}, {109, 5083}};
  const Cases patch = {{-1, 4727}, {101, 4727}, {100, 4728}, {205, 4728}, {207, 4728},
                       {209, 4728}, {"PatchCombo", 4729}, {109, 4730}};
  const Cases lyric = {{100, 4584}, {102, 4585}};
  // The actions run in the order of the three calls below: note, program change, lyric. The tables
  // they refer to live until the end of the test.
  script = {[&](QDialog* d) { check(d, note); d->reject(); },
            [&](QDialog* d) { check(d, patch); d->reject(); },
            [&](QDialog* d) { check(d, lyric); d->reject(); }};
  // A patch list makes a program change open its own dialog.
  TPatchList& list = PatchNameVars.PatchLists[1];
  list.Name = "Test";
  list.Base = 1;
  list.Last = 1;
  // Entries is indexed from Base, here 1, so it needs Last + 1 elements; element 0 stays at its
  // default.
  list.Entries.assign(2, TPatchEntry{});
  list.Entries[1] = {0, 0, 0, "Piano"};
  PatchNameVars.PatchListCount = 1;
  // All track entries are set to 0 below, so the list in use is the default one, PatchLists[1].
  // TearDown sets the default back to 0, which lets other tests get the plain event dialog for a
  // program change.
  Ini.DefaultPatchList = 1;
  PatchNameVars.TrackPatchList.fill(0);
  EvRec n = Event(0x90, 60, 100, 0, 120);
  EvRec pc = Event(0xC0, 0, 0, 0);
  EvRec l = Event(127, 0, 0, 0);
  uint8_t noteType = 1;
  RunEventEditDialog(&n, nullptr, 0, &noteType, 1, false, false);
  for (EvRec* e : {&pc, &l}) RunEventEditDialog(e, nullptr, 0, nullptr, 1, false, false);
  // Three captions for three calls: no message box came in between.
  EXPECT_EQ(titles.size(), 3u);
}

TEST_F(EventDialogsTest, ProgramChangeWithAPatchListUsesItsNames) {
  TPatchList& list = PatchNameVars.PatchLists[1];
  list.Name = "Test";
  list.Base = 1;
  list.Last = 3;
  list.Entries.assign(4, TPatchEntry{});
  list.Entries[1] = {0, 0, 0, "Piano"};
  // This entry has a non-zero second number and is left out of the combo box, so Guitar is item 1
  // although it is entry 3.
  list.Entries[2] = {5, 1, 0, "Banked"};
  list.Entries[3] = {24, 0, 0, "Guitar"};
  PatchNameVars.PatchListCount = 1;
  Ini.DefaultPatchList = 1;
  PatchNameVars.TrackPatchList.fill(0);
  EvRec e = Event(0xC2, 24, 0, 0);
  QStringList items;
  script.push_back([&](QDialog* d) {
    auto* combo = d->findChild<QComboBox*>("PatchCombo");
    // The texts are copied out for checking after the dialog has closed.
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    EXPECT_EQ(combo->currentIndex(), 1);
    combo->setCurrentIndex(0);
    Type(d, 101, "4");
    d->accept();
  });
  EXPECT_EQ(RunEventEditDialog(&e, nullptr, 0, nullptr, 1, false, false), 1);
  // Each item shows the program plus PatchNumberBase: 0 becomes 1 and 24 becomes 25.
  EXPECT_EQ(items, (QStringList{"1: Piano", "25: Guitar"}));
  EXPECT_EQ(titles.back(), "PROGRAM CHANGE     (480 PPQ)");
  EXPECT_EQ(e.ByteB, 0);
  EXPECT_EQ(e.EventType, 0xC3);

  // A program without an entry opens with no item chosen and keeps its program.
  EvRec other = Event(0xC0, 50, 0, 0);
  script.push_back([](QDialog* d) {
    // With index -1 there is no item to take a program from, so OK must leave ByteB at 50 and not
    // fall back to the first entry.
    EXPECT_EQ(d->findChild<QComboBox*>("PatchCombo")->currentIndex(), -1);
    d->accept();
  });
  EXPECT_EQ(RunEventEditDialog(&other, nullptr, 0, nullptr, 1, false, false), 1);
  EXPECT_EQ(other.ByteB, 50);
}

TEST_F(EventDialogsTest, LyricTextIsStoredOnlyWithAnAcceptedTime) {
  std::string old = "la";
  EvRec e = Event(127, 0, 0, 0);
  // In a lyric event Dur is the index of its text in the pool, not a length.
  e.Dur = AddPoolText(old);
  const uint16_t index = e.Dur;
  // A refused beat, then Cancel: the text in the pool stays as it was.
  script = {[](QDialog* d) {
              EXPECT_EQ(qobject_cast<QLineEdit*>(FindComponentByTag(d, 103))->text(), "la");
              Type(d, 103, "lo");
              // The text typed above is valid, but the beat is refused. Had the text been stored
              // before the time was checked, the pool would hold "lo" after Cancel.
              Type(d, 207, "7");
              d->accept();
            },
            BoxThen("LYRICEVENT", [](QDialog* d) { d->reject(); })};
  EXPECT_EQ(RunEventEditDialog(&e, nullptr, 0, nullptr, 1, false, false), 0);
  EXPECT_EQ(titles[0], "LYRIC     (480 PPQ)");
  EXPECT_STREQ(GetPoolText(index), "la");

  script.push_back([](QDialog* d) {
    Type(d, 103, "love");
    Type(d, 205, "2");
    d->accept();
  });
  EXPECT_EQ(RunEventEditDialog(&e, nullptr, 0, nullptr, 1, false, false), 1);
  // The new text replaces the old one under the same index, although "love" is longer than "la".
  EXPECT_EQ(e.Dur, index);
  EXPECT_STREQ(GetPoolText(index), "love");
  // Bar 2 begins after four beats of 480 ticks.
  EXPECT_EQ(e.TimeStamp, 1920);

  // A new lyric event gets its text added to the pool.
  EvRec fresh = Event(127, 0, 0, 0);
  script.push_back([](QDialog* d) {
    Type(d, 103, "new");
    d->accept();
  });
  EXPECT_EQ(RunEventEditDialog(&fresh, nullptr, 0, nullptr, 1, false, false), 1);
  // The event began with Dur 0, so a non-zero index shows that an entry was added for it.
  ASSERT_NE(fresh.Dur, 0);
  EXPECT_STREQ(GetPoolText(fresh.Dur), "new");
}

// The sysex event dialog's time label, data buttons and Delete show their hints.
TEST_F(EventDialogsTest, SysexControlsShowTheirHints) {
  EvRec ev = Event(125, 0, 0, 0);
  bool deleted = false;
  // The dialog is built but not run modally, so the hook is not involved and no action is queued.
  TSysexEvent d(nullptr, &deleted, &ev);
  const std::pair<QWidget*, int> rows[] = {{FindComponentByTag(&d, 100), 4953}, {d.LoadButton, 4954},
                                           {d.Button1, 4955}, {d.Button2, 4956}, {d.DeleteBtn, 4957}};
  for (const auto& [w, id] : rows) {
    SCOPED_TRACE(id);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
    // Two empty strings would pass the comparison below, so an empty hint is ruled out first.
    EXPECT_FALSE(w->toolTip().isEmpty());
    EXPECT_EQ(w->toolTip(), QString::fromStdString(PSHint(id)));
  }
}

}  // namespace
}  // namespace vx
