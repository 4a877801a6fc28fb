/*
 * Shows a knob, a scroll bar and a check box for each of tracks 1 to 8 and writes their changes
 * straight into the song's mixer table and play states. The constructor sets the controls from the
 * song, and its lambdas pass the track number to the handlers. A handler stores the value, tells
 * the other windows and starts the latency wait where needed. Playback is restarted for the track
 * when an edit ends or the check box is clicked, not at every step of a drag.
 */
#include "audiowork/editing/ui/wave_mixer_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>

#include "audiowork/editing/audio_regions.h"
#include "core/message_catalogue.h"
#include "core/ui/controls/custom_knob.h"
#include "core/ui/vx_form.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/track_notice.h"
#include "transport/transport.h"

namespace vx {

// Read once, when the mixer is constructed, so it must be set before that for the label to show
// the right count.
int32_t MultiWaveTrackCount = 0;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The audio follows a change at once unless the device's latency must pass first.
void LatencyTest() {
  if (!CanFollowAudio()) StartAudioLatencyWait();
}

}  // namespace

TWaveMixer::TWaveMixer(QWidget* owner) : QDialog(owner) {
  setObjectName("WaveMixer");
  setProperty("helpContext", 49312);
  setWindowTitle(Q(PS(1661)));
  auto* grid = new QGridLayout(this);
  auto* pan = new QLabel(Q(PS(757)), this);
  pan->setObjectName("PanLabel");
  pan->setToolTip(Q(PSHint(5033)));
  auto* volume = new QLabel(Q(PS(759)), this);
  volume->setObjectName("VolumeLabel");
  volume->setToolTip(Q(PSHint(5034)));
  auto* play = new QLabel(Q(PS(1104)), this);
  play->setObjectName("Playlabel");
  play->setToolTip(Q(PSHint(5035)));
  grid->addWidget(pan, 0, 0);
  grid->addWidget(volume, 1, 0);
  grid->addWidget(play, 2, 0);
  for (int i = 0; i < 8; ++i) {
    // Tracks count from 1 while the control arrays count from 0, hence the track - 1 in the
    // handlers. t is also the grid column, as column 0 holds the captions.
    const int t = i + 1;
    auto* knob = new TCustomKnob(this);
    knob->setObjectName(QString("CustomKnob%1").arg(t));
    knob->SetMinValue(-63);
    knob->SetMaxValue(63);
    // The table stores pan from 0 with 63 as the centre, the knob shows it around 0: a stored 63
    // gives 0 and a stored 20 gives -43. KnobValueChanged adds the 63 again.
    knob->SetCurrentValue(Song.MixerTable.Pan[t] - 63);
    knob->OnValueChanged = [this, t](TCustomKnob*) { KnobValueChanged(t); };
    // A drag's release or the knob's value dialog ends the edit.
    knob->OnFinishedEditing = [this, t](TCustomKnob*) { KnobFinishedEditing(t); };
    Knobs[size_t(i)] = knob;
    auto* bar = new QScrollBar(Qt::Vertical, this);
    bar->setObjectName(QString("ScrollBar%1").arg(t));
    bar->setRange(0, 127);
    bar->setPageStep(0);
    bar->setMinimumHeight(120);
    // A vertical scroll bar has its minimum at the top, so the value is turned round to put full
    // volume there: volume 100 stands at position 27.
    bar->setValue(127 - Song.MixerTable.Volume[t]);
    // valueChanged reports each movement and sliderReleased the end of a drag; the flag tells
    // ScrollBarScroll which of them it was.
    connect(bar, &QScrollBar::valueChanged, this, [this, t] { ScrollBarScroll(t, false); });
    connect(bar, &QScrollBar::sliderReleased, this, [this, t] { ScrollBarScroll(t, true); });
    ScrollBars[size_t(i)] = bar;
    auto* check = new QCheckBox(this);
    check->setObjectName(QString("CheckBox%1").arg(t));
    check->setChecked(Song.TrackVars && Song.TrackVars->PlayState[t] == 2);
    // clicked comes only from the user, so the setChecked above does not call the handler.
    connect(check, &QCheckBox::clicked, this, [this, t] { CheckBoxClick(t); });
    CheckBoxes[size_t(i)] = check;
    auto* label = new QLabel(QString::number(t), this);
    label->setObjectName(QString("Label%1").arg(t));
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(knob, 0, t, Qt::AlignCenter);
    grid->addWidget(bar, 1, t, Qt::AlignCenter);
    grid->addWidget(check, 2, t, Qt::AlignCenter);
    grid->addWidget(label, 3, t);
  }
  Label9 = new QLabel(Q(PS(1662) + " " + std::to_string(MultiWaveTrackCount)), this);
  Label9->setObjectName("Label9");
  Label9->setToolTip(Q(PSHint(5032)));
  grid->addWidget(Label9, 4, 0, 1, 6);
  auto* close = new QPushButton(DesignedText(1110, "Close"), this);
  close->setObjectName("CloseButton");
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  grid->addWidget(close, 4, 6, 1, 3);
}

void TWaveMixer::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // From here on the handlers write to the song; they ignored whatever the controls reported while
  // being set up.
  Initializing = false;
}

void TWaveMixer::KnobValueChanged(int track) {
  if (Initializing) return;
  Song.MixerTable.Pan[track] = uint8_t(Knobs[size_t(track - 1)]->Value + 63);
  // The Tracks window, the Mixer and the track sheet show the track's new level.
  NotifyArrangerThatTrkInfoChanged(track, kTrkPan);
  LatencyTest();
}

// The value is already in the table from KnobValueChanged; what remains is the restart, done once
// per edit.
void TWaveMixer::KnobFinishedEditing(int track) {
  LatencyTest();
  RestartPlaybackForAudio(track);
}

void TWaveMixer::CheckBoxClick(int track) {
  if (Initializing || !Song.TrackVars) return;
  // Play state 2 is the checked state, as in the constructor, and unchecking stores 1.
  Song.TrackVars->PlayState[track] = CheckBoxes[size_t(track - 1)]->isChecked() ? 2 : 1;
  NotifyArrangerThatTrkInfoChanged(track, kTrkMute);
  LatencyTest();
  RestartPlaybackForAudio(track);
}

// The volume is stored and announced on each call, but playback restarts only when ended is true,
// so a drag does not restart it at each step.
void TWaveMixer::ScrollBarScroll(int track, bool ended) {
  if (Initializing) return;
  Song.MixerTable.Volume[track] = uint8_t(127 - ScrollBars[size_t(track - 1)]->value());
  NotifyArrangerThatTrkInfoChanged(track, kTrkVolume);
  LatencyTest();
  if (ended) RestartPlaybackForAudio(track);
}

}  // namespace vx
