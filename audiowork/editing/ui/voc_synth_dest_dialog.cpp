/*
 * Lets the user pick one of the song's tracks as the destination for synthetic vocals. The
 * caller's suggestion goes in through TrackNumber, the list is built when the dialog is shown, and
 * done turns the selected row back into a track number or keeps the dialog open. The run function
 * creates the dialog, reads the result and deletes it.
 */
#include "audiowork/editing/ui/voc_synth_dest_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "song/shared_globals.h"

namespace vx {

TVocSynthDestTrackDlg::TVocSynthDestTrackDlg(QWidget* owner) : QDialog(owner) {
  setObjectName("VocSynthDestTrackDlg");
  setProperty("helpContext", 50019);
  setWindowTitle(DesignedText(5600, "Choose Destination Track for Synthetic Vocals"));
  QFont font("Tahoma", 8);
  setFont(font);
  Label1 = new QLabel(DesignedText(5601, "Track"), this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label1->setGeometry(16, 40, 60, 21);
  TrackNameCombo = new QComboBox(this);
  TrackNameCombo->setObjectName("TrackNameCombo");
  TrackNameCombo->setEditable(false);
  TrackNameCombo->setToolTip("Track Number");
  TrackNameCombo->setMaxVisibleItems(32);
  TrackNameCombo->setCursor(Qt::PointingHandCursor);
  TrackNameCombo->setStyleSheet("QComboBox { background: black; color: lime; }");
  TrackNameCombo->setGeometry(84, 40, 380, 22);
  const TOkCancelHelpButtons buttons =
      PlaceOkCancelHelpButtons(this, {"OKButton", "CancelButton", "HelpButton"}, QStringLiteral("Help"), 110, 190, 75, 95);
  OKButton = buttons.OK;
  CancelButton = buttons.Cancel;
  HelpButton = buttons.Help;
  TranslateOKCancelHelp(this);
  setFixedSize(488, 241);
}

// The list is rebuilt at each showing, so names, kinds and blank marks match the song at that
// moment.
void TVocSynthDestTrackDlg::showEvent(QShowEvent* e) {
  TrackNameCombo->clear();
  for (int i = 1; i <= kSongTrackCount; ++i) {
    std::string entry = std::to_string(i) + " - " + (TrackNames[i].empty() ? PS(2296) : TrackNames[i]);
    entry += " " + PS(Song.TrackVars->TrackType[i] == 1 ? 5719 : 5721);
    // A track counts as blank only when its event count is 0 and it has no list head; done uses
    // the opposite of this test.
    if (Song.TrackVars->EventCount[i] == 0 && !Song.TrackEventHeads[i]) entry += " " + PS(5720);
    TrackNameCombo->addItem(QString::fromStdString(entry));
  }
  // Rows count from 0 and tracks from 1, so track 5 selects row 4, and 0 selects nothing. This has
  // to follow the filling, since a combo box selects its first row by itself when items enter an
  // empty list.
  TrackNameCombo->setCurrentIndex(TrackNumber >= 1 && TrackNumber <= kSongTrackCount ? TrackNumber - 1 : -1);
  QDialog::showEvent(e);
}

// OK and Cancel both pass through here. With no row selected, -1 + 1 gives 0, which means no track
// and may be accepted. Returning before QDialog::done keeps the dialog open after a refusal.
void TVocSynthDestTrackDlg::done(int r) {
  TrackNumber = TrackNameCombo->currentIndex() + 1;
  if (r == QDialog::Accepted && TrackNumber >= 1) {
    const bool holdsEvents = Song.TrackVars->EventCount[TrackNumber] != 0 || Song.TrackEventHeads[TrackNumber];
    if (Song.TrackVars->TrackType[TrackNumber] == 1 && holdsEvents) {
      ShowFlashMessage(10000, PS(5665));
      return;
    }
  }
  QDialog::done(r);
}

int32_t RunVocSynthDestTrackDialog(int32_t track) {
  auto* dlg = new TVocSynthDestTrackDlg(nullptr);
  dlg->TrackNumber = track;
  const int result = RunModal(dlg);
  // TrackNumber is also set on Cancel, so the result decides whether it counts, and it must be
  // read before the delete.
  const int32_t chosen = result == QDialog::Accepted ? dlg->TrackNumber : 0;
  delete dlg;
  return chosen;
}

}  // namespace vx
