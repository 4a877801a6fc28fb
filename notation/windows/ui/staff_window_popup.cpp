// The notation window's right-click menu: note edit and delete, section
// texts and letters, notation symbols (controller 89/90 groups), the
// clean-up of orphaned symbol events, the click-track commands, the view
// modes and the vocal-synthesis entries.
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMenu>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "core/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/meter_map.h"
#include "core/shared_globals.h"
#include "core/song_texts.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "editing/click_track.h"
#include "editing/range_helpers.h"
#include "editing/ui/align_dialog.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/ui/event_dialogs.h"
#include "editing/undo_history.h"
#include "notation/windows/ui/staff_window.h"
#include "notation/windows/ui/text_event_dialogs.h"
#include "song/bar_changes.h"

namespace vx {

namespace {

bool Playing() { return Switches && Switches->ClockRunning.load(); }
QString Caption(int id) { return QString::fromStdString(PS(id)); }

// Asks the details of a symbol: its staff and, for ranged symbols, its length in beats.
bool AskSymbolDetails(uint8_t type, int32_t& clef, int32_t& beats, QWidget* owner) {
  QDialog d(owner);
  d.setObjectName("SymbolDialog");
  d.setWindowTitle(QStringLiteral("Notation Symbol"));
  auto* form = new QFormLayout(&d);
  auto* staff = new QComboBox(&d);
  staff->setObjectName("StaffCombo");
  staff->addItems({QStringLiteral("Treble"), QStringLiteral("Bass")});
  staff->setCurrentIndex(clef);
  form->addRow(QStringLiteral("&Staff:"), staff);
  QSpinBox* length = nullptr;
  if (type == nsSlur || type == nsCrescendo || type == nsDecrescendo) {
    length = new QSpinBox(&d);
    length->setObjectName("LengthSpin");
    length->setRange(1, 64);
    length->setValue(beats);
    form->addRow(QStringLiteral("&Length (beats):"), length);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  form->addRow(buttons);
  if (RunModal(&d) != QDialog::Accepted) return false;
  clef = staff->currentIndex();
  if (length) beats = length->value();
  return true;
}

}  // namespace

void TStaffWindow::BuildPopupMenus() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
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
  for (int i = 1; i <= 26; ++i) {
    const QString l(QChar('A' + i - 1));
    item(letters, QStringLiteral("%1_1").arg(l).toLatin1().constData(), l, [this, i] { InsertSymbol(nsSectionLetter, static_cast<uint8_t>(i)); });
    item(barLetters, QStringLiteral("%1_2").arg(l).toLatin1().constData(), l, [this, i] { BarSectionLetter(static_cast<uint8_t>(i)); });
  }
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
    const int32_t n = CleanupOrphanedNotationEvents();
    OKMessageBox(std::to_string(n) + " " + PS(2417));
  });
  item(PopupMenu1, "NotationAdjustment1", QStringLiteral("Chord height adjustment..."),
       [this] { InsertSymbol(nsChordHeightAdjustment); });
  PopupMenu1->addSeparator();
  item(PopupMenu1, "Advanceby1peg1", QStringLiteral("&Advance by 1 peg   (Alt + Right Arrow)"), [this] { StepPosition(1, true); });
  item(PopupMenu1, "Backupby1peg1", QStringLiteral("&Backup by 1 peg     (Alt + Left Arrow)"), [this] { StepPosition(-1, true); });
  PopupMenu1->addSeparator();
  NotationMode1 = item(PopupMenu1, "NotationMode1", QStringLiteral("Notation Mode"), [this] { SetToNotationMode(1); });
  EditableMode1 = item(PopupMenu1, "EditableMode1", QStringLiteral("Editable Mode"), [this] { SetToNotationMode(2); });
  StaffRollMode1 = item(PopupMenu1, "StaffRollMode1", QStringLiteral("Staff Roll Mode"), [this] { SetToNotationMode(3); });
  for (QAction* a : {NotationMode1, EditableMode1, StaffRollMode1}) a->setCheckable(true);
  PopupMenu1->addSeparator();
  item(PopupMenu1, "VocalSynth1", QStringLiteral("Vocal Synth (Auto)..."), [this] { StartAutoVocalSynth(); });
  item(PopupMenu1, "ManualVocalSynth", QStringLiteral("Manually Generate Vocal Synth Track..."), [this] { StartManualVocalSynth(); });

  // Click track: every edit takes an undo level on the click track first.
  QMenu* click = PopupMenu1->addMenu(QStringLiteral("Click Track"));
  click->setObjectName("ClickTrack1");
  auto clickEdit = [this](auto f) {
    return [this, f] {
      if (GetClickTrack() == 0) {
        const int t = RunSelectTrackDialog(0, this, 0, true, PS(6154));
        if (t <= 0) {
          ShowFlashMessage(7000, PS(6089));
          return;
        }
        ClickTrack = t;
      }
      if (!CheckClickTrackUsable()) return;
      GenericUndoText = PS(6066);
      if (!AddUndoLevel(kUndoGeneric, false, GetClickTrack())) return;
      f();
      UpdateStaffTrackPointers();
      SongModified = true;
      RedrawScreen();
    };
  };
  item(click, "Alignmusictoclicktrack1", QStringLiteral("Align (or Realign) music to click track..."),
       [] { RunAlignToClickTrackDialog(); });
  QAction* choose = item(click, "Chooseclicktrack1", Caption(6154), [this] {
    const int t = RunSelectTrackDialog(GetClickTrack() ? GetClickTrack() : TrackNumber, this, 0, true, PS(6154));
    if (t >= 0) ClickTrack = t;
    CheckClickTrackUsable();
    RedrawScreen();
  });
  item(click, "Movelocationofnearestmarker1", QStringLiteral("Move nearest click track event to location you clicked on"),
       clickEdit([this] {
         if (!MoveNearestClickEvent(PopupClickTime)) ShowFlashMessage(7000, PS(6055));
       }));
  item(click, "Insertnewbeatclicktrackevent1", QStringLiteral("Insert new beat click track event"),
       clickEdit([this] { InsertBeatClickEvent(PopupClickTime); }));
  item(click, "Insertnewbarclicktrackevent1", QStringLiteral("Insert new bar click track event"),
       clickEdit([this] { InsertBarClickEvent(PopupClickTime); }));
  item(click, "Deletenearestclicktrackevent1", QStringLiteral("Delete nearest click track event"),
       clickEdit([this] { DeleteNearestClickEvent(PopupClickTime); }));
  item(click, "ChangeInferredBarToDefiniteBar", QStringLiteral("Change inferred bar location to a definite bar location"),
       clickEdit([this] {
         if (EvPntr e = FindNearestInferredBarClick(GetClickTrack(), PopupClickTime)) e->ByteB = 64;
       }));
  item(click, "RemoveAll1", QStringLiteral("Remove all (bar and beat click track events)"), clickEdit([] {
         const int t = GetClickTrack();
         while (TrackEventHeads[t]) UnlinkEvent(t, TrackEventHeads[t]);
       }));
  item(click, "RemoveAllInferred", QStringLiteral("Remove all inferred bar click events"),
       clickEdit([] { DeleteInferredBarClicks(0, 16777215, GetClickTrack()); }));
  connect(PopupMenu1, &QMenu::aboutToShow, this, [choose] {
    const int t = GetClickTrack();
    choose->setText(Caption(6154) + (t ? QStringLiteral(" [%1] %2").arg(t).arg(QString::fromStdString(TrackNames[t]))
                                         : QStringLiteral(" ") + Caption(1007)));
  });

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName("PopupMenu2");
  item(PopupMenu2, "VocalSynthAutoMode", QStringLiteral("Auto Mode..."), [this] { StartAutoVocalSynth(); });
  item(PopupMenu2, "VocalSynthManualMode", QStringLiteral("Manual Mode..."), [this] { StartManualVocalSynth(); });
}

void TStaffWindow::EditNoteClick() {
  if (ClickedNotes.empty() || Playing()) return;
  EvPntr e = NoteArray[ClickedNotes.back()].SeqPtr;
  if (!e) return;
  uint8_t noteType = 1;
  RunEventEditDialog(e, this, 49251, &noteType, TrackNumber, false, false);
  AfterEdit();
}

void TStaffWindow::DeleteNoteClick() {
  if (ClickedNotes.empty()) return;
  DeleteNoteEvent(NoteArray[ClickedNotes.back()].SeqPtr);
  ClickedNotes.clear();
}

void TStaffWindow::InsertSectionTextClick() {
  if (!Playing() && TimeVars) TimeVars->CurrentTick = PopupClickTime;
  // The height offered: 0 between the staves, negative above, positive below.
  const int32_t y = PopupClickY + VPos;
  const int32_t middle = (StaffTop[0] + StaffHeight + StaffTop[1]) / 2;
  const int32_t pos = std::clamp(static_cast<int32_t>(std::lround((y - middle) / std::max(NoteDistance, 1.0))), -127, 127);
  RunTextListDialog(TrackNumber, true, pos, this);
  UpdateStaffTrackPointers();
  RedrawScreen();
}

void TStaffWindow::InsertSymbol(uint8_t type, uint8_t letter) {
  if (Playing()) return;
  int32_t clef = PopupClickY + VPos > StaffTop[1] - (StaffDistance - StaffHeight) / 2 ? 1 : 0;
  int32_t beats = 1;
  if (type != nsSectionLetter && !AskSymbolDetails(type, clef, beats, this)) return;
  if (!AddUndoLevel(kUndoEventLevelEdit, false, TrackNumber)) return;
  const int t = TrackNumber;
  const int32_t tick = PopupClickTime;
  const int32_t len = beats * PPQ();
  uint8_t data[4] = {};
  data[0] = static_cast<uint8_t>(clef);
  if (type == nsSlur || type == nsCrescendo || type == nsDecrescendo) {
    data[1] = static_cast<uint8_t>(std::min(len / kSymbolLengthUnit, 127));
    data[2] = static_cast<uint8_t>(len % kSymbolLengthUnit);
  } else if (type == nsSectionLetter) {
    data[1] = letter;
  }
  // The group: a controller 89 with the type, then its controller 90 values, all at one tick.
  const uint8_t status = 0xB0;
  EvPntr e = ::vx::InsertEvent(t, status, kSymbolGroupController, static_cast<uint8_t>(type - 1), tick, 0, false);
  for (int i = 0; e && i < SymbolDataCount(type); ++i) {
    EvRec v{};
    v.TimeStamp = tick;
    v.EventType = status;
    v.ByteB = kSymbolDataController;
    v.ByteC = data[i];
    e = InsertEventCopy(&v, t, e, false);
  }
  if (FnNotationMode() == 3) {
    SetToNotationMode(2);
    ShowFlashMessage(10000, PS(6090));
  }
  AfterEdit();
}

void TStaffWindow::BarSectionLetter(uint8_t tag) {
  int32_t bar = TickToMeasure(Now);
  // Close before a bar line the letter goes to the next bar.
  if (MeasureToTick(bar + 1) - Now <= PPQ() * 150 / 120) ++bar;
  TBarChangeRec rec = GetBarChange(bar);
  rec.SectionLetter = tag;
  SetBarChange(bar, rec);
  SongModified = true;
  if (FnNotationMode() == 3) {
    SetToNotationMode(2);
    ShowFlashMessage(10000, PS(6090));
  }
  RedrawScreen();
}

int32_t TStaffWindow::CleanupOrphanedNotationEvents() {
  // Controller 90 values that follow no symbol group are removed.
  const int t = TrackNumber;
  int32_t removed = 0;
  if (Playing()) return 0;
  bool undoTaken = false;
  EvPntr prev = nullptr;
  int expected = 0;
  for (EvPntr e = TrackEventHeads[t]; e;) {
    EvPntr next = e == TrackEventTails[t] ? nullptr : e->next;
    if (IsControllerEvent(e, kSymbolGroupController)) {
      expected = SymbolDataCount(static_cast<uint8_t>(e->ByteC + 1));
    } else if (IsControllerEvent(e, kSymbolDataController)) {
      if (expected > 0 && prev && (IsControllerEvent(prev, kSymbolGroupController) || IsControllerEvent(prev, kSymbolDataController))) {
        --expected;
      } else {
        if (!undoTaken && !AddUndoLevel(kUndoEventLevelEdit, false, t)) return 0;
        undoTaken = true;
        UnlinkEvent(t, e);
        ++removed;
        e = next;
        continue;
      }
    } else {
      expected = 0;
    }
    prev = e;
    e = next;
  }
  if (removed) AfterEdit();
  return removed;
}

void TStaffWindow::StartAutoVocalSynth() {
  if (!TrackEventHeads[TrackNumber]) {
    ShowFlashMessage(10000, PS(5692));
    return;
  }
  ShowFlashMessage(7000, "Automatic vocal synthesis: not available yet");
}

void TStaffWindow::StartManualVocalSynth(const std::string& wavFile) {
  if (!TrackEventHeads[TrackNumber]) {
    ShowFlashMessage(10000, PS(5692));
    return;
  }
  if (!StaffWindowHooks.ExportMelodyMusicXML) {
    ShowFlashMessage(7000, "Manual vocal synthesis (melody export): not available yet");
    return;
  }
  (void)wavFile;
  ShowFlashMessage(7000, "Manual vocal synthesis (WAV import): not available yet");
}

}  // namespace vx
