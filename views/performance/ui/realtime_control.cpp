/*
 * Sends pitch bend or modulation messages live while a vertical scroll bar moves. A change of the
 * bar runs SendMIDIMessage, which asks CurrentTrackOutput for port and channel, lets
 * BuildRealtimeMessage make the bytes from State and the bar's value, and passes them to Send.
 * ComboBoxChange switches the bar's range, its rest value and State together. The end of a scroll,
 * whether reported by the slider or by the event filter, goes through EndScroll, which recentres a
 * pitch bend. ShowRealtimeControl finds an open window through Instance; closing the window
 * deletes it.
 */
#include "views/performance/ui/realtime_control.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>

#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/vx_form.h"

namespace vx {

TRealtimeControl* TRealtimeControl::Instance = nullptr;
std::function<void(int&, int&)> TRealtimeControl::CurrentTrackOutput;
std::function<void(int, uint8_t, uint8_t, uint8_t)> TRealtimeControl::Send;

TRealtimeControl::TRealtimeControl(QWidget* owner) : QWidget(owner, Qt::Tool) {
  Instance = this;
  setObjectName(QStringLiteral("TRealtimeControl"));
  setProperty("helpContext", 49271);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(LanguageCaption(858, "Real-Time Control"));
  resize(160, 260);
  BendScrollBar = new QScrollBar(Qt::Vertical, this);
  BendScrollBar->setObjectName(QStringLiteral("BendScrollBar"));
  BendScrollBar->setToolTip(QString::fromStdString(PS(4827)));
  BendScrollBar->setGeometry(60, 10, 24, 180);
  BendScrollBar->setRange(0, 16383);
  BendScrollBar->setPageStep(1024);
  // Qt puts the minimum of a vertical bar at the top, so positions run against values: position
  // 8191 means bend value 16383 - 8191 = 8192, the centre. It is set before the signals are
  // connected, so opening the window sends nothing.
  BendScrollBar->setValue(16383 - 8192);
  ComboBox = new QComboBox(this);
  ComboBox->setObjectName(QStringLiteral("ComboBox"));
  ComboBox->setToolTip(QString::fromStdString(PS(4826)));
  ComboBox->addItem(QString::fromStdString(PS(329)));
  ComboBox->addItem(QString::fromStdString(PS(330)));
  ComboBox->setGeometry(10, 196, 140, 24);
  OK = new QPushButton(QObject::tr("OK"), this);
  OK->setObjectName(QStringLiteral("OK"));
  OK->setGeometry(10, 226, 66, 26);
  Help = new QPushButton(QObject::tr("Help"), this);
  Help->setObjectName(QStringLiteral("Help"));
  Help->setGeometry(84, 226, 66, 26);
  SetTag(OK, 1);
  SetTag(Help, 3);
  TranslateOKCancelHelp(this);
  QObject::connect(ComboBox, &QComboBox::currentIndexChanged, this, [this] { ComboBoxChange(); });
  QObject::connect(BendScrollBar, &QScrollBar::valueChanged, this, [this] { SendMIDIMessage(); });
  QObject::connect(BendScrollBar, &QScrollBar::sliderReleased, this, [this] { EndScroll(); });
  // A click on the bar's track or arrows, or a key, ends its scroll on the release.
  BendScrollBar->installEventFilter(this);
  QObject::connect(OK, &QPushButton::clicked, this, [this] { close(); });
  QObject::connect(Help, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
}

TRealtimeControl::~TRealtimeControl() {
  if (Instance == this) Instance = nullptr;
}

int TRealtimeControl::Value() const { return BendScrollBar->maximum() - BendScrollBar->value(); }

void TRealtimeControl::ComboBoxChange() {
  const QSignalBlocker quiet(BendScrollBar);  // a change of mode sends nothing
  if (ComboBox->currentIndex() == 1) {
    BendScrollBar->setRange(0, 127);
    BendScrollBar->setPageStep(8);
    TheDefault = 0;
    State.MessageType = 1;
    // Modulation does not rest at a centre; the bar returns to the remembered value. A
    // LastModValue of 100 gives position 27, which Value() reads back as 100.
    BendScrollBar->setValue(127 - State.LastModValue);
  } else {
    BendScrollBar->setRange(0, 16383);
    BendScrollBar->setPageStep(1024);
    TheDefault = 8192;
    BendScrollBar->setValue(16383 - 8192);
    State.MessageType = 0;
    State.LastBendValue = 8192;
  }
}

void TRealtimeControl::SendMIDIMessage() {
  // Port 1 and channel 1 stand when no callback is set. When BuildRealtimeMessage returns false,
  // nothing goes out.
  int port = 1, channel = 1;
  if (CurrentTrackOutput) CurrentTrackOutput(port, channel);
  TRealtimeMessage m;
  if (!BuildRealtimeMessage(State, Value(), RealtimeChannelNibble(channel), m)) return;
  if (Send) Send(port, m.Status, m.Data1, m.Data2);
}

void TRealtimeControl::EndScroll() {
  // Moving the bar emits valueChanged, which already sends the centre. The call below covers a bar
  // that did not move, for which Qt emits nothing. In modulation mode the bar stays where it was
  // left.
  if (State.MessageType == 0) BendScrollBar->setValue(BendScrollBar->maximum() - TheDefault);
  SendMIDIMessage();
}

bool TRealtimeControl::eventFilter(QObject* watched, QEvent* e) {
  if (watched == BendScrollBar) {
    bool released = e->type() == QEvent::MouseButtonRelease;
    if (e->type() == QEvent::KeyRelease) {
      const auto* k = static_cast<QKeyEvent*>(e);
      // A held key also produces auto-repeat releases; counting them would spring the bend back
      // while the key is still down.
      released = !k->isAutoRepeat() && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down ||
                                        k->key() == Qt::Key_PageUp || k->key() == Qt::Key_PageDown ||
                                        k->key() == Qt::Key_Home || k->key() == Qt::Key_End);
    }
    // After the bar has handled the release (it stops a repeating click).
    if (released) QMetaObject::invokeMethod(this, [this] { EndScroll(); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, e);
}

void TRealtimeControl::closeEvent(QCloseEvent* e) {
  if (parentWidget()) parentWidget()->activateWindow();
  QWidget::closeEvent(e);
}

void ShowRealtimeControl(QWidget* owner) {
  if (TRealtimeControl* w = TRealtimeControl::Instance) {
    w->show();
    w->raise();
    w->activateWindow();
    return;
  }
  auto* w = new TRealtimeControl(owner);
  w->show();
}

}  // namespace vx
