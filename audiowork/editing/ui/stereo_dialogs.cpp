/*
 * Two dialogs ask for three track numbers each and then start the merge or the split. The shared
 * base class builds three labelled edits and offers the range check and the refusal. Each derived
 * dialog fills the edits from StereoVars, and its accept checks them and writes them back before
 * it closes. The Show functions run a dialog modally and take the numbers from StereoVars once it
 * has been accepted, so StereoVars carries the choice out and also remembers it for the next time.
 */
#include "audiowork/editing/ui/stereo_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "audiowork/editing/stereo_tracks.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui_services.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

// The catalogue's text when it has one (or a language module is active).
QString Text(int id, const char* english) {
  // The English argument is returned only when no language module is loaded and the catalogue
  // lacks the id.
  if (LanguageDLL || CatalogueHasId(static_cast<uint16_t>(id))) return QString::fromStdString(PS(id));
  return QString::fromUtf8(english);
}

// There is no fallback here, unlike Text: without a language module or a catalogue entry the
// control gets no tooltip.
void Hint(QWidget* w, int id) {
  if (LanguageDLL || CatalogueHasId(static_cast<uint16_t>(id))) w->setToolTip(QString::fromStdString(PSHint(id)));
}

// Track type 2 is mono; the split dialog tests for 3, stereo. The index is not checked here, so
// callers pass numbers that ReadTrack has accepted.
bool IsMono(int32_t t) { return Song.TrackVars->TrackType[t] == 2; }

}  // namespace

// The arrays hold the addresses of the member pointers, so one loop can create each pair and store
// it. Derived constructors rely on all six controls existing when they set their texts.
TStereoTracksForm::TStereoTracksForm(QWidget* owner) : TVXForm(owner) {
  QLabel** labels[] = {&Label1, &Label2, &Label3};
  QLineEdit** edits[] = {&Edit1, &Edit2, &Edit3};
  for (int i = 0; i < 3; ++i) {
    auto* l = new QLabel(this);
    l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    l->setGeometry(12, 16 + i * 30, 190, 16);
    auto* e = new QLineEdit(this);
    e->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
    e->setGeometry(210, 12 + i * 30, 50, 21);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The buddy makes the & letter in a label's text, set by the derived dialogs, move the focus
    // to the edit beside it.
    l->setBuddy(e);
    *labels[i] = l;
    *edits[i] = e;
  }
  // The buttons go below three rows of 30: 12 + 90 + 8 gives y = 110, and the dialog becomes 147
  // high.
  const int y = 12 + 3 * 30 + 8;
  PlaceOkCancelHelpButtons(this, {"OKButton", "CancelButton", "HelpButton"}, QStringLiteral("&Help"), 12, y, 75, 85);
  setFixedSize(272, y + 37);
}

// Numbers from 1 to kSongTrackCount pass. track is assigned here only when err stays 0; otherwise
// the user is put back on the edit with its text selected, ready to be typed over.
bool TStereoTracksForm::ReadTrack(QLineEdit* edit, int32_t& track) {
  int32_t err = 0;
  const int32_t v = GetEditInt(edit, 1, kSongTrackCount, err, track);
  if (err) {
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  track = v;
  return true;
}

// The focus is set after the message box has closed, because the box holds it while open. Being
// void, this can be returned straight from accept, which then never reaches the base accept, so
// the dialog stays open.
void TStereoTracksForm::Refuse(QLineEdit* edit, const std::string& text) {
  ErrorMessageBox(text);
  edit->setFocus();
  edit->selectAll();
}

TMergeMonoAudioTracksToStereo::TMergeMonoAudioTracksToStereo(QWidget* owner) : TStereoTracksForm(owner) {
  setObjectName(QStringLiteral("MergeMonoAudioTracksToStereo"));
  setProperty("helpContext", 49363);
  // The captions come from the catalogue only with a language module loaded; without one the
  // English literals stand even if the catalogue has the ids. The split dialog goes through Text
  // for each caption instead.
  const bool translated = LanguageDLL != nullptr;
  setWindowTitle(translated ? Text(2778, "") : QStringLiteral("Merge Two Mono Audio Tracks to Stereo"));
  Label1->setText(translated ? Text(2779, "") : QStringLiteral("Source Track For &Left Ch:"));
  Label2->setText(translated ? Text(2780, "") : QStringLiteral("Source Track For &Right Ch:"));
  Label3->setText(translated ? Text(2781, "") : QStringLiteral("&Destination Track:"));
  if (translated) TranslateOKCancelHelp(this);
  for (auto [w, id] : {std::pair<QWidget*, int>{Label1, 4640}, {Label2, 4641}, {Label3, 4642}}) Hint(w, id);
  // With two or more mono tracks selected, the first two replace the remembered sources. They go
  // into StereoVars at once, before the user has confirmed anything.
  if (CountSelectedMonoTracks() > 1) {
    StereoVars.MergeLeftSource = FirstSelectedMonoTrack();
    StereoVars.MergeRightSource = SecondSelectedMonoTrack();
  }
  Edit1->setText(QString::number(StereoVars.MergeLeftSource));
  Edit2->setText(QString::number(StereoVars.MergeRightSource));
  Edit3->setText(QString::number(StereoVars.MergeDestination));
}

void TMergeMonoAudioTracksToStereo::accept() {
  int32_t left = StereoVars.MergeLeftSource, right = StereoVars.MergeRightSource, dest = StereoVars.MergeDestination;
  // The || stops at the first edit that fails, so only that one is reported and focused.
  if (!ReadTrack(Edit1, left) || !ReadTrack(Edit2, right) || !ReadTrack(Edit3, dest)) return;
  // The kind is tested before the contents, so the user is told which of the two is wrong, and at
  // which edit.
  if (!IsMono(left)) return Refuse(Edit1, PS(2742));
  if (!TrackHoldsAudioData(left)) return Refuse(Edit1, PS(2743));
  if (!IsMono(right)) return Refuse(Edit2, PS(2744));
  if (!TrackHoldsAudioData(right)) return Refuse(Edit2, PS(2745));
  if (!TrackIsBlank(dest)) return Refuse(Edit3, PS(2746));
  // StereoVars takes the numbers only after every check has passed; a refused entry leaves the
  // earlier values alone.
  StereoVars.MergeLeftSource = left;
  StereoVars.MergeRightSource = right;
  StereoVars.MergeDestination = dest;
  TVXForm::accept();
}

TSplitStereoToMono::TSplitStereoToMono(QWidget* owner) : TStereoTracksForm(owner) {
  setObjectName(QStringLiteral("SplitStereoToMono"));
  setProperty("helpContext", 49364);
  setWindowTitle(Text(2782, "Split Stereo Track To 2 Mono Tracks"));
  Label1->setText(Text(2783, "Destination Track For &Left Ch:"));
  Label2->setText(Text(2784, "Destination Track For &Right Ch:"));
  Label3->setText(Text(2785, "&Stereo Source Track:"));
  TranslateOKCancelHelp(this);
  // An edit and its label share one hint id, so the tooltip is the same over either.
  for (auto [w, id] : {std::pair<QWidget*, int>{Edit3, 5089}, {Label3, 5089}, {Edit1, 5090}, {Label1, 5090},
                       {Edit2, 5091}, {Label2, 5091}})
    Hint(w, id);
  Edit1->setText(QString::number(StereoVars.SplitLeftDestination));
  Edit2->setText(QString::number(StereoVars.SplitRightDestination));
  Edit3->setText(QString::number(StereoVars.SplitSource));
}

void TSplitStereoToMono::accept() {
  int32_t left = StereoVars.SplitLeftDestination, right = StereoVars.SplitRightDestination, source = StereoVars.SplitSource;
  if (!ReadTrack(Edit1, left) || !ReadTrack(Edit2, right) || !ReadTrack(Edit3, source)) return;
  if (!TrackIsBlank(left)) return Refuse(Edit1, PS(2747));
  if (!TrackIsBlank(right)) return Refuse(Edit2, PS(2748));
  // Both sides into one track would leave the right side on top of the left.
  if (left == right) return Refuse(Edit2, tr("Destination Tracks for Left Ch and Right Ch must differ").toStdString());
  // Both conditions share one message: the source must be a stereo track (type 3) and must hold
  // audio.
  if (Song.TrackVars->TrackType[source] != 3 || !TrackHoldsAudioData(source)) return Refuse(Edit3, PS(2749));
  StereoVars.SplitLeftDestination = left;
  StereoVars.SplitRightDestination = right;
  StereoVars.SplitSource = source;
  TVXForm::accept();
}

// The copy runs after the dialog has ended and reads the numbers its accept stored; any result but
// Accepted leaves the tracks untouched.
void ShowMergeToStereoDialog() {
  TMergeMonoAudioTracksToStereo dialog(MainFormWidget());
  if (RunModal(&dialog) != QDialog::Accepted) return;
  MergeMonoTracksToStereo(StereoVars.MergeLeftSource, StereoVars.MergeRightSource, StereoVars.MergeDestination);
}

// SplitStereoTrack takes the source first, whereas the dialog has the source in its third edit.
void ShowSplitStereoDialog() {
  TSplitStereoToMono dialog(MainFormWidget());
  if (RunModal(&dialog) != QDialog::Accepted) return;
  SplitStereoTrack(StereoVars.SplitSource, StereoVars.SplitLeftDestination, StereoVars.SplitRightDestination);
}

}  // namespace vx
