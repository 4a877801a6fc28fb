/*
 * Runs a small modal form that edits the shared BeatRes values for the treble and bass staff. The
 * constructor copies them into the two edit lines in their shown form, and done() checks the typed
 * numbers and writes them back in stored form. BeatRes therefore has to be filled before the
 * dialog opens and is read again after a true answer; Cancel leaves it as it was. Controls are
 * addressed by numeric tags, so the tags set in the constructor must match those used for
 * captions, filling and reading.
 */
#include "notation/engine/ui/beat_resolution_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"
#include "core/ui/select_all_on_enter.h"
#include "notation/engine/ui/staff_drawing.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TBeatResolution BeatRes;
namespace {

// A one-line memo: no line breaks (Enter presses OK), the text right-aligned,
// all selected on entry.
QLineEdit* OneLineMemo(QWidget* parent, int tag, int x, int y) {
  auto* m = new QLineEdit(parent);
  m->setGeometry(x, y, 49, 24);
  m->setAlignment(Qt::AlignRight);
  SelectAllOnEnter(m);
  SetTag(m, tag);
  return m;
}

// Shown and Stored undo each other: stored 38 shows as 33 and a typed 33 is stored as 38, likewise
// 39 and 34. Other values pass unchanged, so 4 stays 4. A change to one needs the same change in
// the other.
int32_t Shown(uint8_t v) { return v == 38 ? 33 : v == 39 ? 34 : v; }
uint8_t Stored(int32_t v) { return static_cast<uint8_t>(v == 33 ? 38 : v == 34 ? 39 : v); }

}  // namespace

TBEATRESOLUTION::TBEATRESOLUTION(QWidget* owner) : TVXForm(owner) {
  setObjectName("BEATRESOLUTION");
  setWindowTitle(QString::fromStdString(TranslateStandardButtons ? PS(1443) : std::string("Beat Resolution")));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(340, 130);
  auto* label1 = new QLabel("Treble Clef Resolution for this Beat:", this);
  label1->setGeometry(12, 16, 250, 20);
  SetTag(label1, -1);
  auto* label2 = new QLabel("Bass Clef Resolution for this Beat:", this);
  label2->setGeometry(12, 50, 250, 20);
  SetTag(label2, -5);
  MemoID217 = OneLineMemo(this, 217, 270, 12);
  MemoID217->setObjectName("MemoID217");
  MemoID222 = OneLineMemo(this, 222, 270, 46);
  MemoID222->setObjectName("MemoID222");
  for (QWidget* w : {static_cast<QWidget*>(label1), static_cast<QWidget*>(MemoID217)})
    w->setToolTip(QString::fromStdString(PSHint(4299)));
  for (QWidget* w : {static_cast<QWidget*>(label2), static_cast<QWidget*>(MemoID222)})
    w->setToolTip(QString::fromStdString(PSHint(4300)));
  // The song box is part of the form but never shown.
  auto* songOptions = new QGroupBox("Song Options", this);
  SetTag(songOptions, -2);
  songOptions->hide();
  auto* songLabel = new QLabel("Change Song Resolution to:", songOptions);
  SetTag(songLabel, -3);
  auto* memo218 = OneLineMemo(songOptions, 218, 0, 0);
  memo218->setEnabled(false);
  auto* combo = new QComboBox(songOptions);
  SetTag(combo, 219);
  combo->addItems({"i", "u", "r"});
  combo->setCurrentIndex(1);
  combo->setEnabled(false);
  auto* text = new QPushButton("Text", this);
  SetTag(text, 222);
  text->hide();
  const char* names[3] = {"OK", "Cancel", "Help"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(names[i], this);
    b->setObjectName(names[i]);
    b->setGeometry(12 + 85 * i, 90, 75, 25);
    SetTag(b, i + 1);
    if (i == 0) {
      b->setDefault(true);
      connect(b, &QPushButton::clicked, this, &QDialog::accept);
    } else if (i == 1) {
      connect(b, &QPushButton::clicked, this, &QDialog::reject);
    } else {
      connect(b, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
    }
  }
  if (TranslateStandardButtons) {
    SetCaptionByTag(this, -1, PS(1441));
    SetCaptionByTag(this, -5, PS(1442));
    TranslateOKCancelHelp(this);
  }
  TrebleVal = Shown(BeatRes.BeatResTreble);
  BassVal = Shown(BeatRes.BeatResBass);
  SetIntByTag(TrebleVal, this, 217);
  SetIntByTag(BassVal, this, 222);
  // Fills the hidden song box; done() does not read tag 218 back, so BeatResSong keeps its value.
  SetIntByTag(BeatRes.BeatResSong, this, 218);
}

// Both accept() and reject() end here. Returning without calling the base method keeps the dialog
// open, so the entry can be corrected after a failed check.
void TBEATRESOLUTION::done(int result) {
  if (result == QDialog::Accepted) {
    int32_t error = 0;
    const int32_t treble = GetIntByTag(this, 217, 1, 34, error, TrebleVal);
    if (error != 0) return;
    const int32_t bass = GetIntByTag(this, 222, 1, 34, error, BassVal);
    if (error != 0) return;
    // Stored only after both numbers have passed, so a rejected bass value cannot leave a new
    // treble value behind.
    BeatRes.BeatResTreble = Stored(treble);
    BeatRes.BeatResBass = Stored(bass);
  }
  TVXForm::done(result);
}

bool RunBeatResolutionDialog(QWidget* owner) {
  TBEATRESOLUTION dialog(owner);
  return RunModal(&dialog) == QDialog::Accepted;
}

// The cast gives null, and so a dialog without an owner, when this object is not a widget.
bool StaffWinObj2::BeatEditScreen() { return RunBeatResolutionDialog(dynamic_cast<QWidget*>(this)); }

}  // namespace vx
