/*
 * Builds the narrow strips for aux buses and audio output ports and ties their controls to
 * callbacks that the owner fills in. A user's change leaves through a callback together with the
 * strip's current number; stored levels, port texts and plug-in counts come back in through the
 * update methods. Both strips also filter the events of their child widgets, to answer a press on
 * one label and to report what the mouse is over. An empty callback is skipped, so a strip can be
 * built and refreshed before its owner has connected it.
 */
#include "mixer/ui/bus_strip_frames.h"

#include <algorithm>

#include <QEvent>
#include <QMouseEvent>

#include "audioengine/track_gains.h"
#include "mixer/mixer_buses.h"
#include "mixer/ui/mixer_strip_frame.h"
#include "song/mixer_table.h"

namespace vx {

namespace {

constexpr int kBusStripWidth = 36;
constexpr int kMasterStripHeight = 160;

QLabel* BusLabel(QWidget* parent, QRect r, QColor bg, QColor fg) {
  auto* l = new QLabel(parent);
  l->setGeometry(r);
  l->setAlignment(Qt::AlignCenter);
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, bg);
  p.setColor(QPalette::WindowText, fg);
  l->setPalette(p);
  QFont f = l->font();
  f.setPixelSize(10);
  l->setFont(f);
  return l;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Watches every child of a strip for mouse moves (the status bar texts) and presses.
void WatchChildren(QWidget* strip) {
  // Qt delivers moves without a held button only to widgets that track the mouse, so the strip and
  // its children all need the flag. The children are looked up once, which is why the constructors
  // call this last: a widget created later would not be watched.
  strip->setMouseTracking(true);
  for (QWidget* w : strip->findChildren<QWidget*>()) {
    w->setMouseTracking(true);
    w->installEventFilter(strip);
  }
}

// The effects button of a bus: down while its plug-in group holds a plug-in.
TLKBMSpeedButton* FXButton(QWidget* parent, QRect r, std::function<void()> click) {
  auto* b = new TLKBMSpeedButton("FX", QColor(120, 160, 230), parent);
  b->setObjectName("FXLkbmSpeedButton");
  b->setGeometry(r);
  // SetDown forces a button of group 0 up, so a non-zero group is what lets this one stay down,
  // and AllowAllUp lets it go up again when the last plug-in is gone. It is the only button on its
  // strip, so it releases no other.
  b->SetGroupIndex(9999);
  b->SetAllowAllUp(true);
  b->OnClick = std::move(click);
  return b;
}

// An unfilled hook counts as no plug-ins.
bool GroupHasPlugins(int group) { return PluginHostHooks.TrackPluginCount && PluginHostHooks.TrackPluginCount(group) > 0; }

// SetVal repaints at once even for an unchanged value, so equal values are left out and a refresh
// draws only the knobs that differ.
void SetKnob(TLkbmBmpKnob* k, int v) {
  if (k->Val() != v) k->SetVal(v);
}

}  // namespace

TAuxFrame::TAuxFrame(QWidget* parent) : QWidget(parent) {
  setFixedSize(kBusStripWidth, 150);
  // The backer is created first because Qt stacks later children above earlier ones; created last,
  // it would cover the controls.
  LkbmBmpBacker1 = StripBacker(this, size(), &AuxStripBackgroundFrames());
  AuxNumberLabel = BusLabel(this, QRect(3, 3, 30, 14), QColor(192, 192, 192), Qt::black);
  AuxNumberLabel->setObjectName("AuxNumberLabel");
  AuxSendLkbmBmpKnob = new TLkbmBmpKnob(this);
  AuxSendLkbmBmpKnob->setObjectName("AuxSendLkbmBmpKnob");
  AuxSendLkbmBmpKnob->move(3, 32);
  AuxRetLkbmBmpKnob = new TLkbmBmpKnob(this);
  AuxRetLkbmBmpKnob->setObjectName("AuxRetLkbmBmpKnob");
  AuxRetLkbmBmpKnob->move(3, 76);
  for (TLkbmBmpKnob* k : {AuxSendLkbmBmpKnob, AuxRetLkbmBmpKnob}) k->SetImageList(&MixerKnobFrames());
  // The number is read when the event fires, not when the handler is connected, so a strip can be
  // moved to another bus by SetAuxNumber alone.
  AuxSendLkbmBmpKnob->OnValueChanged = [this](QWidget*) {
    if (SendChanged) SendChanged(AuxNumber, AuxSendLkbmBmpKnob->Val());
  };
  AuxRetLkbmBmpKnob->OnValueChanged = [this](QWidget*) {
    if (ReturnChanged) ReturnChanged(AuxNumber, AuxRetLkbmBmpKnob->Val());
  };
  // The press has already toggled the button when this runs. UpdateFX then sets it from the
  // plug-in count, so a click by itself never decides the face.
  FXLkbmSpeedButton = FXButton(this, QRect(4, 110, 28, 14), [this] {
    if (FXClicked) FXClicked(AuxPluginGroup(AuxNumber));
    UpdateFX();
  });
  OutPortLabel = BusLabel(this, QRect(3, 130, 30, 14), Qt::black, QColor(120, 230, 120));
  OutPortLabel->setObjectName("OutPortLabel");
  SetMixerHint(AuxNumberLabel, 5072, "Aux bus");
  SetMixerHint(AuxSendLkbmBmpKnob, 5073, "Aux send level");
  SetMixerHint(AuxRetLkbmBmpKnob, 5074, "Aux return level");
  SetMixerHint(FXLkbmSpeedButton, 5075, "Effects (plug-ins) of this aux bus");
  SetMixerHint(OutPortLabel, 5076, "Output port of this aux bus (click to choose another)");
  WatchChildren(this);
}

void TAuxFrame::SetAuxNumber(int aux) {
  AuxNumber = aux;
  AuxNumberLabel->setText(QStringLiteral("Aux%1").arg(aux));
}

void TAuxFrame::UpdateAuxSend() { SetKnob(AuxSendLkbmBmpKnob, AuxSendLevel(AuxNumber)); }
void TAuxFrame::UpdateAuxReturn() { SetKnob(AuxRetLkbmBmpKnob, AuxReturnLevel(AuxNumber)); }

void TAuxFrame::UpdateOutPort() {
  const QString text = Q(AudioPortText(AuxOutputPort(AuxNumber)));
  if (OutPortLabel->text() != text) OutPortLabel->setText(text);
}

void TAuxFrame::UpdateFX() { FXLkbmSpeedButton->SetDown(GroupHasPlugins(AuxPluginGroup(AuxNumber))); }

void TAuxFrame::UpdateAll() {
  SetAuxNumber(AuxNumber);
  UpdateAuxSend();
  UpdateAuxReturn();
  UpdateOutPort();
  UpdateFX();
}

// A press of any button on the port label ends here and goes no further. Moves are only reported
// and then passed on, since a knob being dragged needs them too.
bool TAuxFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched == OutPortLabel) {
    auto* e = static_cast<QMouseEvent*>(event);
    if (PortPressed) PortPressed(AuxNumber, e->globalPosition().toPoint());
    return true;
  }
  if (event->type() == QEvent::MouseMove && Status) {
    const std::string aux = MixerText(3532, "Aux");
    if (watched == OutPortLabel)
      Status(aux + std::to_string(AuxNumber),
             MixerText(4063, "Port Destination =") + " " + AudioPortText(AuxOutputPort(AuxNumber)));
    else if (watched == AuxSendLkbmBmpKnob)
      Status(aux + std::to_string(AuxNumber), MixerText(4064, "Send =") + " " + std::to_string(AuxSendLkbmBmpKnob->Val()));
    else if (watched == AuxRetLkbmBmpKnob)
      Status(aux + std::to_string(AuxNumber), MixerText(4065, "Return =") + " " + std::to_string(AuxRetLkbmBmpKnob->Val()));
    else if (watched == FXLkbmSpeedButton)
      Status(aux + std::to_string(AuxNumber), PluginSlotsText(AuxPluginGroup(AuxNumber), "; "));
    else
      Status(aux + " " + std::to_string(AuxNumber), "");
  }
  return QWidget::eventFilter(watched, event);
}

TMasterFrame::TMasterFrame(QWidget* parent) : QWidget(parent) {
  setFixedSize(kBusStripWidth, kMasterStripHeight);
  LkbmBmpBacker1 = StripBacker(this, size(), &MasterStripBackgroundFrames());
  FXLkbmSpeedButton = FXButton(this, QRect(4, 4, 28, 14), [this] {
    if (FXClicked) FXClicked(OutputPortPluginGroup(MasterNumber));
    UpdateFX();
  });
  TrackNameVertLabel = StripNameLabel(this, QRect(2, 22, 14, 114), 10);
  VolLkbmBmpSlider = new TLkbmBmpSlider(this);
  VolLkbmBmpSlider->setObjectName("VolLkbmBmpSlider");
  VolLkbmBmpSlider->setGeometry(15, 22, 20, 114);
  VolLkbmBmpSlider->SetThumbImageList(&VolumeThumbFrames());
  VolLkbmBmpSlider->SetGrooveBackground(true);
  // Tracking holds from a left press to its release, so the owner can tell a drag from a value
  // typed in the slider's dialog without the left button held.
  VolLkbmBmpSlider->OnValueChanged = [this](QWidget*) {
    if (VolumeChanged) VolumeChanged(MasterNumber, VolLkbmBmpSlider->Val(), VolLkbmBmpSlider->Tracking());
  };
  MasterNumberLabel = BusLabel(this, QRect(3, 141, 30, 14), Qt::black, QColor(120, 230, 120));
  MasterNumberLabel->setObjectName("MasterNumberLabel");
  SetMixerHint(FXLkbmSpeedButton, 2819, "Effects (plug-ins) of this output port");
  SetMixerHint(MasterNumberLabel, 2818, "Audio output port");
  SetMixerHint(VolLkbmBmpSlider, 2826, "Master volume of this output port");
  WatchChildren(this);
}

// Only the extra height over the designed 160 pixels is handed out. For h = 200 grow is 40: name
// and fader become 154 pixels tall and the port label moves down to y = 181. A smaller h such as
// 100 gives grow 0, and an unchanged height returns before any layout work.
void TMasterFrame::SetStripHeight(int h) {
  const int grow = std::max(0, h - kMasterStripHeight);
  if (height() == kMasterStripHeight + grow) return;
  setFixedSize(width(), kMasterStripHeight + grow);
  LkbmBmpBacker1->SetBackerHeight(height());
  TrackNameVertLabel->setGeometry(2, 22, 14, 114 + grow);
  VolLkbmBmpSlider->setGeometry(15, 22, 20, 114 + grow);
  MasterNumberLabel->setGeometry(3, 141 + grow, 30, 14);
}

std::string TMasterFrame::StripTitle() const {
  const std::string port = AudioPortText(MasterNumber);
  return IsSubgroupPort(MasterNumber) ? MixerText(2582, "SubGroup") + " " + port : MixerText(4083, "Master") + " " + port;
}

void TMasterFrame::SetMasterNumber(int port) {
  MasterNumber = port;
  // Keeps the port number on the label itself as a Qt property, next to the text, which shows the
  // port only in words.
  MasterNumberLabel->setProperty("tag", port);
  const QString text = Q(AudioPortText(port));
  if (MasterNumberLabel->text() != text) MasterNumberLabel->setText(text);
  const QString name = Q(OutputPortStripName(port));
  if (TrackNameVertLabel->text() != name) TrackNameVertLabel->setText(name);
}

void TMasterFrame::UpdateMasterVol() {
  const int v = OutputPortMasterVolume(MasterNumber);
  if (VolLkbmBmpSlider->Val() != v) VolLkbmBmpSlider->SetVal(v);
}

void TMasterFrame::UpdateFX() { FXLkbmSpeedButton->SetDown(GroupHasPlugins(OutputPortPluginGroup(MasterNumber))); }

// Passing the strip's own number back in rereads the port's text and name, which may have changed
// while the number stayed the same.
void TMasterFrame::UpdateAll() {
  SetMasterNumber(MasterNumber);
  UpdateMasterVol();
  UpdateFX();
}

// A press on the name is consumed here, so neither the label nor the strip sees it. Moves are
// reported and passed on, which keeps the fader's drag working.
bool TMasterFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched == TrackNameVertLabel) {
    if (NamePressed) NamePressed(MasterNumber);
    return true;
  }
  if (event->type() == QEvent::MouseMove && Status) {
    if (watched == VolLkbmBmpSlider)
      Status(StripTitle(), MixerText(2799, "Volume =") + " " + std::to_string(VolLkbmBmpSlider->Val()));
    else if (watched == FXLkbmSpeedButton)
      Status(StripTitle(), PluginSlotsText(OutputPortPluginGroup(MasterNumber), "; "));
    else
      Status(StripTitle(), "");
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vx
