/*
 * Search and replace is driven here through its chain of four dialogs: the kind to search for, its
 * values, the kind to replace it with, and its values. Script queues one action per dialog, and
 * the modal hook hands them out as the dialogs open, noting each caption, so both the order of the
 * dialogs and their effect can be checked. The song, the filters and the undo history are shared
 * global state, which is why cases that run in a loop rebuild or clear them. Two further tests run
 * the chooser and the values dialog by themselves.
 */
#include "editing/ui/search_and_replace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <set>

#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/ui/controls_by_tag.h"
#include "editing/ui/event_choice_dialog.h"
#include "editing/ui/search_rep_filter_dialog.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/editing/editing_fixture.h"
#include "tests/support/error_box_stub.h"
#include "tests/support/screenshot.h"

namespace vx {
namespace {

using TAct = std::function<void(QDialog*)>;
using TTyped = std::vector<std::pair<int, const char*>>;

// These stand at namespace scope so that the engine hook, a lambda without captures, can reach
// them.
int g_engineWaits = 0;
bool g_engineOnWhileWaiting = false;

// The editing song with the modal dialogs answered by a script: each dialog
// that opens takes the next action; the captions are recorded in order.
class SearchAndReplaceTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    // The application font belongs to the whole process, so it is saved here and put back in
    // TearDown.
    savedFont_ = QApplication::font();
    QFont f = savedFont_;
    f.setPixelSize(11);
    QApplication::setFont(f);
    SetModalTimeout(3000);
    timeouts_ = ModalTimeoutCount();
    Song.SongModified = false;
    g_engineWaits = 0;
    g_engineOnWhileWaiting = false;
    // The engine starts active, so the tests can see that it is switched off for the edit and on
    // again afterwards.
    Song.Switches->EngineActive = true;
    EngineEditHooks.WaitForEngineIdle = [] {
      ++g_engineWaits;
      // The flag is only ever added to, so one wait with the engine still on stays recorded
      // however many good ones follow.
      g_engineOnWhileWaiting |= Song.Switches->EngineActive.load();
    };
  }
  void TearDown() override {
    SetModalHook({});
    EXPECT_EQ(ModalTimeoutCount(), timeouts_) << "a dialog was left unanswered";
    EXPECT_TRUE(script_.empty()) << script_.size() << " scripted dialogs never opened";
    QApplication::setFont(savedFont_);
    EditingTest::TearDown();
  }

  // Replaces anything left of an earlier script and clears the captions, so a test may call it
  // once per case.
  void Script(std::vector<TAct> acts) {
    script_.assign(acts.begin(), acts.end());
    captions_.clear();
    SetModalHook([this](QDialog* dlg) {
      captions_.push_back(dlg->windowTitle().toStdString());
      if (script_.empty()) {
        // A dialog beyond the script fails the test at once and is rejected, so the run does not
        // hang on it until the timeout.
        ADD_FAILURE() << "unexpected dialog " << captions_.back();
        QTimer::singleShot(0, dlg, [dlg] { dlg->reject(); });
        return;
      }
      TAct act = script_.front();
      script_.pop_front();
      // Should the dialog be destroyed before the timer fires, the guard is null and the action is
      // skipped.
      QPointer<QDialog> guard(dlg);
      QTimer::singleShot(0, dlg, [act, guard] {
        if (guard) act(guard);
      });
    });
  }

  // In these forms tag 1 is OK and tag 2 is Cancel.
  static void ClickTag(QWidget* form, int tag) {
    qobject_cast<QAbstractButton*>(FindComponentByTag(form, tag))->click();
  }
  static void Type(QWidget* form, const TTyped& typed) {
    for (const auto& [tag, text] : typed) qobject_cast<QLineEdit*>(FindComponentByTag(form, tag))->setText(text);
  }
  static QRadioButton* Radio(QDialog* dlg, const char* name) { return dlg->findChild<QRadioButton*>(name); }

  // Clicks the kind's radio button and OK.
  static TAct Choose(const char* kind) {
    return [kind](QDialog* dlg) {
      QRadioButton* r = Radio(dlg, kind);
      // On failure the ASSERT leaves the lambda before OK is clicked, so the dialog stays open for
      // the modal timeout to end.
      ASSERT_NE(r, nullptr) << kind;
      r->click();
      ClickTag(dlg, 1);
    };
  }
  // An empty list presses OK with the fields as they opened, which accepts the values the filter
  // already holds.
  static TAct Enter(TTyped typed) {
    return [typed](QDialog* dlg) {
      Type(dlg, typed);
      ClickTag(dlg, 1);
    };
  }
  static TAct Cancel() {
    return [](QDialog* dlg) { ClickTag(dlg, 2); };
  }

  // Track 1 is current; track 2 holds the same notes and is not selected.
  void BuildSong() {
    // The notes at ticks 0 and 600 lie outside the searched stretch, and note 80 lies above a
    // range of 60..72. The event at tick 50 is on another channel, to show that the channel is
    // kept.
    for (int t : {1, 2}) {
      Add(t, 0, 0x90, 60, 100);
      Add(t, 50, 0x91, 66, 100);
      Add(t, 100, 0x90, 66, 100);
      Add(t, 150, 0xB0, 7, 100);
      Add(t, 200, 0x90, 72, 90);
      Add(t, 250, 0x90, 80, 100);
      Add(t, 600, 0x90, 66, 100);
    }
  }
  static std::vector<std::vector<test::Ev>> SongEvents() {
    std::vector<std::vector<test::Ev>> out;
    // Slot 3 is read as well, so an event that ended up there would show as a difference.
    for (int s = 1; s <= 3; ++s) out.push_back(Slot(s));
    return out;
  }

  std::deque<TAct> script_;
  std::vector<std::string> captions_;

 private:
  QFont savedFont_;
  int timeouts_ = 0;
};

constexpr int32_t kFrom = 40;
constexpr int32_t kThru = 500;

// The user's whole road through the four dialogs changes exactly the
// matching events of the selected track between From and Thru; one Undo
// brings the song back.
TEST_F(SearchAndReplaceTest, TheWholeChainRewritesTheMatchesAndOneUndoRestoresTheSong) {
  // Values are mapped in proportion from the searched range to the new one. Notes 60..72 onto
  // 48..60 turn 66 into 54. A controller value of 100 in 0..127 onto 0..63 gives 49.6, rounded to
  // 50. Velocity 90 onto -8192..-1 gives -2387, which is 5805 in 14 bits, or bytes 45 and 45.
  struct Case {
    const char* what;
    std::vector<TAct> acts;
    // The whole of track 1 is listed, so events that must stay as they are get checked along with
    // the changed ones.
    std::vector<test::Ev> track1;
  } cases[] = {
      {"notes 60..72 onto 48..60 at velocity 64",
       {Choose("Note"), Enter({{201, "c5"}, {202, "72"}}), Choose("Note"),
        Enter({{201, "48"}, {202, "C 5"}, {203, "64"}, {204, "64"}})},
       {{0, 0x90, 60, 100, 10},
        {50, 0x91, 54, 64, 10},
        {100, 0x90, 54, 64, 10},
        {150, 0xB0, 7, 100, 10},
        {200, 0x90, 60, 64, 10},
        {250, 0x90, 80, 100, 10},
        {600, 0x90, 66, 100, 10}}},
      {"volume controller onto channel aftertouch 0..63",
       {Choose("ControlChange"), Enter({{201, "7"}}), Choose("ChannelAftertouch"), Enter({{203, "0"}, {204, "63"}})},
       {{0, 0x90, 60, 100, 10},
        {50, 0x91, 66, 100, 10},
        {100, 0x90, 66, 100, 10},
        {150, 0xD0, 50, 100, 10},
        {200, 0x90, 72, 90, 10},
        {250, 0x90, 80, 100, 10},
        {600, 0x90, 66, 100, 10}}},
      // Velocity 100 of 0..127 onto -8192..-1 is -1742: 14-bit 6450, bytes 50, 50.
      {"note velocities onto a pitch wheel below the centre",
       {Choose("Note"), Enter({}), Choose("PitchBend"), Enter({{203, "-8192"}, {204, "-1"}})},
       {{0, 0x90, 60, 100, 10},
        {50, 0xE1, 50, 50, 10},
        {100, 0xE0, 50, 50, 10},
        {150, 0xB0, 7, 100, 10},
        {200, 0xE0, 45, 45, 10},
        {250, 0xE0, 50, 50, 10},
        {600, 0x90, 66, 100, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new history starts with Head at 0, so the 1 expected below counts this replace alone.
    DestroyUndoHistory();
    CreateUndoHistory();
    // The filters are global and would otherwise open with the values typed in the case before.
    InitDataFilters();
    ResetEventLists();
    BuildSong();
    Song.SongModified = false;
    g_engineWaits = 0;
    const auto original = SongEvents();
    Script(c.acts);
    SearchAndReplace(kFrom, kThru);
    EXPECT_EQ(captions_, (std::vector<std::string>{PS(349), PS(348), PS(347), PS(346)}));
    EXPECT_EQ(Slot(1), c.track1);
    EXPECT_EQ(Slot(2), original[1]) << "an unselected track stays";
    // A MIDI data byte has its top bit clear, so a value above 127 would read as a status byte.
    for (int s = 1; s <= 2; ++s)
      for (const auto& [t, type, b, cc, d] : Slot(s)) {
        EXPECT_LE(b, 127) << "tick " << t;
        EXPECT_LE(cc, 127) << "tick " << t;
      }
    EXPECT_TRUE(Song.SongModified);
    EXPECT_EQ(UndoVars.UndoHistory->Head, 1);
    EXPECT_EQ(UndoVars.UndoHistory->UndoHistoryArray[1], kUndoReplace);
    EXPECT_GE(g_engineWaits, 1);
    // The engine must be switched off before the wait; otherwise it could take up the lists again
    // while they are being changed.
    EXPECT_FALSE(g_engineOnWhileWaiting);
    EXPECT_TRUE(Song.Switches->EngineActive.load()) << "the engine is back on the lists";
    // ChangeCursor returns the cursor that was set before, so getting the arrow back shows the
    // wait cursor was already gone.
    EXPECT_EQ(ChangeCursor(IDC_ARROW), IDC_ARROW);

    ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
    EXPECT_EQ(SongEvents(), original);
    // A second undo finds nothing, so the whole replace was stored as one level.
    EXPECT_FALSE(UndoVars.UndoHistory->GetUndo());
  }
}

// Cancel goes back one step at a time; cancelling back out of the first
// chooser leaves the song and the undo history as they were.
TEST_F(SearchAndReplaceTest, CancelAtEachStepGoesBackAndChangesNothing) {
  const std::vector<std::string> titles{PS(349), PS(348), PS(347), PS(346)};
  // at is the number of dialogs answered with OK before the first Cancel.
  for (int at = 0; at < 4; ++at) {
    SCOPED_TRACE(at);
    BuildSong();
    const auto original = SongEvents();
    Song.SongModified = false;
    const std::vector<TAct> forward{Choose("ControlChange"), Enter({{201, "7"}}), Choose("ProgramChange"), Enter({})};
    std::vector<TAct> acts(forward.begin(), forward.begin() + at);
    acts.push_back(Cancel());
    std::vector<std::string> expected(titles.begin(), titles.begin() + at + 1);
    // Each Cancel reopens the dialog before it. For at = 2 the captions run 349, 348, 347 and then
    // back through 348 and 349, with five actions in all.
    for (int back = at - 1; back >= 0; --back) {
      expected.push_back(titles[back]);
      if (back == 0)
        acts.push_back([](QDialog* dlg) {
          EXPECT_TRUE(Radio(dlg, "ControlChange")->isChecked()) << "the chooser keeps the kind chosen before";
          ClickTag(dlg, 2);
        });
      else
        acts.push_back(Cancel());
    }
    Script(acts);
    SearchAndReplace(kFrom, kThru);
    EXPECT_EQ(captions_, expected);
    EXPECT_EQ(SongEvents(), original);
    EXPECT_FALSE(Song.SongModified);
    EXPECT_EQ(UndoVars.UndoHistory->Head, 0);
    // BuildSong adds to the lists, so they are emptied before the next round.
    ResetEventLists();
  }
}

// A bad value shows the field check's message under "Data Entry Error" and
// keeps the values dialog open; nothing changes.
TEST_F(SearchAndReplaceTest, ABadValueKeepsTheValuesDialogOpenWithItsMessage) {
  struct Case {
    bool atReplace;
    const char* kind;
    int tag;
    const char* text;
    int message;
  } cases[] = {{false, "Note", 201, "H5", 35},         {false, "Note", 204, "128", 32},
               {false, "Note", 206, "70000", 32},      {false, "ControlChange", 201, "7x", 31},
               {false, "PitchBend", 203, "-9000", 32}, {true, "PitchBend", 204, "8192", 32},
               {true, "KeyAftertouch", 202, "X9", 35}};
  // The song is built once for all rows, since no row may change it.
  BuildSong();
  const auto original = SongEvents();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.text);
    std::string boxText, boxCaption;
    bool stayedOpen = false;
    std::vector<TAct> acts;
    // To reach the replace side, the two search dialogs are answered first with valid input.
    if (c.atReplace) acts = {Choose("Note"), Enter({})};
    acts.push_back(Choose(c.kind));
    acts.push_back([&](QDialog* dlg) {
      Type(dlg, {{c.tag, c.text}});
      // This click does not return until the message box is closed. The box is answered by the
      // next action in the script, which thus runs in the middle of this one.
      ClickTag(dlg, 1);
      stayedOpen = dlg->isVisible();
      // Cancelling the values dialog brings back the chooser before it, and the Cancels added
      // below deal with that and any earlier steps.
      ClickTag(dlg, 2);
    });
    acts.push_back([&](QDialog* box) {
      boxText = test::BoxText(box).toStdString();
      boxCaption = box->windowTitle().toStdString();
      box->done(IDOK);
    });
    // On the search side one dialog is left to cancel, the first chooser. On the replace side
    // there are three: the second chooser, the search values and the first chooser.
    for (int i = c.atReplace ? 3 : 1; i > 0; --i) acts.push_back(Cancel());
    Script(acts);
    SearchAndReplace(kFrom, kThru);
    EXPECT_TRUE(stayedOpen);
    EXPECT_NE(boxText.find(PS(c.message)), std::string::npos) << boxText;
    EXPECT_EQ(boxCaption, PS(30));
    EXPECT_EQ(SongEvents(), original);
    EXPECT_EQ(UndoVars.UndoHistory->Head, 0);
  }
}

TEST_F(SearchAndReplaceTest, ARefusedUndoLevelLeavesTheSongAsItWas) {
  // The error hook captures nothing, and a static can be used inside it without a capture.
  static std::string shownError;
  shownError.clear();
  const TErrorBoxHook previous = SetErrorBoxHook([](const std::string& text, const std::string&) { shownError = text; });
  BuildSong();
  const auto original = SongEvents();
  // Velocity 1 for each match would be plain to see if the replace went ahead without its undo
  // level.
  Script({Choose("Note"), Enter({}), Choose("Note"), Enter({{203, "1"}, {204, "1"}})});
  // Set only now, because BuildSong needs the event pool itself. The limit is lifted right after
  // the call, before any check.
  SetEventPoolFailAfter(0);
  SearchAndReplace(kFrom, kThru);
  SetEventPoolFailAfter(-1);
  EXPECT_EQ(shownError, PS(6));
  EXPECT_EQ(SongEvents(), original);
  EXPECT_FALSE(Song.SongModified);
  EXPECT_EQ(UndoVars.UndoHistory->Head, 0);
  EXPECT_EQ(ChangeCursor(IDC_ARROW), IDC_ARROW) << "the wait cursor is taken back";
  // The error hook is global, so the previous one is put back for later tests.
  SetErrorBoxHook(previous);
}

TEST_F(SearchAndReplaceTest, TheChooserOffersItsKindsAndReturnsTheChosenOne) {
  // The help context decides whether Lyric is offered, and the sysex argument decides the same for
  // SysexRadio. An initial kind whose button is hidden leaves all buttons unchecked. OK with
  // nothing checked returns 1, which differs from the 0 of Cancel.
  struct Case {
    uint8_t initial;
    int32_t help;
    bool sysex;
    bool lyricShown, sysexShown;
    const char* checked;  // nullptr: none
    const char* click;    // nullptr: OK as shown; "cancel"
    uint8_t result;
  } cases[] = {
      {0x90, 49188, false, false, false, "Note", nullptr, 0x90},
      {0, 49188, false, false, false, nullptr, nullptr, 1},
      {0xB0, 49188, false, false, false, "ControlChange", "KeyAftertouch", 0xA0},
      {0xE0, kEventChoiceWithLyricsContext, true, true, true, "PitchBend", "Lyric", 127},
      {125, kEventChoiceWithLyricsContext, true, true, true, "SysexRadio", nullptr, 125},
      {127, 49188, true, false, true, nullptr, "SysexRadio", 125},
      {0xD0, 49188, false, false, false, "ChannelAftertouch", "cancel", 0},
  };
  const char* const all[] = {"Note",       "KeyAftertouch", "ControlChange", "ProgramChange",
                             "ChannelAftertouch", "PitchBend", "Lyric",    "SysexRadio"};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.initial) << " " << (c.click ? c.click : "-"));
    Script({[&](QDialog* dlg) {
      EXPECT_EQ(dlg->windowTitle().toStdString(), "Pick one");
      EXPECT_EQ(dlg->findChild<QGroupBox*>("EventType")->title().toStdString(), PS(1221));
      // isHidden tells whether the button itself was hidden, whatever the state of its parents.
      EXPECT_EQ(!Radio(dlg, "Lyric")->isHidden(), c.lyricShown);
      EXPECT_EQ(!Radio(dlg, "SysexRadio")->isHidden(), c.sysexShown);
      // Going through all eight buttons also proves that no second one is checked.
      for (const char* name : all)
        EXPECT_EQ(Radio(dlg, name)->isChecked(), c.checked && std::string(c.checked) == name) << name;
      if (c.initial == 0xE0) test::SaveScreenshot(dlg, "event_choice_dialog");
      if (c.click && std::string(c.click) == "cancel") return ClickTag(dlg, 2);
      if (c.click) Radio(dlg, c.click)->click();
      ClickTag(dlg, 1);
    }});
    EXPECT_EQ(RunEventChoiceDialog("Pick one", c.initial, c.help, c.sysex), c.result);
  }
}

// The values dialog shows the fields of the filter's one kind and stores
// them on OK; a control change searches one controller.
TEST_F(SearchAndReplaceTest, TheValuesDialogEditsTheFieldsOfTheOneKind) {
  // Each kind keeps its limits in fields of its own, hence a check function per row. Octaves count
  // from 0, so "d#3" is 3 * 12 + 3 = 39.
  struct Case {
    uint8_t kind;
    int nameId;
    std::set<int> shown;
    TTyped typed;
    std::function<void(const FilterRec&)> check;
  } cases[] = {
      {0x90, 708, {201, 202, 203, 204, 205, 206}, {{201, "d#3"}, {202, "60"}, {203, "10"}, {206, "480"}},
       [](const FilterRec& f) {
         EXPECT_EQ(f.NoteMin, 39);
         EXPECT_EQ(f.NoteMax, 60);
         // The field was given as the number 60, but the text kept with the filter is the note's
         // name.
         EXPECT_EQ(GetFilterText(f.NoteMaxStr), NoteNumberToName(60));
         EXPECT_EQ(f.NoteVelMin, 10);
         EXPECT_EQ(f.NoteDurMax, 480);
       }},
      {0xA0, 709, {201, 202, 203, 204}, {{201, "C 2"}, {204, "90"}},
       [](const FilterRec& f) {
         EXPECT_EQ(f.KeyAftMin, 24);
         EXPECT_EQ(f.KeyValMax, 90);
       }},
      {0xB0, 710, {201, 203, 204}, {{201, "10"}, {203, "64"}},
       [](const FilterRec& f) {
         EXPECT_EQ(f.ControlMin, 10);
         // Kind 0xB0 has no field 202, so the one number typed must become both ends of the range.
         EXPECT_EQ(f.ControlMax, 10);
         EXPECT_EQ(f.ContrValMin, 64);
       }},
      {0xC0, 711, {201, 202}, {{201, "3"}, {202, "9"}},
       [](const FilterRec& f) { EXPECT_EQ(f.PatchMin, 3);
         EXPECT_EQ(f.PatchMax, 9); }},
      {0xD0, 712, {203, 204}, {{203, "5"}, {204, "6"}},
       [](const FilterRec& f) { EXPECT_EQ(f.ChnAftMin, 5);
         EXPECT_EQ(f.ChnAftMax, 6); }},
      {0xE0, 730, {203, 204}, {{203, "-100"}, {204, "8191"}},
       [](const FilterRec& f) { EXPECT_EQ(f.WheelMin, -100);
         EXPECT_EQ(f.WheelMax, 8191); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    InitDataFilters();
    // The kind is set after the reset, which would otherwise undo it.
    SetFilterKind(*FilterVars.ReplaceFilter, c.kind);
    Script({[&](QDialog* dlg) {
      for (int tag = 201; tag <= 206; ++tag)
        EXPECT_EQ(!FindComponentByTag(dlg, tag)->isHidden(), c.shown.count(tag) == 1) << tag;
      const QString label = dlg->findChild<QLabel*>("Note")->text();
      EXPECT_TRUE(label.endsWith(":"));
      if (CatalogueHasId(static_cast<uint16_t>(c.nameId))) EXPECT_EQ(label.toStdString(), PS(c.nameId) + ":");
      if (c.kind == 0x90) {
        // An untouched upper limit opens as the name of note 127, not as a number.
        EXPECT_EQ(qobject_cast<QLineEdit*>(FindComponentByTag(dlg, 202))->text().toStdString(), NoteNumberToName(127));
        test::SaveScreenshot(dlg, "search_rep_filter_dialog");
      }
      Type(dlg, c.typed);
      ClickTag(dlg, 1);
    }});
    ASSERT_TRUE(RunSearchRepFilterDialog(*FilterVars.ReplaceFilter, "Values"));
    // The dialog leaves the filter it edited in SearchRepFilterTarget, which must be the very one
    // passed in and not a copy.
    EXPECT_EQ(FilterVars.SearchRepFilterTarget, FilterVars.ReplaceFilter);
    c.check(*FilterVars.ReplaceFilter);
  }
}

}  // namespace
}  // namespace vx
