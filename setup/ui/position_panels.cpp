/*
 * Shows the transport's position read-outs as sunken labels and a time slider in one grid. The
 * constructor builds the controls, and Refresh copies the shared PositionDisplays into them.
 * ConnectPositionPanels subscribes one set of panels to the song notices, so a displays-changed
 * notice leads to Refresh. The arrows beside the tempo change nothing here: they emit TempoSpin
 * and leave the work to the receiver.
 */
#include "setup/ui/position_panels.h"

#include <QGridLayout>
#include <algorithm>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "song/song_notice.h"
#include "transport/position_displays.h"

namespace vx {

namespace {

QLabel* Panel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setAlignment(Qt::AlignCenter);
  l->setMinimumWidth(90);
  return l;
}

// A QPointer turns null when the widget dies, so a late notice or a drag query finds null and not
// a dangling pointer.
QPointer<TPositionPanels> ConnectedPanels;
// The connected panels' subscription to the song notices.
int32_t ConnectedToken = 0;

}  // namespace

TPositionPanels::TPositionPanels(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  now_ = Panel(this, "NowPanel");
  smpte_ = Panel(this, "SMPTEPanel");
  from_ = Panel(this, "FromPanel");
  thru_ = Panel(this, "ThruPanel");
  tempo_ = Panel(this, "TempoButton");
  meter_ = Panel(this, "MeterButton");
  key_ = Panel(this, "KeyButton");
  offset_ = Panel(this, "MeasureOffsetButton");
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName("LKBMTimeSLider");
  // Refresh sets d.Slider directly on this scale; QSlider clamps values outside 0 to 30000.
  slider_->setRange(0, 30000);
  QFont big = now_->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  now_->setFont(big);
  grid->addWidget(now_, 0, 0);
  grid->addWidget(smpte_, 0, 1);
  grid->addWidget(from_, 0, 2);
  grid->addWidget(thru_, 0, 3);
  // The tempo with its spin button (two small arrows) at its right.
  auto* tempoBox = tempoBox_ = new QWidget(this);
  auto* tempoRow = new QHBoxLayout(tempoBox);
  tempoRow->setContentsMargins(0, 0, 0, 0);
  tempoRow->setSpacing(0);
  auto* spin = spin_ = new QWidget(tempoBox);
  spin->setObjectName("SpinButton1");
  auto* arrows = new QVBoxLayout(spin);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  // Builds one arrow of half the tempo panel's height: a hint of 21 gives 10 each, 20 together,
  // with 6 as the floor. Auto-repeat makes a held arrow emit TempoSpin again and again.
  auto arrow = [this, spin, arrows](const char* name, Qt::ArrowType type, int direction) {
    auto* b = new QToolButton(spin);
    b->setObjectName(name);
    b->setArrowType(type);
    // Both arrows together no taller than the tempo panel beside them.
    b->setFixedSize(16, std::max(6, tempo_->sizeHint().height() / 2));
    b->setAutoRepeat(true);
    arrows->addWidget(b);
    connect(b, &QToolButton::clicked, this, [this, direction] { emit TempoSpin(direction); });
    return b;
  };
  tempoUp_ = arrow("SpinButton1Up", Qt::UpArrow, 1);
  tempoDown_ = arrow("SpinButton1Down", Qt::DownArrow, -1);
  tempoRow->addWidget(tempo_, 1);
  tempoRow->addWidget(spin);
  grid->addWidget(tempoBox, 1, 0);
  grid->addWidget(meter_, 1, 1);
  grid->addWidget(key_, 1, 2);
  grid->addWidget(offset_, 1, 3);
  grid->addWidget(slider_, 2, 0, 1, 4);
  Refresh();
}

// The arrows move along as children of spin_, and their connections stay, so TempoSpin still comes
// from this widget. songPanel owns the moved controls afterwards while Refresh keeps writing to
// them, so it must live as long as Refresh can run.
void TPositionPanels::GiveSongControlsTo(QWidget* songPanel) {
  for (QWidget* w : {static_cast<QWidget*>(tempo_), spin_, static_cast<QWidget*>(meter_), static_cast<QWidget*>(key_),
                     static_cast<QWidget*>(offset_)}) {
    w->setMinimumWidth(0);
    w->setParent(songPanel);
    // setParent hides a widget, so each one has to be shown again.
    w->show();
  }
  tempoBox_->hide();
}

void TPositionPanels::Refresh() {
  const TPositionDisplays& d = PositionDisplays;
  now_->setText(QString::fromStdString(d.Now));
  smpte_->setText(QString::fromStdString(d.Smpte));
  from_->setText(QString::fromStdString(d.From));
  thru_->setText(QString::fromStdString(d.Thru));
  tempo_->setText(QString::fromStdString(d.Tempo));
  meter_->setText(QString::fromStdString(d.Meter));
  key_->setText(QString::fromStdString(d.Key));
  offset_->setText(QString::fromStdString(d.MeasureOffset));
  // While the user holds the handle, setting the value would pull it away from the mouse.
  if (!slider_->isSliderDown()) slider_->setValue(d.Slider);
}

void ConnectPositionPanels(TPositionPanels* panels) {
  UnsubscribeSongNotice(ConnectedToken);
  ConnectedPanels = panels;
  ConnectedToken = SubscribeSongNotice([](const TSongNotice& n) {
    if (n.Kind == kNoticeDisplaysChanged && ConnectedPanels) ConnectedPanels->Refresh();
  });
  // The token is captured by value: if other panels were connected meanwhile, ConnectedToken
  // differs and the newer subscription stays.
  QObject::connect(panels, &QObject::destroyed, [token = ConnectedToken] {
    UnsubscribeSongNotice(token);
    if (ConnectedToken == token) ConnectedToken = 0;
  });
}

bool PositionSliderDragging() { return ConnectedPanels && ConnectedPanels->TimeSlider()->isSliderDown(); }

}  // namespace vx
