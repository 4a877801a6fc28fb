/*
 * Lets the user choose how times are displayed, the SMPTE format and the SMPTE offset, then brings
 * the rest of the program into line. The constructor fills the format and offset from SMPTERec,
 * while the display choice is read from ShowSMPTE when the dialog is shown. accept() checks the
 * fields and stores them in SMPTERec. ShowSMPTEDialog runs the dialog and, after OK, derives the
 * frame rate and the offset in frames before it refreshes the displays that depend on them.
 */
#include "setup/ui/smpte_dialog.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "core/ui/select_all_on_enter.h"
#include "core/window_handles.h"
#include "platform/messages.h"
#include "setup/ui/setup_dialog_parts.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/smpte_time.h"
#include "transport/position_displays.h"

namespace vx {

namespace {

QRadioButton* Radio(QWidget* parent, const char* name, int tag, const QString& caption, int x, int y) {
  auto* r = new QRadioButton(caption, parent);
  r->setObjectName(QString::fromUtf8(name));
  SetTag(r, tag);
  r->setGeometry(x, y, 150, 20);
  return r;
}

// Indexed by SMPTERec->Format. Formats 2 and 3 share the rate 30 and differ only in drop-frame
// counting. The rate also bounds the frame field: format 0 gives 24, so frames 0 to 23 are
// accepted.
constexpr uint8_t kFrameRates[4] = {24, 25, 30, 30};

}  // namespace

TSMPTE::TSMPTE(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("SMPTE"));
  setWindowTitle(SetupCaption(263, "SMPTE "));
  setProperty("helpContext", 49215);
  resize(360, 250);
  auto* display = new QGroupBox(SetupCaption(264, "Time Display Format"), this);
  display->setObjectName(QStringLiteral("TimeDisplayFormat"));
  display->setGeometry(12, 8, 160, 80);
  Normal = Radio(display, "Normal", 101, SetupCaption(265, "&Normal"), 10, 22);
  SMPTE = Radio(display, "SMPTE", 102, SetupCaption(266, "&SMPTE"), 10, 48);
  auto* format = new QGroupBox(SetupCaption(267, "SMPTE Format"), this);
  format->setObjectName(QStringLiteral("SMPTEFormat"));
  format->setGeometry(186, 8, 160, 130);
  Frame = Radio(format, "Frame", 103, SetupCaption(268, "2&4 Frame"), 10, 22);
  Frame1 = Radio(format, "Frame1", 104, SetupCaption(269, "2&5 Frame"), 10, 48);
  FrameDrop = Radio(format, "FrameDrop", 105, SetupCaption(826, "30 Frame &Drop"), 10, 74);
  FrameNondrop = Radio(format, "FrameNondrop", 106, SetupCaption(827, "&30 Frame Non-drop"), 10, 100);
  auto* offset = SetupLabel(this, "SMPTEOffset", SetupCaption(828, "SMPTE &Offset:"), 12, 150, 100);
  MemoID205 = SetupEdit(this, "MemoID205", 205, 115, 150, 40);
  MemoID207 = SetupEdit(this, "MemoID207", 207, 160, 150, 40);
  MemoID209 = SetupEdit(this, "MemoID209", 209, 205, 150, 40);
  MemoID211 = SetupEdit(this, "MemoID211", 211, 250, 150, 40);
  // The buddy link makes the label's mnemonic move the focus to the hours field.
  offset->setBuddy(MemoID205);
  for (QLineEdit* e : {MemoID205, MemoID207, MemoID209, MemoID211}) {
    SelectAllOnEnter(e);
    e->setToolTip(QString::fromStdString(PSHint(4868)));
  }
  SetupButtons(this, 12, 210);
  display->setToolTip(QString::fromStdString(PSHint(4865)));
  format->setToolTip(QString::fromStdString(PSHint(4866)));
  offset->setToolTip(QString::fromStdString(PSHint(4867)));

  // Without a SMPTERec the format buttons stay unchecked and the offset fields stay blank.
  if (SMPTERec) {
    QRadioButton* formats[4] = {Frame, Frame1, FrameDrop, FrameNondrop};
    // The mask keeps the index within the four buttons; format 2 checks FrameDrop.
    formats[SMPTERec->Format & 3]->setChecked(true);
    SetEditInt(MemoID205, SMPTERec->OffsetHours);
    SetEditInt(MemoID207, SMPTERec->OffsetMinutes);
    SetEditInt(MemoID209, SMPTERec->OffsetSeconds);
    SetEditInt(MemoID211, SMPTERec->OffsetFrames);
  }
}

// Reads ShowSMPTE at the moment of showing, so the two buttons match the mode in force then.
void TSMPTE::showEvent(QShowEvent* event) {
  TVXForm::showEvent(event);
  Normal->setChecked(!ShowSMPTE);
  SMPTE->setChecked(ShowSMPTE);
  if (ShowSMPTE) SMPTE->setFocus();
}

void TSMPTE::accept() {
  // Returning without the base accept() leaves the dialog open. It also means that an accepted
  // dialog implies a non-null SMPTERec, which ShowSMPTEDialog relies on.
  if (!SMPTERec) return;
  ShowSMPTE = SMPTE->isChecked();
  const uint8_t format = Frame->isChecked() ? 0 : Frame1->isChecked() ? 1 : FrameDrop->isChecked() ? 2 : 3;
  SMPTERec->Format = format;
  int32_t error = 0;
  // Each field is checked in turn, and the first error returns with the dialog still open.
  const int32_t hours = GetIntByTag(this, 205, 0, 23, error, SMPTERec->OffsetHours);
  if (error) return;
  const int32_t minutes = GetIntByTag(this, 207, 0, 59, error, SMPTERec->OffsetMinutes);
  if (error) return;
  const int32_t seconds = GetIntByTag(this, 209, 0, 59, error, SMPTERec->OffsetSeconds);
  if (error) return;
  // A frame number exists only below the format's rate.
  const int32_t frames = GetIntByTag(this, 211, 0, kFrameRates[format] - 1, error, SMPTERec->OffsetFrames);
  if (error) return;
  // The four offset parts are stored together, once all of them have passed their range checks.
  SMPTERec->OffsetHours = static_cast<uint8_t>(hours);
  SMPTERec->OffsetMinutes = static_cast<uint8_t>(minutes);
  SMPTERec->OffsetSeconds = static_cast<uint8_t>(seconds);
  SMPTERec->OffsetFrames = static_cast<uint8_t>(frames);
  TVXForm::accept();
}

bool ShowSMPTEDialog() {
  {
    // The inner block destroys the dialog before the displays are refreshed.
    TSMPTE d(MainFormWidget());
    if (RunModal(&d) != QDialog::Accepted) return false;
  }
  TSMPTERec& s = *SMPTERec;
  // Drop-frame time has no frames 0 and 1 at the start of a minute not divisible by 10.
  if (s.Format == 2 && s.OffsetMinutes % 10 != 0 && s.OffsetSeconds == 0 && s.OffsetFrames < 2) s.OffsetFrames = 2;
  // The rate must be set first, because the conversion on the next line uses it. The drop-frame
  // correction comes earlier still: an offset of 0:01:00:00 in format 2 is converted as
  // 0:01:00:02, while 0:10:00:00 stays as it is.
  s.FrameRate = kFrameRates[s.Format & 3];
  s.OffsetInFrames = SMPTEToFrames(s.FrameRate, s.Format, s.OffsetHours, s.OffsetMinutes, s.OffsetSeconds, s.OffsetFrames);
  const int32_t current = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;
  UpdatePositionDisplays(current, false);
  // The meter is moved to each tick before the display for that tick is updated. The last chase
  // returns it to the current position.
  ChaseMeterToTick(FromValue);
  UpdateFromDisplay();
  ChaseMeterToTick(ThruValue);
  UpdateThruDisplay();
  ChaseMeterToTick(current);
  // The windows that show SMPTE times follow the new rate and offset.
  PostMessage(TracksWindowHandle, WM_USER + 10, 2, 0);
  PostMessage(BarsWindowHandle, WM_USER + 1, 0, 0);
  Song.SongModified = true;
  return true;
}

}  // namespace vx
