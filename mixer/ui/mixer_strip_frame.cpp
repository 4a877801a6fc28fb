/*
 * Builds one track's mixer strip and keeps it in step with the song's tables. A user's change is
 * written to the song first and then announced through Notify with a code for what changed, so
 * listeners read the new value; volume and pan also go to a partner. The other direction is
 * UpdateTrackGUI, which copies the song back into the controls without raising their change
 * events. MIDI and audio tracks share the strip: patch label or effects button, knob captions, bus
 * labels and background depend on the track's type. The song's track tables must exist before a
 * strip is refreshed or used.
 */
#include "mixer/ui/mixer_strip_frame.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "mixer/mixer_buses.h"
#include "mixer/mixer_output.h"
#include "settings/ini_variables.h"
#include "settings/track_services.h"
#include "setup/ui/patch_dialogs.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "transport/transport.h"

namespace vx {

namespace {

constexpr int kDesignedHeight = 331;  // the strip as designed: its fader 112 px tall
// One row for each knob: the first code is for a MIDI track, the second for an audio track.
constexpr int kFXCodes[4][2] = {{kMixReverb, kMixAux1}, {kMixChorus, kMixAux2}, {kMixModulation, kMixAux3},
                                {kMixExpression, kMixAux4}};

// The caption of a send knob, written upwards in the strip's left margin
// beside the knob: what the knob sends on a MIDI track (reverb, chorus,
// modulation, expression) or an audio track (aux sends 1-4).
class TKnobCaption : public QWidget {
 public:
  TKnobCaption(QWidget* parent, int index) : QWidget(parent), index_(index) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void SetMidi(bool midi) {
    // The shown_ flag lets the first call through even when it asks for the MIDI caption that is
    // already the default; later calls repaint only on a change.
    if (midi == midi_ && shown_) return;
    midi_ = midi;
    shown_ = true;
    update();
  }
  QString Text() const {
    static const char* kMidi[4] = {"Rev", "Cho", "Mod", "Exp"};
    return midi_ ? QString::fromLatin1(kMidi[index_]) : QStringLiteral("Aux%1").arg(index_ + 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(QColor(210, 210, 210));
    // Moves the origin to the bottom left corner and turns it by a quarter, so the text runs
    // upwards. Width and height swap for the text box: a caption of 10x30 draws into 30x10.
    p.translate(0, height());
    p.rotate(-90);
    p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, Text());
  }

 private:
  int index_;
  bool midi_ = true;
  bool shown_ = false;
};

QLabel* BlackLabel(QWidget* parent, QRect r) {
  auto* l = new QLabel(parent);
  l->setGeometry(r);
  l->setAlignment(Qt::AlignCenter);
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, Qt::black);
  p.setColor(QPalette::WindowText, QColor(120, 230, 120));
  l->setPalette(p);
  QFont f = l->font();
  f.setPixelSize(10);
  l->setFont(f);
  return l;
}

// Type 1 is MIDI, and any other type is treated as audio throughout the strip.
bool IsMidiTrack(int t) { return Song.TrackVars->TrackType[t] == 1; }

// A level bar: lime from Round(height x (1 - level)) down, black above.
class TLevelBar : public QWidget {
 public:
  // The two fills cover the whole bar, so Qt need not clear the background before each paint,
  // which would cost time and can flicker.
  explicit TLevelBar(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  float Level = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // A bar 92 pixels high at level 0.25 is black for 69 pixels and lime for the lowest 23. Levels
    // outside 0..1 are clamped, so -1 shows as an empty bar.
    const int top = static_cast<int>(std::nearbyint(height() * (1.0 - std::clamp(Level, 0.0f, 1.0f))));
    p.fillRect(QRect(0, 0, width(), top), Qt::black);
    p.fillRect(QRect(0, top, width(), height() - top), QColor(0, 255, 0));
  }
};

}  // namespace

void SetMixerHint(QWidget* w, int id, const char* english) {
  w->setToolTip(QString::fromStdString(WrapHint(MixerText(id, english))));
}

TLkbmVertLabel* StripNameLabel(QWidget* strip, QRect r, int pixelSize) {
  auto* l = new TLkbmVertLabel(strip);
  l->setObjectName("TrackNameVertLabel");
  l->setGeometry(r);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor(230, 230, 230));
  l->setPalette(p);
  QFont f = l->font();
  // The Japanese interface writes names in a font with its characters.
  if (LanguageCode == 10) f.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")});
  f.setPixelSize(pixelSize);
  l->setFont(f);
  return l;
}

TLkbmBmpBacker* StripBacker(QWidget* strip, QSize size, const TFrameList* frames) {
  auto* b = new TLkbmBmpBacker(strip);
  b->setObjectName("LkbmBmpBacker1");
  b->SetBackerWidth(size.width());
  b->SetBackerHeight(size.height());
  b->SetBGImageList(frames);
  // The highest value is the last frame's index: six frames give 0..5, which covers all that
  // SetTrackSelectedOrCurrent sets for states 0 to 2.
  b->SetMax(std::max(frames->AllocBy - 1, 0));
  b->SetVal(0);
  return b;
}

TMixerStripFrame::TMixerStripFrame(QWidget* parent) : QWidget(parent) {
  setFixedSize(50, kDesignedHeight);
  // Created before the other children, so that they are stacked above the picture.
  LkbmBmpBacker1 = StripBacker(this, size(), &StripBackgroundFrames());
  // Frame 3 is the unselected MIDI look; UpdatePatch moves to the audio half when the track turns
  // out to be audio.
  LkbmBmpBacker1->SetVal(3);
  // The bevel sits one pixel above and left of the patch label, behind it.
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameShape(QFrame::Panel);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(7, 3, 36, 16);
  PatchLabel = BlackLabel(this, QRect(8, 4, 34, 14));
  // An audio track shows its FX button where a MIDI track shows its patch.
  FXButton = new TLKBMSpeedButton("FX", QColor(120, 160, 230), this);
  FXButton->setObjectName("FXLkbmSpeedButton");
  FXButton->setGeometry(8, 4, 34, 14);
  FXButton->SetGroupIndex(9999);
  FXButton->SetAllowAllUp(true);
  FXButton->hide();
  // The press has already toggled the button, so UpdateFX sets it back to what the plug-in count
  // says.
  FXButton->OnClick = [this] {
    if (Notify) Notify(TrackNumber, kMixEffects);
    UpdateFX();
  };
  for (int i = 0; i < 4; ++i) {
    FXKnob[i] = new TLkbmBmpKnob(this);
    FXKnob[i]->move(10, 22 + i * 31);
    FXKnob[i]->SetImageList(&MixerKnobFrames());
    FXKnob[i]->setObjectName(QStringLiteral("FX%1LkbmBmpKnob").arg(i + 1));
    FXKnob[i]->OnValueChanged = [this, i](QWidget*) { FXKnobChanged(i); };
    auto* caption = new TKnobCaption(this, i);
    caption->setObjectName(QStringLiteral("FX%1Caption").arg(i + 1));
    caption->setGeometry(0, 22 + i * 31, 10, 30);
    FXLabel[i] = BlackLabel(this, QRect(41, 30 + i * 31, 8, 13));
    FXLabel[i]->setObjectName(QStringLiteral("FX%1Label").arg(i + 1));
    FXLabel[i]->setText(QStringLiteral("8"));
    // Stays hidden until UpdateSends finds an audio track, the only kind whose sends feed a chosen
    // bus.
    FXLabel[i]->hide();
  }
  MuteLKBMSpdBut = new TLKBMSpeedButton("M", QColor(240, 190, 60), this);
  MuteLKBMSpdBut->setObjectName("MuteLKBMSpdBut");
  MuteLKBMSpdBut->move(3, 148);
  // Mute and solo have groups of their own, since a button going down releases the others in its
  // group.
  MuteLKBMSpdBut->SetGroupIndex(2);
  MuteLKBMSpdBut->SetAllowAllUp(true);
  MuteLKBMSpdBut->OnClick = [this] {
    const int t = TrackNumber;
    // State 2 is playing and 1 is muted. A click mutes a playing track and sets any other state to
    // playing.
    const uint8_t state = Song.TrackVars->PlayState[t] == 2 ? 1 : 2;
    // The state and the port are copied to the entry 48 places on, so the track's second slot
    // stays in step with the first.
    Song.TrackVars->PlayState[t] = Song.TrackVars->PlayState[t + 48] = state;
    Song.TrackVars->Port[t + 48] = Song.TrackVars->Port[t];
    if (Notify) Notify(t, kMixMute);
    UpdateMute();
  };
  SoloSpeedButton = new TLKBMSpeedButton("S", QColor(90, 200, 90), this);
  SoloSpeedButton->setObjectName("SoloSpeedButton");
  SoloSpeedButton->move(26, 148);
  SoloSpeedButton->SetGroupIndex(3);
  SoloSpeedButton->SetAllowAllUp(true);
  SoloSpeedButton->OnClick = [this] {
    const int t = TrackNumber;
    Song.TrackVars->Solo[t] = !Song.TrackVars->Solo[t];
    if (Notify) Notify(t, kMixSolo);
    // A solo click on a muted track also brings it back into play, and this second change is
    // announced separately.
    if (Song.TrackVars->PlayState[t] == 1) {
      Song.TrackVars->PlayState[t] = 2;
      if (Notify) Notify(t, kMixMute);
    }
    // Both buttons are refreshed, because the solo flag also decides whether mute can be clicked.
    UpdateSolo();
    UpdateMute();
  };
  TrackNameVertLabel = StripNameLabel(this, QRect(2, 170, 14, 108), 11);
  VolLkbmBmpSlider = new TLkbmBmpSlider(this);
  VolLkbmBmpSlider->setObjectName("VolLkbmBmpSlider");
  VolLkbmBmpSlider->setGeometry(22, 168, 20, 112);
  VolLkbmBmpSlider->SetThumbImageList(&VolumeThumbFrames());
  VolLkbmBmpSlider->SetGrooveBackground(true);
  // Over the strip's background picture: only the groove and the thumb show.
  VolLkbmBmpSlider->SetTransparent(true);
  VolLkbmBmpSlider->OnValueChanged = [this](QWidget*) { VolumeSliderChanged(); };
  // The right button asks the window for the exact value.
  VolLkbmBmpSlider->OnMouseDown = [this](QMouseEvent* e) {
    if (e->button() == Qt::RightButton && VolumeRightClick) VolumeRightClick(TrackNumber);
  };
  VolLkbmBmpSlider->OnMouseUp = [this] { SliderReleased(); };
  VULTPaintBox = new TLevelBar(this);
  VULTPaintBox->setObjectName("VULTPaintBox");
  VULTPaintBox->setGeometry(42, 182, 4, 92);
  VURTPaintBox = new TLevelBar(this);
  VURTPaintBox->setObjectName("VURTPaintBox");
  VURTPaintBox->setGeometry(46, 182, 4, 92);
  PanLkbmBmpSlider = new TLkbmBmpSlider(this);
  PanLkbmBmpSlider->setObjectName("PanLkbmBmpSlider");
  PanLkbmBmpSlider->setGeometry(3, 283, 44, 14);
  PanLkbmBmpSlider->SetMin(-63);
  // This also pulls the control's starting value of 100 down to 63; UpdatePan later sets the
  // track's own.
  PanLkbmBmpSlider->SetMax(63);
  PanLkbmBmpSlider->SetThumbImageList(&PanThumbFrames());
  PanLkbmBmpSlider->SetGrooveBackground(true);
  // Over the strip's background picture: only the groove and the thumb show.
  PanLkbmBmpSlider->SetTransparent(true);
  PanLkbmBmpSlider->OnValueChanged = [this](QWidget*) {
    // The song stores pan from 1 to 127 with 64 as the middle: -63 becomes 1, 0 becomes 64 and 63
    // becomes 127.
    Song.MixerTable.Pan[TrackNumber] = static_cast<uint8_t>(PanLkbmBmpSlider->Val() + 64);
    if (Notify) Notify(TrackNumber, kMixPan);
    // The partner gets the slider's own value (-63..63).
    PostMixerValueToPartner(WM_USER + 19, TrackNumber, PanLkbmBmpSlider->Val());
  };
  PanLkbmBmpSlider->OnMouseUp = [this] { SliderReleased(); };
  OutPortLabel = BlackLabel(this, QRect(8, 299, 34, 13));
  OutPortLabel->setObjectName("OutPortLabel");
  TrackNumberLabel = new QLabel(this);
  TrackNumberLabel->setGeometry(8, 314, 34, 14);
  TrackNumberLabel->setAlignment(Qt::AlignCenter);
  TrackNumberLabel->setAutoFillBackground(true);
  // The hints of the controls (the number and port labels carry the
  // information hint instead).
  static const char* kKnobHints[4] = {"Reverb (MIDI) or Aux 1 Send (audio)", "Chorus (MIDI) or Aux 2 Send (audio)",
                                      "Modulation (MIDI) or Aux 3 Send (audio)",
                                      "Expression (MIDI) or Aux 4 Send (audio)"};
  for (int i = 0; i < 4; ++i) {
    SetMixerHint(FXLabel[i], 2808, "Aux bus this send feeds (click to change it)");
    SetMixerHint(FXKnob[i], 2810 + i, kKnobHints[i]);
  }
  SetMixerHint(MuteLKBMSpdBut, 2809, "Mute");
  SetMixerHint(PanLkbmBmpSlider, 2814, "Pan");
  SetMixerHint(FXButton, 2815, "Effects (plug-ins) of this track");
  SetMixerHint(VolLkbmBmpSlider, 2817, "Volume (right click to type a value)");
  SetMixerHint(SoloSpeedButton, 5370, "Solo");
  for (QWidget* bar : {VULTPaintBox, VURTPaintBox}) SetMixerHint(bar, 2816, "Level");
  // A press passes on to the strip (selection); the label keeps its hint.
  // Every control reports what the mouse is over in the window's status bar.
  setMouseTracking(true);
  // Has to stay after the last child is created, since only the widgets existing now are found.
  for (QWidget* w : findChildren<QWidget*>()) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
}

// The extra height goes to the name, the fader and the level bars, and what lies below them moves
// down; knobs and buttons stay. For h = 400 grow is 69: the fader becomes 181 pixels tall and the
// pan slider moves to y = 352. Heights under 331 leave the designed size.
void TMixerStripFrame::SetStripHeight(int h) {
  const int grow = std::max(0, h - kDesignedHeight);
  if (height() == kDesignedHeight + grow) return;
  setFixedSize(width(), kDesignedHeight + grow);
  LkbmBmpBacker1->SetBackerHeight(height());
  TrackNameVertLabel->setGeometry(2, 170, 14, 108 + grow);
  VolLkbmBmpSlider->setGeometry(22, 168, 20, 112 + grow);
  VULTPaintBox->setGeometry(42, 182, 4, 92 + grow);
  VURTPaintBox->setGeometry(46, 182, 4, 92 + grow);
  PanLkbmBmpSlider->setGeometry(3, 283 + grow, 44, 14);
  OutPortLabel->setGeometry(8, 299 + grow, 34, 13);
  TrackNumberLabel->setGeometry(8, 314 + grow, 34, 14);
}

void TMixerStripFrame::VolumeSliderChanged() {
  const int t = TrackNumber;
  const uint8_t v = static_cast<uint8_t>(VolLkbmBmpSlider->Val());
  Song.MixerTable.Volume[t] = v;
  // For track type 3 the entry 48 places on gets the same volume.
  if (Song.TrackVars->TrackType[t] == 3) Song.MixerTable.Volume[t + 48] = v;
  if (Notify) Notify(t, kMixVolume);
  PostMixerValueToPartner(WM_USER + 18, t, v);
}

// Runs once when the left button is released and not at each step of a drag, so playback is not
// restarted over and over while the fader moves.
void TMixerStripFrame::SliderReleased() {
  // An audio track's level change restarts its audio where that is needed.
  if (IsMidiTrack(TrackNumber)) return;
  StartMixerLatencyWait();
  RestartPlaybackForAudio(TrackNumber, Song);
}

// The text is built from StripTrackName, so UpdateTrackName has to run first; UpdateTrackGUI keeps
// that order.
void TMixerStripFrame::UpdateInfoHint() {
  const QString hint = QString::fromStdString(BuildBigInfoHint(TrackNumber, StripTrackName));
  TrackNumberLabel->setToolTip(hint);
  OutPortLabel->setToolTip(hint);
}

void TMixerStripFrame::EditPatch() {
  const int t = TrackNumber;
  if (!Song.TrackVars || t < 1 || t > 48) return;
  constexpr int32_t kPatchHelp = 49239;
  // A negative patch means none. The dialogs work on an unsigned byte, where none is 255; on the
  // way back anything above 127 becomes -1 again.
  uint8_t patch = Song.TrackVars->Patch[t] < 0 ? 255 : static_cast<uint8_t>(Song.TrackVars->Patch[t]);
  bool ok;
  // Without a patch list only a number from 0 to 127 is asked for, and the bank bytes stay as they
  // are.
  if (Ini.DefaultPatchList == 0) {
    ok = AskNumericPatch(patch, 0, 127, this, MixerText(767, "Patch"), kPatchHelp);
  } else {
    // The chooser works on copies, so cancelling leaves the song's bank bytes untouched.
    uint8_t bank = Song.TrackVars->BankMSB[t], lsb = Song.TrackVars->BankLSB[t];
    ok = ShowPatchChooser(patch, bank, lsb, t, kPatchHelp, true, this);
    if (ok) {
      Song.TrackVars->BankMSB[t] = bank;
      Song.TrackVars->BankLSB[t] = lsb;
    }
  }
  if (!ok) return;
  Song.TrackVars->Patch[t] = patch > 127 ? static_cast<int8_t>(-1) : static_cast<int8_t>(patch);
  if (Notify) Notify(t, kMixPatch);
  UpdatePatch();
}

bool TMixerStripFrame::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Qt sends the second press of a double click as its own event type, so both types are handled.
  // Returning true keeps the press from reaching the strip as well.
  if (watched == PatchLabel && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    EditPatch();
    return true;
  }
  if (type != QEvent::MouseMove || !Status) return QWidget::eventFilter(watched, event);
  std::string left = MixerText(2797, "Track:") + " " + StripTrackName;
  const bool midi = IsMidiTrack(TrackNumber);
  // The first three knobs and the FX button name the track without the label.
  if (watched == FXButton || watched == FXKnob[0] || watched == FXKnob[1] || watched == FXKnob[2]) left = StripTrackName;
  std::string right;
  if (watched == PanLkbmBmpSlider) right = MixerText(2798, "Pan =") + " " + std::to_string(PanLkbmBmpSlider->Val());
  else if (watched == VolLkbmBmpSlider) right = MixerText(2799, "Volume =") + " " + std::to_string(VolLkbmBmpSlider->Val());
  else if (watched == PatchLabel) right = PatchHintText(TrackNumber);
  else if (watched == FXButton) right = PluginSlotsText(TrackNumber, "; ");
  else {
    // Each row belongs to one knob, first the MIDI text and then the audio text.
    static const int kIds[4][2] = {{4079, 4081}, {4080, 4082}, {2803, 2804}, {2801, 2802}};
    static const char* kTexts[4][2] = {{"Reverb =", "Aux 1 Send ="}, {"Chorus =", "Aux 2 Send ="},
                                       {"Modulation =", "Aux 3 Send ="}, {"Expression =", "Aux 4 Send ="}};
    for (int i = 0; i < 4; ++i)
      if (watched == FXKnob[i])
        right = MixerText(kIds[i][midi ? 0 : 1], kTexts[i][midi ? 0 : 1]) + " " + std::to_string(FXKnob[i]->Val());
  }
  // A widget without a value of its own, such as a level bar, leaves the right panel empty.
  Status(left, right);
  return QWidget::eventFilter(watched, event);
}

void TMixerStripFrame::FXKnobChanged(int i) {
  const int t = TrackNumber;
  // Must be a reference: the write goes straight into the song's send table, to the track's entry
  // and the one 48 places on.
  auto& a = MixerSendArray(Song.MixerTable, i);
  a[t] = a[t + 48] = static_cast<uint8_t>(FXKnob[i]->Val());
  if (Notify) Notify(t, kFXCodes[i][IsMidiTrack(t) ? 0 : 1]);
}

// Changes only the number and the name. The other controls keep showing the former track until
// UpdateTrackGUI runs.
void TMixerStripFrame::SetTrackNumber(int track) {
  TrackNumber = track;
  TrackNumberLabel->setText(QString::number(track));
  UpdateTrackName();
}

void TMixerStripFrame::UpdateTrackName() {
  const std::string& name = TrackNames[TrackNumber];
  // An unnamed track gets its number and the text for untitled, so the strip and the status bar
  // always have something to show.
  StripTrackName = name.empty() ? std::to_string(TrackNumber) + " - " + MixerText(2296, "Untitled") : name;
  const QString shown = QString::fromStdString(StripTrackName);
  if (TrackNameVertLabel->text() != shown) TrackNameVertLabel->setText(shown);
}

void TMixerStripFrame::UpdateTrackGUI() {
  // An audio track cannot play on a soft-synth port: it takes the port of
  // the audio slot before it, or port 1 (track 1, or after a MIDI track).
  const int t = TrackNumber;
  // Ports above 16 are the soft-synth ports. This refresh writes to the song, without a Notify.
  if (t >= 1 && t <= 48 && !IsMidiTrack(t) && Song.TrackVars->Port[t] > 16) {
    uint8_t port = 1;
    if (t > 1 && !IsMidiTrack(t - 1)) {
      // The track before is corrected first, so that the port copied from it is a valid one. If
      // audio tracks 4 and 5 are both on port 20, track 4 goes to port 1 and track 5 takes 1 from
      // it.
      if (Song.TrackVars->Port[t - 1] > 16) Song.TrackVars->Port[t - 1] = 1;
      port = Song.TrackVars->Port[t - 1];
    }
    Song.TrackVars->Port[t] = port;
  }
  UpdateTrackName();
  UpdatePatch();
  UpdateFX();
  UpdateVol();
  UpdatePan();
  UpdateSends();
  UpdateMute();
  UpdateSolo();
  UpdatePort();
  UpdateInfoHint();
}

// SetVal raises no change event, so showing a stored volume neither writes it back nor messages
// the partner.
void TMixerStripFrame::UpdateVol() {
  if (VolLkbmBmpSlider->Val() != Song.MixerTable.Volume[TrackNumber]) VolLkbmBmpSlider->SetVal(Song.MixerTable.Volume[TrackNumber]);
}

void TMixerStripFrame::UpdatePan() {
  // Undoes the offset of 64. A stored 0 gives -64, which the slider clamps to -63 while the song
  // keeps its 0.
  const int v = Song.MixerTable.Pan[TrackNumber] - 64;
  if (PanLkbmBmpSlider->Val() != v) PanLkbmBmpSlider->SetVal(v);
}

void TMixerStripFrame::UpdateSends() {
  const bool audio = TrackNumber >= 1 && TrackNumber <= 48 && !IsMidiTrack(TrackNumber);
  for (int i = 0; i < 4; ++i) {
    const int send = MixerSendArray(Song.MixerTable, i)[TrackNumber];
    if (FXKnob[i]->Val() != send) FXKnob[i]->SetVal(send);
    FXLabel[i]->setVisible(audio);
    // This table counts tracks from 0, unlike the others used here, which are indexed by the track
    // number itself.
    if (audio) FXLabel[i]->setText(QString::number(Song.MixerTable.AuxSendBus[i][TrackNumber - 1]));
    // The captions have no member of their own and are found by the names given in the
    // constructor; renaming them there would leave the captions unchanged here. The cast relies on
    // those names too.
    if (QWidget* caption = findChild<QWidget*>(QStringLiteral("FX%1Caption").arg(i + 1), Qt::FindDirectChildrenOnly))
      static_cast<TKnobCaption*>(caption)->SetMidi(!audio);
  }
}

void TMixerStripFrame::UpdateMute() {
  const int t = TrackNumber;
  MuteLKBMSpdBut->setEnabled(true);
  // Any state other than 2 shows as muted.
  MuteLKBMSpdBut->SetDown(Song.TrackVars->PlayState[t] != 2);
  // A playing track that is not soloed cannot be muted while another track is soloed.
  MuteLKBMSpdBut->setEnabled(!(!Song.TrackVars->Solo[t] && AnyTrackSoloed() && Song.TrackVars->PlayState[t] == 2));
  MuteLKBMSpdBut->repaint();
}

void TMixerStripFrame::UpdateSolo() { SoloSpeedButton->SetDown(Song.TrackVars->Solo[TrackNumber]); }

void TMixerStripFrame::UpdatePort() {
  const QString text = QString::fromStdString(TrackPortText(TrackNumber));
  if (OutPortLabel->text() != text) OutPortLabel->setText(text);
}

void TMixerStripFrame::UpdatePatch() {
  const bool midi = IsMidiTrack(TrackNumber);
  PatchLabel->setVisible(midi);
  Bevel1->setVisible(midi);
  // Lifts the label above the bevel and the effects button, which occupy the same place.
  if (midi) PatchLabel->raise();
  const int patch = Song.TrackVars->Patch[TrackNumber];
  // The number as the track's patch list counts (from 0 or from 1).
  PatchLabel->setText(patch < 0 ? QStringLiteral("--") : QString::number(patch + GetPatchNumberBase(TrackNumber)));
  const int frame = LkbmBmpBacker1->Val();
  // Switches between the audio frames 0 to 2 and the MIDI frames 3 to 5 while keeping the
  // selection state: a MIDI strip in frame 4 that turns audio goes to frame 1.
  if (midi && frame < 3) LkbmBmpBacker1->SetVal(frame + 3);
  if (!midi && frame > 2) LkbmBmpBacker1->SetVal(frame - 3);
}

void TMixerStripFrame::UpdateFX() {
  FXButton->setVisible(!IsMidiTrack(TrackNumber));
  FXButton->SetDown(PluginHostHooks.TrackPluginCount && PluginHostHooks.TrackPluginCount(TrackNumber) > 0);
}

// State 0 is grey, 1 yellow and 2 red with white text. It must stay within 0 to 2, because 3 is
// added for a MIDI track: state 2 shows frame 5 there and frame 2 on an audio track.
void TMixerStripFrame::SetTrackSelectedOrCurrent(int state) {
  QPalette p = TrackNumberLabel->palette();
  p.setColor(QPalette::Window, state == 2 ? Qt::red : state == 1 ? Qt::yellow : QColor(192, 192, 192));
  p.setColor(QPalette::WindowText, state == 2 ? Qt::white : Qt::black);
  TrackNumberLabel->setPalette(p);
  LkbmBmpBacker1->SetVal(state + (IsMidiTrack(TrackNumber) ? 3 : 0));
}

void TMixerStripFrame::DrawTheVuMeters(float left, float right, bool allowRedraw) {
  const auto draw = [&](QWidget* box, float level, float last) {
    auto* bar = static_cast<TLevelBar*>(box);
    if (!allowRedraw && level == last) return;
    bar->Level = level;
    bar->repaint();
  };
  // A forced redraw ignores the levels passed in and paints the last ones again. Otherwise a bar
  // is repainted only if its level differs from the last one.
  if (allowRedraw) {
    left = LastLeftVULevel;
    right = LastRightVULevel;
  }
  draw(VULTPaintBox, left, LastLeftVULevel);
  draw(VURTPaintBox, right, LastRightVULevel);
  // Stored after both bars are drawn, since the drawing compares against the old levels.
  LastLeftVULevel = left;
  LastRightVULevel = right;
}

void TMixerStripFrame::ClearVuMeters() {
  // No real level is -1, so the comparison fails for both bars and they are repainted at 0 even if
  // 0 was the last level drawn. The call must pass false, or the -1 itself would be taken as the
  // level.
  LastLeftVULevel = LastRightVULevel = -1.0f;
  DrawTheVuMeters(0, 0, false);
}

float TMixerStripFrame::ShownVULevel(bool right) const {
  return static_cast<const TLevelBar*>(right ? VURTPaintBox : VULTPaintBox)->Level;
}

void TMixerStripFrame::mouseMoveEvent(QMouseEvent*) {
  if (Status) Status(MixerText(2797, "Track:") + " " + StripTrackName, "");
}

void TMixerStripFrame::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // A label ignores the press, so Qt hands it on to the strip in the strip's own coordinates.
  // Hidden bus labels are skipped, which leaves MIDI tracks out; the menu gets the send counted
  // from 1.
  if (e->button() == Qt::LeftButton && PopupAuxMenu)
    for (int i = 0; i < 4; ++i)
      if (FXLabel[i]->isVisible() && FXLabel[i]->geometry().contains(at)) {
        PopupAuxMenu(TrackNumber, i + 1, e->globalPosition().toPoint());
        return;
      }
  // Only the number label selects the track. Elsewhere a left press lower than y = 280, as on the
  // port label, asks for the track menu.
  if (!TrackNumberLabel->geometry().contains(at)) {
    if (at.y() > 280 && e->button() == Qt::LeftButton && PopupTrackMenu)
      PopupTrackMenu(TrackNumber, e->globalPosition().toPoint());
    return;
  }
  // Other modifiers are masked out, so a press with Alt alone selects like a plain one. With Ctrl
  // or Shift held but no SelectWithKeys handler, it falls back to plain selection.
  const Qt::KeyboardModifiers keys = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  if (keys && SelectWithKeys) SelectWithKeys(TrackNumber, keys);
  else if (SelectTrack) SelectTrack(TrackNumber);
}

}  // namespace vx
