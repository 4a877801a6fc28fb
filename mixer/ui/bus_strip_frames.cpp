#include "mixer/ui/bus_strip_frames.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "audio/engine/playback/track_gains.h"
#include "mixer/mixer_buses.h"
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
  b->SetGroupIndex(9999);
  b->SetAllowAllUp(true);
  b->OnClick = std::move(click);
  return b;
}

bool GroupHasPlugins(int group) { return PluginHostHooks.TrackPluginCount && PluginHostHooks.TrackPluginCount(group) > 0; }

void SetKnob(TLkbmBmpKnob* k, int v) {
  if (k->Val() != v) k->SetVal(v);
}

}  // namespace

TAuxFrame::TAuxFrame(QWidget* parent) : QWidget(parent) {
  setFixedSize(kBusStripWidth, 150);
  AuxNumberLabel = BusLabel(this, QRect(3, 3, 30, 14), QColor(192, 192, 192), Qt::black);
  AuxNumberLabel->setObjectName("AuxNumberLabel");
  AuxSendLkbmBmpKnob = new TLkbmBmpKnob(this);
  AuxSendLkbmBmpKnob->setObjectName("AuxSendLkbmBmpKnob");
  AuxSendLkbmBmpKnob->move(3, 32);
  AuxRetLkbmBmpKnob = new TLkbmBmpKnob(this);
  AuxRetLkbmBmpKnob->setObjectName("AuxRetLkbmBmpKnob");
  AuxRetLkbmBmpKnob->move(3, 76);
  for (TLkbmBmpKnob* k : {AuxSendLkbmBmpKnob, AuxRetLkbmBmpKnob}) k->SetImageList(&MixerKnobFrames());
  AuxSendLkbmBmpKnob->OnValueChanged = [this](QWidget*) {
    if (SendChanged) SendChanged(AuxNumber, AuxSendLkbmBmpKnob->Val());
  };
  AuxRetLkbmBmpKnob->OnValueChanged = [this](QWidget*) {
    if (ReturnChanged) ReturnChanged(AuxNumber, AuxRetLkbmBmpKnob->Val());
  };
  FXLkbmSpeedButton = FXButton(this, QRect(4, 110, 28, 14), [this] {
    if (FXClicked) FXClicked(AuxPluginGroup(AuxNumber));
    UpdateFX();
  });
  OutPortLabel = BusLabel(this, QRect(3, 130, 30, 14), Qt::black, QColor(120, 230, 120));
  OutPortLabel->setObjectName("OutPortLabel");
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

void TAuxFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(58, 64, 78));
  p.setPen(QColor(200, 200, 200));
  QFont f("Arial");
  f.setPixelSize(9);
  p.setFont(f);
  p.drawText(QRect(0, 20, width(), 12), Qt::AlignCenter, QStringLiteral("Send"));
  p.drawText(QRect(0, 64, width(), 12), Qt::AlignCenter, QStringLiteral("Ret"));
}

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
  FXLkbmSpeedButton = FXButton(this, QRect(4, 4, 28, 14), [this] {
    if (FXClicked) FXClicked(OutputPortPluginGroup(MasterNumber));
    UpdateFX();
  });
  TrackNameVertLabel = new QLabel(this);
  TrackNameVertLabel->setObjectName("TrackNameVertLabel");
  TrackNameVertLabel->setGeometry(2, 22, 14, 114);
  VolLkbmBmpSlider = new TLkbmBmpSlider(this);
  VolLkbmBmpSlider->setObjectName("VolLkbmBmpSlider");
  VolLkbmBmpSlider->setGeometry(15, 22, 20, 114);
  VolLkbmBmpSlider->SetThumbImageList(&VolumeThumbFrames());
  VolLkbmBmpSlider->OnValueChanged = [this](QWidget*) {
    if (VolumeChanged) VolumeChanged(MasterNumber, VolLkbmBmpSlider->Val(), VolLkbmBmpSlider->Tracking());
  };
  MasterNumberLabel = BusLabel(this, QRect(3, 141, 30, 14), Qt::black, QColor(120, 230, 120));
  MasterNumberLabel->setObjectName("MasterNumberLabel");
  WatchChildren(this);
}

std::string TMasterFrame::StripTitle() const {
  const std::string port = AudioPortText(MasterNumber);
  return IsSubgroupPort(MasterNumber) ? MixerText(2582, "SubGroup") + " " + port : MixerText(4083, "Master") + " " + port;
}

void TMasterFrame::SetMasterNumber(int port) {
  MasterNumber = port;
  MasterNumberLabel->setProperty("tag", port);
  const QString text = Q(AudioPortText(port));
  if (MasterNumberLabel->text() != text) MasterNumberLabel->setText(text);
  name_ = OutputPortStripName(port);
  TrackNameVertLabel->setToolTip(Q(name_));
  update();
}

void TMasterFrame::UpdateMasterVol() {
  const int v = OutputPortMasterVolume(MasterNumber);
  if (VolLkbmBmpSlider->Val() != v) VolLkbmBmpSlider->SetVal(v);
}

void TMasterFrame::UpdateFX() { FXLkbmSpeedButton->SetDown(GroupHasPlugins(OutputPortPluginGroup(MasterNumber))); }

void TMasterFrame::UpdateAll() {
  SetMasterNumber(MasterNumber);
  UpdateMasterVol();
  UpdateFX();
}

void TMasterFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(70, 62, 56));
  // The port's name, written from bottom to top beside the slider.
  p.save();
  p.translate(TrackNameVertLabel->x() + 1, TrackNameVertLabel->geometry().bottom());
  p.rotate(-90);
  p.setPen(QColor(230, 230, 230));
  QFont f("Arial");
  f.setPixelSize(10);
  p.setFont(f);
  p.drawText(QRect(0, 0, TrackNameVertLabel->height(), TrackNameVertLabel->width()), Qt::AlignLeft | Qt::AlignVCenter,
             Q(name_));
  p.restore();
}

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
