/*
 * Asks for two track numbers and swaps those tracks, and runs the track duplication with a prompt
 * for the destination when none is given. The swap form starts from SwapTrackA and SwapTrackB and
 * writes them back on OK, which is how RunSwapTracksDialog receives the choice and how the next
 * showing remembers it.
 */
#include "editing/ui/track_dialogs.h"

#include <QLabel>
#include <QLineEdit>

#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"
#include "editing/range_helpers.h"
#include "editing/track_operations.h"
#include "editing/ui/entry_dialogs.h"
#include "song/shared_globals.h"

namespace vx {

int32_t SwapTrackA = 1, SwapTrackB = 2;

TSwapTracksForm::TSwapTracksForm(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("SwapTracksForm"));
  setWindowTitle(QString::fromStdString(PS(1746)));
  setProperty("helpContext", 49329);
  auto* label1 = new QLabel(QString::fromStdString(PS(1747)), this);
  label1->setObjectName(QStringLiteral("Label1"));
  label1->setGeometry(12, 15, 110, 16);
  Edit1 = new QLineEdit(QString::number(SwapTrackA), this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(130, 12, 50, 21);
  label1->setBuddy(Edit1);
  auto* label2 = new QLabel(QString::fromStdString(PS(1748)), this);
  label2->setObjectName(QStringLiteral("Label2"));
  label2->setGeometry(12, 45, 110, 16);
  Edit2 = new QLineEdit(QString::number(SwapTrackB), this);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setGeometry(130, 42, 50, 21);
  label2->setBuddy(Edit2);
  AddOkCancelHelpRow(this, 78);
  resize(270, 115);
}

// Both globals are assigned only after both numbers are valid and different, so a refused entry
// keeps the form open and the earlier pair intact.
void TSwapTracksForm::accept() {
  int32_t err = 0;
  const int32_t a = GetEditInt(Edit1, 1, kSongTrackCount, err, SwapTrackA);
  if (err != 0) return;
  const int32_t b = GetEditInt(Edit2, 1, kSongTrackCount, err, SwapTrackB);
  if (err != 0) return;
  if (a == b) {
    ShowErrorBox(PS(3464), PS(28));
    return;
  }
  SwapTrackA = a;
  SwapTrackB = b;
  TVXForm::accept();
}

bool RunSwapTracksDialog() {
  if (Song.Switches && Song.Switches->ClockRunning) return false;
  TSwapTracksForm dialog(MainFormWidget());
  if (RunModal(&dialog) != QDialog::Accepted) return false;
  SwapTracks(SwapTrackA, SwapTrackB);
  // A track's audio partner sits kSongTrackCount places above it, so the second swap keeps each
  // pair together.
  SwapTracks(SwapTrackA + kSongTrackCount, SwapTrackB + kSongTrackCount);
  return true;
}

bool RunDuplicateTrack(int source, int dest) {
  // Zero stands for a track that was not named. With two or more MIDI tracks selected that is
  // ambiguous, so the command is refused; otherwise a zero destination is asked for below and a
  // zero source is passed on to DuplicateTrack.
  if (CountSelectedMidiTracks() >= 2 && (source == 0 || dest == 0)) {
    ShowErrorBox(PS(340), PS(28));
    return false;
  }
  if (dest == 0) {
    uint8_t chosen = 1;
    if (!InputByteValue(chosen, 1, kSongTrackCount, 2, 49195, PS(341), MainFormWidget())) return false;
    dest = chosen;
  }
  return DuplicateTrack(source, dest);
}

}  // namespace vx
