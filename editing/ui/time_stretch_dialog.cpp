/*
 * Lets the user set a pitch shift and a length change, keeps the choices in TimeStretchVars, and
 * starts the stretch of the audio tracks. RunTimeStretchDialog checks the track, stops playback,
 * passes the range through DialogFrom and DialogThru, and turns the stored settings into cents and
 * a length ratio. The dialog fills its boxes from those settings; accept stores them all or stays
 * open, while cancel stores what it can read. The quality lives apart from them in MainOptions,
 * where StretchSongAudio also finds it for tempo changes.
 */
#include "editing/ui/time_stretch_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>

#include <algorithm>

#include "audio/converter/ui/converter_forms.h"
#include "audiowork/editing/audio_undo.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/ui/modal_run.h"
#include "core/window_handles.h"
#include "editing/key_change.h"
#include "editing/time_stretch.h"
#include "settings/main_options.h"
#include "song/shared_globals.h"
#include "transport/position_displays.h"
#include "transport/transport.h"

namespace vx {

namespace {

// The tags tie the two number boxes to the ReadNumber calls in StoreSettings, so both places must
// use the same constants.
constexpr int kSemitonesTag = 301, kCentsTag = 302;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The stored byte is forced into 1..8 to match the eight entries of the quality list, whose
// indexes run 0..7. A stored 0 gives quality 1, index 0.
int32_t StretchQuality() { return std::clamp<int>(MainOptions.GetByte(MainOpt::TimeStretchQuality), 1, 8); }

}  // namespace

TTimeStretchDialog::TTimeStretchDialog(QWidget* owner)
    : TStretchBoxesForm(owner, "TimeStretchDialog", "Time Stretch and Pitch Shift", 49377) {
  BeginGroup("PitchShiftGroup", "Pitch Shift", 0);
  PitchShiftEnabledCheckBox = AddCheck("PitchShiftEnabledCheckBox", "&Enabled", 0, TimeStretchVars.TimeStretchSettings.PitchShiftOn);
  SemitonesSpinEdit = AddNumber("SemitonesLabel", "Semitones (-24..24):", 0, "SemitonesSpinEdit", kSemitonesTag,
                                QString::number(TimeStretchVars.TimeStretchSettings.PitchShiftSemitones));
  CentsSpinEdit = AddNumber("CentsLabel", "Cents (-100..100):", 0, "CentsSpinEdit", kCentsTag,
                            QString::number(TimeStretchVars.TimeStretchSettings.PitchShiftCents));
  EndGroup();
  BeginGroup("TimeStretchGroup", "Time Stretch (or Reduce)", 0);
  TimeStretchEnabledCheckbox =
      AddCheck("TimeStretchEnabledCheckbox", "&Enabled", 0, TimeStretchVars.TimeStretchSettings.TimeStretchOn);
  AddStretchBoxes();
  Qualitycombo = AddCombo("QualityLabel", "Quality:", 0, "Qualitycombo", 0);
  for (int id = 2720; id <= 2727; ++id) Qualitycombo->addItem(Q(PS(id)));
  Qualitycombo->setCurrentIndex(StretchQuality() - 1);
  Qualitycombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);  // the quality names are long
  // Connected only after the list is filled and its index set: adding the first item to an empty
  // combo box selects index 0, which would otherwise store quality 1 over the user's choice. From
  // here on a selection is stored at once, so Cancel does not take it back. Index -1 means no
  // selection and is ignored.
  connect(Qualitycombo, &QComboBox::currentIndexChanged, this, [](int index) {
    if (index >= 0) MainOptions.SetByte(MainOpt::TimeStretchQuality, uint8_t(index + 1));
  });
  EndGroup();
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setPlainText(QStringLiteral(
      "The band counts trade speed for smoothness: more bands sound smoother and take longer.\n\n"
      "The autocorrelation qualities suit solo voices and instruments; the sum qualities suit full mixes."));
  Memo1->setGeometry(12, y_, 280, 64);
  y_ += 72;
  // With a language module the captions and the quality notes come from the catalogue.
  Translate(2949, {},
            {{"PitchShiftGroup", 3080}, {"PitchShiftEnabledCheckBox", 3081}, {"TimeStretchGroup", 3082},
             {"TimeStretchEnabledCheckbox", 3083}, {"Label5", 3084}, {"Label9", 3085}, {"Label11", 3086},
             {"Label13", 3087}, {"QualityLabel", 3088}});
  if (LanguageDLL) {
    QStringList notes;
    for (int id = 3089; id <= 3097; ++id) notes << Q(PS(id));
    Memo1->setPlainText(notes.join(QStringLiteral("\n\n")));
  }
  // Each control's hint, on the field and on the label that names it.
  const std::pair<QWidget*, const char*> hinted[] = {
      {PitchShiftEnabledCheckBox, nullptr}, {SemitonesSpinEdit, "SemitonesLabel"}, {CentsSpinEdit, "CentsLabel"},
      {TimeStretchEnabledCheckbox, nullptr}, {LengthSpinEdit.Edit, "Label5"},     {SpeedSpinEdit.Edit, "Label9"},
      {OldTempoSpinEdit.Edit, "Label11"},    {NewTempoSpinEdit.Edit, "Label13"},  {Qualitycombo, "QualityLabel"}};
  // Hint numbers follow the order of the table above, from 4999 for the pitch shift switch to 5007
  // for the quality list. Reordering the table or inserting a row shifts the hints of the controls
  // after it.
  int hint = 4999;
  for (const auto& [w, label] : hinted) {
    const QString text = Q(PSHint(hint++));
    w->setToolTip(text);
    if (label)
      if (QWidget* l = findChild<QWidget*>(QString::fromLatin1(label))) l->setToolTip(text);
  }
  SetValue(LengthSpinEdit, TimeStretchVars.TimeStretchSettings.TimeStretchLengthPercent);
  // The old tempo is not part of the kept settings: it starts from the song's current tempo at
  // each showing, or 120 when the song has no tempo data.
  SetValue(OldTempoSpinEdit, Song.TempoVars ? Song.TempoVars->BPM : 120.0);
  UpdateRelatedValues(1);
  FinishLayout();
}

int TTimeStretchDialog::BasisOnLeaving(const QLineEdit* edit) const {
  // A new old tempo keeps the speed: the new tempo follows it.
  if (edit == OldTempoSpinEdit.Edit) return 2;
  return TStretchBoxesForm::BasisOnLeaving(edit);
}

// The amounts and switches are written only after every read has succeeded, so an invalid cents
// entry cannot leave a new semitone value stored beside the old cents. The limits of 24 and 100
// either way also make the casts to int8_t lossless.
bool TTimeStretchDialog::StoreSettings() {
  if (!CommitStretchBoxes() || !ReadRange()) return false;
  int32_t semitones = 0, cents = 0;
  if (!ReadNumber(kSemitonesTag, -24, 24, semitones) || !ReadNumber(kCentsTag, -100, 100, cents)) return false;
  TimeStretchVars.TimeStretchSettings.PitchShiftOn = PitchShiftEnabledCheckBox->isChecked();
  TimeStretchVars.TimeStretchSettings.TimeStretchOn = TimeStretchEnabledCheckbox->isChecked();
  TimeStretchVars.TimeStretchSettings.PitchShiftSemitones = int8_t(semitones);
  TimeStretchVars.TimeStretchSettings.PitchShiftCents = int8_t(cents);
  TimeStretchVars.TimeStretchSettings.TimeStretchLengthPercent = Value(LengthSpinEdit);
  return true;
}

void TTimeStretchDialog::accept() {
  // When a value does not read, the base accept is not called and the dialog stays open for
  // correction.
  if (StoreSettings()) TStretchBoxesForm::accept();
}

// Unlike StoreSettings, this judges each amount on its own: with semitones 30 and cents 50, the
// semitones keep their stored value and the cents become 50. An unreadable range leaves all the
// settings alone, but the dialog closes in either case.
void TTimeStretchDialog::reject() {
  if (ReadRange()) {
    TTimeStretchSettings& kept = TimeStretchVars.TimeStretchSettings;
    kept.PitchShiftOn = PitchShiftEnabledCheckBox->isChecked();
    kept.TimeStretchOn = TimeStretchEnabledCheckbox->isChecked();
    // An amount that does not read keeps its stored value.
    bool ok = false;
    const int semitones = SemitonesSpinEdit->text().trimmed().toInt(&ok);
    if (ok && semitones >= -24 && semitones <= 24) kept.PitchShiftSemitones = int8_t(semitones);
    const int cents = CentsSpinEdit->text().trimmed().toInt(&ok);
    if (ok && cents >= -100 && cents <= 100) kept.PitchShiftCents = int8_t(cents);
    const double length = LengthSpinEdit.Edit->text().trimmed().toDouble(&ok);
    if (ok && length >= 0.001 && length <= 100000) kept.TimeStretchLengthPercent = length;
  }
  TStretchBoxesForm::reject();
}

void RunTimeStretchDialog(int32_t track) {
  if (!Song.TrackVars) return;
  if (track > 0 && Song.TrackVars->TrackType[track] == 1) {
    ShowErrorBox(PS(2717), PS(28));
    return;
  }
  if (track == 0 && !AnySelectedNonMidiTrack()) {
    ShowErrorBox(PS(2716), PS(28));
    return;
  }
  // Playback stops only once the track has passed the checks above, so a refused command leaves it
  // running.
  if (Song.Switches && Song.Switches->ClockRunning.load()) StopPlayback(true);
  DialogFrom = FromValue;
  DialogThru = ThruValue;
  {
    // The inner block destroys the dialog before the stretch begins; the settings outlive it in
    // TimeStretchVars.
    TTimeStretchDialog d(MainFormWidget());
    if (RunModal(&d) != QDialog::Accepted) return;
  }
  FromValue = DialogFrom;
  ThruValue = DialogThru;
  RefreshFromThruDisplays();
  const TTimeStretchSettings& s = TimeStretchVars.TimeStretchSettings;
  // A switch that is off gives the neutral value, ratio 1.0 or 0 cents. With both on, a length of
  // 150 percent gives 1.5, and -2 semitones with 50 cents give -200 + 50 = -150 cents.
  const double ratio = s.TimeStretchOn ? s.TimeStretchLengthPercent / 100.0 : 1.0;
  const int32_t cents = s.PitchShiftOn ? s.PitchShiftSemitones * 100 + s.PitchShiftCents : 0;
  TimeStretchAudioTracks(cents, StretchQuality(), track, ratio);
}

void StretchSongAudio(double ratio) { StretchWholeSongAudio(StretchQuality(), ratio); }

void InstallTimeStretch() {
  // The main form is looked up at each converter run and not when the hook is installed, so
  // installing does not depend on the form existing yet.
  TimeStretchHooks.RunConverter = [] { return conv::RunInProcessConverter(MainFormWidget()); };
}

}  // namespace vx
