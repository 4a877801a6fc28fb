/*
 * Runs the dialogs for inserting a marker, choosing what the Bars window shows, setting the
 * from/thru range and consolidating an audio region. Times travel through the globals DialogFrom
 * and DialogThru: a Run function loads them before it constructs the form, the form validates its
 * fields against them, and the caller copies them out after OK. The song's own range or marker is
 * thus untouched by Cancel. The marker options are the exception, being stored however the dialog
 * closes.
 */
#include "editing/ui/marker_range_dialogs.h"

#include "editing/audio_cut.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cstring>

#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "core/window_handles.h"
#include "platform/messages.h"
#include "editing/clipboard_options.h"
#include "editing/range_helpers.h"
#include "settings/main_options.h"
#include "transport/position_displays.h"

namespace vx {

// The option is stored as "hide", so it is negated here and again when RunMarkerOptionsDialog
// saves it. The marker option below is stored the plain way round.
bool ShowMeasureNumbersInBars() { return !MainOptions.GetBool(MainOpt::HideMeasureNumbersInBars); }
bool ShowMarkersInBars() { return MainOptions.GetBool(MainOpt::ShowMarkerNames); }

namespace {

}  // namespace

// The time row comes from the base form, so DialogFrom must already hold the marker's time; only
// the name is taken from the record.
TAddMarkerForm::TAddMarkerForm(QWidget* owner, const TMarkerRec& marker) : TEventEditForm(owner, vx::ShowSMPTE) {
  setObjectName(QStringLiteral("AddMarkerForm"));
  setWindowTitle(tr("Insert Marker"));
  setProperty("helpContext", 49340);
  // A marker has a time and no length: the duration row stays hidden and the
  // name takes its place below the time.
  if (QWidget* duration = DurationPanel()) duration->hide();
  const int y = FromPanel()->y() + FromPanel()->height() + 10;
  auto* label = new QLabel(tr("&Name:"), this);
  label->setObjectName(QStringLiteral("NameLabel"));
  label->setGeometry(12, y + 3, 50, 16);
  NameEdit = new QLineEdit(this);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->setGeometry(70, y, 200, 21);
  // strnlen stops at the array's end, so a name that fills the whole field without a closing zero
  // is still read within bounds.
  NameEdit->setText(QString::fromLatin1(marker.Name, static_cast<int>(strnlen(marker.Name, sizeof marker.Name))));
  label->setBuddy(NameEdit);
  AddOkCancelHelpRow(this, y + 36);
  if (QWidget* time = FindComponentByTag(this, 204)) time->setToolTip(QString::fromStdString(PSHint(4546)));
  label->setToolTip(QString::fromStdString(PSHint(4547)));
  // A language module gives the caption, the name label and the buttons.
  if (LanguageDLL) {
    setWindowTitle(QString::fromStdString(PS(1791)));
    label->setText(QString::fromStdString(PS(1792)));
    TranslateOKCancelHelp(this);
  }
  // At least 290 wide, because the name field ends at 70 + 200 = 270 even when the time panel is
  // narrower.
  resize(std::max(FromPanel()->width() + 16, 290), y + 72);
}

// In Qt both accept and reject finish in done, so overriding this one method covers OK, Cancel and
// the window's close button. The name is copied to a member for the caller to read once the dialog
// has ended.
void TAddMarkerForm::done(int result) {
  // Every close takes the name and the time; a bad time field is reported and
  // the marker keeps its time.
  TakenName = NameEdit->text().toStdString();
  // The result is ignored on purpose of the flow: a rejected time does not hold the dialog open.
  ValidateFrom();
  TEventEditForm::done(result);
}

TMarkerOptionsForm::TMarkerOptionsForm(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("MarkerOptionsForm"));
  setWindowTitle(tr("Marker Options"));
  setProperty("helpContext", 49340);
  ShowNumbersCheckBox = new QCheckBox(tr("Show Measure &Numbers in Bars Window"), this);
  ShowNumbersCheckBox->setObjectName(QStringLiteral("ShowNumbersCheckBox"));
  ShowNumbersCheckBox->setGeometry(12, 12, 280, 19);
  ShowNumbersCheckBox->setChecked(ShowMeasureNumbersInBars());
  ShowMarkersCheckBox = new QCheckBox(tr("Show &Markers in Bars Window"), this);
  ShowMarkersCheckBox->setObjectName(QStringLiteral("ShowMarkersCheckBox"));
  ShowMarkersCheckBox->setGeometry(12, 36, 280, 19);
  ShowMarkersCheckBox->setChecked(ShowMarkersInBars());
  ShowNumbersCheckBox->setToolTip(QString::fromStdString(PSHint(4600)));
  ShowMarkersCheckBox->setToolTip(QString::fromStdString(PSHint(4601)));
  AddOkCancelHelpRow(this, 68);
  if (LanguageDLL) {
    setWindowTitle(QString::fromStdString(PS(2170)));
    ShowNumbersCheckBox->setText(QString::fromStdString(PS(1803)));
    ShowMarkersCheckBox->setText(QString::fromStdString(PS(1804)));
    TranslateOKCancelHelp(this);
  }
  resize(300, 104);
}

// One form serves two commands; region changes only the object name, the captions, the help
// context and the hints, not the checks.
TFromThruDialog::TFromThruDialog(QWidget* owner, bool region) : TMyForm(owner) {
  setObjectName(region ? QStringLiteral("CregionDlg") : QStringLiteral("FromThruDialog"));
  setWindowTitle(region ? tr("Consolidate Audio Region") : tr("From and Thru Settings"));
  setProperty("helpContext", region ? 49325 : 49208);
  SetRangeHints(region ? 4333 : 4437);
  const int y = RangePanel()->y() + RangePanel()->height() + 10;
  AddOkCancelHelpRow(this, y);
  if (LanguageDLL) {
    setWindowTitle(QString::fromStdString(PS(region ? 1666 : 1639)));
    TranslateOKCancelHelp(this);
  }
  resize(std::max(RangePanel()->width() + 16, 280), y + 36);
}

// The fields are validated first, and only then are DialogFrom and DialogThru compared, since the
// comparison uses the values taken from the fields. Either failure keeps the dialog open.
void TFromThruDialog::accept() {
  if (!ValidateFromThru() || !CheckThruNotLessThanFrom(DialogFrom, DialogThru)) return;
  TMyForm::accept();
}

// The marker is written only after OK; on Cancel the caller's record is unchanged and the result
// is false.
bool RunInsertMarkerDialog(TMarkerRec& marker) {
  DialogFrom = marker.Tick;
  TAddMarkerForm dialog(MainFormWidget(), marker);
  if (RunModal(&dialog) != QDialog::Accepted) return false;
  marker.Tick = DialogFrom;
  // Clearing the field first leaves zeros after a shorter name, with no remains of the old one. At
  // most 31 bytes are copied, so a 40-byte name keeps its first 31.
  std::memset(marker.Name, 0, sizeof marker.Name);
  std::memcpy(marker.Name, dialog.TakenName.data(), std::min<size_t>(dialog.TakenName.size(), 31));
  return true;
}

void RunMarkerOptionsDialog() {
  // The form lives on the stack beyond RunModal, so its check boxes can still be read after it has
  // closed.
  TMarkerOptionsForm dialog(MainFormWidget());
  RunModal(&dialog);
  // Either button stores the boxes.
  MainOptions.SetBool(MainOpt::HideMeasureNumbersInBars, !dialog.ShowNumbersCheckBox->isChecked());
  MainOptions.SetBool(MainOpt::ShowMarkerNames, dialog.ShowMarkersCheckBox->isChecked());
}

// Edits copies of the range, and FromValue and ThruValue change only after OK. The recent list and
// the displays are updated after that assignment because their calls take no arguments.
bool RunFromThruDialog() {
  DialogFrom = FromValue;
  DialogThru = ThruValue;
  TFromThruDialog dialog(MainFormWidget());
  // Centred on the mouse, and kept 10 pixels above the screen's bottom.
  dialog.ApplyDesignScaling();  // its final size, before it is placed
  // Centring can push the dialog off the screen: 280 wide with the mouse at x = 100 gives -40,
  // which is raised to the screen's left edge below.
  QPoint at = QCursor::pos() - QPoint(dialog.width() / 2, dialog.height() / 2);
  if (const QScreen* screen = QApplication::screenAt(QCursor::pos())) {
    const QRect area = screen->geometry();
    // On a screen 1080 high starting at 0, bottom() is 1079 and the limit 1069, so a dialog 200
    // high at y = 900 moves up to 869. The top edge is checked afterwards and wins, which keeps
    // the title bar visible when the dialog is too tall.
    if (at.y() + dialog.height() > area.bottom() - 10) at.setY(area.bottom() - 10 - dialog.height());
    at.setX(std::max(area.left(), at.x()));
    at.setY(std::max(area.top(), at.y()));
  }
  dialog.move(at);
  if (RunModal(&dialog) != QDialog::Accepted) return false;
  FromValue = DialogFrom;
  ThruValue = DialogThru;
  PushRecentFromThru();
  RefreshFromThruDisplays();
  // The windows that show the range follow: through the main window the bars,
  // Tracks and track sheet windows and the edit windows.
  if (MainWindowHandle != NullWindow) {
    SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
    SendMessage(MainWindowHandle, WM_USER + 10, 2, 0);
  }
  return true;
}

// Starts from the current range but passes the edited one straight to the consolidation; FromValue
// and ThruValue are not assigned here.
void RunConsolidateRegionDialog() {
  DialogFrom = FromValue;
  DialogThru = ThruValue;
  TFromThruDialog dialog(MainFormWidget(), true);
  if (RunModal(&dialog) != QDialog::Accepted) return;
  // Lets pending events such as repaints run after the dialog closes and before the consolidation
  // starts.
  QApplication::processEvents();
  ConsolidateAudioRegion(DialogFrom, DialogThru, true, true, -1);
}

}  // namespace vx
