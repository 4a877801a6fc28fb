// The notation window's right-click menu: note edit and delete, section
// texts and letters, notation symbols (controller 89/90 groups), the
// clean-up of orphaned symbol events, the click-track commands, the view
// modes and the vocal-synthesis entries.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>

#include <algorithm>
#include <iterator>
#include <cmath>

#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "core/ui/message_boxes.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/modal_run.h"
#include "editing/click_track.h"
#include "editing/range_helpers.h"
#include "editing/refresh_after_edit.h"
#include "editing/track_operations.h"
#include "editing/ui/align_dialog.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/ui/event_dialogs.h"
#include "editing/undo_history.h"
#include "notation/engine/ui/note_chooser_dialog.h"
#include "notation/windows/ui/staff_window.h"
#include "settings/main_options.h"
#include "notation/windows/ui/text_event_dialogs.h"
#include "notation/windows/ui/vocal_synth_dialog.h"
#include "core/file_system.h"
#include "platform/paths.h"
#include "song/bar_changes.h"
#include "transport/transport.h"

namespace vx {

namespace {

// A null Song.Switches counts as stopped, so callers need no null test of their own. The flag is
// read afresh on every call, so an answer holds only for that moment.
bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }
QString Caption(int id) { return QString::fromStdString(PS(id)); }

}  // namespace

// Fills the two menus in two passes: first with the English captions, then, for a translated
// interface or translator mode, with catalogue texts looked up by object name. The object names
// are therefore keys, and renaming one without its entry in the captions table leaves that item in
// English. Each call creates a new pair of menus owned by the window and overwrites the member
// pointers.
void TStaffWindow::BuildPopupMenus() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // Adds one action, names it for the later caption lookup and connects its handler with the
  // window as context object, so Qt drops the connection when the window goes. The name is copied
  // into the object name, which lets callers pass a pointer into a temporary.
  auto item = [this](QMenu* m, const char* name, const QString& text, auto f) {
    QAction* a = m->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, f);
    return a;
  };
  EditNote1 = item(PopupMenu1, "EditNote1", QStringLiteral("Edit &Note..."), [this] { EditNoteClick(); });
  DeleteNote1 = item(PopupMenu1, "DeleteNote1", QStringLiteral("&Delete Note"), [this] { DeleteNoteClick(); });
  item(PopupMenu1, "InsertSectionText1", QStringLiteral("Insert Section &Text..."), [this] { InsertSectionTextClick(); });
  QMenu* letters = PopupMenu1->addMenu(QStringLiteral("Section &Letters"));
  letters->setObjectName("SectionletterA1");
  QMenu* barLetters = PopupMenu1->addMenu(QStringLiteral("Bar-Based Section Letters"));
  barLetters->setObjectName("SectionLetters1");
  // The submenus list the same letters, so a suffix keeps the names apart: i = 1 gives "A_1" and
  // "A_2", i = 26 gives "Z_1" and "Z_2". The caption loop at the end of this method rebuilds
  // exactly these names. The handlers receive the number 1 to 26, not the character.
  for (int i = 1; i <= 26; ++i) {
    const QString l(QChar('A' + i - 1));
    item(letters, QStringLiteral("%1_1").arg(l).toLatin1().constData(), l, [this, i] { InsertSymbol(nsSectionLetter, static_cast<uint8_t>(i)); });
    item(barLetters, QStringLiteral("%1_2").arg(l).toLatin1().constData(), l, [this, i] { BarSectionLetter(static_cast<uint8_t>(i)); });
  }
  // The two submenus encode removal differently: InsertSymbol gets 27, one past Z, while the bar
  // record gets 0. The values must not be swapped.
  item(letters, "Remove1", QStringLiteral("Remove"), [this] { InsertSymbol(nsSectionLetter, 27); });
  item(barLetters, "Remove2", QStringLiteral("Remove"), [this] { BarSectionLetter(0); });
  QMenu* symbols = PopupMenu1->addMenu(QStringLiteral("Notation S&ymbols"));
  symbols->setObjectName("Popup1");
  item(symbols, "InsertSlur1", QStringLiteral("Slur..."), [this] { InsertSymbol(nsSlur); });
  item(symbols, "InsertCrescendo", QStringLiteral("Crescendo..."), [this] { InsertSymbol(nsCrescendo); });
  item(symbols, "InsertDecrescendo1", QStringLiteral("Decrescendo..."), [this] { InsertSymbol(nsDecrescendo); });
  item(symbols, "InsertStaccatto1", QStringLiteral("Staccato..."), [this] { InsertSymbol(nsStaccato); });
  item(symbols, "Staccatissmo1", QStringLiteral("Staccatissimo..."), [this] { InsertSymbol(nsStaccatissimo); });
  item(symbols, "Accent1", QStringLiteral("Regular Accent..."), [this] { InsertSymbol(nsRegularAccent); });
  item(symbols, "LegatoAccent1", QStringLiteral("Legato Accent..."), [this] { InsertSymbol(nsLegatoAccent); });
  item(symbols, "MarcattoAccent1", QStringLiteral("&Marcato Accent"), [this] { InsertSymbol(nsMarcatoAccent); });
  item(PopupMenu1, "CleanupOrphanedNotationEvents1", QStringLiteral("&Cleanup Orphaned Notation Controller Events"), [this] {
    // The question comes before the wait cursor, and the cursor is restored before the result box
    // opens, so neither box appears under an hourglass.
    if (!YesNoMessageBox(PS(2416))) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int32_t n = CleanupOrphanedNotationEvents();
    QApplication::restoreOverrideCursor();
    OKMessageBox(std::to_string(n) + " " + PS(2417));
  });
  item(PopupMenu1, "NotationAdjustment1", QStringLiteral("Chord height adjustment..."),
       [this] { InsertSymbol(nsChordHeightAdjustment); });
  PopupMenu1->addSeparator();
  // The key names in brackets are caption text only; no shortcut is attached to these actions
  // here.
  item(PopupMenu1, "Advanceby1peg1", QStringLiteral("&Advance by 1 peg   (Alt + Right Arrow)"), [this] { StepPosition(1, true); });
  item(PopupMenu1, "Backupby1peg1", QStringLiteral("&Backup by 1 peg     (Alt + Left Arrow)"), [this] { StepPosition(-1, true); });
  PopupMenu1->addSeparator();
  // The arguments are the mode numbers that FnNotationMode is compared with elsewhere here: 2 is
  // the editable mode and 3 the staff roll, which InsertSymbol and BarSectionLetter leave after an
  // insertion.
  NotationMode1 = item(PopupMenu1, "NotationMode1", QStringLiteral("Notation Mode"), [this] { SetToNotationMode(1); });
  EditableMode1 = item(PopupMenu1, "EditableMode1", QStringLiteral("Editable Mode"), [this] { SetToNotationMode(2); });
  StaffRollMode1 = item(PopupMenu1, "StaffRollMode1", QStringLiteral("Staff Roll Mode"), [this] { SetToNotationMode(3); });
  // No action group ties the three together, so Qt does not clear the other two marks when one is
  // picked.
  for (QAction* a : {NotationMode1, EditableMode1, StaffRollMode1}) a->setCheckable(true);
  PopupMenu1->addSeparator();
  item(PopupMenu1, "VocalSynth1", QStringLiteral("Vocal Synth (Auto)..."), [this] { StartAutoVocalSynth(); });
  item(PopupMenu1, "ManualVocalSynth", QStringLiteral("Manually Generate Vocal Synth Track..."), [this] { StartManualVocalSynth(); });

  // Click track: every edit takes an undo level on the click track first.
  QMenu* click = PopupMenu1->addMenu(QStringLiteral("Click Track"));
  click->setObjectName("ClickTrack1");
  // The common start of the click edits: a usable click track (chosen first
  // when there is none), the transport stopped, the song position at the
  // click for the edits that act there, one undo level; with auto-realign on,
  // the edits marked so align the music afterwards. Moving the nearest event
  // does nothing at all without a click track (no reminder).
  auto clickEdit = [this](auto f, bool atClick, bool realign, bool quietWithoutTrack = false) {
    // Wraps an edit into a menu handler. The wrapper and the edit are held by copy, because the
    // handler runs long after this method has returned. Only f differs between the commands; the
    // checks before it and the bookkeeping after it are shared, and each early return leaves the
    // click track unedited.
    return [this, f, atClick, realign, quietWithoutTrack] {
      if (!IsMidiOrEmptyTrack(GetClickTrack())) {
        // A negative result means that no track was picked; ClickTrack then keeps its value and
        // the tests below judge the old one.
        const int t = RunSelectTrackDialog(GetClickTrack(), this, 0, true, PS(6154));
        if (t >= 0) ClickTrack = t;
      }
      // The track is asked for again because the dialog may just have set it. Zero stands for no
      // click track.
      if (GetClickTrack() == 0) {
        if (!quietWithoutTrack) ShowFlashMessage(7000, PS(6089));
        return;
      }
      if (!CheckClickTrackUsable()) return;
      if (Song.Switches && Song.Switches->ClockRunning.load()) StopPlayback(true);
      if (atClick) SetSongPosition(PopupClickTime);
      UndoVars.GenericUndoText = PS(6066);
      // The level has to be taken before f changes the track, or undo would have no earlier state
      // to return to. If it is refused the edit is dropped, though by then playback is already
      // stopped and the position may have moved.
      if (!AddUndoLevel(kUndoGeneric, false, GetClickTrack())) return;
      f();
      Song.SongModified = true;
      SendMessage(Handle, WM_USER + 1, 0, 0);
      // The hook is a pointer to the setting, so both the pointer and the value behind it are
      // tested. The dialog comes last so that it works on the edited click track.
      if (realign && StaffWindowHooks.AutoRealignToClickTrack && *StaffWindowHooks.AutoRealignToClickTrack)
        RunAlignToClickTrackDialog();
    };
  };
  item(click, "Alignmusictoclicktrack1", QStringLiteral("Align (or Realign) music to click track..."),
       [] { RunAlignToClickTrackDialog(); });
  QAction* choose = item(click, "Chooseclicktrack1", Caption(6154), [this] {
    // The dialog starts on the current click track, or on the track shown in this window when
    // there is none.
    const int t = RunSelectTrackDialog(GetClickTrack() ? GetClickTrack() : TrackNumber, this, 0, true, PS(6154));
    if (t >= 0) ClickTrack = t;
    CheckClickTrackUsable();
    RedrawScreen();
  });
  // The three flags are atClick, realign and quietWithoutTrack. The last one silences only the
  // reminder; the track chooser at the top of the handler does not look at it.
  item(click, "Movelocationofnearestmarker1", QStringLiteral("Move nearest click track event to location you clicked on"),
       clickEdit([this] {
         if (!MoveNearestClickEvent(PopupClickTime)) ShowFlashMessage(7000, PS(6055));
       }, true, true, true));
  item(click, "Insertnewbeatclicktrackevent1", QStringLiteral("Insert new beat click track event"),
       clickEdit([this] { InsertBeatClickEvent(PopupClickTime); }, true, true));
  item(click, "Insertnewbarclicktrackevent1", QStringLiteral("Insert new bar click track event"),
       clickEdit([this] { InsertBarClickEvent(PopupClickTime); }, true, true));
  item(click, "Deletenearestclicktrackevent1", QStringLiteral("Delete nearest click track event"),
       clickEdit([this] { DeleteNearestClickEvent(PopupClickTime); }, true, true));
  // This runs outside clickEdit, so none of its stop, undo or realign steps happen here; the hook
  // receives only the clicked time. The track pointers are renewed before the redraw, which would
  // otherwise rely on pointers from before the change.
  item(click, "MakeNthclicktrackbar1", Caption(6002), [this] {
    if (StaffWindowHooks.MakeNthClickTrackBar) StaffWindowHooks.MakeNthClickTrackBar(PopupClickTime);
    UpdateStaffTrackPointers();
    RedrawScreen();
  });
  item(click, "ChangeInferredBarToDefiniteBar", QStringLiteral("Change inferred bar location to a definite bar location"),
       clickEdit([this] {
         // The event becomes definite by its ByteB value alone and keeps its time, so there is
         // nothing to realign. When no inferred bar is found the track stays as it is.
         if (EvPntr e = FindNearestInferredBarClick(GetClickTrack(), PopupClickTime)) e->ByteB = 64;
       }, false, false));
  item(click, "ConvertSoftBarsToHardBars", Caption(6004), [this] {
    if (StaffWindowHooks.ConvertSoftBarsToHardBars) StaffWindowHooks.ConvertSoftBarsToHardBars();
    UpdateStaffTrackPointers();
    RedrawScreen();
  });
  item(click, "RemoveAll1", QStringLiteral("Remove all (bar and beat click track events)"),
       clickEdit([] { EraseTrack(GetClickTrack(), true); }, false, false));
  // The upper bound 16777215 is 2^24 - 1 and serves as the end of the track, so that the range
  // takes in the whole song.
  item(click, "RemoveAllInferred", QStringLiteral("Remove all inferred bar click events"),
       clickEdit([] { DeleteInferredBarClicks(0, 16777215, GetClickTrack()); }, false, true));
  QAction* autoRealign = item(click, "AutoRealign", Caption(6007), [] {
    if (StaffWindowHooks.AutoRealignToClickTrack)
      *StaffWindowHooks.AutoRealignToClickTrack = !*StaffWindowHooks.AutoRealignToClickTrack;
  });
  autoRealign->setCheckable(true);
  // The mark is taken from the setting at every opening. Qt flips a checkable action on each click
  // by itself, so without this the mark could drift from a setting changed elsewhere, or show as
  // set when the hook is absent.
  connect(PopupMenu1, &QMenu::aboutToShow, this, [autoRealign] {
    autoRealign->setChecked(StaffWindowHooks.AutoRealignToClickTrack && *StaffWindowHooks.AutoRealignToClickTrack);
  });
  QAction* showLines = item(click, "ShowClicktrackbarandbeatlines1", QStringLiteral("Show Click track bar and beat lines"), [this] {
    MainOptions.SetBool(MainOpt::ShowClickTrackLines, !MainOptions.GetBool(MainOpt::ShowClickTrackLines));
    // The Tracks window and the audio edit windows draw the lines too.
    RefreshAfterEdit();
    RedrawScreen();
  });
  showLines->setCheckable(true);
  connect(PopupMenu1, &QMenu::aboutToShow, this, [showLines] { showLines->setChecked(MainOptions.GetBool(MainOpt::ShowClickTrackLines)); });
  // The caption is rebuilt at every opening because the click track and its name can change in
  // between. Track 5 gives the caption followed by " [5] " and its name; track 0 gives the caption
  // followed by message 1007. The name is inserted last, so a percent sign in it is not taken for
  // a placeholder.
  connect(PopupMenu1, &QMenu::aboutToShow, this, [choose] {
    const int t = GetClickTrack();
    choose->setText(Caption(6154) + (t ? QStringLiteral(" [%1] %2").arg(t).arg(QString::fromStdString(TrackNames[t]))
                                         : QStringLiteral(" ") + Caption(1007)));
  });

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName("PopupMenu2");
  item(PopupMenu2, "VocalSynthAutoMode", QStringLiteral("Auto Mode..."), [this] { StartAutoVocalSynth(); });
  item(PopupMenu2, "VocalSynthManualMode", QStringLiteral("Manual Mode..."), [this] { StartManualVocalSynth(); });

  // A translated interface takes the menus' captions from the catalogue (the
  // click-track chooser names its track when the menu opens).
  if (LanguageCode == 0 && !TranslatorMode) return;
  // Pairs object names with message numbers. The section letters are left to the loop below, and
  // Chooseclicktrack1 is absent because its text is set whenever the menu opens.
  const std::pair<const char*, int> captions[] = {
      {"EditNote1", 2440},
      {"DeleteNote1", 2441},
      {"InsertSectionText1", 2442},
      {"SectionletterA1", 2443},
      {"SectionLetters1", 5940},
      {"Remove1", 2486},
      {"Remove2", 2486},
      {"Popup1", 2444},
      {"InsertSlur1", 2445},
      {"InsertCrescendo", 2446},
      {"InsertDecrescendo1", 2447},
      {"InsertStaccatto1", 2448},
      {"Accent1", 2449},
      {"LegatoAccent1", 2450},
      {"Staccatissmo1", 2451},
      {"MarcattoAccent1", 2452},
      {"CleanupOrphanedNotationEvents1", 2453},
      {"NotationAdjustment1", 2454},
      {"Advanceby1peg1", 2455},
      {"Backupby1peg1", 2456},
      {"NotationMode1", 2457},
      {"EditableMode1", 2458},
      {"StaffRollMode1", 2459},
      {"VocalSynth1", 5594},
      {"ManualVocalSynth", 5595},
      {"VocalSynthAutoMode", 5598},
      {"VocalSynthManualMode", 5599},
      {"ClickTrack1", 5995},
      {"Alignmusictoclicktrack1", 5996},
      {"Movelocationofnearestmarker1", 5998},
      {"Insertnewbeatclicktrackevent1", 5999},
      {"Insertnewbarclicktrackevent1", 6000},
      {"Deletenearestclicktrackevent1", 6001},
      {"MakeNthclicktrackbar1", 6002},
      {"ChangeInferredBarToDefiniteBar", 6003},
      {"ConvertSoftBarsToHardBars", 6004},
      {"RemoveAll1", 6005},
      {"RemoveAllInferred", 6006},
      {"AutoRealign", 6007},
      {"ShowClicktrackbarandbeatlines1", 6008}};
  // Looks for a submenu first and then for an action, at any depth below the top menu. A name
  // found in neither is passed over, which is normal here since every name is tried on both menus.
  const auto recaption = [](QMenu* top, const QString& name, const QString& text) {
    if (auto* sub = top->findChild<QMenu*>(name)) sub->setTitle(text);
    else if (auto* a = top->findChild<QAction*>(name)) a->setText(text);
  };
  for (QMenu* top : {PopupMenu1, PopupMenu2})
    for (const auto& [name, id] : captions) recaption(top, QString::fromLatin1(name), Caption(id));
  // The letters have consecutive messages: A is 2459 + 1 = 2460 and Z is 2459 + 26 = 2485, just
  // before the 2486 used for Remove. Both submenus share them.
  for (int i = 1; i <= 26; ++i)
    for (const char* suffix : {"_1", "_2"})
      recaption(PopupMenu1, QString(QChar('A' + i - 1)) + QLatin1String(suffix), Caption(2459 + i));
}

// Returns an index into NoteArray, with 0 for no choice, so callers must test for a value above 0
// before they use it.
int32_t TStaffWindow::ChooseClickedNote(uint8_t action) {
  if (ClickedNotes.empty()) return 0;
  if (ClickedNotes.size() == 1) return ClickedNotes.front();
  // Several notes under the click: the user picks one.
  uint8_t choice[kChoiceEntries + 1];
  std::fill(std::begin(choice), std::end(choice), kChoiceEmpty);
  const size_t n = std::min<size_t>(ClickedNotes.size(), kChoiceEntries);
  // The list handed to the dialog is filled from slot 1, while the row that comes back counts from
  // 0: row 0 is choice[1], which is ClickedNotes[0]. Notes beyond kChoiceEntries are not offered.
  for (size_t i = 0; i < n; ++i) choice[i + 1] = static_cast<uint8_t>(ClickedNotes[i]);
  const int8_t row = NoteToEditScreen(choice, 49251, TrackNumber, action);
  // A negative row, or one past the filled entries, counts as no choice: with three notes, rows 0
  // to 2 are valid and row 3 gives 0. The result is read from ClickedNotes, not from the byte-wide
  // copy, so the full index survives.
  if (row < 0 || static_cast<size_t>(row) >= n) return 0;
  return ClickedNotes[static_cast<size_t>(row)];
}

void TStaffWindow::EditNoteClick() {
  if (ClickedNotes.empty() || Playing()) return;
  const int32_t i = ChooseClickedNote(1);
  EvPntr e = i > 0 ? NoteArray[i].SeqPtr : nullptr;
  if (!e) return;
  // The engine's editor: its own undo level, the kind mark and a Delete in the dialog.
  if (EditEvent(e)) AfterEdit();
  else RedrawScreen();
}

// The list is emptied even when the user picks nothing, because its indices may no longer fit
// NoteArray after a deletion. A second call then does nothing until the list is filled again.
void TStaffWindow::DeleteNoteClick() {
  if (ClickedNotes.empty()) return;
  const int32_t i = ChooseClickedNote(2);
  if (i > 0) DeleteNoteEvent(NoteArray[i].SeqPtr);
  ClickedNotes.clear();
}

void TStaffWindow::InsertSectionTextClick() {
  // While the transport runs the current tick is left alone, so the clicked time is taken over
  // only when stopped.
  if (!Playing() && Song.TimeVars) Song.TimeVars->CurrentTick = PopupClickTime;
  // The height offered is the text position of the clicked y, the one the
  // drawing of a staff text turns back into that y.
  const int32_t pos = std::clamp(NewYPosToLyricY(PopupClickY + VPos), -127, 127);
  RunTextListDialog(TrackNumber, true, pos, this);
  UpdateStaffTrackPointers();
  RedrawScreen();
}

void TStaffWindow::InsertSymbol(uint8_t type, uint8_t letter) {
  if (Playing()) return;
  // The symbol goes where the right click was.
  Now = RightClickTime = PopupClickTime;
  // InsertDynamics takes only the type and the height, so the letter travels through this member
  // and must be set before the call.
  if (type == nsSectionLetter) BoxedLetterInsertionVal = letter;
  // When nothing was inserted the display mode stays as it is and no refresh follows.
  if (!InsertDynamics(type, PopupClickY)) return;
  if (FnNotationMode() == 3) {
    SetToNotationMode(2);
    ShowFlashMessage(10000, PS(6090));
  }
  AfterEdit();
}

// Stores a section letter in the bar's own record instead of inserting a symbol event; tag 0
// removes it. The bar is found from Now.
void TStaffWindow::BarSectionLetter(uint8_t tag) {
  int32_t bar = TickToMeasure(Now);
  // Close before a bar line the letter goes to the next bar.
  if (MeasureToTick(bar + 1) - Now <= PPQ() * 150 / 120) ++bar;
  // The record is read, changed in one field and written back whole, so that other changes held
  // for the same bar are kept. The limit above is 1.25 quarter notes: at 120 ticks per quarter it
  // is 150 ticks, so in a 480-tick bar a position from tick 330 on goes to the next bar.
  TBarChangeRec rec = GetBarChange(bar);
  rec.SectionLetter = tag;
  SetBarChange(bar, rec);
  Song.SongModified = true;
  if (FnNotationMode() == 3) {
    SetToNotationMode(2);
    ShowFlashMessage(10000, PS(6090));
  }
  RedrawScreen();
}

int32_t TStaffWindow::CleanupOrphanedNotationEvents() {
  // The staccatos and accents of the upper staff that stand at no note.
  if (Playing()) return 0;
  // The level is requested before the search, since the number of orphans is known only once they
  // are deleted. A refusal returns 0, the same as finding none.
  if (!RequestUndo()) return 0;
  int32_t removed = 0;
  // Only these three types are cleaned; slurs, crescendos, and legato and marcato accents are not
  // touched.
  for (uint8_t type : {nsStaccato, nsStaccatissimo, nsRegularAccent}) removed += DeleteOrphanedNotationEvents(0, type);
  if (removed) AfterEdit();
  return removed;
}

bool TrackHasLyrics(int32_t track) {
  // Track numbers run from 1 to kTrackSlotCount; others answer false instead of indexing outside
  // the track arrays.
  if (track < 1 || track > kTrackSlotCount) return false;
  // The walk ends at the recorded tail without following its next pointer, and an empty track has
  // a null head, so the loop does not start. A single text event is enough to count as lyrics.
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    if (e->EventType == kTextEventType) return true;
  return false;
}

std::string TStaffWindow::VocalSynthFolder() { return VocalSynthHelperFolder(); }

void TStaffWindow::StartAutoVocalSynth() {
  // An empty track ends the command, while missing lyrics only bring a message and the work goes
  // on.
  if (!Song.TrackEventHeads[TrackNumber]) {
    ShowFlashMessage(10000, PS(5692));
    return;
  }
  if (!TrackHasLyrics(TrackNumber)) ShowFlashMessage(10000, PS(5745));
  // Ctrl and Shift held together stop here, after the checks.
  const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
  // The keys are queried at this moment instead of being taken from the last event Qt handled.
  if ((QGuiApplication::queryKeyboardModifiers() & both) == both) return;
  if (!StaffWindowHooks.ExportMelodyMusicXML) return;
  // The dialog works in the vocal-synthesis folder; the previous result goes
  // first, so an old file is never taken for the new one.
  const QString keptFolder = QDir::currentPath();
  const QString folder = QString::fromStdString(VocalSynthFolder());
  QDir().mkpath(folder);
  // The current folder belongs to the whole process, so it must be put back after the dialog. A
  // return added between the two setCurrent calls would leave the program in the synthesis folder.
  QDir::setCurrent(folder);
  EraseFileForce(VocalSynthResultFile());
  RunVocalSynthDialog(TrackNumber, StaffWindowHooks.ExportMelodyMusicXML);
  QDir::setCurrent(keptFolder);
}

// The manual route exports the melody as MusicXML, tells the user where it is, and then imports
// the wave file made from it. A file name passed in skips the file dialog.
void TStaffWindow::StartManualVocalSynth(const std::string& wavFile) {
  if (!Song.TrackEventHeads[TrackNumber]) {
    ShowFlashMessage(10000, PS(5692));
    return;
  }
  if (!TrackHasLyrics(TrackNumber)) ShowFlashMessage(10000, PS(5745));
  // Both hooks are checked before anything is written, so no export is made that could not be
  // followed by an import.
  if (!StaffWindowHooks.ExportMelodyMusicXML || !StaffWindowHooks.ImportVocalWave) return;
  const std::string folder = VocalSynthFolder();
  QDir().mkpath(QString::fromStdString(folder));
  // The name is appended without a separator, so VocalSynthFolder has to return a path that ends
  // in one.
  const std::string xml = folder + "Sound.XML";
  if (!StaffWindowHooks.ExportMelodyMusicXML(TrackNumber, xml)) return;
  OKMessageBox(xml + " " + PS(5629) + "\n\r\n\r" + PS(5630));
  std::string wav = wavFile;
  // The filter names both spellings because file matching can be case-sensitive. If the dialog
  // leaves the name empty the command ends here, with the exported file still in the folder.
  if (wav.empty()) OpenFileDialogEx("WAV", PS(986) + " (*.WAV)|*.WAV;*.wav|", PS(987), wav, this);
  if (wav.empty()) return;
  StaffWindowHooks.ImportVocalWave(TrackNumber, wav);
  RedrawScreen();
}

}  // namespace vx
