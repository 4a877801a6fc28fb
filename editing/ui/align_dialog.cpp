/*
 * Asks for a click track and a tempo change setting in a modal form, then aligns the music between
 * From and Thru to that track. RunAlignToClickTrackDialog drives it: it works out a proposal,
 * stops a running transport and shows the form, whose accept() writes the answers to
 * AlignDialogVars and AlignTempoMode. The alignment gets its track numbers from those variables,
 * not from the form, and puts its own questions to the user through callbacks supplied here.
 * Afterwards the chosen track is remembered and the windows are notified.
 */
#include "editing/ui/align_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "song/song_notice.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/input_state.h"
#include "core/ui/select_all_on_enter.h"
#include "core/window_handles.h"
#include "editing/align_click_track.h"
#include "editing/click_track.h"
#include "platform/messages.h"
#include "transport/transport.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TAlignDialogVars AlignDialogVars;
namespace {

// With a language module loaded the catalogue text is used; otherwise the English literal from the
// call, in which & marks the shortcut letter.
QString Designed(int id, const char* english) {
  if (LanguageDLL) return QString::fromStdString(PS(id));
  return QString::fromUtf8(english);
}

bool WarnOkCancel(const std::string& text) { return OKCancelMessageBox(text); }

// Returns 1 for the first choice, 2 for the second and 0 when the box is cancelled or closed. Both
// choices carry AcceptRole, so the role cannot tell them apart and the clicked button is compared
// by pointer.
int ChooseStartMeter() {
  QMessageBox box(QMessageBox::Question, QString(), QString::fromStdString(PS(6110)), QMessageBox::NoButton,
                  MainFormWidget());
  QAbstractButton* four = box.addButton(QString::fromStdString(PS(6111)), QMessageBox::AcceptRole);
  QAbstractButton* three = box.addButton(QString::fromStdString(PS(6112)), QMessageBox::AcceptRole);
  box.addButton(QString::fromStdString(PS(271)), QMessageBox::RejectRole);
  RunModal(&box);
  if (box.clickedButton() == four) return 1;
  if (box.clickedButton() == three) return 2;
  return 0;
}

// The MIDI track whose notes are most often C, E or G in the song range.
int32_t ProposeClickTrack() {
  // A click track that is already set wins, and no notes are counted.
  if (ClickTrack != 0) return ClickTrack;
  int32_t best = 0;
  double bestShare = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (Song.TrackVars->TrackType[t] != 1 || !Song.TrackEventHeads[t]) continue;
    const int32_t notes = CountNoteOnsInRange(t);
    // The share decides, not the number of notes: 30 click notes out of 40 (0.75) beat 50 out of
    // 100 (0.5). A track without notes in the range gets 0 instead of a division by zero.
    const double share = notes > 0 ? static_cast<double>(CountClickNotesInRange(t)) / notes : 0;
    // The strict comparison keeps the lower track number on a tie and passes over a share of 0. If
    // no track qualifies, best stays 0 and the previous choice is proposed.
    if (share > bestShare) {
      bestShare = share;
      best = t;
    }
  }
  return best > 0 ? best : AlignDialogVars.AlignClickTrackChoice;
}

}  // namespace

TALIGNTOCLICKTRACK::TALIGNTOCLICKTRACK(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("ALIGNTOCLICKTRACK"));
  setProperty("helpContext", 49306);
  setWindowTitle(Designed(1255, "Align Music to Click Track"));
  setFixedSize(290, 110);
  auto* clickLabel = new QLabel(Designed(1254, "&Click Track #:"), this);
  clickLabel->setObjectName(QStringLiteral("ClickTrackLabel"));
  SetTag(clickLabel, -2);
  clickLabel->setGeometry(12, 14, 130, 14);
  MemoID102 = new QLineEdit(this);
  MemoID102->setObjectName(QStringLiteral("MemoID102"));
  // SetIntByTag below and GetIntByTag in accept() find this field through tag 102, so the three
  // must change together.
  SetTag(MemoID102, 102);
  MemoID102->setGeometry(150, 10, 50, 21);
  MemoID102->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SelectAllOnEnter(MemoID102);
  clickLabel->setBuddy(MemoID102);
  auto* label1 = new QLabel(Designed(4185, "Insert Tempo Changes"), this);
  label1->setObjectName(QStringLiteral("Label1"));
  SetTag(label1, -3);
  label1->setGeometry(12, 44, 130, 14);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(150, 40, 130, 22);
  ComboBox1->addItem(QString::fromStdString(PS(6064)));
  ComboBox1->addItem(QString::fromStdString(PS(6065)));
  ComboBox1->setCurrentIndex(AlignTempoMode == 0 ? 0 : 1);
  label1->setBuddy(ComboBox1);
  CatalogueHint(clickLabel, 4208);
  CatalogueHint(label1, 6165);
  CatalogueHint(ComboBox1, 6165);
  PlaceOkCancelHelpButtons(this, {"OK", "Cancel", "Help"}, QStringLiteral("&Help"), 12, 76, 80, 90);
  if (LanguageDLL) TranslateOKCancelHelp(this);
  SetIntByTag(AlignDialogVars.AlignClickTrackChoice, this, 102);
}

void TALIGNTOCLICKTRACK::accept() {
  int32_t err = 0;
  // An entry that sets err leaves the dialog open and both settings as they were, because nothing
  // is stored before the check.
  const int32_t track = GetIntByTag(this, 102, 1, kSongTrackCount - 1, err, AlignDialogVars.AlignClickTrackChoice);
  if (err) return;
  AlignDialogVars.AlignClickTrackChoice = track;
  // An empty selection has index -1, which would turn into 255 in a uint8_t without the lower
  // bound.
  AlignTempoMode = static_cast<uint8_t>(std::max(ComboBox1->currentIndex(), 0));
  TVXForm::accept();
}

void RunAlignToClickTrackDialog() {
  // This has to come before the form is built, since the constructor fills the track field from
  // AlignClickTrackChoice.
  AlignDialogVars.AlignClickTrackChoice = ProposeClickTrack();
  if (Song.Switches->ClockRunning.load()) StopPlayback(true);
  DialogFrom = FromValue;
  DialogThru = ThruValue;
  {
    // The inner block destroys the form before the alignment starts; the answers live on in the
    // variables that accept() wrote.
    TALIGNTOCLICKTRACK d(MainFormWidget());
    if (RunModal(&d) != QDialog::Accepted) return;
  }
  TAlignQuestions ask;
  ask.WarnOkCancel = WarnOkCancel;
  ask.ChooseStartMeter = ChooseStartMeter;
  ask.ShowChordSlotCounts = [](int32_t before, int32_t after) {
    OKMessageBox(std::to_string(before) + " " + std::to_string(after));
  };
  int32_t dropped = 0;
  ChangeCursor(IDC_WAIT);
  const bool aligned = AlignMusicToClickTrack(DialogFrom, DialogThru, AlignDialogVars.AlignTrackToAlign, AlignDialogVars.AlignClickTrackChoice, ask,
                                              &dropped);
  // Once this is nonzero, ProposeClickTrack returns it directly the next time the dialog is
  // opened.
  ClickTrack = AlignDialogVars.AlignClickTrackChoice;
  ChangeCursor(IDC_ARROW);
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  if (aligned && dropped > 0)
    OKMessageBox(std::to_string(dropped) + " chords would lie past the last chord slot after aligning and were "
                                           "left out.");
  // The track sheet, the chord sheet, the Bars and Tracks windows, the tempo
  // and meter maps and the main window show the new bars.
  NotifySong(TSongChange::Tracks, kNoticeSongViewsChanged);
  SendMessage(MainWindowHandle, WM_USER + 4, 1, 0);
}

}  // namespace vx
