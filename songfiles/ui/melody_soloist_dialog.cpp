/*
 * Lets the user pick a melody, a soloist and an audio track from three lists that share one
 * layout: entry 0 is none and entry t is track t, so a list index is itself the track number. The
 * constructor builds the widgets and then fills the lists, preselecting the first two by part and
 * name. Closing copies the indices into MelodySoloistDialogVars, which outlives the dialog, while
 * RunMelodySoloistSetup reports only whether it was accepted.
 */
#include "songfiles/ui/melody_soloist_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "song/shared_globals.h"
#include "songfiles/accomp_song.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TMelodySoloistDialogVars MelodySoloistDialogVars;
namespace {

QString SetupText(const std::string& s) { return QString::fromStdString(s); }

// Without TrackVars no slot counts as holding events, nor as a MIDI track below.
bool TrackHoldsEvents(int t) { return Song.TrackVars && Song.TrackVars->EventCount[t] > 0; }
bool IsMidiTrackSlot(int t) { return Song.TrackVars && Song.TrackVars->TrackType[t] <= 1; }

// Only a to z change, so the word searched for must be in ASCII capitals.
std::string UpperTrackName(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// Example for part 6 and "MELODY": if the part's track 3 is empty and MIDI track 5, named "Lead
// Melody", has events, the result is 5; without such a track it is 3, though empty.
int PreselectedTrack(int part, const char* word) {
  const int own = TrackNamedForAccompPart(part);
  if (own > 0 && TrackHoldsEvents(own)) return own;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (UpperTrackName(TrackNames[t]).find(word) != std::string::npos && TrackHoldsEvents(t) && IsMidiTrackSlot(t)) return t;
  return own > 0 ? own : 0;
}

TMelodySoloistSetupDialog::TMelodySoloistSetupDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("MelodySoloistSetupDialog");
  setProperty("helpContext", kHelpContext);
  setWindowTitle(SetupText(PS(5489)));
  auto* grid = new QGridLayout;
  Label1 = new QLabel(SetupText(PS(5490)));
  Label2 = new QLabel(SetupText(PS(5491)));
  Label3 = new QLabel(SetupText(PS(5625)));
  TrackNameCombo1 = new QComboBox;
  TrackNameCombo2 = new QComboBox;
  TrackNameCombo3 = new QComboBox;
  TrackNameCombo1->setObjectName("TrackNameCombo1");
  TrackNameCombo2->setObjectName("TrackNameCombo2");
  TrackNameCombo3->setObjectName("TrackNameCombo3");
  TrackNameCombo1->setToolTip(SetupText(PS(5492)));
  TrackNameCombo2->setToolTip(SetupText(PS(5493)));
  TrackNameCombo3->setToolTip(SetupText(PS(5631)));
  for (QComboBox* c : {TrackNameCombo1, TrackNameCombo2, TrackNameCombo3}) c->setMinimumWidth(260);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(TrackNameCombo1, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(TrackNameCombo2, 1, 1);
  grid->addWidget(Label3, 2, 0);
  grid->addWidget(TrackNameCombo3, 2, 1);
  OKButton = new QPushButton(QStringLiteral("OK"));
  CancelButton = new QPushButton(QStringLiteral("Cancel"));
  HelpButton = new QPushButton(QStringLiteral("&Help"));
  OKButton->setObjectName("OKButton");
  CancelButton->setObjectName("CancelButton");
  HelpButton->setObjectName("HelpButton");
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, [] { OKMessageBox("No help is installed with this program."); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  buttons->addWidget(HelpButton);
  auto* layout = new QVBoxLayout(this);
  // The labels and lists were made without a parent; they become the dialog's children here, as
  // the grid joins its layout.
  layout->addLayout(grid);
  layout->addLayout(buttons);
  SetupTrackNameCombos();
  if (LanguageDLL) TranslateOKCancelHelp(this);
}

void TMelodySoloistSetupDialog::SetupTrackNameCombos() {
  for (QComboBox* c : {TrackNameCombo1, TrackNameCombo2, TrackNameCombo3}) {
    c->clear();
    // This entry must come first: it takes index 0 and so puts track t at index t, which the
    // preselection and StoreChoices count on.
    c->addItem(SetupText(PS(1818)));
    for (int t = 1; t <= kSongTrackCount; ++t) {
      // A nameless track 7 shows as "7 - " and a catalogue text, so that each entry can still be
      // told by its number.
      const std::string name = TrackNames[t].empty() ? std::to_string(t) + " - " + PS(2296) : TrackNames[t];
      c->addItem(SetupText(name + " " + (IsMidiTrackSlot(t) ? PS(5487) : PS(5488))));
    }
    c->setCurrentIndex(0);
  }
  // The result is a track number or 0 and fits as an index unchanged. The audio list gets no
  // preselection and stays at none.
  TrackNameCombo1->setCurrentIndex(PreselectedTrack(6, "MELODY"));
  TrackNameCombo2->setCurrentIndex(PreselectedTrack(7, "SOLOIST"));
}

void TMelodySoloistSetupDialog::StoreChoices() {
  MelodySoloistDialogVars.MelodyTrackChoice = TrackNameCombo1->currentIndex();
  MelodySoloistDialogVars.SoloistTrackChoice = TrackNameCombo2->currentIndex();
  MelodySoloistDialogVars.AudioTrackChoice = TrackNameCombo3->currentIndex();
}

// Accept and reject both end here, so Cancel stores the choices too; callers must go by the
// result, not by changed choices.
void TMelodySoloistSetupDialog::done(int result) {
  StoreChoices();
  QDialog::done(result);
}

void TMelodySoloistSetupDialog::closeEvent(QCloseEvent* event) {
  // QDialog rejects a visible dialog on close, which stores the same values again through done; a
  // hidden one would not get there.
  StoreChoices();
  QDialog::closeEvent(event);
}

bool RunMelodySoloistSetup() {
  TMelodySoloistSetupDialog dialog(QApplication::activeWindow());
  return RunModal(&dialog) == QDialog::Accepted;
}

}  // namespace vx
